// The web panels make their web engine view only once they have been painted:
// the window is on the screen before the web engine starts, a panel on a
// page never chosen makes none, and the address the behaviour navigated to
// before the view existed loads when it is made.
#include "gui/qt/web_panel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include "gui/qt/web_host_client.h"
#include <string>
#include <vector>

#include "gui/qt/binder.h"

namespace zavik::gui {
namespace {

constexpr int kEngineWaitMs = 60000;  // the web engine's first start on a loaded machine

// Whether the panel had its view when its window was painted the first time.
struct FirstPaint : QObject {
  explicit FirstPaint(const WebPanel& watchedPanel) : panel(watchedPanel) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted) {
      painted = true;
      viewAtFirstPaint = panel.engine() != nullptr;
    }
    return false;
  }
  const WebPanel& panel;
  bool painted = false;
  bool viewAtFirstPaint = false;
};

class WebPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Chromium's sandbox cannot run as root (as in the client's own start).
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  // The models outlive the binder, which lets go of them as it goes.
  ui::WebView wb1{"wb1"}, web2{"web2"}, web3{"web3"};
  WidgetRegistry registry;
  Binder binder{registry};
};

TEST_F(WebPanelTest, ViewIsMadeAfterTheWindowIsPaintedAndLoadsWhatWasNavigatedBefore) {
  ui::WebView& banner = wb1;
  std::vector<std::string> completed;
  banner.onNavigateComplete = [&](const std::string& url) { completed.push_back(url); };
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* panel = new WebPanel(banner, binder, true, &window);
  layout->addWidget(panel);
  banner.navigate("about:blank");
  EXPECT_TRUE(panel->usesEngine());
  EXPECT_EQ(panel->engine(), nullptr);

  FirstPaint watch(*panel);
  window.installEventFilter(&watch);
  window.resize(320, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->engine() != nullptr; }, kEngineWaitMs));
  EXPECT_TRUE(watch.painted);
  EXPECT_FALSE(watch.viewAtFirstPaint);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !completed.empty(); }, kEngineWaitMs));
  EXPECT_EQ(completed.front(), "about:blank");
  EXPECT_EQ(panel->completedLoads(), 1);
  // The panel's focus goes to the page.
  EXPECT_EQ(panel->focusProxy(), panel->engine());
}

TEST_F(WebPanelTest, PanelOnAPageNotChosenMakesItsViewOnlyWhenThePageIsShown) {
  ui::WebView& shown = web2;
  ui::WebView& other = web3;
  QTabWidget tabs;
  auto* first = new WebPanel(shown, binder, true);
  auto* second = new WebPanel(other, binder, true);
  tabs.addTab(first, QStringLiteral("news"));
  tabs.addTab(second, QStringLiteral("apps"));
  shown.navigate("about:blank");
  tabs.resize(320, 200);
  tabs.show();
  // The chosen page's panel has been painted and made its view; the other
  // page's panel, never painted, has none, whatever it was asked to load.
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->engine() != nullptr; }, kEngineWaitMs));
  other.navigate("about:blank");
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->completedLoads() > 0; }, kEngineWaitMs));
  EXPECT_EQ(second->engine(), nullptr);
  EXPECT_EQ(second->completedLoads(), 0);

  tabs.setCurrentIndex(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return second->completedLoads() > 0; }, kEngineWaitMs));
  EXPECT_EQ(second->engine()->url(), QUrl(QStringLiteral("about:blank")));
}

TEST_F(WebPanelTest, WithoutTheWebEngineTheAddressShowsAsText) {
  ui::WebView& view = web2;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* panel = new WebPanel(view, binder, false, &window);
  layout->addWidget(panel);
  view.navigate("http://127.0.0.1:9/nodraclient28/maintop.htm");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();
  EXPECT_FALSE(panel->usesEngine());
  EXPECT_EQ(panel->engine(), nullptr);
  auto* text = panel->findChild<QLabel*>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("http://127.0.0.1:9/nodraclient28/maintop.htm"));
}

}  // namespace
}  // namespace zavik::gui
