#include "gui/qt/screenshot_driver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include "gui/qt/app_icon.h"
#include "gui/qt/frontend.h"
#include "gui/qt/game_picker_view.h"
#include "gui/qt/line_tree_view.h"
#include "gui/qt/login_view.h"
#include "gui/qt/main_window_view.h"
#include "gui/qt/qt_ui_host.h"
#include "gui/qt/speed_test_view.h"
#include "gui/qt/web_host_client.h"
#include "gui/qt/web_panel.h"
#include "ui/forms.h"
#include "ui/line_record.h"
#include "ui/login_dialog.h"

namespace zavik::gui {
namespace {

constexpr int kRunLimitMs = 240000;   // the whole run
constexpr int kStepLimitMs = 30000;   // one step (login, line list, single test)
constexpr int kWebLimitMs = 10000;    // web panels that never finish are shown as they are
constexpr int kBatchTestMs = 5000;    // long enough for two re-sorts of the batch test

void log(const QString& text) {
  std::fprintf(stderr, "screenshots: %s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
}

// Types text into an edit as key presses, replacing what it held.
void typeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  if (text.isEmpty()) {
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &del);
    return;
  }
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(edit, &release);
  }
}

// A left click at a point of a widget, as the mouse gives it.
void clickAt(QWidget* w, const QPoint& at) {
  const QPointF local(at), global(w->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

// A user's choice in a drop-down list.
void choose(QComboBox* box, int index) {
  box->setCurrentIndex(index);
  emit box->activated(index);
}

// The window as the display shows it; the offscreen platform has no screen
// to read, so the widgets render themselves there.
QPixmap grabWindow(QWidget* w) {
  QPixmap shot;
  if (QGuiApplication::platformName() == QLatin1String("xcb") && w->screen())
    shot = w->screen()->grabWindow(w->winId());
  if (shot.isNull()) shot = w->grab();
  return shot;
}

// The grab with a caption strip on top: a bare virtual display has no window
// manager to draw the window's caption.
QImage withCaption(QWidget* w, const QPixmap& shot) {
  const QFontMetrics fm(w->font());
  const int strip = fm.height() + 10;
  QImage out(shot.width(), shot.height() + strip, QImage::Format_ARGB32);
  out.fill(QColor(0, 84, 153));
  QPainter p(&out);
  p.drawPixmap(6, (strip - 16) / 2, w->windowIcon().pixmap(16, 16));
  QFont f = w->font();
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(28, 0, shot.width() - 32, strip), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
  p.drawPixmap(0, strip, shot);
  return out;
}

}  // namespace

std::optional<ScreenshotDriver::Settings> ScreenshotDriver::fromEnvironment() {
  const QString dir = qEnvironmentVariable("ZAVIK_SCREENSHOT_DIR");
  if (dir.isEmpty()) return std::nullopt;
  bool ok = false;
  int language = qEnvironmentVariableIntValue("ZAVIK_SCREENSHOT_LANG", &ok);
  if (!ok || language < 0 || language > 2) language = 0;
  Settings settings;
  settings.dir = dir;
  settings.user = qEnvironmentVariable("ZAVIK_DEMO_USER", QStringLiteral("demo"));
  settings.password = qEnvironmentVariable("ZAVIK_DEMO_PASSWORD", QStringLiteral("demo123"));
  settings.language = language;
  settings.connectOnly = qEnvironmentVariable("ZAVIK_SCREENSHOT_TOUR") == QStringLiteral("connect");
  settings.line = qEnvironmentVariable("ZAVIK_DEMO_LINE", settings.line);
  settings.refusedLine = qEnvironmentVariable("ZAVIK_DEMO_REFUSED_LINE", settings.refusedLine);
  settings.routes = qEnvironmentVariable("ZAVIK_DEMO_ROUTES");
  settings.mode = qEnvironmentVariable("ZAVIK_DEMO_MODE") == QStringLiteral("2") ? 2 : 1;
  settings.compositor = qEnvironmentVariable("ZAVIK_SCREENSHOT_COMPOSITOR");
  return settings;
}

ScreenshotDriver::ScreenshotDriver(Frontend& frontend, QtUiHost& host, Settings settings)
    : frontend_(frontend), host_(host), settings_(std::move(settings)), dir_(settings_.dir) {
  if (!dir_.mkpath(QStringLiteral("."))) fail(QStringLiteral("cannot create %1").arg(settings_.dir));
  if (!settings_.compositor.isEmpty()) {
    compositor_.emplace(settings_.compositor, dir_);
    QString error;
    desktop_ = compositor_->take(QStringLiteral("compositor-desktop.png"), &error);
    if (desktop_.isNull()) fail(error);
  }
  connect(&host_, &QtUiHost::modalShown, this, [this](ui::Window* window, QDialog* view) {
    if (!dynamic_cast<ui::GamePickerForm*>(window)) return;
    QPointer<QDialog> guard(view);
    QTimer::singleShot(0, this, [this, guard] {
      if (guard) pickerShown(guard);
    });
  });
  connect(&host_, &QtUiHost::modalShown, this, [this](ui::Window* window, QDialog* view) {
    if (loginSeen_ || !dynamic_cast<ui::LoginDialog*>(window)) return;
    loginSeen_ = true;
    QPointer<QDialog> guard(view);
    QTimer::singleShot(0, this, [this, guard] {
      if (guard) loginDialogShown(guard);
    });
  });
  auto* boxes = new QTimer(this);
  connect(boxes, &QTimer::timeout, this, &ScreenshotDriver::answerMessageBoxes);
  boxes->start(300);
  QTimer::singleShot(kRunLimitMs, this, [this] {
    fail(QStringLiteral("the run did not finish in time"));
    QCoreApplication::exit(1);
    // A loop that never returns (a stuck wait) must not keep the demo hanging.
    QTimer::singleShot(10000, [] { std::_Exit(1); });
  });
}

void ScreenshotDriver::fail(const QString& why) {
  failed_ = true;
  log(QStringLiteral("FAILED: ") + why);
}

bool ScreenshotDriver::waitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QEventLoop wait;
    QTimer::singleShot(50, &wait, &QEventLoop::quit);
    wait.exec();
  }
  return true;
}

