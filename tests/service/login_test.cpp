// The login against the demo account service over real HTTP on 127.0.0.1,
// with the rest of the machine simulated.
#include "service/login.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/client.h"
#include "platform/posix/curl_http_client.h"
#include "server/demo_service.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

using platform::Hive;
// Registry key under which the login's choices live; the tests seed it with `sim.setString` or
// `writeValue` and read it back through `reg()`, always in the current-user hive.
constexpr const char* kUserKey = "Software\\zaviknodraclient";

struct LoginTest : ::testing::Test {
  server::DemoService service;
  server::DemoService fallback;
  testing::SimPlatform sim;
  platform::posix::CurlHttpClient curl;
  platform::Platform platform = sim.withHttp(curl);
  service::ServiceHosts hosts;
  // Rebuilt by each `start()`, so a second start reads whatever the first one left in the
  // simulated registry and keyring.
  std::unique_ptr<app::Client> client;
  // The status line as the dialog left it (the dialog is gone after the run).
  struct {
    // Copied out in the modal script, since the dialog no longer exists once `start()` returns.
    std::string caption;
    ui::Color color = 0;
    bool visible = false;
  } label3;
  // Run by the modal script each time the login dialog opens. When it is empty or never presses
  // login, the dialog ends without a login and `start()` returns false, as the tests that only
  // inspect the fields expect.
  std::function<void(ui::LoginDialog&)> user;  // what the user does in the dialog

  void SetUp() override {
    ASSERT_TRUE(service.start(0));
    ASSERT_TRUE(fallback.start(0));
    hosts = service::ServiceHosts::allAt(service.host());
    hosts.fallbackserver = fallback.host();
    // The dialog's status line is captured after the user's actions. This is the state a refusal
    // or a failed exchange left it in.
    sim.ui.modalScripts["Tfrmlogin"] = [this](ui::Window& w) {
      auto& d = static_cast<ui::LoginDialog&>(w);
      if (user) user(d);
      label3 = {d.Label3.caption(), d.Label3.fontColor(), d.Label3.visible()};
    };
  }
  void TearDown() override {
    // Stops both servers so the next test starts from fresh servers with fresh request logs.
    service.stop();
    fallback.stop();
  }
  // Types the credentials and presses the login button, possibly several times.
  void loginAs(std::vector<std::pair<std::string, std::string>> attempts, int lang = 0) {
    // Captures the attempts and the language by value so the callback outlives this call. A `lang`
    // of 0 leaves the language box as it was loaded.
    user = [attempts, lang](ui::LoginDialog& d) {
      if (lang) d.lang.select(lang);
      for (auto& [u, p] : attempts) {
        d.edt_user.setText(u);
        d.edt_pass.setText(p);
        d.btn_login.click();
        // Stops once a login closes the dialog, so later attempts are only typed while it is still
        // open, as in the two-attempt busy test.
        if (d.closed()) return;
      }
    };
  }
  // The simulated registry, keyring and log belong to `sim` and persist across starts. Only the
  // client is new.
  bool start() {
    client = std::make_unique<app::Client>(platform, sim.ui, hosts);
    return client->start();
  }
  session::SessionState& s() { return client->app().session(); }
  ui::MainWindow& m() { return client->app().mainWindow(); }
  // A field of the last login post.
  std::string posted(const char* field) {
    auto posts = service.requestsTo("/sysadmin/useradmin/userchecknodra28.php");
    return posts.empty() ? "<none>" : posts.back().field(field);
  }
  // String values come back as stored. Any other value is taken as a 32-bit number and printed in
  // decimal, so a flag written as 1 compares equal to "1". `std::get` throws if the value holds
  // another type.
  std::string reg(Hive h, const char* name) {
    auto v = sim.registry.readValue(h, kUserKey, name);
    if (!v) return "<none>";
    if (auto* t = std::get_if<std::string>(&*v)) return *t;
    return std::to_string(std::get<std::uint32_t>(*v));
  }
};

