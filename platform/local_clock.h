#pragma once
// Local-time and random-digit port: the names and session identifiers a
// connect stamps are made from the local date and time and from random
// decimal digits.
#include <cstdint>

namespace zavik::platform {

// A moment of local time, broken down.
struct LocalTime {
  int year = 1970;
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;     // 0-23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class LocalClock {
 public:
  virtual ~LocalClock() = default;
  // Now, in the machine's time zone.
  virtual LocalTime localNow() = 0;
  // A decimal digit 0-9, each equally likely.
  virtual int randomDigit() = 0;
};

}  // namespace zavik::platform
