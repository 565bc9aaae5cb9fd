#include "gui/qt/qt_event_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace zavik::gui {

QtEventLoop::QtEventLoop() { clock_.start(); }

QtEventLoop::~QtEventLoop() {
  for (auto& [target, timer] : timers_) delete timer;
}

void QtEventLoop::startTimer(platform::TimerTarget& target, int intervalMs) {
  auto it = timers_.find(&target);
  QTimer* timer = it != timers_.end() ? it->second : nullptr;
  if (!timer) {
    timer = new QTimer(&context_);
    // Window timers are coarse, but a 100 ms set-up timer should not drift by 5 %.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &context_, [&target] { target.timerTick(); });
    timers_.emplace(&target, timer);
  }
  timer->start(intervalMs < 0 ? 0 : intervalMs);  // start() on a running timer restarts its count
}

void QtEventLoop::stopTimer(platform::TimerTarget& target) {
  auto it = timers_.find(&target);
  if (it == timers_.end()) return;
  QTimer* timer = it->second;
  timers_.erase(it);
  timer->stop();
  // The timer may be stopping itself from inside its own tick.
  timer->deleteLater();
}

void QtEventLoop::post(std::function<void()> work) {
  QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
}

void QtEventLoop::processMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventLoop::delayms(int ms) {
  if (terminating_) return;
  QEventLoop wait;
  QTimer::singleShot(ms < 0 ? 0 : ms, Qt::PreciseTimer, &wait, &QEventLoop::quit);
  waits_.push_back(&wait);
  wait.exec();
  std::erase(waits_, &wait);
}

// Each running wait returns once the handlers running inside it are done.
void QtEventLoop::terminate() {
  terminating_ = true;
  for (QEventLoop* wait : waits_) wait->quit();
}

}  // namespace zavik::gui
