// The account dialogs' windows: opened from the account menu, typed into
// and submitted through their widgets, against the demo service.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gui/qt/account_dialog_views.h"
#include "gui_client.h"

namespace zavik::gui::testing {
namespace {

using AccountDialogViewTest = GuiClient;

TEST_F(AccountDialogViewTest, RegisterThroughTheWindowsWidgets) {
  loginAsDemo();
  bool shown = false, passwordHidden = false;
  QObject::connect(&ui, &QtUiHost::modalShown, &ui, [&](ui::Window*, QDialog* view) {
    auto* form = dynamic_cast<RegisterView*>(view);
    if (!form) return;
    shown = true;
    QTimer::singleShot(0, form, [&, form] {
      QTest::keyClicks(child<QLineEdit>(form, "UserID"), "Qt7user");
      QTest::keyClicks(child<QLineEdit>(form, "Upassword"), "Welcome9");
      QTest::keyClicks(child<QLineEdit>(form, "Upassword2"), "Welcome9");
      QTest::keyClicks(child<QLineEdit>(form, "User_QQ"), "1234567");
      passwordHidden = child<QLineEdit>(form, "Upassword")->echoMode() == QLineEdit::Password;
      QTest::mouseClick(child<QPushButton>(form, "sButton1"), Qt::LeftButton);
    });
  });
  QAction* item = mainView().findChild<QAction*>(QStringLiteral("N11"));
  ASSERT_NE(item, nullptr);
  item->trigger();  // returns when the dialog has closed
  EXPECT_TRUE(shown);
  EXPECT_TRUE(passwordHidden);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, QStringLiteral("注册成功"));
  EXPECT_TRUE(service.accounts().find("Qt7user").has_value());
}

}  // namespace
}  // namespace zavik::gui::testing
