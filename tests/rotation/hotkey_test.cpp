// The line-change hotkey: registering, switching keys, keys other programs
// hold, a desktop without hotkeys, and the release at the exit before the
// routes go back.
#include "rotation/rotation_fixture.h"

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
  EXPECT_TRUE(sim.hotkeys.registered().empty());
  EXPECT_TRUE(sim.ui.messages.empty());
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

}  // namespace
}  // namespace zavik::testing
