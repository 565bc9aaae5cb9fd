#pragma once
// The browser-cache port on the client's own embedded browser: the web
// engine profile its web panels use (the default profile). The line change
// wipes that browser's traces, not those of the desktop's browsers.
//
// - endSession: the profile's session cookies go.
// - cookiesFolder: the profile's storage folder. The profile keeps its
//   cookies in one store, not in files: deleteFiles on "*.txt" of that folder
//   deletes all its cookies; a pattern in any other folder is refused.
// - URL cache: the web engine clears its HTTP cache only as a whole, so the
//   enumeration lists one entry ("cache:" and the profile's cache folder)
//   that stands for all of it; deleting that entry clears the cache.
// GUI thread only; each call returns once the engine has been asked (the
// engine finishes clearing in the background).
#include <QString>

#include "platform/browser_cache.h"

class QWebEngineProfile;

namespace zavik::gui {

class QtBrowserCache final : public platform::BrowserCache {
 public:
  // The profile to clean; null: the web engine's default profile, looked
  // up at first use.
  explicit QtBrowserCache(QWebEngineProfile* profile = nullptr) : profile_(profile) {}

  bool endSession() override;
  std::optional<std::string> cookiesFolder() override;
  bool deleteFiles(const std::string& pattern) override;
  platform::UrlCacheEntry firstUrlCacheEntry() override;
  platform::UrlCacheEntry nextUrlCacheEntry() override;
  int deleteUrlCacheEntry(const std::string& url) override;

 private:
  QWebEngineProfile* profile();
  std::string cacheEntryName();

  QWebEngineProfile* profile_;
};

}  // namespace zavik::gui
