#include "i18n/traditional.h"

#include <opencc/DictEntry.hpp>
#include <opencc/Lexicon.hpp>
#include <opencc/MarisaDict.hpp>

#include <cstdio>
#include <memory>

namespace zavik::i18n {

namespace {

// One well-formed UTF-8 sequence at the front of s: its code point and byte
// length, or length 0 when the bytes there are not valid UTF-8 (stray
// continuation, truncated, overlong, surrogate, above U+10FFFF).
struct Decoded {
  char32_t cp = 0;
  std::size_t len = 0;
};

Decoded decodeOne(std::string_view s) {
  if (s.empty()) return {};
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {};
  }
  if (s.size() < len) return {};
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, len};
}

void encode(char32_t cp, std::string& out) {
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

// The code point of a text made of exactly one UTF-8 character, else 0.
char32_t singleCodePoint(std::string_view s) {
  const Decoded d = decodeOne(s);
  return (d.len != 0 && d.len == s.size()) ? d.cp : 0;
}

const TraditionalTable& sharedTable() {
  // Function-local static: loaded once, safely, by whichever thread asks first.
  static const TraditionalTable table = TraditionalTable::load(kSTCharactersPath);
  return table;
}

}  // namespace

TraditionalTable TraditionalTable::load(const std::string& path) {
  TraditionalTable t;
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (fp == nullptr) return t;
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
      t.map_.emplace(from, to);
    }
    t.loaded_ = true;
  } catch (...) {
    // opencc::Exception does not derive from std::exception; a damaged or
    // foreign file leaves the table unavailable instead of failing display.
    if (fp != nullptr) std::fclose(fp);
    t.map_.clear();
    t.loaded_ = false;
  }
  return t;
}

char32_t TraditionalTable::map(char32_t cp) const {
  const auto it = map_.find(cp);
  return it == map_.end() ? cp : it->second;
}

std::string TraditionalTable::convert(std::string_view utf8) const {
  if (map_.empty()) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 8);
  std::size_t i = 0;
  while (i < utf8.size()) {
    const Decoded d = decodeOne(utf8.substr(i));
    if (d.len == 0) {
      out.push_back(utf8[i]);  // not UTF-8: keep the byte as it is
      ++i;
      continue;
    }
    const char32_t to = map(d.cp);
    if (to == d.cp) {
      out.append(utf8.substr(i, d.len));
    } else {
      encode(to, out);
    }
    i += d.len;
  }
  return out;
}

std::string totraditional(std::string_view utf8) { return sharedTable().convert(utf8); }

bool traditionalAvailable() { return sharedTable().available(); }

}  // namespace zavik::i18n
