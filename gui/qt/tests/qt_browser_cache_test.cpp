// The browser-cache port on a web engine profile: the whole HTTP cache as
// one entry, the cookie store behind the "*.txt" files of its storage
// folder, and nothing deleted outside that folder.
#include "gui/qt/qt_browser_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QWebEngineProfile>

namespace zavik::gui {
namespace {

TEST(QtBrowserCache, CleansItsOwnProfileAndNothingElse) {
  // Chromium's sandbox cannot run as root (as in the client's own start).
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QTemporaryDir storage;
  ASSERT_TRUE(storage.isValid());
  QWebEngineProfile profile(QStringLiteral("zavik-browser-cache-test"));
  profile.setPersistentStoragePath(storage.path());
  profile.setCachePath(storage.filePath(QStringLiteral("cache")));
  QtBrowserCache browser(&profile);

  EXPECT_TRUE(browser.endSession());
  const auto folder = browser.cookiesFolder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, storage.path().toStdString());
  EXPECT_TRUE(browser.deleteFiles(*folder + "\\*.txt"));
  EXPECT_FALSE(browser.deleteFiles("/home\\*.txt"));
  EXPECT_FALSE(browser.deleteFiles(*folder + "\\*"));

  const platform::UrlCacheEntry first = browser.firstUrlCacheEntry();
  EXPECT_EQ(first.error, 0);
  EXPECT_EQ(first.url, "cache:" + storage.filePath(QStringLiteral("cache")).toStdString());
  EXPECT_EQ(browser.nextUrlCacheEntry().error, platform::kUrlCacheNoMoreItems);
  EXPECT_EQ(browser.deleteUrlCacheEntry(first.url), 0);
  EXPECT_NE(browser.deleteUrlCacheEntry("http://example.cn/"), 0);
}

}  // namespace
}  // namespace zavik::gui
