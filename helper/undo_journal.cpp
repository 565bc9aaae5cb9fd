/*
 * Keeps the helper's undo records in an append-only file of CRC-checked text lines and mirrors the
 * live ones in memory. Free functions turn records into one-line text and back, and replay a
 * file's bytes into JournalContents. UndoJournal opens the file lazily under its mutex and replays
 * it. It then appends add or strike lines, with a data sync, before it updates its map and highest
 * id. Within one open journal, each new id is above every id seen, because both add and strike
 * lines raise that highest id. At open and after strikes, the file is emptied when nothing is
 * live, or rewritten with only the live records when struck lines dominate.
 */
#include "helper/undo_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <set>
#include <type_traits>
#include <vector>

#include "platform/posix/fd_io.h"
#include "platform/posix/pppd_peer_file.h"

namespace zavik::helper {

using platform::posix::syncFolder;
using platform::posix::UniqueFd;
using platform::posix::writeAll;

namespace {

// Table-driven CRC-32 over the bytes; the table is built once, at the first call, through static
// initialization.
std::uint32_t crc32(std::string_view data) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Always eight lowercase hex digits, most significant first and zero-padded: 0x1a gives
// "0000001a".
std::string hex8(std::uint32_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 0xF];
  return out;
}

// Texts as one word ("%" alone for empty): no blank or line end inside.
std::string encodedText(std::string_view text) { return text.empty() ? "%" : platform::posix::wordText(text); }

// Only the form encodedText writes: any other spelling of the same bytes
// does not parse, so a record reads back exactly as it was written.
std::optional<std::string> decodedText(std::string_view text) {
  if (text == "%") return std::string();
  auto out = platform::posix::textOfWord(text);
  // An empty word is refused, and so is any word whose decoded bytes would encode differently, so
  // two spellings of one value never both read back.
  if (text.empty() || !out || platform::posix::wordText(*out) != text) return std::nullopt;
  return out;
}

// A decimal number as written: digits only, no leading zero.
template <class T>
std::optional<T> number(std::string_view text) {
  // Leading zeros fail ("007") while "0" passes; from_chars refuses '+' and out-of-range values,
  // and a minus sign fails for unsigned T, or for signed T through the check below.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if constexpr (std::is_signed_v<T>)
    if (v < 0) return std::nullopt;
  return v;
}

// Splits at every single blank and keeps empty words: "a  b" gives "a", "", "b", and "" gives one
// empty word, so the result is never empty.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t space = std::min(text.find(' ', start), text.size());
    out.push_back(text.substr(start, space - start));
    start = space + 1;
  }
  return out;
}

// A whole line: struckLine(7) becomes the eight hex digits of crc32("-7"), then " -7" and the line
// end.
std::string withCrc(const std::string& rest) { return hex8(crc32(rest)) + " " + rest + "\n"; }

}  // namespace

// Fields go out in the order parseRecordText reads them: nine route fields, then the metrics, then
// the description as one word.
std::string recordText(const UndoRecord& r) {
  switch (r.kind) {
    case UndoRecord::Kind::Route: {
      std::string out = "route";
      for (std::uint32_t v : {r.route.destination, r.route.mask, r.route.policy, r.route.nextHop, r.route.ifIndex,
                              r.route.type, r.route.protocol, r.route.age, r.route.nextHopAs})
        out += " " + std::to_string(v);
      for (std::uint32_t v : r.route.metric) out += " " + std::to_string(v);
      return out + " " + encodedText(r.description);
    }
    case UndoRecord::Kind::Dns: return "dns " + encodedText(r.adapter) + " " + encodedText(r.servers);
    case UndoRecord::Kind::Entry: return "entry " + encodedText(r.name);
    case UndoRecord::Kind::Process:
      return "process " + std::to_string(r.pid) + " " + std::to_string(r.startTime) + " " + encodedText(r.name);
    case UndoRecord::Kind::Ipv6Block: return "ipv6-block";
  }
  // An out-of-range kind gives empty text, which parses as nothing, so addAll refuses such a
  // record.
  return {};
}

