// Texts and timer intervals made from values: error lines, stamps, online
// time, kilobytes, and the milliseconds of the settings' intervals.
#include <gtest/gtest.h>

#include <limits>

#include "engine/dial_texts.h"
#include "engine/timer_intervals.h"

namespace zavik::engine {
namespace {

// Each row pairs a code and a language (1 Simplified, 2 English, 3 Traditional) with its line;
// codes with the same text come in pairs: 691/930, 619/800, 633/756, and 650/1000.
TEST(DialTexts, ErrorLinesByCodeAndLanguage) {
  const struct Case {
    int code, lang;
    const char* line;
  } cases[] = {
      {691, 1, "错误：691 用户名和密码无法验证"},
      {691, 2, "Error:691 Username or password cannot be verified"},
      {691, 3, "錯誤：691 用戶名和密碼無法驗證"},
      {930, 2, "Error:930 cannot be authenticated"},
      {619, 1, "错误：619 可能您的网络有限制或此线路存在故障"},
      {800, 2, "Error:800 May your network to limit or the line fault"},
      {633, 1, "错误：633 系统故障，请重新打开客户端或重新启动电脑"},
      {756, 2, "Error:756 System fault, please open the client or restart the computer"},
      {650, 1, "错误：650 无法连接，请更换线路"},
      {1000, 2, "Error:1000 Unable to connect, please replace the line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(dialErrorLine(c.code, c.lang), c.line);
  }
}

// Month and day keep two digits, while hour, minute, second and millisecond drop leading zeros.
// For 09-03 09:05:07.012 that gives 09, 03, 9, 5, 7, 12, so "090395712".
TEST(DialTexts, StampsDropLeadingZerosOfTheClockOnly) {
  const struct Case {
    platform::LocalTime t;
    const char* entry;
  } cases[] = {
      {{2026, 9, 3, 9, 5, 7, 12}, "090395712"},
      {{2026, 12, 31, 23, 59, 59, 999}, "1231235959999"},
      {{2027, 1, 1, 0, 0, 0, 5}, "010100005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(entryNameStamp(c.t), c.entry);
    // The unique id is the entry stamp with the four-digit year in front.
    EXPECT_EQ(uniqueIdStamp(c.t), std::to_string(c.t.year) + c.entry);
  }
}

TEST(DialTexts, OnlineTimeKeepsWholeDaysAndKilobytesRound) {
  // Hours are never folded into days (25 h stays 25), leftover milliseconds are dropped, and
  // negative spans show as zero.
  EXPECT_EQ(onlineTime(((25 * 60 + 0) * 60 + 5) * 1000LL), "25:00:05");
  EXPECT_EQ(onlineTime((1 * 3600 + 2 * 60 + 3) * 1000LL + 999), "01:02:03");
  EXPECT_EQ(onlineTime(-5000), "00:00:00");
  EXPECT_EQ(onlineTime(1000LL * 3600 * 150), "150:00:00");
  // Bytes round to the nearest thousand: 499 gives 0, 999 gives 1, 1501 gives 2; the 5e9 row needs
  // 64 bits.
  for (auto [bytes, kb] : {std::pair<std::uint64_t, std::uint64_t>{999, 1}, {499, 0}, {1501, 2}, {0, 0},
                           {5'000'000'000ULL, 5'000'000}}) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(roundedKb(bytes), kb);
  }
  // 1234567 and 89400 bytes round to 1235 and 89 KB; 3723000 ms is 01:02:03.
  EXPECT_EQ(trafficLine(1234567, 89400, 3723000, 1), "已加速:1235KB/89KB  在线时间:01:02:03");
  EXPECT_EQ(trafficLine(1234567, 89400, 3723000, 2), "Data:1235KB/89KB  Time:01:02:03");
}

// The milliseconds are taken in 64 bits and given to a timer clamped to what
// it takes; the settings' longest values fit exactly.
TEST(TimerIntervals, SecondsBecomeTheMillisecondsATimerTakes) {
  constexpr int kLongest = std::numeric_limits<int>::max();
  // A line change adds 10 s to the setting (30 s gives 40000 ms), while a redial takes the seconds
  // as given.
  EXPECT_EQ(timerInterval(lineChangeIntervalMs(30)), 40000);
  EXPECT_EQ(timerInterval(redialIntervalMs(15)), 15000);
  EXPECT_EQ(lineChangeIntervalMs(kLongestLineChangeSeconds), 2147483000);
  EXPECT_EQ(redialIntervalMs(kLongestRedialSeconds), 2147483000);
  EXPECT_EQ(redialIntervalMs(3000000), 3000000000LL);
  EXPECT_EQ(lineChangeIntervalMs(kLongest), (kLongest + 10LL) * 1000);
  // Anything above the int range is clamped to its maximum, and 0 is raised to 1.
  for (const std::int64_t ms : {std::int64_t{kLongest} + 1, redialIntervalMs(3000000), lineChangeIntervalMs(kLongest)})
    EXPECT_EQ(timerInterval(ms), kLongest) << ms;
  EXPECT_EQ(timerInterval(0), 1);
}

}  // namespace
}  // namespace zavik::engine
