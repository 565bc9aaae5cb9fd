#pragma once
// The UI host of tests: records every message box, balloon, focus change and
// clipboard text; answers message boxes from a queue; runs a modal window by
// calling the script registered for that window's name (the test then drives
// the window's models as a user would).
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/ui_host.h"

namespace zavik::platform::sim {

using ui::MsgAnswer;
using ui::MsgButtons;
using ui::MsgIcon;

class SimUiHost : public ui::UiHost {
 public:
  struct Message {
    std::string text, caption;
    MsgIcon icon;
    MsgButtons buttons;
  };
  struct Balloon {
    std::string title, text;
    int timeoutMs;
  };

  MsgAnswer messageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                       MsgButtons buttons) override;
  void showModal(ui::Window& window) override;
  void setTrayVisible(bool visible) override { trayVisible = visible; }
  void setTrayHint(const std::string& hint) override { trayHint = hint; }
  void trayBalloon(const std::string& title, const std::string& text, int timeoutMs) override {
    balloons.push_back({title, text, timeoutMs});
  }
  void minimiseToTray() override { minimised = true; }
  void restoreFromTray() override { minimised = false; }
  void setClipboardText(const std::string& text) override { clipboard = text; }
  void setFocus(ui::Control& control) override;

  // What a test scripts.
  std::deque<MsgAnswer> answers;  // next message-box answers; Ok/Yes when empty
  std::map<std::string, std::function<void(ui::Window&)>> modalScripts;  // by window name

  // What a test reads.
  std::vector<Message> messages;
  std::vector<Balloon> balloons;
  std::vector<std::string> modalsShown;  // window names in order
  std::string focused;                   // name of the control that got the focus last
  std::string clipboard;
  std::string trayHint;
  bool trayVisible = false;
  bool minimised = false;
};

}  // namespace zavik::platform::sim
