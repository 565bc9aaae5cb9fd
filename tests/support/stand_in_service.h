#pragma once
// A stand-in for a desktop service on a test's own bus: it owns a bus name,
// answers method calls on a thread of its own through the test's handler,
// and records each call (interface.member) in the order received.
#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/bus_connection.h"

namespace zavik::testing_bus {

class StandInService {
 public:
  // Answers one call (sd_bus_reply_method_*), with the stand-in's lock
  // held, and returns 1; a handler that sends no reply and returns 1 leaves
  // the call unanswered; 0 leaves it to sd-bus (an unknown method's error).
  using Handler = std::function<int(sd_bus_message*)>;

  StandInService(const std::string& address, const std::string& name, Handler handler)
      : handler_(std::move(handler)) {
    auto bus = platform::posix::BusConnection::open(address, std::chrono::seconds(5));
    if (!bus) return;
    bus_.emplace(std::move(*bus));
    sd_bus_add_filter(bus_->get(), nullptr, &StandInService::onMessage, this);
    ready_ = sd_bus_request_name(bus_->get(), name.c_str(), 0) >= 0;
    thread_ = std::thread([this] {
      while (!stop_) {
        while (sd_bus_process(bus_->get(), nullptr) > 0) {
        }
        sd_bus_wait(bus_->get(), 50'000);
      }
    });
  }
  ~StandInService() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  StandInService(const StandInService&) = delete;
  StandInService& operator=(const StandInService&) = delete;

  bool ready() const { return ready_; }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  static int onMessage(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* service = static_cast<StandInService*>(self);
    if (!sd_bus_message_is_method_call(m, nullptr, nullptr)) return 0;
    const char* interface = sd_bus_message_get_interface(m);
    // The bus's own greetings to a new connection are not the service's.
    if (interface && std::string_view(interface) == "org.freedesktop.DBus") return 0;
    std::lock_guard lock(service->mutex_);
    service->calls_.push_back(std::string(interface ? interface : "") + "." + sd_bus_message_get_member(m));
    return service->handler_(m);
  }

  Handler handler_;
  std::optional<platform::posix::BusConnection> bus_;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::thread thread_;
};

}  // namespace zavik::testing_bus
