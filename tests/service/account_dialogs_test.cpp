// The account dialogs: their checks in order (message and focus, nothing
// sent), their texts per language, where they post, and every reply of the
// demo service over real HTTP on 127.0.0.1. The rest of the machine is
// simulated.
#include "service/account_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/client.h"
#include "i18n/traditional.h"
#include "platform/posix/curl_http_client.h"
#include "server/demo_service.h"
#include "support/scripted_login.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

constexpr const char* kRegister = "/sysadmin/useradmin/user_self_new_savenodra28.php";
constexpr const char* kTopUp = "/sysadmin/useradmin/reckon_new_savenodra28.php";
constexpr const char* kPassword = "/sysadmin/useradmin/mypass_savenodra28.php";

// ---- Checks, on the scripted service -------------------------------------

struct DialogChecks : ::testing::Test {
  testing::SimPlatform sim;
  std::unique_ptr<app::Client> client;
  bool closedAfterSubmit = false;

  void SetUp() override {
    testing::scriptLogin(sim, "");
    const std::string base = std::string("http://") + testing::kScriptedHost;
    for (const char* path : {kRegister, kTopUp, kPassword}) sim.http.reply(base + path, "ok");
    client = std::make_unique<app::Client>(sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost));
    ASSERT_TRUE(client->start());
  }
  session::SessionState& s() { return client->app().session(); }
  std::size_t postsTo(const char* path) {
    std::size_t n = 0;
    for (const auto& r : sim.http.requests)
      if (r.method == "POST" && r.url.find(path) != std::string::npos) ++n;
    return n;
  }
  // Opens a dialog from the account menu, lets fill() type into it and presses its submit button.
  template <class Form>
  void submit(ui::MenuItem& item, const std::function<void(Form&)>& fill) {
    sim.ui.modalScripts[Form().name()] = [this, fill](ui::Window& w) {
      auto& f = static_cast<Form&>(w);
      fill(f);
      f.sButton1.click();
      closedAfterSubmit = f.closed();
    };
    sim.ui.messages.clear();
    sim.ui.focused.clear();
    item.click();
  }
};

struct Refusal {
  const char* name;
  std::function<void(session::SessionState&)> session;  // may be null
  const char* message;
  const char* focus;  // "" when the focus stays where it was
};

void validRegistration(ui::RegisterForm& f) {
  f.UserID.setText("Zq7Ab3");
  f.Upassword.setText("pa55word");
  f.Upassword2.setText("pa55word");
  f.User_QQ.setText("80012345");
}

TEST_F(DialogChecks, RegisterChecksInOrder) {
  const struct Row {
    Refusal r;
    std::function<void(ui::RegisterForm&)> change;
  } rows[] = {
      // A link up is refused before anything else, even an empty form.
      {{"connected", [](auto& s) { s.connected = true; }, "请您断开连接后进行操作", ""},
       [](ui::RegisterForm& f) { f.UserID.setText(""); }},
      {{"blank user name", nullptr, "用户名不能为空", "UserID"},
       [](ui::RegisterForm& f) { f.UserID.setText(" \t "); f.Upassword.setText(""); }},
      {{"underscore", nullptr, "用户名只能为字母和数字或两者的组合", "UserID"},
       [](ui::RegisterForm& f) { f.UserID.setText("zq_7"); }},
      {{"Chinese name", nullptr, "用户名只能为字母和数字或两者的组合", "UserID"},
       [](ui::RegisterForm& f) { f.UserID.setText("张三"); }},
      // The length counts the trimmed text; an empty password gets the length message.
      {{"five characters and blanks", nullptr, "密码至少6位", "Upassword"},
       [](ui::RegisterForm& f) { f.Upassword.setText("ab5de   "); f.Upassword2.setText("ab5de   "); }},
      {{"no password", nullptr, "密码至少6位", "Upassword"}, [](ui::RegisterForm& f) { f.Upassword.setText(""); }},
      {{"blank confirmation", nullptr, "确认密码不能为空", "Upassword2"},
       [](ui::RegisterForm& f) { f.Upassword2.setText("   "); }},
      // Compared as typed, although both would be sent trimmed.
      {{"trailing blank differs", nullptr, "输入的二次密码不一致", "Upassword"},
       [](ui::RegisterForm& f) { f.Upassword2.setText("pa55word "); }},
      {{"no contact", nullptr, "联系信息至少要填写一项", "Upassword"},
       [](ui::RegisterForm& f) { f.User_QQ.setText("  "); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.r.name);
    s().connected = false;
    if (row.r.session) row.r.session(s());
    submit<ui::RegisterForm>(client->app().mainWindow().N11, [&row](ui::RegisterForm& f) {
      validRegistration(f);
      row.change(f);
    });
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, row.r.message);
    EXPECT_EQ(sim.ui.messages[0].icon, ui::MsgIcon::Warning);
    EXPECT_EQ(sim.ui.messages[0].caption, client->context().applicationTitle);
    EXPECT_EQ(sim.ui.focused, row.r.focus);
    EXPECT_FALSE(closedAfterSubmit);
    EXPECT_EQ(postsTo(kRegister), 0u);
  }
  // Mixed-case letters and digits pass; any one contact field is enough.
  s().connected = false;
  submit<ui::RegisterForm>(client->app().mainWindow().N11, [](ui::RegisterForm& f) {
    validRegistration(f);
    f.User_QQ.setText("");
    f.User_Address.setText(" 上海市 ");
  });
  EXPECT_EQ(postsTo(kRegister), 1u);
  EXPECT_TRUE(closedAfterSubmit);
}

