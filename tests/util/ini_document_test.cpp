#include "util/ini_document.h"

#include <gtest/gtest.h>

#include "util/text.h"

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

// Only "A".."Z" fold: their neighbours and bytes above 0x7f whose low seven
// bits spell a capital stay distinct. Names are compared eight bytes at a
// time, so differences sit on both sides of each 8-byte boundary.
TEST(IniDocument, CaseFoldingIsAsciiOnly) {
  using namespace std::string_literals;
  struct Case {
    std::string stored;
    std::string probe;
    bool same;
  };
  const Case cases[] = {
      {"abcdefgh", "ABCDEFGH", true},
      {"abcdefghi", "abcdefghI", true},
      {"abcdefghijklmnopq", "ABCDEFGHijklmnoPQ", true},
      {"abcdefghijklmnopq", "abcdefghijklmnopr", false},
      {"abcdefghijklmnop", "abcdefghijklmno", false},
      {"@[\\]^_", "`{|}~\x7f", false},
      {"x@", "x`", false},
      {"Z[", "z{", false},
      {"\xc1\xda", "\xe1\xfa", false},  // 0xc1 = 0x80 | 'A'
      {"\xc9\xe9nero", "\xc9\xe9NERO", true},
      {"k\0K"s, "K\0k"s, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.stored) + " / " + ::testing::PrintToString(c.probe));
    const IniDocument doc = IniDocument::parse("[" + c.stored + "]\n" + c.stored + "=1\n" + c.probe + "=2\n");
    EXPECT_EQ(doc.hasSection(c.probe), c.same);
    EXPECT_EQ(doc.value(c.stored, c.probe), c.same ? "1" : "2");
    EXPECT_EQ(doc.keys(c.stored).size(), c.same ? 1u : 2u);
  }
}

