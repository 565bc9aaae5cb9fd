// The batch test over the simulated echo: outcomes are scripted per address,
// the GUI thread is the test's own (virtual-time event loop).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/latency_batch.h"
#include "latency/latency_fixture.h"

namespace zavik {
namespace {

using catalogue::LatencyBatch;
using Outcome = platform::sim::SimIcmpEcho::Outcome;
using Handle = ui::LineTree::Handle;

struct LatencyBatchTest : testing::LatencyFixture {
  std::unique_ptr<LatencyBatch> batch = std::make_unique<LatencyBatch>(ctx);

  void SetUp() override {
    virtualStepMs = LatencyBatch::kFeedStepMs;
    session.langmode = 1;
    selectLine("线路A");
    batch->attach();
  }
  void TearDown() override {
    sim.icmp.release();
    session.speedtesting = false;
    batch.reset();
  }
  bool running() const { return session.speedtesting; }
  void clickSpeed() { main.btn_speed.click(); }
  bool poolIdle() { return sim.icmp.inFlight() == 0 && (!batch->pool() || batch->pool()->busy() == 0); }
};

TEST_F(LatencyBatchTest, WithoutACurrentLineNothingStartsAndTheLineComboGetsTheFocus) {
  for (const std::string line : {"", "  "}) {
    selectLine(line);
    addLine("线路A", "127.0.0.1");
    clickSpeed();
    EXPECT_EQ(sim.ui.focused, "IPAddrTxt");
    EXPECT_FALSE(running());
    EXPECT_EQ(main.btn_speed.caption(), "批量测速");
    EXPECT_FALSE(main.Timer1.enabled());
    EXPECT_FALSE(batch->feeding());
  }
}

TEST_F(LatencyBatchTest, StartAndPauseCaptionsTimerAndSortPerLanguage) {
  struct Case {
    int lang;
    std::string idle, runningCaption;
  } cases[] = {{1, "批量测速", "暂停测速"},
               {2, "Bat Speed", "Pause Speed"},
               {3, "批量測速", "暫停測速"}};
  for (const auto& c : cases) {
    session.langmode = c.lang;
    main.btn_speed.setCaption(c.idle);
    main.vt1.setSort(ui::LineTree::kNameColumn, ui::SortDirection::Descending);

    clickSpeed();
    EXPECT_TRUE(running()) << c.lang;
    EXPECT_EQ(main.btn_speed.caption(), c.runningCaption);
    EXPECT_TRUE(main.Timer1.enabled());
    EXPECT_EQ(main.Timer1.interval(), 2000);
    EXPECT_EQ(main.vt1.sortColumn(), ui::LineTree::kDelayColumn);
    EXPECT_EQ(main.vt1.sortDirection(), ui::SortDirection::Ascending);
    EXPECT_TRUE(batch->feeding());

    clickSpeed();
    EXPECT_FALSE(running()) << c.lang;
    EXPECT_EQ(main.btn_speed.caption(), c.idle);
    EXPECT_FALSE(main.Timer1.enabled());
    EXPECT_TRUE(pumpUntil([&] { return !batch->feeding(); }));
  }
}

TEST_F(LatencyBatchTest, OutcomesAreWrittenIntoTheirRows) {
  struct Case {
    std::string ip;
    Outcome outcome;
    std::string delay;
    bool lost;
  } cases[] = {
      {"127.0.0.11", Outcome::reply(55), "49", false},       {"127.0.0.12", Outcome::reply(1), "0", false},
      {"127.0.0.13", Outcome::reply(100), "90", false},      {"127.0.0.14", Outcome::timeout(), "禁ping", true},
      {"127.0.0.15", Outcome::unreachable(), "禁ping", true}, {"127.0.0.16", Outcome::unresolved(), "NA", false},
      {"127.0.0.17", Outcome::noService(), "NA", false},
  };
  std::vector<Handle> rows;
  for (const auto& c : cases) {
    sim.icmp.always(c.ip, c.outcome);
    rows.push_back(addLine("line " + c.ip, c.ip));
  }
  clickSpeed();
  // Failures count once per pass: wait for two passes of results.
  ASSERT_TRUE(pumpUntil([&] {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& c = cases[i];
      if (sim.icmp.count(c.ip) < 2) return false;
      if (rec(rows[i]).delay != c.delay) return false;
      if (c.lost && rec(rows[i]).losttimes < 2) return false;
    }
    return true;
  }));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(rec(rows[i]).delay, c.delay) << c.ip;
    if (!c.lost) {
      EXPECT_EQ(rec(rows[i]).losttimes, 0) << c.ip;
    }
  }
  for (const auto& r : sim.icmp.requests()) {
    EXPECT_EQ(r.payloadBytes, 56);
    EXPECT_EQ(r.ttl, 64);
    EXPECT_EQ(r.timeoutMs, 4000);
  }
}