void ScreenshotDriver::settle(int ms) {
  waitFor([] { return false; }, ms);
}

void ScreenshotDriver::save(QWidget* window, const QString& name) {
  window->raise();
  window->activateWindow();
  settle(500);  // let the display paint what just changed
  const QString file = dir_.filePath(name);
  QPixmap shot = grabWindow(window);
  // A notice in place of a tray balloon that is a window of its own floats
  // over the window on the display; the window's own picture leaves it out.
  if (QWidget* notice = host_.ownBalloon(); notice && notice->isVisible() && notice->isWindow()) {
    const QPoint at = notice->pos() - window->mapToGlobal(QPoint(0, 0));
    if (QRect(QPoint(0, 0), shot.size()).intersects(QRect(at, notice->size()))) {
      QPainter p(&shot);
      p.drawPixmap(at, notice->grab());
    }
  }
  if (!withCaption(window, shot).save(file)) {
    fail(QStringLiteral("cannot write %1").arg(file));
    return;
  }
  saved_ << file;
  log(QStringLiteral("saved %1").arg(file));
}

void ScreenshotDriver::compositorShot(const QString& name) {
  if (!compositor_ || desktop_.isNull()) return;
  QString error;
  const QImage shot = compositor_->take(name, &error);
  if (shot.isNull()) return fail(error);
  QWidget* notice = host_.ownBalloon();
  const bool noticeShown = notice && notice->isVisible();
  const auto found =
      CompositorShots::compare(desktop_, shot, noticeShown ? std::optional(notice->palette().color(QPalette::Window))
                                                            : std::nullopt);
  // The main window covers about a third of a 1280x900 screen.
  if (const QString problem = CompositorShots::problem(found, 0.15, noticeShown); !problem.isEmpty())
    return fail(QStringLiteral("%1: %2").arg(name, problem));
  log(QStringLiteral("%1: the window is on screen (%2% of it)%3")
          .arg(name)
          .arg(found.changedShare * 100, 0, 'f', 1)
          .arg(noticeShown ? QStringLiteral(", the notice at its lower right") : QString()));
}

void ScreenshotDriver::answerMessageBoxes() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box || !box->isVisible()) return;
  if (pickMessageExpected_) {
    pickMessageExpected_ = false;
    log(QStringLiteral("picker message \"%1\"").arg(box->text()));
    box->accept();
    return;
  }
  // None is expected on the demo's way: say what it was, then answer it.
  fail(QStringLiteral("message box \"%1\": %2").arg(box->windowTitle(), box->text()));
  if (QAbstractButton* b = box->escapeButton())
    b->click();
  else
    box->reject();
}

