#pragma once
// The UI-host port on Qt Widgets: message boxes, modal runs of window models
// (through views made by the view factory), the tray icon, the clipboard and
// focus. GUI thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "gui/qt/binder.h"
#include "ui/ui_host.h"

class QDialog;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace zavik::platform {
class DesktopNotifications;
class Log;
}
namespace zavik::ui {
class TrayIcon;
}

namespace zavik::gui {

class QtUiHost : public QObject, public ui::UiHost {
  Q_OBJECT

 public:
  // Builds the view of a window model for a modal run, owned by parent.
  using ViewFactory = std::function<std::unique_ptr<QDialog>(ui::Window&, QWidget* parent)>;

  QtUiHost();
  ~QtUiHost() override;

  void setViewFactory(ViewFactory factory) { factory_ = std::move(factory); }
  // The main window: owner of message boxes and modal windows, and what the
  // tray hides and restores.
  void setMainWidget(QWidget* widget) { main_ = widget; }
  // Where a missing tray, and a window left up for want of one, are noted.
  void setLog(platform::Log* log) { log_ = log; }
  // The desktop's notification service: notices the tray cannot show go
  // there, and to the own notice only where it does not answer.
  void setDesktopNotifications(platform::DesktopNotifications* notices) { notices_ = notices; }
  // The tray icon's model (left click) and its right-click menu.
  void attachTray(ui::TrayIcon& model, QMenu* menu);
  void detachTray();
  WidgetRegistry& widgets() { return widgets_; }
  QSystemTrayIcon* tray() const { return tray_; }

  ui::MsgAnswer messageBox(const std::string& text, const std::string& caption, ui::MsgIcon icon,
                                 ui::MsgButtons buttons) override;
  void showModal(ui::Window& window) override;
  void setTrayVisible(bool visible) override;
  void setTrayHint(const std::string& hint) override;
  void trayBalloon(const std::string& title, const std::string& text, int timeoutMs) override;
  void minimiseToTray() override;
  void restoreFromTray() override;
  void setClipboardText(const std::string& text) override;
  void setFocus(ui::Control& control) override;

  bool trayVisible() const { return trayVisible_; }
  // The notice shown in place of a tray balloon where the tray cannot show
  // one (no notification area): inside the main window at its lower right
  // while the window is up, else a pop-up window of its own; nothing once it
  // has gone.
  QWidget* ownBalloon() const { return balloon_; }
  bool minimised() const { return minimised_; }

 signals:
  // A modal view is about to run (the screenshot driver and tests drive it).
  void modalShown(zavik::ui::Window* window, QDialog* view);
  void balloonShown(const QString& title, const QString& text, int timeoutMs);
  void messageShown(const QString& text, const QString& caption);

 private:
  QWidget* owner() const;
  void showOwnBalloon(const QString& title, const QString& text, int timeoutMs);
  void placeOwnBalloon();
  bool showDesktopNotice(const std::string& title, const std::string& text, int timeoutMs);
  // Writes text to the log the first time its flag is still down.
  void logOnce(bool& done, const char* text);

  ViewFactory factory_;
  WidgetRegistry widgets_;
  QPointer<QWidget> main_;
  QSystemTrayIcon* tray_ = nullptr;
  QPointer<QWidget> balloon_;
  ui::TrayIcon* trayModel_ = nullptr;
  bool trayVisible_ = false;
  bool minimised_ = false;
  platform::Log* log_ = nullptr;
  bool trayMissingLogged_ = false;
  bool keptUpLogged_ = false;
  platform::DesktopNotifications* notices_ = nullptr;
  bool noticesMissingLogged_ = false;
};

}  // namespace zavik::gui
