#pragma once
// What the settings dialog stores, in which registry value, and the fixed
// DNS presets with their server lists.
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/forms.h"

namespace zavik::settings {

// The DNS presets of the dialog's radio buttons: the stored index, the
// server list (empty for the machine's own servers; the custom list comes
// from the edit dnsiptxt) and the button.
struct DnsPreset {
  std::string_view index;
  std::string_view servers;
  ui::RadioButton ui::SettingsForm::*radio;
};
inline constexpr std::string_view kOwnDnsIndex = "1";
inline constexpr std::string_view kCustomDnsIndex = "6";
inline constexpr DnsPreset kDnsPresets[] = {
    {"1", "", &ui::SettingsForm::sRadioButton2},
    {"2", "8.8.8.8,8.8.4.4", &ui::SettingsForm::sRadioButton3},
    {"3", "223.5.5.5,223.6.6.6", &ui::SettingsForm::sRadioButton7},
    {"4", "208.67.222.222,208.67.220.220", &ui::SettingsForm::sRadioButton4},
    {"5", "114.114.114.119,114.114.115.119", &ui::SettingsForm::sRadioButton5},
    {"6", "", &ui::SettingsForm::sRadioButton6},
};

// The virtual-key code of a hotkey name of the combo (F6 to F12, HOME,
// END); nothing for any other name.
std::optional<std::uint16_t> hotkeyCode(std::string_view name);

// The mirrors' on/off texts.
inline const char* onOff(bool on) { return on ? "2" : "1"; }

}  // namespace zavik::settings
