// Ending links by hand: disconnect during a dial and with a link up, the
// close question, and the exit teardown with what it saves and removes.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/engine_fixture.h"
#include "session/registry_keys.h"

namespace zavik::testing {
namespace {

using Script = SimDialUp::Script;

TEST_F(EngineTest, DisconnectDuringADialHangsUpAtOnceAndNothingFollows) {
  login();
  // Another program's VPN, listed first by the system: not the client's to end.
  const auto office = sim.dialup.addOtherConnection("公司VPN");
  sim.dialup.script(kMode1Line.server, Script::connectAfter(5000));
  connect(kMode1Line);
  sim.loop.advance(2000);
  const auto handle = s().connhandle;
  ASSERT_NE(handle, 0u);
  m().btn_disconn.click();
  EXPECT_TRUE(sim.dialup.released(handle));
  EXPECT_FALSE(sim.dialup.released(office));
  EXPECT_EQ(m().statuslabel.caption(), "连接已经断开");
  EXPECT_EQ(m().StatusBar1.panel(0), "连接已断开");
  expectIdle();
  // The dial would have come up at 5 s: no link-up follows.
  sim.loop.advance(20000);
  EXPECT_FALSE(s().connected);
  EXPECT_EQ(m().statuslabel.caption(), "连接已经断开");
  EXPECT_TRUE(sim.ui.balloons.empty());
  EXPECT_FALSE(sim.dialup.released(office));
  sim.dialup.hangUp(office, 0, false);
  expectMachineRestored();
}

// The game box is locked while a link is up; a drop leaves it locked, only
// the user's disconnect frees it and the button beside it.
TEST_F(EngineTest, TheGameBoxIsLockedFromTheLinkUpUntilTheUsersDisconnect) {
  login();
  m().btn_zz.setEnabled(false);
  sim.dialup.script(kMode1Line.server, Script::connectAfter(2000).dropAfter(5000));
  connect(kMode1Line);
  sim.loop.advance(3000);
  ASSERT_TRUE(s().connected);
  EXPECT_FALSE(m().com_game.enabled());
  sim.loop.advance(30000);  // dropped and seen, no redial
  ASSERT_FALSE(s().connected);
  EXPECT_FALSE(m().com_game.enabled());
  EXPECT_FALSE(m().btn_zz.enabled());
  sim.dialup.script(kMode1Line.server, Script::connectAfter(2000));
  connect(kMode1Line);
  sim.loop.advance(3000);
  ASSERT_TRUE(s().connected);
  m().btn_disconn.click();
  EXPECT_TRUE(m().com_game.enabled());
  EXPECT_TRUE(m().btn_zz.enabled());
}

// The engine's texts in English, from the link-up to the dial failures.
TEST_F(EngineTest, EngineTextsInEnglish) {
  login("demo", "demo123", 1);
  s().accountinfo = "Expire:2027-12-31";
  chooseFirstLine();
  m().btn_conn.click();
  sim.loop.advance(4000);
  ASSERT_TRUE(s().connected);
  EXPECT_EQ(m().statuslabel.caption(), "Connected");
  ASSERT_EQ(sim.ui.balloons.size(), 1u);
  EXPECT_EQ(sim.ui.balloons[0].text, "UserName:demo\nExpire:2027-12-31");

  sim.ui.answers.push_back(ui::MsgAnswer::No);
  m().closeBox();
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(sim.ui.messages[0].text, "Network is connected, are you sure you want to close it?");

  m().btn_disconn.click();
  EXPECT_EQ(m().statuslabel.caption(), "Disconected");
  EXPECT_EQ(m().StatusBar1.panel(0), "Disconnected");
  EXPECT_EQ(m().linelabel.fontColor(), ui::clWindowText);

  sim.dialup.script(kMode1Line.server, Script::refuseStart(633));
  m().btn_conn.click();
  EXPECT_EQ(m().statuslabel.caption(), "Error cole:633-" + sim.dialup.errorText(633));

  sim.dialup.script(kMode1Line.server, Script::neverSettle());
  m().btn_conn.click();
  sim.loop.advance(17000);
  EXPECT_EQ(m().statuslabel.caption(), "Unable to connect, please replace the other line retry");

  sim.dialup.refuseEntryWrites(5);
  sim.ui.messages.clear();
  m().btn_conn.click();
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(sim.ui.messages[0].text,
            "Unable to establish a connection, please try one or more of the following operation:\r\n\r\n"
            "1、Your computer is the first use of L2TP protocol to login, please reboot your computer.\r\n\r\n"
            "2、The window7 system, the need to close the client, then right click the client file select run as "
            "Administrator\r\n\r\n"
            "3、Open computer control panel -> open administrative tools -> Open Service -> Telephony and server is "
            "set to automatic and start\r\n\r\n"
            "4、find out c:\\windows\\system32\\logfiles\\wmi\\RTbackup,right key and add SYSTEM to full "
            "control,exit and relogin\r\n\r\n"
            "5、Add this program to a firewall or antivirus software (such as 360) in the trust program\r\n\r\n"
            "6、To reopen the client software");
  m().Timer2.setEnabled(false);
  m().dialupstatus.setEnabled(false);
  expectMachineRestored();
}

// The link carries one game's ranges, with the local-network lock and a
// DNS override in force; the exit gives all of it back before it hangs up.
TEST_F(EngineTest, CloseWithALinkUpAsksAndNoKeepsTheLink) {
  login();
  s().stoplocalcheck = "2";
  s().selectdnsvalue = "223.5.5.5,223.6.6.6";
  m().routetype.setItemIndex(1);
  sim.dialup.script(kMode1Line.server, Script::connectAfter(3000).hangUpTakes(200));
  connect(kMode1Line);
  // The lock's host routes to the line server and the DNS server: on-link
  // routes a program added (type 3, protocol 3), whatever the template.
  for (const std::string& host : {std::string(kMode1Line.server), s().localdns1}) {
    SCOPED_TRACE(host);
    int found = 0;
    for (const auto& r : sim.iptables.routeTable()) {
      if (r.mask != 0xFFFFFFFF || platform::sim::dottedIpv4(r.destination) != host) continue;
      ++found;
      EXPECT_EQ(r.type, 3u);
      EXPECT_EQ(r.protocol, 3u);
    }
    EXPECT_EQ(found, 1);
  }
  sim.loop.advance(4000);
  ASSERT_TRUE(s().connected);
  ASSERT_EQ(sim.dns.nameServer(s().localadapter), "223.5.5.5,223.6.6.6");

  sim.ui.answers.push_back(ui::MsgAnswer::No);
  m().closeBox();
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(sim.ui.messages[0].text, "VPN正在连接,关闭将断开VPN连接,您确定要关闭吗");
  EXPECT_EQ(sim.ui.messages[0].buttons, ui::MsgButtons::YesNo);
  EXPECT_FALSE(client->app().terminated());
  EXPECT_TRUE(m().minimised());
  EXPECT_TRUE(s().connected);
  EXPECT_TRUE(sim.iptables.vpnIfIndex().has_value());

  // What the machine holds when the exit hangs the link up.
  std::optional<std::vector<platform::RouteRecord>> routesAtHangUp;
  std::optional<std::string> wiredDnsAtHangUp, wifiDnsAtHangUp;
  sim.dialup.setBlockingWait([&](int ms) {
    if (!routesAtHangUp) {
      routesAtHangUp = sim.iptables.routeTable();
      wiredDnsAtHangUp = sim.dns.nameServer(kWiredName);
      wifiDnsAtHangUp = sim.dns.nameServer(kWifiName);
    }
    sim.loop.stall(ms);
  });
  sim.ui.answers.push_back(ui::MsgAnswer::Yes);
  m().closeBox();
  EXPECT_TRUE(client->app().terminated());
  ASSERT_TRUE(routesAtHangUp.has_value());
  EXPECT_EQ(*routesAtHangUp, routesBefore);
  EXPECT_EQ(wiredDnsAtHangUp, wiredDnsBefore);
  EXPECT_EQ(wifiDnsAtHangUp, wifiDnsBefore);
  EXPECT_EQ(sim.iptables.routeTable(), routesBefore);  // the exit takes the bypass route too
  expectMachineRestored();
  EXPECT_FALSE(sim.ui.trayVisible);
}

TEST_F(EngineTest, CloseDuringADialAsksNothingAndTearsTheDialDown) {
  login();
  sim.dialup.script(kMode1Line.server, Script::neverSettle());
  connect(kMode1Line);
  sim.loop.advance(3000);
  m().closeBox();
  EXPECT_TRUE(sim.ui.messages.empty());
  EXPECT_TRUE(client->app().terminated());
  EXPECT_EQ(sim.iptables.routeTable(), routesBefore);
  expectMachineRestored();
  // Nothing of the engine runs after the exit.
  const auto changes = sim.iptables.changes().size();
  sim.loop.advance(60000);
  EXPECT_EQ(sim.iptables.changes().size(), changes);
}

// The connect procedure waits with the window live: through the mode-2
// repair (the service starts and the settling time) and while it handles
// the messages that came in during the line check. An exit or a press of
// 停止加速 meanwhile ends the attempt there: nothing is dialled afterwards.
// (One exit per test: the program's end lasts for the rest of its loop.)
struct WaitCase {
  const char* name;
  bool modeTwo;  // the wait of the repair; else the line check's
  bool exit;     // the user closes the window; else presses 停止加速
  friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
};
struct ConnectWaitTest : EngineTest, ::testing::WithParamInterface<WaitCase> {};

TEST_P(ConnectWaitTest, AnExitOrAStopEndsTheAttempt) {
  const WaitCase& c = GetParam();
  login();
  const DemoLine line = c.modeTwo ? kMode1Line : kCheckedLine;
  if (c.modeTwo) {
    // A machine that dials mode 2 for the first time: the repair ends the
    // service host and waits about 16 s.
    sim.services.installDesktop();
    m().rb_lp2p.click();
  }
  choose(line);
  // The user acts at the first chance the window has to handle input.
  sim.loop.post([&] { c.exit ? m().closeBox() : m().btn_disconn.click(); });
  m().btn_conn.click();
  EXPECT_TRUE(sim.dialup.dials().empty());
  EXPECT_EQ(client->app().terminated(), c.exit);
  EXPECT_EQ(timers(), (TimerStates{false, false, false, false, false, false, false}));
  if (!c.exit) {
    expectIdle();
    EXPECT_EQ(m().statuslabel.caption(), "连接已经断开");
  }
  sim.loop.advance(30000);
  EXPECT_TRUE(sim.dialup.dials().empty());
  expectMachineRestored();
}

INSTANTIATE_TEST_SUITE_P(Waits, ConnectWaitTest,
                         ::testing::Values(WaitCase{"ExitInTheRepair", true, true},
                                           WaitCase{"StopInTheRepair", true, false},
                                           WaitCase{"ExitInTheLineCheck", false, true},
                                           WaitCase{"StopInTheLineCheck", false, false}),
                         [](const ::testing::TestParamInfo<WaitCase>& row) { return std::string(row.param.name); });

TEST_F(EngineTest, ExitSavesTheWindowsChoicesAndRemovesTheBatchFiles) {
  login();
  choose(kRealmLine);
  sim.shell.programFiles = {"route.bat", "delroute.bat", "zavik-client"};
  m().routetype.setItemIndex(2);
  m().gamenameinfo.setCaption("地下城与勇士");
  m().gameareainfo.setCaption("网通");
  m().sPageControl1.setActivePage(1);
  client->app().closeMainWindow();
  auto saved = [&](const char* name) {
    auto v = sim.registry.readValue(platform::Hive::LocalMachine, kMachineKey, name);
    return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : "<none>";
  };
  EXPECT_EQ(saved("AREACombobox2"), std::to_string(m().AreaTxt2.indexOf(kRealmLine.area)));
  EXPECT_EQ(saved("IPCombobox2"), std::to_string(m().IPAddrTxt.indexOf(kRealmLine.line)));
  EXPECT_EQ(saved("apptype"), "1");
  EXPECT_EQ(saved("routetype"), "2");
  EXPECT_EQ(saved("gamenameinfo"), "地下城与勇士");
  EXPECT_EQ(saved("gameareainfo"), "网通");
  EXPECT_EQ(saved("gameclassinfo"), "");
  EXPECT_EQ(sim.shell.programFiles, std::vector<std::string>{"zavik-client"});
}

}  // namespace
}  // namespace zavik::testing

