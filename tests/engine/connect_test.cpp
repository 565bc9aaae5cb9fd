// The connect procedure: dial credentials by the line's credential mode
// and the line check, the phonebook entry it writes, the stamps, what an
// empty or unknown line does, and when automatic line change is armed.
#include <limits>
#include <regex>

#include "catalogue/line_codec.h"
#include "engine/engine_fixture.h"
#include "server/demo_service.h"

namespace zavik::testing {
namespace {

using Script = SimDialUp::Script;

constexpr const char* kCheckPath = "/sysadmin/useradmin/ipchecknodra28.php";
constexpr const char* kNoLineInfo = "无法向服务器查询线路信息，请重新尝试连接或稍后再试.";
constexpr const char* kBusy = "服务器繁忙或此时网络质量差，请更换线路或稍后再试";

TEST_F(EngineTest, CredentialsComeFromTheAccountARealmOrTheLineCheck) {
  const struct Case {
    DemoLine line;
    const char* user;
    const char* password;
    bool directline;
    bool checked;  // the line check was asked
  } cases[] = {
      {kMode1Line, "demo", "demo123", true, false},
      {{"华东电信", "上海电信2", "127.0.0.12"}, "radiusyun03\\demo", "demo123", true, false},
      {kRealmLine, "radiusyun05\\demo", "demo123", true, false},
      {{"华南电信", "广州电信2", "127.0.0.22"}, "radiusyun06\\demo", "demo123", true, false},
      {{"华北网通", "北京网通1", "127.0.0.31"}, "radiusyun07\\demo", "demo123", true, false},
      {kCheckedLine, "zvhz13", "Hz13-dial", false, true},
      {kNameOnlyLine, "zvnj14", "demo123", true, true},
      {kOwnTokenLine, "demo", "demo123", true, true},
  };
  login();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.line);
    service.clearRequests();
    connect(c.line);
    ASSERT_FALSE(sim.dialup.dials().empty());
    const auto& dial = sim.dialup.dials().back();
    EXPECT_EQ(dial.server, c.line.server);
    EXPECT_EQ(dial.params.userName, c.user);
    EXPECT_EQ(dial.params.password, c.password);
    EXPECT_EQ(s().directline, c.directline);
    const auto checks = lineChecks();
    ASSERT_EQ(checks.size(), c.checked ? 1u : 0u);
    if (c.checked) {
      const server::Fields expected{{"serverip", c.line.server},
                                    {"username", "demo"},
                                    {"Upassword", "demo123"},
                                    {"checkcode", s().checkcode}};
      EXPECT_EQ(checks[0].form, expected);
    }
    m().btn_disconn.click();
  }
  expectMachineRestored();
}

TEST_F(EngineTest, LineCheckRepliesThatGiveNoDialEndTheAttempt) {
  const struct Case {
    const char* name;
    server::Fault fault;
    const char* message;  // shown in a box, or empty
    const char* status;
  } cases[] = {
      // Nothing before the first marker: the password part becomes the first
      // field, so there is no second one and no user name either.
      {"empty piece", server::Fault::answer("6d2e9b07c4f1a835e0d7b29c6a1e4d05Ym9ndXM="), kNoLineInfo, "连接已经断开"},
      {"empty reply", server::Fault::answer(""), "", kBusy},
      {"blank reply", server::Fault::answer(" \r\n"), "", kBusy},
      {"error page", server::Fault::answer("<html><body>502</body></html>"), "", kBusy},
      {"server error", server::Fault::serverError(), "", kBusy},
      {"no reply", server::Fault::drop(), "", kBusy},
  };
  login();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.setFault(kCheckPath, c.fault);
    sim.ui.messages.clear();
    const auto dialsBefore = sim.dialup.dials().size();
    connect(kCheckedLine);
    EXPECT_EQ(sim.dialup.dials().size(), dialsBefore);
    if (*c.message) {
      ASSERT_EQ(sim.ui.messages.size(), 1u);
      EXPECT_EQ(sim.ui.messages[0].text, c.message);
    } else {
      EXPECT_TRUE(sim.ui.messages.empty());
    }
    EXPECT_EQ(m().statuslabel.caption(), c.status);
    expectIdle();
    expectMachineRestored();
  }
}

