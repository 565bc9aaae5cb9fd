#pragma once
// The accounts and prepaid cards of the demo service, and every account
// decision its scripts make (login, validity, heartbeat, registration,
// top-up, password change). Thread-safe: the HTTP workers share one store.
// Replies are UTF-8 texts; the service encodes them for the wire.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/demo_data.h"
#include "server/form_codec.h"

namespace zavik::server {

// The heartbeat's "too many computers online" answer.
inline constexpr std::string_view kOverLimitToken = "71c4e0a9b3f6d2850e9c47a1b6d03f2e";

class AccountStore {
 public:
  AccountStore();  // the demo accounts and cards of demo_data.cpp

  // Keeps accounts and used cards in file: loads it now when it exists (its
  // accounts replace or add to the demo ones) and rewrites it, atomically,
  // after every change. Returns false when an existing file cannot be read.
  bool attachFile(const std::filesystem::path& file);

  // "error", "expire", "useup" or the account text.
  std::string login(std::string_view user, std::string_view password, Lang lang) const;
  // "error", "expire", "useup", the remaining-days text or the account text.
  std::string validity(std::string_view user, std::string_view password, Lang lang) const;
  // The over-limit token for accounts over their computer limit, else "ok".
  std::string heartbeat(std::string_view user) const;

  // Whether viewstr is the list key of the user with the current password
  // or one the account had before (a session keeps its login-time key).
  bool viewstrMatches(std::string_view user, std::string_view viewstr) const;
  // A usable account whose password and line-check code match.
  bool lineCheckAllowed(std::string_view user, std::string_view password, std::string_view checkcode) const;

  // "1" registration stopped, "2" name taken, "ok", or "fail".
  std::string registerAccount(const Fields& form);
  // "1" wrong account, "2" wrong or used card, "3" card expired, "ok".
  std::string topUp(std::string_view user, std::string_view password, std::string_view cardId,
                    std::string_view cardPassword);
  // "1" wrong account, "ok", or "fail" (new password too short or not confirmed).
  std::string changePassword(std::string_view user, std::string_view password, std::string_view newPassword,
                             std::string_view confirmation);

  void setRegistrationOpen(bool open);
  void put(const DemoAccount& account);  // adds or replaces by user name
  std::optional<DemoAccount> find(std::string_view user) const;

 private:
  struct Record {
    DemoAccount account;
    std::vector<std::string> previousPasswords;
  };

  const Record* findLocked(std::string_view user) const;
  Record* findLocked(std::string_view user);
  bool passwordMatchesLocked(std::string_view user, std::string_view password) const;
  std::string accountTextLocked(const DemoAccount& account, Lang lang) const;
  void saveLocked() const;

  mutable std::mutex mutex_;
  std::map<std::string, Record, std::less<>> accounts_;
  std::map<std::string, DemoCard, std::less<>> cards_;
  std::set<std::string, std::less<>> usedCards_;
  bool registrationOpen_ = true;
  std::filesystem::path file_;
};

// The list key the client derives from user name and password.
std::string expectedViewstr(std::string_view user, std::string_view password);
// The "checkcode" field the client derives for the line check.
std::string expectedCheckcode(std::string_view user, std::string_view password);

}  // namespace zavik::server
