// The behaviour's requests to the UI host reach the desktop: message boxes
// with the application title, focus, the tray's balloons, menu and clicks,
// the clipboard; and the Qt event loop runs timers, posted work and waits.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gui_client.h"
#include "ui/timer.h"

namespace zavik::gui::testing {
namespace {

using UiHostTest = GuiClient;

TEST_F(UiHostTest, LoginRefusalsShowMessageBoxesAndMoveTheFocus) {
  QString focused;
  user = [&](LoginView& view) {
    // Nothing typed: the behaviour asks for a message box and the focus.
    QTest::mouseClick(child<QPushButton>(&view, "btn_login"), Qt::LeftButton);
    if (QWidget* w = view.focusWidget()) focused = w->objectName();
    QTest::keyClicks(child<QLineEdit>(&view, "edt_user"), "demo");
    QTest::keyClicks(child<QLineEdit>(&view, "edt_pass"), "wrong");
    QTest::mouseClick(child<QPushButton>(&view, "btn_login"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&view, "btn_exit"), Qt::LeftButton);
  };
  EXPECT_FALSE(frontend->start());  // abandoned: the program ends
  EXPECT_TRUE(client->app().terminated());
  EXPECT_FALSE(mainView().isVisible());

  ASSERT_EQ(messages.size(), 2u);
  const QString title = QString::fromUtf8("Zavik网游加速器 v2.8");
  EXPECT_EQ(messages[0].caption, title);
  EXPECT_EQ(messages[0].text, QString::fromUtf8("账号不能为空"));
  EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
  EXPECT_EQ(messages[0].buttons, QMessageBox::Ok);
  EXPECT_EQ(messages[1].caption, title);
  EXPECT_EQ(messages[1].text, QString::fromUtf8("用户名或密码错误"));
  EXPECT_EQ(focused, QStringLiteral("edt_user"));
}

TEST_F(UiHostTest, TrayBalloonMenuClicksAndClipboardReachTheDesktop) {
  loginAsDemo();
  MainWindowView& view = mainView();
  EXPECT_TRUE(ui.trayVisible());
  EXPECT_EQ(ui.tray()->toolTip(), view.windowTitle());

  // An announced version: the version check's balloon, for 10 s.
  QSignalSpy balloons(&ui, &QtUiHost::balloonShown);
  client->app().session().latestversion = "2.9";
  main().vercheck.setEnabled(true);
  main().vercheck.tick();
  ASSERT_EQ(balloons.size(), 1);
  EXPECT_EQ(balloons[0][0].toString(), QString::fromUtf8("更新提示"));
  EXPECT_EQ(balloons[0][2].toInt(), 10000);

  // The offscreen desktop has no tray: the link-up's minimise leaves the
  // window up (nothing could bring it back) and says so once.
  ASSERT_FALSE(ui.tray()->isVisible());
  EXPECT_TRUE(log.contains("desktop", "no system tray"));
  ui.minimiseToTray();
  ui.minimiseToTray();
  EXPECT_TRUE(view.isVisible());
  EXPECT_FALSE(view.isMinimized());
  EXPECT_FALSE(ui.minimised());
  int trayNotes = 0, keptUpNotes = 0;
  for (const auto& e : log.entries()) {
    trayNotes += e.text.find("no system tray") != std::string::npos;
    keptUpNotes += e.text.find("stays up at the link-up") != std::string::npos;
  }
  EXPECT_EQ(trayNotes, 1);
  EXPECT_EQ(keptUpNotes, 1);

  // Minimised by the user, then brought back by a left click on the tray icon.
  view.showMinimized();
  emit ui.tray()->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(view.isVisible());
  EXPECT_FALSE(view.isMinimized());
  // ... and by the tray menu's "显示主界面".
  view.showMinimized();
  QMenu* menu = ui.tray()->contextMenu();
  ASSERT_EQ(menu, view.trayMenu());
  menu->findChild<QAction*>(QStringLiteral("N9"))->trigger();
  EXPECT_FALSE(view.isMinimized());

  // The line menu's "复制线路名称" copies the current line.
  view.findChild<QAction*>(QStringLiteral("N19"))->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(main().IPAddrTxt.text()));

  // The tray menu's exit ends the program.
  menu->findChild<QAction*>(QStringLiteral("N7"))->trigger();
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(view.isVisible());
}

TEST_F(UiHostTest, AnnouncedUpdateShowsTheNoticeOverTheLoginDialog) {
  server::CheckReply check;
  check.latestversion = "2.9";
  service.setCheckReply(check);
  QString caption, text, later;
  bool overLogin = false;
  QObject::connect(&ui, &QtUiHost::modalShown, &ui, [&](ui::Window* window, QDialog* view) {
    if (window->name() != "TForm6") return;
    QTimer::singleShot(0, view, [&, view] {
      caption = view->windowTitle();
      text = child<QLabel>(view, "sLabel1")->text();
      auto* button = child<QPushButton>(view, "sButton2");
      later = button->text();
      overLogin = dynamic_cast<LoginView*>(view->parentWidget()) != nullptr;
      QTest::mouseClick(button, Qt::LeftButton);  // "下次再说": the login goes on
    });
  });
  loginAsDemo();
  EXPECT_EQ(caption, QString::fromUtf8("软件更新"));
  EXPECT_EQ(text, QString::fromUtf8("已经有新版，请立即下载更新，否则可能无法使用"));
  EXPECT_EQ(later, QString::fromUtf8("下次再说"));
  EXPECT_TRUE(overLogin);
  EXPECT_TRUE(mainView().isVisible());
  EXPECT_TRUE(shell.opened.empty());
}

// A timer target counting its ticks.
struct Ticks : platform::TimerTarget {
  int count = 0;
  void timerTick() override { ++count; }
};

TEST(QtEventLoopTest, TimersPostedWorkAndNestedWaitsRunOnTheGuiThread) {
  QtEventLoop loop;
  Ticks ticks;
  loop.startTimer(ticks, 10);
  // Work posted from another thread runs on this one, inside a wait.
  std::atomic<bool> ranOnGui{false};
  const auto gui = std::this_thread::get_id();
  std::thread worker([&] { loop.post([&] { ranOnGui = std::this_thread::get_id() == gui; }); });
  worker.join();
  const std::int64_t before = loop.nowMs();
  loop.delayms(100);
  EXPECT_GE(loop.nowMs() - before, 100);
  EXPECT_TRUE(ranOnGui);
  EXPECT_GT(ticks.count, 0);
  // A stopped timer stays quiet.
  loop.stopTimer(ticks);
  const int stopped = ticks.count;
  loop.delayms(50);
  EXPECT_EQ(ticks.count, stopped);
  EXPECT_EQ(loop.runningTimers(), 0u);
}

// The program ending inside nested waits ends each of them once the work
// that ended it is done; a later wait returns at once.
TEST(QtEventLoopTest, WaitsReturnOnceTheProgramIsEnding) {
  QtEventLoop loop;
  std::vector<std::string> order;
  loop.post([&] {
    loop.post([&] {
      loop.terminate();
      order.push_back("terminated");
    });
    loop.delayms(5000);
    order.push_back("inner back");
  });
  const std::int64_t before = loop.nowMs();
  loop.delayms(5000);
  order.push_back("outer back");
  loop.delayms(5000);
  EXPECT_LT(loop.nowMs() - before, 4000);
  EXPECT_EQ(order, (std::vector<std::string>{"terminated", "inner back", "outer back"}));
  EXPECT_TRUE(loop.terminating());
}

}  // namespace
}  // namespace zavik::gui::testing
