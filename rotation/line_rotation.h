#pragma once
// Line rotation: the client hops from line to line, automatically at a
// fixed interval (and at once after a failed dial, through the engine's
// line-change kick), or on demand from the hidden menu item onechangeline,
// which the line-change hotkey clicks.
//
// A change disconnects the link (the engine's btn_disconn2Click, which
// leaves the automatic change running), optionally wipes the browser's
// session, cookie files and URL cache, moves to the next line of the tree
// and connects to it (btn_conn2Click, which never re-arms the automatic
// change). Its waits (delayms) keep the loop running, so other timers, menu
// commands and the hotkey are handled meanwhile; a change request that
// arrives while a change is running is ignored, and a change ends at the
// wait during which the program started to end or the user pressed 停止加速.
//
// Handlers (main window):
//   autochangelineTimer   autochangeline (interval (acltime + 10) s, armed
//                         by the user's connect)
//   onechangelineClick    the hidden menu item onechangeline
//   onechangetimeTimer    onechangetime: the lock after a one-click change
//   HotKeyDown            a press of the registered hotkey
#include <cstdint>

#include "engine/connection_engine.h"
#include "session/context.h"
#include "session/subsystem.h"
#include "ui/line_tree.h"

namespace zavik::rotation {

class LineRotation : public session::Subsystem {
 public:
  // The id under which the client holds its one hotkey.
  static constexpr int kHotkeyId = 1;

  LineRotation(Context& ctx, engine::ConnectionEngine& engine);

  void attach() override;
  void detach() override;
  // No lock outlives the window.
  void beforeExit() override;

  // ---- Line change ----
  void autochangelineTimer();
  void onechangelineClick();
  void onechangetimeTimer();
  // Whether a change is between its first wait and its connect.
  bool changing() const { return changing_; }

  // ---- Browser cleaning ----
  // Ends the browser session and deletes the cookie files ("*.txt" in the
  // cookies folder). False on any failure.
  bool clearcookies();
  // Deletes every entry of the URL cache. False when the enumeration failed
  // with anything but its normal end; an entry that cannot be deleted (in
  // use) is logged and skipped.
  bool clearurlcache();

  // ---- Hotkey ----
  // Registers `key` (a virtual-key code) as the line-change hotkey, giving
  // back a key registered earlier in this run first. A key the desktop
  // refuses (taken, unknown) is logged; it simply does not work.
  void SetHotKeyClick(std::uint16_t key);
  // Gives the hotkey back; nothing when none was registered in this run.
  void releaseHotkey();
  // False where the desktop cannot grab keys at all.
  bool hotkeyAvailable() const;
  // The hotkey was pressed: clicks onechangeline.
  void HotKeyDown();

 private:
  // delayms; false when the program started to end or the user pressed
  // 停止加速 meanwhile (the change stops there).
  bool wait(int ms);
  // The status label in red, in the current language.
  void status(const char* zh, const char* en);
  // clearcookies and clearurlcache; false (logged) when either failed.
  bool cleanBrowser();
  // The next line after `from` in the tree's order (the first after the
  // last, or when `from` is gone): curlinenode, the tree focus and the line
  // selector's item. Falls back to the first line when the selector does not
  // hold the line's name. False when the tree is empty.
  bool nextLine(ui::LineTree::Handle from);
  bool focusLine(ui::LineTree::Handle row);

  Context& ctx_;
  engine::ConnectionEngine& engine_;
  bool changing_ = false;
  // The engine's count of user disconnects when the running change began.
  std::uint64_t stopsBefore_ = 0;
};

}  // namespace zavik::rotation
