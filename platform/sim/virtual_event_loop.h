#pragma once
// The event loop of tests: virtual time that moves only when told to.
// advance(ms) fires due timer ticks in time order (ties in the order the
// timers last ticked or were started); delayms inside a handler advances the same clock and
// fires what falls due meanwhile, so nested waits behave as on the real loop.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/event_loop.h"

namespace zavik::platform::sim {

class VirtualEventLoop : public EventLoop {
 public:
  void startTimer(TimerTarget& target, int intervalMs) override;
  void stopTimer(TimerTarget& target) override;
  void post(std::function<void()> work) override;
  void processMessages() override;
  void delayms(int ms) override;
  void terminate() override { terminating_ = true; }
  bool terminating() const override { return terminating_; }
  std::int64_t nowMs() const override { return now_; }
  // Starts at a fixed date so that tests see the same dates on every run.
  std::chrono::system_clock::time_point wallClock() const override {
    return wallStart_ + std::chrono::milliseconds(now_);
  }
  void setWallClock(std::chrono::system_clock::time_point at) { wallStart_ = at - std::chrono::milliseconds(now_); }

  // Moves virtual time forward by ms, firing everything that falls due.
  void advance(std::int64_t ms);
  // The GUI thread is blocked for ms (a system call that waits): the clock
  // moves, nothing fires; what fell due meanwhile fires at the next chance.
  void stall(std::int64_t ms) { now_ += std::max<std::int64_t>(ms, 0); }
  // Number of running timers (for tests).
  std::size_t runningTimers() const { return timers_.size(); }

 private:
  struct Entry {
    TimerTarget* target;
    int interval;
    std::int64_t due;
    std::uint64_t order;  // order of the last tick or start: ties fire in this order
  };
  // Fires what falls due up to `until`. A wait (interruptible) stops as soon
  // as the program is ending, leaving the clock where it is.
  void runUntil(std::int64_t until, bool interruptible = false);
  void runPosted();
  Entry* nextDue(std::int64_t until);

  std::int64_t now_ = 0;
  bool terminating_ = false;
  // 2026-01-01 00:00:00 UTC.
  std::chrono::system_clock::time_point wallStart_{std::chrono::seconds(1767225600)};
  std::uint64_t nextOrder_ = 0;
  std::vector<Entry> timers_;
  std::mutex postedMutex_;
  std::deque<std::function<void()>> posted_;
};

}  // namespace zavik::platform::sim
