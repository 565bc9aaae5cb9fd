#include "util/ini_document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zavik::util {
namespace {

using Names = std::vector<std::string>;
using Entries = std::vector<IniDocument::Entry>;

TEST(IniDocument, BasicRules) {
  const IniDocument doc = IniDocument::parse(
      "orphan=before any section\n"
      "; comment\n"
      "  [ 华东电信 ]  \n"
      "\n"
      "  line1 = AAAA,98%,1,1  \n"
      "\t;line2=commented out\n"
      "line3=\n"
      "no equals sign here\n"
      "= value without key\n"
      "url=http://x/?a=b&c=d\n"
      "[US West]\n"
      "la=BBBB,50%,0,3\n");
  EXPECT_FALSE(doc.empty());
  EXPECT_EQ(doc.sectionNames(), (Names{"华东电信", "US West"}));
  EXPECT_EQ(doc.keys("华东电信"), (Names{"line1", "line3", "url"}));
  EXPECT_EQ(doc.entries("华东电信"),
            (Entries{{"line1", "AAAA,98%,1,1"}, {"line3", ""}, {"url", "http://x/?a=b&c=d"}}));
  EXPECT_EQ(doc.value("US West", "la"), "BBBB,50%,0,3");
  EXPECT_FALSE(doc.hasSection("orphan"));
  EXPECT_EQ(doc.value("华东电信", "orphan", "dflt"), "dflt");
}

TEST(IniDocument, LookupIgnoresAsciiCase) {
  const IniDocument doc = IniDocument::parse("[Area One]\nLine-A=1\n");
  struct Case {
    const char* section;
    const char* key;
    const char* want;
  };
  const Case cases[] = {
      {"Area One", "Line-A", "1"}, {"AREA ONE", "line-a", "1"}, {"area one", "LINE-A", "1"},
      {"Area  One", "Line-A", "?"}, {"Area One", "Line-B", "?"}, {"Area", "Line-A", "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " / " + c.key);
    EXPECT_EQ(doc.value(c.section, c.key, "?"), c.want);
  }
  EXPECT_TRUE(doc.hasSection("AREA one"));
  EXPECT_EQ(doc.keys("area ONE"), (Names{"Line-A"}));
}

TEST(IniDocument, DuplicatesMergeAndFirstValueWins) {
  const IniDocument doc = IniDocument::parse(
      "[A]\nx=1\ny=2\n"
      "[B]\nz=3\n"
      "[a]\nX=overridden?\nw=4\n"
      "[A]\ny=again\n");
  // The repeated section keeps its first position and spelling.
  EXPECT_EQ(doc.sectionNames(), (Names{"A", "B"}));
  EXPECT_EQ(doc.entries("A"), (Entries{{"x", "1"}, {"y", "2"}, {"w", "4"}}));
  EXPECT_EQ(doc.value("A", "x"), "1");
  EXPECT_EQ(doc.value("A", "W"), "4");
}

TEST(IniDocument, LineEndings) {
  const IniDocument crlf = IniDocument::parse("[S]\r\na=1\r\nb = 2 \r\n\r\n[T]\r\nc=3");
  EXPECT_EQ(crlf.sectionNames(), (Names{"S", "T"}));
  EXPECT_EQ(crlf.entries("S"), (Entries{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(crlf.value("T", "c"), "3");  // last line without a line break
}

TEST(IniDocument, EmptyAndDegenerateDocuments) {
  struct Case {
    const char* text;
    Names sections;
  };
  const Case cases[] = {
      {"", {}},
      {"\n\n   \n", {}},
      {"a=1\nb=2\n", {}},           // entries without a section
      {"[\n]\n[ ]x\n", {}},          // not section headers
      {"[]\nk=v\n", {""}},           // a section with an empty name
      {"[[x]]\n", {"[x]"}},          // brackets inside are part of the name
      {"[a=b]\nk=v\n", {"a=b"}},     // a header wins over the "=" rule
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const IniDocument doc = IniDocument::parse(c.text);
    EXPECT_EQ(doc.sectionNames(), c.sections);
    EXPECT_EQ(doc.empty(), c.sections.empty());
  }
  const IniDocument none;
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(none.keys("x").empty());
  EXPECT_TRUE(none.entries("x").empty());
  EXPECT_EQ(none.value("x", "y", "d"), "d");
}

// Bytes inside names and values stay as they are; control characters count
// as blanks only at the ends, where trimming removes them.
TEST(IniDocument, KeepsBytesAsTheyAre) {
  using namespace std::string_literals;
  const IniDocument doc = IniDocument::parse("[s\0x]\nk\0\xff\x01=\x02v\0\xc3\n"s);
  ASSERT_EQ(doc.sectionNames(), (Names{"s\0x"s}));
  EXPECT_EQ(doc.value("S\0X"s, "K\0\xff"s), "v\0\xc3"s);
}

TEST(IniDocument, CopiesAreIndependentValues) {
  IniDocument a = IniDocument::parse("[S]\nk=1\n");
  const IniDocument copy = a;
  a = IniDocument::parse("[T]\nk=2\n");
  EXPECT_EQ(copy.value("s", "K"), "1");
  EXPECT_FALSE(copy.hasSection("T"));
  EXPECT_EQ(a.value("t", "k"), "2");
}

// Random buffers biased towards the characters the parser reacts to.
TEST(IniDocument, RandomBytesNeverBreakIt) {
  std::mt19937 rng(20240611u);
  const char alphabet[] = {'[', ']', '=', ';', '\n', '\r', ' ', '\t', 'a', 'A', '\0', '\xff', '\xe4'};
  std::uniform_int_distribution<int> lenDist(0, 400);
  std::uniform_int_distribution<int> byteDist(0, 255);
  std::uniform_int_distribution<int> pickDist(0, static_cast<int>(sizeof(alphabet)) - 1);
  for (int round = 0; round < 3000; ++round) {
    std::string buf(static_cast<std::size_t>(lenDist(rng)), '\0');
    for (char& c : buf) c = (round % 2 == 0) ? static_cast<char>(byteDist(rng)) : alphabet[pickDist(rng)];
    const IniDocument doc = IniDocument::parse(buf);
    for (const auto& name : doc.sectionNames()) {
      ASSERT_TRUE(doc.hasSection(name));
      const auto entries = doc.entries(name);
      ASSERT_EQ(doc.keys(name).size(), entries.size());
      for (const auto& [key, value] : entries) ASSERT_EQ(doc.value(name, key), value);
    }
  }
}

}  // namespace
}  // namespace zavik::util
