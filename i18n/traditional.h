#pragma once
// Traditional Chinese is never stored: language 3 texts are made at display
// time from the Simplified literal, one character for one character.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zavik::i18n {

// A code point -> code point table of Simplified -> Traditional characters
// (one character for one). The composition root loads it from the system's
// character dictionary (platform/posix/opencc_characters.h) and installs it.
class TraditionalTable {
 public:
  // An unavailable table: texts stay as they are.
  TraditionalTable() = default;
  explicit TraditionalTable(std::unordered_map<char32_t, char32_t> map)
      : map_(std::move(map)), loaded_(!map_.empty()) {}

  bool available() const { return loaded_; }
  std::size_t size() const { return map_.size(); }
  // The mapped code point, or cp itself when it has no entry.
  char32_t map(char32_t cp) const;
  std::string convert(std::string_view utf8) const;

 private:
  std::unordered_map<char32_t, char32_t> map_;
  bool loaded_ = false;
};

// Makes table the one totraditional() uses. Called at program start, before
// any text is shown and before other threads run; until then (and for an
// unavailable table) texts stay as they are.
void installTraditionalTable(TraditionalTable table);

// Character-for-character Simplified -> Traditional conversion of UTF-8 text
// with the installed table (first candidate; no phrase rules). Characters
// without a Traditional form, ASCII and punctuation stay; the result has the
// same number of code points; invalid UTF-8 bytes pass through unchanged.
std::string totraditional(std::string_view utf8);

// Whether an available table is installed.
bool traditionalAvailable();

}  // namespace zavik::i18n