TEST_F(DialogChecks, RegisterSendsTheTwelveFieldsTrimmedInOrder) {
  sim.identity.installProductName("Windows 7 Ultimate");
  sim.identity.computerNameText = "WORKSTATION-0042-B";
  submit<ui::RegisterForm>(client->app().mainWindow().N11, [](ui::RegisterForm& f) {
    f.UserID.setText(" Zq7Ab3 ");
    f.Upassword.setText(" pa55word");
    f.Upassword2.setText(" pa55word");
    f.User_True.setText("王 小明 ");
    f.Email_Address.setText("wxm@example.net");
  });
  ASSERT_FALSE(sim.http.requests.empty());
  const auto& r = sim.http.requests.back();
  EXPECT_EQ(r.url, std::string("http://") + testing::kScriptedHost + kRegister);
  EXPECT_EQ(r.readTimeoutMs, 2000);
  const std::pair<std::string, std::string> expected[] = {
      {"UserID", "Zq7Ab3"},       {"Upassword", "pa55word"},
      {"Upassword2", "pa55word"}, {"User_True", "王 小明"},
      {"User_Mobile", ""},        {"Email_Address", "wxm@example.net"},
      {"User_QQ", ""},            {"User_Address", ""},
      {"usersid", "S-1-5-21-1004336348-1177238915-682003330-1001"},
      {"usermac", ""},  // the simulated machine has no default route
      {"userpcname", "WORKSTATION-004"},
      {"userosname", "Windows 7 Ultimate (64)"}};
  ASSERT_EQ(r.fields.size(), std::size(expected));
  for (std::size_t i = 0; i < r.fields.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(r.fields[i].name, expected[i].first);
    EXPECT_EQ(r.fields[i].value, expected[i].second);
  }
}

void validTopUp(ui::TopUpForm& f) {
  f.UserID.setText("alice");
  f.Upassword.setText("secret");
  f.mycardid.setText("100000000000000001");
  f.mycardpass.setText("111111111111");
}

TEST_F(DialogChecks, TopUpChecksInOrder) {
  const struct Row {
    Refusal r;
    std::function<void(ui::TopUpForm&)> change;
  } rows[] = {
      {{"empty user name", nullptr, "用户名不能为空", "UserID"},
       [](ui::TopUpForm& f) { f.UserID.setText(""); f.mycardid.setText(""); }},
      {{"blank inside the name", nullptr, "用户名只能为字母和数字或两者的组合", "UserID"},
       [](ui::TopUpForm& f) { f.UserID.setText("al ice"); }},
      {{"blank password", nullptr, "密码不能为空", "Upassword"}, [](ui::TopUpForm& f) { f.Upassword.setText(" "); }},
      {{"no card number", nullptr, "充值卡号不能为空", "mycardid"},
       [](ui::TopUpForm& f) { f.mycardid.setText("  "); f.mycardpass.setText(""); }},
      {{"17-character card number", nullptr, "充值卡号格式不对", "mycardid"},
       [](ui::TopUpForm& f) { f.mycardid.setText(" 10000000000000000 "); }},
      {{"no card password", nullptr, "充值卡密码不能为空", "mycardpass"},
       [](ui::TopUpForm& f) { f.mycardpass.setText(""); }},
      {{"11-character card password", nullptr, "充值卡密码格式不对", "mycardpass"},
       [](ui::TopUpForm& f) { f.mycardpass.setText("11111111111 "); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.r.name);
    submit<ui::TopUpForm>(client->app().mainWindow().N3, [&row](ui::TopUpForm& f) {
      validTopUp(f);
      row.change(f);
    });
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, row.r.message);
    EXPECT_EQ(sim.ui.focused, row.r.focus);
    EXPECT_EQ(postsTo(kTopUp), 0u);
  }
  // Topping up while connected is allowed; 18 characters make a card number.
  s().connected = true;
  submit<ui::TopUpForm>(client->app().mainWindow().N3, validTopUp);
  EXPECT_EQ(postsTo(kTopUp), 1u);
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(sim.ui.messages[0].text, "充值成功");
}

