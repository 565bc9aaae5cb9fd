#pragma once
// The whole client on the simulated home PC, logged in to the demo account
// service on 127.0.0.1, with virtual time: what the connection tests drive.
// The machine's route table and DNS values are taken before the first
// connect, so every teardown can be compared with them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/client.h"
#include "platform/posix/curl_http_client.h"
#include "server/demo_service.h"
#include "steering/home_machine.h"
#include "support/sim_platform.h"

namespace zavik::testing {

using platform::sim::SimDialUp;

// Demo lines (area, line, server): see the demo service's catalogue.
struct DemoLine {
  const char* area;
  const char* line;
  const char* server;
};
inline constexpr DemoLine kMode1Line{"华东电信", "上海电信1", "127.0.0.11"};
inline constexpr DemoLine kRealmLine{"华南电信", "广州电信1", "127.0.0.21"};       // mode 5
inline constexpr DemoLine kCheckedLine{"华东电信", "杭州电信", "127.0.0.13"};      // name and password
inline constexpr DemoLine kNameOnlyLine{"华东电信", "南京电信", "127.0.0.14"};     // name, own password
inline constexpr DemoLine kOwnTokenLine{"华南电信", "深圳电信", "127.0.0.23"};     // own credentials

struct EngineTest : ::testing::Test {
  server::DemoService service;
  SimPlatform sim;
  platform::posix::CurlHttpClient curl;
  platform::Platform platform = sim.withHttp(curl);
  std::unique_ptr<app::Client> client;
  std::vector<platform::RouteRecord> routesBefore;
  std::optional<std::string> wiredDnsBefore, wifiDnsBefore;

  static constexpr const char* kWiredName = "{6C0E3A52-91B4-4D7E-A0F3-5B28C1D94E60}";
  static constexpr const char* kWifiName = "{F1A8D7C0-2E54-4B19-8C6D-73E0B5A2941F}";

  void SetUp() override {
    ASSERT_TRUE(service.start(0));
    furnishHomeMachine(sim.iptables);
    sim.dns.configureStatic(kWiredName, "192.168.31.1,114.114.114.114");
    sim.dns.configureDhcp(kWifiName, "10.20.0.254");
  }
  // Whether the machine has dial-up networking's parameters key (set before login()).
  bool dialUpParametersKey = true;

  // Logs in as the user (the demo accounts) in the language of the login
  // box (0 Simplified, 1 English, 2 Traditional).
  void login(const std::string& user = "demo", const std::string& password = "demo123", int language = 0) {
    if (dialUpParametersKey) SimDialUp::installParametersKey(sim.registry);
    sim.registry.createKey(platform::Hive::CurrentUser, "Software\\zaviknodraclient");
    sim.registry.writeValue(platform::Hive::CurrentUser, "Software\\zaviknodraclient", "savelang",
                            std::to_string(language));
    sim.ui.modalScripts["Tfrmlogin"] = [user, password](ui::Window& w) {
      auto& d = static_cast<ui::LoginDialog&>(w);
      d.edt_user.setText(user);
      d.edt_pass.setText(password);
      d.btn_login.click();
    };
    client = std::make_unique<app::Client>(platform, sim.ui, service::ServiceHosts::allAt(service.host()));
    ASSERT_TRUE(client->start());
    sim.loop.advance(200);  // the post-login set-up
    routesBefore = sim.iptables.routeTable();
    wiredDnsBefore = sim.dns.nameServer(kWiredName);
    wifiDnsBefore = sim.dns.nameServer(kWifiName);
  }

  ui::MainWindow& m() { return client->app().mainWindow(); }
  session::SessionState& s() { return client->app().session(); }
  engine::ConnectionEngine& engine() { return client->engine(); }

  void choose(const DemoLine& line) {
    const int area = m().AreaTxt2.indexOf(line.area);
    ASSERT_GE(area, 0) << line.area;
    m().AreaTxt2.select(area);
    const int index = m().IPAddrTxt.indexOf(line.line);
    ASSERT_GE(index, 0) << line.line;
    m().IPAddrTxt.select(index);
  }
  // The first line of the first area (上海电信1 in every language).
  void chooseFirstLine() {
    m().AreaTxt2.select(0);
    m().IPAddrTxt.select(0);
  }
  void connect(const DemoLine& line) {
    choose(line);
    m().btn_conn.click();
  }

  // The route table and the adapters' DNS values are as before the login;
  // the bypass host route of all-traffic mode stays until the exit.
  void expectMachineRestored() {
    std::vector<platform::RouteRecord> routes;
    for (const auto& r : sim.iptables.routeTable())
      if (!(s().serverrouteset && r.mask == 0xFFFFFFFF &&
            platform::sim::dottedIpv4(r.destination) == s().bypassip))
        routes.push_back(r);
    EXPECT_EQ(routes, routesBefore);
    EXPECT_EQ(sim.dns.nameServer(kWiredName), wiredDnsBefore);
    EXPECT_EQ(sim.dns.nameServer(kWifiName), wifiDnsBefore);
    EXPECT_FALSE(sim.iptables.vpnIfIndex().has_value());
    EXPECT_EQ(sim.dialup.openHandles(), 0u);
    EXPECT_TRUE(sim.dialup.entryNames().empty());
  }

  // The idle control set: the choice controls usable, disconnect not.
  void expectIdle() {
    EXPECT_TRUE(m().btn_conn.enabled());
    EXPECT_TRUE(m().IPAddrTxt.enabled());
    EXPECT_TRUE(m().vt1.enabled());
    EXPECT_FALSE(m().btn_disconn.enabled());
    EXPECT_FALSE(s().connected);
  }

  struct TimerStates {
    bool dialupstatus, dialupcheck, Timer2, rast12, autodialstatus, statuscheck, datecheck;
    bool operator==(const TimerStates&) const = default;
  };
  TimerStates timers() {
    auto& w = m();
    return {w.dialupstatus.enabled(), w.dialupcheck.enabled(), w.Timer2.enabled(),      w.rast12.enabled(),
            w.autodialstatus.enabled(), w.statuscheck.enabled(), w.datecheck.enabled()};
  }

  std::vector<server::RequestRecord> lineChecks() { return service.requestsTo("/sysadmin/useradmin/ipchecknodra28.php"); }
};

inline std::ostream& operator<<(std::ostream& os, const EngineTest::TimerStates& t) {
  return os << "dialupstatus=" << t.dialupstatus << " dialupcheck=" << t.dialupcheck << " Timer2=" << t.Timer2
            << " rast12=" << t.rast12 << " autodialstatus=" << t.autodialstatus << " statuscheck=" << t.statuscheck
            << " datecheck=" << t.datecheck;
}

}  // namespace zavik::testing

namespace zavik::platform {
inline void PrintTo(const RouteRecord& r, std::ostream* os) {
  *os << sim::dottedIpv4(r.destination) << "/" << sim::dottedIpv4(r.mask) << " via " << sim::dottedIpv4(r.nextHop)
      << " if " << r.ifIndex;
}
}  // namespace zavik::platform
