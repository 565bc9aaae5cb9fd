#pragma once
// Event-loop port: window timers, work posted from other threads, and the
// waits that keep processing messages (the nested loop of delayms).
#include <chrono>
#include <cstdint>
#include <functional>

namespace zavik::platform {

// Something a timer tick is delivered to (the Timer form model).
class TimerTarget {
 public:
  virtual void timerTick() = 0;

 protected:
  ~TimerTarget() = default;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;

  // Starts (or restarts) a periodic timer: the first tick comes intervalMs
  // from now. Starting a running timer restarts its count.
  virtual void startTimer(TimerTarget& target, int intervalMs) = 0;
  // Stops the timer; a stopped timer never ticks again until restarted.
  virtual void stopTimer(TimerTarget& target) = 0;

  // Queues work for the GUI thread. Safe to call from any thread.
  virtual void post(std::function<void()> work) = 0;

  // Runs what is due now (posted work, due timer ticks) and returns.
  virtual void processMessages() = 0;

  // Waits ms milliseconds while processing messages: timers that fall due
  // during the wait tick, posted work runs. Used from inside handlers.
  // Returns early once the program is ending (terminate()): a wait already
  // running returns as soon as the handler that ended the program is done,
  // a later one at once. The caller checks terminating() afterwards.
  virtual void delayms(int ms) = 0;

  // The program is ending (the main window's close has begun). Lasts for
  // the rest of the process.
  virtual void terminate() = 0;
  virtual bool terminating() const = 0;

  // Milliseconds on the loop's clock (monotonic): time-outs and intervals.
  virtual std::int64_t nowMs() const = 0;

  // The wall clock (local dates such as the start of a connection). The
  // virtual loop of tests moves it with its own time.
  virtual std::chrono::system_clock::time_point wallClock() const { return std::chrono::system_clock::now(); }
};

}  // namespace zavik::platform
