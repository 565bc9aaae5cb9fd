// The INI document against a plain reference reading of the same rules: the
// sections, their keys in order and every value must agree, and lookups in
// any letter case must find what sections() and entries() list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "util/ini_document.h"
#include "util/text.h"

namespace {

using zavik::util::equalsNoCase;
using zavik::util::IniDocument;
using zavik::util::trim;

struct RefSection {
  std::string name;
  std::vector<IniDocument::Entry> entries;
};

// The parsing rules of ini_document.h, read line by line with linear
// searches: slow, but too simple to share a fault with the indexed parser.
std::vector<RefSection> referenceParse(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.push_back(text.substr(start));

  std::vector<RefSection> sections;
  RefSection* current = nullptr;
  for (std::string_view raw : lines) {
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      const std::string_view name = trim(line.substr(1, line.size() - 2));
      current = nullptr;
      for (auto& s : sections)
        if (equalsNoCase(s.name, name)) current = &s;
      if (current == nullptr) current = &sections.emplace_back(RefSection{std::string(name), {}});
      continue;
    }
    const std::size_t eq = line.find('=');
    if (current == nullptr || eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    if (key.empty()) continue;
    bool seen = false;
    for (const auto& e : current->entries) seen = seen || equalsNoCase(e.first, key);
    if (!seen) current->entries.emplace_back(std::string(key), std::string(trim(line.substr(eq + 1))));
  }
  return sections;
}

std::string flipCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void checkAgainst(const IniDocument& doc, const std::vector<RefSection>& ref) {
  const std::vector<std::string> names = doc.sectionNames();
  FUZZ_CHECK(names.size() == ref.size());
  FUZZ_CHECK(doc.empty() == ref.empty());
  for (std::size_t i = 0; i < ref.size(); ++i) {
    const RefSection& section = ref[i];
    FUZZ_CHECK(names[i] == section.name);
    FUZZ_CHECK(doc.hasSection(flipCase(section.name)));
    const auto entries = doc.entries(section.name);
    const auto keys = doc.keys(flipCase(section.name));
    FUZZ_CHECK(entries == section.entries);
    FUZZ_CHECK(keys.size() == entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
      FUZZ_CHECK(keys[k] == entries[k].first);
      FUZZ_CHECK(doc.value(section.name, entries[k].first, "\x01") == entries[k].second);
      FUZZ_CHECK(doc.value(flipCase(section.name), flipCase(entries[k].first)) == entries[k].second);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const IniDocument doc = IniDocument::parse(text);
  const std::vector<RefSection> ref = referenceParse(text);
  checkAgainst(doc, ref);

  // A copy answers from its own text, even once the original is gone.
  IniDocument copy;
  {
    const IniDocument original = IniDocument::parse(std::string(text));
    copy = original;
  }
  checkAgainst(copy, ref);

  // Lookups of what is not there give the default.
  FUZZ_CHECK(doc.value("\x7f no such section", "k", "def") == "def");
  for (const RefSection& section : ref) FUZZ_CHECK(doc.value(section.name, "", "def") == "def");
  return 0;
}
