/*
 * Gives the simulated local time, the loop's wall clock shifted by offset_ minutes, and test
 * digits: those queued come first, then a fixed pseudo-random sequence.
 */
#include "platform/sim/sim_local_clock.h"

#include <chrono>

namespace zavik::platform::sim {

LocalTime SimLocalClock::localNow() {
  using namespace std::chrono;
  // The shift is applied before the date split, so the date rolls too: 23:30 plus 120 minutes
  // reads as 01:30 on the next day.
  const auto now = loop_.wallClock() + minutes(offset_);
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{floor<milliseconds>(now - day)};
  LocalTime t;
  t.year = static_cast<int>(date.year());
  t.month = static_cast<int>(static_cast<unsigned>(date.month()));
  t.day = static_cast<int>(static_cast<unsigned>(date.day()));
  t.hour = static_cast<int>(time.hours().count());
  t.minute = static_cast<int>(time.minutes().count());
  t.second = static_cast<int>(time.seconds().count());
  t.millisecond = static_cast<int>(time.subseconds().count());
  return t;
}

int SimLocalClock::randomDigit() {
  // Queued digits come out in the order they were queued, before any generated one.
  if (!queued_.empty()) {
    const int d = queued_.front();
    queued_.pop_front();
    return d;
  }
  // xorshift64*: deterministic across runs, good enough for test digits.
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  // The modulo keeps the result between 0 and 9.
  return static_cast<int>(((state_ * 0x2545F4914F6CDD1DULL) >> 33) % 10);
}

}  // namespace zavik::platform::sim
