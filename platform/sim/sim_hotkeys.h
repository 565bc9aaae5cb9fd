#pragma once
// The simulated desktop's hotkeys: keys this program registered, keys other
// programs hold, and the user's key presses, whose handler runs through the
// event loop as the system's hotkey message would.
#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "platform/event_loop.h"
#include "platform/hotkeys.h"

namespace zavik::platform::sim {

class SimHotkeys : public Hotkeys {
 public:
  explicit SimHotkeys(EventLoop& loop) : loop_(loop) {}

  bool available() const override { return available_; }
  bool registerKey(int id, std::uint16_t key) override;
  void release(int id) override;
  void setHandler(std::function<void(int id)> handler) override { handler_ = std::move(handler); }

  // ---- The desktop ----
  // A desktop where nothing can be grabbed.
  void setAvailable(bool available) { available_ = available; }
  // Keys other programs registered.
  std::set<std::uint16_t> takenByOthers;
  // The user presses a key: when this program holds it, its handler is
  // posted to the loop and true is returned; otherwise the key goes to the
  // focused program.
  bool press(std::uint16_t key);

  // ---- What happened ----
  // This program's keys by id.
  const std::map<int, std::uint16_t>& registered() const { return registered_; }
  int registrations = 0;  // successful registerKey calls
  int releases = 0;       // release calls that gave a key back
  // Runs at each release that gives a key back, before it goes (tests
  // observe the moment).
  std::function<void(int id, std::uint16_t key)> onRelease;

 private:
  EventLoop& loop_;
  bool available_ = true;
  std::map<int, std::uint16_t> registered_;
  std::function<void(int)> handler_;
};

}  // namespace zavik::platform::sim
