/*
 * Registers, releases and fires the simulated hotkeys, keeping a map from id to key where no key
 * appears twice; presses reach the handler later, through the event loop.
 */
#include "platform/sim/sim_hotkeys.h"

#include <algorithm>

namespace zavik::platform::sim {

bool SimHotkeys::registerKey(int id, std::uint16_t key) {
  if (!available_ || registered_.contains(id) || takenByOthers.contains(key)) return false;
  // A key this program already holds under another id is refused as well, so press finds at most
  // one owner.
  if (std::any_of(registered_.begin(), registered_.end(), [key](const auto& r) { return r.second == key; }))
    return false;
  registered_.emplace(id, key);
  ++registrations;
  return true;
}

void SimHotkeys::release(int id) {
  const auto it = registered_.find(id);
  if (it == registered_.end()) return;
  // onRelease runs before the erase, so registered() still lists the key while it runs.
  if (onRelease) onRelease(id, it->second);
  registered_.erase(it);
  ++releases;
}

bool SimHotkeys::press(std::uint16_t key) {
  const auto it = std::find_if(registered_.begin(), registered_.end(), [key](const auto& r) { return r.second == key; });
  if (it == registered_.end()) return false;
  // Only the id is captured, and handler_ is read when the loop runs the task, so a handler set
  // after the press still receives it.
  loop_.post([this, id = it->first] {
    if (handler_) handler_(id);
  });
  return true;
}

}  // namespace zavik::platform::sim
