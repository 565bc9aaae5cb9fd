#pragma once
// The demo content of the account service: accounts, prepaid cards, areas and
// lines of the catalogue, games with their address ranges, and the texts of
// the replies and pages. Everything lives in demo_data.cpp so the demo can be
// read (and changed) in one place.
#include <array>
#include <string>
#include <vector>

namespace zavik::server {

// The three variants of the (lang) scripts: no suffix, "_en", "_tw".
enum class Lang { zh = 0, en = 1, tw = 2 };

// One text per variant, indexed by Lang.
using Texts = std::array<std::string, 3>;
inline const std::string& pick(const Texts& texts, Lang lang) {
  return texts[static_cast<std::size_t>(lang)];
}

enum class AccountState { valid, expired, useup };

struct DemoAccount {
  std::string user;
  std::string password;
  AccountState state = AccountState::valid;
  bool overLimit = false;  // the heartbeat answers with the over-limit token
  int daysLeft = -1;       // >= 0: replies carry the remaining-days text instead of the expiry
  std::string expiry;      // "YYYY-MM-DD"
};

struct DemoCard {
  std::string id;        // 18 characters, as the top-up dialog requires
  std::string password;  // 12 characters
  int days = 30;         // time the card adds to the account
  bool expired = false;
};

struct DemoArea {
  Texts name;
};

// Credential modes: "1" own account, "3".."7" realm account; every other
// value makes the client ask the line check, whose answer depends on the mode:
// "2" per-line user and password, "9" per-line user with the account's own
// password, anything else the "use your own account" token.
struct DemoLine {
  std::size_t area = 0;  // index into demoAreas()
  Texts name;
  std::string address;  // plain; the catalogue carries it scrambled
  std::string onlinerate;
  int l2tp = 0;
  std::string credmode;
  bool refreshOnly = false;  // listed only by the refresh variant of the catalogue
  std::string dialUser;      // for server-checked lines
  std::string dialPassword;  // for credmode "2"
};

struct DemoRange {
  std::string destination;
  std::string mask;
};

struct DemoZone {
  std::string area;  // region shown after a pick, e.g. "电信"
  std::string zone;  // zone/server shown after a pick
};

struct DemoGame {
  std::string key;  // route-list section name and "WebGameJqId" of the picker pages
  Texts name;
  bool hot = false;  // listed on the hot-games page as well
  std::vector<DemoRange> ranges;
  std::vector<DemoZone> zones;
  bool routed = true;  // has a section in the route lists (the pages may offer a game that has none)
};

struct DemoPage {
  std::string path;
  std::string title;
  std::string bodyHtml;  // may contain "{host}" for the service's own host:port
};

const std::vector<DemoAccount>& demoAccounts();
const std::vector<DemoCard>& demoCards();
const std::vector<DemoArea>& demoAreas();
const std::vector<DemoLine>& demoLines();
const std::vector<DemoGame>& demoGames();
const std::vector<DemoPage>& demoPages();

// Reply texts of the account service, per variant.
const Texts& expiryPrefix();         // account text: prefix + "YYYY-MM-DD"
const Texts& remainingDaysPrefix();  // remaining-days text: prefix + days
const Texts& allGamesSection();      // first section of the route lists

}  // namespace zavik::server
