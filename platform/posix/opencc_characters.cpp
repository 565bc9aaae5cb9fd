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

// Calls add(key, first candidate) for each entry of the dictionary at path,
// after table.reserve(entries); false when the file is missing, unreadable or
// damaged.
template <typename Table, typename Add>
bool readDictionary(const std::string& path, Table& table, Add add) {
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) return false;
  try {
    const opencc::MarisaDictPtr dict = opencc::MarisaDict::NewFromFile(fp);
    std::fclose(fp);
    fp = nullptr;
    const opencc::LexiconPtr lexicon = dict->GetLexicon();
    table.reserve(lexicon->Length());
    for (const auto& entry : *lexicon) {
      if (entry->NumValues() != 0) add(entry->Key(), entry->Values().front());
    }
    return true;
  } catch (...) {
    // opencc::Exception does not derive from std::exception; a damaged or
    // foreign file gives no table instead of failing display.
    if (fp != nullptr) std::fclose(fp);
    return false;
  }
}

}  // namespace

std::unordered_map<char32_t, char32_t> loadOpenccCharacters(const std::string& path) {
  std::unordered_map<char32_t, char32_t> table;
  const bool read = readDictionary(path, table, [&table](const std::string& key, const std::string& value) {
    const char32_t from = singleCodePoint(key);
    const char32_t to = singleCodePoint(value);
    // Only one-character to one-character entries keep the length rule.
    if (from != 0 && to != 0) table.emplace(from, to);
  });
  if (!read) table.clear();
  return table;
}

i18n::PhraseTable loadOpenccPhrases(const std::string& path) {
  i18n::PhraseTable table;
  const bool read =
      readDictionary(path, table, [&table](const std::string& key, const std::string& value) { table.emplace(key, value); });
  if (!read) table.clear();
  return table;
}

}  // namespace zavik::platform::posix
