// The line-change hotkey: registering, switching keys, keys other programs
// hold, a desktop without hotkeys, and the release at the exit before the
// routes go back.
#include "rotation/rotation_fixture.h"
#include "session/registry_keys.h"

namespace zavik::testing {
namespace {

using Keys = std::map<int, std::uint16_t>;

TEST_F(RotationTest, RegisteringAnotherKeyGivesThePreviousOneBack) {
  login();
  rotation().SetHotKeyClick(kF6);
  EXPECT_EQ(sim.hotkeys.registered(), (Keys{{rotation::LineRotation::kHotkeyId, kF6}}));
  rotation().SetHotKeyClick(kF7);
  EXPECT_EQ(sim.hotkeys.registered(), (Keys{{rotation::LineRotation::kHotkeyId, kF7}}));
  EXPECT_FALSE(sim.hotkeys.press(kF6));  // F6 reaches other programs again
  EXPECT_TRUE(sim.hotkeys.press(kF7));
  // A key another program holds: the old key still goes, the new one does not work.
  sim.hotkeys.takenByOthers.insert(kF8);
  rotation().SetHotKeyClick(kF8);
  EXPECT_TRUE(sim.hotkeys.registered().empty());
  EXPECT_FALSE(sim.hotkeys.press(kF8));
  EXPECT_TRUE(sim.log.contains("rotation", "hotkey 119 could not be registered"));
  // Releasing twice gives back once.
  rotation().SetHotKeyClick(kEnd);
  rotation().releaseHotkey();
  rotation().releaseHotkey();
  EXPECT_TRUE(sim.hotkeys.registered().empty());
  EXPECT_EQ(sim.hotkeys.releases, 3);
  EXPECT_EQ(s().hotkeyid, 0);
}

TEST_F(RotationTest, ADesktopWithoutHotkeysRefusesQuietly) {
  login();
  sim.hotkeys.setAvailable(false);
  EXPECT_FALSE(rotation().hotkeyAvailable());
  rotation().SetHotKeyClick(kF6);
  rotation().SetHotKeyClick(kF7);
  EXPECT_TRUE(sim.hotkeys.registered().empty());
  EXPECT_TRUE(sim.ui.messages.empty());
  // The missing backend is the backend's to log, once: no line per attempt.
  EXPECT_FALSE(sim.log.mentions("could not be registered"));
}

TEST_F(RotationTest, ThePressClicksTheHiddenMenuItem) {
  login();
  int clicks = 0;
  rotation().SetHotKeyClick(kF8);
  m().onechangeline.onClick = [&] { ++clicks; };
  ASSERT_TRUE(sim.hotkeys.press(kF8));
  EXPECT_EQ(clicks, 0);  // the press arrives as a message of the loop
  sim.loop.processMessages();
  EXPECT_EQ(clicks, 1);
}

TEST_F(RotationTest, TheExitReleasesTheHotkeyBeforeTheRoutesAreRestored) {
  login();
  connect(kMode1Line);
  sim.loop.advance(kLinkUpMs);
  ASSERT_TRUE(s().connected);
  rotation().SetHotKeyClick(kF8);
  const auto routesWhileUp = sim.iptables.routeTable();
  ASSERT_NE(routesWhileUp, routesBefore);
  std::optional<std::vector<platform::RouteRecord>> routesAtRelease;
  sim.hotkeys.onRelease = [&](int, std::uint16_t) { routesAtRelease = sim.iptables.routeTable(); };
  m().N7.click();
  ASSERT_TRUE(routesAtRelease.has_value());
  EXPECT_EQ(*routesAtRelease, routesWhileUp);
  EXPECT_TRUE(sim.hotkeys.registered().empty());
  expectMachineRestored();
}

// The settings and the rotation wired together in the client: the stored key
// is grabbed at start, a press changes the line, and the dialog's OK moves
// the grab to the newly chosen key.
TEST_F(RotationTest, TheStoredKeyIsGrabbedAtStartAndTheSettingsMoveIt) {
  using platform::Hive;
  sim.registry.createKey(Hive::CurrentUser, kUserKey);
  sim.registry.writeValue(Hive::CurrentUser, kUserKey, "shortcutkeycheck", std::uint32_t{1});
  sim.registry.writeValue(Hive::CurrentUser, kUserKey, "shortcutname", std::string("END"));
  login();
  EXPECT_EQ(sim.hotkeys.registered(), (Keys{{rotation::LineRotation::kHotkeyId, kEnd}}));
  EXPECT_EQ(s().shortcutkeycheck, "2");

  connectedTo(kMode1Line.line);
  ASSERT_TRUE(sim.hotkeys.press(kEnd));
  sim.loop.advance(4000 + kLinkUpMs);
  ASSERT_EQ(dialCount(), 2u);
  EXPECT_NE(dials()[1].first, kMode1Line.server);
  EXPECT_TRUE(s().connected);

  m().btn_disconn.click();
  sim.ui.modalScripts["TForm7"] = [](ui::Window& w) {
    auto& f = static_cast<ui::SettingsForm&>(w);
    f.shortcutname.select(1);  // F7
    f.sButton1.click();
  };
  m().N15.click();
  EXPECT_EQ(sim.hotkeys.registered(), (Keys{{rotation::LineRotation::kHotkeyId, kF7}}));
  EXPECT_FALSE(sim.hotkeys.press(kEnd));
  EXPECT_EQ(sim.registry.readValue(Hive::CurrentUser, kUserKey, "shortcutname"), platform::RegValue(std::string("F7")));
}

}  // namespace
}  // namespace zavik::testing
