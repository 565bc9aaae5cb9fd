#pragma once
// Global-hotkey port: one key, grabbed for the whole desktop, whose presses
// reach the client even while another program (a game) has the focus.
//
// Keys are Windows virtual-key codes without modifiers: F6 117 ... F12 123,
// HOME 36, END 35. A backend may accept fewer keys; it refuses the others.
// GUI thread only.
#include <cstdint>
#include <functional>

namespace zavik::platform {

class Hotkeys {
 public:
  virtual ~Hotkeys() = default;

  // False where this backend cannot grab keys at all (no X11 display, for
  // instance); registering then always fails.
  virtual bool available() const = 0;

  // Grabs `key` under `id`. False when the key is taken by another program,
  // is not one the backend knows, or nothing can be grabbed; nothing is
  // reported to the user. An id that holds a key keeps it and the call fails:
  // release(id) first. A backend whose desktop answers later (the portal,
  // which may ask the user) returns true once it has asked, and logs a
  // refusal when it comes; the id then holds nothing.
  virtual bool registerKey(int id, std::uint16_t key) = 0;
  // Gives the key of `id` back to the desktop; nothing when `id` holds none.
  virtual void release(int id) = 0;

  // The handler of presses: called on the GUI thread, through the event
  // loop, with the id of the key pressed. Empty: presses are dropped.
  virtual void setHandler(std::function<void(int id)> handler) = 0;
};

}  // namespace zavik::platform