// All traffic goes through the link unless a game is chosen on the game
// page: then only the game's ranges do. An account without game routes (the
// server check's switch other than "2") always sends all traffic.
TEST_F(EngineTest, TheEntryCarriesTheDeviceOfTheLanguageAndTheSteeringMode) {
  const struct Case {
    int language;  // login box index
    bool l2tp;
    const char* device;
    const char* gamerouteswitch;
    int game;  // the route list chosen in routetype; 0 all games
  } cases[] = {
      {0, false, "WAN 微型端口 (PPTP)", "2", 0}, {1, false, "WAN Miniport (PPTP)", "2", 0},
      {2, false, "WAN 微型端口 (PPTP)", "2", 0}, {1, true, "WAN Miniport (L2TP)", "2", 0},
      {0, true, "WAN 微型端口 (L2TP)", "2", 0},  {0, false, "WAN 微型端口 (PPTP)", "1", 0},
      {1, true, "WAN Miniport (L2TP)", "0", 0},  {2, false, "WAN 微型端口 (PPTP)", "2", 2},
  };
  auto hostRouteTo = [&](const std::string& address) {
    for (const auto& r : sim.iptables.routeTable())
      if (r.mask == 0xFFFFFFFF && platform::sim::dottedIpv4(r.destination) == address) return true;
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " game routes " + c.gamerouteswitch + " game " + std::to_string(c.game));
    server::CheckReply reply;
    reply.gamerouteswitch = c.gamerouteswitch;
    service.setCheckReply(reply);
    client.reset();
    login("demo", "demo123", c.language);
    // IPsec is already off: mode 2 dials at once.
    sim.registry.writeValue(platform::Hive::LocalMachine, SimDialUp::kParametersKey, SimDialUp::kProhibitIpSec,
                            platform::RegValue{1u});
    sim.dialup.serviceStarted();
    (c.l2tp ? m().rb_lp2p : m().rb_pptp).click();
    if (c.game) m().routetype.setItemIndex(c.game);
    const bool allTraffic = c.game == 0;
    chooseFirstLine();
    m().btn_conn.click();
    ASSERT_FALSE(sim.dialup.dials().empty());
    const auto& e = sim.dialup.dials().back().entry;
    EXPECT_EQ(e.deviceName, c.device);
    EXPECT_EQ(e.vpnStrategy, c.l2tp ? platform::kVpnL2tpOnly : platform::kVpnPptpFirst);
    EXPECT_EQ(e.localPhoneNumber, kMode1Line.server);
    EXPECT_TRUE(e.requireDataEncryption);
    EXPECT_TRUE(e.requireMsChap2 && e.requirePap && e.requireChap && e.requireMsChap);
    EXPECT_EQ(e.encryptionType, 3);
    // All traffic: the link is the default gateway, the account server's
    // address stays outside it. One game: neither.
    EXPECT_EQ(e.remoteDefaultGateway, allTraffic);
    EXPECT_EQ(s().serverrouteset, allTraffic);
    EXPECT_EQ(hostRouteTo(s().bypassip), allTraffic);
    sim.loop.advance(4000);
    EXPECT_TRUE(s().connected);
    // The game's ranges go through the link, on-link (type 3) with the
    // protocol of the system's first route (the template).
    std::vector<platform::RouteRecord> throughLink;
    for (const auto& r : sim.iptables.routeTable())
      if (r.ifIndex == sim.iptables.vpnIfIndex()) throughLink.push_back(r);
    EXPECT_EQ(throughLink.size(), allTraffic ? 0u : 2u);
    for (const auto& r : throughLink) {
      EXPECT_EQ(r.type, 3u);
      EXPECT_EQ(r.protocol, kWifiDefault.protocol);
      EXPECT_EQ(platform::sim::dottedIpv4(r.nextHop), "10.8.0.10");
    }
    m().btn_disconn.click();
    expectMachineRestored();
  }
}

