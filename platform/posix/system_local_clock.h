#pragma once
// The machine's local time (the process's time zone) and random digits from
// a generator seeded by the system's entropy.
#include <mutex>
#include <random>

#include "platform/local_clock.h"

namespace zavik::platform::posix {

class SystemLocalClock : public LocalClock {
 public:
  SystemLocalClock();
  LocalTime localNow() override;
  int randomDigit() override;

 private:
  std::mutex mutex_;
  std::mt19937 engine_;
};

}  // namespace zavik::platform::posix
