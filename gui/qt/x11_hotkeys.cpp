/*
 * Grabs hotkeys on the X root window over a connection of its own and reports presses to a
 * handler. The constructor connects, finds the root window and Num Lock's modifier bit.
 * registerKey maps a virtual-key code to a keysym, then to a keycode, grabs that keycode under
 * every lock mask and records it in grabs_. readEvents, driven by the socket notifier, matches key
 * presses against grabs_ and queues the handler call. release and the destructor give the grabs
 * back; without a connection the calls do nothing or fail.
 */
#include "gui/qt/x11_hotkeys.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QSocketNotifier>
#include <cstdlib>
#include <memory>

namespace zavik::gui {
namespace {

// X keysyms (X11/keysymdef.h).
constexpr std::uint32_t kXkF6 = 0xffc3;
constexpr std::uint32_t kXkHome = 0xff50;
constexpr std::uint32_t kXkEnd = 0xff57;
constexpr std::uint32_t kXkNumLock = 0xff7f;

// xcb replies and events are allocated with malloc, so XcbReply frees them with std::free.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

}  // namespace

std::optional<std::uint32_t> X11Hotkeys::keysymOf(std::uint16_t key) {
  // F6 to F12 have consecutive keysyms, so code 119 gives 0xffc3 + 2, the F8 keysym.
  if (key >= 117 && key <= 123) return kXkF6 + (key - 117u);  // F6..F12
  if (key == 36) return kXkHome;
  if (key == 35) return kXkEnd;
  return std::nullopt;
}

X11Hotkeys::X11Hotkeys(std::optional<std::string> display) {
  if (!display) return;
  int screenNumber = 0;
  // An empty name passes null, so xcb reads $DISPLAY.
  xcb_connection_t* c = xcb_connect(display->empty() ? nullptr : display->c_str(), &screenNumber);
  // xcb_connect returns a connection object even when it fails, so that object is disconnected
  // here too.
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Steps to the screen the display name chose; a number past the last screen leaves rem at 0, and
  // the connection is given up.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(c);
    return;
  }
  // connection_ is set only once a root is found, so available() is false after every failure
  // above.
  connection_ = c;
  root_ = screens.data->root;
  symbols_ = xcb_key_symbols_alloc(c);
  numLock_ = numLockMask();
  notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
  QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

X11Hotkeys::~X11Hotkeys() {
  if (!connection_) return;
  while (!grabs_.empty()) release(grabs_.begin()->first);
  // The notifier goes before the disconnect closes the descriptor it watches.
  delete notifier_;
  xcb_key_symbols_free(symbols_);
  xcb_disconnect(connection_);
}

// The modifier bit Num Lock sets: the one whose keys include Num_Lock.
std::uint16_t X11Hotkeys::numLockMask() {
  XcbReply<xcb_keycode_t> numLockCodes(xcb_key_symbols_get_keycode(symbols_, kXkNumLock));
  XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
      xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
  // If either query fails, the result falls back to Mod2.
  if (!numLockCodes || !mapping) return XCB_MOD_MASK_2;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
  const int perModifier = mapping->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier)
    for (int k = 0; k < perModifier; ++k) {
      // The map holds keycodes_per_modifier slots for each of the eight modifiers in turn, with 0
      // in an unused slot; the Num_Lock keycode list ends at XCB_NO_SYMBOL.
      const xcb_keycode_t code = codes[modifier * perModifier + k];
      for (const xcb_keycode_t* n = numLockCodes.get(); code != 0 && *n != XCB_NO_SYMBOL; ++n)
        if (*n == code) return static_cast<std::uint16_t>(1u << modifier);
    }
  return XCB_MOD_MASK_2;
}

std::vector<std::uint16_t> X11Hotkeys::lockMasks() const {
  const std::uint16_t caps = XCB_MOD_MASK_LOCK;
  // With Num Lock on Mod2, these are 0, 0x02, 0x10 and 0x12.
  return {0, caps, numLock_, static_cast<std::uint16_t>(caps | numLock_)};
}

bool X11Hotkeys::registerKey(int id, std::uint16_t key) {
  if (!connection_ || grabs_.contains(id)) return false;
  const auto keysym = keysymOf(key);
  if (!keysym) return false;
  XcbReply<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(symbols_, *keysym));
  // Only the first keycode bound to the keysym is grabbed.
  if (!keycodes || keycodes.get()[0] == XCB_NO_SYMBOL) return false;
  const xcb_keycode_t keycode = keycodes.get()[0];
  std::vector<std::uint16_t> grabbed;
  for (std::uint16_t mask : lockMasks()) {
    // A checked request returns each grab's error on its own, so a refusal is known before the
    // next mask is tried.
    const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection_, 1, root_, mask, keycode,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
    if (error) {
      // Another client holds the key (BadAccess): give back what was taken.
      ungrab(keycode, grabbed);
      return false;
    }
    grabbed.push_back(mask);
  }
  // Only the keycode is kept: release gives back all four masks.
  grabs_[id] = Grab{keycode};
  // Replies read above may have brought events along; the socket will not
  // signal those again.
  QMetaObject::invokeMethod(this, [this] { readEvents(); }, Qt::QueuedConnection);
  return true;
}

void X11Hotkeys::ungrab(std::uint8_t keycode, const std::vector<std::uint16_t>& masks) {
  // Flushed so the ungrabs reach the server now rather than with some later request.
  for (std::uint16_t mask : masks) xcb_ungrab_key(connection_, keycode, root_, mask);
  xcb_flush(connection_);
}

void X11Hotkeys::release(int id) {
  const auto it = grabs_.find(id);
  if (it == grabs_.end() || !connection_) return;
  ungrab(it->second.keycode, lockMasks());
  grabs_.erase(it);
}

void X11Hotkeys::readEvents() {
  if (!connection_) return;
  while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
    XcbReply<xcb_generic_event_t> event(raw);
    // The top bit only marks an event another client sent, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) continue;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
    // Only the first id in grabs_ order with that keycode is reported.
    for (const auto& [id, grab] : grabs_)
      if (grab.keycode == press->detail) {
        // As a message of the loop: the handler may wait (a line change)
        // or change the grabs.
        QMetaObject::invokeMethod(
            this,
            [this, id = id] {
              // handler_ is read when the queued call runs, so a handler set after the press still
              // gets it.
              if (handler_) handler_(id);
            },
            Qt::QueuedConnection);
        break;
      }
  }
}

}  // namespace zavik::gui
