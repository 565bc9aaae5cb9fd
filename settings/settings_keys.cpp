/*
 * Maps a hotkey combo name to its key code by a linear scan of a fixed nine-entry table; matching
 * is exact and case-sensitive.
 */
#include "settings/settings_keys.h"

#include <utility>

namespace zavik::settings {

std::optional<std::uint16_t> hotkeyCode(std::string_view name) {
  static constexpr std::pair<std::string_view, std::uint16_t> kKeys[] = {
      {"F6", 117}, {"F7", 118}, {"F8", 119}, {"F9", 120}, {"F10", 121},
      {"F11", 122}, {"F12", 123}, {"HOME", 36}, {"END", 35},
  };
  for (const auto& [key, code] : kKeys)
    if (key == name) return code;
  return std::nullopt;
}

}  // namespace zavik::settings
