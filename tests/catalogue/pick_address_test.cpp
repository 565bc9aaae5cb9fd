// The pick address of the service's game pages: the splitting rules the
// pages are written for, the four values, and the decoding of addresses that
// web views report percent-encoded.
#include "catalogue/pick_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zavik::catalogue {
namespace {

using Pieces = std::vector<std::string>;

TEST(SplitDelimited, BlanksQuotesAndEmptyPieces) {
  struct Case {
    std::string text;
    Pieces expected;
  };
  const Case cases[] = {
      {"a#b#c", {"a", "b", "c"}},
      {"a##b", {"a", "", "b"}},
      {"#a", {"", "a"}},
      {"a#", {"a", ""}},
      {"a##", {"a", "", ""}},
      {"", {}},
      {"Game One#x", {"Game", "One", "x"}},
      {"a\tb\x01" "c", {"a", "b", "c"}},
      {"  a  #  b  ", {"a", "b"}},
      {"a #b", {"a", "b"}},
      {"\"Game One\"#x", {"Game One", "x"}},
      {"\"say \"\"hi\"\"\"#x", {"say \"hi\"", "x"}},
      {"\"a#b\"c#d", {"a#b", "c", "d"}},
      {"\"unclosed # rest", {"unclosed # rest"}},
      {"x=\"\"#y", {"x=\"\"", "y"}},
      {std::string("a#b\0#c", 6), {"a", "b"}},
      {"英雄联盟#网通", {"英雄联盟", "网通"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitDelimited(c.text, '#'), c.expected);
  }
}

TEST(PickAddress, ValuesOfPartsTwoToFive) {
  struct Case {
    const char* address;
    std::optional<GamePick> expected;
  };
  const Case cases[] = {
      {"http://h/p.php#WebGameJqId=12#name=A#area=B#zone=C", GamePick{"12", "A", "B", "C"}},
      // Keys are not read, only the piece after "=".
      {"http://h/p.php#x=12#y=A#z=B#w=C#extra=1", GamePick{"12", "A", "B", "C"}},
      {"http://h/p.php#WebGameJqId=12#name=#area=#zone=", GamePick{"12", "", "", ""}},
      // A blank survives only inside quotes at the start of a piece, in both splits.
      {"http://h/p.php#WebGameJqId=12#\"name=\"\"Game One\"\"\"#area=B#zone=C", GamePick{"12", "Game One", "B", "C"}},
      {"http://h/p.php#WebGameJqId=12#name=\"Game One\"#area=B#zone=C", std::nullopt},
      {"http://h/p.php#WebGameJqId=12#name=A=B#area=x#zone=y", GamePick{"12", "A", "x", "y"}},
      // Nothing but the key: parts 3 to 5 are missing.
      {"http://h/p.php#WebGameJqId=12", std::nullopt},
      {"http://h/p.php#WebGameJqId=12#name=A#area=B", std::nullopt},
      // A blank in the name adds a piece: the region part has no "=".
      {"http://h/p.php#WebGameJqId=12#name=Game One#area=B#zone=C", std::nullopt},
      {"http://h/p.php#WebGameJqId#name=A#area=B#zone=C", std::nullopt},
      {"http://h/p.php##name=A#area=B#zone=C", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const auto pick = parsePickAddress(c.address);
    ASSERT_EQ(pick.has_value(), c.expected.has_value());
    if (!pick) continue;
    EXPECT_EQ(pick->routeid, c.expected->routeid);
    EXPECT_EQ(pick->name, c.expected->name);
    EXPECT_EQ(pick->area, c.expected->area);
    EXPECT_EQ(pick->zone, c.expected->zone);
  }
}

TEST(PickAddress, MarkerInAnyLetterCase) {
  EXPECT_TRUE(isPickAddress("http://h/p.php#WebGameJqId=1"));
  EXPECT_TRUE(isPickAddress("http://h/p.php#WEBGAMEJQID=1"));
  EXPECT_TRUE(isPickAddress("webgamejqid"));
  EXPECT_FALSE(isPickAddress("http://h/sysadmin/gameapi/hotnodra28.php"));
  EXPECT_FALSE(isPickAddress("WebGameJq"));
  EXPECT_FALSE(isPickAddress(""));
}

TEST(NavigatedAddress, EscapesReadInTheDeclaredCharset) {
  struct Case {
    const char* name;
    std::string address;
    const char* charset;
    std::string expected;
  };
  const Case cases[] = {
      {"GBK page", "p.php#name=%D3%A2%D0%DB%C1%AA%C3%CB#area=%B5%E7%D0%C5", "GBK", "p.php#name=英雄联盟#area=电信"},
      {"GBK page, lower-case charset and escapes", "#n=%d3%a2%d0%db", "gb2312", "#n=英雄"},
      {"UTF-8 page", "p.php#name=%E8%8B%B1%E9%9B%84%E8%81%94%E7%9B%9F", "UTF-8", "p.php#name=英雄联盟"},
      {"UTF-8 page, charset spelled utf8", "#n=%E7%94%B5%E4%BF%A1", "utf8", "#n=电信"},
      {"no charset: UTF-8 when it reads as UTF-8", "#n=%E7%94%B5%E4%BF%A1", "", "#n=电信"},
      {"no charset: GBK otherwise", "#n=%B5%E7%D0%C5", "", "#n=电信"},
      {"GBK declared but only UTF-8 reads", "#n=%E7%94%B5", "GBK", "#n=电"},
      {"UTF-8 declared but only GBK reads", "#n=%B5%E7%D0%C5", "UTF-8", "#n=电信"},
      {"blank and hash decoded", "#name=Game%20One%23x", "GBK", "#name=Game One#x"},
      {"broken escapes stay", "#a=%zz%4#b=%", "GBK", "#a=%zz%4#b=%"},
      {"unreadable bytes", "#a=%FF", "UTF-8", "#a=\xEF\xBF\xBD"},
      {"raw text passes", "#name=英雄联盟%20x", "GBK", "#name=英雄联盟 x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeNavigatedAddress(c.address, c.charset), c.expected);
  }
}

}  // namespace
}  // namespace zavik::catalogue
