/*
 * Checks the pure text helpers behind both latency tests: the shown delay as nine tenths of the
 * round trip rounded down, the no-reply text per language, ping-style reply lines, and the line
 * label taken from a comma-separated name.
 */
#include <gtest/gtest.h>

#include <string>

#include "catalogue/latency_text.h"

namespace zavik::catalogue {
namespace {

TEST(LatencyText, DelayIsNineTenthsOfTheRoundTripRoundedDown) {
  struct Case {
    int roundTrip;
    const char* shown;
  } cases[] = {{100, "90"}, {55, "49"}, {1, "0"}, {0, "0"}, {19, "17"}, {4000, "3600"}, {-5, "0"},
               {2147483647, "1932735282"}};
  for (const auto& c : cases) EXPECT_EQ(delaytext(c.roundTrip), c.shown) << c.roundTrip;
}

TEST(LatencyText, NoReplyTextPerLanguage) {
  EXPECT_EQ(nopingtext(1), "禁ping");
  EXPECT_EQ(nopingtext(0), "禁ping");
  // Only langmode 2 gets the English text; 0, 1 and 3 all get the same text.
  EXPECT_EQ(nopingtext(2), "Unknown");
  EXPECT_EQ(nopingtext(3), "禁ping");
}

TEST(LatencyText, ReplyLines) {
  struct Case {
    int t;
    const char* line;
  } cases[] = {{37, "电信1:  time=37 ms"}, {1, "电信1:  time=1 ms"},     {999, "电信1:  time=999 ms"},
               {0, "电信1:  time<1 ms"},   {1000, "Request timed out."}, {4000, "Request timed out."}};
  for (const auto& c : cases) EXPECT_EQ(replyline("电信1", c.t), c.line) << c.t;
  EXPECT_EQ(replyline("", 5), ":  time=5 ms");
}

TEST(LatencyText, LabelIsTheFirstNonEmptyCommaPiece) {
  struct Case {
    const char* name;
    const char* label;
  } cases[] = {{"电信1", "电信1"}, {"a,b", "a"}, {",,a,b", "a"}, {"a,", "a"}, {",", ""}, {"", ""}, {" x ,y", " x "}};
  for (const auto& c : cases) EXPECT_EQ(replylabel(c.name), c.label) << c.name;
}

}  // namespace
}  // namespace zavik::catalogue
