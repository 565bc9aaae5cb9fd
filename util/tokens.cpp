/*
 * Derives the login tokens, the two check keys and the check code as chained MD5 hex digests of
 * concatenated texts and fixed salts. checkkeys takes the userkey and passkey that logintokens
 * produces, and makecheckcode takes the pair that checkkeys returns.
 */
#include "util/tokens.h"

#include "util/md5.h"

namespace zavik::util {

namespace {

// Reserves once for all parts, so each salted hash input is built with a single allocation.
std::string concat(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string s;
  s.reserve(a.size() + b.size() + c.size());
  s.append(a).append(b).append(c);
  return s;
}

}  // namespace

LoginTokens logintokens(std::string_view user, std::string_view password) {
  LoginTokens t;
  t.userkey = md5str(concat(md5str(user), "kiwo"));
  t.passkey = md5str(concat(md5str(password), "marlu"));
  t.pairkey = md5str(concat(user, password));
  // md5str always returns 32 digits or throws, so substr(10, 22) runs exactly to the end of the
  // digest.
  t.viewseed = md5str(t.pairkey).substr(10, 22);
  t.viewstr = md5str(t.viewseed).substr(0, 8);
  return t;
}

std::pair<std::string, std::string> checkkeys(std::string_view userkey, std::string_view passkey) {
  std::string checkkey1 = md5str(concat(userkey, passkey, "pendrix"));
  std::string checkkey2 = md5str(concat(checkkey1, "soyvent"));
  return {std::move(checkkey1), std::move(checkkey2)};
}

// The order of the parts matters: swapping the two keys gives a different code.
std::string makecheckcode(std::string_view checkkey1, std::string_view checkkey2) {
  return md5str(concat(checkkey1, "472", checkkey2));
}

}  // namespace zavik::util
