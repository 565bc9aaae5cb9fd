/*
 * Drives a TimerTarget through the event loop: start and startOnce set the mode and hand the timer
 * to the loop, and each tick runs the callback under a re-entry guard.
 */
#include "platform/loop_timer.h"

#include "util/flag_scope.h"

namespace zavik::platform {

void LoopTimer::start(int intervalMs) {
  once_ = false;
  running_ = true;
  loop_.startTimer(*this, intervalMs);
}

void LoopTimer::startOnce(int delayMs) {
  once_ = true;
  running_ = true;
  loop_.startTimer(*this, delayMs);
}

void LoopTimer::stop() {
  if (!running_) return;
  running_ = false;
  loop_.stopTimer(*this);
}

void LoopTimer::timerTick() {
  if (inHandler_) return;
  // A one-shot timer stops before its callback runs, so the callback may start it again.
  if (once_) stop();
  const util::FlagScope running(inHandler_);
  if (onTick_) onTick_();
}

}  // namespace zavik::platform
