// A link that is up: the traffic line every 4 s, and a drop with and
// without automatic redial, up to the redial limit.
#include <limits>

#include "engine/engine_fixture.h"

namespace zavik::testing {
namespace {

using Script = SimDialUp::Script;

TEST_F(EngineTest, TrafficLineCountsFromTheStartOfTheDial) {
  login();
  sim.dialup.script(kMode1Line.server, Script::connectAfter(3000).traffic(250000, 1000000));
  connect(kMode1Line);
  sim.loop.advance(3000);
  EXPECT_EQ(m().datalabel.caption(), "");  // dialling: nothing written
  sim.loop.advance(5000);  // rast12 at 4 s and 8 s after the click
  // Online time counts from the click; the bytes from the link-up (5 s up).
  EXPECT_EQ(m().datalabel.caption(), "已加速:1250KB/5000KB  在线时间:00:00:08");
  EXPECT_EQ(m().StatusBar1.panel(1), m().datalabel.caption());
  EXPECT_EQ(m().datalabel.fontColor(), ui::clRed);
  EXPECT_EQ(m().linelabel.fontColor(), ui::clRed);
  m().btn_disconn.click();
}

TEST_F(EngineTest, ADropWithoutRedialLeavesTheWindowIdle) {
  login();
  sim.dialup.script(kMode1Line.server, Script::connectAfter(2000).dropAfter(10000));
  connect(kMode1Line);
  sim.loop.advance(3000);
  ASSERT_TRUE(s().connected);
  sim.ui.balloons.clear();
  s().expirynotices = 2;
  sim.loop.advance(30000);  // dropped at 12 s, seen at the 20 s check
  EXPECT_EQ(s().expirynotices, 0);
  EXPECT_EQ(m().statuslabel.caption(), "已停止加速");
  EXPECT_EQ(m().statuslabel.fontColor(), ui::clRed);
  ASSERT_EQ(sim.ui.balloons.size(), 1u);
  EXPECT_EQ(sim.ui.balloons[0].title, "断开提示");
  EXPECT_EQ(sim.ui.balloons[0].text, "已经停止加速");
  EXPECT_EQ(sim.dialup.dials().size(), 1u);
  expectIdle();
  expectMachineRestored();
}

TEST_F(EngineTest, RedialDialsAtOnceAndThenChecksAtTheRedialInterval) {
  const struct Case {
    const char* redialtime;
    int interval;
  } cases[] = {{"60", 60000},
               {"", 20000},
               {"soon", 20000},
               {"0", 20000},
               // Beyond what a timer takes: the longest it takes, still ticking.
               {"3000000", std::numeric_limits<int>::max()}};
  login();
  s().redialcheck = "2";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redialtime);
    s().redialtime = c.redialtime;
    m().autodialstatus.setInterval(20000);
    const int redials = s().redialcount;
    sim.dialup.script(kMode1Line.server, Script::connectAfter(2000).dropAfter(5000));
    connect(kMode1Line);
    sim.loop.advance(3000);
    ASSERT_TRUE(s().connected);
    sim.dialup.script(kMode1Line.server, Script::connectAfter(2000));
    const auto dials = sim.dialup.dials().size();
    sim.loop.advance(20000);
    EXPECT_EQ(sim.dialup.dials().size(), dials + 1);
    EXPECT_EQ(s().redialcount, redials + 1);
    EXPECT_EQ(m().autodialstatus.interval(), c.interval);
    sim.loop.advance(3000);
    EXPECT_TRUE(s().connected);
    m().btn_disconn.click();
    expectMachineRestored();
  }
}

TEST_F(EngineTest, TheTwoHundredthRedialEndsSupervision) {
  login();
  s().redialcheck = "2";
  s().redialcount = 199;
  sim.dialup.script(kMode1Line.server, Script::connectAfter(1000).dropAfter(2000));
  connect(kMode1Line);
  sim.loop.advance(23000);  // up at 1 s, dropped at 3 s, seen at the check 20 s after the link-up
  EXPECT_EQ(s().redialcount, 200);
  EXPECT_EQ(sim.dialup.dials().size(), 2u);
  EXPECT_FALSE(m().autodialstatus.enabled());
  // The redialled link comes up and drops: handled, but not redialled.
  sim.loop.advance(60000);
  EXPECT_EQ(sim.dialup.dials().size(), 2u);
  EXPECT_EQ(m().statuslabel.caption(), "已停止加速");
  EXPECT_FALSE(m().autodialstatus.enabled());
  expectIdle();
  expectMachineRestored();
}

}  // namespace
}  // namespace zavik::testing
