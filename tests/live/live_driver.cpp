// zavik-live-driver: the client core (app::Client: login, line browser,
// traffic steering, connection engine) on the real Linux machine, driven
// from a script instead of a window, in real time. It logs in, picks the
// line of a server address, the game route list and the mode, connects,
// waits for the link, reports what the window would show, disconnects and
// exits as the tray's exit item does. Each step prints one line:
//   step <name> <milliseconds> <detail>
//
// usage: zavik-live-driver --user U --password P [--line ADDRESS] [--mode 1|2]
//            [--game KEY | --all-games] [--dns A,B] [--hold-until FILE] [--expect-status TEXT] [--login-only]
//   The account service's hosts come from ZAVIK_CHECK_SERVER and the other
//   host variables; the registry from ZAVIK_REGISTRY_FILE; the log and the
//   undo journal beside ZAVIK_LOG_FILE.
//   --game KEY          the route list of that game (game-only steering);
//   --all-games         the all-games item (all traffic through the link);
//                       neither: the choice the last run saved
//   --dns A,B           the DNS servers the link sets (the choice the settings
//                       window saves in the registry)
//   --hold-until FILE   after the link is up, print "link up" and keep it up
//                       until FILE exists (a test checks the machine meanwhile)
//   --expect-status T   the dial must end with the status label T (an error)
//   --login-only        log in, wait for the lines and exit (a start after a
//                       crash: the journal's leftovers are undone at start)
// Exit status: 0 every step as asked, 1 a step failed, 2 bad arguments.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/client.h"
#include "catalogue/line_codec.h"
#include "platform/dialup.h"
#include "platform/posix/curl_http_client.h"
#include "platform/posix/file_log.h"
#include "platform/posix/file_registry.h"
#include "platform/posix/icmp_echo_socket.h"
#include "platform/posix/helper_machine.h"
#include "platform/posix/linux_machine_identity.h"
#include "platform/posix/netlink_ip_tables.h"
#include "platform/posix/real_time_event_loop.h"
#include "platform/posix/system_local_clock.h"
#include "platform/sim/sim_browser_cache.h"
#include "platform/sim/sim_hotkeys.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_ui_host.h"
#include "service/hosts.h"
#include "session/registry_keys.h"
#include "ui/login_dialog.h"
#include "steering/table_rows.h"
#include "util/strings.h"

namespace {

using namespace zavik;

constexpr int kLinesLimitMs = 30000;
// The engine's watchdog gives up after 17 s; a failed dial's clean-up and
// a slow L2TP start fit in the rest.
constexpr int kDialLimitMs = 45000;
constexpr int kHangUpLimitMs = 20000;
constexpr int kHoldLimitMs = 300000;

struct Options {
  std::string user, password, line, game, dns, holdUntil, expectStatus;
  int mode = 1;
  bool loginOnly = false;
  bool allGames = false;
};

int usage() {
  std::fprintf(stderr,
               "usage: zavik-live-driver --user U --password P [--line ADDRESS] [--mode 1|2] [--game KEY | --all-games]\n"
               "                         [--dns A,B] [--hold-until FILE] [--expect-status TEXT] [--login-only]\n");
  return 2;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string mode;
    if (arg == "--user") {
      if (!value(o.user)) return false;
    } else if (arg == "--password") {
      if (!value(o.password)) return false;
    } else if (arg == "--line") {
      if (!value(o.line)) return false;
    } else if (arg == "--game") {
      if (!value(o.game)) return false;
    } else if (arg == "--dns") {
      if (!value(o.dns)) return false;
    } else if (arg == "--hold-until") {
      if (!value(o.holdUntil)) return false;
    } else if (arg == "--expect-status") {
      if (!value(o.expectStatus)) return false;
    } else if (arg == "--mode") {
      if (!value(mode) || (mode != "1" && mode != "2")) return false;
      o.mode = mode == "1" ? 1 : 2;
    } else if (arg == "--all-games") {
      o.allGames = true;
    } else if (arg == "--login-only") {
      o.loginOnly = true;
    } else {
      return false;
    }
  }
  return !o.user.empty() && (o.loginOnly || !o.line.empty()) && !(o.allGames && !o.game.empty());
}

