#pragma once
// D-Bus client connections through sd-bus (libsystemd), bounded in time:
// the connection, each call and each look-up give up at their time-out, so
// a bus or a service that hangs never holds up the caller longer.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <systemd/sd-bus.h>

namespace zavik::platform::posix {

// The address of the system bus: $DBUS_SYSTEM_BUS_ADDRESS, else its
// well-known socket.
std::string systemBusAddress();
// The address of the desktop session's bus: $DBUS_SESSION_BUS_ADDRESS, else
// the user's bus socket in $XDG_RUNTIME_DIR where it is; "" when there is none.
std::string sessionBusAddress();

std::uint64_t busMicroseconds(std::chrono::steady_clock::duration d);

struct BusMessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using BusMessage = std::unique_ptr<sd_bus_message, BusMessageUnref>;

// An sd_bus_error freed on every path.
struct BusError {
  // Zero-initialised: the same as SD_BUS_ERROR_NULL, whose compound literal is C only.
  sd_bus_error error{};
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error); }
  // The error's message, else its name, else the text of the sd-bus result r.
  std::string text(int r) const;
};

// A D-Bus client connection: nothing when no bus answers within the
// time-out, which is also the default time-out of its calls.
class BusConnection {
 public:
  static std::optional<BusConnection> open(const std::string& address, std::chrono::milliseconds timeout);
  BusConnection(BusConnection&& other) noexcept : bus_(std::exchange(other.bus_, nullptr)) {}
  BusConnection& operator=(BusConnection&& other) noexcept;
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;
  ~BusConnection();

  sd_bus* get() const { return bus_; }
  bool isOpen() const;

 private:
  explicit BusConnection(sd_bus* bus) : bus_(bus) {}
  sd_bus* bus_;
};

// A new method call; nothing when it cannot be built.
BusMessage newMethodCall(sd_bus* bus, const char* service, const char* path, const char* interface,
                         const char* member);
// Sends a call and waits for its reply up to the time-out; the reply, or
// nothing with the error's text (and its D-Bus name, where errorName is given).
BusMessage callMethod(sd_bus* bus, sd_bus_message* request, std::chrono::milliseconds timeout, std::string& error,
                      std::string* errorName = nullptr);

// Whether a name (a service) has an owner on the bus.
bool busNameHasOwner(BusConnection& bus, const std::string& name, std::chrono::milliseconds timeout);
// Whether the bus starts a service for the name when it is called.
bool busNameActivatable(BusConnection& bus, const std::string& name, std::chrono::milliseconds timeout);

}  // namespace zavik::platform::posix
