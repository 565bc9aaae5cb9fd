#pragma once
// The simulated machine's browser: its URL cache, the cookie files of the
// user's cookies folder, and scripted failures of each step.
//
// The enumeration reads the entries as they were when it started, so
// deleting entries while enumerating (what the client does) visits each
// entry once. The system's two-call read of an entry (ask for its size,
// answered with kUrlCacheInsufficientBuffer, then read it) happens inside
// the backend; only the end of the list and real failures reach the caller.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/browser_cache.h"

namespace zavik::platform::sim {

class SimBrowserCache : public BrowserCache {
 public:
  // Where the machine keeps the user's cookie files.
  static constexpr const char* kCookiesFolder = "C:\\Users\\player\\AppData\\Roaming\\Microsoft\\Windows\\Cookies";

  struct CacheEntry {
    std::string url;
    std::uint32_t size = 0;  // bytes of the entry's information
  };

  bool endSession() override;
  std::optional<std::string> cookiesFolder() override { return cookiesFolder_; }
  bool deleteFiles(const std::string& pattern) override;
  UrlCacheEntry firstUrlCacheEntry() override;
  UrlCacheEntry nextUrlCacheEntry() override;
  int deleteUrlCacheEntry(const std::string& url) override;

  // ---- The machine ----
  std::vector<CacheEntry> urlCache;
  // Full paths of the files on the machine (the cookie files among them).
  std::vector<std::string> files;
  // Entries another program holds open: deleting them fails with 32.
  std::set<std::string> inUse;
  void setCookiesFolder(std::optional<std::string> folder) { cookiesFolder_ = std::move(folder); }
  // A file in the cookies folder.
  void addCookieFile(const std::string& name) {
    if (cookiesFolder_) files.push_back(*cookiesFolder_ + "\\" + name);
  }
  std::vector<std::string> cookieFiles() const;

  // ---- Scripted failures ----
  bool refuseEndSession = false;
  bool failFileDeletion = false;
  // The step of every later enumeration (0 = the first answer) that fails
  // with the given error instead of answering.
  struct EnumerationFailure {
    int step;
    int error;
  };
  std::optional<EnumerationFailure> enumerationFailure;

  // ---- What happened ----
  int sessionsEnded = 0;
  std::vector<std::string> deletedPatterns;  // every deleteFiles asked for
  std::vector<std::string> deletedEntries;   // every URL-cache entry that went

 private:
  UrlCacheEntry step();

  std::optional<std::string> cookiesFolder_{kCookiesFolder};
  std::vector<std::string> listing_;  // the entries when the enumeration started
  std::size_t position_ = 0;
  int step_ = 0;
};

}  // namespace zavik::platform::sim
