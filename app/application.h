#pragma once
// Program start and the main window's lifecycle: creates the windows in
// order, runs the main window's creation (with the modal login), the
// post-login set-up after the first show, the menus, the tray and the About
// box. The subsystems (session/subsystem.h) that the composition root adds
// get the lifecycle calls in the order they were added.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/context.h"
#include "session/subsystem.h"
#include "ui/forms.h"
#include "ui/login_dialog.h"
#include "ui/main_window.h"

namespace zavik::app {

// How tool tips behave, set by the main window's creation; the frontend applies it.
struct HintTiming {
  int pauseMs = 500;        // before a hint shows
  int hidePauseMs = 2500;   // how long it stays
  int shortPauseMs = 50;    // between hints of neighbouring controls
};

class Application {
 public:
  Application(platform::Platform& platform, ui::UiHost& ui);
  ~Application();

  // A subsystem that gets the lifecycle calls; it must outlive its use here
  // (the composition root removes it with removeSubsystem before it goes).
  void addSubsystem(session::Subsystem& subsystem);
  void removeSubsystem(session::Subsystem& subsystem);

  // Program entry up to the message loop. Returns true when the main window
  // is shown and the message loop should run; false when the process ends
  // here (failed or abandoned login) with exitCode().
  bool start();

  // The close box: asks the subsystems (FormCloseQuery) and closes the main
  // window when none refuses. False when the close was refused.
  bool requestClose();
  // The main window's close request (tray exit, other subsystems): the
  // exit teardown, without asking.
  void closeMainWindow();
  bool terminated() const { return terminated_; }
  int exitCode() const { return exitCode_; }
  // Called once when the process should end (the frontend quits its loop).
  std::function<void(int)> onTerminate;

  Context& context() { return ctx_; }
  session::SessionState& session() { return session_; }
  ui::MainWindow& mainWindow() { return main_; }
  ui::SpeedTestForm& speedTestForm() { return *form1_; }
  const HintTiming& hintTiming() const { return hints_; }
  // Names of the windows in the order they were created (for tests).
  const std::vector<std::string>& created() const { return created_; }
  // The login dialog while it is shown (_frmlogin), else null.
  ui::LoginDialog* loginDialog() { return frmlogin_; }

  // Handlers, public so that frontends and tests reach them by name.
  void FormCreate();
  void FormShow();
  void mainshowTimer();
  void FormKeyPress(char key);
  void showAbout();
  void openInBrowser(const std::string& url);

 private:
  void wireMenus();
  void restoreGameSelection();
  // Runs a step whose failure must not stop the set-up: the error is logged
  // under `what` and the set-up goes on.
  void guarded(std::string_view what, const std::function<void()>& step);

  platform::Platform& platform_;
  ui::UiHost& ui_;
  std::vector<session::Subsystem*> subsystems_;
  session::SessionState session_;
  ui::MainWindow main_;
  Context ctx_;
  ui::LoginDialog* frmlogin_ = nullptr;
  std::unique_ptr<ui::LoginDialog> login2_;  // the second login dialog of the start order
  std::unique_ptr<ui::SpeedTestForm> form1_;
  std::unique_ptr<ui::RegisterForm> form2_;
  std::unique_ptr<ui::TopUpForm> form3_;
  std::unique_ptr<ui::PasswordForm> form4_;
  std::unique_ptr<ui::UpdateNoticeForm> form6_;
  std::unique_ptr<ui::SettingsForm> form7_;
  std::unique_ptr<ui::GamePickerForm> form5_;
  std::vector<std::string> created_;
  HintTiming hints_;
  bool terminated_ = false;
  int exitCode_ = 0;
};

}  // namespace zavik::app
