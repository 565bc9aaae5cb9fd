// The settings in the composed client: the TForm7 of the start order loads
// the mirrors and arms the hotkey; each menu item opens a fresh dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/client.h"
#include "session/registry_keys.h"
#include "support/scripted_login.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

TEST(ClientSettings, StartLoadsTheMirrorsAndBothMenusOpenAFreshDialog) {
  testing::SimPlatform sim;
  testing::scriptLogin(sim, "[华东]\n华东1=k5RelVVNUTRHcEJkVTFSNA==,98%,1,1\n");
  sim.setString(platform::Hive::CurrentUser, kUserKey, "redialtime", "20");
  sim.setString(platform::Hive::CurrentUser, kUserKey, "shortcutname", "F10");
  sim.registry.writeValue(platform::Hive::CurrentUser, kUserKey, "redialcheck", std::uint32_t{1});
  sim.registry.writeValue(platform::Hive::CurrentUser, kUserKey, "shortcutkeycheck", std::uint32_t{1});
  app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
  std::vector<std::uint16_t> registered;
  client.settings().setHotkeyHooks({[&](std::uint16_t key) { registered.push_back(key); }, nullptr, nullptr});
  ASSERT_TRUE(client.start());
  const session::SessionState& s = client.app().session();
  EXPECT_EQ(s.redialcheck, "2");
  EXPECT_EQ(s.redialtime, "20");
  EXPECT_EQ(s.taskmincheck, "2");
  EXPECT_EQ(registered, std::vector<std::uint16_t>{121});
  // The start-order instance is never shown.
  EXPECT_EQ(sim.ui.modalsShown, std::vector<std::string>{"Tfrmlogin"});

  std::vector<const ui::SettingsForm*> shown;
  sim.ui.modalScripts["TForm7"] = [&](ui::Window& w) {
    shown.push_back(client.settings().settingsForm());
    EXPECT_EQ(shown.back(), &w);
    static_cast<ui::SettingsForm&>(w).sButton2.click();
  };
  ui::MainWindow& m = client.app().mainWindow();
  sim.registry.writeValue(platform::Hive::CurrentUser, kUserKey, "redialtime", std::string("25"));
  m.N15.click();
  EXPECT_EQ(s.redialtime, "25");  // every opening loads the store again
  m.N16.click();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(client.settings().settingsForm(), nullptr);
  EXPECT_EQ(registered, (std::vector<std::uint16_t>{121, 121, 121}));
}

}  // namespace
}  // namespace zavik