void ScreenshotDriver::loginDialogShown(QDialog* view) {
  auto* login = dynamic_cast<LoginView*>(view);
  if (!login) return fail(QStringLiteral("the login dialog has no view"));
  if (!waitFor([view] { return view->isVisible(); }, kStepLimitMs)) return fail(QStringLiteral("login not shown"));
  if (WebPanel* banner = login->banner(); banner && banner->usesEngine())
    if (!waitFor([banner] { return banner->completedLoads() > 0; }, kWebLimitMs)) log(QStringLiteral("banner not loaded"));
  auto* lang = view->findChild<QComboBox*>(QStringLiteral("lang"));
  auto* user = view->findChild<QLineEdit*>(QStringLiteral("edt_user"));
  auto* pass = view->findChild<QLineEdit*>(QStringLiteral("edt_pass"));
  auto* button = view->findChild<QPushButton*>(QStringLiteral("btn_login"));
  if (!lang || !user || !pass || !button) return fail(QStringLiteral("login controls missing"));

  typeInto(user, settings_.user);
  typeInto(pass, settings_.password);
  const char* names[] = {"login-zh-CN.png", "login-en.png", "login-zh-TW.png"};
  for (int i = 0; i < 3; ++i) {
    choose(lang, i);
    save(view, QString::fromLatin1(names[i]));
  }
  choose(lang, settings_.language);
  settle(200);
  log(QStringLiteral("logging in as %1").arg(settings_.user));
  // The login runs inside the click and closes the dialog when it succeeds;
  // the main window's part starts once the program start has returned.
  button->click();
  if (view->isVisible()) {
    auto* status = view->findChild<QWidget*>(QStringLiteral("Label3"));
    save(view, QStringLiteral("login-failed.png"));
    fail(QStringLiteral("the login did not succeed") +
         (status ? QStringLiteral(" (%1)").arg(status->property("text").toString()) : QString()));
    view->reject();
  }
}

void ScreenshotDriver::pickerShown(QDialog* view) {
  auto* picker = dynamic_cast<GamePickerView*>(view);
  if (!picker) return fail(QStringLiteral("the game picker has no view"));
  if (!waitFor([view] { return view->isVisible(); }, kStepLimitMs)) return fail(QStringLiteral("picker not shown"));
  if (!picker->hotGames()->usesEngine()) {
    view->reject();
    return fail(QStringLiteral("the picker has no web engine"));
  }
  if (!waitFor([picker] { return picker->hotGames()->completedLoads() > 0; }, kWebLimitMs))
    log(QStringLiteral("hot-games page not loaded"));
  // The panel makes its view once painted.
  RemoteWebView* hot = picker->hotGames()->engine();
  if (!hot) {
    view->reject();
    return fail(QStringLiteral("the hot-games page was never shown"));
  }
  save(view, QStringLiteral("picker.png"));
  // The user follows the first link of the hot-games page (a pick link) with
  // the keyboard: Tab to it, Enter; the picker reads the completed
  // navigation, shows its message and closes.
  pickMessageExpected_ = true;
  hot->setFocus(Qt::OtherFocusReason);
  for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Return}) {
    const QString text = key == Qt::Key_Tab ? QStringLiteral("\t") : QStringLiteral("\r");
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(hot, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(hot, &release);
  }
  QPointer<QDialog> guard(view);
  QTimer::singleShot(kStepLimitMs, this, [this, guard] {
    if (guard && guard->isVisible()) {
      fail(QStringLiteral("the picker did not close after the pick"));
      guard->reject();
    }
  });
}

void ScreenshotDriver::mainWindowShown() {
  QTimer::singleShot(0, this, &ScreenshotDriver::runMainWindow);
}