TEST_F(EngineTest, EntryNameAndSessionIdAreStampedFromLocalTime) {
  login();
  // 2026-09-03 09:05:07.012 local time (the simulated machine is at UTC+8).
  sim.loop.setWallClock(std::chrono::sys_days{std::chrono::year{2026} / 9 / 3} + std::chrono::hours(1) +
                        std::chrono::minutes(5) + std::chrono::seconds(7) + std::chrono::milliseconds(12));
  sim.clock.queueDigits({4, 0, 9, 1, 7, 7, 2, 3});
  sim.dialup.script(kMode1Line.server, Script::neverSettle());
  connect(kMode1Line);
  EXPECT_EQ(s().entryname, "090395712");
  EXPECT_EQ(s().uniqueid, "202609039571240917723");
  EXPECT_EQ(sim.dialup.dials().back().params.entryName, "090395712");
  m().btn_disconn.click();
}

TEST_F(EngineTest, WithoutALineOnlyTheFocusMovesAndAnUnknownLineStaysBusy) {
  login();
  m().IPAddrTxt.setItemIndex(-1);
  m().btn_conn.click();
  EXPECT_EQ(sim.ui.focused, "IPAddrTxt");
  EXPECT_TRUE(sim.dialup.dials().empty());
  expectIdle();

  // A line the catalogue does not hold (a stale list): the window stays busy
  // until the user presses disconnect.
  m().IPAddrTxt.setItems({"不存在的线路"});
  m().IPAddrTxt.setItemIndex(0);
  m().btn_conn.click();
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(sim.ui.messages[0].text, "发生错误，请关闭程序再重新运行");
  EXPECT_FALSE(m().btn_conn.enabled());
  EXPECT_TRUE(m().btn_disconn.enabled());
  m().btn_disconn.click();
  expectIdle();
  expectMachineRestored();
}

TEST_F(EngineTest, EnterInTheWindowTheComboAndTheTreeConnects) {
  login();
  choose(kMode1Line);
  const std::function<void()> presses[] = {[&] { m().keyPress(13); }, [&] { m().IPAddrTxt.keyPress(13); },
                                           [&] { m().vt1.keyPress(13); }};
  for (const auto& press : presses) {
    const auto before = sim.dialup.dials().size();
    press();
    EXPECT_EQ(sim.dialup.dials().size(), before + 1);
    // While dialling, Enter starts nothing more.
    press();
    EXPECT_EQ(sim.dialup.dials().size(), before + 1);
    m().btn_disconn.click();
  }
}

TEST_F(EngineTest, AutomaticLineChangeIsArmedFromThirtySecondsByTheButtonOnly) {
  const struct Case {
    const char* acltime;
    bool second;  // the rotation's own connect
    bool armed;
    int interval;
  } cases[] = {{"29", false, false, 0},
               {"30", false, true, 40000},
               {"45", true, false, 0},
               {"", false, false, 0},
               {"abc", false, false, 0},
               // The longest interval a timer takes, and one beyond it: the longest.
               {"2147473", false, true, 2147483000},
               {"3000000", false, true, std::numeric_limits<int>::max()}};
  login();
  s().aclcheck = "2";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acltime);
    s().acltime = c.acltime;
    m().autochangeline.setEnabled(false);
    choose(kMode1Line);
    if (c.second)
      engine().btn_conn2Click();
    else
      m().btn_conn.click();
    EXPECT_EQ(m().autochangeline.enabled(), c.armed);
    if (c.armed) {
      EXPECT_EQ(m().autochangeline.interval(), c.interval);
    }
    engine().btn_disconn2Click();
  }
}

TEST_F(EngineTest, ADialThatCannotStartShowsItsCodeAndLeavesNothing) {
  login();
  sim.dialup.script(kMode1Line.server, Script::refuseStart(633));
  connect(kMode1Line);
  EXPECT_EQ(m().statuslabel.caption().rfind("错误代码633-", 0), 0u) << m().statuslabel.caption();
  expectIdle();
  EXPECT_FALSE(m().rast12.enabled());
  expectMachineRestored();

  // The entry cannot be written: the help message, then the disconnect.
  sim.dialup.script(kMode1Line.server, Script::connectAfter(1000));
  sim.dialup.refuseEntryWrites(5);
  sim.ui.messages.clear();
  connect(kMode1Line);
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(sim.ui.messages[0].text.rfind("无法建立连接，请您尝试以下其中一种或多种操作:\r\n\r\n1、", 0), 0u);
  EXPECT_EQ(m().statuslabel.caption(), "连接已经断开");
  expectIdle();
  expectMachineRestored();
}

}  // namespace
}  // namespace zavik::testing
