/*
 * Turns one reading of the system clock into calendar fields in the process's time zone, and draws
 * uniform digits from one shared generator.
 */
#include "platform/posix/system_local_clock.h"

#include <chrono>
#include <ctime>

namespace zavik::platform::posix {

SystemLocalClock::SystemLocalClock() : engine_(std::random_device{}()) {}

LocalTime SystemLocalClock::localNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  LocalTime t;
  // struct tm counts years from 1900 and months from 0, hence the offsets.
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return t;
}

int SystemLocalClock::randomDigit() {
  // One mt19937 must not be advanced by two threads at once, so callers take turns under the lock.
  std::lock_guard lock(mutex_);
  return std::uniform_int_distribution<int>(0, 9)(engine_);
}

}  // namespace zavik::platform::posix