TEST_F(LoginTest, ValidAccountFillsTheSessionAndOpensTheMainWindow) {
  // The spaces around the name test the trimming. The session and the post get "demo", while
  // another test shows the registry keeps the name as typed.
  loginAs({{" demo ", "demo123"}});
  ASSERT_TRUE(start());
  EXPECT_TRUE(s().loginok);
  EXPECT_EQ(s().username, "demo");  // trimmed
  EXPECT_EQ(s().serverhost, service.host());
  EXPECT_EQ(s().backuphost, fallback.host());
  EXPECT_EQ(s().userpeerip, "127.0.0.1");
  EXPECT_EQ(s().bypassip, "127.0.0.2");
  EXPECT_EQ(s().registerurl, "http://" + service.host() + "/sysadmin/useradmin/user_self_new_savenodra28.php");
  EXPECT_EQ(s().helpurl, "http://" + service.host() + "/nodraclient/help.htm");
  EXPECT_FALSE(s().accountinfo.empty());
  EXPECT_EQ(m().userlabel.caption(), "用户名：demo  " + s().accountinfo);
  EXPECT_EQ(m().localiplabel.caption(), "本地IP为：127.0.0.1");
  EXPECT_EQ(m().statuslabel.caption(), "未连接");
  // The catalogue arrived decoded from GBK: Chinese area names intact.
  auto areas = s().vpnlistini.sectionNames();
  ASSERT_FALSE(areas.empty());
  EXPECT_EQ(areas.front(), "华东电信");
  // Game routes are on in the demo: the route types are the list's sections.
  ASSERT_TRUE(s().routelistini.has_value());
  // The route types list the route list's sections in order, with the first one selected.
  EXPECT_EQ(m().routetype.items(), s().routelistini->sectionNames());
  EXPECT_EQ(m().routetype.itemIndex(), 0);
  // What the service received: the credentials as typed, trimmed, and the list keys.
  auto posts = service.requestsTo("/sysadmin/useradmin/userchecknodra28.php");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].field("UserID"), "demo");
  EXPECT_EQ(posts[0].field("Upassword"), "demo123");
  auto lists = service.requestsTo("/sysadmin/useradmin/vpnlistnodra28.php");
  ASSERT_EQ(lists.size(), 1u);
  // The list request carries the same view token the session holds. That is why `viewstr` must not
  // show up in the log in the exchange tests.
  EXPECT_EQ(lists[0].queryField("viewstr"), s().viewstr);
  // The banner came from the banner server.
  EXPECT_EQ(sim.ui.messages.size(), 0u);
}

TEST_F(LoginTest, RegistryValuesWrittenAtLogin) {
  // With no keyring available the password has to fall back to the registry in clear text, which
  // the `passwordkeyring` value of "0" confirms.
  sim.secrets.state = platform::SecretAnswer::noService;  // a desktop without a keyring
  loginAs({{"demo ", "demo123"}});
  // `inner` takes a copy of the callback from `loginAs` before `user` is reassigned. Without that
  // copy the new callback would call itself.
  user = [inner = user](ui::LoginDialog& d) {
    d.chkpass.click();
    // Index 1 is English: the `_en` scripts and the "UserName：" label below show it.
    d.lang.select(1);
    inner(d);
  };
  ASSERT_TRUE(start());
  EXPECT_EQ(reg(Hive::CurrentUser, "savepassword"), "1");
  EXPECT_EQ(reg(Hive::CurrentUser, "saveautodial"), "0");
  EXPECT_EQ(reg(Hive::CurrentUser, "savelang"), "1");
  EXPECT_EQ(reg(Hive::CurrentUser, "username"), "demo ");  // as typed
  EXPECT_EQ(reg(Hive::CurrentUser, "password"), "demo123");
  EXPECT_EQ(reg(Hive::CurrentUser, "passwordkeyring"), "0");
  // English was requested through the "_en" scripts.
  EXPECT_EQ(service.requestsTo("/sysadmin/useradmin/userchecknodra28_en.php").size(), 1u);
  EXPECT_EQ(service.requestsTo("/sysadmin/useradmin/vpnlistnodra28_en.php").size(), 1u);
  // `rfind` with a position of 0 only matches at the start, so this checks that the caption begins
  // with the prefix.
  EXPECT_EQ(m().userlabel.caption().rfind("UserName：demo  ", 0), 0u);
}

