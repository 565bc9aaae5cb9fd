/*
 * Picks the global hotkey backend in order: the portal's shortcuts first, then an X11 key grab,
 * then NoHotkeys. Each rejected option appends its reason to why, so the one log line at the end
 * explains the whole chain. The offscreen platform skips both tries.
 */
#include "gui/qt/hotkey_backend.h"

#include <QtGlobal>
#include <optional>
#include <string>

#include "gui/qt/portal_hotkeys.h"
#include "gui/qt/x11_hotkeys.h"
#include "platform/log.h"

namespace zavik::gui {
namespace {

// Where no backend works: nothing can be registered.
class NoHotkeys final : public platform::Hotkeys {
 public:
  // Reporting unavailable, and refusing every registration, lets callers treat this the same as a
  // backend that failed.
  bool available() const override { return false; }
  bool registerKey(int, std::uint16_t) override { return false; }
  void release(int) override {}
  void setHandler(std::function<void(int)>) override {}
};

}  // namespace

std::unique_ptr<platform::Hotkeys> chooseHotkeys(const QString& platformName, const QDBusConnection& sessionBus,
                                                 platform::Log& log) {
  std::string why;
  // Offscreen goes straight to NoHotkeys without touching the session bus.
  if (platformName == QLatin1String("offscreen")) {
    why = "the offscreen platform has no desktop";
  } else {
    auto portal = std::make_unique<PortalHotkeys>(sessionBus, log);
    if (portal->available()) {
      log.info("hotkey", "global hotkeys through the desktop portal's global shortcuts");
      return portal;
    }
    why = portal->problem().toStdString();
    // XWayland in a Wayland session: its grab sees only X11 windows' keys.
    const bool waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                                qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    // An xcb client in a Wayland session is refused without trying the grab.
    if (platformName == QLatin1String("xcb") && waylandSession) {
      why += "; the X11 display is XWayland's, whose key grab only sees keys typed into X11 windows";
    } else if (platformName == QLatin1String("xcb")) {
      auto x11 = std::make_unique<X11Hotkeys>(std::string());
      if (x11->available()) {
        log.info("hotkey", "global hotkeys through a key grab on the X11 display");
        return x11;
      }
      why += "; the X11 display cannot be reached";
    } else {
      why += "; an X11 key grab only works on an X11 display, not under " + platformName.toStdString();
    }
  }
  // For example: "no global hotkeys on this desktop (<portal reason>; the X11 display cannot be
  // reached): the line-change hotkey is off".
  log.info("hotkey", "no global hotkeys on this desktop (" + why + "): the line-change hotkey is off");
  return std::make_unique<NoHotkeys>();
}

}  // namespace zavik::gui
