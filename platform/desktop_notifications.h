#pragma once
// Desktop-notification port: a notice shown by the desktop's notification
// service (the tray-less desktops' way to show one). GUI thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace zavik::platform {

// An image as rows of 8-bit RGBA pixels, top row first.
struct NoticeImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

struct DesktopNotice {
  std::string appName;
  std::string iconName;      // the application's icon in the desktop's icon theme
  std::string desktopEntry;  // its desktop file's name without ".desktop"
  NoticeImage image;         // the icon's pixels, where the theme may lack it; empty: none
  std::string title;
  std::string text;
  int timeoutMs = -1;  // how long it shows; -1: the service's default
};

class DesktopNotifications {
 public:
  virtual ~DesktopNotifications() = default;
  // Shows the notice in place of the one this client showed last; false when
  // no notification service answers (the caller shows one of its own).
  virtual bool show(const DesktopNotice& notice) = 0;
  // Why the last notice was not shown, for diagnostics.
  virtual const std::string& lastError() const = 0;
};

}  // namespace zavik::platform
