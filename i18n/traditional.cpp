/*
 * Converts Simplified Chinese UTF-8 to Traditional with a process-wide table. Each installation is
 * kept for the whole run in a vector and published through an atomic pointer. Readers load that
 * pointer, and a lazily installed table is built once through call_once. At each position,
 * conversion takes the longest matching phrase, else one character mapped and then given its
 * regional variant, else one invalid byte copied unchanged. The locale helpers pick a regional
 * variant from an environment-style lookup.
 */
#include "i18n/traditional.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "util/utf8.h"

namespace zavik::i18n {

namespace {

// The number of characters of a well-formed UTF-8 text; 0 for any other.
std::size_t wellFormedLength(std::string_view utf8) {
  std::size_t n = 0;
  while (!utf8.empty()) {
    const util::Utf8Char d = util::decodeUtf8(utf8);
    if (d.length == 0) return 0;
    ++n;
    utf8.remove_prefix(d.length);
  }
  return n;
}

// An installed table, made at the first use when it comes from a loader.
struct Installed {
  std::once_flag once;
  std::function<TraditionalTable()> load;
  TraditionalTable table;

  // Runs load at most once through std::call_once, then drops the loader; an eagerly installed
  // table has no loader and is returned as it was set.
  const TraditionalTable& get() {
    std::call_once(once, [this] {
      if (load) table = load();
      load = nullptr;
    });
    return table;
  }
};

// Installed tables are kept for the life of the process: a text converted
// on another thread may still be reading the previous one.
std::atomic<Installed*> installed{nullptr};

void install(std::unique_ptr<Installed> next) {
  static std::mutex mutex;
  static std::vector<std::unique_ptr<Installed>> kept;
  std::lock_guard lock(mutex);
  kept.push_back(std::move(next));
  // The release store pairs with the acquire load in sharedTable, so a reader sees the entry fully
  // built.
  installed.store(kept.back().get(), std::memory_order_release);
}

const TraditionalTable& sharedTable() {
  // With nothing installed, conversions use this empty, unavailable table and return texts
  // unchanged.
  static const TraditionalTable none;
  Installed* t = installed.load(std::memory_order_acquire);
  return t ? t->get() : none;
}

bool localeIs(std::string_view territory, std::string_view locale) {
  // language_territory, then an optional .codeset and @modifier
  const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  return name.size() == 5 && name.substr(0, 3) == "zh_" && name.substr(3) == territory;
}

}  // namespace

TraditionalVariant traditionalVariantOfLocale(std::string_view locale) {
  if (localeIs("TW", locale)) return TraditionalVariant::Taiwan;
  if (localeIs("HK", locale) || localeIs("MO", locale)) return TraditionalVariant::HongKong;
  return TraditionalVariant::Standard;
}

std::string messagesLocale(const std::function<const char*(const char*)>& getenv) {
  // Checked in this order, so a non-empty LC_ALL wins over the other two.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

TraditionalTable::TraditionalTable(std::unordered_map<char32_t, char32_t> characters,
                                   PhraseTable phrases, std::unordered_map<char32_t, char32_t> variants)
    : characters_(std::move(characters)), phrases_(std::move(phrases)), variants_(std::move(variants)) {
  // Keeps only phrases that pass the checks; each kept phrase raises longestPhraseFrom_ for its
  // first code point, so a three-character phrase starting with X makes that entry at least 3.
  std::erase_if(phrases_, [this](const auto& entry) {
    const std::size_t length = wellFormedLength(entry.first);
    if (length == 0 || length != wellFormedLength(entry.second) || length > kLongestPhrase) return true;
    std::uint8_t& longest = longestPhraseFrom_[util::decodeUtf8(entry.first).cp];
    longest = std::max(longest, static_cast<std::uint8_t>(length));
    return false;
  });
}

char32_t TraditionalTable::variant(char32_t cp) const {
  const auto it = variants_.find(cp);
  return it == variants_.end() ? cp : it->second;
}

char32_t TraditionalTable::map(char32_t cp) const {
  const auto it = characters_.find(cp);
  return variant(it == characters_.end() ? cp : it->second);
}

const std::string* TraditionalTable::phraseAt(std::string_view text, std::size_t& length) const {
  const util::Utf8Char first = util::decodeUtf8(text);
  const auto longest = longestPhraseFrom_.find(first.cp);
  if (first.length == 0 || longest == longestPhraseFrom_.end()) return nullptr;
  // The byte ends of the first characters, as many as the longest phrase.
  std::array<std::size_t, kLongestPhrase> ends{first.length};
  std::size_t count = 1;
  while (count < longest->second) {
    const util::Utf8Char next = util::decodeUtf8(text.substr(ends[count - 1]));
    if (next.length == 0) break;
    ends[count] = ends[count - 1] + next.length;
    ++count;
  }
  // Tries the longest prefix first, down to a single character.
  while (count > 0) {
    const std::size_t end = ends[--count];
    const auto it = phrases_.find(text.substr(0, end));
    if (it != phrases_.end()) {
      length = end;
      return &it->second;
    }
  }
  return nullptr;
}

std::string TraditionalTable::convert(std::string_view utf8) const {
  if (!available()) return std::string(utf8);
  std::string out;
  // A size guess: the input bytes plus an eighth, since forms of equal character count may differ
  // in bytes.
  out.reserve(utf8.size() + utf8.size() / 8);
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::string_view rest = utf8.substr(i);
    std::size_t length = 0;
    if (const std::string* phrase = phraseAt(rest, length)) {
      // Phrase values also get the regional variant for each character, as single characters do
      // through map.
      for (std::string_view p = *phrase; !p.empty();) {
        const util::Utf8Char d = util::decodeUtf8(p);  // well-formed: checked when made
        util::appendUtf8(variant(d.cp), out);
        p.remove_prefix(d.length);
      }
      i += length;
      continue;
    }
    const util::Utf8Char d = util::decodeUtf8(rest);
    if (d.length == 0) {
      out.push_back(utf8[i]);  // not UTF-8: keep the byte as it is
      ++i;
      continue;
    }
    const char32_t to = map(d.cp);
    if (to == d.cp) {
      // An unchanged character is copied as its original bytes, not re-encoded.
      out.append(rest.substr(0, d.length));
    } else {
      util::appendUtf8(to, out);
    }
    i += d.length;
  }
  return out;
}

void installTraditionalTable(TraditionalTable table) {
  auto next = std::make_unique<Installed>();
  next->table = std::move(table);
  install(std::move(next));
}

// Lazy install: load runs on the first sharedTable() call that reaches Installed::get, on whatever
// thread that is.
void installTraditionalTable(std::function<TraditionalTable()> load) {
  auto next = std::make_unique<Installed>();
  next->load = std::move(load);
  install(std::move(next));
}

std::string totraditional(std::string_view utf8) { return sharedTable().convert(utf8); }

bool traditionalAvailable() { return sharedTable().available(); }

}  // namespace zavik::i18n
