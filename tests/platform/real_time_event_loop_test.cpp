// The wall-clock loop of headless programs: what it promises about order,
// waking and nested waits. Intervals are short and the checks never depend
// on how long a step took, only on what ran and in which order.
#include "platform/posix/real_time_event_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ui/timer.h"

namespace zavik {
namespace {

using platform::posix::RealTimeEventLoop;

TEST(RealTimeEventLoop, WorkPostedFromAnotherThreadRunsOnTheLoopInOrder) {
  RealTimeEventLoop loop;
  std::vector<int> ran;
  const auto loopThread = std::this_thread::get_id();
  std::atomic<bool> elsewhere{false};
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i)
      loop.post([&, i] {
        ran.push_back(i);
        elsewhere = elsewhere || std::this_thread::get_id() != loopThread;
      });
  });
  // The wait is long; the posts wake it.
  EXPECT_TRUE(loop.runUntil([&] { return ran.size() == 3; }, 60000, 60000));
  poster.join();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(elsewhere);
}

TEST(RealTimeEventLoop, TimersTickUntilStoppedAndAStopInsideATickHolds) {
  RealTimeEventLoop loop;
  ui::Timer fast("fast", loop, 1), once("once", loop, 1);
  int fastTicks = 0, onceTicks = 0;
  fast.onTimer = [&] { ++fastTicks; };
  once.onTimer = [&] {
    ++onceTicks;
    once.setEnabled(false);
  };
  fast.setEnabled(true);
  once.setEnabled(true);
  EXPECT_TRUE(loop.runUntil([&] { return fastTicks >= 5; }, 60000));
  EXPECT_EQ(onceTicks, 1);
  fast.setEnabled(false);
  EXPECT_EQ(loop.runningTimers(), 0u);
  const int stoppedAt = fastTicks;
  loop.delayms(20);
  EXPECT_EQ(fastTicks, stoppedAt);
}

TEST(RealTimeEventLoop, AWaitInsideAHandlerKeepsOtherTimersAndPostedWorkRunning) {
  RealTimeEventLoop loop;
  ui::Timer waiting("waiting", loop, 1), other("other", loop, 1);
  std::vector<std::string> log;
  waiting.onTimer = [&] {
    waiting.setEnabled(false);
    log.push_back("wait");
    loop.post([&] { log.push_back("posted"); });
    loop.delayms(30);
    log.push_back("waited");
  };
  other.onTimer = [&] {
    if (log.size() == 1 || log.size() == 2) log.push_back("other");
  };
  waiting.setEnabled(true);
  other.setEnabled(true);
  EXPECT_TRUE(loop.runUntil([&] { return !log.empty() && log.back() == "waited"; }, 60000));
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "wait");
  // Inside the wait: the posted work and at least one tick of the other timer.
  EXPECT_NE(std::find(log.begin(), log.end(), "posted"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "other"), log.end());
}

TEST(RealTimeEventLoop, RunUntilGivesUpAtItsTimeOut) {
  RealTimeEventLoop loop;
  const std::int64_t start = loop.nowMs();
  EXPECT_FALSE(loop.runUntil([] { return false; }, 20, 5));
  EXPECT_GE(loop.nowMs() - start, 20);
}

TEST(RealTimeEventLoop, AWaitEndsOnceTheProgramIsEnding) {
  RealTimeEventLoop loop;
  bool after = false;
  // The wait would last a minute; the program starts to end inside it.
  loop.post([&] { loop.terminate(); });
  loop.delayms(60000);
  EXPECT_TRUE(loop.terminating());
  // A later wait returns at once, running nothing.
  loop.post([&] { after = true; });
  loop.delayms(60000);
  EXPECT_FALSE(after);
}

}  // namespace
}  // namespace zavik
