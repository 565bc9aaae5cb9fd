// What the main window shows and takes around connecting: Enter in the line
// combo and the line tree, the red status texts and the traffic line, the
// minimised flag of the close question, and the tray's notices where the
// desktop has no tray.
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSystemTrayIcon>

#include "gui/qt/line_tree_view.h"
#include "gui_client.h"

namespace zavik::gui::testing {
namespace {

using ConnectViewTest = GuiClient;

// Pixels of a widget's picture that are clearly red.
int redPixels(QWidget* w) {
  const QImage image = w->grab().toImage();
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++red;
    }
  return red;
}

TEST_F(ConnectViewTest, EnterInTheLineComboAndTheTreeReachesTheirModelsOnly) {
  loginAsDemo();
  MainWindowView& view = mainView();
  std::vector<std::string> keys;
  main().IPAddrTxt.onKeyPress = [&](char k) { keys.push_back("IPAddrTxt " + std::to_string(k)); };
  main().vt1.onKeyPress = [&](char k) { keys.push_back("vt1 " + std::to_string(k)); };
  main().onKeyPress = [&](char k) { keys.push_back("main " + std::to_string(k)); };

  struct Case {
    const char* widget;
    Qt::Key key;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"IPAddrTxt", Qt::Key_Return, {"IPAddrTxt 13"}},
      {"IPAddrTxt", Qt::Key_Enter, {"IPAddrTxt 13"}},  // the keypad's Enter
      {"vt1", Qt::Key_Return, {"vt1 13"}},
      {"vt1", Qt::Key_Enter, {"vt1 13"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.widget) + " key " + std::to_string(c.key));
    keys.clear();
    QWidget* w = std::string(c.widget) == "vt1" ? static_cast<QWidget*>(view.lineTree())
                                                : child<QComboBox>(&view, c.widget);
    ASSERT_NE(w, nullptr);
    w->setFocus();
    QTest::keyClick(w, c.key);
    EXPECT_EQ(keys, c.expected);
  }

  // A printable key in the combo reaches its model and still moves the
  // combo as a drop-down list does; the area combo has no key handler, so
  // its Enter goes on to the window (which ignores it: a control has the focus).
  keys.clear();
  auto* areas = child<QComboBox>(&view, "AreaTxt2");
  areas->setFocus();
  QTest::keyClick(areas, Qt::Key_Return);
  EXPECT_TRUE(keys.empty());
}

TEST_F(ConnectViewTest, RedStatusTextsAndTheTrafficLineShow) {
  loginAsDemo();
  MainWindowView& view = mainView();
  auto* data = child<QLabel>(&view, "datalabel");
  auto* status = child<QLabel>(&view, "statuslabel");
  ASSERT_TRUE(data && status);
  const std::string line = "已加速:12KB/345KB  在线时间:00:01:04";

  main().datalabel.setFontColor(ui::clRed);
  main().datalabel.setCaption(line);
  main().StatusBar1.setPanel(1, line);
  main().statuslabel.setFontColor(ui::clRed);
  main().statuslabel.setCaption("错误：691 用户名和密码无法验证");

  EXPECT_EQ(data->text(), QString::fromStdString(line));
  EXPECT_EQ(child<QLabel>(&view, "StatusBar1.1")->text(), QString::fromStdString(line));
  EXPECT_TRUE(data->isVisible());
  EXPECT_EQ(data->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_GT(redPixels(data), 20);
  EXPECT_GT(redPixels(status), 20);

  // Back to the window-text colour (a disconnect): no red left.
  main().datalabel.setFontColor(ui::clWindowText);
  main().statuslabel.setFontColor(ui::clWindowText);
  EXPECT_EQ(redPixels(data), 0);
  EXPECT_EQ(redPixels(status), 0);
}

TEST_F(ConnectViewTest, TheMinimisedFlagMinimisesTheWindowAndARestoreClearsIt) {
  loginAsDemo();
  MainWindowView& view = mainView();
  ASSERT_TRUE(view.isVisible());
  ASSERT_FALSE(main().minimised());

  main().setMinimised(true);
  EXPECT_TRUE(view.isMinimized());
  EXPECT_TRUE(view.isVisible());  // on the task bar, not hidden

  // The user brings it back: the model hears of it.
  view.showNormal();
  EXPECT_FALSE(view.isMinimized());
  EXPECT_FALSE(main().minimised());

  // The user minimises it: the flag follows, and a later change of the
  // window model does not restore it behind the user's back.
  view.showMinimized();
  EXPECT_TRUE(main().minimised());
  main().setCaption("Zavik");
  EXPECT_TRUE(view.isMinimized());
  main().setMinimised(false);
  EXPECT_FALSE(view.isMinimized());
}

TEST_F(ConnectViewTest, ABalloonWithoutATrayShowsAsANoticeThatGoesAwayByItself) {
  loginAsDemo();
  ASSERT_FALSE(ui.tray()->isVisible());  // the offscreen desktop has no notification area
  QSignalSpy balloons(&ui, &QtUiHost::balloonShown);
  ui.trayBalloon("断开提示", "已经停止加速", 1200);
  ASSERT_EQ(balloons.size(), 1);
  QPointer<QWidget> notice = ui.ownBalloon();
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(child<QLabel>(notice, "title")->text(), QString::fromUtf8("断开提示"));
  EXPECT_EQ(child<QLabel>(notice, "text")->text(), QString::fromUtf8("已经停止加速"));
  // Nothing waits for it: no modal window, the focus stays where it was.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_NE(QApplication::focusWidget(), notice);

  // A second notice replaces the first.
  ui.trayBalloon("Status Info", "vpn is disconnected", 1200);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !notice; }));
  QPointer<QWidget> second = ui.ownBalloon();
  ASSERT_TRUE(second);
  EXPECT_EQ(child<QLabel>(second, "text")->text(), QStringLiteral("vpn is disconnected"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !second; }, 5000));
  EXPECT_EQ(ui.ownBalloon(), nullptr);
}

}  // namespace
}  // namespace zavik::gui::testing
