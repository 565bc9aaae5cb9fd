// zavik-client: the client on this desktop. The account service's hosts come
// from the environment (see service/hosts.h), the registry from a file
// (ZAVIK_REGISTRY_FILE). The machine it steers is chosen here, once:
//   ZAVIK_MACHINE=sim: the simulated machine, furnished as a home PC whose
//     VPN servers are the demo lines (IP tables, the adapters' DNS values,
//     dial-up networking, services and name resolution); the run command's
//     default;
//   ZAVIK_MACHINE=linux: this Linux machine itself, as an ordinary user: the
//     routes, the adapters' DNS and the pppd/pptp/xl2tpd dial-up are changed
//     by zavik-helper, the privileged service (docs/HELPER.md), which undoes
//     them when the client goes away;
//   unset: this Linux machine where zavik-helper is installed (its socket
//     is there), else the simulated one.
// The web views open http and https only, with Chromium's sandbox on.
// ZAVIK_SCREENSHOT_DIR=dir runs the demo's screenshot drive instead of
// waiting for a user.
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/client.h"
#include "gui/qt/app_icon.h"
#include "gui/qt/frontend.h"
#include "gui/qt/qt_browser_cache.h"
#include "gui/qt/qt_event_loop.h"
#include "gui/qt/qt_shell.h"
#include "gui/qt/qt_ui_host.h"
#include "gui/qt/screenshot_driver.h"
#include "gui/qt/startup_probe.h"
#include "gui/qt/hotkey_backend.h"
#include "gui/qt/web_host_client.h"
#include "i18n/language.h"
#include "platform/posix/bus_notifications.h"
#include "platform/posix/curl_http_client.h"
#include "platform/posix/echo_permission.h"
#include "platform/posix/file_log.h"
#include "platform/posix/file_registry.h"
#include "platform/posix/icmp_echo_socket.h"
#include "platform/posix/keyring_secret_store.h"
#include "platform/posix/helper_machine.h"
#include "platform/posix/linux_machine_identity.h"
#include "platform/posix/opencc_traditional.h"
#include "platform/posix/system_local_clock.h"
#include "i18n/traditional.h"
#include "platform/sim/memory_journal.h"
#include "platform/sim/demo_machine.h"
#include "platform/sim/sim_adapter_dns.h"
#include "platform/sim/sim_dialup.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_name_resolver.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_services.h"
#include "service/hosts.h"

namespace {

using namespace zavik;

// The simulated machine of the demo: a home PC whose dial-up service dials
// the demo lines in real time.
struct DemoMachine {
  DemoMachine(platform::EventLoop& loop, platform::Registry& registry)
      : dialup(loop, iptables, registry), services(loop) {
    platform::sim::furnishDemoMachine(iptables, dns, dialup);
    services.installDesktop();
    // A restart of the dial-up service reads its parameters again (mode 2).
    services.onServiceStarted = [this](const std::string& name) {
      if (name == "RasMan") dialup.serviceStarted();
    };
  }
  platform::sim::SimIpTables iptables;
  // The adapters' DNS values of the simulated machine live in a registry of
  // their own, so the demo never touches the user's resolver or settings.
  platform::sim::SimRegistry machineRegistry;
  platform::sim::SimAdapterDns dns{machineRegistry};
  // The simulated machine starts afresh each run: so does its undo journal.
  platform::sim::MemoryJournal journal;
  // The demo dials the simulated dial-up service in real time: a hang-up
  // waits on the wall clock, so no blocking wait is set.
  platform::sim::SimDialUp dialup;
  platform::sim::SimServices services;
  // Names resolve on the simulated machine only: the demo's line servers are
  // dotted addresses, and nothing of the demo asks the real network.
  platform::sim::SimNameResolver resolver;
};

}  // namespace

