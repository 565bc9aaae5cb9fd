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
#include "i18n/traditional.h"
#include "session/registry_keys.h"
#include "steering/route_plan.h"
#include "support/scripted_login.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

using platform::Hive;

// Every scripted reply is keyed by this base, so the service hosts must all point at kScriptedHost
// for the client's requests to be answered.
const std::string kBase = std::string("http://") + testing::kScriptedHost;
constexpr const char* kHotPage = "/sysadmin/gameapi/hotnodra28.php";
// Same host and port as the third field of the scripted netcheck reply, not kBase; a pick is this
// page followed by #key=value fragments.
constexpr const char* kPickPage = "http://127.0.0.1:8000/sysadmin/gameapi/gamepicked.php";
// Route lists: the all-games section, then games 101 and 104.
constexpr const char* kRoutes = "[全部游戏]\n[101]\n1=198.18.1.0|255.255.255.0\n[104]\n1=198.18.30.0|255.255.255.0\n";

// lang: the login box index (1 English, 2 Traditional); routes: the route lists.
void script(testing::SimPlatform& sim, int lang = 0, const char* routes = kRoutes) {
  // Replies for all three language variants are registered, so whichever savelang is stored, the
  // login finds its user check, server list and route lists.
  testing::scriptLogin(sim, "[华东]\n华东1=k5RelVVNUTRHcEJkVTFSNA==,98%,1,1\n");
  // Game routes switched on (third version field "2").
  sim.http.reply(kBase + "/sysadmin/useradmin/netchecknodra28.php",
                 "127.0.0.2-127.0.0.3|2.8-1-2|127.0.0.1:8000|(http://127.0.0.1:8000/)|1");
  for (const std::string variant : {"", "_en", "_tw"}) {
    sim.http.reply(kBase + ("/sysadmin/useradmin/userchecknodra28" + variant + ".php"), "2030-01-01");
    sim.http.reply(kBase + ("/sysadmin/useradmin/vpnlistnodra28" + variant + ".php"), "[A]\na1=x,1%,1,1\n");
    sim.http.reply(kBase + ("/sysadmin/gameapi/routelistnodra28" + variant + ".php"), routes);
  }
  // savelang is written to the user key before start(), so it decides the language of the login
  // and of every text checked afterwards.
  sim.setString(Hive::CurrentUser, kUserKey, "savelang", std::to_string(lang));
}

// The user opens the picker; the script runs while it is shown.
void pickWith(testing::SimPlatform& sim, app::Client& client, const std::function<void(ui::GamePickerForm&)>& user) {
  // The picker is modal: the script runs while it is shown and has to close it itself or let a
  // pick close it. The cast relies on TForm5 being the game picker form.
  sim.ui.modalScripts["TForm5"] = [user](ui::Window& w) { user(static_cast<ui::GamePickerForm&>(w)); };
  client.app().mainWindow().addgame.click();
}

// A page of the picker finished navigating to address.
void navigateTo(testing::SimPlatform& sim, app::Client& client, const std::string& address) {
  // Completion is reported on wb1; picks are taken from either web view, as wb2 is used elsewhere.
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

// The same game and area arrive percent-encoded in GBK and in UTF-8, and both produce the same
// labels, so the decoding follows the charset reported with the navigation rather than assuming
// one.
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
    // Three route types: the all-games section plus games 101 and 104 from kRoutes.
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
      // The fields are WebGameJqId, name, area and zone, each after a #; zone ends up in the class
      // label, and the id chooses the route list.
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
    // The route-type box now shows the list named by the picked id, the button switches to the
    // change caption, one hint is shown, and game-only steering is on.
    EXPECT_EQ(m.routetype.text(), "101");
    EXPECT_EQ(m.addgame.caption(), "更换游戏");
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, "请您选择好游戏后，再选择一条合适的线路，最后点击启动加速");
    EXPECT_EQ(sim.ui.messages[0].caption, client.context().applicationTitle);
    EXPECT_TRUE(steering::gameonlymode(m));
  }
}

// Values are unescaped only after the address is split on # and =, so an escaped hash or equals
// sign survives inside a name, a literal blank passes through, and the marker matches in any
// letter case. Id 104 is the third route list, so it gives index 2.
TEST_F(ClientGamePicker, NamesWithBlanksHashesAndEqualsSignsArriveWhole) {
  struct Case {
    const char* name;
    std::string address;
    const char* game;
    int routetype;
  };
  const std::string p = kPickPage;
  const Case cases[] = {
      {"blank in the name", p + "#WebGameJqId=101#name=Game One#area=B#zone=C", "Game One", 1},
      {"escaped blank in the name", p + "#WebGameJqId=104#name=Dota%202#area=B#zone=C", "Dota 2", 2},
      {"escaped hash and equals sign", p + "#WebGameJqId=101#name=C%23%3DQuest#area=B#zone=C", "C#=Quest", 1},
      {"marker in other letter case", p + "#webgamejqid=101#name=LoL#area=B#zone=C", "LoL", 1},
  };
  script();
  app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
  ASSERT_TRUE(client.start());
  sim.loop.advance(100);
  auto& m = client.app().mainWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so exactly one hint per pick is counted.
    sim.ui.messages.clear();
    navigateTo(client, c.address);
    EXPECT_EQ(m.gamenameinfo.caption(), c.game);
    EXPECT_EQ(m.gameclassinfo.caption(), "C");
    EXPECT_EQ(m.routetype.itemIndex(), c.routetype);
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, "请您选择好游戏后，再选择一条合适的线路，最后点击启动加速");
  }
}

