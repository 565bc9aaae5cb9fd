#pragma once
// The simulated machine's local clock: the event loop's wall clock (virtual
// in tests) seen in a fixed time zone, and random digits from a seeded
// generator, or from a queue a test fills to know them in advance.
#include <cstdint>
#include <deque>

#include "platform/event_loop.h"
#include "platform/local_clock.h"

namespace zavik::platform::sim {

class SimLocalClock : public LocalClock {
 public:
  explicit SimLocalClock(EventLoop& loop, int utcOffsetMinutes = 8 * 60) : loop_(loop), offset_(utcOffsetMinutes) {}
  LocalTime localNow() override;
  int randomDigit() override;
  // The next digits randomDigit() gives, before the generator's own.
  void queueDigits(std::deque<int> digits) { queued_ = std::move(digits); }

 private:
  EventLoop& loop_;
  int offset_;
  std::deque<int> queued_;
  std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

}  // namespace zavik::platform::sim
