/*
 * Opens sd-bus client connections and sends method calls, each bounded by a time-out. open drives
 * the connection's greeting itself up to a deadline. newMethodCall builds a request, and
 * callMethod sends it and returns the reply or the error text taken from BusError. busNameHasOwner
 * and busNameActivatable query the bus daemon through those same two steps. BusMessage and
 * BusConnection own what they hold and release it when destroyed.
 */
#include "platform/posix/bus_connection.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zavik::platform::posix {

std::string systemBusAddress() {
  const char* fromEnvironment = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // A variable that is set but empty counts as unset and falls back to the well-known socket.
  if (fromEnvironment && *fromEnvironment) return fromEnvironment;
  return "unix:path=/run/dbus/system_bus_socket";
}

std::string sessionBusAddress() {
  const char* fromEnvironment = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (fromEnvironment && *fromEnvironment) return fromEnvironment;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Without a runtime directory there is no per-user bus to look for, so the empty address makes
  // open fail at once.
  if (!runtime || !*runtime) return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  // Only an existing socket is taken; a missing path or a file of another kind gives no address.
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return "unix:path=" + socket;
}

std::uint64_t busMicroseconds(std::chrono::steady_clock::duration d) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  // A negative duration, such as a deadline already past, becomes 0 rather than wrapping to a huge
  // unsigned value.
  return us > 0 ? static_cast<std::uint64_t>(us) : 0;
}

std::string BusError::text(int r) const {
  if (error.message) return error.message;
  if (error.name) return error.name;
  // sd-bus results are negative errno values, so -r is the errno whose text is shown; for example,
  // -ETIMEDOUT gives the time-out text.
  return std::strerror(-r);
}

std::optional<BusConnection> BusConnection::open(const std::string& address, std::chrono::milliseconds timeout) {
  if (address.empty()) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  sd_bus* raw = nullptr;
  if (sd_bus_new(&raw) < 0) return std::nullopt;
  // Wrapping the raw bus at once means every early return below closes and unrefs it.
  BusConnection connection(raw);
  // sd_bus_open_system would wait for the bus's greeting without a limit:
  // the connection is driven here, up to the deadline.
  if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 ||
      sd_bus_set_method_call_timeout(raw, busMicroseconds(timeout)) < 0 || sd_bus_start(raw) < 0)
    return std::nullopt;
  for (;;) {
    // Until the greeting is done, each round processes pending input and, when nothing was done,
    // waits on the socket for what remains of the deadline.
    if (sd_bus_is_ready(raw) > 0) return connection;
    const int r = sd_bus_process(raw, nullptr);
    if (r < 0) return std::nullopt;
    // A positive result means a message was handled and more may be queued, so it processes again
    // before waiting.
    if (r > 0) continue;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    // With a 2000 ms time-out and 500 ms already spent, the wait is 1.5 s; the next round checks
    // the deadline again.
    if (sd_bus_wait(raw, busMicroseconds(deadline - now)) < 0) return std::nullopt;
  }
}

BusConnection& BusConnection::operator=(BusConnection&& other) noexcept {
  if (this != &other) {
    // The bus held so far is released before the other's is taken over; self-assignment is skipped
    // because it would release the bus being kept.
    if (bus_) sd_bus_close_unref(bus_);
    bus_ = std::exchange(other.bus_, nullptr);
  }
  return *this;
}

BusConnection::~BusConnection() {
  if (bus_) sd_bus_close_unref(bus_);
}

// A connection the bus has dropped reads as not open, which lets callers open a new one.
bool BusConnection::isOpen() const { return bus_ && sd_bus_is_open(bus_) > 0; }

BusMessage newMethodCall(sd_bus* bus, const char* service, const char* path, const char* interface,
                         const char* member) {
  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_method_call(bus, &m, service, path, interface, member) < 0) return nullptr;
  return BusMessage(m);
}

BusMessage callMethod(sd_bus* bus, sd_bus_message* request, std::chrono::milliseconds timeout, std::string& error,
                      std::string* errorName) {
  BusError e;
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_call(bus, request, busMicroseconds(timeout), &e.error, &reply);
  if (r < 0) {
    error = e.text(r);
    // An error without a D-Bus name reports an empty name rather than leaving the caller's string
    // unchanged.
    if (errorName) *errorName = e.error.name ? e.error.name : "";
    return nullptr;
  }
  return BusMessage(reply);
}

namespace {

BusMessage callBus(BusConnection& bus, const char* member, std::chrono::milliseconds timeout,
                   const std::string* name) {
  auto request = newMethodCall(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               member);
  // Only calls given a name carry it, as their single string argument; ListActivatableNames takes
  // none.
  if (!request || (name && sd_bus_message_append(request.get(), "s", name->c_str()) < 0)) return nullptr;
  std::string ignored;
  // The error text is dropped: both callers only need to know whether a reply came.
  return callMethod(bus.get(), request.get(), timeout, ignored);
}

}  // namespace

bool busNameHasOwner(BusConnection& bus, const std::string& name, std::chrono::milliseconds timeout) {
  auto reply = callBus(bus, "NameHasOwner", timeout, &name);
  int owned = 0;
  // A missing reply, an unreadable boolean or false all mean no owner.
  return reply && sd_bus_message_read(reply.get(), "b", &owned) >= 0 && owned;
}

bool busNameActivatable(BusConnection& bus, const std::string& name, std::chrono::milliseconds timeout) {
  auto reply = callBus(bus, "ListActivatableNames", timeout, nullptr);
  if (!reply || sd_bus_message_enter_container(reply.get(), SD_BUS_TYPE_ARRAY, "s") < 0) return false;
  for (;;) {
    const char* each = nullptr;
    // The read returns 0 at the end of the array, so a name not in the list gives false, as does a
    // read error.
    if (sd_bus_message_read(reply.get(), "s", &each) <= 0) return false;
    if (each && name == each) return true;
  }
}

}  // namespace zavik::platform::posix
