// Every exchange of the client with the account service against every fault a
// server or the network can produce, over real HTTP on 127.0.0.1: the whole
// client runs against two demo services (the service host and the backup
// host) behind raw fault fronts. Each row checks what the user ends up with
// (logged in, where, with which lists, which message), that no exchange ran
// past its time limits, that every text kept is valid UTF-8 and that the
// registry changed only as a successful login changes it.
//
// One table; rows run in parallel (each has its own services and client) and
// each prints one line with what happened and how long it took. Rows that
// wait out the 2 s time-out of the login POST are long and run in the test
// SlowRows, which carries the "slow" label.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/client.h"
#include "faults/fault_server.h"
#include "support/netns.h"
#include "platform/posix/curl_http_client.h"
#include "server/demo_service.h"
#include "support/sim_platform.h"
#include "ui/forms.h"
#include "util/utf8.h"

namespace zavik {
namespace {

using tests::faults::Dark;
using tests::faults::Fault;
using tests::faults::FaultServer;
using Clock = std::chrono::steady_clock;

// Short time-outs where the client takes them; the login POST's 2 s read
// time-out is fixed.
constexpr int kConnectCapMs = 400;
constexpr int kGetReadMs = 400;
// Scheduling slack on a shared machine, on top of each exchange's limit.
constexpr int kSlackMs = 1000;
constexpr int kParallelRows = 8;

constexpr const char* kCheckPath = "/sysadmin/useradmin/netchecknodra28.php";
constexpr const char* kLoginPath = "/sysadmin/useradmin/userchecknodra28.php";
constexpr const char* kListPath = "/sysadmin/useradmin/vpnlistnodra28.php";
constexpr const char* kRoutesPath = "/sysadmin/gameapi/routelistnodra28.php";
constexpr const char* kRefreshPath = "/sysadmin/useradmin/flushvpnlistnodra28.php";
constexpr const char* kUserKey = "Software\\zaviknodraclient";

// Typed with blanks around the name; a password with blanks, GBK characters
// and form delimiters. The odd name has the query delimiters in it.
constexpr const char* kTypedUser = " Carol.77 ";
constexpr const char* kUser = "Carol.77";
constexpr const char* kTypedOddUser = "Carol&x=1+2 ";
constexpr const char* kOddUser = "Carol&x=1+2";
constexpr const char* kPassword = "密码 p+1&x=";
// Addresses with no route in a namespace that has only its loopback.
constexpr const char* kNoRouteHost = "198.18.0.1:8000";
constexpr const char* kNoRouteFallback = "198.18.0.2:7000";

const std::string kBusy = "服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试";
const std::string kRefreshFailed = "无法更新服务器列表，请稍后再试";
const std::vector<std::string> kAreas = {"华东电信", "华南电信", "华北网通"};

// ---------------------------------------------------------------- the table

enum class Exchange {
  check,          // server check, both check hosts faulted
  checkFallback,  // server check, the check server faulted; the fallback announces 2.9
  login,          // login POST on the service host, backup host fine
  loginBoth,      // login POST on both hosts
  catalogue,      // catalogue GET after the login
  routes,         // route-list GET after the catalogue
  refresh,        // the line browser's refresh (N14) after the start
};

struct Trouble {
  const char* name;
  std::optional<Fault> reply;  // a faulted reply for the exchange's path
  std::optional<Dark> dark;    // the host stops answering connections
  bool noRoute = false;        // the host has no route (own network namespace)
  bool waitsOutReads = false;  // the client waits for its read time-outs
  bool oddUserName = false;    // not a fault: a user name the list query must escape
};

constexpr std::nullopt_t kNone = std::nullopt;
const Trouble kNoFault{"none", kNone, kNone, false, false, false};
const Trouble kTroubles[] = {
    // name, reply fault, dark host, no route, waits out reads, odd user name
    {"stall",               Fault::stall,            kNone,         false, true,  false},
    {"slow drip",           Fault::drip,             kNone,         false, true,  false},
    {"reset mid-reply",     Fault::reset,            kNone,         false, false, false},
    {"500",                 Fault::serverError,      kNone,         false, false, false},
    {"302 to a page",       Fault::redirect,         kNone,         false, false, false},
    {"302 loop",            Fault::redirectLoop,     kNone,         false, false, false},
    {"1 MB header",         Fault::hugeHeader,       kNone,         false, false, false},
    {"100 MB, length",      Fault::hugeBodyLength,   kNone,         false, false, false},
    {"100 MB, no length",   Fault::hugeBodyNoLength, kNone,         false, false, false},
    {"invalid GBK",         Fault::invalidGbk,       kNone,         false, false, false},
    {"not HTTP",            Fault::notHttp,          kNone,         false, false, false},
    {"refused",             kNone,                   Dark::refuse,  false, false, false},
    {"SYN unanswered",      kNone,                   Dark::swallow, false, false, false},
    {"no route",            kNone,                   kNone,         true,  false, false},
    {"name needs escaping", kNone,                   kNone,         false, false, true},
};

const char* nameOf(Exchange e) {
  switch (e) {
    case Exchange::check: return "check, both hosts";
    case Exchange::checkFallback: return "check, then fallback";
    case Exchange::login: return "login POST";
    case Exchange::loginBoth: return "login POST, both";
    case Exchange::catalogue: return "catalogue GET";
    case Exchange::routes: return "route-list GET";
    case Exchange::refresh: return "refresh (N14)";
  }
  return "?";
}

std::string pathOf(Exchange e) {
  switch (e) {
    case Exchange::check:
    case Exchange::checkFallback: return kCheckPath;
    case Exchange::login:
    case Exchange::loginBoth: return kLoginPath;
    case Exchange::catalogue: return kListPath;
    case Exchange::routes: return kRoutesPath;
    case Exchange::refresh: return kRefreshPath;
  }
  return {};
}

// What the user ends up with, as the product means it.
enum class Expect {
  busy,                // no login; the "server busy" message, status text hidden
  loggedIn,            // on the service host, every list in place
  loggedInAtBackup,    // the failover (or the fallback's check) made the backup host the service host
  loggedInNoCatalogue, // the login stands with an empty line list, and the status line says so
  loggedInNoRoutes,    // the login stands, the route types keep their design item
  refreshRefused,      // the refresh message; the line list stays as it was
  refreshed,           // the refresh document replaced the line list
};

const char* nameOf(Expect e) {
  switch (e) {
    case Expect::busy: return "busy";
    case Expect::loggedIn: return "logged in";
    case Expect::loggedInAtBackup: return "logged in @backup";
    case Expect::loggedInNoCatalogue: return "logged in, no lines";
    case Expect::loggedInNoRoutes: return "logged in, no routes";
    case Expect::refreshRefused: return "refresh refused";
    case Expect::refreshed: return "refreshed";
  }
  return "?";
}

// A reply with bytes that are not GBK is still the service's reply: the
// exchange succeeds with replacement characters. Every other fault fails it.
bool failsExchange(const Trouble& t) { return (t.reply && *t.reply != Fault::invalidGbk) || t.dark || t.noRoute; }

Expect expectedOutcome(Exchange e, const Trouble& t) {
  const bool fails = failsExchange(t);
  switch (e) {
    case Exchange::check: return fails ? Expect::busy : Expect::loggedIn;
    case Exchange::checkFallback: return fails ? Expect::loggedInAtBackup : Expect::loggedIn;
    case Exchange::login: return fails ? Expect::loggedInAtBackup : Expect::loggedIn;
    case Exchange::loginBoth: return fails ? Expect::busy : Expect::loggedIn;
    case Exchange::catalogue: return fails ? Expect::loggedInNoCatalogue : Expect::loggedIn;
    case Exchange::routes: return fails ? Expect::loggedInNoRoutes : Expect::loggedIn;
    case Exchange::refresh: return fails ? Expect::refreshRefused : Expect::refreshed;
  }
  return Expect::busy;
}

// Checks that fail today, by row: each names the fault it shows, so a fix
// flips the rows by deleting its entry (a listed check that passes fails the
// test). A null trouble name stands for every fault that fails the exchange.
struct KnownFailure {
  Exchange exchange;
  const char* trouble;
  std::vector<std::string> checks;
  const char* fault;
};
// Checks expected to fail, each with the fault it shows; empty while the
// client passes every row. A listed check that passes fails the test (XPASS).
const std::vector<KnownFailure> kKnownFailures = {
};

// The checks expected to fail in a row, each with the fault it shows.
std::map<std::string, std::string> knownFailures(Exchange e, const Trouble& t) {
  std::map<std::string, std::string> out;
  for (const auto& k : kKnownFailures) {
    if (k.exchange != e) continue;
    if (k.trouble ? std::string(k.trouble) != t.name : !failsExchange(t)) continue;
    for (const auto& c : k.checks) out.emplace(c, k.fault);
  }
  return out;
}

struct Row {
  Exchange exchange;
  const Trouble* trouble;
  bool slow;  // longer than about 2 s: waits out the login POST's read time-out
};

std::vector<Row> allRows() {
  std::vector<Row> rows;
  for (Exchange e : {Exchange::check, Exchange::checkFallback, Exchange::login, Exchange::loginBoth,
                     Exchange::catalogue, Exchange::routes, Exchange::refresh}) {
    rows.push_back({e, &kNoFault, false});
    const bool post = e == Exchange::login || e == Exchange::loginBoth;
    for (const Trouble& t : kTroubles) {
      // A route that disappears between two exchanges of one login cannot be
      // made without changing the namespace's routes mid-run; the host-level
      // exchanges carry the no-route rows.
      const bool listExchange = e == Exchange::catalogue || e == Exchange::routes || e == Exchange::refresh;
      if (t.noRoute && listExchange) continue;
      // Only the list queries carry the user name.
      if (t.oddUserName && !listExchange) continue;
      rows.push_back({e, &t, post && t.waitsOutReads});
    }
  }
  return rows;
}

// ------------------------------------------------------------ the test rig

// The client's HTTP port with every exchange timed.
class TimedHttp : public platform::HttpClient {
 public:
  struct Record {
    std::string what;
    bool ok = false;
    long long ms = 0;
    long long limitMs = 0;
  };
  explicit TimedHttp(platform::HttpClient& inner) : inner_(inner) {}

