#pragma once
// Tokens derived from the login credentials. The server recomputes the same
// values, so every salt and character range here is part of the protocol.
#include <string>
#include <string_view>
#include <utility>

namespace zavik::util {

struct LoginTokens {
  std::string userkey;   // md5str(md5str(U) + "kiwo")
  std::string passkey;   // md5str(md5str(P) + "marlu")
  std::string pairkey;   // md5str(U + P)
  std::string viewseed;  // characters 11..32 of md5str(pairkey), 22 characters
  std::string viewstr;   // characters 1..8 of md5str(viewseed); sent with the list requests
};

// U and P are the user name and password as the login uses them (already
// trimmed by the caller); they are hashed exactly as given.
LoginTokens logintokens(std::string_view user, std::string_view password);

// checkkey1 = md5str(userkey + passkey + "pendrix"), checkkey2 = md5str(checkkey1 + "soyvent").
std::pair<std::string, std::string> checkkeys(std::string_view userkey, std::string_view passkey);

// md5str(checkkey1 + "472" + checkkey2): the "checkcode" field of the line check.
std::string makecheckcode(std::string_view checkkey1, std::string_view checkkey2);

}  // namespace zavik::util