class Steps {
 public:
  explicit Steps(platform::EventLoop& loop) : loop_(loop), at_(loop.nowMs()) {}
  void done(const char* name, const std::string& detail = {}) {
    const std::int64_t now = loop_.nowMs();
    std::printf("step %s %lld %s\n", name, static_cast<long long>(now - at_), detail.c_str());
    std::fflush(stdout);
    at_ = now;
  }
  int fail(const char* name, const std::string& why) {
    done(name, "FAILED " + why);
    return 1;
  }

 private:
  platform::EventLoop& loop_;
  std::int64_t at_;
};

// Message boxes the client showed since the last call, one line each.
void reportMessages(platform::sim::SimUiHost& ui, std::size_t& seen) {
  for (; seen < ui.messages.size(); ++seen) {
    std::string text = ui.messages[seen].text;
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
    std::printf("message %s\n", text.c_str());
  }
  std::fflush(stdout);
}

std::string dotted(std::uint32_t address) { return steering::delallspace(steering::rowaddress(address)); }

// The routes the client installed (its own routing protocol), as the system holds them.
std::string ownRoutes(platform::IpTables& tables) {
  const auto read = tables.ownRoutes();
  if (!read.ok()) return "unreadable (" + read.errorText + ")";
  std::string text = std::to_string(read.rows.size());
  for (const auto& r : read.rows) text += " " + dotted(r.destination) + "/" + dotted(r.mask) + "->" + dotted(r.nextHop);
  return text;
}