TEST_F(LoginTest, StoredChoicesFillTheNextDialog) {
  sim.setString(Hive::CurrentUser, kUserKey, "username", "demo");
  sim.setString(Hive::CurrentUser, kUserKey, "password", "demo123");
  sim.setString(Hive::CurrentUser, kUserKey, "savelang", "2");
  // `savepassword` is a number, while the other choices are strings. Both kinds are read.
  sim.registry.writeValue(Hive::CurrentUser, kUserKey, "savepassword", std::uint32_t{1});
  user = [](ui::LoginDialog& d) {
    EXPECT_EQ(d.edt_user.text(), "demo");
    EXPECT_EQ(d.edt_pass.text(), "demo123");
    EXPECT_TRUE(d.chkpass.checked());
    EXPECT_EQ(d.lang.itemIndex(), 2);
    EXPECT_EQ(d.btn_login.caption(), "登  錄");
    // Key code 13 is Enter. Pressing it in the password field logs in just as the button does.
    d.edt_pass.keyPress(13);  // Enter logs in
  };
  ASSERT_TRUE(start());
  // A stored index of 2 gives langmode 3 and the `_tw` scripts. In these tests langmode is the
  // applied index plus one, and it stays 0 when no language was applied.
  EXPECT_EQ(s().langmode, 3);
  EXPECT_EQ(m().N2.caption(), "用戶管理");
  EXPECT_EQ(service.requestsTo("/sysadmin/useradmin/userchecknodra28_tw.php").size(), 1u);
}

TEST_F(LoginTest, UncheckedRememberShowsEmptyFieldsDespiteOldValues) {
  sim.setString(Hive::CurrentUser, kUserKey, "username", "demo");
  // With `savepassword` at 0 the stored user name is not applied. The callback presses nothing, so
  // no login follows.
  sim.registry.writeValue(Hive::CurrentUser, kUserKey, "savepassword", std::uint32_t{0});
  user = [](ui::LoginDialog& d) {
    EXPECT_EQ(d.edt_user.text(), "");
    EXPECT_EQ(d.lang.itemIndex(), 0);
    EXPECT_EQ(d.btn_login.caption(), "登  陆");  // nothing applied: design texts
  };
  EXPECT_FALSE(start());
  EXPECT_EQ(s().langmode, 0);
}

// The remembered password goes to the keyring where one takes it; the
// registry keeps the user name and the flag that sends the next dialog there.
TEST_F(LoginTest, RememberedPasswordLivesInTheKeyringAndFillsTheNextDialog) {
  // The spaces are deliberate. The registry and the keyring keep name and password exactly as
  // typed, and only the posted name is trimmed.
  loginAs({{" busy", "busy123 "}});
  user = [inner = user](ui::LoginDialog& d) {
    d.chkpass.click();
    inner(d);
  };
  ASSERT_TRUE(start());
  EXPECT_EQ(reg(Hive::CurrentUser, "username"), " busy");
  EXPECT_EQ(reg(Hive::CurrentUser, "password"), "<none>");
  EXPECT_EQ(reg(Hive::CurrentUser, "passwordkeyring"), "1");
  EXPECT_EQ(sim.secrets.secrets, (std::map<std::string, std::string>{{" busy", "busy123 "}}));

  user = [](ui::LoginDialog& d) {
    EXPECT_TRUE(d.chkpass.checked());
    EXPECT_EQ(d.edt_user.text(), " busy");
    EXPECT_EQ(d.edt_pass.text(), "busy123 ");
    d.btn_login.click();
  };
  // Cleared so that `front()` is the second run's first keyring call: a lookup under the untrimmed
  // name " busy".
  sim.secrets.calls.clear();
  ASSERT_TRUE(start());
  EXPECT_EQ(sim.secrets.calls.front(), "lookup  busy");
  EXPECT_EQ(posted("UserID"), "busy");
}

