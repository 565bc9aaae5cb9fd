#include "i18n/traditional.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/opencc_characters.h"
#include "platform/posix/opencc_traditional.h"

namespace zavik::i18n {
namespace {

TraditionalTable loadTable(const std::string& path) { return TraditionalTable(platform::posix::loadOpenccCharacters(path)); }

using namespace std::string_literals;

// Code points of well-formed UTF-8: every byte that is not a continuation byte.
std::size_t codePoints(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(Traditional, DictionaryIsInstalled) {
  ASSERT_TRUE(traditionalAvailable()) << "missing " << platform::posix::kSTCharactersPath;
}

TEST(Traditional, ConvertsCharacterByCharacter) {
  ASSERT_TRUE(traditionalAvailable());
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"简体中文", "簡體中文"},
      {"Zavik网游加速器 v2.8", "Zavik網遊加速器 v2.8"},
      {"请选择游戏", "請選擇遊戲"},
      {"线路名称", "線路名稱"},
      {"延时(ms)", "延時(ms)"},
      {"连接方式: 自动", "連接方式: 自動"},
      {"不支持", "不支持"},
      // Already Traditional, full-width punctuation: unchanged.
      {"簡體，。：", "簡體，。："},
      {"", ""},
      {"Zavik Network Game Client v2.8 !@#$%^&*()_+-=[]{};':\",./<>?", "Zavik Network Game Client v2.8 !@#$%^&*()_+-=[]{};':\",./<>?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(totraditional(c.in), c.want);
  }
}

TEST(Traditional, KeepsCodePointCount) {
  ASSERT_TRUE(traditionalAvailable());
  std::string text;
  for (int i = 0; i < 50; ++i) {
    text += "欢迎使用Zavik网游加速器 v2.8，线路：华东电信 123 é ü 😀 后台发干面里系只于\t\n";
  }
  const std::string out = totraditional(text);
  EXPECT_EQ(codePoints(out), codePoints(text));
  EXPECT_NE(out, text);
}

TEST(Traditional, InvalidUtf8PassesThrough) {
  ASSERT_TRUE(traditionalAvailable());
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"\xff", "\xff"},
      {"\x80\x80", "\x80\x80"},
      {"\xe7\xae", "\xe7\xae"},                   // truncated 简
      {"\xc0\xaf", "\xc0\xaf"},                   // overlong "/"
      {"\xed\xa0\x80", "\xed\xa0\x80"},           // UTF-16 surrogate
      {"\xf4\x90\x80\x80", "\xf4\x90\x80\x80"},   // above U+10FFFF
      {"\xff简\xe7\xae体\0"s, "\xff簡\xe7\xae體\0"s},  // valid characters around bad bytes still convert
  };
  for (const auto& c : cases) {
    EXPECT_EQ(totraditional(c.in), c.want);
  }
}

TEST(Traditional, MissingOrDamagedTableLeavesTextUnchanged) {
  const auto missing = loadTable("/nonexistent/zavik/STCharacters.ocd2");
  EXPECT_FALSE(missing.available());
  EXPECT_EQ(missing.convert("简体中文"), "简体中文");

  const auto path = std::filesystem::temp_directory_path() / ("zavik_bad_dict_" + std::to_string(::getpid()) + ".ocd2");
  {
    std::ofstream f(path, std::ios::binary);
    f << "OPENCC_MARISA_0.2.5 this is not a dictionary";
  }
  const auto damaged = loadTable(path.string());
  std::filesystem::remove(path);
  EXPECT_FALSE(damaged.available());
  EXPECT_EQ(damaged.convert("简体中文"), "简体中文");
}

