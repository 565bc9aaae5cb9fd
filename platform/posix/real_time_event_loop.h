#pragma once
// The event-loop port on the wall clock, without a GUI toolkit: for headless
// programs (the live test driver). One thread runs it; timers fire in due
// order, work posted from other threads wakes it at once, and delayms keeps
// both running for its wait, as the GUI loop's nested loop does.
//
// Missed periodic ticks are not replayed: the next tick counts from the one
// that fired. A tick that falls due while a handler runs fires at the
// handler's next wait or after it returns (ui::Timer drops the ticks of a
// timer whose own handler is still running).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/event_loop.h"

namespace zavik::platform::posix {

class RealTimeEventLoop final : public EventLoop {
 public:
  RealTimeEventLoop();

  void startTimer(TimerTarget& target, int intervalMs) override;
  void stopTimer(TimerTarget& target) override;
  // Thread-safe.
  void post(std::function<void()> work) override;
  void processMessages() override;
  void delayms(int ms) override;
  std::int64_t nowMs() const override;
  // A wait running when the program starts to end returns after the pass
  // it is in; later waits return at once.
  void terminate() override { terminating_ = true; }
  bool terminating() const override { return terminating_; }

  // Runs the loop until done() is true (checked after every tick and posted
  // work, and at least every pollMs) or timeoutMs has passed; true when done.
  bool runUntil(const std::function<bool()>& done, int timeoutMs, int pollMs = 50);

  std::size_t runningTimers() const { return timers_.size(); }

 private:
  struct Entry {
    TimerTarget* target;
    int interval;
    std::int64_t due;
    std::uint64_t order;
  };
  // Runs what is due up to now and returns if anything ran; otherwise waits
  // (woken by posted work) until the next timer, the deadline, or at most
  // maxWaitMs.
  void runOnce(std::int64_t deadline, std::int64_t maxWaitMs);
  bool runPosted();
  bool fireDue();

  std::chrono::steady_clock::time_point start_;
  bool terminating_ = false;
  std::uint64_t nextOrder_ = 0;
  std::vector<Entry> timers_;
  std::mutex postedMutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> posted_;
};

}  // namespace zavik::platform::posix
