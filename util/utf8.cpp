/*
 * Decodes and encodes UTF-8 one sequence at a time under the strict rules, and builds the validity
 * check, the character count and the prefix cut on decodeUtf8. The counting functions treat each
 * byte that starts no valid sequence as one character, so they move through any input and never
 * cut a valid sequence apart.
 */
#include "util/utf8.h"

namespace zavik::util {

Utf8Char decodeUtf8(std::string_view s) {
  if (s.empty()) return {};
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {};
  }
  // A sequence cut off at the end of the text is rejected here.
  if (s.size() < len) return {};
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms fail the min test: E0 80 80 decodes to 0, below 0x800. ED A0 80 decodes to
  // 0xD800, which is a surrogate.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, len};
}

// The length follows from the range of cp; U+20AC, for example, gives E2 82 AC.
void appendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = decodeUtf8(text.substr(i));
    // A single bad sequence anywhere makes the whole text invalid.
    if (c.length == 0) return false;
    i += c.length;
  }
  return true;
}

namespace {
std::size_t characterLength(std::string_view text) {
  // Callers only pass a non-empty text, because front() needs at least one byte.
  if (static_cast<unsigned char>(text.front()) < 0x80) return 1;
  const std::size_t n = decodeUtf8(text).length;
  // An invalid byte counts as one character, so "a\xFFb" counts as 3.
  return n == 0 ? 1 : n;
}
}  // namespace

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += characterLength(text.substr(i))) ++count;
  return count;
}

std::string_view firstCharacters(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  // The loop stops at n characters or at the end of the text, so n = 0 gives an empty view and a
  // large n gives the whole text.
  for (std::size_t taken = 0; taken < n && i < text.size(); ++taken) i += characterLength(text.substr(i));
  return text.substr(0, i);
}

}  // namespace zavik::util