// A store written before the keyring: its clear-text password fills the
// dialog as before and moves into the keyring at the next successful login,
// whether the box stays ticked or not.
TEST_F(LoginTest, ClearTextPasswordOfAnOlderStoreMovesIntoTheKeyring) {
  for (bool keepTicked : {true, false}) {
    SCOPED_TRACE(keepTicked ? "ticked" : "unticked");
    // Registry and keyring are reset in every round, so the unticked case cannot inherit the
    // ticked case's migration.
    sim.registry = {};
    sim.secrets.secrets.clear();
    sim.setString(Hive::CurrentUser, kUserKey, "username", "demo");
    sim.setString(Hive::CurrentUser, kUserKey, "password", "demo123");
    sim.registry.writeValue(Hive::CurrentUser, kUserKey, "savepassword", std::uint32_t{1});
    user = [keepTicked](ui::LoginDialog& d) {
      EXPECT_EQ(d.edt_pass.text(), "demo123");
      // Unticking before the login still moves the old clear-text password into the keyring. The
      // assertions below are the same for both rounds.
      if (!keepTicked) d.chkpass.click();
      d.btn_login.click();
    };
    ASSERT_TRUE(start());
    EXPECT_EQ(reg(Hive::CurrentUser, "password"), "<none>");
    EXPECT_EQ(reg(Hive::CurrentUser, "passwordkeyring"), "1");
    EXPECT_EQ(reg(Hive::CurrentUser, "username"), "demo");
    EXPECT_EQ(sim.secrets.secrets["demo"], "demo123");
  }
}

// Where no keyring answers, or the keyring refuses, the registry keeps the
// password as before; a refusal is logged (the backend itself tells once
// that no keyring answers).
TEST_F(LoginTest, WithoutAKeyringTheRegistryKeepsThePassword) {
  for (auto state : {platform::SecretAnswer::noService, platform::SecretAnswer::refused}) {
    // Both states make the read fail and log that. Only a refusal adds a second log line.
    const bool refused = state == platform::SecretAnswer::refused;
    SCOPED_TRACE(refused ? "refused" : "no service");
    sim.registry = {};
    // The keyring held the password of the last login; now it does not answer.
    sim.setString(Hive::CurrentUser, kUserKey, "username", "demo");
    sim.registry.writeValue(Hive::CurrentUser, kUserKey, "passwordkeyring", std::uint32_t{1});
    sim.registry.writeValue(Hive::CurrentUser, kUserKey, "savepassword", std::uint32_t{1});
    sim.secrets.secrets = {{"demo", "demo123"}};
    sim.secrets.state = state;
    sim.log.clear();
    user = [](ui::LoginDialog& d) {
      EXPECT_EQ(d.edt_user.text(), "demo");
      // The flag points to the keyring, but it cannot answer, so the field stays empty and the
      // user types the password again.
      EXPECT_EQ(d.edt_pass.text(), "");  // the keyring cannot give it
      d.edt_pass.setText("demo123");
      d.btn_login.click();
    };
    ASSERT_TRUE(start());
    EXPECT_TRUE(sim.log.contains("login", "the remembered password cannot be read from the keyring"));
    EXPECT_EQ(sim.log.contains("login", "the keyring refused the remembered password"), refused);
    EXPECT_EQ(reg(Hive::CurrentUser, "password"), "demo123");
    EXPECT_EQ(reg(Hive::CurrentUser, "passwordkeyring"), "0");
    // No log entry may contain the password, whichever way the keyring failed.
    for (const auto& e : sim.log.entries()) EXPECT_EQ(e.text.find("demo123"), std::string::npos) << e.text;

    // The next dialog reads the registry's password, whatever the keyring does.
    sim.secrets.state = platform::SecretAnswer::done;
    sim.secrets.calls.clear();
    // Nothing is pressed, so `start()` returns false. Only the field's contents matter here.
    user = [](ui::LoginDialog& d) { EXPECT_EQ(d.edt_pass.text(), "demo123"); };
    EXPECT_FALSE(start());
    EXPECT_TRUE(sim.secrets.calls.empty());
  }
}

