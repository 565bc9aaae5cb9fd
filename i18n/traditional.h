#pragma once
// Traditional Chinese is never stored: language 3 texts are made at display
// time from the Simplified literal, character for character and of the same
// length, in the regional forms of the user's locale.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zavik::i18n {

// The regional forms a Traditional Chinese reader expects: Taiwan's, Hong
// Kong's (Macau writes them too), or the dictionaries' standard forms.
enum class TraditionalVariant { Standard, Taiwan, HongKong };

// The variant of a POSIX locale name such as "zh_TW.UTF-8" or "zh_MO@stroke":
// Taiwan for zh_TW, HongKong for zh_HK and zh_MO, Standard for any other.
TraditionalVariant traditionalVariantOfLocale(std::string_view locale);

// The locale of the user's messages: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty, "" when none is.
std::string messagesLocale(const std::function<const char*(const char*)>& getenv);

// UTF-8 text -> UTF-8 text, looked up by string_view without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using PhraseTable = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// Simplified -> Traditional tables whose every entry keeps the length of its
// key: phrases (UTF-8, matched longest first), single characters, and the
// regional variants applied to every character of the result. The
// composition root loads them from the system's dictionaries
// (platform/posix/opencc_traditional.h) and installs them.
class TraditionalTable {
 public:
  // Phrases of more characters are left out (the system's longest has 16).
  static constexpr std::size_t kLongestPhrase = 32;

  // An unavailable table: texts stay as they are.
  TraditionalTable() = default;
  // Phrases whose value has not as many characters as the key, or that are
  // not UTF-8 or longer than kLongestPhrase, are left out: the conversion never changes a text's length.
  explicit TraditionalTable(std::unordered_map<char32_t, char32_t> characters,
                            PhraseTable phrases = {},
                            std::unordered_map<char32_t, char32_t> variants = {});

  // Available with a character table; phrases and variants are optional.
  bool available() const { return !characters_.empty(); }
  std::size_t size() const { return characters_.size(); }
  std::size_t phraseCount() const { return phrases_.size(); }
  // One character on its own: its character table form in the regional
  // variant, or cp itself when it has neither.
  char32_t map(char32_t cp) const;
  std::string convert(std::string_view utf8) const;

 private:
  char32_t variant(char32_t cp) const;
  // The longest phrase at the front of text, or nullptr; length gets the
  // phrase's length in bytes.
  const std::string* phraseAt(std::string_view text, std::size_t& length) const;

  std::unordered_map<char32_t, char32_t> characters_;
  PhraseTable phrases_;
  // Per first character, the most characters a phrase starting with it has.
  std::unordered_map<char32_t, std::uint8_t> longestPhraseFrom_;
  std::unordered_map<char32_t, char32_t> variants_;
};

// Makes table the one totraditional() uses. Called at program start, before
// any text is shown and before other threads run; until then (and for an
// unavailable table) texts stay as they are.
void installTraditionalTable(TraditionalTable table);

// The same with a table made by load, which runs once, at the first
// conversion (or traditionalAvailable()) on whichever thread asks first: a
// process that never shows Traditional Chinese never reads the dictionaries.
void installTraditionalTable(std::function<TraditionalTable()> load);

// Simplified -> Traditional conversion of UTF-8 text with the installed
// table: the longest phrase at each place, else the character, then the
// regional variant. Characters without a Traditional form, ASCII and
// punctuation stay; the result has the same number of code points; invalid
// UTF-8 bytes pass through unchanged.
std::string totraditional(std::string_view utf8);

// Whether an available table is installed.
bool traditionalAvailable();

}  // namespace zavik::i18n
