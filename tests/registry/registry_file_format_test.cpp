/*
 * Checks the text form of the registry file. escapeRegistryText percent-encodes the delimiters,
 * control bytes and malformed UTF-8, and leaves well-formed UTF-8 readable. unescapeRegistryText
 * reverses it and rejects broken escapes. formatRegistry writes a header line, then a bracketed
 * section per key with one typed line per value. Every escape case is also round-tripped, so
 * escaping must lose nothing.
 */
#include "platform/posix/registry_file_format.h"

#include <gtest/gtest.h>

#include <string>

namespace zavik::platform::posix {
namespace {

using namespace std::string_literals;

TEST(RegistryFileFormat, EscapesOnlyWhatCouldBreakALine) {
  struct Case {
    std::string raw;
    std::string escaped;
  };
  // Each escaped column must unescape back to its raw column byte for byte. Escapes are a percent
  // sign and two upper-case hex digits per byte. Percent itself is escaped, so a bare percent in
  // the output always starts an escape.
  const Case cases[] = {
      {"plain text 123", "plain text 123"},
      {"%\"\\[]", "%25%22%5C%5B%5D"},
      {"a\nb\r\t\x7f", "a%0Ab%0D%09%7F"},
      {"nul\0"s, "nul%00"},
      {"张三", "张三"},                                   // well-formed UTF-8 stays readable
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},           // four-byte sequence
      {"\xe5\xbc", "%E5%BC"},                             // cut short
      {"\xc0\x80", "%C0%80"},                             // overlong
      {"\xed\xa0\x80", "%ED%A0%80"},                      // surrogate
      {"\xf4\x90\x80\x80", "%F4%90%80%80"},               // above U+10FFFF
      {"\xff\xfe", "%FF%FE"},
      {"\xe5\xbc\xa0\xbc", "\xe5\xbc\xa0%BC"},            // stray continuation byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.raw));
    EXPECT_EQ(escapeRegistryText(c.raw), c.escaped);
    std::string back;
    ASSERT_TRUE(unescapeRegistryText(c.escaped, back));
    EXPECT_EQ(back, c.raw);
  }
}

TEST(RegistryFileFormat, RejectsBrokenEscapes) {
  // Each input has a percent that is not followed by two hex digits: it is cut off at the end, it
  // has only one digit, or a following character is not a hex digit.
  for (const char* bad : {"%", "%4", "abc%", "%G0", "%0g", "%%"}) {
    std::string out;
    EXPECT_FALSE(unescapeRegistryText(bad, out)) << bad;
  }
}

TEST(RegistryFileFormat, WritesAReadableFile) {
  RegistryStore store;
  ASSERT_TRUE(store.createKey(Hive::CurrentUser, "Software\\zaviknodraclient"));
  ASSERT_TRUE(store.writeValue(Hive::CurrentUser, "Software\\zaviknodraclient", "savepassword", std::uint32_t{1}));
  ASSERT_TRUE(store.writeValue(Hive::CurrentUser, "Software\\zaviknodraclient", "username", "张三"s));
  ASSERT_TRUE(store.writeValue(Hive::CurrentUser, "Software\\zaviknodraclient", "", "d"s));
  // The empty path names the hive root, so this value lands directly under the [HKLM] section.
  ASSERT_TRUE(store.writeValue(Hive::LocalMachine, "", "n", std::uint32_t{0xABCDEF01u}));
  // The CurrentUser root, which holds no values, gets no section, while Software, also empty,
  // does. The empty value name prints as @, a dword as eight lower-case hex digits, and a string
  // in quotes with its UTF-8 kept.
  EXPECT_EQ(formatRegistry(store),
            "Zavik Registry 1\n"
            "\n[HKCU\\Software]\n"
            "\n[HKCU\\Software\\zaviknodraclient]\n"
            "\"savepassword\"=dword:00000001\n"
            "\"username\"=sz:\"张三\"\n"
            "@=sz:\"d\"\n"
            "\n[HKLM]\n"
            "\"n\"=dword:abcdef01\n");
}

}  // namespace
}  // namespace zavik::platform::posix
