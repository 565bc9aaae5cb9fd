#pragma once
// Traditional Chinese is never stored: language 3 texts are made at display
// time from the Simplified literal, one character for one character.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zavik::i18n {

// Character-for-character Simplified -> Traditional conversion of UTF-8 text
// (OpenCC's character table, first candidate; no phrase rules). Characters
// without a Traditional form, ASCII and punctuation stay; the result has the
// same number of code points; invalid UTF-8 bytes pass through unchanged.
// When the table cannot be loaded, the text is returned as it is.
std::string totraditional(std::string_view utf8);

// Whether the character table was found and loaded (loads it on first call).
bool traditionalAvailable();

// The OpenCC character table the conversion uses (Debian's libopencc data).
inline constexpr const char* kSTCharactersPath = "/usr/share/opencc/STCharacters.ocd2";

// A code point -> code point table loaded from an OpenCC .ocd2 character
// dictionary. totraditional() uses one shared instance loaded from
// kSTCharactersPath; other instances serve tests and tools.
class TraditionalTable {
 public:
  // Never throws: a missing or unreadable file gives an unavailable table.
  static TraditionalTable load(const std::string& path);

  bool available() const { return loaded_; }
  std::size_t size() const { return map_.size(); }
  // The mapped code point, or cp itself when it has no entry.
  char32_t map(char32_t cp) const;
  std::string convert(std::string_view utf8) const;

 private:
  std::unordered_map<char32_t, char32_t> map_;
  bool loaded_ = false;
};

}  // namespace zavik::i18n
