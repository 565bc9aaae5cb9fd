#pragma once
// Reads the system's OpenCC dictionaries (Debian's opencc data) into plain
// tables, first candidate of each entry.
#include <string>
#include <unordered_map>

#include "i18n/traditional.h"

namespace zavik::platform::posix {

inline constexpr const char* kOpenccDirectory = "/usr/share/opencc";
inline constexpr const char* kSTCharactersPath = "/usr/share/opencc/STCharacters.ocd2";

// The one-character to one-character entries of a dictionary such as
// STCharacters or TWVariants, as code points. Never throws: a missing,
// unreadable or damaged file gives an empty table.
std::unordered_map<char32_t, char32_t> loadOpenccCharacters(const std::string& path = kSTCharactersPath);

// Every entry of a dictionary such as STPhrases, as UTF-8 texts, whatever
// their lengths. Never throws: a missing, unreadable or damaged file gives
// an empty table.
i18n::PhraseTable loadOpenccPhrases(const std::string& path);

}  // namespace zavik::platform::posix
