// The game picker inside the composed client: a login with route lists, the
// picker opened from the main window, picks reported by its web views, the
// all-other-games choice, the traffic rule that follows, and the choice saved
// when the main window closes and restored at the next start.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "app/client.h"
#include "session/registry_keys.h"
#include "steering/route_plan.h"
#include "support/scripted_login.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

using platform::Hive;

const std::string kBase = std::string("http://") + testing::kScriptedHost;
constexpr const char* kHotPage = "/sysadmin/gameapi/hotnodra28.php";
constexpr const char* kPickPage = "http://127.0.0.1:8000/sysadmin/gameapi/gamepicked.php";
// Route lists: the all-games section, then games 101 and 104.
constexpr const char* kRoutes = "[全部游戏]\n[101]\n1=198.18.1.0|255.255.255.0\n[104]\n1=198.18.30.0|255.255.255.0\n";

void script(testing::SimPlatform& sim, int lang = 0) {  // lang: the login box index, 1 English
  testing::scriptLogin(sim, "[华东]\n华东1=k5RelVVNUTRHcEJkVTFSNA==,98%,1,1\n");
  // Game routes switched on (third version field "2").
  sim.http.reply(kBase + "/sysadmin/useradmin/netchecknodra28.php",
                 "127.0.0.2-127.0.0.3|2.8-1-2|127.0.0.1:8000|(http://127.0.0.1:8000/)|1");
  for (const std::string variant : {"", "_en", "_tw"}) {
    sim.http.reply(kBase + ("/sysadmin/useradmin/userchecknodra28" + variant + ".php"), "2030-01-01");
    sim.http.reply(kBase + ("/sysadmin/useradmin/vpnlistnodra28" + variant + ".php"), "[A]\na1=x,1%,1,1\n");
    sim.http.reply(kBase + ("/sysadmin/gameapi/routelistnodra28" + variant + ".php"), kRoutes);
  }
  sim.setString(Hive::CurrentUser, kUserKey, "savelang", std::to_string(lang));
}

// The user opens the picker; the script runs while it is shown.
void pickWith(testing::SimPlatform& sim, app::Client& client, const std::function<void(ui::GamePickerForm&)>& user) {
  sim.ui.modalScripts["TForm5"] = [user](ui::Window& w) { user(static_cast<ui::GamePickerForm&>(w)); };
  client.app().mainWindow().addgame.click();
}

// A page of the picker finished navigating to address.
void navigateTo(testing::SimPlatform& sim, app::Client& client, const std::string& address) {
  pickWith(sim, client, [&](ui::GamePickerForm& f) { f.wb1.navigationCompleted(address, "GBK"); });
}

struct ClientGamePicker : ::testing::Test {
  testing::SimPlatform sim;

  void pickWith(app::Client& client, const std::function<void(ui::GamePickerForm&)>& user) {
    zavik::pickWith(sim, client, user);
  }
  void navigateTo(app::Client& client, const std::string& address) { zavik::navigateTo(sim, client, address); }
  void script(int lang = 0) { zavik::script(sim, lang); }
  std::string saved(const char* name) {
    auto v = sim.registry.readValue(Hive::LocalMachine, kMachineKey, name);
    return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : "<none>";
  }
};