// Enough areas and lines for the indexes to grow several times, with parts
// of areas repeated after the growth.
TEST(IniDocument, LargeDocumentKeepsEveryRule) {
  std::string text;
  for (int part = 0; part < 2; ++part) {
    for (int area = 0; area < 300; ++area) {
      text += (area % 2 ? "[Area " : "[AREA ") + std::to_string(area) + "]\r";
      for (int line = 0; line < 40; ++line)
        text += "Line" + std::to_string(line * 2 + part) + "-" + std::to_string(area) + "=v" + std::to_string(part) + "\r";
      text += "line" + std::to_string(part) + "-" + std::to_string(area) + "=late\r";  // repeats a key
    }
  }
  const IniDocument doc = IniDocument::parse(text);
  ASSERT_EQ(doc.sectionNames().size(), 300u);
  EXPECT_EQ(doc.sectionNames()[7], "Area 7");
  for (int area = 0; area < 300; ++area) {
    SCOPED_TRACE(area);
    const std::string name = "area " + std::to_string(area);
    ASSERT_EQ(doc.keys(name).size(), 80u);
    EXPECT_EQ(doc.keys(name)[40], "Line1-" + std::to_string(area));
    EXPECT_EQ(doc.value(name, "LINE0-" + std::to_string(area)), "v0");
    EXPECT_EQ(doc.value(name, "LINE79-" + std::to_string(area)), "v1");
    EXPECT_EQ(doc.value(name, "line80-" + std::to_string(area), "none"), "none");
  }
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

// The service's documents come with LF, CR LF or bare CR line ends, and
// sometimes a mix. Every row must read as the same two areas.
TEST(IniDocument, AnyLineEnds) {
  const Entries wantS{{"a", "1"}, {"b", "2"}};
  const Entries wantT{{"c", "3"}};
  const char* const cases[] = {
      "[S]\na=1\nb = 2 \n\n[T]\nc=3\n",
      "[S]\r\na=1\r\nb = 2 \r\n\r\n[T]\r\nc=3",     // last line without a line end
      "[S]\ra=1\rb = 2 \r\r[T]\rc=3\r",               // bare CR, as old Mac tools write
      "[S]\r\na=1\rb = 2 \n\n\r[T]\n\rc=3\r\n",       // mixed
      "[S]\n\ra=1\n\rb = 2 \n\r[T]\n\rc=3\n\r",       // LF CR: two line ends, an empty line between
      "\r\n\r[S]\ra=1\r\r\r\nb = 2\r\n[T]\rc=3",       // line ends before the first section
      "\xEF\xBB\xBF[S]\ra=1\rb=2\r[T]\rc=3",            // UTF-8 byte order mark before the first section
      "x=0\r[S]\ra=1\rb=2\ra=again\r[T]\rc=3\r[s]\rb=4",  // orphan, repeats across CR lines
  };
  for (const char* text : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    const IniDocument doc = IniDocument::parse(text);
    EXPECT_EQ(doc.sectionNames(), (Names{"S", "T"}));
    EXPECT_EQ(doc.entries("S"), wantS);
    EXPECT_EQ(doc.entries("t"), wantT);
  }
}

// A line end always ends a line: CR inside a header or an entry splits it.
TEST(IniDocument, LineEndsSplitHeadersAndEntries) {
  const IniDocument doc = IniDocument::parse("[A\r]\r[B]\rk=1\r2\rj\r=3\rm=x\ry=z\n");
  EXPECT_EQ(doc.sectionNames(), (Names{"B"}));
  EXPECT_EQ(doc.entries("B"), (Entries{{"k", "1"}, {"m", "x"}, {"y", "z"}}));
}

// Characters with a meaning in the format, where they carry none.
TEST(IniDocument, ReservedCharactersInNamesAndValues) {
  const IniDocument doc = IniDocument::parse(
      "[x;y]\r\n"
      "a;b = c\r\n"          // ";" starts a comment only at the start of a line
      "k==v=\r\n"            // the first "=" splits
      "l = [v] ; not a comment\r\n"
      "#h=1\r\n"             // "#" is not a comment
      "[=]\r\n"
      "[=] = bracketed key\r\n"
      "[open\r\n"
      "e=in [=] still\r\n");
  EXPECT_EQ(doc.sectionNames(), (Names{"x;y", "="}));
  EXPECT_EQ(doc.entries("x;y"), (Entries{{"a;b", "c"}, {"k", "=v="}, {"l", "[v] ; not a comment"}, {"#h", "1"}}));
  EXPECT_EQ(doc.entries("="), (Entries{{"[", "] = bracketed key"}, {"e", "in [=] still"}}));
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

// The document's rules applied the slow, obvious way: one character at a
// time into lines, then linear searches for repeated names.
struct PlainSection {
  std::string name;
  Entries entries;
};

std::vector<PlainSection> readPlainly(const std::string& text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      lines.back() += text[i];
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.emplace_back();
  }
  std::vector<PlainSection> sections;
  PlainSection* current = nullptr;
  for (const std::string& raw : lines) {
    const std::string_view line = trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      const std::string_view name = trim(line.substr(1, line.size() - 2));
      current = nullptr;
      for (auto& s : sections)
        if (equalsNoCase(s.name, name)) current = &s;
      if (current == nullptr) current = &sections.emplace_back(PlainSection{std::string(name), {}});
      continue;
    }
    const std::size_t eq = line.find('=');
    if (current == nullptr || eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    bool known = key.empty();
    for (const auto& e : current->entries) known = known || equalsNoCase(e.first, key);
    if (!known) current->entries.emplace_back(std::string(key), std::string(trim(line.substr(eq + 1))));
  }
  return sections;
}

// Random lines of headers, entries and noise over few letters of both
// cases, so names repeat in other spellings, joined by every kind of line end.
TEST(IniDocument, AgreesWithAPlainReading) {
  std::mt19937 rng(77031u);
  const char letters[] = {'a', 'A', 'b', 'B', 'z', 'Z', '@', '`', ' ', '\t', '=', '[', ']', ';', '\xc1', '\xe1'};
  const char* const lineEnds[] = {"\n", "\r", "\r\n", "\n\r", ""};
  const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const auto word = [&] {
    std::string w(static_cast<std::size_t>(pick(4)), ' ');
    for (char& c : w) c = letters[pick(static_cast<int>(sizeof(letters)))];
    return w;
  };
  std::size_t entriesSeen = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int line = pick(40); line > 0; --line) {
      switch (pick(4)) {
        case 0: text += "[" + word() + "]"; break;
        case 1:
        case 2: text += word() + "=" + word(); break;
        default: text += word(); break;
      }
      text += lineEnds[pick(5)];
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    const IniDocument doc = IniDocument::parse(text);
    const auto want = readPlainly(text);
    Names wantNames;
    for (const auto& s : want) wantNames.push_back(s.name);
    ASSERT_EQ(doc.sectionNames(), wantNames);
    for (const auto& s : want) {
      ASSERT_EQ(doc.entries(s.name), s.entries);
      for (const auto& [key, value] : s.entries) ASSERT_EQ(doc.value(s.name, key, "?"), value);
      entriesSeen += s.entries.size();
    }
  }
  EXPECT_GT(entriesSeen, 2000u);  // the generator does reach the interesting paths
}

}  // namespace
}  // namespace zavik::util
