/*
 * Runs timers and posted work on one thread, timing everything in steady_clock milliseconds since
 * construction. runOnce is the single step that delayms and runUntil repeat: it drains posted
 * work, fires due timers through fireDue, and only when neither ran sleeps on wake_ until the
 * earliest timer, the caller's deadline or maxWaitMs. processMessages is one pass of that step
 * that never waits. posted_ is the only state guarded by postedMutex_, so post can be called from
 * other threads.
 */
#include "platform/posix/real_time_event_loop.h"

#include <algorithm>

namespace zavik::platform::posix {

RealTimeEventLoop::RealTimeEventLoop() : start_(std::chrono::steady_clock::now()) {}

std::int64_t RealTimeEventLoop::nowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

// Restarting removes the old entry first, so a target has at most one entry. A negative interval
// is clamped to 0, which makes the first tick due at once.
void RealTimeEventLoop::startTimer(TimerTarget& target, int intervalMs) {
  stopTimer(target);
  timers_.push_back({&target, std::max(intervalMs, 0), nowMs() + std::max(intervalMs, 0), nextOrder_++});
}

void RealTimeEventLoop::stopTimer(TimerTarget& target) {
  std::erase_if(timers_, [&](const Entry& e) { return e.target == &target; });
}

void RealTimeEventLoop::post(std::function<void()> work) {
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(work));
  }
  wake_.notify_one();
}

bool RealTimeEventLoop::runPosted() {
  bool ran = false;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(postedMutex_);
      if (posted_.empty()) return ran;
      work = std::move(posted_.front());
      posted_.pop_front();
    }
    work();
    ran = true;
  }
}

// One due tick at a time, the earliest first; the list is looked up again
// after each handler, which may start, stop or restart timers or wait.
bool RealTimeEventLoop::fireDue() {
  bool fired = false;
  for (;;) {
    const std::int64_t now = nowMs();
    Entry* next = nullptr;
    for (Entry& e : timers_)
      if (e.due <= now && (!next || e.due < next->due || (e.due == next->due && e.order < next->order))) next = &e;
    if (!next) return fired;
    // Both fields are set before the handler runs, because it may start or stop timers and leave
    // next dangling. The next tick counts from now, so missed ticks are not replayed, and an
    // interval of 0 still waits 1 ms so the timer cannot starve the loop.
    next->due = now + std::max(next->interval, 1);
    next->order = nextOrder_++;
    next->target->timerTick();
    fired = true;
    runPosted();
  }
}

void RealTimeEventLoop::runOnce(std::int64_t deadline, std::int64_t maxWaitMs) {
  // What ran may have changed what the caller waits for: it looks first.
  const bool ran = runPosted();
  if (fireDue() || ran) return;
  std::int64_t until = std::min(deadline, nowMs() + std::max<std::int64_t>(maxWaitMs, 0));
  for (const Entry& e : timers_) until = std::min(until, e.due);
  const std::int64_t waitMs = until - nowMs();
  if (waitMs <= 0) return;
  std::unique_lock lock(postedMutex_);
  // post pushes under the same mutex, so the predicate ends the wait at once for work that arrived
  // after runPosted.
  wake_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !posted_.empty(); });
}

void RealTimeEventLoop::processMessages() {
  runPosted();
  fireDue();
}

void RealTimeEventLoop::delayms(int ms) {
  if (terminating_) return;
  const std::int64_t deadline = nowMs() + std::max(ms, 0);
  // The do-while makes even delayms(0) run one pass.
  do runOnce(deadline, deadline - nowMs());
  while (nowMs() < deadline && !terminating_);
  if (!terminating_) processMessages();
}

bool RealTimeEventLoop::runUntil(const std::function<bool()>& done, int timeoutMs, int pollMs) {
  const std::int64_t deadline = nowMs() + std::max(timeoutMs, 0);
  for (;;) {
    if (done()) return true;
    if (nowMs() >= deadline) return false;
    runOnce(deadline, pollMs);
  }
}

}  // namespace zavik::platform::posix
