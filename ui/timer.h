#pragma once
// A window timer: interval, enabled flag and handler, ticking on the event loop.
// Enabling a timer or changing the interval of an enabled one restarts its
// count. A tick that falls due while the timer's own handler is still running
// (the handler waits with delayms) is dropped, as window timers coalesce:
// the handler never runs inside itself.
#include <functional>
#include <string>

#include "platform/event_loop.h"
#include "ui/control.h"

namespace zavik::ui {

class Timer : public Control, private platform::TimerTarget {
 public:
  Timer(std::string name, platform::EventLoop& loop, int intervalMs = 1000);
  ~Timer() override;

  int interval() const { return interval_; }
  void setInterval(int ms);
  // Note: enabled() of the base class is the timer's running state.
  void setEnabled(bool on) override;

  std::function<void()> onTimer;
  // Runs the handler now, as a tick would (used by the loops and by tests).
  void tick() { timerTick(); }
  // Runs the handler now even while the timer is disabled (a handler called
  // by name), but never inside itself.
  void runHandler();

 private:
  void timerTick() override;
  void restart();

  platform::EventLoop& loop_;
  int interval_;
  bool inHandler_ = false;
};

}  // namespace zavik::ui