// Another user's login replaces the remembered one in the keyring as it did
// in the registry.
TEST_F(LoginTest, AnotherUsersLoginTakesThePreviousPasswordOutOfTheKeyring) {
  // The previous user's password is in the keyring. After demo logs in, the keyring holds only
  // demo's entry.
  sim.secrets.secrets = {{"soon", "soon123"}};
  sim.setString(Hive::CurrentUser, kUserKey, "username", "soon");
  sim.registry.writeValue(Hive::CurrentUser, kUserKey, "passwordkeyring", std::uint32_t{1});
  sim.registry.writeValue(Hive::CurrentUser, kUserKey, "savepassword", std::uint32_t{1});
  user = [](ui::LoginDialog& d) {
    EXPECT_EQ(d.edt_pass.text(), "soon123");
    d.edt_user.setText("demo");
    d.edt_pass.setText("demo123");
    d.btn_login.click();
  };
  ASSERT_TRUE(start());
  EXPECT_EQ(sim.secrets.secrets, (std::map<std::string, std::string>{{"demo", "demo123"}}));
  EXPECT_EQ(reg(Hive::CurrentUser, "username"), "demo");
}

// Each refusal gives exactly one message with the product caption, the same text in red in the
// status line, and focus back on the user field.
TEST_F(LoginTest, RefusalsShowTheirMessageLabelAndFocus) {
  struct Case {
    const char *user, *pass, *text;
  } cases[] = {
      {"demo", "wrong", "用户名或密码错误"},
      {"expired", "expired123", "此帐户已过期，请及时充值后才能使用此功能"},
      {"trial", "trial123", "此帐户免费测试时间已经用完，请注册正式帐户"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    sim.ui.messages.clear();
    loginAs({{c.user, c.pass}});
    EXPECT_FALSE(start());
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, c.text);
    EXPECT_EQ(sim.ui.messages[0].caption, "Zavik网游加速器 v2.8");
    EXPECT_EQ(label3.caption, c.text);
    EXPECT_EQ(label3.color, ui::clRed);
    EXPECT_EQ(sim.ui.focused, "edt_user");
    EXPECT_FALSE(s().loginok);
  }
}

// Empty fields are caught before any exchange. Across both cases the service received no request
// at all, not even the check.
TEST_F(LoginTest, EmptyFieldsSendNothing) {
  struct Case {
    const char *user, *pass, *text, *focus;
  } cases[] = {{"", "x", "账号不能为空", "edt_user"}, {"demo", "", "密码必须输入", "edt_pass"}};
  for (const Case& c : cases) {
    sim.ui.messages.clear();
    loginAs({{c.user, c.pass}});
    EXPECT_FALSE(start());
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, c.text);
    EXPECT_EQ(sim.ui.messages[0].icon, ui::MsgIcon::Warning);
    EXPECT_EQ(sim.ui.focused, c.focus);
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(LoginTest, BlankUserNamePassesAndIsSentEmpty) {
  // Spaces alone pass the emptiness check but are trimmed to an empty `UserID` in the post. The
  // demo service then refuses the login, so `start()` is false.
  loginAs({{"   ", "demo123"}});
  EXPECT_FALSE(start());
  auto posts = service.requestsTo("/sysadmin/useradmin/userchecknodra28.php");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].field("UserID"), "");
}

TEST_F(LoginTest, CheckServerDownUsesTheFallbackAndSwapsHosts) {
  // The check fails on the first host only. The fallback answers, and the login goes to the
  // fallback, while the first host becomes the backup host.
  service.setFault("/sysadmin/useradmin/netchecknodra28.php", server::Fault::serverError());
  server::CheckReply reply;
  reply.host = service.host();
  fallback.setCheckReply(reply);
  loginAs({{"demo", "demo123"}});
  ASSERT_TRUE(start());
  EXPECT_EQ(s().serverhost, fallback.host());
  EXPECT_EQ(s().backuphost, service.host());
  EXPECT_EQ(fallback.requestsTo("/sysadmin/useradmin/userchecknodra28.php").size(), 1u);
}

