#include "i18n/traditional.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "util/utf8.h"

namespace zavik::i18n {

namespace {

// Installed tables are kept for the life of the process: a text converted
// on another thread may still be reading the previous one.
std::atomic<const TraditionalTable*> installed{nullptr};

const TraditionalTable& sharedTable() {
  static const TraditionalTable none;
  const TraditionalTable* t = installed.load(std::memory_order_acquire);
  return t ? *t : none;
}

}  // namespace

void installTraditionalTable(TraditionalTable table) {
  static std::mutex mutex;
  static std::vector<std::unique_ptr<const TraditionalTable>> kept;
  std::lock_guard lock(mutex);
  kept.push_back(std::make_unique<const TraditionalTable>(std::move(table)));
  installed.store(kept.back().get(), std::memory_order_release);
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
    const util::Utf8Char d = util::decodeUtf8(utf8.substr(i));
    if (d.length == 0) {
      out.push_back(utf8[i]);  // not UTF-8: keep the byte as it is
      ++i;
      continue;
    }
    const char32_t to = map(d.cp);
    if (to == d.cp) {
      out.append(utf8.substr(i, d.length));
    } else {
      util::appendUtf8(to, out);
    }
    i += d.length;
  }
  return out;
}

std::string totraditional(std::string_view utf8) { return sharedTable().convert(utf8); }

bool traditionalAvailable() { return sharedTable().available(); }

}  // namespace zavik::i18n