// A small table of its own: phrases beat characters, the longest phrase
// first; a phrase that would change the length is not used; the variants
// apply to every character of the result.
TEST(Traditional, PhrasesThenCharactersThenVariants) {
  const TraditionalTable table(
      {{U'里', U'裏'}, {U'面', U'麵'}, {U'发', U'發'}, {U'干', U'幹'}, {U'长', U'長'}, {U'云', U'雲'}},
      {{"阿里", "阿里"},
       {"里面", "裏面"},
       {"阿里云", "阿里雲"},
       {"发干", "發乾"},
       {"长度", "長度度"},      // longer than its key: left out
       {"面\xff", "麵\xff"},  // not UTF-8: left out
       {"干", "乾"}},
      {{U'裏', U'裡'}, {U'發', U'髮'}});
  EXPECT_EQ(table.phraseCount(), 5u);
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"里面", "裡面"},          // phrase, then variant
      {"阿里面", "阿里麵"},      // the phrase at the front wins, the rest goes on from there
      {"阿里云里面", "阿里雲裡面"},
      {"阿里", "阿里"},
      {"面里", "麵裡"},          // characters, then variant
      {"长度", "長度"},          // the dropped phrase falls back to characters
      {"发干了", "髮乾了"},
      {"干", "乾"},              // a one-character phrase beats the character table
      {"裏", "裡"},              // already Traditional: the variant still applies
      {"A里1 阿", "A裡1 阿"},
      {"阿\xff里面", "阿\xff裡面"},  // a bad byte stays and ends no phrase early
      {"里\xe9面", "裡\xe9麵"},      // nor does a phrase reach across one
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.convert(c.in), c.want) << c.in;
  }
  EXPECT_EQ(table.map(U'里'), U'裡');
  EXPECT_EQ(table.map(U'阿'), U'阿');
}

TEST(Traditional, LoaderRunsOnceAtTheFirstConversion) {
  std::atomic<int> loads = 0;
  installTraditionalTable([&loads] {
    ++loads;
    return TraditionalTable(std::unordered_map<char32_t, char32_t>{{U'线', U'綫'}});
  });
  EXPECT_EQ(loads, 0);
  std::vector<std::thread> threads;
  std::vector<std::string> results(4);
  for (std::string& result : results) {
    threads.emplace_back([&result] { result = totraditional("线路"); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(loads, 1);
  for (const std::string& result : results) EXPECT_EQ(result, "綫路");
  EXPECT_TRUE(traditionalAvailable());
  EXPECT_EQ(loads, 1);

  installTraditionalTable([] { return TraditionalTable(); });
  EXPECT_FALSE(traditionalAvailable());
  EXPECT_EQ(totraditional("线路"), "线路");
  installTraditionalTable(platform::posix::loadOpenccTraditional(TraditionalVariant::Standard));
}

// A missing phrase or variant dictionary leaves only that part out; without
// the character dictionary there is no table.
TEST(Traditional, PartlyInstalledDictionaries) {
  const auto dir = std::filesystem::temp_directory_path() / ("zavik_opencc_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path system = platform::posix::kOpenccDirectory;
  const std::string text = "启用阿里DNS";

  EXPECT_FALSE(platform::posix::loadOpenccTraditional(TraditionalVariant::Taiwan, dir.string()).available());
  std::filesystem::copy_file(system / "TWVariants.ocd2", dir / "TWVariants.ocd2");
  std::filesystem::copy_file(system / "STPhrases.ocd2", dir / "STPhrases.ocd2");
  EXPECT_FALSE(platform::posix::loadOpenccTraditional(TraditionalVariant::Taiwan, dir.string()).available());

  std::filesystem::remove(dir / "STPhrases.ocd2");
  std::filesystem::copy_file(system / "STCharacters.ocd2", dir / "STCharacters.ocd2");
  const auto noPhrases = platform::posix::loadOpenccTraditional(TraditionalVariant::Taiwan, dir.string());
  EXPECT_EQ(noPhrases.phraseCount(), 0u);
  EXPECT_EQ(noPhrases.convert(text), "啟用阿裡DNS");  // Taiwan's forms of the character table's 啓 and 裏

  std::filesystem::remove(dir / "TWVariants.ocd2");
  std::filesystem::copy_file(system / "STPhrases.ocd2", dir / "STPhrases.ocd2");
  const auto noVariants = platform::posix::loadOpenccTraditional(TraditionalVariant::Taiwan, dir.string());
  EXPECT_EQ(noVariants.convert(text), "啓用阿里DNS");
  std::filesystem::remove_all(dir);
}

TEST(Traditional, TableTakesFirstSingleCharacterCandidate) {
  const auto table = loadTable(platform::posix::kSTCharactersPath);
  ASSERT_TRUE(table.available());
  EXPECT_GT(table.size(), 2000u);
  EXPECT_EQ(table.map(U'游'), U'遊');  // candidates 遊 游: the first one
  EXPECT_EQ(table.map(U'A'), U'A');
  EXPECT_EQ(table.map(U'簡'), U'簡');
}

}  // namespace
}  // namespace zavik::i18n