void ScreenshotDriver::runMainWindow() {
  MainWindowView& main = frontend_.mainView();
  ui::MainWindow& model = frontend_.client().app().mainWindow();
  if (!waitFor([&] { return main.isVisible() && model.vt1.rowCount() > 0; }, kStepLimitMs))
    fail(QStringLiteral("no lines listed after the login"));
  if (!waitFor(
          [&] {
            for (WebPanel* web : main.webPanels())
              if (web->usesEngine() && web->isVisibleTo(&main) && web->completedLoads() == 0) return false;
            return true;
          },
          kWebLimitMs))
    log(QStringLiteral("web panels not loaded"));
  // The user picks the second line of the list: it becomes the current line
  // and shows as the focused row.
  LineTreeView* tree = main.lineTree();
  if (tree->lineModel()->rowCount() > 1) {
    clickAt(tree->viewport(), tree->visualRect(tree->lineModel()->index(1, 0)).center());
    if (!waitFor([&] { return model.vt1.focused() != 0; }, kStepLimitMs)) fail(QStringLiteral("row click not taken"));
  }
  save(&main, QStringLiteral("main.png"));
  if (settings_.connectOnly) {
    connectTour();
    leave();
    return;
  }

  // The batch test, seen after a few passes and re-sorts.
  auto* speed = main.findChild<QPushButton*>(QStringLiteral("btn_speed"));
  if (speed && speed->isEnabled()) {
    const QString idle = speed->text();
    speed->click();
    if (!waitFor([&] { return speed->text() != idle; }, kStepLimitMs)) fail(QStringLiteral("batch test not started"));
    settle(kBatchTestMs);
    save(&main, QStringLiteral("main-batch-test.png"));
    speed->click();  // pause
    waitFor([&] { return speed->text() == idle; }, kStepLimitMs);
  } else {
    fail(QStringLiteral("no batch test button"));
  }

  // The single test on the current line: seven echoes, listed one by one.
  auto* single = main.findChild<QPushButton*>(QStringLiteral("cesu"));
  if (single && single->isEnabled()) {
    single->click();  // returns when the seven echoes are done
    SpeedTestView* window = frontend_.speedTestView();
    if (window && waitFor([window] { return window->isVisible() && window->list()->count() > 0; }, kStepLimitMs))
      save(window, QStringLiteral("speed-test.png"));
    else
      fail(QStringLiteral("the speed-test window did not show results"));
  } else {
    fail(QStringLiteral("no single-test button"));
  }

  registerDialog();
  settingsDialog();
  // The game picker from the game panel; pickerShown picks a game in it.
  auto* addgame = main.findChild<QPushButton*>(QStringLiteral("addgame"));
  if (addgame && addgame->isVisible() && addgame->isEnabled()) {
    addgame->click();  // returns once the picker has closed
    // The game an earlier run saved at its exit may be the one picked again,
    // so the panel need not change: it must name a game, and the picker's
    // closing message must have come.
    if (model.gamenameinfo.caption().empty() || pickMessageExpected_)
      fail(QStringLiteral("the pick did not reach the game panel"));
    save(&main, QStringLiteral("main-game-picked.png"));
  } else {
    fail(QStringLiteral("no game button"));
  }

  connectTour();
  leave();
}

// Leave as a user would: the tray menu's exit item.
void ScreenshotDriver::leave() {
  MainWindowView& main = frontend_.mainView();
  log(QStringLiteral("done: %1 screenshots in %2").arg(saved_.size()).arg(dir_.absolutePath()));
  if (QAction* exit = main.trayMenu()->findChild<QAction*>(QStringLiteral("N7")))
    exit->trigger();
  else
    QCoreApplication::exit(failed_ ? 1 : 0);
}

bool ScreenshotDriver::chooseLine(const QString& address) {
  ui::MainWindow& model = frontend_.client().app().mainWindow();
  auto* lines = frontend_.mainView().findChild<QComboBox*>(QStringLiteral("IPAddrTxt"));
  if (!lines) {
    fail(QStringLiteral("no line combo"));
    return false;
  }
  for (std::size_t r = 0; r < model.vt1.rowCount(); ++r) {
    const ui::ps& line = model.vt1.recordAt(r);
    if (QString::fromStdString(line.ip) != address) continue;
    const int index = lines->findText(QString::fromStdString(line.name));
    if (index < 0) break;
    choose(lines, index);
    log(QStringLiteral("line %1 (%2)").arg(lines->currentText(), address));
    return true;
  }
  fail(QStringLiteral("the demo line %1 is not listed").arg(address));
  return false;
}

