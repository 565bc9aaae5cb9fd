#include "platform/posix/opencc_characters.h"

#include <opencc/DictEntry.hpp>
#include <opencc/Lexicon.hpp>
#include <opencc/MarisaDict.hpp>

#include <cstdio>

#include "util/utf8.h"

namespace zavik::platform::posix {

namespace {

// The code point of a text made of exactly one UTF-8 character, else 0.
char32_t singleCodePoint(std::string_view s) {
  const util::Utf8Char c = util::decodeUtf8(s);
  return (c.length != 0 && c.length == s.size()) ? c.cp : 0;
}

}  // namespace

std::unordered_map<char32_t, char32_t> loadOpenccCharacters(const std::string& path) {
  std::unordered_map<char32_t, char32_t> table;
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) return table;
  try {
    const opencc::MarisaDictPtr dict = opencc::MarisaDict::NewFromFile(fp);
    std::fclose(fp);
    fp = nullptr;
    for (const auto& entry : *dict->GetLexicon()) {
      if (entry->NumValues() == 0) continue;
      const char32_t from = singleCodePoint(entry->Key());
      const char32_t to = singleCodePoint(entry->Values().front());
      // Only one-character to one-character entries keep the length rule.
      if (from == 0 || to == 0) continue;
      table.emplace(from, to);
    }
  } catch (...) {
    // opencc::Exception does not derive from std::exception; a damaged or
    // foreign file gives no table instead of failing display.
    if (fp != nullptr) std::fclose(fp);
    table.clear();
  }
  return table;
}

}  // namespace zavik::platform::posix
