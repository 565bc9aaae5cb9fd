// Notices the tray cannot show go to the desktop's notification service,
// with the client's name, icon and desktop entry; the own notice in the main
// window shows only where that service does not answer.
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <string>
#include <vector>

#include "gui_client.h"
#include "platform/desktop_notifications.h"
#include "platform/posix/bus_notifications.h"
#include "tests/support/private_bus.h"
#include "tests/support/stand_in_service.h"

namespace zavik::gui::testing {
namespace {

class RecordingNotices : public platform::DesktopNotifications {
 public:
  bool show(const platform::DesktopNotice& notice) override {
    shown.push_back(notice);
    return answers;
  }
  const std::string& lastError() const override { return error; }
  bool answers = true;
  std::string error = "org.freedesktop.Notifications is not there";
  std::vector<platform::DesktopNotice> shown;
};

using DesktopNoticeTest = GuiClient;

TEST_F(DesktopNoticeTest, TheNotificationServiceShowsWhatTheTrayCannotElseTheWindowDoes) {
  RecordingNotices notices;
  ui.setDesktopNotifications(&notices);
  loginAsDemo();
  ASSERT_FALSE(ui.tray()->isVisible());  // the offscreen desktop has no tray
  QSignalSpy balloons(&ui, &QtUiHost::balloonShown);
  ui.trayBalloon("更新提示", "发现新版本 2.9 <测试> & 说明", 10000);

  ASSERT_EQ(notices.shown.size(), 1u);
  const platform::DesktopNotice& n = notices.shown[0];
  EXPECT_EQ(n.appName, "Zavik");
  EXPECT_EQ(n.iconName, "net.zavik.Client");
  EXPECT_EQ(n.desktopEntry, "net.zavik.Client");
  EXPECT_EQ(n.title, "更新提示");
  EXPECT_EQ(n.text, "发现新版本 2.9 <测试> & 说明");  // the backend writes it as markup
  EXPECT_EQ(n.timeoutMs, 10000);
  // No icon theme here holds the installed icon: its pixels go with it.
  EXPECT_EQ(n.image.width, 64);
  EXPECT_EQ(n.image.height, 64);
  EXPECT_EQ(n.image.rgba.size(), 64u * 64u * 4u);
  EXPECT_EQ(ui.ownBalloon(), nullptr);
  EXPECT_EQ(balloons.size(), 1);

  // The service does not answer: the window shows the notice, and the log
  // says why once.
  notices.answers = false;
  ui.trayBalloon("断线提示", "线路已断开", 3000);
  ui.trayBalloon("断线提示", "线路已重新连接", 3000);
  EXPECT_EQ(notices.shown.size(), 3u);
  ASSERT_NE(ui.ownBalloon(), nullptr);
  EXPECT_TRUE(ui.ownBalloon()->isVisible());
  int told = 0;
  for (const auto& e : log.entries())
    told += e.text.find("no desktop notification service answers (org.freedesktop.Notifications is not there)") !=
            std::string::npos;
  EXPECT_EQ(told, 1);
}

// The same through the sd-bus backend to a notification service of the
// test's own bus: what reaches the service, and the window's notice once it
// has gone.
TEST_F(DesktopNoticeTest, ANotificationServiceOnTheBusGetsTheNoticeUntilItGoes) {
  testing_bus::PrivateBus bus;
  if (!bus.skipReason().empty()) GTEST_SKIP() << bus.skipReason();
  struct Seen {
    std::string app, icon, title, body;
    std::int32_t expire = 0;
  };
  std::vector<Seen> seen;  // under the stand-in's lock
  auto notifier = std::make_unique<testing_bus::StandInService>(
      bus.address(), "org.freedesktop.Notifications", [&seen](sd_bus_message* m) {
        const char *app = nullptr, *icon = nullptr, *title = nullptr, *body = nullptr;
        std::uint32_t replaces = 0;
        Seen s;
        sd_bus_message_read(m, "susss", &app, &replaces, &icon, &title, &body);
        s.app = app, s.icon = icon, s.title = title, s.body = body;
        sd_bus_message_skip(m, "asa{sv}");
        sd_bus_message_read(m, "i", &s.expire);
        seen.push_back(s);
        sd_bus_reply_method_return(m, "u", 7u);
        return 1;
      });
  ASSERT_TRUE(notifier->ready());
  platform::posix::BusNotifications notices(bus.address(), std::chrono::milliseconds(2000));
  ui.setDesktopNotifications(&notices);
  loginAsDemo();
  ui.trayBalloon("连接提示", "已连接到 华东电信1", 5000);
  EXPECT_EQ(ui.ownBalloon(), nullptr);
  ASSERT_EQ(notifier->calls(), std::vector<std::string>{"org.freedesktop.Notifications.Notify"});
  notifier.reset();  // its thread is done: seen is the test's again
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].app, "Zavik");
  EXPECT_EQ(seen[0].icon, "net.zavik.Client");
  EXPECT_EQ(seen[0].title, "连接提示");
  EXPECT_EQ(seen[0].body, "已连接到 华东电信1");
  EXPECT_EQ(seen[0].expire, 5000);

  ui.trayBalloon("断线提示", "线路已断开", 5000);
  ASSERT_NE(ui.ownBalloon(), nullptr);
  EXPECT_TRUE(log.contains("desktop", "no desktop notification service answers"));
}

}  // namespace
}  // namespace zavik::gui::testing
