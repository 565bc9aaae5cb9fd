#pragma once
// Percent-encoding of bytes for form bodies and query texts: every byte
// except A-Z a-z 0-9 - _ . ~ becomes %XX (uppercase). Callers convert the
// text to the service's code page first, as the service reads it.
#include <string>
#include <string_view>

#include "util/hex.h"

namespace zavik::util {

inline std::string percentEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hexDigitUpper(c >> 4));
      out.push_back(hexDigitUpper(c & 0xF));
    }
  }
  return out;
}

}  // namespace zavik::util
