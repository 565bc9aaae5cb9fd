#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "i18n/traditional.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

using platform::Hive;

constexpr const char* kMachineKey = "SOFTWARE\\zaviknodraclient";
constexpr const char* kUserKey = "Software\\zaviknodraclient";

struct ProgramStart : ::testing::Test {
  testing::SimPlatform sim;
  app::Application app{sim.platform};
  bool loginSucceeds = true;
  std::vector<std::string> routeTypes{"全部游戏", "魔兽世界", "英雄联盟"};

  void SetUp() override {
    // Until the login procedure is wired, the test plays the user and the service.
    sim.ui.modalScripts["Tfrmlogin"] = [this](ui::Window& w) {
      if (!loginSucceeds) return;  // closed with the close box
      auto& s = app.session();
      s.loginok = true;
      s.serverhost = "svc.example:8080";
      s.userkey = "u", s.passkey = "p";
      app.mainWindow().routetype.setItems(routeTypes);
      app.mainWindow().routetype.setItemIndex(0);
      w.close();
    };
  }
  ui::MainWindow& m() { return app.mainWindow(); }
  void startAndSetUp() {
    ASSERT_TRUE(app.start());
    sim.loop.advance(100);
  }
};

TEST_F(ProgramStart, AbandonedLoginEndsTheProcessWithoutShowingTheMainWindow) {
  loginSucceeds = false;
  int terminatedWith = -1;
  app.onTerminate = [&](int code) { terminatedWith = code; };
  EXPECT_FALSE(app.start());
  EXPECT_TRUE(app.terminated());
  EXPECT_EQ(terminatedWith, 0);
  EXPECT_FALSE(m().visible());
  EXPECT_EQ(app.created(), std::vector<std::string>{"Tfrmmain"});
  EXPECT_EQ(sim.ui.modalsShown, std::vector<std::string>{"Tfrmlogin"});
  EXPECT_EQ(sim.iptables.loads, 1);  // loaded before the login, as the first step
  for (ui::Timer* t : m().timers()) EXPECT_FALSE(t->enabled()) << t->name();
}

TEST_F(ProgramStart, WindowsTimersAndTrayAfterALogin) {
  ASSERT_TRUE(app.start());
  EXPECT_EQ(app.created(), (std::vector<std::string>{"Tfrmmain", "Tfrmlogin", "TForm1", "TForm2", "TForm3", "TForm4",
                                                     "TForm6", "TForm7", "TForm5"}));
  EXPECT_TRUE(m().visible());
  EXPECT_TRUE(m().RzTrayIcon1.enabled());
  EXPECT_EQ(m().RzTrayIcon1.hint(), "Zavik网游加速器 v2.8");
  EXPECT_EQ(sim.ui.trayHint, "Zavik网游加速器 v2.8");
  EXPECT_EQ(app.hintTiming().pauseMs, 0);
  EXPECT_EQ(app.hintTiming().hidePauseMs, 10000);
  EXPECT_EQ(app.hintTiming().shortPauseMs, 100);

  const std::vector<std::pair<std::string, int>> intervals{
      {"mainshow", 100},  {"vercheck", 15000},   {"datecheck", 900000}, {"statuscheck", 218000},
      {"Timer1", 2000},   {"Timer2", 1000},      {"dialupcheck", 17000}, {"dialupstatus", 1000},
      {"rast12", 4000},   {"autodialstatus", 20000}, {"autochangeline", 30000}, {"onechangetime", 15000}};
  auto timers = m().timers();
  ASSERT_EQ(timers.size(), intervals.size());
  for (size_t i = 0; i < timers.size(); ++i) {
    EXPECT_EQ(timers[i]->name(), intervals[i].first);
    EXPECT_EQ(timers[i]->interval(), intervals[i].second) << intervals[i].first;
    // Only the set-up timer runs, started by the first show.
    EXPECT_EQ(timers[i]->enabled(), intervals[i].first == "mainshow") << intervals[i].first;
  }
}

TEST_F(ProgramStart, SetUpRunsOnce100msAfterTheShow) {
  int loads = 0;
  app::StartHooks hooks;
  hooks.loadareas = [&] { ++loads; };
  app::Application counted{sim.platform, hooks};
  sim.ui.modalScripts["Tfrmlogin"] = [&](ui::Window& w) {
    counted.session().loginok = true;
    counted.session().serverhost = "svc.example:8080";
    counted.session().gamerouteswitch = "2";
    w.close();
  };
  ASSERT_TRUE(counted.start());
  sim.loop.advance(99);
  EXPECT_EQ(loads, 0);
  sim.loop.advance(1);
  EXPECT_EQ(loads, 1);
  sim.loop.advance(10000);
  EXPECT_EQ(loads, 1);
  auto& mw = counted.mainWindow();
  EXPECT_FALSE(mw.mainshow.enabled());
  EXPECT_EQ(mw.web1.url(), "http://svc.example:8080/nodraclient28/maintop.htm");
  EXPECT_EQ(mw.web2.url(), "http://svc.example:8080/nodraclient28/news.htm");
  EXPECT_EQ(mw.web3.url(), "http://svc.example:8080/nodraclient28/app.htm");
  EXPECT_TRUE(mw.sLabel5.visible());
  EXPECT_TRUE(mw.sPageControl1.visible());
  EXPECT_EQ(counted.session().dnsstate, "1");
  EXPECT_EQ(mw.sPageControl1.color(), 13166829u);
}