void validPasswordChange(ui::PasswordForm& f) {
  f.UserID.setText("alice");
  f.Upassword.setText("secret");
  f.Upassword1.setText("n3wSecret");
  f.Upassword2.setText("n3wSecret");
}

TEST_F(DialogChecks, PasswordChangeChecksInOrder) {
  const struct Row {
    Refusal r;
    std::function<void(ui::PasswordForm&)> change;
  } rows[] = {
      {{"hyphen in the name", nullptr, "用户名只能为字母和数字或两者的组合", "UserID"},
       [](ui::PasswordForm& f) { f.UserID.setText("al-ice"); f.Upassword.setText(""); }},
      {{"blank old password", nullptr, "旧密码不能为空", "Upassword"},
       [](ui::PasswordForm& f) { f.Upassword.setText("\t"); f.Upassword1.setText(""); }},
      {{"short new password", nullptr, "新密码至少6位", "Upassword1"},
       [](ui::PasswordForm& f) { f.Upassword1.setText(" 12345 "); f.Upassword2.setText(" 12345 "); }},
      {{"no new password", nullptr, "新密码至少6位", "Upassword1"},
       [](ui::PasswordForm& f) { f.Upassword1.setText(""); }},
      {{"no confirmation", nullptr, "确认密码不能为空", "Upassword2"},
       [](ui::PasswordForm& f) { f.Upassword2.setText(""); }},
      {{"confirmation with a leading blank", nullptr, "输入的二次密码不一致", "Upassword1"},
       [](ui::PasswordForm& f) { f.Upassword2.setText(" n3wSecret"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.r.name);
    submit<ui::PasswordForm>(client->app().mainWindow().N4, [&row](ui::PasswordForm& f) {
      validPasswordChange(f);
      row.change(f);
    });
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, row.r.message);
    EXPECT_EQ(sim.ui.focused, row.r.focus);
    EXPECT_EQ(postsTo(kPassword), 0u);
  }
}

TEST_F(DialogChecks, TextsFollowTheLanguage) {
  std::string caption, submitCaption, label;
  sim.ui.modalScripts["TForm4"] = [&](ui::Window& w) {
    auto& f = static_cast<ui::PasswordForm&>(w);
    caption = f.caption();
    submitCaption = f.sButton1.caption();
    label = f.sLabel2.caption();
    f.sButton1.click();  // all empty
  };
  s().langmode = 2;
  client->app().mainWindow().N4.click();
  EXPECT_EQ(caption, "Update Password");
  EXPECT_EQ(submitCaption, "Submit");
  EXPECT_EQ(label, "Password:");
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(sim.ui.messages.back().text, "The user name cannot be empty");
  s().langmode = 3;
  client->app().mainWindow().N4.click();
  EXPECT_EQ(caption, i18n::totraditional("修改密码"));
  EXPECT_EQ(label, i18n::totraditional("旧密码:"));
  EXPECT_EQ(sim.ui.messages.back().text, i18n::totraditional("用户名不能为空"));

  std::string registerCaption, note;
  sim.ui.modalScripts["TForm2"] = [&](ui::Window& w) {
    auto& f = static_cast<ui::RegisterForm&>(w);
    registerCaption = f.caption();
    note = f.sLabel9.caption();
  };
  s().langmode = 2;
  client->app().mainWindow().N11.click();
  EXPECT_EQ(registerCaption, "Register");
  EXPECT_EQ(note, "need to fill in 1");
  // Each opening is a fresh window with the captions of the language of the moment.
  s().langmode = 1;
  client->app().mainWindow().N11.click();
  EXPECT_EQ(registerCaption, "帐户注册");
}

TEST_F(DialogChecks, TopUpSiteOpensOnlyAWebAddress) {
  sim.ui.modalScripts["TForm3"] = [](ui::Window& w) { static_cast<ui::TopUpForm&>(w).sButton3.click(); };
  client->app().mainWindow().N3.click();
  ASSERT_EQ(sim.shell.opened.size(), 1u);
  EXPECT_EQ(sim.shell.opened[0], client->hosts().topupsite);

  service::ServiceHosts hosts = service::ServiceHosts::allAt(testing::kScriptedHost);
  hosts.topupsite = "file:///etc/passwd";
  testing::SimPlatform other;
  testing::scriptLogin(other, "");
  other.ui.modalScripts["TForm3"] = sim.ui.modalScripts["TForm3"];
  app::Client refused(other.platform, other.ui, hosts);
  ASSERT_TRUE(refused.start());
  refused.app().mainWindow().N3.click();
  EXPECT_TRUE(other.shell.opened.empty());
}

// ---- Replies of the demo service, over real HTTP ------------------------

struct DialogReplies : ::testing::Test {
  server::DemoService service;       // check server and serverhost
  server::DemoService registration;  // the registration server
  testing::SimPlatform sim;
  platform::posix::CurlHttpClient curl;
  platform::Platform platform = sim.withHttp(curl);
  std::unique_ptr<app::Client> client;
  std::function<void(ui::LoginDialog&)> atLogin;  // before the credentials are typed
  bool closed = false;

  void SetUp() override {
    ASSERT_TRUE(service.start(0));
    ASSERT_TRUE(registration.start(0));
    auto hosts = service::ServiceHosts::allAt(service.host());
    hosts.registrationserver = registration.host();
    sim.ui.modalScripts["Tfrmlogin"] = [this](ui::Window& w) {
      auto& d = static_cast<ui::LoginDialog&>(w);
      if (atLogin) atLogin(d);
      d.edt_user.setText("demo");
      d.edt_pass.setText("demo123");
      d.btn_login.click();
    };
    client = std::make_unique<app::Client>(platform, sim.ui, hosts);
  }
  void TearDown() override {
    service.stop();
    registration.stop();
  }
  template <class Form>
  void script(const std::function<void(Form&)>& fill) {
    sim.ui.modalScripts[Form().name()] = [this, fill](ui::Window& w) {
      auto& f = static_cast<Form&>(w);
      fill(f);
      f.sButton1.click();
      closed = f.closed();
    };
    sim.ui.messages.clear();
  }
  std::string onlyMessage() { return sim.ui.messages.size() == 1 ? sim.ui.messages[0].text : "<not one message>"; }
};

std::function<void(ui::RegisterForm&)> newAccount(std::string user) {
  return [user](ui::RegisterForm& f) {
    f.UserID.setText(user);
    f.Upassword.setText("Welcome9");
    f.Upassword2.setText("Welcome9");
    f.User_Mobile.setText("13800000000");
  };
}

TEST_F(DialogReplies, BeforeAnyLoginTheRegistrationServerAnswersAfterOneTheStoredAddress) {
  atLogin = [this](ui::LoginDialog& d) {
    script<ui::RegisterForm>(newAccount("early1"));
    d.sButton1.click();
  };
  ASSERT_TRUE(client->start());
  EXPECT_TRUE(closed);
  ASSERT_EQ(registration.requestsTo(kRegister).size(), 1u);
  EXPECT_TRUE(service.requestsTo(kRegister).empty());
  EXPECT_EQ(registration.requestsTo(kRegister)[0].field("User_Mobile"), "13800000000");

  script<ui::RegisterForm>(newAccount("later2"));
  client->app().mainWindow().N11.click();
  EXPECT_EQ(onlyMessage(), "注册成功");
  ASSERT_EQ(service.requestsTo(kRegister).size(), 1u);
  EXPECT_EQ(registration.requestsTo(kRegister).size(), 1u);
  EXPECT_TRUE(service.accounts().find("later2").has_value());
}

TEST_F(DialogReplies, TopUpFromTheLoginDialogGoesToTheRegistrationServer) {
  atLogin = [this](ui::LoginDialog& d) {
    script<ui::TopUpForm>([](ui::TopUpForm& f) {
      f.UserID.setText("demo");
      f.Upassword.setText("demo123");
      f.mycardid.setText("100000000000000002");
      f.mycardpass.setText("222222222222");
    });
    d.sButton2.click();
  };
  ASSERT_TRUE(client->start());
  EXPECT_EQ(onlyMessage(), "充值成功");
  EXPECT_EQ(registration.requestsTo(kTopUp).size(), 1u);
  EXPECT_TRUE(service.requestsTo(kTopUp).empty());
}

TEST_F(DialogReplies, EveryRegisterReply) {
  ASSERT_TRUE(client->start());
  const struct {
    const char* name;
    std::function<void()> serverSide;
    std::string user;
    const char* message;
    bool closes;
  } cases[] = {
      {"registration stopped", [this] { service.accounts().setRegistrationOpen(false); }, "newuser1",
       "已经停止注册功能，请联系客服", false},
      {"name taken", [this] { service.accounts().setRegistrationOpen(true); }, "demo", "用户名已经存在，请重新输入用户名",
       false},
      {"registered", nullptr, "newuser1", "注册成功", true},
      {"upper-case OK", [this] { service.setFault(kRegister, server::Fault::answer("OK", 1)); }, "newuser2",
       "注册失败，请再试", false},
      {"server error", [this] { service.setFault(kRegister, server::Fault::serverError(1)); }, "newuser3",
       "注册失败，请再试", false},
      {"a web page", [this] { service.setFault(kRegister, server::Fault::answer("<html>ok</html>", 1)); },
       "newuser4", "注册失败，请再试", false},
      {"ok with a line end", [this] { service.setFault(kRegister, server::Fault::answer("ok\r\n", 1)); },
       "newuser5", "注册成功", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.serverSide) c.serverSide();
    script<ui::RegisterForm>(newAccount(c.user));
    client->app().mainWindow().N11.click();
    EXPECT_EQ(onlyMessage(), c.message);
    EXPECT_EQ(closed, c.closes);
  }
  EXPECT_TRUE(service.accounts().find("newuser1").has_value());
}

TEST_F(DialogReplies, EveryTopUpReply) {
  ASSERT_TRUE(client->start());
  const struct {
    const char* name;
    const char *password, *card, *cardPassword;
    const char* message;
    bool closes;
  } cases[] = {
      {"wrong password", "demo124", "100000000000000001", "111111111111", "用户名或密码不对，请核对后再试", false},
      {"unknown card", "demo123", "100000000000000009", "111111111111", "充值卡号或密码不对，请核对后再试", false},
      {"expired card", "demo123", "900000000000000009", "999999999999", "此充值卡已过期，请核对后再试", false},
      {"topped up", "demo123", "100000000000000003", "333333333333", "充值成功", true},
      {"card used before", "demo123", "100000000000000003", "333333333333", "充值卡号或密码不对，请核对后再试",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script<ui::TopUpForm>([&c](ui::TopUpForm& f) {
      f.UserID.setText("demo");
      f.Upassword.setText(c.password);
      f.mycardid.setText(c.card);
      f.mycardpass.setText(c.cardPassword);
    });
    client->app().mainWindow().N3.click();
    EXPECT_EQ(onlyMessage(), c.message);
    EXPECT_EQ(closed, c.closes);
  }
  // A service that does not answer within the read time-out is a failed top-up.
  service.setFault(kTopUp, server::Fault::stall(4000, 1));
  script<ui::TopUpForm>([](ui::TopUpForm& f) {
    f.UserID.setText("demo");
    f.Upassword.setText("demo123");
    f.mycardid.setText("100000000000000002");
    f.mycardpass.setText("222222222222");
  });
  client->app().mainWindow().N3.click();
  EXPECT_EQ(onlyMessage(), "充值失败，请稍后再试");
}

TEST_F(DialogReplies, EveryPasswordChangeReply) {
  ASSERT_TRUE(client->start());
  auto change = [this](const char* old) {
    script<ui::PasswordForm>([old](ui::PasswordForm& f) {
      f.UserID.setText("demo");
      f.Upassword.setText(old);
      f.Upassword1.setText("Changed99");
      f.Upassword2.setText("Changed99");
    });
    client->app().mainWindow().N4.click();
  };
  change("wrong1");
  EXPECT_EQ(onlyMessage(), "用户名或密码不对，请核对后再试");
  EXPECT_FALSE(closed);
  service.setFault(kPassword, server::Fault::answer("fail", 1));
  change("demo123");
  EXPECT_EQ(onlyMessage(), "修改失败，请稍后再试");
  change("demo123");
  EXPECT_EQ(onlyMessage(), "修改成功");
  EXPECT_TRUE(closed);
  EXPECT_EQ(service.accounts().find("demo")->password, "Changed99");
  // The session keeps the password of the login.
  EXPECT_EQ(client->app().session().password, "demo123");
}

}  // namespace
}  // namespace zavik
