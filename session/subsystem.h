#pragma once
// A part of the client's behaviour with a lifecycle: the composition root
// (app::Client) owns each one as a member, in dependency order, and the
// program start calls them in that order. attach() wires the handlers into
// the form models; detach() clears every handler attach() set, so that after
// it no timer, button or posted result can reach the object. The composition
// root detaches all of them, in reverse order, before any is destroyed.
namespace zavik::ui {
class LoginDialog;
class Window;
}

namespace zavik::session {

class Subsystem {
 public:
  virtual ~Subsystem() = default;

  virtual void attach() {}
  virtual void detach() {}

  // Each login dialog the program creates (the modal one and the second one
  // of the start order), before it is shown.
  virtual void loginDialogCreated(ui::LoginDialog&) {}
  // A window of the start order after the login dialogs (TForm1 ... TForm5),
  // created unshown: its creation handler runs here.
  virtual void windowCreated(ui::Window&) {}
  // The login succeeded; the main window is about to be set up.
  virtual void loggedIn() {}
  // The post-login set-up of the main window (mainshow) starts.
  virtual void mainWindowShown() {}
  // The user asks to close the main window: false refuses the close (the
  // subsystem has told the user why, or asked). Asked in the order the
  // subsystems were added, until one refuses.
  virtual bool closeQuery() { return true; }
  // The main window closes; the process ends afterwards.
  virtual void beforeExit() {}
};

}  // namespace zavik::session
