#pragma once
#include <string_view>

namespace zavik::util {

// The text without leading and trailing blanks and control characters (every
// byte up to the space), as the client trims user input, replies and lines.
inline std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace zavik::util
