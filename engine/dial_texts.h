#pragma once
// The engine's texts that depend on values: the error line of a dial
// error code, the names and identifiers a connect stamps, the online time
// and the traffic line. Each takes the language (langmode) it is for.
#include <cstdint>
#include <string>

#include "platform/local_clock.h"

namespace zavik::engine {

// "错误：691 用户名和密码无法验证" / "Error:691 Username or password cannot be verified".
std::string dialErrorLine(int code, int langmode);

// The temporary phonebook entry's name: month and day with two digits,
// hour, minute and second without leading zeros, milliseconds with at
// least two digits ("mmddhnszz").
std::string entryNameStamp(const platform::LocalTime& t);
// The session identifier: the four-digit year before the entry-name stamp;
// the caller appends the random digits.
std::string uniqueIdStamp(const platform::LocalTime& t);

// A duration as "hh:nn:ss" with the total hours (25 hours show as 25, not
// as 01); negative durations count as zero.
std::string onlineTime(std::int64_t ms);

// Bytes as whole kilobytes of 1000 bytes, rounded to the nearest.
std::uint64_t roundedKb(std::uint64_t bytes);

// The traffic line of the status bar and datalabel.
std::string trafficLine(std::uint64_t sent, std::uint64_t received, std::int64_t onlineMs, int langmode);

}  // namespace zavik::engine
