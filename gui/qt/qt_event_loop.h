#pragma once
// The event-loop port on the Qt loop of the GUI thread: one QTimer per timer
// target, work posted from any thread as a queued call, and delayms as a
// nested QEventLoop that keeps timers, posted work and input running.
#include <QElapsedTimer>
#include <QObject>
#include <unordered_map>
#include <vector>

#include "platform/event_loop.h"

class QEventLoop;
class QTimer;

namespace zavik::gui {

class QtEventLoop final : public platform::EventLoop {
 public:
  QtEventLoop();
  ~QtEventLoop() override;
  QtEventLoop(const QtEventLoop&) = delete;
  QtEventLoop& operator=(const QtEventLoop&) = delete;

  void startTimer(platform::TimerTarget& target, int intervalMs) override;
  void stopTimer(platform::TimerTarget& target) override;
  // Thread-safe: queued to the GUI thread; dropped if the loop is gone by then.
  void post(std::function<void()> work) override;
  void processMessages() override;
  // A nested QEventLoop; every running one is told to quit by terminate().
  void delayms(int ms) override;
  void terminate() override;
  bool terminating() const override { return terminating_; }
  std::int64_t nowMs() const override { return clock_.elapsed(); }

  // Running timers (for tests).
  std::size_t runningTimers() const { return timers_.size(); }

 private:
  QObject context_;  // lives in the GUI thread; receives the posted work
  QElapsedTimer clock_;
  std::unordered_map<platform::TimerTarget*, QTimer*> timers_;
  std::vector<QEventLoop*> waits_;  // the running delayms loops, innermost last
  bool terminating_ = false;
};

}  // namespace zavik::gui