// Chooses the catalogue line served at address: its area, then the line.
bool chooseLine(app::Client& client, const std::string& address, std::string& name) {
  ui::MainWindow& m = client.app().mainWindow();
  const auto& catalogue = client.app().session().vpnlistini;
  for (const std::string& area : catalogue.sectionNames()) {
    for (const auto& [line, value] : catalogue.entries(area)) {
      if (catalogue::decodelineip(util::strings(value).splitfive(",")[0]) != address) continue;
      m.AreaTxt2.select(m.AreaTxt2.indexOf(area));
      const int index = m.IPAddrTxt.indexOf(line);
      if (index < 0) return false;
      m.IPAddrTxt.select(index);
      name = area + "/" + line;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return usage();

  platform::posix::RealTimeEventLoop loop;
  Steps steps(loop);
  platform::posix::FileLog log(platform::posix::FileLog::defaultPath());
  platform::posix::FileRegistry registry(&log);
  platform::posix::CurlHttpClient http;
  platform::sim::SimUiHost ui;
  platform::sim::SimShell shell;
  // The machine's changes go through zavik-helper ($ZAVIK_HELPER_SOCKET).
  platform::posix::HelperMachine machine(registry, log);
  const auto hello = machine.hello();
  if (!hello) return steps.fail("compose", "no helper: " + machine.helper.problem());
  // The client's own routes as the kernel's table shows them, for the report.
  platform::posix::NetlinkIpTables ownTable;
  platform::posix::SocketIcmpEcho icmp(platform::posix::SocketIcmpEcho::Mode::Auto, &log);
  platform::posix::LinuxMachineIdentity identity;
  platform::posix::SystemLocalClock clock;
  // Headless: no browser of its own to clean, and no desktop to grab a key on.
  platform::sim::SimBrowserCache browser;
  platform::sim::SimHotkeys hotkeys(loop);
  hotkeys.setAvailable(false);
  platform::Platform platform{loop, registry, http, shell, machine.iptables, machine.dns, machine.journal, icmp,
      log, identity, machine.dialup, machine.services, machine.resolver, clock, browser, hotkeys};

  // As the settings window saves a chosen DNS pair.
  if (!o.dns.empty() &&
      !(registry.createKey(platform::Hive::CurrentUser, zavik::kUserKey) &&
        registry.writeValue(platform::Hive::CurrentUser, zavik::kUserKey, "selectdnsindex", std::string("2")) &&
        registry.writeValue(platform::Hive::CurrentUser, zavik::kUserKey, "selectdnsvalue", o.dns)))
    return steps.fail("compose", "the registry refused the DNS choice");
  ui.modalScripts["Tfrmlogin"] = [&o](ui::Window& w) {
    auto& login = static_cast<ui::LoginDialog&>(w);
    login.edt_user.setText(o.user);
    login.edt_pass.setText(o.password);
    login.btn_login.click();
  };
  std::size_t messagesSeen = 0;

  app::Client client(platform, ui, service::ServiceHosts::fromEnvironment(std::getenv));
  app::Application& app = client.app();
  ui::MainWindow& m = app.mainWindow();
  session::SessionState& s = app.session();
  steps.done("compose", "pid " + std::to_string(::getpid()) + " client uid " + std::to_string(::getuid()) +
                            " helper uid " + std::to_string(hello->helperUid) + " (the helper sees uid " +
                            std::to_string(hello->callerUid) + ")");

  // The program start runs the modal login inside.
  const bool started = client.start();
  reportMessages(ui, messagesSeen);
  if (!started) return steps.fail("login", "the client did not start (exit code " + std::to_string(app.exitCode()) + ")");
  steps.done("login", o.user);

  if (!loop.runUntil([&] { return m.IPAddrTxt.count() > 0 && m.btn_conn.enabled(); }, kLinesLimitMs))
    return steps.fail("lines", "no lines listed");
  reportMessages(ui, messagesSeen);
  steps.done("lines", std::to_string(m.AreaTxt2.count()) + " areas");

  auto exitClient = [&] {
    m.N7.click();
    loop.runUntil([&] { return app.terminated(); }, kHangUpLimitMs);
    reportMessages(ui, messagesSeen);
    if (!app.terminated()) return steps.fail("exit", "the client did not end");
    steps.done("exit");
    return 0;
  };
  if (o.loginOnly) return exitClient();

  std::string lineName;
  if (!chooseLine(client, o.line, lineName)) return steps.fail("choose", "no line at " + o.line);
  if (!o.game.empty()) {
    const int index = m.routetype.indexOf(o.game);
    if (index < 0) return steps.fail("choose", "no route list " + o.game);
    m.routetype.select(index);
  } else if (o.allGames) {
    m.routetype.select(0);
  }
  (o.mode == 2 ? m.rb_lp2p : m.rb_pptp).click();
  steps.done("choose", lineName + " mode " + std::to_string(o.mode) + " routes " + m.routetype.text());

  m.btn_conn.click();
  reportMessages(ui, messagesSeen);
  if (!loop.runUntil([&] { return s.connected || m.btn_conn.enabled(); }, kDialLimitMs))
    return steps.fail("dial", "no outcome; status " + m.statuslabel.caption());
  reportMessages(ui, messagesSeen);
  const std::string status = m.statuslabel.caption();
  if (!o.expectStatus.empty()) {
    if (s.connected || status != o.expectStatus) return steps.fail("dial", "status " + status);
    steps.done("dial", "status " + status);
    return exitClient();
  }
  if (!s.connected) return steps.fail("dial", "status " + status);
  const auto address = machine.dialup.clientAddress(s.connhandle);
  steps.done("dial", "status " + status + " address " + (address ? dotted(*address) : std::string("-")) + " routes " +
                         ownRoutes(ownTable));

  if (!o.holdUntil.empty()) {
    std::printf("link up\n");
    std::fflush(stdout);
    const bool released = loop.runUntil([&] { return std::filesystem::exists(o.holdUntil); }, kHoldLimitMs, 100);
    reportMessages(ui, messagesSeen);
    if (!s.connected) return steps.fail("hold", "the link went down; status " + m.statuslabel.caption());
    if (!released) return steps.fail("hold", "not released in time");
    steps.done("hold", "status " + m.statuslabel.caption() + " traffic " + m.datalabel.caption());
  }

  m.btn_disconn.click();
  if (!loop.runUntil([&] { return m.btn_conn.enabled() && !s.connected; }, kHangUpLimitMs))
    return steps.fail("disconnect", "status " + m.statuslabel.caption());
  reportMessages(ui, messagesSeen);
  steps.done("disconnect", "status " + m.statuslabel.caption() + " routes " + ownRoutes(ownTable));
  return exitClient();
}