// The demo machine's dial-up service brings 127.0.0.11 up after a few
// seconds and refuses the credentials for 127.0.0.14 (691); the live demo
// names the lines of its real servers.
void ScreenshotDriver::connectTour() {
  MainWindowView& main = frontend_.mainView();
  ui::MainWindow& model = frontend_.client().app().mainWindow();
  auto* connect = main.findChild<QPushButton*>(QStringLiteral("btn_conn"));
  auto* disconnect = main.findChild<QPushButton*>(QStringLiteral("btn_disconn"));
  auto* lines = main.findChild<QComboBox*>(QStringLiteral("IPAddrTxt"));
  if (!connect || !disconnect || !lines) return fail(QStringLiteral("connect controls missing"));
  // A window the link-up hid comes back as the tray would bring it. Without
  // a tray nothing could bring it back, so it must still be up.
  auto shown = [&] {
    if (host_.tray()->isVisible()) {
      if (main.isMinimized() || main.isHidden()) host_.restoreFromTray();
    } else if (main.isMinimized() || main.isHidden() || !main.windowHandle() || !main.windowHandle()->isExposed()) {
      fail(QStringLiteral("the main window is not on screen (no tray to bring it back)"));
    }
  };

  if (!chooseLine(settings_.line)) return;
  if (!settings_.routes.isEmpty()) {
    auto* routes = main.findChild<QComboBox*>(QStringLiteral("routetype"));
    const int index = routes ? routes->findText(settings_.routes) : -1;
    if (index < 0) return fail(QStringLiteral("no route list %1").arg(settings_.routes));
    choose(routes, index);
  }
  if (auto* mode = main.findChild<QAbstractButton*>(QString::fromLatin1(settings_.mode == 2 ? "rb_lp2p" : "rb_pptp")))
    mode->click();
  else
    return fail(QStringLiteral("no mode button"));
  connect->click();
  if (!waitFor([&] { return disconnect->isEnabled() && !connect->isEnabled(); }, kStepLimitMs))
    return fail(QStringLiteral("the dial did not start"));
  save(&main, QStringLiteral("main-dialling.png"));

  // rast12 writes the traffic line every 4 s once the link is up.
  if (waitFor([&] { return !model.datalabel.caption().empty(); }, kStepLimitMs)) {
    shown();
    log(QStringLiteral("traffic line \"%1\"").arg(QString::fromStdString(model.datalabel.caption())));
    save(&main, QStringLiteral("main-connected.png"));
    compositorShot(QStringLiteral("compositor-main-connected.png"));
  } else {
    fail(QStringLiteral("no traffic line after the link-up (status \"%1\")")
             .arg(QString::fromStdString(model.statuslabel.caption())));
  }
  shown();
  disconnect->click();
  if (!waitFor([&] { return connect->isEnabled(); }, kStepLimitMs)) return fail(QStringLiteral("the disconnect did not end"));

  // The refused line, dialled with Enter in the line combo.
  if (!chooseLine(settings_.refusedLine)) return;
  lines->setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(lines, &enter);
  if (waitFor([&] { return model.statuslabel.caption().find("691") != std::string::npos; }, kStepLimitMs)) {
    shown();
    log(QStringLiteral("dial error \"%1\"").arg(QString::fromStdString(model.statuslabel.caption())));
    save(&main, QStringLiteral("main-dial-error.png"));
  } else {
    fail(QStringLiteral("no dial error shown (status \"%1\")").arg(QString::fromStdString(model.statuslabel.caption())));
  }
}

// Opens a dialog through a menu item of the main window, saves its picture
// as name and cancels it (its sButton2).
void ScreenshotDriver::menuDialog(const char* item, const std::function<bool(ui::Window*)>& isIt,
                                  const QString& name) {
  const QMetaObject::Connection shown =
      connect(&host_, &QtUiHost::modalShown, this, [this, isIt, name](ui::Window* window, QDialog* view) {
        if (!isIt(window)) return;
        QPointer<QDialog> guard(view);
        QTimer::singleShot(0, this, [this, guard, name] {
          if (!guard) return;
          if (waitFor([guard] { return !guard || guard->isVisible(); }, kStepLimitMs) && guard) save(guard, name);
          if (!guard) return;
          if (auto* cancel = guard->findChild<QPushButton*>(QStringLiteral("sButton2")))
            cancel->click();
          else
            guard->reject();
        });
      });
  if (QAction* action = frontend_.mainView().findChild<QAction*>(QString::fromLatin1(item)))
    action->trigger();  // returns once the dialog has closed
  else
    fail(QStringLiteral("no menu item %1").arg(QLatin1String(item)));
  disconnect(shown);
  if (!saved_.contains(dir_.filePath(name))) fail(QStringLiteral("%1 was not shown").arg(name));
}

// The register dialog, opened from the account menu.
void ScreenshotDriver::registerDialog() {
  menuDialog("N11", [](ui::Window* w) { return dynamic_cast<ui::RegisterForm*>(w) != nullptr; },
             QStringLiteral("register.png"));
}

// The advanced settings from the main menu, once in each language: the
// language is chosen at the login only, so the tour sets the session's
// language for each picture and puts the logged-in one back.
void ScreenshotDriver::settingsDialog() {
  session::SessionState& session = frontend_.client().app().session();
  const int language = session.langmode;
  const char* names[] = {"settings-zh-CN.png", "settings-en.png", "settings-zh-TW.png"};
  for (int i = 0; i < 3; ++i) {
    session.langmode = i + 1;
    menuDialog("N15", [](ui::Window* w) { return dynamic_cast<ui::SettingsForm*>(w) != nullptr; },
               QString::fromLatin1(names[i]));
  }
  session.langmode = language;
}

}  // namespace zavik::gui
