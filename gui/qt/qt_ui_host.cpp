#include "gui/qt/qt_ui_host.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "gui/qt/app_icon.h"
#include "gui/qt/text.h"
#include "ui/controls.h"
#include "ui/window.h"

namespace zavik::gui {
namespace {

QMessageBox::Icon toIcon(ui::MsgIcon icon) {
  switch (icon) {
    case ui::MsgIcon::Information: return QMessageBox::Information;
    case ui::MsgIcon::Warning: return QMessageBox::Warning;
    case ui::MsgIcon::Error: return QMessageBox::Critical;
    case ui::MsgIcon::Question: return QMessageBox::Question;
    case ui::MsgIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QtUiHost::QtUiHost() : tray_(new QSystemTrayIcon(appIcon(), this)) {
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // The right click opens the context menu by itself.
    if (reason == QSystemTrayIcon::Trigger && trayModel_ && trayModel_->onLeftClick) trayModel_->onLeftClick();
  });
}

QtUiHost::~QtUiHost() { tray_->hide(); }

void QtUiHost::attachTray(ui::TrayIcon& model, QMenu* menu) {
  trayModel_ = &model;
  tray_->setContextMenu(menu);
}

void QtUiHost::detachTray() {
  trayModel_ = nullptr;
  tray_->setContextMenu(nullptr);
}

QWidget* QtUiHost::owner() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (main_ && main_->isVisible()) return main_;
  return nullptr;
}

ui::MsgAnswer QtUiHost::messageBox(const std::string& text, const std::string& caption, ui::MsgIcon icon,
                                         ui::MsgButtons buttons) {
  using ui::MsgAnswer;
  using ui::MsgButtons;
  QMessageBox::StandardButtons standard = QMessageBox::Ok;
  QMessageBox::StandardButton escape = QMessageBox::Ok;  // what closing the box counts as
  switch (buttons) {
    case MsgButtons::Ok: break;
    case MsgButtons::OkCancel: standard = QMessageBox::Ok | QMessageBox::Cancel; escape = QMessageBox::Cancel; break;
    case MsgButtons::YesNo: standard = QMessageBox::Yes | QMessageBox::No; escape = QMessageBox::No; break;
    case MsgButtons::YesNoCancel:
      standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      escape = QMessageBox::Cancel;
      break;
  }
  QMessageBox box(toIcon(icon), qs(caption), qs(text), standard, owner());
  box.setEscapeButton(escape);
  box.setWindowIcon(appIcon());
  emit messageShown(qs(text), qs(caption));
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  const QMessageBox::StandardButton answer = clicked ? box.standardButton(clicked) : escape;
  switch (answer) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    default: return MsgAnswer::Ok;
  }
}

void QtUiHost::showModal(ui::Window& window) {
  window.resetClosed();
  std::unique_ptr<QDialog> view = factory_ ? factory_(window, owner()) : nullptr;
  if (!view) {
    // No view for this window: nothing the user could act on.
    window.close();
    return;
  }
  window.setVisible(true);
  emit modalShown(&window, view.get());
  // The view ends its run when the model closes (see the views' observers).
  if (!window.closed()) view->exec();
  if (!window.closed()) window.close();
}

void QtUiHost::setTrayVisible(bool visible) {
  trayVisible_ = visible;
  // Without a system tray (a bare X server) the icon would only warn.
  if (QSystemTrayIcon::isSystemTrayAvailable() || !visible) tray_->setVisible(visible);
}

void QtUiHost::setTrayHint(const std::string& hint) { tray_->setToolTip(qs(hint)); }

void QtUiHost::trayBalloon(const std::string& title, const std::string& text, int timeoutMs) {
  tray_->showMessage(qs(title), qs(text), QSystemTrayIcon::Information, timeoutMs);
  emit balloonShown(qs(title), qs(text), timeoutMs);
}

void QtUiHost::minimiseToTray() {
  minimised_ = true;
  if (!main_) return;
  // Hidden only when the tray can bring it back; else minimised to the taskbar.
  if (tray_->isVisible())
    main_->hide();
  else
    main_->showMinimized();
}

void QtUiHost::restoreFromTray() {
  minimised_ = false;
  if (!main_) return;
  main_->showNormal();
  main_->raise();
  main_->activateWindow();
}

void QtUiHost::setClipboardText(const std::string& text) { QApplication::clipboard()->setText(qs(text)); }

void QtUiHost::setFocus(ui::Control& control) {
  if (QWidget* w = widgets_.widget(control)) w->setFocus(Qt::OtherFocusReason);
}

}  // namespace zavik::gui