// A refused pick shows one warning, reloads both lists, keeps the picker open and leaves the
// earlier choice of 104 untouched, game-only steering included.
TEST_F(ClientGamePicker, PicksThatCannotBeTakenAreRefusedAndThePickerStays) {
  constexpr const char* kIncomplete = "没能选择这个游戏，请重新选择";
  constexpr const char* kNoRoutes = "此游戏暂时没有加速路由，请选择其它游戏或“其它所有游戏”";
  struct Case {
    const char* name;
    std::string address;
    const char* message;
  };
  const std::string p = kPickPage;
  const Case cases[] = {
      {"key only", p + "#WebGameJqId=104", kIncomplete},
      {"a part without its value", p + "#WebGameJqId=101#name=LoL#area#zone=C", kIncomplete},
      // Dialled as one game with no routes, it would carry nothing.
      {"a key that is no route list", p + "#WebGameJqId=999#name=Unlisted#area=B#zone=C", kNoRoutes},
      {"an empty key", p + "#WebGameJqId=#name=Unlisted#area=B#zone=C", kNoRoutes},
  };
  script();
  app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
  ASSERT_TRUE(client.start());
  sim.loop.advance(100);
  auto& m = client.app().mainWindow();
  // A previous choice: game 104.
  navigateTo(client, p + "#WebGameJqId=104#name=WoW#area=West#zone=Z1");
  ASSERT_EQ(m.gamenameinfo.caption(), "WoW");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.ui.messages.clear();
    bool stays = false;
    std::string hot, list;
    pickWith(client, [&](ui::GamePickerForm& f) {
      // wb2 is first moved to the pick address, so reading it back on the game list afterwards
      // shows that the refusal reloaded it.
      f.wb2.navigate(c.address);
      f.wb2.navigationCompleted(c.address, "GBK");
      stays = !f.closed();
      hot = f.wb1.url();
      list = f.wb2.url();
      // A refused pick leaves the picker open, so the script closes it to let the modal return.
      f.close();
    });
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, c.message);
    EXPECT_EQ(sim.ui.messages[0].icon, ui::MsgIcon::Warning);
    EXPECT_EQ(sim.ui.messages[0].caption, client.context().applicationTitle);
    // The picker stays with its lists loaded again, for another try.
    EXPECT_TRUE(stays);
    EXPECT_EQ(hot, kBase + kHotPage);
    EXPECT_EQ(list, kBase + "/sysadmin/gameapi/gamelistnodra28.php");
    EXPECT_EQ(m.gamenameinfo.caption(), "WoW");
    EXPECT_EQ(m.gameareainfo.caption(), "West");
    EXPECT_EQ(m.gameclassinfo.caption(), "Z1");
    EXPECT_EQ(m.routetype.text(), "104");
    EXPECT_EQ(client.app().session().pickedrouteid, "104");
  }
  EXPECT_TRUE(steering::gameonlymode(m));
}