// words never returns an empty vector, so w[0] exists; each kind needs an exact word count, so an
// extra or missing field fails the whole record.
std::optional<UndoRecord> parseRecordText(std::string_view text) {
  const auto w = words(text);
  UndoRecord r;
  // Sixteen words: the keyword, 14 numbers and the description.
  if (w[0] == "route" && w.size() == 16) {
    r.kind = UndoRecord::Kind::Route;
    std::array<std::uint32_t*, 14> fields{&r.route.destination, &r.route.mask,  &r.route.policy,    &r.route.nextHop,
                                          &r.route.ifIndex,     &r.route.type,  &r.route.protocol,  &r.route.age,
                                          &r.route.nextHopAs,   &r.route.metric[0], &r.route.metric[1], &r.route.metric[2],
                                          &r.route.metric[3],   &r.route.metric[4]};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto v = number<std::uint32_t>(w[i + 1]);
      if (!v) return std::nullopt;
      *fields[i] = *v;
    }
    auto description = decodedText(w[15]);
    if (!description) return std::nullopt;
    r.description = *description;
    return r;
  }
  if (w[0] == "dns" && w.size() == 3) {
    auto adapter = decodedText(w[1]), servers = decodedText(w[2]);
    // An empty adapter is refused, while an empty server list stays valid as the value to write
    // back.
    if (!adapter || adapter->empty() || !servers) return std::nullopt;
    r.kind = UndoRecord::Kind::Dns;
    r.adapter = *adapter;
    r.servers = *servers;
    return r;
  }
  if (w[0] == "entry" && w.size() == 2) {
    auto name = decodedText(w[1]);
    if (!name || name->empty()) return std::nullopt;
    r.kind = UndoRecord::Kind::Entry;
    r.name = *name;
    return r;
  }
  if (w[0] == "ipv6-block" && w.size() == 1) {
    r.kind = UndoRecord::Kind::Ipv6Block;
    return r;
  }
  if (w[0] == "process" && w.size() == 4) {
    const auto pid = number<std::int64_t>(w[1]);
    const auto start = number<std::uint64_t>(w[2]);
    auto program = decodedText(w[3]);
    // A zero pid and an empty program are refused; a start time of zero is accepted.
    if (!pid || *pid == 0 || !start || !program || program->empty()) return std::nullopt;
    r.kind = UndoRecord::Kind::Process;
    r.pid = *pid;
    r.startTime = *start;
    r.name = *program;
    return r;
  }
  return std::nullopt;
}

// Example: id 3 with an ipv6-block record gives "+3 ipv6-block" behind its CRC.
std::string addedLine(std::uint64_t id, const UndoRecord& record) {
  return withCrc("+" + std::to_string(id) + " " + recordText(record));
}

std::string struckLine(std::uint64_t id) { return withCrc("-" + std::to_string(id)); }

// Reads only up to the last line end; wholeBytes counts through it, damaged lines included, so a
// caller can cut exactly the unfinished tail.
JournalContents readJournal(std::string_view bytes) {
  JournalContents out;
  std::string_view rest = bytes;
  while (true) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;  // cut off: not read
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    out.wholeBytes = bytes.size() - rest.size();
    ++out.lines;
    // "<8 hex> <rest>", the CRC over the rest.
    if (line.size() < 11 || line[8] != ' ' || line.substr(0, 8) != hex8(crc32(line.substr(9)))) {
      ++out.damaged;
      continue;
    }
    const std::string_view body = line.substr(9);
    const std::size_t space = std::min(body.find(' '), body.size());
    // The id runs from after the sign to the first blank; a body with any other first character
    // still gets here and is counted as damaged below.
    const auto id = number<std::uint64_t>(body.substr(1, space - 1));
    if (!id || *id == 0) {
      ++out.damaged;
      continue;
    }
    // An add needs a record after the id, and a strike must end right after it; replaying in file
    // order lets a later line for the same id win.
    if (body[0] == '+' && space < body.size()) {
      if (auto record = parseRecordText(body.substr(space + 1))) {
        out.live[*id] = std::move(*record);
        out.lastId = std::max(out.lastId, *id);
        continue;
      }
    } else if (body[0] == '-' && space == body.size()) {
      // A strike raises lastId too, which is how a compacted file keeps its highest id after that
      // record is gone.
      out.live.erase(*id);
      out.lastId = std::max(out.lastId, *id);
      continue;
    }
    ++out.damaged;
  }
  return out;
}

UndoJournal::UndoJournal(std::filesystem::path file) : file_(std::move(file)) {}

bool UndoJournal::open() {
  std::lock_guard lock(mutex_);
  return openLocked();
}

// Opens on first use and returns a copy of the live records, empty when the file is unusable.
std::map<std::uint64_t, UndoRecord> UndoJournal::live() {
  std::lock_guard lock(mutex_);
  openLocked();
  return live_;
}

