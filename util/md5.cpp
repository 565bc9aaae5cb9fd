#include "util/md5.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace zavik::util {

std::string md5str(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // One-shot digest; fails only when the crypto library cannot offer MD5 at
  // all (for example a FIPS-only provider), which is a broken installation.
  if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr) != 1 || len != 16) {
    throw std::runtime_error("md5str: MD5 digest unavailable");
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out(2 * len, '0');
  for (unsigned int i = 0; i < len; ++i) {
    out[2 * i] = hex[digest[i] >> 4];
    out[2 * i + 1] = hex[digest[i] & 0x0f];
  }
  return out;
}

}  // namespace zavik::util
