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
    sim.loop.advance(c.waitMs);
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

}  // namespace
}  // namespace zavik::testing