TEST(ClientGamePickerPick, PercentEncodedChineseAddressFillsTheGamePanel) {
  struct Case {
    const char* charset;
    std::string name;  // 英雄联盟, percent-encoded
    std::string area;  // 电信
  };
  const Case cases[] = {{"GBK", "%D3%A2%D0%DB%C1%AA%C3%CB", "%B5%E7%D0%C5"},
                        {"UTF-8", "%E8%8B%B1%E9%9B%84%E8%81%94%E7%9B%9F", "%E7%94%B5%E4%BF%A1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    testing::SimPlatform sim;
    script(sim);
    app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
    ASSERT_TRUE(client.start());
    sim.loop.advance(100);
    auto& m = client.app().mainWindow();
    ASSERT_EQ(m.routetype.count(), 3);

    std::string hot, list, caption;
    pickWith(sim, client, [&](ui::GamePickerForm& f) {
      hot = f.wb1.url();
      list = f.wb2.url();
      caption = f.caption();
      // A page loading is no pick; the picker stays.
      f.wb2.navigationCompleted(kBase + "/sysadmin/gameapi/gamelistnodra28.php", c.charset);
      EXPECT_FALSE(f.closed());
      EXPECT_TRUE(sim.ui.messages.empty());
      f.wb2.navigationCompleted(std::string(kPickPage) + "#WebGameJqId=101#name=" + c.name + "#area=" + c.area +
                                    "#zone=Ionia",
                                c.charset);
      EXPECT_TRUE(f.closed());
    });
    EXPECT_EQ(sim.ui.modalsShown.back(), "TForm5");
    EXPECT_EQ(hot, kBase + kHotPage);
    EXPECT_EQ(list, kBase + "/sysadmin/gameapi/gamelistnodra28.php");
    EXPECT_EQ(caption, "选择游戏");
    EXPECT_EQ(client.app().session().pickedrouteid, "101");
    EXPECT_EQ(m.gamenameinfo.caption(), "英雄联盟");
    EXPECT_EQ(m.gameareainfo.caption(), "电信");
    EXPECT_EQ(m.gameclassinfo.caption(), "Ionia");
    EXPECT_EQ(m.routetype.text(), "101");
    EXPECT_EQ(m.addgame.caption(), "更换游戏");
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, "请您选择好游戏后，再选择一条合适的线路，最后点击启动加速");
    EXPECT_EQ(sim.ui.messages[0].caption, client.context().applicationTitle);
    EXPECT_TRUE(steering::gameonlymode(m));
  }
}

TEST_F(ClientGamePicker, IncompletePicksKeepTheChoiceButStillShowTheMessage) {
  struct Case {
    const char* name;
    std::string address;
    bool changes;
    int routetype;  // selected index afterwards
  };
  const std::string p = kPickPage;
  const Case cases[] = {
      {"key only", p + "#WebGameJqId=104", false, 2},
      {"blank in the name", p + "#WebGameJqId=101#name=Game One#area=B#zone=C", false, 2},
      {"encoded blank in the name", p + "#WebGameJqId=101#name=Game%20One#area=B#zone=C", false, 2},
      {"marker in other letter case", p + "#webgamejqid=101#name=LoL#area=B#zone=C", true, 1},
      {"a key that is no route list", p + "#WebGameJqId=999#name=Unlisted#area=B#zone=C", true, -1},
  };
  script();
  app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
  ASSERT_TRUE(client.start());
  sim.loop.advance(100);
  auto& m = client.app().mainWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A previous choice: game 104.
    navigateTo(client, p + "#WebGameJqId=104#name=WoW#area=West#zone=Z1");
    ASSERT_EQ(m.gamenameinfo.caption(), "WoW");
    sim.ui.messages.clear();

    navigateTo(client, c.address);
    EXPECT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(m.gamenameinfo.caption() != "WoW", c.changes);
    EXPECT_EQ(m.gameclassinfo.caption() != "Z1", c.changes);
    EXPECT_EQ(m.routetype.itemIndex(), c.routetype);
  }
  // With no route list selected the line is dialled for one game (without routes).
  EXPECT_TRUE(steering::gameonlymode(m));
}

TEST_F(ClientGamePicker, AllOtherGamesSendsAllTrafficEvenOnTheGameTab) {
  script(1);
  app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
  ASSERT_TRUE(client.start());
  sim.loop.advance(100);
  auto& m = client.app().mainWindow();
  navigateTo(client, std::string(kPickPage) + "#WebGameJqId=101#name=LoL#area=B#zone=C");
  ASSERT_TRUE(steering::gameonlymode(m));

  std::vector<std::string> texts;
  pickWith(client, [&](ui::GamePickerForm& f) {
    texts = {f.caption(), f.sTabSheet1.caption(), f.sTabSheet2.caption(), f.sTabSheet3.caption(),
             f.sBitBtn1.caption()};
    f.sBitBtn1.click();
  });
  EXPECT_EQ(texts, (std::vector<std::string>{"select game", "hot game", "game list", "other game",
                                             "all other games"}));
  EXPECT_EQ(m.sPageControl1.activePage(), 0);
  EXPECT_EQ(m.routetype.itemIndex(), 0);
  EXPECT_EQ(m.gamenameinfo.caption(), "all other games");
  EXPECT_EQ(m.gameareainfo.caption(), "");
  EXPECT_EQ(m.gameclassinfo.caption(), "");
  EXPECT_EQ(m.addgame.caption(), "ChangeGame");
  EXPECT_EQ(sim.ui.messages.back().text,
            "Please select a good game, then choose a suitable line, and finally click Connect");
  EXPECT_FALSE(steering::gameonlymode(m));
}

