// What the main window shows and takes around connecting: Enter in the line
// combo and the line tree, the red status texts and the traffic line, the
// minimised flag of the close question, and the tray's notices where the
// desktop has no tray.
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSystemTrayIcon>

#include "gui/qt/line_tree_view.h"
#include "gui_client.h"
#include "platform/sim/demo_machine.h"

namespace zavik::gui::testing {
namespace {

using ConnectViewTest = GuiClient;
using Script = platform::sim::SimDialUp::Script;
using platform::sim::ipv4;

// The client on the demo's home PC, its lines dialling quickly.
struct ConnectTest : GuiClient {
  void SetUp() override {
    GuiClient::SetUp();
    platform::sim::furnishDemoMachine(iptables, dns, dialup);
    dialup.script("127.0.0.11", Script::connectAfter(300, ipv4("10.8.11.36")).traffic(250000, 750000));
    dialup.script("127.0.0.14", Script::failAfter(300, 691));
  }

  // The user picks the line of this server in the line combo.
  void chooseLine(const std::string& address) {
    auto* lines = child<QComboBox>(&mainView(), "IPAddrTxt");
    ASSERT_NE(lines, nullptr);
    for (std::size_t r = 0; r < main().vt1.rowCount(); ++r) {
      if (main().vt1.recordAt(r).ip != address) continue;
      const int index = lines->findText(QString::fromStdString(main().vt1.recordAt(r).name));
      ASSERT_GE(index, 0);
      lines->setCurrentIndex(index);
      emit lines->activated(index);
      ASSERT_EQ(main().IPAddrTxt.itemIndex(), index);
      return;
    }
    FAIL() << "no line " << address;
  }
  QPushButton* button(const char* name) { return child<QPushButton>(&mainView(), name); }
  QString labelText(const char* name) { return child<QLabel>(&mainView(), name)->text(); }
};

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
  // Drawn inside the main window at its lower right, clear of the status
  // texts: a window of its own would land wherever the desktop puts it.
  MainWindowView& view = mainView();
  EXPECT_FALSE(notice->isWindow());
  EXPECT_EQ(notice->window(), &view);
  const QRect inside = view.rect().adjusted(0, 0, -12, -120);
  EXPECT_TRUE(inside.contains(notice->geometry())) << notice->geometry().x() << "," << notice->geometry().y();
  EXPECT_EQ(notice->geometry().right(), inside.right() - 1);
  EXPECT_EQ(notice->geometry().bottom(), inside.bottom() - 1);
  EXPECT_GT(notice->geometry().left(), view.width() / 2);
  EXPECT_GE(notice->width(), 200);  // laid out as the pop-up window it replaces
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

// Every way the user starts a dial reaches the connect procedure once; the
// stop button (or the tray's disconnect) ends the dial.
TEST_F(ConnectTest, EnterTheMenusAndTheButtonDialAndStopEndsTheDial) {
  loginAsDemo();
  MainWindowView& view = mainView();
  chooseLine("127.0.0.11");
  struct Way {
    const char* name;
    std::function<void()> start;
    std::function<void()> stop;
  };
  auto enterIn = [](QWidget* w) {
    return [w] {
      w->setFocus();
      QTest::keyClick(w, Qt::Key_Return);
    };
  };
  auto action = [&view](const char* name) {
    return [&view, name] {
      QAction* item = view.findChild<QAction*>(QString::fromLatin1(name));
      ASSERT_NE(item, nullptr);
      item->trigger();
    };
  };
  auto stopButton = [this] { QTest::mouseClick(button("btn_disconn"), Qt::LeftButton); };
  const Way ways[] = {
      {"connect button", [this] { QTest::mouseClick(button("btn_conn"), Qt::LeftButton); }, stopButton},
      {"Enter in the line combo", enterIn(child<QComboBox>(&view, "IPAddrTxt")), stopButton},
      {"Enter in the line tree", enterIn(view.lineTree()), stopButton},
      {"Enter in the window",
       [&view] {
         if (QWidget* f = view.focusWidget()) f->clearFocus();
         QTest::keyClick(&view, Qt::Key_Return);
       },
       stopButton},
      {"line menu", action("N18"), stopButton},
      {"tray menu", action("N5"), action("N6")},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const std::size_t before = dialup.dials().size();
    way.start();
    ASSERT_EQ(dialup.dials().size(), before + 1);
    EXPECT_EQ(dialup.dials().back().server, "127.0.0.11");
    EXPECT_FALSE(button("btn_conn")->isEnabled());
    EXPECT_TRUE(button("btn_disconn")->isEnabled());
    EXPECT_EQ(labelText("statuslabel"), QString::fromUtf8("正在建立连接"));
    way.stop();
    EXPECT_TRUE(button("btn_conn")->isEnabled());
    EXPECT_FALSE(button("btn_disconn")->isEnabled());
    EXPECT_EQ(dialup.openHandles(), 0u);
    EXPECT_EQ(labelText("statuslabel"), QString::fromUtf8("连接已经断开"));
  }
  EXPECT_TRUE(messages.empty());
}

// The link comes up: texts, balloon and the traffic line every 4 s; the
// close box then asks, and No keeps the link and the window (minimised).
// These dials run in real time on a shared machine: the waits are generous and
// end as soon as the window shows the awaited state.
TEST_F(ConnectTest, ALinkUpShowsItsTrafficLineAndARefusedCloseKeepsTheWindow) {
  loginAsDemo();
  MainWindowView& view = mainView();
  QSignalSpy balloons(&ui, &QtUiHost::balloonShown);
  chooseLine("127.0.0.11");
  QTest::mouseClick(button("btn_conn"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return labelText("statuslabel") == QString::fromUtf8("连接成功"); }, 20000));
  EXPECT_EQ(child<QLabel>(&view, "StatusBar1.0")->text(), QString::fromUtf8("服务器连接成功"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return balloons.size() > 0; }, 20000));
  EXPECT_EQ(balloons[0][0].toString(), view.windowTitle());
  EXPECT_TRUE(balloons[0][1].toString().startsWith(QString::fromUtf8("用户名:demo\n")));