  platform::HttpResult postForm(const std::string& url, const std::vector<platform::FormField>& fields,
                                int readTimeoutMs) override {
    const auto start = Clock::now();
    platform::HttpResult r = inner_.postForm(url, fields, readTimeoutMs);
    note("POST " + platform::loggableUrl(url), r, start, kConnectCapMs + 2LL * readTimeoutMs);
    return r;
  }
  platform::HttpResult fetch(const std::string& url) override {
    const auto start = Clock::now();
    platform::HttpResult r = inner_.fetch(url);
    note("GET " + platform::loggableUrl(url), r, start, kConnectCapMs + 2LL * kGetReadMs);
    return r;
  }
  std::string get(const std::string& url) override { return fetch(url).body; }

  std::vector<Record> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  void note(std::string what, const platform::HttpResult& r, Clock::time_point start, long long limitMs) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::lock_guard lock(mutex_);
    records_.push_back({std::move(what), r.ok, ms, limitMs});
  }
  platform::HttpClient& inner_;
  mutable std::mutex mutex_;
  std::vector<Record> records_;
};

using RegistryValues = std::map<std::string, std::string>;  // "hive\key\name" -> value

RegistryValues valuesOf(const platform::RegistryStore& store) {
  RegistryValues out;
  for (const auto& key : store.snapshot()) {
    for (const auto& [name, value] : key.values) {
      const std::string at = std::string(key.hive == platform::Hive::CurrentUser ? "HKCU\\" : "HKLM\\") +
                             key.path() + "\\" + name;
      out[at] = std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                           : std::to_string(std::get<std::uint32_t>(value));
    }
  }
  return out;
}

struct RowResult {
  std::vector<std::pair<std::string, std::string>> failed;  // check, detail
  std::string observed;
  long long ms = 0;
  long long longestExchangeMs = 0;
  std::string skipped;
};

class Rig {
 public:
  Rig(Exchange exchange, const Trouble& trouble) : exchange_(exchange), trouble_(trouble) {}