TEST_F(LoginTest, BothCheckServersDownKeepsTheDialogOpen) {
  service.setFault("/sysadmin/useradmin/netchecknodra28.php", server::Fault::serverError());
  // One check answers 500 and the other drops the connection. Either way both checks fail, and
  // each of the two attempts shows the busy message.
  fallback.setFault("/sysadmin/useradmin/netchecknodra28.php", server::Fault::drop());
  loginAs({{"demo", "demo123"}, {"demo", "demo123"}});
  EXPECT_FALSE(start());
  ASSERT_EQ(sim.ui.messages.size(), 2u);  // the dialog stayed open for the second attempt
  EXPECT_EQ(sim.ui.messages[0].text, "服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试");
  EXPECT_FALSE(label3.visible);
}

TEST_F(LoginTest, FailedPostFallsOverToTheBackupHostWhichBecomesTheServerHost) {
  // The check names the first host, whose login post then fails with 500. The post is repeated on
  // `fallback`, which becomes both the server and the backup host.
  server::CheckReply reply;
  reply.host = service.host();
  service.setCheckReply(reply);
  service.setFault("/sysadmin/useradmin/userchecknodra28.php", server::Fault::serverError());
  loginAs({{"demo", "demo123"}});
  ASSERT_TRUE(start());
  EXPECT_EQ(s().serverhost, fallback.host());
  EXPECT_EQ(s().backuphost, fallback.host());
  // Later requests (the catalogue) went to the new host.
  EXPECT_EQ(fallback.requestsTo("/sysadmin/useradmin/vpnlistnodra28.php").size(), 1u);
}

TEST_F(LoginTest, StalledPostGivesUpAfterTheReadTimeout) {
  // Both hosts hold the login post for 8000 ms. The test expects the busy message after that, with
  // the status line hidden and focus on the user field.
  service.setFault("/sysadmin/useradmin/userchecknodra28.php", server::Fault::stall(8000));
  fallback.setFault("/sysadmin/useradmin/userchecknodra28.php", server::Fault::stall(8000));
  loginAs({{"demo", "demo123"}});
  EXPECT_FALSE(start());
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(sim.ui.messages[0].text, "服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试");
  EXPECT_FALSE(label3.visible);
  EXPECT_EQ(sim.ui.focused, "edt_user");
}

TEST_F(LoginTest, NoGameRoutesRequestsNoRouteList) {
  server::CheckReply reply;
  // With a `gamerouteswitch` of "1` no route list is requested, and the route type box holds only
  // its "全部游戏" item.
  reply.gamerouteswitch = "1";
  service.setCheckReply(reply);
  loginAs({{"demo", "demo123"}});
  ASSERT_TRUE(start());
  EXPECT_FALSE(s().routelistini.has_value());
  EXPECT_EQ(m().routetype.items(), std::vector<std::string>{"全部游戏"});
  EXPECT_TRUE(service.requestsTo("/sysadmin/gameapi/routelistnodra28.php").empty());
}