TEST_F(ClientGamePicker, TabImagesFollowTheActiveTab) {
  script();
  app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
  ASSERT_TRUE(client.start());
  sim.loop.advance(100);
  auto& m = client.app().mainWindow();
  m.sPageControl1.selectPage(1);
  EXPECT_EQ(m.sTabSheet1.imageIndex(), 1);
  EXPECT_EQ(m.sTabSheet2.imageIndex(), 0);
  m.sPageControl1.selectPage(0);
  EXPECT_EQ(m.sTabSheet1.imageIndex(), 0);
  EXPECT_EQ(m.sTabSheet2.imageIndex(), 1);
}

TEST_F(ClientGamePicker, ChoiceSavedAtCloseComesBackAtTheNextStart) {
  script();
  {
    app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
    ASSERT_TRUE(client.start());
    sim.loop.advance(100);
    navigateTo(client, std::string(kPickPage) + "#WebGameJqId=104#name=%C4%A7%CA%DE%CA%C0%BD%E7#area=West#zone=Z1");
    client.app().mainWindow().sPageControl1.selectPage(1);
    client.app().mainWindow().N7.click();  // tray menu: exit
    ASSERT_TRUE(client.app().terminated());
  }
  EXPECT_EQ(saved("routetype"), "2");
  EXPECT_EQ(saved("gamenameinfo"), "魔兽世界");
  EXPECT_EQ(saved("gameareainfo"), "West");
  EXPECT_EQ(saved("gameclassinfo"), "Z1");
  EXPECT_EQ(saved("apptype"), "1");

  app::Client again{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
  ASSERT_TRUE(again.start());
  sim.loop.advance(100);
  auto& m = again.app().mainWindow();
  EXPECT_EQ(m.routetype.text(), "104");
  EXPECT_EQ(m.gamenameinfo.caption(), "魔兽世界");
  EXPECT_EQ(m.gameclassinfo.caption(), "Z1");
  EXPECT_EQ(m.sPageControl1.activePage(), 1);
  EXPECT_EQ(m.addgame.caption(), "更换游戏");
}

TEST_F(ClientGamePicker, SavedRouteTypeBeyondTheRouteListsIsNotRestored) {
  script();
  // Three route lists at login: index 3 is out of range.
  for (auto [name, value] : {std::pair{"routetype", "3"}, {"gamenameinfo", "Old"}, {"gameareainfo", "A"},
                             {"gameclassinfo", "C"}, {"apptype", "1"}})
    sim.setString(Hive::LocalMachine, kMachineKey, name, value);
  app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
  ASSERT_TRUE(client.start());
  sim.loop.advance(100);
  auto& m = client.app().mainWindow();
  EXPECT_EQ(m.routetype.itemIndex(), 0);
  EXPECT_EQ(m.gamenameinfo.caption(), "请选择游戏");
  EXPECT_EQ(m.gameclassinfo.caption(), "");
  EXPECT_EQ(m.addgame.caption(), "选择游戏");
  // The page is restored all the same.
  EXPECT_EQ(m.sPageControl1.activePage(), 1);
}

TEST_F(ClientGamePicker, NothingIsSavedWithoutALogin) {
  script();
  sim.ui.modalScripts["Tfrmlogin"] = [](ui::Window& w) { w.close(); };
  app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
  EXPECT_FALSE(client.start());
  EXPECT_EQ(saved("routetype"), "<none>");
  EXPECT_EQ(saved("gamenameinfo"), "<none>");
}

}  // namespace
}  // namespace zavik
