#pragma once
// The browser-cache port on the client's own embedded browser: the web
// engine profile of its web view host (web_host_client.h). The line change
// wipes that browser's traces, not those of the desktop's browsers.
//
// - endSession: the profile's session cookies go.
// - cookiesFolder: the profile's storage folder. The profile keeps its
//   cookies in one store, not in files: deleteFiles on "*.txt" of that folder
//   deletes all its cookies; a pattern in any other folder is refused.
// - URL cache: the web engine clears its HTTP cache only as a whole, so the
//   enumeration lists one entry ("cache:" and the profile's cache folder)
//   that stands for all of it; deleting that entry clears the cache.
// Each call returns once the request is on its way to the host (the engine
// finishes clearing in the background). While no host runs there is nothing
// to clear: its profile keeps cookies and cache in memory only.
#include <QString>
#include <functional>

#include "gui/qt/web_protocol.h"
#include "platform/browser_cache.h"

namespace zavik::gui {

class QtBrowserCache final : public platform::BrowserCache {
 public:
  // The host profile's folders, and where the requests go (EndSession,
  // ClearCookies, ClearHttpCache).
  QtBrowserCache(QString storageFolder, QString cacheFolder, std::function<void(web::Kind)> request)
      : storage_(std::move(storageFolder)), cache_(std::move(cacheFolder)), request_(std::move(request)) {}

  bool endSession() override;
  std::optional<std::string> cookiesFolder() override;
  bool deleteFiles(const std::string& pattern) override;
  platform::UrlCacheEntry firstUrlCacheEntry() override;
  platform::UrlCacheEntry nextUrlCacheEntry() override;
  int deleteUrlCacheEntry(const std::string& url) override;

 private:
  std::string cacheEntryName() const { return "cache:" + cache_.toStdString(); }

  QString storage_;
  QString cache_;
  std::function<void(web::Kind)> request_;
};

}  // namespace zavik::gui
