#pragma once
// UTF-8 by the strict rule: no overlong forms, no surrogates, nothing above
// U+10FFFF. Every reader of UTF-8 in the client decides with these, so they
// all agree on what is a character and what is a bad byte.
#include <cstddef>
#include <string>
#include <string_view>

namespace zavik::util {

struct Utf8Char {
  char32_t cp = 0;
  std::size_t length = 0;  // 0: the bytes at the front are not a valid sequence
};

// The character at the front of text, or length 0 when the bytes there are
// not well-formed UTF-8 (stray continuation, truncated, overlong, surrogate,
// above U+10FFFF) or text is empty.
Utf8Char decodeUtf8(std::string_view text);

// Appends cp (at most U+10FFFF, no surrogate) in UTF-8.
void appendUtf8(char32_t cp, std::string& out);

bool isValidUtf8(std::string_view text);

// The number of characters of text as a user counts them: one per UTF-8
// sequence, and one per byte that is not part of a valid sequence.
std::size_t characterCount(std::string_view text);
// The first n characters of text (counted as above), never cutting a sequence.
std::string_view firstCharacters(std::string_view text, std::size_t n);

}  // namespace zavik::util
