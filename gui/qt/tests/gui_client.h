#pragma once
// A client with the Qt frontend on the Qt loop, talking real HTTP to the
// demo account service in-process on 127.0.0.1; registry, shell, IP tables
// and ICMP are the simulated machine's. Web panels show their address only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/client.h"
#include "gui/qt/frontend.h"
#include "gui/qt/login_view.h"
#include "gui/qt/main_window_view.h"
#include "gui/qt/qt_event_loop.h"
#include "gui/qt/qt_ui_host.h"
#include "platform/posix/curl_http_client.h"
#include "platform/sim/memory_journal.h"
#include "platform/sim/sim_adapter_dns.h"
#include "platform/sim/sim_browser_cache.h"
#include "platform/sim/sim_hotkeys.h"
#include "platform/sim/sim_machine_identity.h"
#include "platform/sim/sim_icmp_echo.h"
#include "platform/sim/recording_log.h"
#include "platform/sim/sim_dialup.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_local_clock.h"
#include "platform/sim/sim_name_resolver.h"
#include "platform/sim/sim_services.h"
#include "server/demo_service.h"

namespace zavik::gui::testing {

// A message box as the user saw it.
struct SeenMessage {
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};

struct GuiClient : ::testing::Test {
  server::DemoService service;
  QtEventLoop loop;
  platform::sim::SimRegistry registry;
  platform::posix::CurlHttpClient http;
  QtUiHost ui;
  platform::sim::SimShell shell;
  platform::sim::SimIpTables iptables;
  platform::sim::SimAdapterDns dns{registry};
  platform::sim::MemoryJournal journal;
  platform::sim::SimIcmpEcho icmp;
  platform::sim::RecordingLog log;
  platform::sim::SimMachineIdentity identity{registry};
  platform::sim::SimDialUp dialup{loop, iptables, registry};
  platform::sim::SimServices services{loop};
  platform::sim::SimNameResolver resolver;
  platform::sim::SimLocalClock clock{loop};
  platform::sim::SimBrowserCache browser;
  platform::sim::SimHotkeys hotkeys{loop};
  platform::Platform platform{loop, registry, http, shell, iptables, dns, journal, icmp, log, identity, dialup,
      services, resolver, clock, browser, hotkeys};
  std::unique_ptr<app::Client> client;
  std::unique_ptr<Frontend> frontend;
  // What the user does once the login dialog is up.
  std::function<void(LoginView&)> user;
  std::vector<SeenMessage> messages;
  std::optional<int> exitCode;  // set when the program ended

  void SetUp() override { startClient(platform); }
  // The client on these ports (a fixture may put a port of its own in).
  void startClient(platform::Platform& ports) {
    ASSERT_TRUE(service.start(0));
    ui.setLog(&log);
    client = std::make_unique<app::Client>(ports, ui, service::ServiceHosts::allAt(service.host()));
    frontend = std::make_unique<Frontend>(*client, ui, /*webEngine=*/false);
    // The program's end is recorded: quitting Qt would end every later wait.
    client->app().onTerminate = [this](int code) { exitCode = code; };
    QObject::connect(&ui, &QtUiHost::modalShown, &ui, [this](ui::Window*, QDialog* view) {
      auto* login = dynamic_cast<LoginView*>(view);
      if (!login || !user) return;
      QTimer::singleShot(0, login, [this, login] { user(*login); });
    });
    // Message boxes are read and answered with their escape button.
    auto* answer = new QTimer(&ui);
    QObject::connect(answer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      messages.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
      box->escapeButton()->click();
    });
    answer->start(10);
  }
  void TearDown() override {
    frontend.reset();
    client.reset();
    service.stop();
  }

  template <class W = QWidget>
  static W* child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Types the credentials and presses the login button, as keys and a click.
  static void typeAndLogin(LoginView& view, const QString& name, const QString& password) {
    auto* u = child<QLineEdit>(&view, "edt_user");
    auto* p = child<QLineEdit>(&view, "edt_pass");
    QTest::keyClicks(u, name);
    QTest::keyClicks(p, password);
    QTest::mouseClick(child<QPushButton>(&view, "btn_login"), Qt::LeftButton);
  }

  // Logs in as the demo user and waits for the lines of the first area.
  void loginAsDemo() {
    user = [](LoginView& view) { typeAndLogin(view, "demo", "demo123"); };
    ASSERT_TRUE(frontend->start());
    ASSERT_TRUE(QTest::qWaitFor([this] { return main().vt1.rowCount() > 0; }, 10000));
  }

  ui::MainWindow& main() { return client->app().mainWindow(); }
  MainWindowView& mainView() { return frontend->mainView(); }
};

}  // namespace zavik::gui::testing
