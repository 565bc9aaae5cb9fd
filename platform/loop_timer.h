#pragma once
// A timer that belongs to no window: background work paced on the event
// loop's thread (the GUI thread), repeating or once. Like a window timer,
// starting a running timer restarts its count, and a tick that falls due
// while its own handler still runs (waiting in delayms) is dropped. The
// destructor stops it, so a timer that goes with its owner never ticks into
// a dead object.
#include <functional>

#include "platform/event_loop.h"

namespace zavik::platform {

class LoopTimer final : private TimerTarget {
 public:
  LoopTimer(EventLoop& loop, std::function<void()> onTick) : loop_(loop), onTick_(std::move(onTick)) {}
  ~LoopTimer() { stop(); }
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;

  // Ticks every intervalMs, the first intervalMs from now.
  void start(int intervalMs);
  // Ticks once, delayMs from now, then stops.
  void startOnce(int delayMs);
  void stop();
  bool running() const { return running_; }

 private:
  void timerTick() override;

  EventLoop& loop_;
  std::function<void()> onTick_;
  bool running_ = false;
  bool once_ = false;
  bool inHandler_ = false;
};

}  // namespace zavik::platform