  RowResult run() {
    const auto start = Clock::now();
    RowResult result;
    if (!primaryService_.start(0) || !backupService_.start(0)) {
      result.failed.emplace_back("set-up", "demo services did not start");
      return result;
    }
    primary_ = std::make_unique<FaultServer>(primaryService_.port());
    backup_ = std::make_unique<FaultServer>(backupService_.port());
    arrange();
    client_ = std::make_unique<app::Client>(platform_, sim_.ui, hosts_);
    const bool started = client_->start();
    if (started) sim_.loop.advance(100);  // the first show fills the lists
    if (exchange_ == Exchange::refresh && started) {
      catalogueBeforeRefresh_ = s().vpnlistini.sectionNames();
      linesBeforeRefresh_ = window().IPAddrTxt.items();
      if (trouble_.dark) primary_->goDark(*trouble_.dark);
      sim_.ui.messages.clear();
      window().N14.click();
    }
    judge(started, result);
    result.ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return result;
  }

 private:
  session::SessionState& s() { return client_->app().session(); }
  const char* typedUser() const { return trouble_.oddUserName ? kTypedOddUser : kTypedUser; }
  const char* user() const { return trouble_.oddUserName ? kOddUser : kUser; }
  ui::MainWindow& window() { return client_->app().mainWindow(); }

