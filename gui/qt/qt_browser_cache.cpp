/*
 * Turns the browser-cache calls into requests to the embedded browser's host: each accepted call
 * sends one web::Kind through request_, and calls naming another folder or entry are refused.
 */
#include "gui/qt/qt_browser_cache.h"

namespace zavik::gui {
namespace {

constexpr int kNotFound = 2;

}  // namespace

bool QtBrowserCache::endSession() {
  request_(web::Kind::EndSession);
  return true;
}

std::optional<std::string> QtBrowserCache::cookiesFolder() {
  if (storage_.isEmpty()) return std::nullopt;
  return storage_.toStdString();
}

bool QtBrowserCache::deleteFiles(const std::string& pattern) {
  const auto folder = cookiesFolder();
  // A storage folder of "/p" accepts only "/p\*.txt"; without a storage folder every pattern is
  // refused.
  if (!folder || pattern != *folder + "\\*.txt") return false;
  request_(web::Kind::ClearCookies);
  return true;
}

platform::UrlCacheEntry QtBrowserCache::firstUrlCacheEntry() { return {0, cacheEntryName()}; }

platform::UrlCacheEntry QtBrowserCache::nextUrlCacheEntry() { return {platform::kUrlCacheNoMoreItems, {}}; }

int QtBrowserCache::deleteUrlCacheEntry(const std::string& url) {
  if (url != cacheEntryName()) return kNotFound;
  request_(web::Kind::ClearHttpCache);
  return 0;
}

}  // namespace zavik::gui
