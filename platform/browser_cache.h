#pragma once
// Browser-cache port: what the line change needs to wipe the browser's traces
// of the previous line (its session, its cookie files, its URL cache).
//
// Everything is called on the GUI thread and returns when done; nothing waits
// on the network.
#include <optional>
#include <string>

namespace zavik::platform {

// Result codes of the URL-cache enumeration (the Windows numbering).
inline constexpr int kUrlCacheInsufficientBuffer = 122;  // the entry is larger than the buffer offered
inline constexpr int kUrlCacheNoMoreItems = 259;          // the enumeration reached its end

// One step of the URL-cache enumeration: an entry's source address, or an
// error. kUrlCacheNoMoreItems ends the enumeration normally (also as the
// first answer, when the cache is empty); every other error is a failure.
struct UrlCacheEntry {
  int error = 0;
  std::string url;
};

class BrowserCache {
 public:
  virtual ~BrowserCache() = default;

  // Ends the browser session of this user: session cookies and cached
  // credentials are forgotten. False when the browser refused.
  virtual bool endSession() = 0;

  // The folder that holds the current user's cookie files; nothing when the
  // system cannot name it.
  virtual std::optional<std::string> cookiesFolder() = 0;
  // Deletes, without asking, the files that `pattern` names: a folder, a
  // backslash and a file pattern whose `*` stands for any run of characters
  // ("<folder>\*.txt"). True when the operation ran (also when no file
  // matched); false when it failed.
  virtual bool deleteFiles(const std::string& pattern) = 0;

  // Enumerates the URL cache: firstUrlCacheEntry starts a new enumeration,
  // nextUrlCacheEntry goes on with it. A backend that cannot list single
  // entries (a browser that only clears its cache whole) lists one entry
  // standing for the whole cache.
  virtual UrlCacheEntry firstUrlCacheEntry() = 0;
  virtual UrlCacheEntry nextUrlCacheEntry() = 0;
  // Deletes the entry with this source address: 0, or an error code (an
  // entry in use by another program cannot go).
  virtual int deleteUrlCacheEntry(const std::string& url) = 0;
};

}  // namespace zavik::platform
