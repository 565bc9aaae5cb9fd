#include "i18n/traditional.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/opencc_characters.h"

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
