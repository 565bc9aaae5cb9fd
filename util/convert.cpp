/*
 * Parses decimal integers for stored values and replies: tryToInt reports failure as an empty
 * optional, and toInt, built on it, turns that failure into a ConvertError that quotes the text.
 */
#include "util/convert.h"

#include <charconv>
#include <string>

namespace zavik::util {

std::optional<int> tryToInt(std::string_view text) {
  // Only space and tab are trimmed here, so " +42 " becomes "42" and gives 42, while a text with
  // other blanks or control characters fails.
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // One sign at most: from_chars reads a "-" itself, so "+-5" must stop here.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit and reports values outside int as an error, so "12a"
  // and "99999999999" both give nullopt.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int toInt(std::string_view text) {
  if (auto v = tryToInt(text)) return *v;
  throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace zavik::util
