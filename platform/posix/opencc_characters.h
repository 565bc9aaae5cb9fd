#pragma once
// Reads the system's Simplified -> Traditional character dictionary (OpenCC's
// STCharacters, from Debian's opencc data) into a plain code point table:
// one-character entries only, first candidate of each.
#include <string>
#include <unordered_map>

namespace zavik::platform::posix {

inline constexpr const char* kSTCharactersPath = "/usr/share/opencc/STCharacters.ocd2";

// Never throws: a missing, unreadable or damaged file gives an empty table.
std::unordered_map<char32_t, char32_t> loadOpenccCharacters(const std::string& path = kSTCharactersPath);

}  // namespace zavik::platform::posix
