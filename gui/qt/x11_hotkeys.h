#pragma once
// The hotkey port on X11: a passive grab of the key on the root window, so
// the key reaches this client whichever window has the focus. The client
// holds its own connection to the display; its events are read on the GUI
// thread when the connection's socket has data.
//
// Keys: F6-F12, HOME and END (virtual-key codes 117-123, 36, 35), without
// modifiers. Each key is grabbed four times, alone and with Num Lock, Caps
// Lock and both, so the lock keys do not turn the hotkey off. A key another
// client has grabbed with any of these makes registerKey fail.
//
// Under Wayland the grab reaches only XWayland's clients (the focused
// window must be an X11 one); without a display (or on the offscreen
// platform) nothing can be grabbed and available() is false.
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/hotkeys.h"

class QSocketNotifier;
struct xcb_connection_t;
struct _XCBKeySymbols;

namespace zavik::gui {

class X11Hotkeys final : public QObject, public platform::Hotkeys {
 public:
  // Connects to `display` ("" for $DISPLAY); nothing: no display at all.
  explicit X11Hotkeys(std::optional<std::string> display);
  ~X11Hotkeys() override;
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  bool available() const override { return connection_ != nullptr; }
  bool registerKey(int id, std::uint16_t key) override;
  void release(int id) override;
  void setHandler(std::function<void(int id)> handler) override { handler_ = std::move(handler); }

  // The X keysym of a virtual-key code this backend grabs, else nothing.
  static std::optional<std::uint32_t> keysymOf(std::uint16_t key);

 private:
  struct Grab {
    std::uint8_t keycode;
  };
  // The modifier combinations each key is grabbed with.
  std::vector<std::uint16_t> lockMasks() const;
  std::uint16_t numLockMask();
  void ungrab(std::uint8_t keycode, const std::vector<std::uint16_t>& masks);
  void readEvents();

  xcb_connection_t* connection_ = nullptr;
  _XCBKeySymbols* symbols_ = nullptr;
  std::uint32_t root_ = 0;
  std::uint16_t numLock_ = 0;
  QSocketNotifier* notifier_ = nullptr;
  std::map<int, Grab> grabs_;
  std::function<void(int)> handler_;
};

}  // namespace zavik::gui
