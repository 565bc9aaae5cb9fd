#pragma once
// The settings subsystem on the simulated home PC, with recording hotkey
// hooks: what the settings tests drive. The dialog opens through the main
// menu's N15 and a script plays the user.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_adapter_dns.h"
#include "session/registry_keys.h"
#include "settings/advanced_settings.h"
#include "steering/home_machine.h"
#include "steering/traffic_steering.h"
#include "support/sim_platform.h"

namespace zavik::testing {

struct SettingsRig {
  SimPlatform sim;
  session::SessionState session;
  ui::MainWindow main{sim.loop};
  Context ctx{sim.platform, sim.ui, session, main};
  steering::TrafficSteering steering{ctx};
  settings::AdvancedSettings advanced{ctx, steering};
  std::vector<std::string> hotkeyCalls;  // "set <code>" and "release", in order
  bool hotkeysHere = true;

  SettingsRig() {
    advanced.setHotkeyHooks({[this](std::uint16_t key) { hotkeyCalls.push_back("set " + std::to_string(key)); },
                             [this] { hotkeyCalls.push_back("release"); }, [this] { return hotkeysHere; }});
    session.changeipswitch = "2";
    steering.attach();
    advanced.attach();
  }
  ~SettingsRig() {
    advanced.detach();
    steering.detach();
  }
  SettingsRig(const SettingsRig&) = delete;
  SettingsRig& operator=(const SettingsRig&) = delete;

  void storeText(const std::string& name, const std::string& value) {
    sim.setString(platform::Hive::CurrentUser, kUserKey, name, value);
  }
  void storeFlag(const std::string& name, bool value) {
    sim.registry.createKey(platform::Hive::CurrentUser, kUserKey);
    sim.registry.writeValue(platform::Hive::CurrentUser, kUserKey, name, std::uint32_t{value ? 1u : 0u});
  }
  std::optional<platform::RegValue> stored(const std::string& name) {
    return sim.registry.readValue(platform::Hive::CurrentUser, kUserKey, name);
  }
  std::optional<std::string> storedText(const std::string& name) {
    const auto v = stored(name);
    if (!v) return std::nullopt;
    const auto* s = std::get_if<std::string>(&*v);
    return s ? std::optional<std::string>(*s) : std::nullopt;
  }
  std::optional<bool> storedFlag(const std::string& name) {
    const auto v = stored(name);
    if (!v) return std::nullopt;
    const auto* n = std::get_if<std::uint32_t>(&*v);
    return n ? std::optional<bool>(*n != 0) : std::nullopt;
  }

  // Opens the dialog from the main menu; the script acts as the user. A
  // script that does not close the dialog stands for its close box.
  void openSettings(std::function<void(ui::SettingsForm&)> script) {
    sim.ui.modalScripts["TForm7"] = [script = std::move(script)](ui::Window& w) {
      script(static_cast<ui::SettingsForm&>(w));
    };
    main.N15.click();
  }
  // The message boxes' texts, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& m : sim.ui.messages) texts.push_back(m.text);
    return texts;
  }
};

struct SettingsTest : ::testing::Test, SettingsRig {};

}  // namespace zavik::testing
