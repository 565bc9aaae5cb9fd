/*
 * Drives the simulated event loop by hand to pin down exact timing. advance moves virtual time and
 * fires every timer that falls due, up to and including the end point. stall moves time without
 * running anything, and processMessages runs posted work and any tick already due. Each test
 * registers ui::Timer objects on the fixture's loop, and record makes a timer log its name with
 * the virtual time of each tick, so whole runs are compared as lists of strings. The clock starts
 * at zero in each fresh fixture, and every expected time counts from there.
 */
#include "platform/sim/virtual_event_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/timer.h"

namespace zavik {
namespace {

using platform::sim::VirtualEventLoop;

struct LoopTest : ::testing::Test {
  VirtualEventLoop loop;
  std::vector<std::string> log;
  // Replaces any earlier handler on t. The time in each entry is read from the loop when the tick
  // runs, not when record is called.
  void record(ui::Timer& t) {
    t.onTimer = [this, &t] { log.push_back(t.name() + "@" + std::to_string(loop.nowMs())); };
  }
};

// Ties are settled by when each timer last ticked. At 600, a and c last ticked at 300 and b at
// 400, so a and c come first. a goes before c because it ticked before c at 300, having been
// enabled first.
TEST_F(LoopTest, TimersFireInTimeOrderAndTiesInTheOrderTheyLastTicked) {
  ui::Timer a("a", loop, 300), b("b", loop, 200), c("c", loop, 300);
  record(a), record(b), record(c);
  a.setEnabled(true), b.setEnabled(true), c.setEnabled(true);
  // The end point itself is included: the three ticks due at exactly 600 fire within this call.
  loop.advance(600);
  EXPECT_EQ(log, (std::vector<std::string>{"b@200", "a@300", "c@300", "b@400", "a@600", "c@600", "b@600"}));
}

// Traced: enabled at 0 and disabled at 900, so nothing fires through 5900. Re-enabled there, the
// count starts over and the first tick is at 6900, not at 1000 past the old start.
TEST_F(LoopTest, DisabledTimerNeverFiresAndEnablingRestartsTheCount) {
  ui::Timer t("t", loop, 1000);
  record(t);
  t.setEnabled(true);
  loop.advance(900);
  t.setEnabled(false);
  loop.advance(5000);
  EXPECT_TRUE(log.empty());
  t.setEnabled(true);  // at 5900: first tick 1000 ms later
  loop.advance(999);
  EXPECT_TRUE(log.empty());
  loop.advance(1);
  EXPECT_EQ(log, std::vector<std::string>{"t@6900"});
}

TEST_F(LoopTest, ChangingTheIntervalOfARunningTimerRestartsIt) {
  ui::Timer t("t", loop, 1000);
  record(t);
  t.setEnabled(true);
  loop.advance(800);
  t.setInterval(500);  // from 800: next tick at 1300
  // Advancing to 1800 includes the second tick at exactly 1800. The old deadline at 1000 never
  // fires.
  loop.advance(1000);
  EXPECT_EQ(log, (std::vector<std::string>{"t@1300", "t@1800"}));
}

// The handler's own disabling takes effect at once. The timer it enables counts its 50 ms from the
// moment of enabling (100), not from zero.
TEST_F(LoopTest, HandlerCanStopItselfAndStartOthers) {
  ui::Timer once("once", loop, 100), next("next", loop, 50);
  record(next);
  once.onTimer = [&] {
    log.push_back("once@" + std::to_string(loop.nowMs()));
    once.setEnabled(false);
    next.setEnabled(true);
  };
  once.setEnabled(true);
  loop.advance(200);
  EXPECT_EQ(log, (std::vector<std::string>{"once@100", "next@150", "next@200"}));
}

// A handler that waits with delayms lets other timers tick meanwhile, but
// never runs inside itself; the clock has moved on when it resumes.
TEST_F(LoopTest, DelaymsInsideAHandlerFiresOtherTimersButNotItself) {
  ui::Timer slow("slow", loop, 100), fast("fast", loop, 30);
  record(fast);
  slow.onTimer = [&] {
    log.push_back("slow-begin@" + std::to_string(loop.nowMs()));
    loop.delayms(250);
    log.push_back("slow-end@" + std::to_string(loop.nowMs()));
  };
  slow.setEnabled(true), fast.setEnabled(true);
  // Only 100 ms are asked for, but the call returns with the clock at 350 because the nested 250
  // ms wait moved it. fast keeps its 30 ms grid from 120 to 330 the whole time.
  loop.advance(100);
  EXPECT_EQ(log, (std::vector<std::string>{"fast@30", "fast@60", "fast@90", "slow-begin@100", "fast@120",
                                           "fast@150", "fast@180", "fast@210", "fast@240", "fast@270",
                                           "fast@300", "fast@330", "slow-end@350"}));
  log.clear();
  loop.advance(100);  // the ticks slow missed while it waited are not replayed
  // Counted on from fast's last tick at 330, not from where slow resumed.
  EXPECT_EQ(log.front(), "fast@360");
}

// Once the program is ending, a wait returns as soon as the handler that
// ended it is done, and later waits return at once; time itself goes on.
TEST_F(LoopTest, DelaymsReturnsOnceTheProgramIsEnding) {
  // waiter enters a one-second wait at 100. closer fires inside it at 250 and ends the program, so
  // the first wait returns at 250 and the second returns at once, both stamped 250. other is due
  // at 400, which is past the end of the wait, so it does not tick inside.
  ui::Timer waiter("waiter", loop, 100), closer("closer", loop, 250), other("other", loop, 400);
  record(other);
  waiter.onTimer = [&] {
    log.push_back("wait@" + std::to_string(loop.nowMs()));
    loop.delayms(1000);
    log.push_back("back@" + std::to_string(loop.nowMs()));
    loop.delayms(1000);
    log.push_back("again@" + std::to_string(loop.nowMs()));
    waiter.setEnabled(false);
  };
  closer.onTimer = [&] {
    loop.terminate();
    closer.setEnabled(false);
  };
  waiter.setEnabled(true), closer.setEnabled(true), other.setEnabled(true);
  loop.advance(100);
  EXPECT_EQ(log, (std::vector<std::string>{"wait@100", "back@250", "again@250"}));
  EXPECT_TRUE(loop.terminating());
  log.clear();
  // Timers keep ticking after terminate: other fires at 400 during this plain advance.
  loop.advance(300);
  EXPECT_EQ(log, (std::vector<std::string>{"other@400"}));
}

// Posting only queues the work. processMessages drains the queue in posting order, including work
// posted by the work it is running.
TEST_F(LoopTest, PostedWorkRunsOnProcessMessagesInOrder) {
  std::vector<int> order;
  loop.post([&] { order.push_back(1); });
  loop.post([&] {
    order.push_back(2);
    loop.post([&] { order.push_back(3); });
  });
  EXPECT_TRUE(order.empty());
  loop.processMessages();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Advancing 90 s moves the wall clock by exactly 90 s. setWallClock rebases it, so later advances
// count from the new point.
TEST_F(LoopTest, WallClockMovesWithVirtualTime) {
  const auto start = loop.wallClock();
  loop.advance(90000);
  EXPECT_EQ(loop.wallClock() - start, std::chrono::milliseconds(90000));
  const std::chrono::system_clock::time_point at{std::chrono::seconds(1800000000)};
  loop.setWallClock(at);
  loop.advance(1);
  EXPECT_EQ(loop.wallClock(), at + std::chrono::milliseconds(1));
}

// The timer's destructor takes it off the loop while it is still enabled, so the count of running
// timers drops back to zero.
TEST_F(LoopTest, DestroyedTimerIsForgotten) {
  {
    ui::Timer t("t", loop, 10);
    t.setEnabled(true);
    EXPECT_EQ(loop.runningTimers(), 1u);
  }
  EXPECT_EQ(loop.runningTimers(), 0u);
  loop.advance(100);  // must not touch the destroyed timer
}

// Ticks due at 100 and 200 pass during the stall. processMessages delivers just one tick, stamped
// 250, and the next is due 100 ms after that late tick: at 350, not 300.
TEST_F(LoopTest, StallMovesTheClockWithoutFiringAndTheDueTickComesAtTheNextChance) {
  ui::Timer t("t", loop, 100);
  record(t);
  t.setEnabled(true);
  loop.stall(250);  // a blocked GUI thread: nothing runs
  EXPECT_EQ(loop.nowMs(), 250);
  EXPECT_TRUE(log.empty());
  loop.processMessages();  // one late tick, missed ticks are not replayed
  EXPECT_EQ(log, std::vector<std::string>{"t@250"});
  loop.advance(100);
  EXPECT_EQ(log, (std::vector<std::string>{"t@250", "t@350"}));
}

}  // namespace
}  // namespace zavik
