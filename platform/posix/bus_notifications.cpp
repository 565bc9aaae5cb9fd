/*
 * Sends desktop notices through the session bus's Notify call. show reuses the connection or
 * reopens it, and builds the request with escaped body text and a hints dictionary. It keeps the
 * returned id so that the next notice replaces the previous one. Any failure leaves a reason in
 * lastError_ and returns false.
 */
#include "platform/posix/bus_notifications.h"

namespace zavik::platform::posix {
namespace {

// The image-data hint: (iiibiiay) width, height, row stride, alpha, bits
// per sample, channels, pixels.
bool appendImage(sd_bus_message* m, const NoticeImage& image) {
  // Pixels are packed RGBA at four bytes each, so a 32-pixel-wide image has rows of 128 bytes.
  const int stride = image.width * 4;
  // The hint is a dict entry whose variant wraps a struct, so three containers open and the three
  // closes at the end must match them; 1, 8, 4 mean alpha present, eight bits per sample and four
  // channels.
  return sd_bus_message_open_container(m, 'e', "sv") >= 0 && sd_bus_message_append(m, "s", "image-data") >= 0 &&
         sd_bus_message_open_container(m, 'v', "(iiibiiay)") >= 0 &&
         sd_bus_message_open_container(m, 'r', "iiibiiay") >= 0 &&
         sd_bus_message_append(m, "iiibii", image.width, image.height, stride, 1, 8, 4) >= 0 &&
         sd_bus_message_append_array(m, 'y', image.rgba.data(), image.rgba.size()) >= 0 &&
         sd_bus_message_close_container(m) >= 0 && sd_bus_message_close_container(m) >= 0 &&
         sd_bus_message_close_container(m) >= 0;
}

bool appendHints(sd_bus_message* m, const DesktopNotice& notice) {
  if (sd_bus_message_open_container(m, 'a', "{sv}") < 0) return false;
  if (!notice.desktopEntry.empty() &&
      sd_bus_message_append(m, "{sv}", "desktop-entry", "s", notice.desktopEntry.c_str()) < 0)
    return false;
  const auto& image = notice.image;
  // Pixels are sent only when their size matches the dimensions: a 16 by 16 image needs exactly
  // 1024 bytes. Otherwise the hint is left out and the notice still goes.
  const bool hasImage = image.width > 0 && image.height > 0 &&
                        image.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4;
  if (hasImage && !appendImage(m, image)) return false;
  return sd_bus_message_close_container(m) >= 0;
}

}  // namespace

std::string noticeBodyMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      // Only the three markup characters are escaped; quotes pass through unchanged.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

BusNotifications::BusNotifications(std::string busAddress, std::chrono::milliseconds timeout)
    : address_(std::move(busAddress)), timeout_(timeout) {}

bool BusNotifications::show(const DesktopNotice& notice) {
  // Cleared first so that a success leaves no reason from an earlier failure.
  lastError_.clear();
  // A connection the bus dropped is opened anew.
  if (!bus_ || !bus_->isOpen()) bus_ = BusConnection::open(address_, timeout_);
  if (!bus_) {
    // An empty address is what sessionBusAddress gives when no session bus is found.
    lastError_ = address_.empty() ? "no session bus" : "no session bus answers at " + address_;
    return false;
  }
  auto request = newMethodCall(bus_->get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                               "org.freedesktop.Notifications", "Notify");
  const std::string body = noticeBodyMarkup(notice.text);
  // The appends follow the Notify signature in order: app name, id to replace, icon, title, body,
  // actions (an empty array, whose count is 0), hints, then the expiry time.
  if (!request ||
      sd_bus_message_append(request.get(), "susss", notice.appName.c_str(), lastId_, notice.iconName.c_str(),
                            notice.title.c_str(), body.c_str()) < 0 ||
      sd_bus_message_append(request.get(), "as", 0) < 0 || !appendHints(request.get(), notice) ||
      sd_bus_message_append(request.get(), "i", static_cast<std::int32_t>(notice.timeoutMs)) < 0) {
    lastError_ = "the notice cannot be built";
    return false;
  }
  // On failure callMethod writes the error text straight into lastError_.
  auto reply = callMethod(bus_->get(), request.get(), timeout_, lastError_);
  if (!reply) return false;
  std::uint32_t id = 0;
  if (sd_bus_message_read(reply.get(), "u", &id) < 0) {
    lastError_ = "the notification service's reply has no id";
    return false;
  }
  // Kept for the next show, which passes it as the id to replace, so successive notices update the
  // one shown instead of adding new ones.
  lastId_ = id;
  return true;
}

}  // namespace zavik::platform::posix
