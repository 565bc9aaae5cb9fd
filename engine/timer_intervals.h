#pragma once
// The settings give the redial and line-change intervals in seconds; a
// window timer takes milliseconds as an int. The milliseconds are taken in
// 64 bits, and an interval longer than a timer takes is given as the
// longest it takes (a product that wrapped to a negative interval stopped
// the timer for good).
#include <algorithm>
#include <cstdint>
#include <limits>

namespace zavik::engine {

inline constexpr std::int64_t kLongestTimerMs = std::numeric_limits<int>::max();
// The longest settings whose intervals a timer takes as they are; the
// settings dialog refuses longer ones.
inline constexpr std::int64_t kLongestRedialSeconds = kLongestTimerMs / 1000;
inline constexpr std::int64_t kLongestLineChangeSeconds = kLongestTimerMs / 1000 - 10;

// The drop check's pace after a redial: redialtime seconds.
constexpr std::int64_t redialIntervalMs(int seconds) { return std::int64_t{seconds} * 1000; }
// The automatic line change's pace: acltime seconds and ten more.
constexpr std::int64_t lineChangeIntervalMs(int seconds) { return (std::int64_t{seconds} + 10) * 1000; }
// What a timer is given: at least 1 ms, at most kLongestTimerMs.
constexpr int timerInterval(std::int64_t ms) {
  return static_cast<int>(std::clamp<std::int64_t>(ms, 1, kLongestTimerMs));
}

}  // namespace zavik::engine
