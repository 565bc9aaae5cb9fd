/*
 * Plays the browser for the client's cleaning. Files are full paths in a list that pattern
 * deletion filters. The URL cache is enumerated from a snapshot taken at the first call. Each call
 * records what it did for assertions.
 */
#include "platform/sim/sim_browser_cache.h"

#include <algorithm>
#include <string_view>

namespace zavik::platform::sim {
namespace {

constexpr int kSharingViolation = 32;
constexpr int kFileNotFound = 2;

// A file name against a pattern whose '*' stands for any run of characters
// (letters compared without regard to case, as the Windows file system does).
bool matches(std::string_view name, std::string_view pattern) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  // This is a backtracking match: star keeps the last '*' and resume the name position it covers
  // up to; on a mismatch the star takes one more character. For example, 'a.txt' against '*.txt'
  // first tries the star as empty, fails at 'a' against '.', then retries from n=1 and matches.
  std::size_t n = 0, p = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && lower(pattern[p]) == lower(name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool SimBrowserCache::endSession() {
  if (refuseEndSession) return false;
  ++sessionsEnded;
  return true;
}

bool SimBrowserCache::deleteFiles(const std::string& pattern) {
  deletedPatterns.push_back(pattern);
  if (failFileDeletion) return false;
  // A pattern without a folder deletes nothing and returns false, though it was already recorded.
  const std::size_t cut = pattern.rfind('\\');
  if (cut == std::string::npos) return false;
  const std::string folder = pattern.substr(0, cut + 1);
  const std::string_view filePattern = std::string_view(pattern).substr(cut + 1);
  // Only files directly in the folder go; the folder part is compared exactly, only the file part
  // ignores case.
  std::erase_if(files, [&](const std::string& path) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path.find('\\', folder.size()) == std::string::npos &&
           matches(std::string_view(path).substr(folder.size()), filePattern);
  });
  return true;
}

std::vector<std::string> SimBrowserCache::cookieFiles() const {
  std::vector<std::string> found;
  if (!cookiesFolder_) return found;
  const std::string folder = *cookiesFolder_ + "\\";
  for (const std::string& path : files)
    if (path.compare(0, folder.size(), folder) == 0) found.push_back(path.substr(folder.size()));
  return found;
}

UrlCacheEntry SimBrowserCache::firstUrlCacheEntry() {
  listing_.clear();
  for (const CacheEntry& e : urlCache) listing_.push_back(e.url);
  position_ = 0;
  step_ = 0;
  return step();
}

UrlCacheEntry SimBrowserCache::nextUrlCacheEntry() { return step(); }

UrlCacheEntry SimBrowserCache::step() {
  const int current = step_++;
  // step_ counts every answer, failed ones too, so a failure at step 2 replaces the third answer
  // of each enumeration.
  if (enumerationFailure && enumerationFailure->step == current) return {enumerationFailure->error, {}};
  // Entries deleted since the enumeration started are not answered.
  while (position_ < listing_.size()) {
    const std::string& url = listing_[position_++];
    if (std::any_of(urlCache.begin(), urlCache.end(), [&](const CacheEntry& e) { return e.url == url; }))
      return {0, url};
  }
  return {kUrlCacheNoMoreItems, {}};
}

int SimBrowserCache::deleteUrlCacheEntry(const std::string& url) {
  // The held-entry check comes first, so such an entry stays and is not recorded as deleted.
  if (inUse.contains(url)) return kSharingViolation;
  const auto gone = std::erase_if(urlCache, [&](const CacheEntry& e) { return e.url == url; });
  if (gone == 0) return kFileNotFound;
  deletedEntries.push_back(url);
  return 0;
}

}  // namespace zavik::platform::sim