// Language 1 uses fixed English texts and language 2 passes the Chinese texts through
// totraditional; the final check makes sure that the conversion actually changes the note.
TEST(ClientGamePickerTexts, NoteAndRefusalsInEachLanguage) {
  const std::string note = "如果游戏大全中没有包含您所玩的游戏，请选择点击  \"其他所有游戏\"  即可;也可以联系客服手动添加";
  const struct {
    int lang;
    std::string note, incomplete, noRoutes;
  } cases[] = {
      {1,
       "If the game does not include the game list, please contact customer service or click on all other games",
       "The game could not be selected, please select it again",
       "This game has no routes yet, please select another game or all other games"},
      {2, i18n::totraditional(note), i18n::totraditional("没能选择这个游戏，请重新选择"),
       i18n::totraditional("此游戏暂时没有加速路由，请选择其它游戏或“其它所有游戏”")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    testing::SimPlatform sim;
    script(sim, c.lang);
    app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
    ASSERT_TRUE(client.start());
    sim.loop.advance(100);
    std::string shown;
    pickWith(sim, client, [&](ui::GamePickerForm& f) {
      shown = f.sLabel1.caption();
      // Area and zone are missing, so this pick is refused as incomplete and gives the first
      // message.
      f.wb1.navigationCompleted(std::string(kPickPage) + "#WebGameJqId=101#name=LoL", "GBK");
      // Complete, but 777 names no route list, so this pick is refused for lack of routes and
      // gives the second message.
      f.wb1.navigationCompleted(std::string(kPickPage) + "#WebGameJqId=777#name=LoL#area=B#zone=C", "GBK");
      f.close();
    });
    EXPECT_EQ(shown, c.note);
    ASSERT_EQ(sim.ui.messages.size(), 2u);
    EXPECT_EQ(sim.ui.messages[0].text, c.incomplete);
    EXPECT_EQ(sim.ui.messages[1].text, c.noRoutes);
  }
  // If the conversion left the note unchanged, the language 2 case could not tell a converted text
  // from an unconverted one.
  EXPECT_NE(i18n::totraditional(note), note);
}

// After a game pick has turned on game-only mode, sBitBtn1 chooses all other games: route index 0,
// empty area and class, page 0, the English change caption, and game-only mode off.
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

// The selected tab gets image 1 and the other tab image 0, and they swap at each page change.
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

// Closing through N7 writes the selection to the machine key: index 2 and key 104, the name
// decoded from its escapes, area, class and apptype "1" for the page selected just before. A
// second client on the same simulated platform then reads them back.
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
  // Saved values are compared as strings, so an index and a page are stored as their decimal text.
  EXPECT_EQ(saved("routetype"), "2");
  EXPECT_EQ(saved("routekey"), "104");
  EXPECT_EQ(saved("gamenameinfo"), "魔兽世界");
  EXPECT_EQ(saved("gameareainfo"), "West");
  EXPECT_EQ(saved("gameclassinfo"), "Z1");
  EXPECT_EQ(saved("apptype"), "1");

  // The same sim keeps its registry and scripted replies, so this start sees exactly what the
  // first client saved.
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

// An index outside the three route lists drops every game field, but apptype is read separately
// and still restores page 1.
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

// The restore looks the saved routekey up by name among the current route lists and uses routetype
// as an index only when no key was saved. A key missing from the list, or a digit string matching
// no list name, restores nothing instead of falling back to the index. For example, the keyless
// save with routetype "1" picks the second entry of kReordered, which is 104. The all-games key
// keeps its name only when that name is the other-games text.
TEST(ClientGamePickerRestore, ByTheSavedKeyElseByAnEarlierSavedIndex) {
  // Game 104 moved before 101; a list without 104.
  constexpr const char* kReordered = "[全部游戏]\n[104]\n1=198.18.30.0|255.255.255.0\n[101]\n1=198.18.1.0|255.255.255.0\n";
  constexpr const char* kWithout104 = "[全部游戏]\n[101]\n1=198.18.1.0|255.255.255.0\n[105]\n1=198.18.5.0|255.255.255.0\n";
  using Values = std::vector<std::pair<const char*, const char*>>;
  const struct {
    const char* name;
    Values saved;
    const char* routes;
    std::string key;   // the route list selected afterwards
    std::string game;  // the game label afterwards
  } cases[] = {
      {"the key moved to another place", {{"routekey", "104"}, {"routetype", "2"}, {"gamenameinfo", "WoW"}},
       kReordered, "104", "WoW"},
      {"the key no longer listed", {{"routekey", "104"}, {"routetype", "2"}, {"gamenameinfo", "WoW"}},
       kWithout104, "全部游戏", "请选择游戏"},
      {"a key that looks like an index", {{"routekey", "2"}, {"routetype", "2"}, {"gamenameinfo", "WoW"}},
       kRoutes, "全部游戏", "请选择游戏"},
      {"nothing was chosen", {{"routekey", ""}, {"routetype", "-1"}, {"gamenameinfo", "WoW"}}, kRoutes, "全部游戏",
       "请选择游戏"},
      {"an earlier save without a key", {{"routetype", "1"}, {"gamenameinfo", "LoL"}}, kReordered, "104", "LoL"},
      {"all games with the other-games name",
       {{"routekey", "全部游戏"}, {"routetype", "0"}, {"gamenameinfo", "其它所有游戏"}}, kReordered, "全部游戏",
       "其它所有游戏"},
      {"all games with a game's name", {{"routekey", "全部游戏"}, {"routetype", "0"}, {"gamenameinfo", "WoW"}},
       kRoutes, "全部游戏", "请选择游戏"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own sim so that the route lists and saved values of one case never reach
    // another.
    testing::SimPlatform sim;
    script(sim, 0, c.routes);
    for (const auto& [name, value] : c.saved) sim.setString(Hive::LocalMachine, kMachineKey, name, value);
    app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
    ASSERT_TRUE(client.start());
    sim.loop.advance(100);
    auto& m = client.app().mainWindow();
    EXPECT_EQ(m.routetype.text(), c.key);
    EXPECT_EQ(m.gamenameinfo.caption(), c.game);
  }
}

// After an abandoned login no selection value is written to the machine key, so a failed start
// cannot overwrite an earlier saved choice.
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