  void arrange() {
    const server::DemoAccount carol{user(), kPassword, server::AccountState::valid, false, -1, "2029-02-28"};
    primaryService_.accounts().put(carol);
    backupService_.accounts().put(carol);
    hosts_ = service::ServiceHosts::allAt(primary_->host());
    hosts_.fallbackserver = backup_->host();
    // Both check replies name the service host's front; the fallback's also
    // announces the next client version (an optional update).
    server::CheckReply reply;
    reply.host = primary_->host();
    server::CheckReply fallbackReply = reply;
    if (exchange_ == Exchange::checkFallback) fallbackReply.latestversion = "2.9";
    if (trouble_.noRoute && (exchange_ == Exchange::login || exchange_ == Exchange::loginBoth))
      reply.host = kNoRouteHost;
    primaryService_.setCheckReply(reply);
    backupService_.setCheckReply(fallbackReply);

    // Stored choices of an earlier session: kept unless a login succeeds.
    sim_.setString(platform::Hive::CurrentUser, kUserKey, "username", "old-user");
    sim_.setString(platform::Hive::CurrentUser, kUserKey, "savelang", "0");
    registryBefore_ = valuesOf(sim_.registry);

    sim_.ui.modalScripts["Tfrmlogin"] = [this](ui::Window& w) {
      auto& d = static_cast<ui::LoginDialog&>(w);
      d.chkpass.setChecked(true);
      d.edt_user.setText(typedUser());
      d.edt_pass.setText(kPassword);
      d.btn_login.click();
      label3Visible_ = d.Label3.visible();
    };
    sim_.ui.modalScripts["TForm6"] = [](ui::Window& w) {
      static_cast<ui::UpdateNoticeForm&>(w).sButton2.click();  // 下次再说
    };
    applyTrouble();
  }

  void applyTrouble() {
    const std::string path = pathOf(exchange_);
    const bool bothHosts = exchange_ == Exchange::check || exchange_ == Exchange::loginBoth;
    if (trouble_.reply) {
      primary_->setFault(path, *trouble_.reply);
      if (bothHosts) backup_->setFault(path, *trouble_.reply);
    }
    if (trouble_.noRoute) {
      if (exchange_ == Exchange::check || exchange_ == Exchange::checkFallback) hosts_.checkserver = kNoRouteHost;
      if (exchange_ == Exchange::check || exchange_ == Exchange::loginBoth) hosts_.fallbackserver = kNoRouteFallback;
    }
    if (trouble_.dark) {
      const Dark how = *trouble_.dark;
      switch (exchange_) {
        case Exchange::check: primary_->goDark(how); backup_->goDark(how); break;
        case Exchange::checkFallback: primary_->goDark(how); break;
        case Exchange::login: primary_->goDarkAfter(kCheckPath, how); break;
        case Exchange::loginBoth: primary_->goDarkAfter(kCheckPath, how); backup_->goDark(how); break;
        case Exchange::catalogue: primary_->goDarkAfter(kLoginPath, how); break;
        case Exchange::routes: primary_->goDarkAfter(kListPath, how); break;
        case Exchange::refresh: break;  // after the start, before the refresh
      }
    }
  }

