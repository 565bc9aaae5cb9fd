#pragma once
// User-interface host port: what the behaviour asks of the windowing system
// beyond the form models themselves. It sits with the form models because it
// shows them (modal windows, focus); frontends and the simulated machine
// implement it.
#include <string>

namespace zavik::ui {

class Window;
class Control;

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };

class UiHost {
 public:
  virtual ~UiHost() = default;

  // A modal message box; returns the button pressed (closing it counts as
  // Cancel, or No where there is no Cancel, or Ok for a lone Ok button).
  virtual MsgAnswer messageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                               MsgButtons buttons) = 0;

  // Shows the window modally; returns once the window has been closed
  // (Window::close). The window's models stay valid afterwards.
  virtual void showModal(Window& window) = 0;

  // Tray icon.
  virtual void setTrayVisible(bool visible) = 0;
  virtual void setTrayHint(const std::string& hint) = 0;
  virtual void trayBalloon(const std::string& title, const std::string& text, int timeoutMs) = 0;
  virtual void minimiseToTray() = 0;
  virtual void restoreFromTray() = 0;

  virtual void setClipboardText(const std::string& text) = 0;
  virtual void setFocus(Control& control) = 0;
};

}  // namespace zavik::ui