TEST_F(LatencyBatchTest, FailureTextFollowsTheLanguage) {
  for (int lang : {2, 3}) {
    main.vt1.clear();
    session.langmode = lang;
    sim.icmp.always("127.0.0.14", Outcome::timeout());
    const Handle row = addLine("silent", "127.0.0.14");
    clickSpeed();
    ASSERT_TRUE(pumpUntil([&] { return rec(row).losttimes >= 1; }));
    EXPECT_EQ(rec(row).delay, lang == 2 ? "Unknown" : "禁ping");
    clickSpeed();
    ASSERT_FALSE(running());
  }
}

TEST_F(LatencyBatchTest, LaterPassesOverwriteAndPausedRowsKeepTheirLastResults) {
  sim.icmp.script("127.0.0.31", {Outcome::reply(55), Outcome::timeout(), Outcome::timeout(), Outcome::reply(10)});
  const Handle row = addLine("线路A", "127.0.0.31");
  clickSpeed();
  ASSERT_TRUE(pumpUntil([&] { return rec(row).delay == "9" && rec(row).losttimes == 2; }));
  clickSpeed();
  ASSERT_TRUE(pumpUntil([&] { return !batch->feeding() && poolIdle(); }));
  sim.loop.processMessages();
  EXPECT_EQ(rec(row).delay, "9");
  EXPECT_EQ(rec(row).losttimes, 2);

  sim.icmp.always("127.0.0.31", Outcome::reply(200));
  clickSpeed();
  ASSERT_TRUE(pumpUntil([&] { return rec(row).delay == "180"; }));
  EXPECT_EQ(rec(row).losttimes, 2);
}

TEST_F(LatencyBatchTest, APassFollowsTheDisplayOrderAndEndsWithAReSort) {
  sim.icmp.hold();
  addLine("A", "127.0.0.41", "300");
  addLine("B", "127.0.0.42", "100");
  addLine("C", "127.0.0.43", "NA");
  addLine("D", "127.0.0.44", "200");
  clickSpeed();
  ASSERT_TRUE(pumpUntil([&] { return sim.icmp.requests().size() >= 4; }));
  const auto requests = sim.icmp.requests();
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(requests[i].host, "127.0.0.4" + std::to_string(i + 1));
  // Four feeding steps, less than Timer1's period: the pass's end sorted.
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "D", "A", "C"}));
}

// The row just tested sorts to the bottom before the next step: that step
// wraps to the (new) top row instead of stepping past the last one.
TEST_F(LatencyBatchTest, AStepAfterTheTestedRowSortedToTheBottomWrapsToTheTop) {
  sim.icmp.always("127.0.0.61", Outcome::reply(900));
  sim.icmp.always("127.0.0.62", Outcome::reply(20));
  sim.icmp.always("127.0.0.63", Outcome::reply(30));
  const Handle a = addLine("A", "127.0.0.61", "100");
  addLine("B", "127.0.0.62", "200");
  addLine("C", "127.0.0.63", "300");
  clickSpeed();
  // Each step by hand; the pumping in between lets no feed step run.
  virtualStepMs = 0;
  auto step = [&](std::size_t echoes) {
    sim.loop.advance(LatencyBatch::kFeedStepMs);
    return pumpUntil([&] { return sim.icmp.requests().size() >= echoes; });
  };
  ASSERT_TRUE(step(1));  // A, the top row
  // A's slow answer arrives; Timer1 sorts it last.
  ASSERT_TRUE(pumpUntil([&] { return rec(a).delay == "810"; }));
  batch->Timer1Timer();
  ASSERT_EQ(names(), (std::vector<std::string>{"B", "C", "A"}));
  ASSERT_TRUE(step(2));
  ASSERT_TRUE(step(3));
  const auto requests = sim.icmp.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].host, "127.0.0.61");
  EXPECT_EQ(requests[1].host, "127.0.0.62");
  EXPECT_EQ(requests[2].host, "127.0.0.63");
  EXPECT_TRUE(batch->feeding());
}