  void judge(bool started, RowResult& result) {
    auto check = [&result](const char* name, bool ok, const std::string& detail) {
      if (!ok) result.failed.emplace_back(name, detail);
    };
    const Expect want = expectedOutcome(exchange_, trouble_);
    const bool wantLogin = want != Expect::busy;
    const auto& messages = sim_.ui.messages;
    const std::string firstMessage = messages.empty() ? "" : messages.front().text;
    const auto areas = s().vpnlistini.sectionNames();
    const std::string host = s().serverhost;
    const std::string at = host == primary_->host() ? "primary" : host == backup_->host() ? "backup" : host.empty() ? "-" : "other";

    // What happened, for the printed line.
    result.observed = !started ? "no login" : "logged in @" + at;
    result.observed += ", " + std::to_string(areas.size()) + " areas";
    if (s().routelistini) result.observed += ", routes";
    if (!messages.empty()) result.observed += ", msg \"" + firstMessage.substr(0, 30) + "\"";

    check("outcome", started == wantLogin && s().loginok == wantLogin,
          std::string("expected ") + nameOf(want) + ", got " + result.observed);
    switch (want) {
      case Expect::busy:
        check("busy message", messages.size() == 1 && firstMessage == kBusy, "messages: " + std::to_string(messages.size()) + " " + firstMessage);
        check("status text hidden", !label3Visible_, "Label3 still shown");
        if (exchange_ == Exchange::check) {
          check("no login POST", primaryService_.requestsTo(kLoginPath).empty() && backupService_.requestsTo(kLoginPath).empty(),
                "the login was posted after a failed check");
        }
        check("no list request", primaryService_.requestsTo(kListPath).empty() && backupService_.requestsTo(kListPath).empty(),
              "a list was requested without a login");
        break;
      case Expect::loggedIn:
      case Expect::refreshed:
        check("service host", host == primary_->host(), "service host is " + at);
        check("line list", areas == kAreas, std::to_string(areas.size()) + " areas");
        check("route list", s().routelistini.has_value(), "no route list");
        break;
      case Expect::loggedInAtBackup:
        check("service host", host == backup_->host(), "service host is " + at);
        check("line list", areas == kAreas, std::to_string(areas.size()) + " areas");
        check("route list", s().routelistini.has_value(), "no route list");
        break;
      case Expect::loggedInNoCatalogue:
        check("service host", host == primary_->host(), "service host is " + at);
        check("line list empty", areas.empty(), std::to_string(areas.size()) + " areas from a failed fetch");
        // A host that went dark cannot serve the route list that follows.
        if (!trouble_.dark) check("route list", s().routelistini.has_value(), "no route list");
        check("status line", statusLineNames("刷新线路"),
              "status line: \"" + window().statuslabel.caption() + "\"");
        break;
      case Expect::loggedInNoRoutes:
        check("line list", areas == kAreas, std::to_string(areas.size()) + " areas");
        check("no route list", !s().routelistini.has_value(), "a route list from a failed fetch");
        check("route types", window().routetype.items() == std::vector<std::string>{"全部游戏"},
              std::to_string(window().routetype.items().size()) + " route types");
        break;
      case Expect::refreshRefused:
        check("refresh message", messages.size() == 1 && firstMessage == kRefreshFailed,
              "messages: " + std::to_string(messages.size()) + " " + firstMessage);
        check("line list kept", areas == catalogueBeforeRefresh_ && window().IPAddrTxt.items() == linesBeforeRefresh_,
              std::to_string(areas.size()) + " areas after the refresh");
        break;
    }
    if (want == Expect::refreshed) {
      const auto lines = s().vpnlistini.keys(kAreas[0]);
      check("refresh lines", std::find(lines.begin(), lines.end(), "上海电信3") != lines.end(),
            "the refresh-only line is missing");
    }
    if (wantLogin && want != Expect::refreshRefused) check("no message", messages.empty(), "message: " + firstMessage);
    check("update notice", showedUpdateNotice() == (want == Expect::loggedInAtBackup && exchange_ == Exchange::checkFallback),
          showedUpdateNotice() ? "shown" : "not shown");

    // The registry: a successful login stores the dialog's choices, nothing else does.
    RegistryValues expected = registryBefore_;
    if (started) {
      const std::string key = std::string("HKCU\\") + kUserKey + "\\";
      expected[key + "savepassword"] = "1";
      expected[key + "saveautodial"] = "0";
      expected[key + "savelang"] = "0";
      expected[key + "username"] = typedUser();
      // The password goes to the desktop's keyring, the registry notes it.
      expected[key + "passwordkeyring"] = "1";
    }
    const RegistryValues now = valuesOf(sim_.registry);
    check("registry", now == expected, describeDifference(expected, now));
    if (started) {
      const auto kept = sim_.secrets.secrets.find(typedUser());
      check("keyring", kept != sim_.secrets.secrets.end() && kept->second == kPassword,
            "the keyring does not hold the typed password for the typed user");
    }

    // Texts the client keeps are UTF-8, whatever the wire carried.
    bool utf8 = util::isValidUtf8(s().accountinfo) && util::isValidUtf8(window().userlabel.caption()) &&
                util::isValidUtf8(s().serverhost) && util::isValidUtf8(s().changeipswitch);
    for (const auto& a : areas) utf8 = utf8 && util::isValidUtf8(a);
    for (const auto& l : window().IPAddrTxt.items()) utf8 = utf8 && util::isValidUtf8(l);
    for (const auto& r : window().routetype.items()) utf8 = utf8 && util::isValidUtf8(r);
    check("utf-8", utf8, "a kept text is not valid UTF-8");

    // Each exchange within its connect cap and twice its read time-out.
    for (const auto& r : http_.records()) {
      result.longestExchangeMs = std::max(result.longestExchangeMs, r.ms);
      check("time limit", r.ms <= r.limitMs + kSlackMs,
            r.what + " took " + std::to_string(r.ms) + " ms, limit " + std::to_string(r.limitMs) + " ms");
    }
    // The fault was met: the faulted path was asked for on the service host's front.
    if (trouble_.reply) {
      const std::string path = pathOf(exchange_);
      check("fault met", primary_->requestsTo(path) + backup_->requestsTo(path) > 0, "the faulted path was not requested");
    }
    // A failed exchange is logged, by path, without the credentials or the list key.
    if (failsExchange(trouble_))
      check("failure logged", sim_.log.contains("http", pathOf(exchange_)), "no log entry for the failed exchange");
    check("log without secrets", !sim_.log.mentions("密码") && (s().viewstr.empty() || !sim_.log.mentions(s().viewstr)),
          "the log shows the password or the list key");
    // A body past the size cap is refused while it streams, not read to its end.
    if (trouble_.reply == Fault::hugeBodyNoLength || trouble_.reply == Fault::hugeBodyLength) {
      const std::size_t streamed = primary_->bytesStreamed() + backup_->bytesStreamed();
      check("body cap", streamed < tests::faults::kHugeBodyBytes / 2,
            std::to_string(streamed >> 20) + " MiB taken before the client hung up");
    }
  }

