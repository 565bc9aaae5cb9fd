#include "platform/sim/virtual_event_loop.h"

#include <algorithm>

namespace zavik::platform::sim {

void VirtualEventLoop::startTimer(TimerTarget& target, int intervalMs) {
  stopTimer(target);
  timers_.push_back({&target, intervalMs, now_ + intervalMs, nextOrder_++});
}

void VirtualEventLoop::stopTimer(TimerTarget& target) {
  std::erase_if(timers_, [&](const Entry& e) { return e.target == &target; });
}

void VirtualEventLoop::post(std::function<void()> work) {
  std::lock_guard lock(postedMutex_);
  posted_.push_back(std::move(work));
}

void VirtualEventLoop::runPosted() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(postedMutex_);
      if (posted_.empty()) return;
      work = std::move(posted_.front());
      posted_.pop_front();
    }
    work();
  }
}

VirtualEventLoop::Entry* VirtualEventLoop::nextDue(std::int64_t until) {
  Entry* best = nullptr;
  for (auto& e : timers_) {
    if (e.due > until) continue;
    if (!best || e.due < best->due || (e.due == best->due && e.order < best->order)) best = &e;
  }
  return best;
}

// Fires ticks one at a time, looking the timer list up again after each
// handler: a handler may start, stop or restart timers, or wait itself.
void VirtualEventLoop::runUntil(std::int64_t until, bool interruptible) {
  auto interrupted = [&] { return interruptible && terminating_; };
  if (interrupted()) return;
  runPosted();
  while (!interrupted()) {
    Entry* e = nextDue(until);
    if (!e) break;
    now_ = std::max(now_, e->due);
    TimerTarget* target = e->target;
    // The next tick counts from this one; missed ticks are not replayed.
    e->due = now_ + std::max(e->interval, 1);
    e->order = nextOrder_++;
    target->timerTick();
    runPosted();
  }
  if (!interrupted()) now_ = std::max(now_, until);
}

void VirtualEventLoop::processMessages() { runUntil(now_); }

void VirtualEventLoop::delayms(int ms) { runUntil(now_ + std::max(ms, 0), /*interruptible=*/true); }

void VirtualEventLoop::advance(std::int64_t ms) { runUntil(now_ + std::max<std::int64_t>(ms, 0)); }

}  // namespace zavik::platform::sim
