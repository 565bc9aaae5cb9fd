#include "util/md5.h"
#include "util/tokens.h"

#include <gtest/gtest.h>

#include <string>

namespace zavik::util {
namespace {

TEST(Md5Str, KnownVectors) {
  struct Case {
    std::string text;
    const char* hex;
  };
  const Case cases[] = {
      // RFC 1321 test suite.
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // UTF-8 bytes of Chinese text (reference: printf '%s' ... | md5sum).
      {"简体中文", "d688a3a4d07d16ac647e799e472bff2e"},
      // Embedded NUL is hashed like any other byte (printf 'a\0b' | md5sum).
      {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(md5str(c.text), c.hex);
  }
}

// Expected values computed outside this code with the shell:
//   m() { printf '%s' "$1" | md5sum | cut -c1-32; }
//   userkey=$(m "$(m "$U")kiwo"), passkey=$(m "$(m "$P")marlu"), pairkey=$(m "$U$P"),
//   viewseed=$(m "$pairkey" | cut -c11-32), viewstr=$(m "$viewseed" | cut -c1-8),
//   c1=$(m "$userkey${passkey}pendrix"), c2=$(m "${c1}soyvent"), code=$(m "${c1}472$c2")
struct TokenCase {
  const char* user;
  const char* pass;
  const char* userkey;
  const char* passkey;
  const char* pairkey;
  const char* viewseed;
  const char* viewstr;
  const char* checkkey1;
  const char* checkkey2;
  const char* checkcode;
};

const TokenCase kTokenCases[] = {
    {"zavikuser", "p@ss123", "7389621d3bc22afc403f600bd63a1a9c", "528c4ed874793e4e3b607818da4a0c26",
     "5b0cab0312a34e74eb91ac88bf081119", "0f577625160a2adac8e58c", "45bfa3e9",
     "db191d17998c0f6d1f6356d3b7b30055", "923c5593458447a166388be2055133ac", "ea4b9cbe128027124b08ed85fcc4665a"},
    {"张三", "密码123", "63eafeb8d56f975fce5728aca7a8034a", "de6c7ab82f532e1f1bd85a7b3ae93b5e",
     "d9db8467942ed3799672586c42688523", "ec9ca649ed3721823a9ad8", "ec0fa9bc",
     "83179357046b0f83cc33704ebaf90a1a", "84c4eff0271e84cefb113ecf2552627b", "3d1925f25533ed1295c5465af9636b01"},
    {"", "", "9cdcf61da3562cd19eccb8f33c6e9c6d", "013a32c0d2fa94b4768ce04752c3c94e",
     "d41d8cd98f00b204e9800998ecf8427e", "10d4c4e7c6647856088456", "38ace244",
     "1a7b30610b1db91ded107450e84f46e6", "86838a0fba8dcd9234d02980ce2f50e6", "423d08ec807e80c8149aa42475efc99c"},
};

TEST(LoginTokens, DerivedFromCredentials) {
  for (const auto& c : kTokenCases) {
    SCOPED_TRACE(std::string(c.user) + " / " + c.pass);
    const LoginTokens t = logintokens(c.user, c.pass);
    EXPECT_EQ(t.userkey, c.userkey);
    EXPECT_EQ(t.passkey, c.passkey);
    EXPECT_EQ(t.pairkey, c.pairkey);
    EXPECT_EQ(t.viewseed, c.viewseed);
    EXPECT_EQ(t.viewseed.size(), 22u);
    EXPECT_EQ(t.viewstr, c.viewstr);

    const auto [k1, k2] = checkkeys(t.userkey, t.passkey);
    EXPECT_EQ(k1, c.checkkey1);
    EXPECT_EQ(k2, c.checkkey2);
    EXPECT_EQ(makecheckcode(k1, k2), c.checkcode);
  }
}

}  // namespace
}  // namespace zavik::util