TEST_F(LatencyBatchTest, Timer1ReSortsEveryTwoSecondsWhileRunning) {
  sim.icmp.hold();
  clickSpeed();  // an empty tree: passes queue nothing
  addLine("A", "127.0.0.41", "300");
  addLine("B", "127.0.0.42", "NA");
  addLine("C", "127.0.0.43", "100");
  addLine("D", "127.0.0.44", "200");
  // The first pass queues every row and sorts at its end; the echoes are
  // held, so later steps queue nothing and sort nothing.
  sim.loop.advance(300);
  EXPECT_EQ(names(), (std::vector<std::string>{"C", "D", "A", "B"}));
  // Delays change (as results would write them): only Timer1 sorts now.
  for (auto [row, delay] : {std::pair{0, "900"}, {1, "800"}, {2, "700"}, {3, "600"}})
    main.vt1.update(main.vt1.handleAt(row), [&](ui::ps& r) { r.delay = delay; });
  sim.loop.advance(1699);
  EXPECT_EQ(names(), (std::vector<std::string>{"C", "D", "A", "B"}));
  sim.loop.advance(1);
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "A", "D", "C"}));
}

TEST_F(LatencyBatchTest, PauseReSortsAndStopsSendingWhileQueuedEchoesWriteNothing) {
  sim.icmp.always("127.0.0.51", Outcome::reply(40));
  sim.icmp.hold();
  const Handle first = addLine("A", "127.0.0.51");
  clickSpeed();
  ASSERT_TRUE(pumpUntil([&] { return sim.icmp.inFlight() >= 1; }));
  // Rows listed meanwhile with results of their own: the pause sorts them.
  addLine("B", "127.0.0.52", "100");
  addLine("C", "127.0.0.53", "50");
  clickSpeed();
  EXPECT_EQ(names(), (std::vector<std::string>{"C", "B", "A"}));
  sim.icmp.release();
  ASSERT_TRUE(pumpUntil([&] { return !batch->feeding() && poolIdle(); }));
  sim.loop.processMessages();
  EXPECT_EQ(rec(first).delay, "NA");  // the echo in flight during the pause

  // Nothing more is sent once the feed has stopped.
  const std::size_t sent = sim.icmp.requests().size();
  sim.loop.advance(1000);
  EXPECT_EQ(sim.icmp.requests().size(), sent);
  EXPECT_EQ(rec(first).delay, "NA");
}

TEST_F(LatencyBatchTest, AResultForARowThatARefillReleasedIsDropped) {
  sim.icmp.always("127.0.0.61", Outcome::reply(500));
  sim.icmp.always("127.0.0.62", Outcome::timeout());
  sim.icmp.hold();
  const Handle old = addLine("old", "127.0.0.61");
  clickSpeed();
  ASSERT_TRUE(pumpUntil([&] { return sim.icmp.inFlight() >= 1; }));
  clickSpeed();
  // A refill after the pause releases the row the echo in flight belongs to.
  main.vt1.clear();
  const Handle fresh = addLine("fresh", "127.0.0.62");
  clickSpeed();
  sim.icmp.release();
  ASSERT_TRUE(pumpUntil([&] { return rec(fresh).losttimes >= 2 && poolIdle(); }));
  sim.loop.processMessages();
  EXPECT_EQ(main.vt1.find(old), nullptr);
  EXPECT_EQ(main.vt1.rowCount(), 1u);
  EXPECT_EQ(rec(fresh).delay, "禁ping");
}

