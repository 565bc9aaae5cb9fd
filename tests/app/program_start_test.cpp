/*
 * Drives whole program starts on a simulated platform and checks what the application builds and
 * does. The test plays the login dialog through a modal script; after a successful login the main
 * window is shown and its set-up runs once from a 100 ms timer. Subsystems registered with
 * addSubsystem get their lifecycle calls in a fixed order: dialog creation, login, show and exit,
 * with exit calls in reverse registration order. Registry values seeded before start() decide what
 * the set-up restores, such as the DNS preset and the saved game selection, and each table case
 * builds a fresh StartRun so no registry or session state carries over between cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/application.h"
#include "session/subsystem.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

using platform::Hive;

// Registry paths read by the set-up: the game selection is under the machine hive and the DNS
// choice under the current user, and the tests seed them with setString before start().
constexpr const char* kMachineKey = "SOFTWARE\\zaviknodraclient";
constexpr const char* kUserKey = "Software\\zaviknodraclient";

// A subsystem that records the lifecycle calls it gets.
struct RecordingSubsystem : session::Subsystem {
  // Points at a vector owned by the test, so the calls of several subsystems land in one shared,
  // ordered log; that vector must outlive the subsystem.
  std::vector<std::string>* calls;
  std::string name;
  // When set, mainWindowShown records its call and then throws, so a test can check that one
  // failing set-up step neither stops later subsystems nor leaves the set-up timer running.
  bool failShown = false;
  RecordingSubsystem(std::vector<std::string>& c, std::string n) : calls(&c), name(std::move(n)) {}
  // The dialog's name is part of the record, so each creation of a login dialog shows up
  // separately, not just the first.
  void loginDialogCreated(ui::LoginDialog& d) override { calls->push_back(name + ".dialog:" + d.name()); }
  void loggedIn() override { calls->push_back(name + ".loggedIn"); }
  void mainWindowShown() override {
    calls->push_back(name + ".shown");
    if (failShown) throw std::runtime_error("bad catalogue");
  }
  void beforeExit() override { calls->push_back(name + ".exit"); }
};

// One program start on a machine of its own: registry values first, then
// the login (played by the test), then the set-up 100 ms after the show.
struct StartRun {
  // Each StartRun owns its own simulated platform and application, so the registry values one case
  // seeds are never seen by the next.
  testing::SimPlatform sim;
  app::Application app{sim.platform, sim.ui};

  // Scripts the login to succeed, runs the optional callback while the dialog is still open, then
  // starts and advances 100 ms so the set-up timer fires once. The script captures the StartRun by
  // reference and copies duringLogin, because the caller's function may be a temporary that is
  // gone before the dialog runs.
  void start(const std::function<void(app::Application&)>& duringLogin) {
    sim.ui.modalScripts["Tfrmlogin"] = [&, duringLogin](ui::Window& w) {
      app.session().loginok = true;
      // A null function is allowed, so start(nullptr) only marks the login as successful.
      if (duringLogin) duringLogin(app);
      w.close();
    };
    ASSERT_TRUE(app.start());
    sim.loop.advance(100);
  }
};

struct ProgramStart : ::testing::Test {
  testing::SimPlatform sim;
  app::Application app{sim.platform, sim.ui};
  // A test clears this to make the scripted dialog close without marking the session as logged in.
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
      // The route-type list is filled during the login, before the set-up, because the
      // saved-selection restore checks the saved index against the number of entries; with these
      // three items, index 3 is out of range.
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

// With the login abandoned, start() reports failure and the process ends with code 0. Only the
// main window was created and only the login modal was shown, the IP table was still loaded once,
// and no timer is enabled, so no set-up can run later.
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
  // Creation order is part of the contract: the main window first, then the login dialog, then the
  // other forms, with TForm5 created last.
  EXPECT_EQ(app.created(), (std::vector<std::string>{"Tfrmmain", "Tfrmlogin", "TForm1", "TForm2", "TForm3", "TForm4",
                                                     "TForm6", "TForm7", "TForm5"}));
  EXPECT_TRUE(m().visible());
  EXPECT_TRUE(m().RzTrayIcon1.enabled());
  EXPECT_EQ(m().RzTrayIcon1.hint(), "Zavik网游加速器 v2.8");
  EXPECT_EQ(sim.ui.trayHint, "Zavik网游加速器 v2.8");
  EXPECT_EQ(app.hintTiming().pauseMs, 0);
  EXPECT_EQ(app.hintTiming().hidePauseMs, 10000);
  EXPECT_EQ(app.hintTiming().shortPauseMs, 100);

  // Listed in the order timers() returns them; the comparison goes index by index, so adding,
  // removing or reordering a timer fails here as well as changing an interval.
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

// The record shows the login dialog created twice, once before and once after loggedIn. At 99 ms
// nothing has run; the hundredth millisecond fires mainshow once, and it disables itself, so a
// further 10 s adds no call. With gamerouteswitch "2" the game label and page control stay
// visible, and the web views are built from the server host given at login.
TEST_F(ProgramStart, SetUpRunsOnce100msAfterTheShow) {
  StartRun run;
  std::vector<std::string> calls;
  RecordingSubsystem sub(calls, "sub");
  run.app.addSubsystem(sub);
  run.sim.ui.modalScripts["Tfrmlogin"] = [&](ui::Window& w) {
    run.app.session().loginok = true;
    run.app.session().serverhost = "svc.example:8080";
    run.app.session().gamerouteswitch = "2";
    w.close();
  };
  ASSERT_TRUE(run.app.start());
  EXPECT_EQ(calls, (std::vector<std::string>{"sub.dialog:Tfrmlogin", "sub.loggedIn", "sub.dialog:Tfrmlogin"}));
  calls.clear();
  run.sim.loop.advance(99);
  EXPECT_TRUE(calls.empty());
  run.sim.loop.advance(1);
  EXPECT_EQ(calls, std::vector<std::string>{"sub.shown"});
  run.sim.loop.advance(10000);
  EXPECT_EQ(calls.size(), 1u);
  auto& mw = run.app.mainWindow();
  EXPECT_FALSE(mw.mainshow.enabled());
  EXPECT_EQ(mw.web1.url(), "http://svc.example:8080/nodraclient28/maintop.htm");
  EXPECT_EQ(mw.web2.url(), "http://svc.example:8080/nodraclient28/news.htm");
  EXPECT_EQ(mw.web3.url(), "http://svc.example:8080/nodraclient28/app.htm");
  EXPECT_TRUE(mw.sLabel5.visible());
  EXPECT_TRUE(mw.sPageControl1.visible());
  EXPECT_EQ(mw.sPageControl1.color(), 13166829u);

  // Clicking N7 ends with the subsystem's beforeExit as the last recorded call.
  mw.N7.click();
  EXPECT_EQ(calls.back(), "sub.exit");
}

// No gamerouteswitch is set during this login, so the set-up hides the game label and the page
// control. Each check key comes out 32 characters long, and the two keys differ.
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

// first throws from mainWindowShown, yet second is still shown exactly once, the set-up timer
// still ends disabled, and the exception text is logged under "start".
TEST_F(ProgramStart, AFailingSetUpStepIsLoggedAndTheRestOfTheSetUpRuns) {
  StartRun run;
  std::vector<std::string> calls;
  RecordingSubsystem first(calls, "first"), second(calls, "second");
  first.failShown = true;
  run.app.addSubsystem(first);
  run.app.addSubsystem(second);
  run.start(nullptr);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "second.shown"), 1);
  EXPECT_FALSE(run.app.mainWindow().mainshow.enabled());
  EXPECT_TRUE(run.sim.log.contains("start", "bad catalogue"));

  // Exit: the subsystems' teardown in reverse order.
  calls.clear();
  // Closing the main window runs beforeExit in reverse registration order, so the subsystem added
  // last is torn down first.
  run.app.closeMainWindow();
  EXPECT_EQ(calls, (std::vector<std::string>{"second.exit", "first.exit"}));
}

// The stored DNS value is taken only when the stored index names a preset: an empty index and "1"
// leave the value empty, while "3" loads it. The session value starts as "stale", which shows that
// the set-up overwrites it even when no preset is chosen.
TEST_F(ProgramStart, DnsPresetValueIsReadOnlyForARealPreset) {
  struct Case {
    const char* index;
    const char* expectedValue;
  } cases[] = {{"", ""}, {"1", ""}, {"3", "8.8.8.8,8.8.4.4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("index '") + c.index + "'");
    StartRun run;
    run.sim.setString(Hive::CurrentUser, kUserKey, "selectdnsindex", c.index);
    run.sim.setString(Hive::CurrentUser, kUserKey, "selectdnsvalue", "8.8.8.8,8.8.4.4");
    run.app.session().selectdnsvalue = "stale";
    run.start(nullptr);
    EXPECT_EQ(run.app.session().selectdnsindex, c.index);
    EXPECT_EQ(run.app.session().selectdnsvalue, c.expectedValue);
  }
}

// The saved game selection: routetype R, game name N, area A, class C, page P.
TEST_F(ProgramStart, SavedGameSelectionRestore) {
  // lang is the language mode set during login; restored tells whether the route index, name, area
  // and class are applied; expectedPage and addgame are the active page and button caption that
  // result. For example, R="1" with P="2" restores the selection because index 1 is within the
  // three route types, but page 2 is past the last page, so page 0 is shown.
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
    SCOPED_TRACE(std::string("R=") + c.R + " N=" + c.N + " P=" + c.P);
    // A new StartRun per case gives each case a clean registry and session.
    StartRun run;
    for (auto [name, value] : {std::pair{"routetype", c.R}, {"gamenameinfo", c.N}, {"gameareainfo", "华东"},
                               {"gameclassinfo", c.C}, {"apptype", c.P}})
      run.sim.setString(Hive::LocalMachine, kMachineKey, name, value);
    run.start([&](app::Application& a) {
      a.session().langmode = c.lang;
      a.mainWindow().routetype.setItems(routeTypes);
      a.mainWindow().routetype.setItemIndex(0);
      a.mainWindow().addgame.setCaption(c.lang == 2 ? "SelectGame" : "选择游戏");
    });
    auto& mw = run.app.mainWindow();
    // The route index is compared as a number, so R must be numeric in every case marked restored.
    if (c.restored) {
      EXPECT_EQ(mw.routetype.itemIndex(), std::stoi(c.R));
      EXPECT_EQ(mw.gamenameinfo.caption(), c.N);
      EXPECT_EQ(mw.gameareainfo.caption(), "华东");
      EXPECT_EQ(mw.gameclassinfo.caption(), c.C);
    } else {
      // Without a restore the index stays 0, the game label shows the placeholder, and the area is
      // cleared even though a value was saved.
      EXPECT_EQ(mw.routetype.itemIndex(), 0);
      EXPECT_EQ(mw.gamenameinfo.caption(), "请选择游戏");
      EXPECT_EQ(mw.gameareainfo.caption(), "");
    }
    // The page is checked in both branches because it is restored apart from the game selection;
    // only the non-numeric R ends the step before the page is set, leaving page 0.
    EXPECT_EQ(mw.sPageControl1.activePage(), c.expectedPage);
    EXPECT_EQ(mw.addgame.caption(), c.addgame);
  }
}

// Language 3 with the traditional-script spelling of the other-games name still counts as that
// choice, and the button takes the traditional-script change caption.
TEST_F(ProgramStart, TraditionalOtherGamesTextAlsoTurnsTheButtonIntoChange) {
  const std::string other = "其它所有遊戲";
  sim.setString(Hive::LocalMachine, kMachineKey, "routetype", "0");
  sim.setString(Hive::LocalMachine, kMachineKey, "gamenameinfo", other);
  sim.ui.modalScripts["Tfrmlogin"] = [&](ui::Window& w) {
    app.session().loginok = true;
    app.session().langmode = 3;
    w.close();
  };
  startAndSetUp();
  EXPECT_EQ(m().gamenameinfo.caption(), other);
  EXPECT_EQ(m().addgame.caption(), "更換遊戲");
}

// The about box follows the session's langmode at the moment of the click, so changing it between
// clicks is enough and no restart is needed.
TEST_F(ProgramStart, AboutBoxInEachLanguage) {
  startAndSetUp();
  struct Case {
    int lang;
    std::string text, caption;
  } cases[] = {{1, "Zavik网游加速器 v2.8", "关于"},
               {2, "Zavik Network Game Client v2.8", "About"},
               {3, "Zavik網遊加速器 v2.8", "關於"}};
  for (const Case& c : cases) {
    app.session().langmode = c.lang;
    m().N1.click();
    ASSERT_FALSE(sim.ui.messages.empty());
    EXPECT_EQ(sim.ui.messages.back().text, c.text);
    EXPECT_EQ(sim.ui.messages.back().caption, c.caption);
    EXPECT_EQ(sim.ui.messages.back().buttons, ui::MsgButtons::Ok);
  }
  m().N8.click();  // the tray menu's About is the same box
  // Three language cases plus this click give four messages; only the count is compared for the
  // last one.
  EXPECT_EQ(sim.ui.messages.size(), 4u);
}

TEST_F(ProgramStart, MenusTrayAndEnterKey) {
  startAndSetUp();
  auto& s = app.session();
  s.helpurl = "http://h/help.htm", s.qaurl = "http://h/qa.htm", s.userurl = "http://h/user.htm";
  s.ggurl = "http://h/gg.htm";
  // The four items open the session's helpurl, qaurl, userurl and ggurl through the shell, in that
  // order.
  m().V1.click(), m().A1.click(), m().N12.click(), m().N13.click();
  EXPECT_EQ(sim.shell.opened,
            (std::vector<std::string>{"http://h/help.htm", "http://h/qa.htm", "http://h/user.htm", "http://h/gg.htm"}));

  m().IPAddrTxt.setItems({"电信01", "电信02"});
  m().IPAddrTxt.setItemIndex(1);
  // After clicking N19 the clipboard holds the selected entry's text, not its index.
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
  // A plain key press does nothing; only key code 13, the carriage return, runs btn_conn's
  // handler, and it runs exactly once.
  m().keyPress('a');
  m().keyPress(13);
  EXPECT_EQ(connects, 1);

  // Exit both terminates the application and hides the tray icon.
  m().N7.click();
  EXPECT_TRUE(app.terminated());
  EXPECT_FALSE(sim.ui.trayVisible);
}

}  // namespace
}  // namespace zavik
