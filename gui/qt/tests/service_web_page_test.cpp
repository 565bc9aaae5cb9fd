// The web views' page: http and https addresses open; any other scheme is
// refused and logged with its scheme and host only (never the path or the
// query, which may carry the session's token), and unknown schemes are
// never handed to the desktop.
#include "gui/qt/service_web_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QWebEngineSettings>
#include <mutex>

namespace zavik::gui {
namespace {

struct Lines : platform::Log {
  void write(platform::LogLevel, std::string_view, std::string_view text) override {
    std::lock_guard lock(mutex);
    all.push_back(std::string(text));
  }
  std::mutex mutex;
  std::vector<std::string> all;
};

// The navigation decision, called as the engine calls it.
struct Page : ServiceWebPage {
  using ServiceWebPage::acceptNavigationRequest;
};

TEST(ServiceWebPage, OpensHttpAndHttpsOnlyAndLogsTheRest) {
  // Chromium's sandbox cannot run as root (as in the client's own start).
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  Lines log;
  ServiceWebPage::setLog(&log);
  Page page;
  EXPECT_EQ(page.settings()->unknownUrlSchemePolicy(), QWebEngineSettings::DisallowUnknownUrlSchemes);
  struct Row {
    const char* url;
    bool opens;
    const char* logged;
  };
  const Row rows[] = {
      {"http://127.0.0.1:8000/banner?token=secret", true, nullptr},
      {"HTTPS://service.example.cn/pay", true, nullptr},
      {"about:blank", true, nullptr},
      {"file:///etc/shadow", false, "a link to file: was refused: the web views open http and https only"},
      {"tencent://message/?uin=1&token=secret", false,
       "a link to tencent://message was refused: the web views open http and https only"},
      {"javascript:alert(1)", false, "a link to javascript: was refused"},
      {"ftp://files.example.cn/a", false, "a link to ftp://files.example.cn was refused"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    log.all.clear();
    const QUrl url(QString::fromUtf8(row.url));
    EXPECT_EQ(ServiceWebPage::opens(url), row.opens);
    EXPECT_EQ(page.acceptNavigationRequest(url, QWebEnginePage::NavigationTypeLinkClicked, true), row.opens);
    if (!row.logged) {
      EXPECT_TRUE(log.all.empty());
      continue;
    }
    ASSERT_EQ(log.all.size(), 1u);
    EXPECT_EQ(log.all[0].rfind(row.logged, 0), 0u) << log.all[0];
    EXPECT_EQ(log.all[0].find("secret"), std::string::npos);
    EXPECT_EQ(log.all[0].find("shadow"), std::string::npos);
  }
  ServiceWebPage::setLog(nullptr);
}

}  // namespace
}  // namespace zavik::gui
