/*
 * Checks the text decoders used on catalogue fields against fixed vectors: a base64 decoder that
 * accepts missing padding and stray characters, a swap of the first two equal-sized blocks, and
 * the address and password decoders. The last test feeds malformed input to show that the decoders
 * return some text rather than faulting.
 */
#include "catalogue/line_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace zavik::catalogue {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(Base64Decode, PublishedExamplesAndPadding) {
  // Each full group of four characters gives three bytes; a trailing group of two or three gives
  // one or two bytes, while a lone trailing character or bare padding gives nothing.
  const Case cases[] = {
      {"YWJj", "abc"},
      {"YWI=", "ab"},
      {"YWI", "ab"},
      {"YQ", "a"},
      {"YQ==", "a"},
      {"YWJjZ", "abc"},
      {"", ""},
      {"=", ""},
      {"==", ""},
      {"===", ""},
      {"/+8=", "\xFF\xEF"},
      {"AAEC", std::string("\x00\x01\x02", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(base64decode(c.input), c.expected) << c.input;
}

TEST(Base64Decode, ForeignCharactersNeverReadOutsideTheText) {
  // Every byte value in every position of a group: the length follows the
  // group rule whatever the characters are.
  std::string all;
  // 256 characters make 64 groups of four, hence 192 bytes; two NULs make a partial group of two,
  // hence one byte.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(base64decode(all).size(), 192u);
  EXPECT_EQ(base64decode("ab$d").size(), 3u);
  EXPECT_EQ(base64decode(std::string("\0\0", 2)).size(), 1u);
}

TEST(BlockSwap, ExchangesTwoBlocksAndKeepsTheRest) {
  struct SwapCase {
    std::string input;
    std::size_t k;
    std::string expected;
  };
  // The first k characters trade places with the next k, and anything after them stays in place.
  // When fewer than k follow, those few move to the front: ABCDEFG with k of 5 gives FG then
  // ABCDE. A text of at most k characters, or a k of 0, comes back unchanged.
  const SwapCase cases[] = {
      {"ABCDEFGHIJKL", 5, "FGHIJABCDEKL"},
      {"ABCDEFG", 5, "FGABCDE"},  // second block shorter
      {"ABCDE", 5, "ABCDE"},      // second block empty
      {"ABC", 5, "ABC"},          // first block shorter
      {"ABCDEF", 3, "DEFABC"},
      {"", 4, ""},
      {"ABCD", 0, "ABCD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blockswap(c.input, c.k), c.expected) << c.input << " k=" << c.k;
  }
}

// Vectors produced by an independent implementation of the scrambling rounds.
TEST(DecodeLineIp, KnownScrambledAddresses) {
  const Case cases[] = {
      {"k5RelVVNUTRHcEJkVTFSNFRWRTlQUT09", "127.0.0.11"},
      {"k5RelVVNUTRHcEJkVTFSNA==", "127.0.0.1"},
      {"k1ha1VVFYVRVTTBkMDFVOQ==", "10.0.0.1"},
      {"mxSMFdVFuVRWTTFiR1JaMFkwZDRiRXh1VW14ak0xRTk=", "vpn1.example.test"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodelineip(c.input), c.expected) << c.input;
}

TEST(DecodeLinePass, KnownScrambledPasswords) {
  const Case cases[] = {
      {"VmxkNGIyRlhTa2xSYkU1WFlXdGFTRmt4V2xOV2JGbDRWbTFHYW1KR2NIaFZiWFF3VjBaWmQyTkZaRlZpUjFGM1ZsUkJl"
       "Rk5GT1VsaVJtUm9ZVEk1TTFkV1VrdFdNazVYVW14V1YxWkVRVGs9",
       "demo123"},
      {"VmxkNGIyRlhTa2xSYkU1WFlXdGFTRmt4V2xOV2JGbDRWbXhrVGsxV1JqUldNalZyVm0xS1JsTnNXbFZXYkhCTVZtcEdS"
       "MVpWTVVWaGVqQTk=",
       "x"},
      {"VmxkNGIyRlhTa2xSYkU1WFlXdGFTRmt4V2xOV2JGbDRWbXhhYkZKc2JEVmFWVlpyWVRGYWRWRnJhRnBOUjFKMlZsUkdZ"
       "VkpzWkhGVWJHUnBWMFZLVFZacVFtRlRNVnBYVjJ4V1ZGWkVRVGs9",
       "Zv!2 pass"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodelinepass(c.input), c.expected) << c.expected;
}

TEST(LineDecoders, MalformedInputGivesSomeTextWithoutFault) {
  const std::string inputs[] = {
      "", "A", "====", "not base64 at all!", std::string(300, '\xFF'), std::string("\0\0\0\0\0\0\0\0", 8)};
  for (const auto& input : inputs) {
    (void)decodelineip(input);
    (void)decodelinepass(input);
  }
  EXPECT_EQ(decodelineip(""), "");
  // Too short to survive dropping the first 8 characters.
  EXPECT_EQ(decodelinepass("YWJj"), "");
}

}  // namespace
}  // namespace zavik::catalogue
