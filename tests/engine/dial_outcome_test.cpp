// How a dial ends: link-up seen by dialupstatus or by the watchdog, a dial
// error, the watchdog giving up, and Timer2 telling the user; each with the
// timers it leaves running and what it leaves on the machine.
#include "engine/engine_fixture.h"

namespace zavik::testing {
namespace {

using Script = SimDialUp::Script;

TEST_F(EngineTest, DialOutcomesSwitchTheTimersAndCleanUp) {
  const struct Case {
    const char* name;
    Script script;
    int waitMs;  // after the click
    TimerStates timers;
    const char* status;
    bool up;
  } cases[] = {
      // dialupstatus sees the link at its next tick; Timer2 has told the user by then.
      {"link up", Script::connectAfter(2500), 3000, {false, false, false, true, true, false, false}, "连接成功", true},
      // The dial's error code: the attempt ends at the next tick. Timer2 goes on.
      {"dial error", Script::failAfter(4200, 691), 5000, {false, false, true, false, false, false, false},
       "错误：691 用户名和密码无法验证", false},
      {"other code", Script::failAfter(1000, 650), 2000, {false, false, true, false, false, false, false},
       "错误：650 无法连接，请更换线路", false},
      // Still negotiating after 17 s: the watchdog gives up; dialupstatus keeps polling.
      {"watchdog gives up", Script::neverSettle(), 17000, {true, false, true, false, false, false, false},
       "不能连接，请更换其它线路再试", false},
  };
  login();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.dialup.script(kMode1Line.server, c.script);
    connect(kMode1Line);
    ASSERT_TRUE(m().btn_disconn.enabled());
    EXPECT_FALSE(m().btn_conn.enabled());
    // Remaining-days notices of an earlier link: every outcome starts the count again.
    s().expirynotices = 2;
    sim.loop.advance(c.waitMs);
    EXPECT_EQ(s().expirynotices, 0);
    EXPECT_EQ(timers(), c.timers);
    EXPECT_EQ(m().statuslabel.caption(), c.status);
    EXPECT_EQ(s().connected, c.up);
    EXPECT_EQ(sim.iptables.vpnIfIndex().has_value(), c.up);
    // The temporary entry is gone in every case; the link stays up without it.
    EXPECT_TRUE(sim.dialup.entryNames().empty());
    if (c.up) {
      EXPECT_FALSE(m().btn_conn.enabled());
      m().btn_disconn.click();
    } else {
      expectIdle();
    }
    expectMachineRestored();
    // Let a Timer2 still running from a failed dial not leak into the next row.
    m().Timer2.setEnabled(false);
    m().dialupstatus.setEnabled(false);
  }
}


TEST_F(EngineTest, TheWatchdogCompletesALinkUpThatDialupstatusMissed) {
  login();
  s().aclcheck = "2";
  s().acltime = "30";
  int rotations = 0;
  m().autochangeline.onTimer = [&] { ++rotations; };
  sim.dialup.script(kMode1Line.server, Script::connectAfter(3000));
  connect(kMode1Line);
  // The GUI was too busy to see the state: only the watchdog looks.
  m().dialupstatus.setEnabled(false);
  s().expirynotices = 1;
  sim.loop.advance(17000);
  EXPECT_TRUE(s().connected);
  EXPECT_EQ(s().expirynotices, 0);
  EXPECT_EQ(m().statuslabel.caption(), "连接成功");
  EXPECT_FALSE(m().dialupcheck.enabled());
  EXPECT_TRUE(m().rast12.enabled());
  EXPECT_TRUE(m().autodialstatus.enabled());
  EXPECT_TRUE(sim.dialup.entryNames().empty());
  // A working link is not left for the next line: no kick, the automatic
  // change keeps the rhythm the connect gave it.
  sim.loop.advance(1000);
  EXPECT_EQ(rotations, 0);
  EXPECT_TRUE(m().autochangeline.enabled());
  EXPECT_EQ(m().autochangeline.interval(), 40000);
  // dialupstatus, running again, repeats the link-up once; the routes are not doubled.
  const auto routes = sim.iptables.routeTable();
  m().dialupstatus.setEnabled(true);
  sim.loop.advance(1000);
  EXPECT_FALSE(m().dialupstatus.enabled());
  EXPECT_EQ(sim.iptables.routeTable(), routes);
  m().btn_disconn.click();
  EXPECT_FALSE(m().autochangeline.enabled());
  expectMachineRestored();
}

TEST_F(EngineTest, ProgressCodesAreStillDiallingAndAFailedDialMovesToTheNextLine) {
  login();
  s().aclcheck = "2";
  s().acltime = "45";
  int rotations = 0;
  m().autochangeline.onTimer = [&] { ++rotations; };
  sim.dialup.script(kMode1Line.server, Script::neverSettle());
  connect(kMode1Line);
  sim.dialup.reportState(s().connhandle, 601);
  sim.loop.advance(2000);
  EXPECT_TRUE(m().dialupstatus.enabled());
  EXPECT_EQ(m().statuslabel.caption(), "正在建立连接");
  EXPECT_EQ(m().statuslabel.fontColor(), ui::clRed);
  sim.dialup.reportState(s().connhandle, 619);
  sim.loop.advance(1000);
  EXPECT_EQ(m().statuslabel.caption(), "错误：619 可能您的网络有限制或此线路存在故障");
  EXPECT_EQ(rotations, 1);
  EXPECT_EQ(m().autochangeline.interval(), 55000);
  expectIdle();
  expectMachineRestored();
}

TEST_F(EngineTest, Timer2TellsTheUserOnceTheLinkIsUpEvenAfterAFailedDial) {
  login();
  s().taskmincheck = "2";
  s().accountinfo = "到期时间:2027-12-31";
  sim.dialup.script(kMode1Line.server, Script::failAfter(1500, 691));
  connect(kMode1Line);
  sim.loop.advance(5000);
  EXPECT_TRUE(m().Timer2.enabled());  // still waiting for a link
  EXPECT_TRUE(sim.ui.balloons.empty());

  // A batch latency test runs while the next dial comes up.
  m().btn_speed.click();
  sim.dialup.script(kMode1Line.server, Script::connectAfter(1500));
  connect(kMode1Line);
  sim.loop.advance(2000);
  EXPECT_FALSE(m().Timer2.enabled());
  ASSERT_EQ(sim.ui.balloons.size(), 1u);
  EXPECT_EQ(sim.ui.balloons[0].title, m().caption());
  EXPECT_EQ(sim.ui.balloons[0].text, "用户名:demo\n到期时间:2027-12-31");
  EXPECT_EQ(sim.ui.balloons[0].timeoutMs, 10000);
  EXPECT_TRUE(sim.ui.minimised);
  EXPECT_FALSE(s().speedtesting);
  EXPECT_EQ(m().btn_speed.caption(), "批量测速");
  m().btn_disconn.click();
}

TEST_F(EngineTest, ModeTwoWithoutTheServiceKeyEndsTheAttempt) {
  dialUpParametersKey = false;
  login();
  m().rb_lp2p.click();
  EXPECT_EQ(m().protocollabel.caption(), "连接方式:模式二");
  connect(kMode1Line);
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(sim.ui.messages[0].text, "系统出错，不支持模式二，将以模式一连接");
  EXPECT_TRUE(sim.dialup.dials().empty());
  EXPECT_TRUE(m().rb_lp2p.checked());
  expectIdle();
  expectMachineRestored();
}

TEST_F(EngineTest, ModeTwoRepairsTheServiceOnceThenDialsL2tp) {
  login();
  sim.services.installDesktop();
  m().rb_lp2p.click();
  const auto t0 = sim.loop.nowMs();
  connect(kMode1Line);
  EXPECT_GE(sim.loop.nowMs() - t0, 16000);
  ASSERT_EQ(sim.dialup.dials().size(), 1u);
  EXPECT_EQ(sim.dialup.dials()[0].entry.vpnStrategy, platform::kVpnL2tpOnly);
  sim.loop.advance(4000);
  EXPECT_TRUE(s().connected);
  m().btn_disconn.click();
  // The second time the value is set: no message, no wait.
  sim.ui.messages.clear();
  const auto t1 = sim.loop.nowMs();
  connect(kMode1Line);
  EXPECT_EQ(sim.loop.nowMs(), t1);
  EXPECT_TRUE(sim.ui.messages.empty());
  m().btn_disconn.click();
  expectMachineRestored();
}


TEST_F(EngineTest, ALineDialledByTheKickAfterTheWatchdogHasAWatchdogOfItsOwn) {
  login();
  s().aclcheck = "2";
  s().acltime = "30";
  sim.dialup.script(kMode1Line.server, Script::neverSettle());
  // A rotation that moves to the same line again.
  m().autochangeline.onTimer = [&] {
    engine().btn_disconn2Click();
    engine().btn_conn2Click();
  };
  connect(kMode1Line);
  sim.loop.advance(17000);
  sim.loop.advance(1000);  // the kick's pause
  ASSERT_EQ(sim.dialup.dials().size(), 2u);
  EXPECT_TRUE(m().dialupcheck.enabled());
  sim.loop.advance(17000);  // the second dial is given up in turn
  EXPECT_EQ(sim.dialup.dials().size(), 3u);
  m().autochangeline.onTimer = nullptr;
  m().btn_disconn.click();
  expectMachineRestored();
}

}  // namespace
}  // namespace zavik::testing