TEST_F(ProgramStart, SetUpDerivesCheckKeysAndHidesGamesWithoutGameRoutes) {
  startAndSetUp();
  auto& s = app.session();
  EXPECT_EQ(s.checkkey1.size(), 32u);
  EXPECT_EQ(s.checkkey2.size(), 32u);
  EXPECT_NE(s.checkkey1, s.checkkey2);
  EXPECT_FALSE(m().sLabel5.visible());
  EXPECT_FALSE(m().sPageControl1.visible());
  EXPECT_EQ(m().linelabel.caption(), "当前节点：");
}

TEST_F(ProgramStart, FailedAreaFillSelectsTheFirstAreaAndRunsTheChangeHandler) {
  int changes = 0;
  app::StartHooks hooks;
  hooks.loadareas = [] { throw std::runtime_error("bad catalogue"); };
  hooks.areaChange = [&] { ++changes; };
  app::Application a{sim.platform, hooks};
  sim.ui.modalScripts["Tfrmlogin"] = [&](ui::Window& w) {
    a.session().loginok = true;
    a.mainWindow().AreaTxt2.setItems({"华东", "华南"});
    w.close();
  };
  ASSERT_TRUE(a.start());
  sim.loop.advance(100);
  EXPECT_EQ(a.mainWindow().AreaTxt2.itemIndex(), 0);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(a.mainWindow().mainshow.enabled());  // the rest of the set-up still ran
}

TEST_F(ProgramStart, DnsPresetValueIsReadOnlyForARealPreset) {
  struct Case {
    const char* index;
    const char* expectedValue;
  } cases[] = {{"", ""}, {"1", ""}, {"3", "8.8.8.8,8.8.4.4"}};
  for (const Case& c : cases) {
    testing::SimPlatform s2;
    s2.setString(Hive::CurrentUser, kUserKey, "selectdnsindex", c.index);
    s2.setString(Hive::CurrentUser, kUserKey, "selectdnsvalue", "8.8.8.8,8.8.4.4");
    app::Application a{s2.platform};
    a.session().selectdnsvalue = "stale";
    s2.ui.modalScripts["Tfrmlogin"] = [&](ui::Window& w) {
      a.session().loginok = true;
      w.close();
    };
    ASSERT_TRUE(a.start());
    s2.loop.advance(100);
    EXPECT_EQ(a.session().selectdnsindex, c.index);
    EXPECT_EQ(a.session().selectdnsvalue, c.expectedValue) << "index '" << c.index << "'";
  }
}