namespace zavik::testing {
namespace {

// The process dies with the link up (no teardown ran): the next start hangs
// the link up and puts routes and DNS back from the undo journal.
TEST_F(EngineTest, TheNextStartEndsALinkADeadRunLeftUp) {
  login();
  s().selectdnsvalue = "223.5.5.5";
  connect(kMode1Line);
  sim.loop.advance(4000);
  ASSERT_TRUE(s().connected);
  ASSERT_EQ(sim.dialup.openHandles(), 1u);
  const std::string local = s().localadapter;
  ASSERT_FALSE(local.empty());
  const auto localBefore = local == kWiredName ? wiredDnsBefore : wifiDnsBefore;
  ASSERT_EQ(sim.dns.nameServer(local), "223.5.5.5");
  client->detachAll();  // what dies with the process: nothing is undone
  client.reset();

  client = std::make_unique<app::Client>(platform, sim.ui, service::ServiceHosts::allAt(service.host()));
  EXPECT_EQ(sim.dialup.openHandles(), 0u);
  EXPECT_FALSE(sim.iptables.vpnIfIndex().has_value());
  EXPECT_EQ(sim.iptables.routeTable(), routesBefore);
  EXPECT_EQ(sim.dns.nameServer(local), localBefore);
  EXPECT_TRUE(sim.journal.entries().empty());
}

TEST_F(EngineTest, AnEntryWhoseCredentialsCannotBeStoredDoesNotStay) {
  login();
  sim.dialup.refuseCredentialWrites(5);
  connect(kMode1Line);
  EXPECT_TRUE(sim.dialup.entryNames().empty());
  EXPECT_TRUE(sim.dialup.dials().empty());
  expectIdle();
  expectMachineRestored();
}

}  // namespace
}  // namespace zavik::testing
