/*
 * Checks that the server-side scrambling of catalogue lines is undone by the client-side decoders
 * of catalogue/line_codec: base64encode by base64decode, unblockswap by blockswap, and each of the
 * three line encoders by its decoder. The scrambled address must also stay free of commas.
 */
#include "server/line_scrambler.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue/line_codec.h"

namespace zavik::server {
namespace {

TEST(Base64Encode, StandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xFF\xEF", "/+8="},
  };
  // The vectors cover inputs ending with two, one and no padding characters.
  for (const auto& [plain, encoded] : cases) EXPECT_EQ(base64encode(plain), encoded) << plain;
}

TEST(Base64Encode, EveryByteSurvivesTheClientDecoder) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Prefix lengths 0, 37, 74 and so on leave remainders 0, 1 and 2 modulo 3, so both padded and
  // unpadded ends get decoded.
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    EXPECT_EQ(catalogue::base64decode(base64encode(all.substr(0, n))), all.substr(0, n));
  }
}

TEST(UnBlockSwap, UndoesTheSwapForEveryLength) {
  const std::string text = "ABCDEFGHIJKLMNOPQRST";
  // Lengths run from empty past several blocks and include lengths shorter than k and lengths that
  // are not a multiple of it.
  for (std::size_t k = 0; k <= 8; ++k) {
    for (std::size_t n = 0; n <= text.size(); ++n) {
      const std::string s = text.substr(0, n);
      EXPECT_EQ(catalogue::blockswap(unblockswap(s, k), k), s) << "k=" << k << " n=" << n;
    }
  }
}

TEST(LineScrambler, AddressesRoundTrip) {
  const std::string addresses[] = {
      "127.0.0.11", "127.0.0.1", "10.20.30.40", "255.255.255.255", "vpn-line.example.test", "", "1"};
  for (const auto& address : addresses) {
    const std::string scrambled = encodelineip(address);
    EXPECT_EQ(catalogue::decodelineip(scrambled), address) << address;
    // Catalogue values are split at ","; the scrambled field never holds one.
    EXPECT_EQ(scrambled.find(','), std::string::npos);
  }
}

TEST(LineScrambler, PasswordsRoundTripWhateverTheFiller) {
  const std::string passwords[] = {
      "Hz13-dial", "", "x", "密码 with blanks", std::string("\0\xFF\x01", 3), std::string(100, 'p')};
  const std::string fillers[] = {"Zv#demo8", "", "a-much-longer-filler", std::string(8, '\0')};
  for (const auto& password : passwords) {
    for (const auto& filler : fillers) {
      // The decoder is given no filler, so the password must come back from the scrambled text
      // alone.
      EXPECT_EQ(catalogue::decodelinepass(encodelinepass(password, filler)), password) << password;
    }
  }
}

TEST(LineScrambler, UserNameIsBase64Twice) {
  EXPECT_EQ(encodelineuser("zvhz13"), base64encode(base64encode("zvhz13")));
  EXPECT_EQ(catalogue::base64decode(catalogue::base64decode(encodelineuser("radius\\alice"))),
            "radius\\alice");
}

}  // namespace
}  // namespace zavik::server
