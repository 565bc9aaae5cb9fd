#include "platform/sim/sim_ui_host.h"

#include "ui/window.h"

namespace zavik::platform::sim {

MsgAnswer SimUiHost::messageBox(const std::string& text, const std::string& caption, MsgIcon icon,
                                MsgButtons buttons) {
  messages.push_back({text, caption, icon, buttons});
  if (!answers.empty()) {
    MsgAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes : MsgAnswer::Ok;
}

// A modal run ends when the window closes; a script that returns without
// closing the window stands for the user closing it with its close box.
void SimUiHost::showModal(ui::Window& window) {
  modalsShown.push_back(window.name());
  window.resetClosed();
  window.setVisible(true);
  auto it = modalScripts.find(window.name());
  if (it != modalScripts.end()) it->second(window);
  if (!window.closed()) window.close();
}

void SimUiHost::setFocus(ui::Control& control) { focused = control.name(); }

}  // namespace zavik::platform::sim
