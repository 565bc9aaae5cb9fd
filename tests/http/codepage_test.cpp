/*
 * Checks conversion between UTF-8 and the service's code page in both directions. Each text in a
 * fixed table must convert exactly both ways. Each byte that cannot be decoded becomes U+FFFD, and
 * decoding goes on after it. Characters with no service form become '?', and a long text converts
 * whole.
 */
#include "util/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace zavik::util {
namespace {

// One text in both encodings; the test checks each direction against the other column.
struct RoundTrip {
  const char* utf8;
  std::string serviceBytes;
};

// GBK bytes of common texts, including the code page 936 extras (euro sign).
const RoundTrip kRoundTrips[] = {
    {"", ""},
    {"plain ASCII 0-9 ~!@#$%^&*()", "plain ASCII 0-9 ~!@#$%^&*()"},
    {"华东电信一区", "\xBB\xAA\xB6\xAB\xB5\xE7\xD0\xC5\xD2\xBB\xC7\xF8"},
    {"张三 a1", "\xD5\xC5\xC8\xFD a1"},
    {"€", "\x80"},
    {"线路:剩余3天", "\xCF\xDF\xC2\xB7:\xCA\xA3\xD3\xE0" "3\xCC\xEC"},
};

TEST(CodePage, ConvertsBothWays) {
  for (const RoundTrip& c : kRoundTrips) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(toServiceCodePage(c.utf8), c.serviceBytes);
    EXPECT_EQ(fromServiceCodePage(c.serviceBytes), c.utf8);
  }
}

struct Decode {
  const char* name;
  std::string bytes;
  const char* utf8;
};

// Each undecodable byte or incomplete sequence gives one U+FFFD, and the bytes after it are
// decoded afresh, so a lead byte never swallows a following ASCII character or a later good pair.
TEST(CodePage, UndecodableBytesBecomeReplacementAndDecodingGoesOn) {
  const Decode cases[] = {
      {"lone 0xFF", std::string("a\xFF" "b"), "a\uFFFD" "b"},
      {"lead byte before ASCII keeps the ASCII", std::string("\x81 x"), "\uFFFD x"},
      {"truncated character at the end", std::string("ok\xD6"), "ok\uFFFD"},
      {"only a lead byte", std::string("\xB5"), "\uFFFD"},
      {"bad bytes between good characters", std::string("\xBB\xAA\xFF\xFF\xB6\xAB"), "华\uFFFD\uFFFD东"},
      {"NUL passes", std::string("a\0b", 3), nullptr},
  };
  for (const Decode& c : cases) {
    SCOPED_TRACE(c.name);
    // A null utf8 means the bytes must come back unchanged; this is used for the embedded NUL,
    // which a const char* could not hold.
    const std::string expected = c.utf8 != nullptr ? std::string(c.utf8) : c.bytes;
    EXPECT_EQ(fromServiceCodePage(c.bytes), expected);
  }
}

// One '?' stands for each character that cannot be written, whether it is a valid character
// outside the code page or broken UTF-8; a missing continuation byte costs only the broken
// character.
TEST(CodePage, CharactersWithoutServiceFormBecomeQuestionMarks) {
  const Decode cases[] = {
      {"emoji", std::string("a\xF0\x9F\x98\x80" "b"), "a?b"},
      {"Thai", std::string("\xE0\xB8\x81\xE0\xB8\x82"), "??"},
      {"malformed UTF-8 byte", std::string("x\xFFy"), "x?y"},
      {"truncated UTF-8 at the end", std::string("\xE5\x8D"), "?"},
      {"missing continuation keeps the next character", std::string("\xE5" "A"), "?A"},
  };
  for (const Decode& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toServiceCodePage(c.bytes), c.utf8);
  }
}

// 5000 pairs make 20000 UTF-8 bytes against 15000 service bytes, so a fixed buffer or chunk limit
// in either converter would show as a cut result.
TEST(CodePage, LongTextIsConvertedWhole) {
  std::string utf8;
  std::string gbk;
  for (int i = 0; i < 5000; ++i) {
    utf8 += "区a";
    gbk += "\xC7\xF8" "a";
  }
  EXPECT_EQ(toServiceCodePage(utf8), gbk);
  EXPECT_EQ(fromServiceCodePage(gbk), utf8);
}

}  // namespace
}  // namespace zavik::util
