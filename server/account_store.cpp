/*
 * Keeps the demo service's accounts, prepaid cards and used-card ids in memory behind one mutex,
 * and answers every account request from them. Public methods take the lock and then call the
 * *Locked helpers, which expect it to be held already. Each change ends with saveLocked, which
 * rewrites the whole attached file as tab-separated lines through a temporary file and a rename.
 * attachFile must run before a change for that change to reach disk, and the lines it loads
 * replace or add to the demo accounts the constructor put in. The credential tokens the client
 * sends are recomputed here from stored passwords and compared as strings.
 */
#include "server/account_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "server/form_codec.h"
#include "util/md5.h"

namespace zavik::server {
namespace {

// The service side of the credential tokens, written out here on its own so
// that a slip in the client's derivation shows up as a refused request.
std::string md5(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  // The parts are joined with no separator before hashing, so md5(a, b) is the hash of a
  // immediately followed by b.
  std::string s;
  s.append(a).append(b).append(c);
  return util::md5str(s);
}

// Only ASCII letters and digits pass, since the bytes are compared one by one; an empty name, a
// blank or any byte of a multi-byte UTF-8 character fails.
bool isAlnumName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// sys_days counts days of system_clock, so the day boundary is midnight UTC, not local midnight.
std::chrono::sys_days today() {
  return std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
}

std::string formatDate(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd(day);
  char text[16];
  // Zero-padded, so the first of March 2027 becomes "2027-03-01", the form that parseDate reads
  // back and that the stored expiry uses.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

std::optional<std::chrono::sys_days> parseDate(const std::string& text) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (std::sscanf(text.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
  // Impossible dates such as 2027-02-30 give nullopt; topUp then counts from today instead of the
  // stored expiry.
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days(ymd);
}

// Paired with stateFromName below for the file; any name other than the two special ones reads
// back as valid.
const char* stateName(AccountState state) {
  switch (state) {
    case AccountState::expired:
      return "expire";
    case AccountState::useup:
      return "useup";
    case AccountState::valid:
      break;
  }
  return "valid";
}

AccountState stateFromName(std::string_view name) {
  if (name == "expire") return AccountState::expired;
  if (name == "useup") return AccountState::useup;
  return AccountState::valid;
}

// File fields are tab-separated; these bytes are escaped inside a field.
std::string escapeField(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Escaping '%' itself keeps the mapping reversible: "50%" is stored as "50%25", and a tab as
    // "%09".
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      out.append(hex);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string unescapeField(std::string_view text) {
  // Stored "+" stays "+": only the escapes written above are undone.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two more bytes after the '%'; it is taken only when percentDecode turns the
    // three bytes into exactly one byte, otherwise the '%' is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string decoded = percentDecode(text.substr(i, 3));
      if (decoded.size() == 1) {
        out.append(decoded);
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    // On the last field tab is npos, so tab - start wraps to a huge count and substr takes the
    // rest of the line; an empty line still yields one empty field, so parts[0] always exists.
    parts.push_back(unescapeField(std::string_view(line).substr(start, tab - start)));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return parts;
}

// Creates file anew with text, readable by the owner only (it holds
// passwords). Never through a symbolic link or into a file that someone
// else made: whatever is left at that name (a temporary file of a run that
// died, or a link planted there) is removed first, and the creation fails
// if anything appears there again meanwhile.
bool writeNewFile(const std::filesystem::path& file, const std::string& text) {
  // O_EXCL makes the open fail on any existing name, and O_NOFOLLOW refuses a final symbolic link;
  // mode 0600 applies only because the file is newly created.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(file.c_str(), kFlags, 0600);
  // Only one retry: if another name appears between unlink and open, the write fails instead of
  // looping.
  if (fd < 0 && errno == EEXIST && ::unlink(file.c_str()) == 0) fd = ::open(file.c_str(), kFlags, 0600);
  if (fd < 0) return false;
  bool written = true;
  for (std::size_t at = 0; written && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    // An interrupted write is retried; a write of zero bytes counts as failure and ends the loop.
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) at += static_cast<std::size_t>(n);
  }
  // fsync before close so the contents are on disk before the caller renames the file; close is
  // still called after a failed write, and any failure removes the partial file.
  written = ::fsync(fd) == 0 && written;
  written = ::close(fd) == 0 && written;
  if (!written) ::unlink(file.c_str());
  return written;
}

}  // namespace

// Three hash rounds: user and password joined, then the hex of that hash from index 10 (up to 22
// characters), then the first 8 characters of the hash of that slice.
std::string expectedViewstr(std::string_view user, std::string_view password) {
  const std::string pairkey = md5(user, password);
  const std::string viewseed = util::md5str(pairkey).substr(10, 22);
  return util::md5str(viewseed).substr(0, 8);
}

// User and password are each hashed and salted with a fixed word, combined into checkkey1, salted
// again into checkkey2, and the reply hashes checkkey1, a fixed number and checkkey2 together.
std::string expectedCheckcode(std::string_view user, std::string_view password) {
  const std::string userkey = md5(util::md5str(user), "kiwo");
  const std::string passkey = md5(util::md5str(password), "marlu");
  const std::string checkkey1 = md5(userkey, passkey, "pendrix");
  const std::string checkkey2 = md5(checkkey1, "soyvent");
  return md5(checkkey1, "472", checkkey2);
}

AccountStore::AccountStore() {
  for (const auto& account : demoAccounts()) accounts_[account.user] = Record{account, {}};
  for (const auto& card : demoCards()) cards_[card.id] = card;
}

// file_ is set even when the file does not exist yet, so the first later change creates it; a
// missing file therefore returns true. Lines of any other kind, or with too few fields, are
// skipped.
bool AccountStore::attachFile(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  file_ = file;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return true;
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const auto parts = splitTabs(line);
    if (parts[0] == "account" && parts.size() >= 7) {
      DemoAccount account{
          parts[1], parts[2], stateFromName(parts[3]), parts[4] == "1", std::atoi(parts[5].c_str()),
          parts[6]};
      Record record{account, {}};
      // Every field after the seventh is an earlier password, in the order they were written.
      for (std::size_t i = 7; i < parts.size(); ++i) record.previousPasswords.push_back(parts[i]);
      accounts_[account.user] = std::move(record);
    } else if (parts[0] == "usedcard" && parts.size() >= 2) {
      usedCards_.insert(parts[1]);
    }
  }
  return true;
}

void AccountStore::saveLocked() const {
  // With no file attached, changes stay in memory only.
  if (file_.empty()) return;
  std::ostringstream out;
  // accounts_ is a sorted map, so the file lists accounts by user name and the same state always
  // gives the same text.
  for (const auto& [user, record] : accounts_) {
    const DemoAccount& a = record.account;
    out << "account\t" << escapeField(a.user) << '\t' << escapeField(a.password) << '\t' << stateName(a.state)
        << '\t' << (a.overLimit ? "1" : "0") << '\t' << a.daysLeft << '\t' << escapeField(a.expiry);
    for (const auto& old : record.previousPasswords) out << '\t' << escapeField(old);
    out << '\n';
  }
  for (const auto& id : usedCards_) out << "usedcard\t" << escapeField(id) << '\n';

  // Write beside the file and rename over it, so a crash never leaves half a file.
  std::filesystem::path temp = file_;
  temp += ".tmp";
  // If the temporary file cannot be written, the existing file stays as it was; rename errors are
  // collected in ec and not reported.
  if (!writeNewFile(temp, out.str())) return;
  std::error_code ec;
  std::filesystem::rename(temp, file_, ec);
}

const AccountStore::Record* AccountStore::findLocked(std::string_view user) const {
  const auto it = accounts_.find(user);
  return it == accounts_.end() ? nullptr : &it->second;
}

AccountStore::Record* AccountStore::findLocked(std::string_view user) {
  const auto it = accounts_.find(user);
  return it == accounts_.end() ? nullptr : &it->second;
}

bool AccountStore::passwordMatchesLocked(std::string_view user, std::string_view password) const {
  const Record* record = findLocked(user);
  return record != nullptr && record->account.password == password;
}

std::string AccountStore::accountTextLocked(const DemoAccount& account, Lang lang) const {
  // daysLeft >= 0 selects the remaining-days text: the "soon" demo account with 2 gives the
  // remaining-days prefix followed by "2"; -1 gives the expiry prefix and the stored date.
  if (account.daysLeft >= 0) return pick(remainingDaysPrefix(), lang) + std::to_string(account.daysLeft);
  return pick(expiryPrefix(), lang) + account.expiry;
}

std::string AccountStore::login(std::string_view user, std::string_view password, Lang lang) const {
  std::lock_guard lock(mutex_);
  // An unknown user and a wrong password give the same "error".
  if (!passwordMatchesLocked(user, password)) return "error";
  const DemoAccount& account = findLocked(user)->account;
  if (account.state == AccountState::expired) return "expire";
  if (account.state == AccountState::useup) return "useup";
  return accountTextLocked(account, lang);
}

std::string AccountStore::validity(std::string_view user, std::string_view password, Lang lang) const {
  // Same classes as the login; the account text carries no remaining-days
  // marker, so only accounts with daysLeft set make the client warn.
  return login(user, password, lang);
}

// No password is asked here; an unknown user gets "ok" as well.
std::string AccountStore::heartbeat(std::string_view user) const {
  std::lock_guard lock(mutex_);
  const Record* record = findLocked(user);
  if (record != nullptr && record->account.overLimit) return std::string(kOverLimitToken);
  return "ok";
}

bool AccountStore::viewstrMatches(std::string_view user, std::string_view viewstr) const {
  std::lock_guard lock(mutex_);
  const Record* record = findLocked(user);
  if (record == nullptr) return false;
  // Earlier passwords are tried too, so a key derived before a password change keeps matching.
  if (expectedViewstr(user, record->account.password) == viewstr) return true;
  for (const auto& old : record->previousPasswords) {
    if (expectedViewstr(user, old) == viewstr) return true;
  }
  return false;
}

bool AccountStore::lineCheckAllowed(std::string_view user, std::string_view password,
                                    std::string_view checkcode) const {
  std::lock_guard lock(mutex_);
  if (!passwordMatchesLocked(user, password)) return false;
  // Expired and used-up accounts are refused even with a correct code.
  if (findLocked(user)->account.state != AccountState::valid) return false;
  return expectedCheckcode(user, password) == checkcode;
}

std::string AccountStore::registerAccount(const Fields& form) {
  const std::string user = fieldValue(form, "UserID");
  const std::string password = fieldValue(form, "Upassword");
  std::lock_guard lock(mutex_);
  // The checks run in this order, so a taken name answers "2" even when the rest of the form is
  // invalid.
  if (!registrationOpen_) return "1";
  if (findLocked(user) != nullptr) return "2";
  if (!isAlnumName(user) || password.size() < 6 || password != fieldValue(form, "Upassword2")) {
    return "fail";
  }
  // New accounts start with a one-day trial.
  DemoAccount account{user,  password, AccountState::valid,
                      false, -1,       formatDate(today() + std::chrono::days(1))};
  accounts_[user] = Record{account, {}};
  saveLocked();
  return "ok";
}

std::string AccountStore::topUp(std::string_view user, std::string_view password, std::string_view cardId,
                                std::string_view cardPassword) {
  std::lock_guard lock(mutex_);
  if (!passwordMatchesLocked(user, password)) return "1";
  const auto card = cards_.find(cardId);
  // An unknown card, a wrong card password and an already used card all give "2"; the expired flag
  // is checked only after the password matches.
  if (card == cards_.end() || card->second.password != cardPassword || usedCards_.count(cardId) != 0) {
    return "2";
  }
  if (card->second.expired) return "3";

  DemoAccount& account = findLocked(user)->account;
  auto from = today();
  // Time is added to whichever is later, today or the current expiry: with expiry 2027-12-31 and a
  // 30-day card the new expiry is 2028-01-30; a past or unreadable expiry counts from today.
  if (const auto current = parseDate(account.expiry); current && *current > from) from = *current;
  account.expiry = formatDate(from + std::chrono::days(card->second.days));
  account.state = AccountState::valid;
  // A top-up also lifts expired and useup states and clears daysLeft, so replies show the new
  // expiry date.
  account.daysLeft = -1;
  // Recorded only on success, so a failed top-up leaves the card usable.
  usedCards_.insert(std::string(cardId));
  saveLocked();
  return "ok";
}

std::string AccountStore::changePassword(std::string_view user, std::string_view password,
                                         std::string_view newPassword, std::string_view confirmation) {
  std::lock_guard lock(mutex_);
  if (!passwordMatchesLocked(user, password)) return "1";
  if (newPassword.size() < 6 || newPassword != confirmation) return "fail";
  Record* record = findLocked(user);
  // The old password is kept so list keys derived from it still match; the list grows by one on
  // every change, even when the new password equals the old.
  record->previousPasswords.push_back(record->account.password);
  record->account.password = std::string(newPassword);
  saveLocked();
  return "ok";
}

void AccountStore::setRegistrationOpen(bool open) {
  std::lock_guard lock(mutex_);
  registrationOpen_ = open;
}

void AccountStore::put(const DemoAccount& account) {
  std::lock_guard lock(mutex_);
  Record& record = accounts_[account.user];
  // operator[] creates an empty record for a new user, so the empty-password test skips the
  // history push for new accounts; a replaced account keeps its earlier passwords.
  if (!record.account.password.empty() && record.account.password != account.password) {
    record.previousPasswords.push_back(record.account.password);
  }
  record.account = account;
  saveLocked();
}

std::optional<DemoAccount> AccountStore::find(std::string_view user) const {
  std::lock_guard lock(mutex_);
  const Record* record = findLocked(user);
  if (record == nullptr) return std::nullopt;
  // Returns a copy, taken while the lock is held.
  return record->account;
}

}  // namespace zavik::server
