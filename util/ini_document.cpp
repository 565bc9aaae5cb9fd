/*
 * Builds an IniDocument in one pass over its own copy of the text, then answers lookups from it.
 * parse records sections and entries as spans into that copy, and uses the section index and each
 * section's key index to merge repeated sections and drop repeated keys. The query methods locate
 * a section through find, which hashes the name without regard to case, and turn spans back into
 * strings only when a caller asks.
 */
#include "util/ini_document.h"

#include <cstring>

#include "util/line_splitter.h"
#include "util/text.h"

namespace zavik::util {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

IniDocument IniDocument::parse(std::string_view text) {
  IniDocument doc;
  // The text is copied before any view is taken, so every piece below lies inside text_ and spanOf
  // can measure it as an offset from text_.data().
  doc.text_.assign(text);
  std::string_view body = doc.text_;
  // Offsets still count from the start of text_, so after the three mark bytes the name of "[a]"
  // is stored at position 4.
  if (body.substr(0, kUtf8Bom.size()) == kUtf8Bom) body.remove_prefix(kUtf8Bom.size());

  Section* current = nullptr;  // nullptr: before the first section
  const auto sectionName = [&doc](std::size_t i) { return doc.view(doc.sections_[i].name); };
  LineSplitter lines(body);
  std::string_view raw;
  while (lines.next(raw)) {
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == ';') continue;

    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      const std::string_view name = trim(line.substr(1, line.size() - 2));
      const std::size_t fresh = doc.sections_.size();
      // If "[Lines]" is followed later by "[LINES]", both hash alike without case, so the second
      // call returns 0 rather than fresh, and its entries are appended to the first section.
      const std::size_t at = doc.sectionIndex_.findOrAdd(name, noCaseHash(name), fresh, sectionName);
      if (at == fresh) doc.sections_.push_back(Section{doc.spanOf(name), {}, {}});
      // Pointer into sections_ stays valid until the next push_back, which
      // only happens here, right before it is taken again.
      current = &doc.sections_[at];
      continue;
    }

    // Entries that come before the first section header are skipped here.
    if (current == nullptr) continue;
    // memchr finds the first "=", so "a=b=c" gives key "a" and value "b=c".
    const void* eq = std::memchr(line.data(), '=', line.size());
    if (eq == nullptr) continue;
    const std::size_t eqPos = static_cast<std::size_t>(static_cast<const char*>(eq) - line.data());
    const std::string_view key = trim(line.substr(0, eqPos));
    if (key.empty()) continue;
    auto& entries = current->entries;
    const std::size_t fresh = entries.size();
    const auto keyAt = [&doc, &entries](std::size_t i) { return doc.view(entries[i].key); };
    if (current->keyIndex.findOrAdd(key, noCaseHash(key), fresh, keyAt) != fresh) continue;  // first value wins
    // "k=" stores an empty value, which value() returns as "" and not as its default.
    entries.push_back(EntrySpan{doc.spanOf(key), doc.spanOf(trim(line.substr(eqPos + 1)))});
  }
  // Spans are positions rather than pointers, so they stay valid when doc is moved out or copied.
  return doc;
}

const IniDocument::Section* IniDocument::find(std::string_view section) const {
  const auto nameAt = [this](std::size_t i) { return view(sections_[i].name); };
  const std::size_t at = sectionIndex_.find(section, noCaseHash(section), nameAt);
  // Both an unknown name and an empty document, whose index has no slots, give nullptr.
  return at == NoCaseIndex::npos ? nullptr : &sections_[at];
}

std::vector<std::string> IniDocument::sectionNames() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const auto& s : sections_) names.emplace_back(view(s.name));
  return names;
}

bool IniDocument::hasSection(std::string_view section) const { return find(section) != nullptr; }

std::vector<std::string> IniDocument::keys(std::string_view section) const {
  std::vector<std::string> out;
  if (const Section* s = find(section)) {
    out.reserve(s->entries.size());
    for (const auto& e : s->entries) out.emplace_back(view(e.key));
  }
  return out;
}

std::vector<IniDocument::Entry> IniDocument::entries(std::string_view section) const {
  std::vector<Entry> out;
  if (const Section* s = find(section)) {
    out.reserve(s->entries.size());
    for (const auto& e : s->entries) out.push_back(entryAt(e));
  }
  return out;
}

// The default is returned when either the section or the key is missing.
std::string IniDocument::value(std::string_view section, std::string_view key, std::string_view def) const {
  if (const Section* s = find(section)) {
    const auto keyAt = [this, s](std::size_t i) { return view(s->entries[i].key); };
    const std::size_t at = s->keyIndex.find(key, noCaseHash(key), keyAt);
    if (at != NoCaseIndex::npos) return std::string(view(s->entries[at].value));
  }
  return std::string(def);
}

}  // namespace zavik::util
