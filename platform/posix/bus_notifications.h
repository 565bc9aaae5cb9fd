#pragma once
// The desktop-notification port on the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), through sd-bus:
// Notify(app name, the last notice's id to replace, icon name, title, text
// as body markup (&, < and > escaped), no actions, hints "desktop-entry" and,
// where the notice carries pixels, "image-data", the time as expire_timeout).
//
// The connection and each call give up at the time-out: a bus or a service
// that hangs holds the caller up that long at most. A service that is not
// there fails at once (the bus answers for it).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/desktop_notifications.h"
#include "platform/posix/bus_connection.h"

namespace zavik::platform::posix {

inline constexpr std::chrono::milliseconds kNotifyTimeout{2000};

class BusNotifications : public DesktopNotifications {
 public:
  explicit BusNotifications(std::string busAddress = sessionBusAddress(),
                            std::chrono::milliseconds timeout = kNotifyTimeout);

  bool show(const DesktopNotice& notice) override;

  const std::string& lastError() const override { return lastError_; }

 private:
  std::string address_;
  std::chrono::milliseconds timeout_;
  std::optional<BusConnection> bus_;
  std::uint32_t lastId_ = 0;
  std::string lastError_;
};

// The text as notification body markup.
std::string noticeBodyMarkup(const std::string& text);

}  // namespace zavik::platform::posix
