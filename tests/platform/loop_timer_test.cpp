// Timers that belong to no window, on the virtual-time loop.
#include "platform/loop_timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/sim/virtual_event_loop.h"

namespace zavik::platform {
namespace {

TEST(LoopTimer, RepeatingOnceRestartAndStop) {
  sim::VirtualEventLoop loop;
  std::vector<std::int64_t> ticks;
  LoopTimer timer(loop, [&] { ticks.push_back(loop.nowMs()); });

  timer.start(50);
  loop.advance(160);
  EXPECT_EQ(ticks, (std::vector<std::int64_t>{50, 100, 150}));

  // Starting a running timer restarts its count.
  ticks.clear();
  loop.advance(30);  // t = 190, last tick at 150
  timer.start(50);
  loop.advance(60);
  EXPECT_EQ(ticks, std::vector<std::int64_t>{240});

  ticks.clear();
  timer.startOnce(20);
  loop.advance(100);
  EXPECT_EQ(ticks.size(), 1u);
  EXPECT_FALSE(timer.running());

  timer.start(10);
  timer.stop();
  loop.advance(100);
  EXPECT_EQ(ticks.size(), 1u);
}

TEST(LoopTimer, ATickDueWhileItsHandlerWaitsIsDroppedAndADestroyedTimerNeverTicks) {
  sim::VirtualEventLoop loop;
  int runs = 0;
  auto timer = std::make_unique<LoopTimer>(loop, [&] {
    ++runs;
    loop.delayms(120);  // two more periods pass inside the handler
  });
  timer->start(50);
  loop.advance(50);
  EXPECT_EQ(runs, 1);

  timer.reset();
  EXPECT_EQ(loop.runningTimers(), 0u);
  loop.advance(1000);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace zavik::platform
