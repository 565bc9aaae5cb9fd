#include "catalogue/latency_batch.h"

#include <chrono>
#include <limits>

#include "catalogue/latency_text.h"
#include "i18n/language.h"
#include "util/text.h"

namespace zavik::catalogue {

// The outcome of one echo as it travels to the GUI thread.
struct LatencyBatch::Outcome {
  ui::LineTree::Handle row = 0;
  bool replied = false;  // false: the line did not answer
  int roundTripMs = 0;
};

LatencyBatch::LatencyBatch(const Context& ctx, WorkerPool::Limits limits)
    : session_(ctx.session),
      main_(ctx.main),
      platform_(ctx.platform),
      limits_(limits),
      link_(std::make_shared<Link>(Link{this})) {}

LatencyBatch::~LatencyBatch() {
  stopFeeder();
  if (feeder_.joinable()) feeder_.join();
  pool_.reset();  // waits for echoes in flight
  link_.reset();  // outcomes still queued on the event loop are dropped
}

std::string LatencyBatch::tr(std::string_view zh, std::string_view en) const {
  return i18n::tr(session_.langmode, zh, en);
}

void LatencyBatch::attach() {
  auto& m = main_;
  m.btn_speed.onClick = [this] { btn_speedClick(); };
  m.Timer1.onTimer = [this] { Timer1Timer(); };
}

void LatencyBatch::btn_speedClick() {
  auto& m = main_;
  if (util::trim(m.IPAddrTxt.text()).empty()) {
    platform_.ui.setFocus(m.IPAddrTxt);
    return;
  }
  if (m.btn_speed.caption() == tr("暂停测速", "Pause Speed"))
    pause();
  else
    start();
}

void LatencyBatch::start() {
  auto& m = main_;
  m.vt1.setSort(ui::LineTree::kDelayColumn, ui::SortDirection::Ascending);
  session_.speedtesting = true;
  if (!pool_) pool_ = std::make_unique<WorkerPool>(limits_);
  startFeeder();
  m.btn_speed.setCaption(tr("暂停测速", "Pause Speed"));
  m.Timer1.setEnabled(true);
}

void LatencyBatch::pause() {
  auto& m = main_;
  session_.speedtesting = false;
  m.btn_speed.setCaption(tr("批量测速", "Bat Speed"));
  m.vt1.sort();
  m.Timer1.setEnabled(false);
  stopFeeder();
}

void LatencyBatch::Timer1Timer() { main_.vt1.sort(); }

bool LatencyBatch::feeding() const {
  std::lock_guard lock(feederMutex_);
  return feederRunning_;
}

// A second start while the thread still runs (it was asked to end but has
// not looked yet) keeps that thread: there is never more than one.
void LatencyBatch::startFeeder() {
  std::unique_lock lock(feederMutex_);
  feederStop_ = false;
  if (feederRunning_) return;
  lock.unlock();
  if (feeder_.joinable()) feeder_.join();  // it has ended already
  lock.lock();
  feederRunning_ = true;
  cursor_ = 0;
  feeder_ = std::thread([this] { pingthreadExecute(); });
}

void LatencyBatch::stopFeeder() {
  {
    std::lock_guard lock(feederMutex_);
    feederStop_ = true;
  }
  feederWake_.notify_all();
}

void LatencyBatch::pingthreadExecute() {
  const std::weak_ptr<Link> link = link_;
  std::unique_lock lock(feederMutex_);
  while (!feederStop_ && session_.speedtesting) {
    if (feederWake_.wait_for(lock, std::chrono::milliseconds(kFeedStepMs), [this] { return feederStop_; })) break;
    // One step waits on the GUI thread at most: a GUI thread that is busy
    // for a while gets no burst of steps afterwards.
    if (!feedPending_.exchange(true)) {
      lock.unlock();
      platform_.loop.post([link] {
        if (auto l = link.lock()) l->batch->feedNext();
      });
      lock.lock();
    }
  }
  feederRunning_ = false;
}

void LatencyBatch::feedNext() {
  feedPending_ = false;
  if (!session_.speedtesting || !pool_) return;
  auto& tree = main_.vt1;
  if (tree.empty()) {
    cursor_ = 0;
    return;
  }
  std::size_t next = 0;
  if (cursor_ != 0) {
    if (auto at = tree.indexOf(cursor_)) next = *at + 1;
  }
  if (next >= tree.rowCount()) next = 0;
  const MythreadData task{tree.handleAt(next), tree.recordAt(next).ip};
  pool_->submit([this, task] { tp1ProcessRequest(task); });
  cursor_ = task.Pv;
  // End of the pass: re-sort; the next pass starts at the (new) top row.
  if (next + 1 == tree.rowCount()) {
    tree.sort();
    cursor_ = 0;
  }
}

void LatencyBatch::tp1ProcessRequest(const MythreadData& task) {
  // Paused before this task's turn: its outcome would be dropped anyway.
  if (!session_.speedtesting) return;
  const platform::EchoResult r = platform_.icmp.echo({task.ip, kPayloadBytes, kTtl, kTimeoutMs});
  if (!session_.speedtesting) return;
  // Errors of the operation itself (unresolvable name, no ICMP service)
  // write nothing; a line that does not answer shows the failure text.
  if (!r.ok() && !r.noReply()) return;
  const Outcome outcome{task.Pv, r.ok(), r.roundTripMs};
  const std::weak_ptr<Link> link = link_;
  platform_.loop.post([link, outcome] {
    if (auto l = link.lock()) l->batch->apply(outcome);
  });
}

// GUI thread. A row released by a refill is gone from the tree, and update()
// does nothing for it.
void LatencyBatch::apply(const Outcome& outcome) {
  if (!session_.speedtesting) return;
  const int lang = session_.langmode;
  main_.vt1.update(outcome.row, [&](ps& rec) {
    if (outcome.replied) {
      rec.delay = delaytext(outcome.roundTripMs);
    } else {
      rec.delay = nopingtext(lang);
      if (rec.losttimes < std::numeric_limits<std::int32_t>::max()) ++rec.losttimes;
    }
  });
}

}  // namespace zavik::catalogue