int main(int argc, char** argv) {
  const char* machineName = std::getenv("ZAVIK_MACHINE");
  const std::string_view machine = machineName ? machineName : "";
  if (!machine.empty() && machine != "sim" && machine != "linux") {
    std::fprintf(stderr, "zavik-client: ZAVIK_MACHINE must be \"sim\" or \"linux\", not \"%s\"\n", machineName);
    return 2;
  }
  // Chromium's sandbox cannot run as root; as root, and only then, the web
  // view host (which inherits this) goes without it (logged below): the
  // client belongs to the desktop user, its machine changes to zavik-helper.
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QApplication qt(argc, argv);
  QApplication::setWindowIcon(zavik::gui::appIcon());
  // The installed desktop entry's name: Wayland compositors and docks match
  // the window to its entry (name, icon) by this id.
  QGuiApplication::setDesktopFileName(QStringLiteral("net.zavik.Client"));
  gui::installStartupProbe();

  // Traditional Chinese in the regional forms of the user's locale (zh_TW,
  // zh_HK, zh_MO; standard forms otherwise), read once, here.
  const i18n::TraditionalVariant variant = i18n::traditionalVariantOfLocale(i18n::messagesLocale(std::getenv));
  i18n::installTraditionalTable([variant] { return platform::posix::loadOpenccTraditional(variant); });
  gui::QtEventLoop loop;
  platform::posix::FileLog log(platform::posix::FileLog::defaultPath());
  const bool onThisMachine =
      machine == "linux" ||
      (machine.empty() && std::filesystem::exists(platform::posix::HelperClient::defaultSocketPath()));
  log.info("start", "client started as uid " + std::to_string(geteuid()) + "; registry " +
                        platform::posix::FileRegistry::defaultPath().string() + "; machine " +
                        std::string(onThisMachine ? "linux (through zavik-helper)" : "sim"));
  if (geteuid() == 0)
    log.warning("start", "running as root: the web views run without Chromium's sandbox; run the client as the "
                         "desktop user (zavik-helper makes its machine changes)");
  gui::WebHostClient::instance().setLog(&log);
  const bool unattended = std::getenv("ZAVIK_SCREENSHOT_DIR") != nullptr;
  platform::posix::FileRegistry registry(&log);
  platform::posix::CurlHttpClient http;
  gui::QtUiHost ui;
  ui.setLog(&log);
  // Notices the tray cannot show go to the desktop's notification service;
  // the screenshot drive keeps them in its own windows.
  platform::posix::BusNotifications desktopNotices;
  if (!unattended) ui.setDesktopNotifications(&desktopNotices);
  // The remembered password: in the desktop's keyring where one answers.
  platform::posix::KeyringSecretStore secrets(log);
  gui::QtShell shell;
  platform::posix::SocketIcmpEcho icmp(platform::posix::SocketIcmpEcho::Mode::Auto, &log);
  platform::posix::LinuxMachineIdentity identity;
  platform::posix::SystemLocalClock clock;
  // The line change cleans the client's own embedded browser.
  gui::QtBrowserCache browser(gui::WebHostClient::storageFolder(), gui::WebHostClient::cacheFolder(),
                              [](gui::web::Kind kind) { gui::WebHostClient::instance().request(kind); });
  // The line-change hotkey: the desktop portal's global shortcuts, or a key
  // grab on an X11 display, or none (see hotkey_backend.h).
  const std::unique_ptr<platform::Hotkeys> hotkeyBackend =
      gui::chooseHotkeys(QGuiApplication::platformName(), QDBusConnection::sessionBus(), log);
  platform::Hotkeys& hotkeys = *hotkeyBackend;

  std::unique_ptr<platform::posix::HelperMachine> onLinux;
  std::unique_ptr<DemoMachine> simulated;
  if (onThisMachine) {
    onLinux = std::make_unique<platform::posix::HelperMachine>(registry, log);
    // One question to the helper now: without it (not running, this user not
    // allowed) the user reads why and what to do once, here; the calls that
    // fail later go to the log and to the dial's error text.
    if (const auto hello = onLinux->hello()) {
      log.info("start", "zavik-helper (uid " + std::to_string(hello->helperUid) + ") takes this client as uid " +
                            std::to_string(hello->callerUid));
    } else if (!unattended) {
      QMessageBox::warning(nullptr, QStringLiteral("Zavik"), QString::fromStdString(onLinux->helper.problem()));
    }
  } else {
    platform::sim::SimDialUp::installParametersKey(registry);
    simulated = std::make_unique<DemoMachine>(loop, registry);
  }
  platform::Platform platform =
      onLinux ? platform::Platform{loop, registry, http, shell, onLinux->iptables, onLinux->dns, onLinux->journal,
                                   icmp, log, identity, onLinux->dialup, onLinux->services, onLinux->resolver, clock,
                                   browser, hotkeys, secrets}
              : platform::Platform{loop, registry, http, shell, simulated->iptables, simulated->dns,
                                   simulated->journal, icmp, log, identity, simulated->dialup,
                                   simulated->services, simulated->resolver, clock, browser, hotkeys,
                                   secrets};

  app::Client client(platform, ui, service::ServiceHosts::fromEnvironment(std::getenv));
  gui::Frontend frontend(client, ui);
  std::unique_ptr<gui::ScreenshotDriver> driver;
  if (auto settings = gui::ScreenshotDriver::fromEnvironment())
    driver = std::make_unique<gui::ScreenshotDriver>(frontend, ui, *settings);

  if (!frontend.start()) return driver && driver->failed() ? 1 : client.app().exitCode();
  // Latency tests as an ordinary user need ICMP datagram sockets.
  if (const std::string problem = platform::posix::echoPermissionProblem(); !problem.empty()) {
    log.error("latency", problem);
    client.app().mainWindow().StatusBar1.setPanel(
        1, i18n::tr(client.app().session().langmode, "延迟测试无法进行：本用户不能发送 ICMP 请求（见日志）",
                    "Latency tests cannot run: this user may not send ICMP echo requests (see the log)"));
  }
  if (driver) driver->mainWindowShown();
  const int code = QApplication::exec();
  return driver && driver->failed() ? 1 : code;
}
