// The advanced settings window: opened from the main menu, its boxes and
// edits driven through the widgets; a refused interval keeps it open.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gui/qt/settings_view.h"
#include "gui_client.h"

namespace zavik::gui::testing {
namespace {

using SettingsViewTest = GuiClient;

TEST_F(SettingsViewTest, IntervalTypedIntoTheWindowIsCheckedAndStored) {
  loginAsDemo();
  bool shown = false, openAfterRefusal = false, hinted = false, greyLabels = true;
  QObject::connect(&ui, &QtUiHost::modalShown, &ui, [&](ui::Window*, QDialog* view) {
    auto* form = dynamic_cast<SettingsView*>(view);
    if (!form) return;
    shown = true;
    QTimer::singleShot(0, form, [&, form] {
      hinted = child<QLineEdit>(form, "dnsiptxt")->toolTip().startsWith(QStringLiteral("输入你想设置的DNS"));
      greyLabels = !child<QWidget>(form, "sLabel1")->isEnabled();
      // On the box itself: the widget is as wide as its group.
      auto* box = child<QCheckBox>(form, "aclcheck");
      QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
      auto* interval = child<QLineEdit>(form, "acltime");
      interval->selectAll();
      QTest::keyClicks(interval, "29");
      QTest::mouseClick(child<QPushButton>(form, "sButton1"), Qt::LeftButton);
      openAfterRefusal = form->isVisible();
      interval->selectAll();
      QTest::keyClicks(interval, "45");
      QTest::mouseClick(child<QPushButton>(form, "sButton1"), Qt::LeftButton);
    });
  });
  QAction* item = mainView().findChild<QAction*>(QStringLiteral("N15"));
  ASSERT_NE(item, nullptr);
  item->trigger();  // returns when the dialog has closed
  EXPECT_TRUE(shown);
  EXPECT_TRUE(hinted);
  EXPECT_FALSE(greyLabels);
  EXPECT_TRUE(openAfterRefusal);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, QStringLiteral("间隔时间不能小于30秒"));
  const session::SessionState& s = client->app().session();
  EXPECT_EQ(s.aclcheck, "2");
  EXPECT_EQ(s.acltime, "45");
}

// Where no hotkey backend works the hotkey box cannot be ticked, and the
// note says why.
TEST_F(SettingsViewTest, WithoutGlobalHotkeysTheHotkeyBoxCannotBeTicked) {
  hotkeys.setAvailable(false);
  loginAsDemo();
  bool enabled = true, ticked = true;
  QString note;
  QObject::connect(&ui, &QtUiHost::modalShown, &ui, [&](ui::Window*, QDialog* view) {
    auto* form = dynamic_cast<SettingsView*>(view);
    if (!form) return;
    QTimer::singleShot(0, form, [&, form] {
      auto* box = child<QCheckBox>(form, "shortcutkeycheck");
      enabled = box->isEnabled();
      QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
      ticked = box->isChecked();
      note = child<QLabel>(form, "hotkeyunavailable")->text();
      QTest::mouseClick(child<QPushButton>(form, "sButton1"), Qt::LeftButton);
    });
  });
  mainView().findChild<QAction*>(QStringLiteral("N15"))->trigger();
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(ticked);
  EXPECT_EQ(note, QString::fromUtf8("本机不支持全局热键，热键不会生效"));
  EXPECT_EQ(client->app().session().shortcutkeycheck, "1");
  EXPECT_TRUE(hotkeys.registered().empty());
}

}  // namespace
}  // namespace zavik::gui::testing
