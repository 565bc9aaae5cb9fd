// The pick address of the service's game pages: the four values, split
// before they are decoded, and the decoding of addresses that web views
// report percent-encoded.
#include "catalogue/pick_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zavik::catalogue {
namespace {

using namespace std::string_literals;

TEST(PickAddress, ValuesOfPartsTwoToFive) {
  struct Case {
    std::string address;
    std::optional<GamePick> expected;
  };
  const Case cases[] = {
      {"http://h/p.php#WebGameJqId=12#name=A#area=B#zone=C", GamePick{"12", "A", "B", "C"}},
      // Keys are not read, only the text after the first "=".
      {"http://h/p.php#x=12#y=A#z=B#w=C#extra=1", GamePick{"12", "A", "B", "C"}},
      {"http://h/p.php#WebGameJqId=12#name=#area=#zone=", GamePick{"12", "", "", ""}},
      // Blanks, escaped or not, stay inside a value; around it they are dropped.
      {"http://h/p.php#WebGameJqId=12#name=Game One#area=B#zone=C", GamePick{"12", "Game One", "B", "C"}},
      {"http://h/p.php#WebGameJqId=12#name=Dota%202#area=%E7%94%B5%E4%BF%A1%20%E4%B8%80%E5%8C%BA#zone=C",
       GamePick{"12", "Dota 2", "电信 一区", "C"}},
      {"http://h/p.php#WebGameJqId= 12 #name=%20Game%20One%20#area=B\t#zone=C\r\n", GamePick{"12", "Game One", "B", "C"}},
      // An escaped "#" or "=" is part of the value: the address is split first.
      {"http://h/p.php#WebGameJqId=12#name=C%23%20Quest#area=x%3Dy#zone=%3D", GamePick{"12", "C# Quest", "x=y", "="}},
      {"http://h/p.php#WebGameJqId=12#name=A=B#area=x#zone=y", GamePick{"12", "A=B", "x", "y"}},
      // Qt's web view hands on every "#" after the first as %23.
      {"http://h/p.php#WebGameJqId=12%23name=Dota%202%23area=C%23%20x%23zone=%23",
       GamePick{"12", "Dota 2", "C# x", "#"}},
      {"http://h/p.php#WebGameJqId=12%23name=%D3%A2%D0%DB%23area=B%23zone=C", GamePick{"12", "英雄", "B", "C"}},
      // Values and parts written in double quotes lose them.
      {"http://h/p.php#WebGameJqId=12#\"name=\"\"Game One\"\"\"#area=B#zone=C", GamePick{"12", "Game One", "B", "C"}},
      {"http://h/p.php#WebGameJqId=12#name=\"Game One\"#area=%22say%20%22%22hi%22%22%22#zone=C",
       GamePick{"12", "Game One", "say \"hi\"", "C"}},
      // Nothing but the key: parts 3 to 5 are missing.
      {"http://h/p.php#WebGameJqId=12", std::nullopt},
      {"http://h/p.php#WebGameJqId=12#name=A#area=B", std::nullopt},
      {"http://h/p.php#WebGameJqId#name=A#area=B#zone=C", std::nullopt},
      {"http://h/p.php#WebGameJqId=12#name=A#area%3DB#zone=C", std::nullopt},
      {"http://h/p.php##name=A#area=B#zone=C", std::nullopt},
      // A NUL ends the address.
      {"http://h/p.php#WebGameJqId=12#name=A#area=B\0#zone=C"s, std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const auto pick = parsePickAddress(c.address, "UTF-8");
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
