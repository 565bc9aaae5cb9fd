#pragma once
// The batch latency test: every line of the tree vt1 is pinged over and over,
// one request every 50 ms in display order, until the user pauses; the tree
// is re-sorted by its sort column every 2000 ms (Timer1) and after each pass.
//
// Threads. The feed runs on the GUI thread, paced by a loop timer: every
// 50 ms it walks to the next row, copies the row's handle and address into a
// task (MythreadData) and queues it on the pool (tp1). A pool worker starts
// the echo and is free again; the echo keeps its place among the pool's 40
// tasks in flight until its outcome arrives on the echo engine's thread.
// Outcomes gather in an inbox that one message posted to the GUI thread
// empties, addressed by row handle; the GUI thread writes each into its
// record unless the row was released meanwhile or the test was paused. So
// the tree and its records are only ever touched on the GUI thread. A row
// whose echo is still queued or waiting is skipped by the feed, so silent
// lines never pile up tasks and a shown delay is at most one pass old.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "catalogue/worker_pool.h"
#include "platform/icmp_echo.h"
#include "platform/loop_timer.h"
#include "session/context.h"
#include "session/subsystem.h"
#include "ui/line_tree.h"

namespace zavik::catalogue {

// One task of the pool: the row to test (Pv) and its address, copied on the
// GUI thread so that the worker never reads the record.
struct MythreadData {
  ui::LineTree::Handle Pv = 0;
  std::string ip;
};

class LatencyBatch : public session::Subsystem {
 public:
  // Echo parameters of the batch test.
  static constexpr int kPayloadBytes = 56;
  static constexpr int kTtl = 64;
  static constexpr int kTimeoutMs = 4000;
  // Pace of the feed: one task per step.
  static constexpr int kFeedStepMs = 50;
  // How often the pool is resized to the work waiting.
  static constexpr int kPoolAdjustMs = 2000;

  // Keeps the session, main window and platform that ctx refers to (ctx
  // itself may go first). Session and platform must outlive this object;
  // the destructor does not touch the main window. The pool's limits can be
  // narrowed for tests.
  explicit LatencyBatch(const Context& ctx, WorkerPool::Limits limits = {});
  // Stops the feed and waits for the pool's echoes in flight; their outcomes
  // are dropped.
  ~LatencyBatch();
  LatencyBatch(const LatencyBatch&) = delete;
  LatencyBatch& operator=(const LatencyBatch&) = delete;

  // Connects btn_speed and Timer1.
  void attach() override;
  // Clears them and stops a running test.
  void detach() override;

  // Start or pause. Pausing a running test always works; starting needs a
  // current line.
  void btn_speedClick();
  // Re-sorts the tree by its sort column.
  void Timer1Timer();
  // Stops a running test (a link came up): as a pause.
  void stop() { pause(); }

  // GUI thread: one feeding step, queueing the next row of the pass that has
  // no echo outstanding (the feed timer runs it every 50 ms).
  void feedNext();
  // Pool thread: starts one echo for the task's row; the slot stays held
  // until its outcome is in the inbox.
  void tp1ProcessRequest(const MythreadData& task, WorkerPool::Slot slot);

  // Whether the feed is running (for tests).
  bool feeding() const { return feedTimer_.running(); }
  // Rows whose echo is queued or in flight (for tests).
  std::size_t outstanding() const { return outstanding_.size(); }
  // The pool, once the first test started it (for tests).
  const WorkerPool* pool() const { return pool_.get(); }

 private:
  struct Outcome;
  // What posted results reach; reset when this object goes, so that results
  // still queued on the event loop are dropped.
  struct Link {
    LatencyBatch* batch;
  };

  void start();
  void pause();
  void hand(const Outcome& outcome);
  void applyInbox();
  void apply(const Outcome& outcome);
  void endPass();

  std::string tr(std::string_view zh, std::string_view en) const;

  session::SessionState& session_;
  ui::MainWindow& main_;
  platform::Platform& platform_;
  ui::UiHost& ui_;
  WorkerPool::Limits limits_;
  std::unique_ptr<WorkerPool> pool_;
  std::shared_ptr<Link> link_;
  ui::LineTree::Handle cursor_ = 0;  // last row queued in the current pass, 0 at its start
  bool queuedThisPass_ = false;
  std::unordered_set<ui::LineTree::Handle> outstanding_;  // rows with an echo queued or in flight
  std::mutex inboxMutex_;
  std::vector<Outcome> inbox_;  // outcomes on their way to the GUI thread
  platform::LoopTimer feedTimer_;
  platform::LoopTimer adjustTimer_;
};

}  // namespace zavik::catalogue