TEST_F(LatencyBatchTest, ResultsStillOnTheEventLoopWhenTheTestGoesAreDropped) {
  sim.icmp.always("127.0.0.71", Outcome::reply(30));
  sim.icmp.hold();
  const Handle row = addLine("A", "127.0.0.71");
  clickSpeed();
  ASSERT_TRUE(pumpUntil([&] { return sim.icmp.inFlight() >= 1; }));
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sim.icmp.release();
  });
  batch.reset();  // waits for the echo, whose outcome stays queued on the loop
  opener.join();
  sim.loop.processMessages();
  EXPECT_EQ(rec(row).delay, "NA");
}

TEST_F(LatencyBatchTest, AnEmptyTreeSendsNothing) {
  clickSpeed();
  sim.loop.advance(1000);
  EXPECT_TRUE(batch->feeding());
  EXPECT_TRUE(sim.icmp.requests().empty());
  clickSpeed();
  EXPECT_TRUE(pumpUntil([&] { return !batch->feeding(); }));
}

TEST_F(LatencyBatchTest, ARunningTestPausesEvenAfterASearchEmptiedTheLineCombo) {
  addLine("线路A", "127.0.0.81");
  clickSpeed();
  ASSERT_TRUE(running());
  // A search that matches nothing leaves the line combo without a selection.
  main.IPAddrTxt.setItems({});
  main.IPAddrTxt.setItemIndex(-1);
  clickSpeed();
  EXPECT_FALSE(running());
  EXPECT_EQ(main.btn_speed.caption(), "批量测速");
  EXPECT_FALSE(batch->feeding());
}

TEST_F(LatencyBatchTest, SilentLinesNeverPileUpTasks) {
  // Echoes that never come back within the test: every row waits.
  sim.icmp.hold();
  std::vector<std::string> hosts;
  for (int i = 1; i <= 100; ++i) {
    hosts.push_back("127.0.1." + std::to_string(i));
    addLine("silent " + std::to_string(i), hosts.back());
  }
  clickSpeed();
  // Thirty seconds of feeding at 20 steps a second.
  for (int step = 0; step < 600; ++step) sim.loop.advance(LatencyBatch::kFeedStepMs);
  EXPECT_EQ(batch->outstanding(), hosts.size());
  ASSERT_TRUE(batch->pool());
  EXPECT_LE(batch->pool()->queued() + batch->pool()->busy(), hosts.size());
  sim.icmp.release();
  for (const auto& h : hosts) EXPECT_LE(sim.icmp.count(h), 1u) << h;
}

// Echoes in flight hold no worker each: however many rows wait, at most 40
// echoes are in flight, the rest stay queued, and the pool keeps its
// minimum of threads through its resizings. Queued rows get their turn as
// outcomes arrive.
TEST_F(LatencyBatchTest, AtMostFortyEchoesAreInFlightWithoutAWorkerEach) {
  sim.icmp.hold();
  std::vector<Handle> rows;
  for (int i = 1; i <= 90; ++i) rows.push_back(addLine("silent " + std::to_string(i), "127.0.2." + std::to_string(i)));
  clickSpeed();
  // Ten seconds of feeding: every row queued, five resizings.
  for (int step = 0; step < 200; ++step) sim.loop.advance(LatencyBatch::kFeedStepMs);
  ASSERT_TRUE(pumpUntil([&] { return sim.icmp.inFlight() == 40 && batch->pool()->queued() == 50; }));
  EXPECT_EQ(sim.icmp.maxInFlight(), 40u);
  EXPECT_EQ(batch->pool()->busy(), 40u);
  EXPECT_EQ(batch->pool()->threads(), 10u);
  EXPECT_EQ(batch->outstanding(), rows.size());

  sim.icmp.release();
  ASSERT_TRUE(pumpUntil([&] {
    return std::all_of(rows.begin(), rows.end(), [&](Handle h) { return rec(h).losttimes >= 1; });
  }));
  EXPECT_EQ(sim.icmp.maxInFlight(), 40u);
}

}  // namespace
}  // namespace zavik
