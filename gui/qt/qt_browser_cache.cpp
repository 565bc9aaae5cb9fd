#include "gui/qt/qt_browser_cache.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace zavik::gui {
namespace {

constexpr int kNotFound = 2;

}  // namespace

QWebEngineProfile* QtBrowserCache::profile() {
  if (!profile_) profile_ = QWebEngineProfile::defaultProfile();
  return profile_;
}

bool QtBrowserCache::endSession() {
  profile()->cookieStore()->deleteSessionCookies();
  return true;
}

std::optional<std::string> QtBrowserCache::cookiesFolder() {
  const QString folder = profile()->persistentStoragePath();
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

bool QtBrowserCache::deleteFiles(const std::string& pattern) {
  const auto folder = cookiesFolder();
  if (!folder || pattern != *folder + "\\*.txt") return false;
  profile()->cookieStore()->deleteAllCookies();
  return true;
}

std::string QtBrowserCache::cacheEntryName() { return "cache:" + profile()->cachePath().toStdString(); }

platform::UrlCacheEntry QtBrowserCache::firstUrlCacheEntry() { return {0, cacheEntryName()}; }

platform::UrlCacheEntry QtBrowserCache::nextUrlCacheEntry() { return {platform::kUrlCacheNoMoreItems, {}}; }

int QtBrowserCache::deleteUrlCacheEntry(const std::string& url) {
  if (url != cacheEntryName()) return kNotFound;
  profile()->clearHttpCache();
  return 0;
}

}  // namespace zavik::gui