// What the check's announced version, its update mode and the user's choice
// in the notice make of the login.
TEST_F(LoginTest, UpdateHandlingByVersionModeAndChoice) {
  enum class Choice { none, download, later };
  struct Case {
    const char *version, *mode;
    Choice choice;
    bool loggedIn, opened, notice;
  } cases[] = {
      {"2.9", "3", Choice::none, false, true, false},     // mandatory: straight to the download
      {"2.9", "1", Choice::download, false, true, true},  // "立即下载"
      {"2.9", "2", Choice::later, true, false, true},     // "下次再说"
      {"3.0", "3", Choice::none, true, false, false},     // only 2.9 counts as newer
      {"2.8", "3", Choice::none, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " mode " + c.mode);
    server::CheckReply reply;
    reply.latestversion = c.version;
    reply.updatemode = c.mode;
    reply.downloadurl = "http://dl.example/zavik.exe";
    service.setCheckReply(reply);
    service.clearRequests();
    sim.shell.opened.clear();
    sim.ui.modalsShown.clear();
    // `c` is captured by reference. That is valid because the modal script only runs inside this
    // iteration's `start()`.
    sim.ui.modalScripts["TForm6"] = [&c](ui::Window& w) {
      auto& f = static_cast<ui::UpdateNoticeForm&>(w);
      EXPECT_EQ(f.caption(), "软件更新");
      (c.choice == Choice::download ? f.sButton1 : f.sButton2).click();
    };
    loginAs({{"demo", "demo123"}});
    EXPECT_EQ(start(), c.loggedIn);
    EXPECT_EQ(sim.shell.opened, c.opened ? std::vector<std::string>{"http://dl.example/zavik.exe"}
                                         : std::vector<std::string>{});
    // A mandatory update, or choosing to download, ends the run before the login is posted. So the
    // update check comes before the login post.
    EXPECT_EQ(service.requestsTo("/sysadmin/useradmin/userchecknodra28.php").empty(), !c.loggedIn);
    const bool noticeShown =
        std::find(sim.ui.modalsShown.begin(), sim.ui.modalsShown.end(), "TForm6") != sim.ui.modalsShown.end();
    EXPECT_EQ(noticeShown, c.notice);
    // The reminder timer is only enabled when the check announced 2.9, and the login went ahead or
    // the notice was answered.
    EXPECT_EQ(m().vercheck.enabled(), std::string(c.version) == "2.9");
  }
}

TEST_F(LoginTest, ALaterUpdateIsRecalledByTwoBalloons) {
  server::CheckReply reply;
  reply.latestversion = "2.9";
  reply.downloadurl = "http://dl.example/zavik.exe";
  service.setCheckReply(reply);
  sim.ui.modalScripts["TForm6"] = [](ui::Window& w) { static_cast<ui::UpdateNoticeForm&>(w).sButton2.click(); };
  loginAs({{"demo", "demo123"}});
  ASSERT_TRUE(start());
  // At 15000 ms per tick, the first two ticks each show a 10-second balloon. The third tick
  // disables the timer, so a further minute adds nothing.
  sim.loop.advance(15000);
  ASSERT_EQ(sim.ui.balloons.size(), 1u);
  EXPECT_EQ(sim.ui.balloons[0].title, "更新提示");
  EXPECT_EQ(sim.ui.balloons[0].timeoutMs, 10000);
  sim.loop.advance(15000);
  EXPECT_EQ(sim.ui.balloons.size(), 2u);
  sim.loop.advance(15000);  // the third tick stops the timer
  EXPECT_FALSE(m().vercheck.enabled());
  sim.loop.advance(60000);
  EXPECT_EQ(sim.ui.balloons.size(), 2u);
}

TEST_F(LoginTest, LanguageBoxAndAccountButtons) {
  user = [](ui::LoginDialog& d) {
    d.lang.select(2);
    // A double click moves the language index on, wrapping from 2 back to 0, and applies that
    // language's captions immediately.
    d.lang.dblClick();
    EXPECT_EQ(d.lang.itemIndex(), 0);
    EXPECT_EQ(d.btn_login.caption(), "登  录");
    d.lang.dblClick();
    EXPECT_EQ(d.lang.itemIndex(), 1);
    EXPECT_EQ(d.btn_login.caption(), "Login");
    // Register and top-up each open their own modal window before the exit button closes the login
    // dialog.
    d.sButton1.click();  // register, then top-up, each modal
    d.sButton2.click();
    d.btn_exit.click();
  };
  EXPECT_FALSE(start());
  // No login was made, yet the language applied last (index 1) is kept as langmode 2.
  EXPECT_EQ(s().langmode, 2);
  // The windows appear in the order the buttons were pressed, after the login dialog itself.
  EXPECT_EQ(sim.ui.modalsShown, (std::vector<std::string>{"Tfrmlogin", "TForm2", "TForm3"}));
}

}  // namespace
}  // namespace zavik
