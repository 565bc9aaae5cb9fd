#pragma once
// The line-change hotkey's backend for this desktop, chosen once at start:
//   - the desktop portal's global shortcuts where the portal on the session
//     bus offers them (Wayland desktops, and X11 desktops whose portal has
//     them);
//   - else the X11 key grab where the client runs on an X11 display (Qt's
//     xcb platform) of an X11 session; never under Wayland (Qt's wayland
//     platform, or xcb on XWayland in a Wayland session), where the grab
//     would only see keys typed into X11 windows;
//   - else none: the settings say so and their hotkey box cannot be ticked.
// The offscreen platform (the screenshot run without a display) has none.
// The choice, or why there is none, is logged once.
#include <QDBusConnection>
#include <QString>
#include <memory>

#include "platform/hotkeys.h"

namespace zavik::platform {
class Log;
}

namespace zavik::gui {

std::unique_ptr<platform::Hotkeys> chooseHotkeys(const QString& platformName, const QDBusConnection& sessionBus,
                                                 platform::Log& log);

}  // namespace zavik::gui
