// The line-change hotkey: one key, held for the main window under one id,
// whose press clicks the hidden menu item onechangeline.
#include "rotation/line_rotation.h"

namespace zavik::rotation {

void LineRotation::SetHotKeyClick(std::uint16_t key) {
  auto& s = ctx_.session;
  // A key chosen earlier in this run goes back first, so switching keys
  // never leaves the old one grabbed.
  releaseHotkey();
  s.hotkeyid = kHotkeyId;
  // A desktop without global hotkeys was named in the log once, at start.
  auto& hotkeys = ctx_.platform.hotkeys;
  if (!hotkeys.registerKey(s.hotkeyid, key) && hotkeys.available())
    ctx_.platform.log.info("rotation", "hotkey " + std::to_string(key) + " could not be registered");
}

void LineRotation::releaseHotkey() {
  auto& s = ctx_.session;
  if (s.hotkeyid == 0) return;
  ctx_.platform.hotkeys.release(s.hotkeyid);
  s.hotkeyid = 0;
}

bool LineRotation::hotkeyAvailable() const { return ctx_.platform.hotkeys.available(); }

void LineRotation::HotKeyDown() { ctx_.main.onechangeline.click(); }

}  // namespace zavik::rotation
