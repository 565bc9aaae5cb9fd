// The browser-cache port on the web view host's profile: the whole HTTP
// cache as one entry, the cookie store behind the "*.txt" files of its
// storage folder, and nothing asked of the host outside that folder.
#include "gui/qt/qt_browser_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace zavik::gui {
namespace {

TEST(QtBrowserCache, CleansItsOwnProfileAndNothingElse) {
  std::vector<web::Kind> asked;
  QtBrowserCache browser(QStringLiteral("/home/u/.local/share/zavik/webview"),
                         QStringLiteral("/home/u/.cache/zavik/webview"), [&](web::Kind k) { asked.push_back(k); });

  EXPECT_TRUE(browser.endSession());
  const auto folder = browser.cookiesFolder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, "/home/u/.local/share/zavik/webview");
  EXPECT_TRUE(browser.deleteFiles(*folder + "\\*.txt"));
  EXPECT_FALSE(browser.deleteFiles("/home\\*.txt"));
  EXPECT_FALSE(browser.deleteFiles(*folder + "\\*"));

  const platform::UrlCacheEntry first = browser.firstUrlCacheEntry();
  EXPECT_EQ(first.error, 0);
  EXPECT_EQ(first.url, "cache:/home/u/.cache/zavik/webview");
  EXPECT_EQ(browser.nextUrlCacheEntry().error, platform::kUrlCacheNoMoreItems);
  EXPECT_EQ(browser.deleteUrlCacheEntry(first.url), 0);
  EXPECT_NE(browser.deleteUrlCacheEntry("http://example.cn/"), 0);
  // One request per accepted call, none for the refused ones.
  EXPECT_EQ(asked, (std::vector<web::Kind>{web::Kind::EndSession, web::Kind::ClearCookies, web::Kind::ClearHttpCache}));
}

}  // namespace
}  // namespace zavik::gui