// The saved game selection: routetype R, game name N, area A, class C, page P.
TEST_F(ProgramStart, SavedGameSelectionRestore) {
  struct Case {
    const char *R, *N, *C, *P;
    int lang;
    bool restored;
    int expectedPage;
    const char* addgame;
  } cases[] = {
      {"1", "魔兽世界", "", "1", 1, true, 1, "选择游戏"},
      {"2", "英雄联盟", "电信一区", "0", 1, true, 0, "更换游戏"},
      {"0", "其它所有游戏", "", "", 1, true, 0, "更换游戏"},
      {"0", "魔兽世界", "", "1", 1, false, 1, "选择游戏"},   // "0" restores only "all other games"
      {"3", "魔兽世界", "", "1", 1, false, 1, "选择游戏"},   // index beyond the route types
      {"1", "魔兽世界", "", "2", 1, true, 0, "选择游戏"},    // page 2 or more shows page 0
      {"-1", "魔兽世界", "", "1", 1, false, 1, "选择游戏"},
      {"x", "魔兽世界", "", "1", 1, false, 0, "选择游戏"},   // not a number: the step ends silently
      {"0", "all other games", "", "", 2, true, 0, "ChangeGame"},
      {"0", "其它所有游戏", "", "", 2, false, 0, "SelectGame"},  // the other language's text
  };
  for (const Case& c : cases) {
    testing::SimPlatform s2;
    for (auto [name, value] : {std::pair{"routetype", c.R}, {"gamenameinfo", c.N}, {"gameareainfo", "华东"},
                               {"gameclassinfo", c.C}, {"apptype", c.P}})
      s2.setString(Hive::LocalMachine, kMachineKey, name, value);
    app::Application a{s2.platform};
    s2.ui.modalScripts["Tfrmlogin"] = [&](ui::Window& w) {
      a.session().loginok = true;
      a.session().langmode = c.lang;
      a.mainWindow().routetype.setItems(routeTypes);
      a.mainWindow().routetype.setItemIndex(0);
      a.mainWindow().addgame.setCaption(c.lang == 2 ? "SelectGame" : "选择游戏");
      w.close();
    };
    ASSERT_TRUE(a.start());
    s2.loop.advance(100);
    auto& mw = a.mainWindow();
    SCOPED_TRACE(std::string("R=") + c.R + " N=" + c.N + " P=" + c.P);
    if (c.restored) {
      EXPECT_EQ(mw.routetype.itemIndex(), std::stoi(c.R));
      EXPECT_EQ(mw.gamenameinfo.caption(), c.N);
      EXPECT_EQ(mw.gameareainfo.caption(), "华东");
      EXPECT_EQ(mw.gameclassinfo.caption(), c.C);
    } else {
      EXPECT_EQ(mw.routetype.itemIndex(), 0);
      EXPECT_EQ(mw.gamenameinfo.caption(), "请选择游戏");
      EXPECT_EQ(mw.gameareainfo.caption(), "");
    }
    EXPECT_EQ(mw.sPageControl1.activePage(), c.expectedPage);
    EXPECT_EQ(mw.addgame.caption(), c.addgame);
  }
}

TEST_F(ProgramStart, TraditionalOtherGamesTextAlsoTurnsTheButtonIntoChange) {
  const std::string other = i18n::totraditional("其它所有游戏");
  sim.setString(Hive::LocalMachine, kMachineKey, "routetype", "0");
  sim.setString(Hive::LocalMachine, kMachineKey, "gamenameinfo", other);
  sim.ui.modalScripts["Tfrmlogin"] = [&](ui::Window& w) {
    app.session().loginok = true;
    app.session().langmode = 3;
    w.close();
  };
  startAndSetUp();
  EXPECT_EQ(m().gamenameinfo.caption(), other);
  EXPECT_EQ(m().addgame.caption(), i18n::totraditional("更换游戏"));
}

TEST_F(ProgramStart, AboutBoxInEachLanguage) {
  startAndSetUp();
  struct Case {
    int lang;
    std::string text, caption;
  } cases[] = {{1, "Zavik网游加速器 v2.8", "关于"},
               {2, "Zavik Network Game Client v2.8", "About"},
               {3, i18n::totraditional("Zavik网游加速器 v2.8"), i18n::totraditional("关于")}};
  for (const Case& c : cases) {
    app.session().langmode = c.lang;
    m().N1.click();
    ASSERT_FALSE(sim.ui.messages.empty());
    EXPECT_EQ(sim.ui.messages.back().text, c.text);
    EXPECT_EQ(sim.ui.messages.back().caption, c.caption);
    EXPECT_EQ(sim.ui.messages.back().buttons, platform::MsgButtons::Ok);
  }
  m().N8.click();  // the tray menu's About is the same box
  EXPECT_EQ(sim.ui.messages.size(), 4u);
}

TEST_F(ProgramStart, MenusTrayAndEnterKey) {
  startAndSetUp();
  auto& s = app.session();
  s.helpurl = "http://h/help.htm", s.qaurl = "http://h/qa.htm", s.userurl = "http://h/user.htm";
  s.ggurl = "http://h/gg.htm";
  m().V1.click(), m().A1.click(), m().N12.click(), m().N13.click();
  EXPECT_EQ(sim.shell.opened,
            (std::vector<std::string>{"http://h/help.htm", "http://h/qa.htm", "http://h/user.htm", "http://h/gg.htm"}));

  m().IPAddrTxt.setItems({"电信01", "电信02"});
  m().IPAddrTxt.setItemIndex(1);
  m().N19.click();
  EXPECT_EQ(sim.ui.clipboard, "电信02");

  sim.ui.minimised = true;
  m().RzTrayIcon1.onLeftClick();
  EXPECT_FALSE(sim.ui.minimised);
  sim.ui.minimised = true;
  m().N9.click();
  EXPECT_FALSE(sim.ui.minimised);

  int connects = 0;
  m().btn_conn.onClick = [&] { ++connects; };
  m().keyPress('a');
  m().keyPress(13);
  EXPECT_EQ(connects, 1);

  m().N7.click();
  EXPECT_TRUE(app.terminated());
  EXPECT_FALSE(sim.ui.trayVisible);
}

}  // namespace
}  // namespace zavik
