#pragma once
// Small text helpers shared by the parsers, the registry and the service
// replies. Case folding is ASCII only: other bytes compare exactly.
#include <cstddef>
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

inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

// First position at or after from where needle occurs in hay without regard
// to ASCII case, or npos. An empty needle is found at from.
inline std::size_t findNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0) {
  for (std::size_t i = from; i <= hay.size() && needle.size() <= hay.size() - i; ++i)
    if (equalsNoCase(hay.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

// Whether the address starts with "http://" or "https://" (either case).
inline bool isWebAddress(std::string_view url) {
  return equalsNoCase(url.substr(0, 7), "http://") || equalsNoCase(url.substr(0, 8), "https://");
}

}  // namespace zavik::util
