#include "util/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavik::util {
namespace {

using Pieces = std::vector<std::string>;

struct SplitCase {
  const char* text;
  const char* delim;
  Pieces fiveWay;  // expected fields 1..5 (missing ones empty)
};

const SplitCase kSplitCases[] = {
    // Empty piece between two delimiters is dropped, later fields move up.
    {"a,b,,c", ",", {"a", "b", "c", "", ""}},
    {",a", ",", {"a", "", "", "", ""}},
    {"a,", ",", {"a", "", "", "", ""}},
    {"1-2-3-4-5-6", "-", {"1", "2", "3", "4", "5"}},
    {"no delimiter here", "|", {"no delimiter here", "", "", "", ""}},
    {"xabyabz", "ab", {"x", "y", "z", "", ""}},
    // Delimiter at start and end together, doubled at both ends.
    {",,a,,b,,", ",", {"a", "b", "", "", ""}},
    // Overlapping multi-character delimiter: matches are taken left to right.
    {"aaa", "aa", {"a", "", "", "", ""}},
    {"aaaa", "aa", {"", "", "", "", ""}},
    {"xaaay", "aa", {"x", "ay", "", "", ""}},
    // Only delimiters / empty text.
    {",,,", ",", {"", "", "", "", ""}},
    {"", ",", {"", "", "", "", ""}},
    // Case-sensitive match.
    {"xABy", "ab", {"xABy", "", "", "", ""}},
    // Empty delimiter never matches.
    {"a,b", "", {"a,b", "", "", "", ""}},
    // Catalogue entries: a missing field shifts the rest forward; extras dropped.
    {"X,,1,1", ",", {"X", "1", "1", "", ""}},
    {"X,98%,1,1,extra,more", ",", {"X", "98%", "1", "1", "extra"}},
    // Rest after the last delimiter kept even when it is an empty-looking tail of blanks.
    {"a| ", "|", {"a", " ", "", "", ""}},
};

TEST(StringsSplit, FiveWayTable) {
  for (const auto& c : kSplitCases) {
    SCOPED_TRACE(std::string("text=\"") + c.text + "\" delim=\"" + c.delim + "\"");
    strings s{std::string(c.text)};
    const auto got = s.splitfive(c.delim);
    EXPECT_EQ(Pieces(got.begin(), got.end()), c.fiveWay);
    EXPECT_EQ(s.gettext(), c.text);  // splitting leaves the held text alone
  }
}

TEST(StringsSplit, SplitnReturnsOnlyRealPieces) {
  struct Case {
    const char* text;
    const char* delim;
    std::size_t n;
    Pieces want;
  };
  const Case cases[] = {
      {"a,b,,c", ",", 10, {"a", "b", "c"}},
      {"a,", ",", 10, {"a", ""}},
      {"", ",", 3, {""}},
      {"a,b,c", ",", 2, {"a", "b"}},
      {"a,b,c", ",", 1, {"a"}},
      {"a,b,c", ",", 0, {}},
      {"abc", "", 5, {"abc"}},
      {"", "", 5, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.delim + " / " + std::to_string(c.n));
    EXPECT_EQ(splitn(c.text, c.delim, c.n), c.want);
  }
}

TEST(StringsSplit, TenWayKeepsTenDropsRest) {
  strings s{std::string("1|2|3|4|5|6|7|8|9|10|11")};
  const auto got = s.splitten("|");
  EXPECT_EQ(Pieces(got.begin(), got.end()), (Pieces{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));

  strings none{std::string("whole text")};
  const auto one = none.splitten("|");
  EXPECT_EQ(one[0], "whole text");
  for (std::size_t i = 1; i < one.size(); ++i) EXPECT_EQ(one[i], "");
}

TEST(StringsSplit, BinaryBytesAreOrdinaryCharacters) {
  const std::string text("a\0b\0\0c", 6);
  strings s{text};
  const auto got = s.splitfive(std::string_view("\0", 1));
  EXPECT_EQ(Pieces(got.begin(), got.end()), (Pieces{"a", "b", "c", "", ""}));
}

TEST(StringsConstruct, TextAndInteger) {
  EXPECT_EQ(strings().gettext(), "");
  EXPECT_EQ(strings(-42).gettext(), "-42");
  strings s;
  s.settext("abc");
  EXPECT_EQ(s.gettext(), "abc");
}

TEST(StringsReplace, FlagsTable) {
  struct Case {
    const char* text;
    const char* oldText;
    const char* newText;
    int flags;
    const char* want;
  };
  const Case cases[] = {
      // The client's use: remove every blank.
      {" 12 .3 4 ", " ", "", strings::rfReplaceAll, "12.34"},
      {"a-b-c", "-", "+", 0, "a+b-c"},
      {"a-b-c", "-", "+", strings::rfReplaceAll, "a+b+c"},
      {"xAbyaBz", "ab", "_", strings::rfReplaceAll, "xAbyaBz"},
      {"xAbyaBz", "ab", "_", strings::rfReplaceAll | strings::rfIgnoreCase, "x_y_z"},
      {"xAbyaBz", "ab", "_", strings::rfIgnoreCase, "x_yaBz"},
      // Replacement containing the pattern does not loop.
      {"aa", "a", "aa", strings::rfReplaceAll, "aaaa"},
      {"aaa", "aa", "b", strings::rfReplaceAll, "ba"},
      {"abc", "", "x", strings::rfReplaceAll, "abc"},
      {"", "a", "b", strings::rfReplaceAll, ""},
      {"abc", "abcd", "x", strings::rfReplaceAll, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.oldText + " / flags " + std::to_string(c.flags));
    strings s{std::string(c.text)};
    EXPECT_EQ(s.replacetext(c.oldText, c.newText, false, c.flags), c.want);
    EXPECT_EQ(s.gettext(), c.text);
  }
}

TEST(StringsReplace, StoreFlagKeepsResult) {
  strings s{std::string("a b c")};
  EXPECT_EQ(s.replacetext(" ", "", true, strings::rfReplaceAll), "abc");
  EXPECT_EQ(s.gettext(), "abc");
}

}  // namespace
}  // namespace zavik::util
