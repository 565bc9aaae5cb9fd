#pragma once
// The screenshot run of the demo (ZAVIK_SCREENSHOT_DIR=dir): drives the
// client as a user would through its widgets, saves the windows as PNG files
// and quits. It logs in with ZAVIK_DEMO_USER / ZAVIK_DEMO_PASSWORD after
// showing the login dialog in the three languages (then in the language of
// ZAVIK_SCREENSHOT_LANG, 0 Simplified Chinese by default), waits for the line list
// (with ZAVIK_SCREENSHOT_TOUR=connect it goes straight to the connect tour),
// runs the batch latency test for a few seconds, runs the single test, opens
// the register dialog from the account menu and the advanced settings in the
// three languages from the main menu, picks a game, connects to a
// demo line (the window while dialling, then with the link up and its
// traffic line), disconnects, dials the line whose server refuses the
// credentials (the window with the dial error), and
// leaves through the tray menu's exit item. A message box that appears is
// written to the log and answered; a step that does not come about in time
// fails the run. With ZAVIK_SCREENSHOT_COMPOSITOR (see compositor_shot.h)
// the compositor's own pictures of the empty desktop and of the connected
// window are taken too (compositor-*.png), and a window or its notice that
// is not on screen fails the run.
#include <QDir>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "gui/qt/compositor_shot.h"

class QDialog;
class QWidget;

namespace zavik::ui {
class Window;
}

namespace zavik::gui {

class Frontend;
class QtUiHost;

class ScreenshotDriver : public QObject {
 public:
  struct Settings {
    QString dir;
    QString user;
    QString password;
    int language = 0;  // item of the language box to log in with (ZAVIK_SCREENSHOT_LANG)
    // ZAVIK_SCREENSHOT_TOUR=connect: only the login, the line list and the
    // connect tour (the live demo, where the dials are real).
    bool connectOnly = false;
    QString line = QStringLiteral("127.0.0.11");         // ZAVIK_DEMO_LINE: the line dialled
    QString refusedLine = QStringLiteral("127.0.0.14");  // ZAVIK_DEMO_REFUSED_LINE: the line refused (691)
    QString routes;  // ZAVIK_DEMO_ROUTES: the route list chosen before the connect (empty: as it is)
    int mode = 1;    // ZAVIK_DEMO_MODE: 1 PPTP, 2 L2TP
    QString compositor;  // ZAVIK_SCREENSHOT_COMPOSITOR: the command of the compositor's screenshots
  };
  // The settings from the environment; nothing when ZAVIK_SCREENSHOT_DIR is unset.
  static std::optional<Settings> fromEnvironment();

  ScreenshotDriver(Frontend& frontend, QtUiHost& host, Settings settings);

  // Call once Frontend::start() has returned true: the main window's part.
  void mainWindowShown();
  bool failed() const { return failed_; }
  // Files written so far.
  const QStringList& saved() const { return saved_; }

 private:
  void loginDialogShown(QDialog* view);
  // The game picker: its screenshot, then a pick through a link of its page.
  void pickerShown(QDialog* view);
  void runMainWindow();
  void menuDialog(const char* item, const std::function<bool(ui::Window*)>& isIt, const QString& name);
  void registerDialog();
  void settingsDialog();
  // Connect, link up, disconnect, and a dial that ends in an error.
  void connectTour();
  // Leaves through the tray menu's exit item.
  void leave();
  // Chooses the line of this server address in the line combo.
  bool chooseLine(const QString& address);
  void fail(const QString& why);
  bool waitFor(const std::function<bool()>& done, int timeoutMs);
  void settle(int ms);
  void save(QWidget* window, const QString& name);
  void answerMessageBoxes();
  // The compositor's picture of the screen now, checked against the empty
  // desktop's: the main window on screen, with the notice where one shows.
  void compositorShot(const QString& name);

  Frontend& frontend_;
  QtUiHost& host_;
  Settings settings_;
  QDir dir_;
  bool loginSeen_ = false;
  bool pickMessageExpected_ = false;  // the picker's closing message is part of the way
  bool failed_ = false;
  QStringList saved_;
  std::optional<CompositorShots> compositor_;
  QImage desktop_;  // the compositor's picture before any window
};

}  // namespace zavik::gui
