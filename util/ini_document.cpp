#include "util/ini_document.h"

#include "util/text.h"

namespace zavik::util {

namespace {


}  // namespace

std::size_t IniDocument::NoCaseHash::operator()(std::string_view s) const noexcept {
  // FNV-1a over the lower-cased bytes.
  std::size_t h = 14695981039346656037ull;
  for (char c : s) {
    h ^= static_cast<unsigned char>(asciiLower(c));
    h *= 1099511628211ull;
  }
  return h;
}

bool IniDocument::NoCaseEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return equalsNoCase(a, b);
}

IniDocument IniDocument::parse(std::string_view text) {
  IniDocument doc;
  Section* current = nullptr;  // nullptr: before the first section
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;

    if (line.empty() || line.front() == ';') continue;

    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      const std::string_view name = trim(line.substr(1, line.size() - 2));
      auto it = doc.sectionIndex_.find(name);
      if (it == doc.sectionIndex_.end()) {
        it = doc.sectionIndex_.emplace(std::string(name), doc.sections_.size()).first;
        doc.sections_.push_back(Section{std::string(name), {}, {}});
      }
      // Pointer into sections_ stays valid until the next push_back, which
      // only happens here, right before it is taken again.
      current = &doc.sections_[it->second];
      continue;
    }

    if (current == nullptr) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    if (key.empty()) continue;
    if (current->keyIndex.find(key) != current->keyIndex.end()) continue;  // first value wins
    current->keyIndex.emplace(std::string(key), current->entries.size());
    current->entries.emplace_back(std::string(key), std::string(trim(line.substr(eq + 1))));
  }
  return doc;
}

const IniDocument::Section* IniDocument::find(std::string_view section) const {
  const auto it = sectionIndex_.find(section);
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

std::vector<std::string> IniDocument::sectionNames() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

bool IniDocument::hasSection(std::string_view section) const { return find(section) != nullptr; }

std::vector<std::string> IniDocument::keys(std::string_view section) const {
  std::vector<std::string> out;
  if (const Section* s = find(section)) {
    out.reserve(s->entries.size());
    for (const auto& e : s->entries) out.push_back(e.first);
  }
  return out;
}

std::vector<IniDocument::Entry> IniDocument::entries(std::string_view section) const {
  const Section* s = find(section);
  return s ? s->entries : std::vector<Entry>{};
}

std::string IniDocument::value(std::string_view section, std::string_view key, std::string_view def) const {
  if (const Section* s = find(section)) {
    const auto it = s->keyIndex.find(key);
    if (it != s->keyIndex.end()) return s->entries[it->second].second;
  }
  return std::string(def);
}

}  // namespace zavik::util
