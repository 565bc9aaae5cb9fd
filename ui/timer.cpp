/*
 * Implements Timer on the event loop. Every change to the enabled state or the interval goes
 * through restart(), which starts or stops the timer on the loop; loop ticks and direct calls both
 * reach onTimer through runHandler's reentry guard.
 */
#include "ui/timer.h"

#include "util/flag_scope.h"

namespace zavik::ui {

Timer::Timer(std::string name, platform::EventLoop& loop, int intervalMs)
    : Control(std::move(name)), loop_(loop), interval_(intervalMs) {
  // Calls the base setter directly, so construction starts nothing on the loop.
  Control::setEnabled(false);
}

Timer::~Timer() { loop_.stopTimer(*this); }

void Timer::setInterval(int ms) {
  if (ms == interval_) return;
  interval_ = ms;
  if (enabled()) restart();
  changed();
}

void Timer::setEnabled(bool on) {
  if (on == enabled()) return;
  Control::setEnabled(on);
  restart();
}

// A timer with a zero interval never ticks, as a window timer without interval.
void Timer::restart() {
  if (enabled() && interval_ > 0)
    loop_.startTimer(*this, interval_);
  else
    loop_.stopTimer(*this);
}

void Timer::timerTick() {
  if (enabled()) runHandler();
}

void Timer::runHandler() {
  if (inHandler_) return;
  // inHandler_ stays set while onTimer runs, so a nested tick returns at the check above.
  const util::FlagScope running(inHandler_);
  if (onTimer) onTimer();
}

}  // namespace zavik::ui