// Does not open the file: zero before the first call that opens it.
std::size_t UndoJournal::lines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool UndoJournal::openLocked() {
  if (opened_) return usable_;
  // Set before any step that can fail, so a failed open is not retried and every later call gets
  // the same false.
  opened_ = true;
  // O_APPEND puts every write at the end; O_NOFOLLOW refuses a symbolic link at the path.
  UniqueFd fd(::open(file_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return false;
  struct stat st {};
  // Only a regular file of the helper's own user (root) is its journal.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  // Group and other permission bits are cleared; if clearing fails, the journal stays unusable.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0) return false;
  std::string text;
  char buf[8192];
  for (;;) {
    // Reads at the running offset until end of file and retries reads cut by a signal.
    const ssize_t n = ::pread(fd.get(), buf, sizeof buf, static_cast<off_t>(text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  JournalContents contents = readJournal(text);
  // A cut last line goes, so the next line starts on a line of its own.
  if (contents.wholeBytes != text.size()) {
    // Example: 40 bytes whose last line end is at index 30 are cut to 31 bytes.
    if (::ftruncate(fd.get(), static_cast<off_t>(contents.wholeBytes)) != 0) return false;
    ::fsync(fd.get());
  }
  live_ = std::move(contents.live);
  lastId_ = contents.lastId;
  lines_ = contents.lines;
  fd_ = std::move(fd);
  syncFolder(file_.parent_path());
  usable_ = true;
  // Lines left by earlier runs may already make compaction due.
  compactIfWorthIt();
  return true;
}

// lines_ grows only after both the write and the data sync succeed.
bool UndoJournal::append(const std::string& text, std::size_t lines) {
  if (!writeAll(fd_.get(), text) || ::fdatasync(fd_.get()) != 0) return false;
  lines_ += lines;
  return true;
}

std::optional<std::uint64_t> UndoJournal::add(const UndoRecord& record) {
  const auto ids = addAll({record});
  if (!ids) return std::nullopt;
  return ids->front();
}

// Ids follow lastId_ in a row: with lastId_ 5 and three records they are 6, 7 and 8.
std::optional<std::vector<std::uint64_t>> UndoJournal::addAll(const std::vector<UndoRecord>& records) {
  std::lock_guard lock(mutex_);
  if (!openLocked()) return std::nullopt;
  std::vector<std::uint64_t> ids;
  std::string lines;
  for (const UndoRecord& record : records) {
    // Only what reads back as itself is written.
    if (parseRecordText(recordText(record)) != record) return std::nullopt;
    ids.push_back(lastId_ + 1 + ids.size());
    lines += addedLine(ids.back(), record);
  }
  // An empty batch writes nothing and succeeds with no ids.
  if (ids.empty()) return ids;
  if (!append(lines, ids.size())) return std::nullopt;
  // Memory changes only once the lines are on disk, so a failed write leaves the ids and live
  // records as they were.
  lastId_ = ids.back();
  for (std::size_t i = 0; i < ids.size(); ++i) live_[ids[i]] = records[i];
  return ids;
}

bool UndoJournal::strike(std::uint64_t id) { return strikeAll({id}); }

bool UndoJournal::strikeAll(const std::vector<std::uint64_t>& ids) {
  std::lock_guard lock(mutex_);
  if (!openLocked()) return false;
  // Unknown and repeated ids are skipped, so each live id gets one strike line; a call naming no
  // live id succeeds without writing.
  std::set<std::uint64_t> struck;
  std::string lines;
  for (std::uint64_t id : ids)
    if (live_.contains(id) && struck.insert(id).second) lines += struckLine(id);
  if (struck.empty()) return true;
  if (!append(lines, struck.size())) return false;
  // Erasing the whole list has no effect for ids that were not live.
  for (std::uint64_t id : ids) live_.erase(id);
  compactIfWorthIt();
  return true;
}

void UndoJournal::compactIfWorthIt() {
  // lines_ returns to zero only if both the truncation and the sync succeed.
  if (live_.empty()) {
    // Nothing to undo: the file starts afresh (ids go on counting, so a
    // stale strike can never match a newer record).
    if (lines_ > 0 && ::ftruncate(fd_.get(), 0) == 0 && ::fsync(fd_.get()) == 0) lines_ = 0;
    return;
  }
  // Rewriting waits until lines pass twice the live count plus 16: with 3 live records, at 23
  // lines.
  if (lines_ <= 2 * live_.size() + 16) return;
  const std::filesystem::path tmp = file_.string() + ".new";
  ::unlink(tmp.c_str());
  // A leftover temporary file was just removed, so O_EXCL can create a fresh one.
  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return;
  std::string text;
  for (const auto& [id, record] : live_) text += addedLine(id, record);
  // The highest id stays known, so ids of the new file go on counting.
  if (!live_.contains(lastId_)) text += struckLine(lastId_);
  // The journal is replaced only after the new text is synced; on any failure the old file and
  // descriptor stay in use.
  if (!writeAll(fd.get(), text) || ::fsync(fd.get()) != 0 || ::rename(tmp.c_str(), file_.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return;
  }
  syncFolder(file_.parent_path());
  // The old descriptor still refers to the replaced file, so the path is opened again; if that
  // fails, the journal turns unusable.
  UniqueFd reopened(::open(file_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
  if (!reopened.valid()) {
    usable_ = false;
    return;
  }
  fd_ = std::move(reopened);
  // Example: live ids 2 and 5 with lastId_ 7 give the lines +2, +5 and -7, so lines_ becomes 3.
  lines_ = live_.size() + (live_.contains(lastId_) ? 0 : 1);
}

}  // namespace zavik::helper
