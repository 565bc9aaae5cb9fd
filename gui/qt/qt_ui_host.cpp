#include "gui/qt/qt_ui_host.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/qt/app_icon.h"
#include "gui/qt/text.h"
#include "platform/desktop_notifications.h"
#include "platform/log.h"
#include "ui/controls.h"
#include "ui/window.h"

namespace zavik::gui {
namespace {

// The client as the desktop knows it: its desktop entry, icon and name.
constexpr const char* kDesktopEntry = "net.zavik.Client";
constexpr const char* kDesktopAppName = "Zavik";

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

QtUiHost::~QtUiHost() {
  tray_->hide();
  if (balloon_) balloon_->close();
}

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

// A notice through the desktop's notification service: the installed icon
// by its name, and its pixels where the icon theme lacks it (a client run
// from its build folder).
bool QtUiHost::showDesktopNotice(const std::string& title, const std::string& text, int timeoutMs) {
  if (!notices_) return false;
  platform::DesktopNotice notice;
  notice.appName = kDesktopAppName;
  notice.iconName = notice.desktopEntry = kDesktopEntry;
  if (!QIcon::hasThemeIcon(QString::fromLatin1(kDesktopEntry))) {
    const QImage image = appIcon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_RGBA8888);
    notice.image.width = image.width();
    notice.image.height = image.height();
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = image.constScanLine(y);
      notice.image.rgba.insert(notice.image.rgba.end(), row, row + image.width() * 4);
    }
  }
  notice.title = title;
  notice.text = text;
  notice.timeoutMs = timeoutMs > 0 ? timeoutMs : -1;  // 0 would keep it up until closed
  if (notices_->show(notice)) return true;
  if (log_ && !noticesMissingLogged_) {
    noticesMissingLogged_ = true;
    log_->info("desktop", "no desktop notification service answers (" + notices_->lastError() +
                              "): notices show in the main window");
  }
  return false;
}

void QtUiHost::logOnce(bool& done, const char* text) {
  if (done || !log_) return;
  done = true;
  log_->info("desktop", text);
}

void QtUiHost::setTrayVisible(bool visible) {
  trayVisible_ = visible;
  // Without a system tray (a bare X server, GNOME without an extension) the
  // icon would only warn.
  const bool trayHere = QSystemTrayIcon::isSystemTrayAvailable();
  if (visible && !trayHere)
    logOnce(trayMissingLogged_, "no system tray on this desktop: no tray icon, tray menu or tray notices");
  if (trayHere || !visible) tray_->setVisible(visible);
}

void QtUiHost::setTrayHint(const std::string& hint) { tray_->setToolTip(qs(hint)); }

void QtUiHost::trayBalloon(const std::string& title, const std::string& text, int timeoutMs) {
  // The tray shows a notice only while its icon is in a notification area.
  if (tray_->isVisible() && QSystemTrayIcon::supportsMessages())
    tray_->showMessage(qs(title), qs(text), QSystemTrayIcon::Information, timeoutMs);
  else if (!showDesktopNotice(title, text, timeoutMs))
    showOwnBalloon(qs(title), qs(text), timeoutMs);
  emit balloonShown(qs(title), qs(text), timeoutMs);
}

namespace {

// A notice of our own where no tray can show one: a framed box that takes no
// focus and goes away after its time or on a click. Inside the main window
// (a child drawn over it) while the window is up: a window of its own lands
// wherever the desktop puts it, as Wayland ignores where a client moves one.
// Without a parent it is a frameless pop-up window.
class Balloon : public QFrame {
 public:
  Balloon(const QString& title, const QString& text, QWidget* parent)
      : QFrame(parent, parent ? Qt::WindowFlags() : Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("trayBalloon"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 255, 225));
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    auto* row = new QHBoxLayout(this);
    // Laid out as the pop-up window it is elsewhere: a window's margins and
    // the width Qt gives a window that can grow (200 at least).
    QStyleOption asWindow;
    asWindow.initFrom(this);
    asWindow.state |= QStyle::State_Window;
    row->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin, &asWindow, this),
                            style()->pixelMetric(QStyle::PM_LayoutTopMargin, &asWindow, this),
                            style()->pixelMetric(QStyle::PM_LayoutRightMargin, &asWindow, this),
                            style()->pixelMetric(QStyle::PM_LayoutBottomMargin, &asWindow, this));
    setMinimumWidth(200);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    auto* head = new QLabel(title, this);
    head->setObjectName(QStringLiteral("title"));
    QFont bold = head->font();
    bold.setBold(true);
    head->setFont(bold);
    auto* body = new QLabel(text, this);
    body->setObjectName(QStringLiteral("text"));
    col->addWidget(head);
    col->addWidget(body);
    row->addLayout(col, 1);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override { close(); }
};

}  // namespace

// Inside the main window's lower right corner, clear of the status texts and
// the traffic line below; a pop-up of its own where a tray's notice would be.
void QtUiHost::placeOwnBalloon() {
  if (!balloon_) return;
  QRect area;
  if (!balloon_->isWindow())
    area = balloon_->parentWidget()->rect().adjusted(0, 0, -12, -120);
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry().adjusted(0, 0, -12, -12);
  balloon_->move(area.right() - balloon_->width(), area.bottom() - balloon_->height());
}

void QtUiHost::showOwnBalloon(const QString& title, const QString& text, int timeoutMs) {
  if (balloon_) balloon_->close();
  QWidget* window = main_ && main_->isVisible() && !main_->isMinimized() ? main_.data() : nullptr;
  auto* b = new Balloon(title, text, window);
  balloon_ = b;
  b->adjustSize();
  placeOwnBalloon();
  b->show();
  b->raise();
  QPointer<QWidget> guard(b);
  QTimer::singleShot(std::max(timeoutMs, 1000), b, [guard] {
    if (guard) guard->close();
  });
}

void QtUiHost::minimiseToTray() {
  if (!main_) return;
  // Hidden only when the tray can bring it back. Without a tray the window
  // stays up: Wayland has no request that undoes a minimise, so nothing of
  // this client could show it again.
  if (!tray_->isVisible()) {
    logOnce(keptUpLogged_, "the main window stays up at the link-up: there is no tray to bring it back");
    return;
  }
  minimised_ = true;
  main_->hide();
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
