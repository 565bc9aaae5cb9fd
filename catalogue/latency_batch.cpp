#include "catalogue/latency_batch.h"

#include <limits>

#include "catalogue/latency_text.h"
#include "i18n/language.h"
#include "util/text.h"

namespace zavik::catalogue {

// The outcome of one echo as it travels to the GUI thread.
struct LatencyBatch::Outcome {
  ui::LineTree::Handle row = 0;
  bool answered = false;  // false: an error of the echo itself, nothing to show
  bool replied = false;   // false: the line did not answer
  int roundTripMs = 0;
};

LatencyBatch::LatencyBatch(const Context& ctx, WorkerPool::Limits limits)
    : session_(ctx.session),
      main_(ctx.main),
      platform_(ctx.platform),
      ui_(ctx.ui),
      limits_(limits),
      link_(std::make_shared<Link>(Link{this})),
      feedTimer_(ctx.platform.loop, [this] { feedNext(); }),
      adjustTimer_(ctx.platform.loop, [this] {
        if (pool_) pool_->adjust();
      }) {}

LatencyBatch::~LatencyBatch() {
  feedTimer_.stop();
  adjustTimer_.stop();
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

void LatencyBatch::detach() {
  if (session_.speedtesting) pause();
  main_.btn_speed.onClick = nullptr;
  main_.Timer1.onTimer = nullptr;
}

void LatencyBatch::btn_speedClick() {
  auto& m = main_;
  // A search may have emptied the line combo meanwhile: a running test
  // must still be pausable.
  if (session_.speedtesting || m.btn_speed.caption() == tr("暂停测速", "Pause Speed")) {
    pause();
    return;
  }
  if (util::trim(m.IPAddrTxt.text()).empty()) {
    ui_.setFocus(m.IPAddrTxt);
    return;
  }
  start();
}

void LatencyBatch::start() {
  auto& m = main_;
  m.vt1.setSort(ui::LineTree::kDelayColumn, ui::SortDirection::Ascending);
  session_.speedtesting = true;
  if (!pool_) pool_ = std::make_unique<WorkerPool>(limits_);
  cursor_ = 0;
  queuedThisPass_ = false;
  feedTimer_.start(kFeedStepMs);
  adjustTimer_.start(kPoolAdjustMs);
  m.btn_speed.setCaption(tr("暂停测速", "Pause Speed"));
  m.Timer1.setEnabled(true);
}

void LatencyBatch::pause() {
  auto& m = main_;
  session_.speedtesting = false;
  m.btn_speed.setCaption(tr("批量测速", "Bat Speed"));
  m.vt1.sort();
  m.Timer1.setEnabled(false);
  feedTimer_.stop();
  adjustTimer_.stop();
}

void LatencyBatch::Timer1Timer() { main_.vt1.sort(); }

void LatencyBatch::feedNext() {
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
  // Rows still waiting for their echo are passed over in this step; when
  // every row waits, the step queues nothing.
  for (std::size_t looked = 0; looked < tree.rowCount(); ++looked, ++next) {
    if (next >= tree.rowCount()) endPass(), next = 0;
    const ui::LineTree::Handle row = tree.handleAt(next);
    if (outstanding_.contains(row)) continue;
    const MythreadData task{row, tree.recordAt(next).ip};
    outstanding_.insert(row);
    pool_->submitHeld([this, task](WorkerPool::Slot slot) { tp1ProcessRequest(task, std::move(slot)); });
    cursor_ = row;
    queuedThisPass_ = true;
    if (next + 1 == tree.rowCount()) endPass();
    return;
  }
}

// End of a pass that queued something: re-sort; the next pass starts at the
// (new) top row.
void LatencyBatch::endPass() {
  if (queuedThisPass_) main_.vt1.sort();
  queuedThisPass_ = false;
  cursor_ = 0;
}

void LatencyBatch::tp1ProcessRequest(const MythreadData& task, WorkerPool::Slot slot) {
  // Paused before this task's turn: its outcome would be dropped anyway.
  // Always reported, so that the row can be queued again.
  if (!session_.speedtesting) {
    hand(Outcome{task.Pv});
    return;
  }
  platform_.icmp.startEcho({task.ip, kPayloadBytes, kTtl, kTimeoutMs},
                           [this, task, slot = std::move(slot)](const platform::EchoResult& r) {
                             Outcome outcome{task.Pv};
                             // Errors of the operation itself (unresolvable name, no ICMP
                             // service) write nothing; a line that does not answer shows the
                             // failure text.
                             if (r.ok() || r.noReply()) {
                               outcome.answered = true;
                               outcome.replied = r.ok();
                               outcome.roundTripMs = r.roundTripMs;
                             } else {
                               platform_.log.warning("latency", "echo to " + task.ip + " failed: " + r.error);
                             }
                             hand(outcome);
                           });
}

// Any thread, while the task's slot is held (so this object is alive): the
// first outcome into an empty inbox posts the message that empties it.
void LatencyBatch::hand(const Outcome& outcome) {
  {
    std::lock_guard lock(inboxMutex_);
    inbox_.push_back(outcome);
    if (inbox_.size() > 1) return;
  }
  const std::weak_ptr<Link> link = link_;
  platform_.loop.post([link] {
    if (auto l = link.lock()) l->batch->applyInbox();
  });
}

void LatencyBatch::applyInbox() {
  std::vector<Outcome> outcomes;
  {
    std::lock_guard lock(inboxMutex_);
    outcomes.swap(inbox_);
  }
  for (const Outcome& outcome : outcomes) apply(outcome);
}

// GUI thread. A row released by a refill is gone from the tree, and update()
// does nothing for it.
void LatencyBatch::apply(const Outcome& outcome) {
  outstanding_.erase(outcome.row);
  if (!session_.speedtesting || !outcome.answered) return;
  const int lang = session_.langmode;
  main_.vt1.update(outcome.row, [&](ui::ps& rec) {
    if (outcome.replied) {
      rec.delay = delaytext(outcome.roundTripMs);
    } else {
      rec.delay = nopingtext(lang);
      if (rec.losttimes < std::numeric_limits<std::int32_t>::max()) ++rec.losttimes;
    }
  });
}

}  // namespace zavik::catalogue
