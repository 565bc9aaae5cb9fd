/*
 * Binds one client's app model to Qt widgets. The constructor installs a factory that turns each
 * modal ui::Window into its dialog view, builds the main window view, and hands it and the tray
 * icon to the host. It also routes the app's terminate call to the Qt event loop; the destructor
 * removes those hooks again. start runs the client's own start, and only when that succeeds
 * creates the speed-test view and installs the hint-timing style over the current style.
 */
#include "gui/qt/frontend.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QProxyStyle>
#include <QStyleFactory>

#include "gui/qt/account_dialog_views.h"
#include "gui/qt/game_picker_view.h"
#include "gui/qt/line_tree_view.h"
#include "gui/qt/login_view.h"
#include "gui/qt/main_window_view.h"
#include "gui/qt/settings_view.h"
#include "gui/qt/speed_test_view.h"
#include "gui/qt/update_notice_view.h"

namespace zavik::gui {
namespace {

// Tool-tip timing of the application (how soon a hint shows, how soon the
// next one follows); Qt keeps a hint 10 s by itself.
class HintStyle : public QProxyStyle {
 public:
  // QProxyStyle takes ownership of base and answers every hint it does not override from it.
  HintStyle(QStyle* base, app::HintTiming timing) : QProxyStyle(base), timing_(timing) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // WakeUpDelay is the rest time before a first hint appears; FallAsleepDelay is the window in
    // which a following hint appears without that wait.
    if (hint == SH_ToolTip_WakeUpDelay) return timing_.pauseMs;
    if (hint == SH_ToolTip_FallAsleepDelay) return timing_.shortPauseMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

 private:
  app::HintTiming timing_;
};

// Each known form type is tried in turn with dynamic_cast; the first match wins, and any other
// window gets a PlainModalView.
std::unique_ptr<QDialog> makeModalView(ui::Window& window, QWidget* parent, const ViewContext& context) {
  if (auto* login = dynamic_cast<ui::LoginDialog*>(&window)) return std::make_unique<LoginView>(*login, context, parent);
  if (auto* notice = dynamic_cast<ui::UpdateNoticeForm*>(&window))
    return std::make_unique<UpdateNoticeView>(*notice, context, parent);
  if (auto* picker = dynamic_cast<ui::GamePickerForm*>(&window))
    return std::make_unique<GamePickerView>(*picker, context, parent);
  if (auto* form = dynamic_cast<ui::RegisterForm*>(&window))
    return std::make_unique<RegisterView>(*form, context, parent);
  if (auto* form = dynamic_cast<ui::TopUpForm*>(&window)) return std::make_unique<TopUpView>(*form, context, parent);
  if (auto* form = dynamic_cast<ui::PasswordForm*>(&window))
    return std::make_unique<PasswordView>(*form, context, parent);
  if (auto* form = dynamic_cast<ui::SettingsForm*>(&window))
    return std::make_unique<SettingsView>(*form, context, parent);
  return std::make_unique<PlainModalView>(window, context, parent);
}

}  // namespace

Frontend::Frontend(app::Client& client, QtUiHost& host, bool webEngine)
    : client_(client), host_(host), context_{host.widgets(), webEngine} {
  // The factory captures this, so it must not outlive the Frontend; the destructor clears it.
  host_.setViewFactory(
      [this](ui::Window& window, QWidget* parent) { return makeModalView(window, parent, context_); });
  main_ = std::make_unique<MainWindowView>(client_.app().mainWindow(), context_);
  host_.setMainWidget(main_.get());
  host_.attachTray(client_.app().mainWindow().RzTrayIcon1, main_->trayMenu());
  // The main window's close handling decides when the program ends.
  QApplication::setQuitOnLastWindowClosed(false);
  // Captures nothing: the app's exit code becomes the exit code of the Qt event loop.
  client_.app().onTerminate = [](int code) { QCoreApplication::exit(code); };
}

Frontend::~Frontend() {
  // The body runs before the members are destroyed, so the host and app drop their pointers to
  // main_ while the view still exists.
  client_.app().onTerminate = nullptr;
  host_.detachTray();
  host_.setViewFactory(nullptr);
  host_.setMainWidget(nullptr);
}

bool Frontend::start() {
  if (!client_.start()) return false;
  // The speed-test form is only usable after client_.start(), so its view is made here and not in
  // the constructor.
  speedTest_ = std::make_unique<SpeedTestView>(client_.app().speedTestForm(), context_);
  const QString base = QApplication::style()->name();
  // The base style is rebuilt by name so the proxy wraps a fresh instance; QApplication takes
  // ownership of the style it is given.
  QApplication::setStyle(new HintStyle(QStyleFactory::create(base), client_.app().hintTiming()));
  return true;
}

}  // namespace zavik::gui