  bool statusLineNames(const std::string& text) {
    auto& m = window();
    if (m.statuslabel.caption().find(text) != std::string::npos) return true;
    for (int i = 0; i < m.StatusBar1.panelCount(); ++i)
      if (m.StatusBar1.panel(i).find(text) != std::string::npos) return true;
    return false;
  }

  bool showedUpdateNotice() const {
    const auto& shown = sim_.ui.modalsShown;
    return std::find(shown.begin(), shown.end(), "TForm6") != shown.end();
  }

  static std::string describeDifference(const RegistryValues& want, const RegistryValues& got) {
    std::string out;
    for (const auto& [k, v] : got) {
      const auto w = want.find(k);
      if (w == want.end()) out += " written " + k + "=" + v + ";";
      else if (w->second != v) out += " changed " + k + "=" + v + ";";
    }
    for (const auto& [k, v] : want)
      if (!got.count(k)) out += " missing " + k + ";";
    return out;
  }

  Exchange exchange_;
  const Trouble& trouble_;
  server::DemoService primaryService_;
  server::DemoService backupService_;
  std::unique_ptr<FaultServer> primary_;
  std::unique_ptr<FaultServer> backup_;
  testing::SimPlatform sim_;
  platform::posix::CurlHttpClient curl_{{kGetReadMs, platform::posix::kMaxBodyBytes, kConnectCapMs}};
  TimedHttp http_{curl_};
  platform::Platform platform_ = sim_.withHttp(http_);
  service::ServiceHosts hosts_;
  std::unique_ptr<app::Client> client_;
  RegistryValues registryBefore_;
  std::vector<std::string> catalogueBeforeRefresh_;
  std::vector<std::string> linesBeforeRefresh_;
  bool label3Visible_ = true;
};

RowResult runRow(const Row& row) {
  if (!row.trouble->noRoute) return Rig(row.exchange, *row.trouble).run();
  // Without a default route nothing but the loopback can be reached: the
  // client, its services and the unrouted hosts share a namespace of their own.
  RowResult result;
  const std::string why = testing::runInFreshNetns({}, [&] { result = Rig(row.exchange, *row.trouble).run(); });
  if (!why.empty()) result.skipped = why;
  return result;
}

// Runs the rows of one speed class in parallel and reports each.
void runMatrix(bool slow) {
  // No proxy may see the test traffic (nor the unrouted addresses).
  ::setenv("NO_PROXY", "*", 1);
  ::setenv("no_proxy", "*", 1);
  std::vector<Row> rows;
  for (const Row& r : allRows())
    if (r.slow == slow) rows.push_back(r);
  std::vector<RowResult> results(rows.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < kParallelRows; ++i) {
    workers.emplace_back([&] {
      for (std::size_t at; (at = next++) < rows.size();) results[at] = runRow(rows[at]);
    });
  }
  for (auto& w : workers) w.join();

  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const RowResult& r = results[i];
    SCOPED_TRACE(std::string(nameOf(row.exchange)) + " x " + row.trouble->name);
    const auto known = knownFailures(row.exchange, *row.trouble);
    std::string verdict = "ok";
    std::string notes;
    if (!r.skipped.empty()) {
      verdict = "skipped";
      notes = " [" + r.skipped + "]";
    }
    std::set<std::string> failedChecks;
    for (const auto& [check, detail] : r.failed) {
      failedChecks.insert(check);
      if (const auto k = known.find(check); k != known.end()) {
        if (verdict != "FAIL") verdict = "XFAIL";
        notes += " [" + check + ": " + detail + "; known: " + k->second + "]";
      } else {
        verdict = "FAIL";
        notes += " [" + check + ": " + detail + "]";
        ADD_FAILURE() << check << ": " << detail;
      }
    }
    if (r.skipped.empty()) {
      for (const auto& [check, fault] : known) {
        if (failedChecks.count(check)) continue;
        verdict = "XPASS";
        notes += " [" + check + " passes now: drop the known failure \"" + fault + "\"]";
        ADD_FAILURE() << "check '" << check << "', listed as failing (" << fault << "), passes now";
      }
    }
    std::printf("[matrix] %-22s x %-19s %-7s %6.2f s (longest exchange %5.2f s)  expect %-20s got %s%s\n",
                nameOf(row.exchange), row.trouble->name, verdict.c_str(), r.ms / 1000.0,
                r.longestExchangeMs / 1000.0, nameOf(expectedOutcome(row.exchange, *row.trouble)),
                r.observed.c_str(), notes.c_str());
  }
  std::fflush(stdout);
}

TEST(FaultMatrix, QuickRows) { runMatrix(false); }

TEST(FaultMatrix, SlowRows) { runMatrix(true); }

}  // namespace
}  // namespace zavik