  auto* data = child<QLabel>(&view, "datalabel");
  ASSERT_TRUE(QTest::qWaitFor([&] { return data->text().startsWith(QString::fromUtf8("已加速:")); }, 20000));
  EXPECT_TRUE(data->text().contains(QString::fromUtf8("  在线时间:00:00:")));
  EXPECT_FALSE(data->text().startsWith(QString::fromUtf8("已加速:0KB/0KB")));
  EXPECT_EQ(child<QLabel>(&view, "StatusBar1.1")->text(), data->text());
  EXPECT_GT(redPixels(data), 20);

  // The close box with the link up: the question, answered No.
  EXPECT_FALSE(view.close());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, QString::fromUtf8("VPN正在连接,关闭将断开VPN连接,您确定要关闭吗"));
  EXPECT_EQ(messages[0].icon, QMessageBox::Question);
  EXPECT_FALSE(exitCode.has_value());
  EXPECT_TRUE(view.isVisible());
  EXPECT_TRUE(view.isMinimized());
  EXPECT_TRUE(main().minimised());
  EXPECT_EQ(dialup.openHandles(), 1u);
  EXPECT_TRUE(iptables.vpnIfIndex().has_value());

  // The user restores it: the flag clears, the link is still up.
  view.showNormal();
  EXPECT_FALSE(main().minimised());
  EXPECT_EQ(labelText("statuslabel"), QString::fromUtf8("连接成功"));
  QTest::mouseClick(button("btn_disconn"), Qt::LeftButton);
  EXPECT_FALSE(iptables.vpnIfIndex().has_value());
}

TEST_F(ConnectTest, ARefusedDialShowsItsErrorInRedAndLeavesTheWindowIdle) {
  loginAsDemo();
  chooseLine("127.0.0.14");
  QTest::mouseClick(button("btn_conn"), Qt::LeftButton);
  const QString error = QString::fromUtf8("错误：691 用户名和密码无法验证");
  ASSERT_TRUE(QTest::qWaitFor([&] { return labelText("statuslabel") == error; }, 20000));
  EXPECT_GT(redPixels(child<QLabel>(&mainView(), "statuslabel")), 20);
  EXPECT_TRUE(button("btn_conn")->isEnabled());
  EXPECT_FALSE(button("btn_disconn")->isEnabled());
  EXPECT_EQ(dialup.openHandles(), 0u);

  // No link: the close box asks nothing and the program ends.
  mainView().close();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace zavik::gui::testing
