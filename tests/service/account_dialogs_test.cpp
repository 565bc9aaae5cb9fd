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

// The three paths the dialogs post to; postsTo matches them anywhere in the request URL, while
// other checks compare the full URL built from kScriptedHost.
constexpr const char* kRegister = "/sysadmin/useradmin/user_self_new_savenodra28.php";
constexpr const char* kTopUp = "/sysadmin/useradmin/reckon_new_savenodra28.php";
constexpr const char* kPassword = "/sysadmin/useradmin/mypass_savenodra28.php";

// ---- Checks, on the scripted service -------------------------------------

struct Refusal {
  const char* name;
  // Runs after the session is reset for the row and before the form is filled, for example to mark
  // the link as up.
  std::function<void(session::SessionState&)> session;  // may be null
  const char* message;  // Simplified Chinese; Traditional is its conversion
  const char* english;
  // Compared with sim.ui.focused, which submit clears before each opening.
  const char* focus;  // "" when the focus stays where it was
};

// The message of a refusal or reply in the language of langmode.
std::string inLanguage(int langmode, const char* zh, const char* en) {
  // langmode 2 gives the English text, 3 the Traditional conversion of the Simplified text, and
  // any other value the Simplified text, so language 1 shows zh as written.
  return langmode == 2 ? en : langmode == 3 ? i18n::totraditional(zh) : zh;
}

// A change to a valid form and the refusal it gets.
template <class Form>
struct RefusalRow {
  Refusal r;
  // Applied after the valid fill, so the form differs from a valid one only where change writes; a
  // row that breaks two checks at once shows which check comes first.
  std::function<void(Form&)> change;
};

// Runs the client against the scripted service, whose three dialog paths all answer "ok", so a
// form that passes every check is posted and the dialog closes.
struct DialogChecks : ::testing::Test {
  testing::SimPlatform sim;
  std::unique_ptr<app::Client> client;
  bool closedAfterSubmit = false;

  void SetUp() override {
    testing::scriptLogin(sim, "");
    const std::string base = std::string("http://") + testing::kScriptedHost;
    for (const char* path : {kRegister, kTopUp, kPassword}) sim.http.reply(base + path, "ok");
    // Every service host is the scripted host, which is why the URLs below are built from
    // kScriptedHost.
    client = std::make_unique<app::Client>(sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost));
    ASSERT_TRUE(client->start());
  }
  session::SessionState& s() { return client->app().session(); }
  // Counts POST requests only, matching path anywhere in the URL.
  std::size_t postsTo(const char* path) {
    std::size_t n = 0;
    for (const auto& r : sim.http.requests)
      if (r.method == "POST" && r.url.find(path) != std::string::npos) ++n;
    return n;
  }
  // Opens a dialog from the account menu, lets fill() type into it and presses its submit button.
  template <class Form>
  void submit(ui::MenuItem& item, const std::function<void(Form&)>& fill) {
    // The script is keyed by the form's name, taken from a default-constructed Form, and runs when
    // the menu item opens that dialog: it fills the form, presses submit and records whether the
    // dialog closed itself.
    sim.ui.modalScripts[Form().name()] = [this, fill](ui::Window& w) {
      auto& f = static_cast<Form&>(w);
      fill(f);
      f.sButton1.click();
      closedAfterSubmit = f.closed();
    };
    // Cleared so the assertions after a submit see only the messages and focus of that submit.
    sim.ui.messages.clear();
    sim.ui.focused.clear();
    // The assertions that follow rely on the dialog, its script and any reply having run within
    // this click.
    item.click();
  }
  // In each language, every row's change to a valid form is refused with its
  // message and focus, the dialog stays open and nothing is sent to path.
  template <class Form, std::size_t N>
  void expectRefusals(ui::MenuItem& item, void (*valid)(Form&), const RefusalRow<Form> (&rows)[N], const char* path) {
    // Each row is tried in each of the three languages.
    for (const int lang : {1, 2, 3})
      for (const RefusalRow<Form>& row : rows) {
        SCOPED_TRACE(std::string(row.r.name) + ", language " + std::to_string(lang));
        s().langmode = lang;
        // Reset for each row because the "connected" row raises the link; left up, every later row
        // would get the disconnect refusal instead of its own.
        s().connected = false;
        if (row.r.session) row.r.session(s());
        submit<Form>(item, [&row, valid](Form& f) {
          valid(f);
          row.change(f);
        });
        // Exactly one message, because the first failing check stops the submit.
        ASSERT_EQ(sim.ui.messages.size(), 1u);
        EXPECT_EQ(sim.ui.messages[0].text, inLanguage(lang, row.r.message, row.r.english));
        EXPECT_EQ(sim.ui.messages[0].icon, ui::MsgIcon::Warning);
        // Warnings carry the application title as their caption.
        EXPECT_EQ(sim.ui.messages[0].caption, client->context().applicationTitle);
        EXPECT_EQ(sim.ui.focused, row.r.focus);
        EXPECT_FALSE(closedAfterSubmit);
        EXPECT_EQ(postsTo(path), 0u);
      }
    // Leaves the session in language 1 with the link down for whatever the test does next.
    s().langmode = 1;
    s().connected = false;
  }
};

// A form that passes every registration check: letters and digits for the name, an eight-character
// password typed twice, and QQ as the one contact.
void validRegistration(ui::RegisterForm& f) {
  f.UserID.setText("Zq7Ab3");
  f.Upassword.setText("pa55word");
  f.Upassword2.setText("pa55word");
  f.User_QQ.setText("80012345");
}

TEST_F(DialogChecks, RegisterChecksInOrder) {
  // Rows follow the order of the checks; the blank user name row also empties the password, yet
  // the name's message is the one shown.
  const RefusalRow<ui::RegisterForm> rows[] = {
      // A link up is refused before anything else, even an empty form.
      {{"connected", [](auto& s) { s.connected = true; }, "请您断开连接后进行操作", "Please disconnect before you operate",
        ""},
       [](ui::RegisterForm& f) { f.UserID.setText(""); }},
      {{"blank user name", nullptr, "用户名不能为空", "The user name cannot be empty", "UserID"},
       [](ui::RegisterForm& f) { f.UserID.setText(" \t "); f.Upassword.setText(""); }},
      {{"underscore", nullptr, "用户名只能为字母和数字或两者的组合",
        "User name can only be letters and numbers or a combination of the two", "UserID"},
       [](ui::RegisterForm& f) { f.UserID.setText("zq_7"); }},
      {{"Chinese name", nullptr, "用户名只能为字母和数字或两者的组合",
        "User name can only be letters and numbers or a combination of the two", "UserID"},
       [](ui::RegisterForm& f) { f.UserID.setText("张三"); }},
      // The length counts the trimmed text; an empty password gets the length message.
      {{"five characters and blanks", nullptr, "密码至少6位", "Need at least 6", "Upassword"},
       [](ui::RegisterForm& f) { f.Upassword.setText("ab5de   "); f.Upassword2.setText("ab5de   "); }},
      {{"no password", nullptr, "密码至少6位", "Need at least 6", "Upassword"},
       [](ui::RegisterForm& f) { f.Upassword.setText(""); }},
      {{"blank confirmation", nullptr, "确认密码不能为空", "Confirm Password can not be empty", "Upassword2"},
       [](ui::RegisterForm& f) { f.Upassword2.setText("   "); }},
      // Compared as typed, although both would be sent trimmed.
      {{"trailing blank differs", nullptr, "输入的二次密码不一致", "The two input password do not match", "Upassword"},
       [](ui::RegisterForm& f) { f.Upassword2.setText("pa55word "); }},
      // The mismatch is found before the missing contact.
      {{"mismatch and no contact", nullptr, "输入的二次密码不一致", "The two input password do not match", "Upassword"},
       [](ui::RegisterForm& f) { f.Upassword2.setText("pa55wore"); f.User_QQ.setText(""); }},
      {{"no contact", nullptr, "联系信息至少要填写一项", "The above 4 at least need to fill in 1", "Upassword"},
       [](ui::RegisterForm& f) { f.User_QQ.setText("  "); }},
  };
  // N11 is the menu item that opens the registration form.
  expectRefusals(client->app().mainWindow().N11, validRegistration, rows, kRegister);
  // A password of exactly six characters passes; blanks around it do not count.
  submit<ui::RegisterForm>(client->app().mainWindow().N11, [](ui::RegisterForm& f) {
    validRegistration(f);
    // Once trimmed, " a1b2c3\t" is exactly six characters.
    f.Upassword.setText(" a1b2c3\t");
    f.Upassword2.setText(" a1b2c3\t");
  });
  ASSERT_EQ(postsTo(kRegister), 1u);
  // Field 1 is Upassword in the order of the twelve fields, and it is sent trimmed.
  EXPECT_EQ(sim.http.requests.back().fields[1].value, "a1b2c3");
  EXPECT_TRUE(closedAfterSubmit);
  // Mixed-case letters and digits pass; any one contact field is enough.
  s().connected = false;
  submit<ui::RegisterForm>(client->app().mainWindow().N11, [](ui::RegisterForm& f) {
    validRegistration(f);
    f.User_QQ.setText("");
    // With QQ empty, the address alone meets the contact rule.
    f.User_Address.setText(" 上海市 ");
  });
  EXPECT_EQ(postsTo(kRegister), 2u);
  EXPECT_TRUE(closedAfterSubmit);
}

TEST_F(DialogChecks, RegisterSendsTheTwelveFieldsTrimmedInOrder) {
  // The machine identity feeds the last fields: the product name becomes userosname and the
  // computer name becomes userpcname.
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
  // Dialog posts use a 2000 ms read time-out.
  EXPECT_EQ(r.readTimeoutMs, 2000);
  // Values are trimmed only at their ends, so "王 小明 " keeps its inner blank. The 18-character
  // computer name arrives cut to its first 15 characters, "WORKSTATION-004", and the OS name gets
  // " (64)" appended.
  const std::pair<std::string, std::string> expected[] = {
      {"UserID", "Zq7Ab3"},       {"Upassword", "pa55word"},
      {"Upassword2", "pa55word"}, {"User_True", "王 小明"},
      {"User_Mobile", ""},        {"Email_Address", "wxm@example.net"},
      {"User_QQ", ""},            {"User_Address", ""},
      {"usersid", "S-1-5-21-1004336348-1177238915-682003330-1001"},
      {"usermac", ""},  // the simulated machine has no default route
      {"userpcname", "WORKSTATION-004"},
      {"userosname", "Windows 7 Ultimate (64)"}};
  // The sizes must agree before the loop indexes expected by the request's field count.
  ASSERT_EQ(r.fields.size(), std::size(expected));
  for (std::size_t i = 0; i < r.fields.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(r.fields[i].name, expected[i].first);
    EXPECT_EQ(r.fields[i].value, expected[i].second);
  }
}

// A valid top-up: an 18-character card number and a 12-character card password.
void validTopUp(ui::TopUpForm& f) {
  f.UserID.setText("alice");
  f.Upassword.setText("secret");
  f.mycardid.setText("100000000000000001");
  f.mycardpass.setText("111111111111");
}

TEST_F(DialogChecks, TopUpChecksInOrder) {
  // Card number and card password are length-checked after trimming: " 10000000000000000 " is 17
  // characters and is refused, as is an 11-character password with a trailing blank, while 18 and
  // 12 pass.
  const RefusalRow<ui::TopUpForm> rows[] = {
      {{"empty user name", nullptr, "用户名不能为空", "The user name cannot be empty", "UserID"},
       [](ui::TopUpForm& f) { f.UserID.setText(""); f.mycardid.setText(""); }},
      {{"blank inside the name", nullptr, "用户名只能为字母和数字或两者的组合",
        "User name can only be letters and numbers or a combination of the two", "UserID"},
       [](ui::TopUpForm& f) { f.UserID.setText("al ice"); }},
      {{"blank password", nullptr, "密码不能为空", "Password can not be empty", "Upassword"},
       [](ui::TopUpForm& f) { f.Upassword.setText(" "); }},
      {{"no card number", nullptr, "充值卡号不能为空", "Card number can not be empty", "mycardid"},
       [](ui::TopUpForm& f) { f.mycardid.setText("  "); f.mycardpass.setText(""); }},
      {{"17-character card number", nullptr, "充值卡号格式不对", "Card number format is wrong", "mycardid"},
       [](ui::TopUpForm& f) { f.mycardid.setText(" 10000000000000000 "); }},
      {{"no card password", nullptr, "充值卡密码不能为空", "Card password can not be empty", "mycardpass"},
       [](ui::TopUpForm& f) { f.mycardpass.setText(""); }},
      {{"11-character card password", nullptr, "充值卡密码格式不对", "Card password format is wrong", "mycardpass"},
       [](ui::TopUpForm& f) { f.mycardpass.setText("11111111111 "); }},
  };
  // N3 opens the top-up form; no row touches the session, as top-up has no disconnect check.
  expectRefusals(client->app().mainWindow().N3, validTopUp, rows, kTopUp);
  // Topping up while connected is allowed; 18 characters make a card number.
  s().connected = true;
  submit<ui::TopUpForm>(client->app().mainWindow().N3, validTopUp);
  EXPECT_EQ(postsTo(kTopUp), 1u);
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  // The scripted "ok" reply gives the success message, in Simplified Chinese because
  // expectRefusals left language 1.
  EXPECT_EQ(sim.ui.messages[0].text, "充值成功");
}

void validPasswordChange(ui::PasswordForm& f) {
  f.UserID.setText("alice");
  f.Upassword.setText("secret");
  f.Upassword1.setText("n3wSecret");
  f.Upassword2.setText("n3wSecret");
}

TEST_F(DialogChecks, PasswordChangeChecksInOrder) {
  // A blank old password also empties the new one, yet the old password's message comes first; the
  // confirmation is compared untrimmed, so a leading blank is a mismatch with focus on Upassword1.
  const RefusalRow<ui::PasswordForm> rows[] = {
      {{"hyphen in the name", nullptr, "用户名只能为字母和数字或两者的组合",
        "User name can only be letters and numbers or a combination of the two", "UserID"},
       [](ui::PasswordForm& f) { f.UserID.setText("al-ice"); f.Upassword.setText(""); }},
      {{"blank old password", nullptr, "旧密码不能为空", "Password cannot be empty", "Upassword"},
       [](ui::PasswordForm& f) { f.Upassword.setText("\t"); f.Upassword1.setText(""); }},
      {{"short new password", nullptr, "新密码至少6位", "Need at least 6", "Upassword1"},
       [](ui::PasswordForm& f) { f.Upassword1.setText(" 12345 "); f.Upassword2.setText(" 12345 "); }},
      {{"no new password", nullptr, "新密码至少6位", "Need at least 6", "Upassword1"},
       [](ui::PasswordForm& f) { f.Upassword1.setText(""); }},
      {{"no confirmation", nullptr, "确认密码不能为空", "Confirm Password can not be empty", "Upassword2"},
       [](ui::PasswordForm& f) { f.Upassword2.setText(""); }},
      {{"confirmation with a leading blank", nullptr, "输入的二次密码不一致", "The two input password do not match",
        "Upassword1"},
       [](ui::PasswordForm& f) { f.Upassword2.setText(" n3wSecret"); }},
  };
  // N4 opens the password form.
  expectRefusals(client->app().mainWindow().N4, validPasswordChange, rows, kPassword);
  // A new password of exactly six characters passes.
  submit<ui::PasswordForm>(client->app().mainWindow().N4, [](ui::PasswordForm& f) {
    validPasswordChange(f);
    // Six characters, the fewest the new password may have.
    f.Upassword1.setText("n3wPw6");
    f.Upassword2.setText("n3wPw6");
  });
  EXPECT_EQ(postsTo(kPassword), 1u);
  EXPECT_TRUE(closedAfterSubmit);
}

// The top-up and password forms send their four fields in the order of
// the form, each trimmed.
TEST_F(DialogChecks, TopUpAndPasswordSendTheirFieldsTrimmedInOrder) {
  using Fields = std::vector<std::pair<std::string, std::string>>;
  // Both dialogs are submitted on one client, and each post gets the scripted "ok".
  submit<ui::TopUpForm>(client->app().mainWindow().N3, [](ui::TopUpForm& f) {
    f.UserID.setText(" alice\t");
    f.Upassword.setText("  s3 cret ");
    f.mycardid.setText(" 100000000000000001\r\n");
    f.mycardpass.setText("\t111111111111 ");
  });
  submit<ui::PasswordForm>(client->app().mainWindow().N4, [](ui::PasswordForm& f) {
    f.UserID.setText("Bob9 ");
    f.Upassword.setText(" old pw ");
    f.Upassword1.setText(" n3w Secret ");
    f.Upassword2.setText(" n3w Secret ");
  });
  const struct {
    const char* path;
    Fields fields;
  } expected[] = {
      {kTopUp,
       {{"UserID", "alice"}, {"Upassword", "s3 cret"}, {"mycardid", "100000000000000001"}, {"mycardpass", "111111111111"}}},
      {kPassword,
       {{"UserID", "Bob9"}, {"Upassword", "old pw"}, {"Upassword1", "n3w Secret"}, {"Upassword2", "n3w Secret"}}},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.path);
    // Checks for one post per path, then inspects the request with that exact URL.
    ASSERT_EQ(postsTo(e.path), 1u);
    for (const auto& r : sim.http.requests) {
      if (r.url != std::string("http://") + testing::kScriptedHost + e.path) continue;
      EXPECT_EQ(r.readTimeoutMs, 2000);
      Fields sent;
      for (const auto& f : r.fields) sent.emplace_back(f.name, f.value);
      EXPECT_EQ(sent, e.fields);
    }
  }
}

// While the request blocks, a click on the submit button queues; it arrives
// once the request is done and must not send the form a second time.
TEST_F(DialogChecks, SubmitIsDisabledWhileTheRequestRuns) {
  // Each case's reply leaves its dialog open: per the replies table, "2" is a taken name and "1" a
  // wrong user name or password.
  const struct {
    const char* path;
    const char* reply;  // an answer that leaves the dialog open
    ui::MenuItem* item;
    std::function<ui::Button*(ui::Window&)> fill;  // gives the submit button
  } cases[] = {
      {kRegister, "2", &client->app().mainWindow().N11,
       [](ui::Window& w) {
         auto& f = static_cast<ui::RegisterForm&>(w);
         validRegistration(f);
         return &f.sButton1;
       }},
      {kTopUp, "1", &client->app().mainWindow().N3,
       [](ui::Window& w) {
         auto& f = static_cast<ui::TopUpForm&>(w);
         validTopUp(f);
         return &f.sButton1;
       }},
      {kPassword, "1", &client->app().mainWindow().N4,
       [](ui::Window& w) {
         auto& f = static_cast<ui::PasswordForm&>(w);
         validPasswordChange(f);
         return &f.sButton1;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ui::Button* submitButton = nullptr;
    bool enabledDuring = true, enabledAfter = false;
    int requests = 0;
    // The handler runs while the first request blocks: it records whether submit is enabled then
    // and posts a second click to the loop, which runs it after the request returns.
    sim.http.on(std::string("http://") + testing::kScriptedHost + c.path,
                [&](const platform::sim::SimHttpClient::Request&) {
                  // The user clicks again while the first request blocks.
                  if (++requests == 1) {
                    // submitButton is set by the dialog script before its click, so it is valid by
                    // the time the request arrives.
                    enabledDuring = submitButton->enabled();
                    sim.loop.post([&] { submitButton->click(); });
                  }
                  return platform::HttpResult{true, 200, c.reply, {}};
                });
    // The same script serves all three form names; only the dialog that the item opens runs it.
    for (const char* form : {"TForm2", "TForm3", "TForm4"})
      sim.ui.modalScripts[form] = [&](ui::Window& w) {
        submitButton = c.fill(w);
        submitButton->click();
        // Read after click returns, once the request and the queued click are both done.
        enabledAfter = submitButton->enabled();
      };
    sim.ui.messages.clear();
    c.item->click();
    // A second request would mean the queued click sent the form again.
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(enabledAfter);
    // The reply's message is the only one shown.
    EXPECT_EQ(sim.ui.messages.size(), 1u);
  }
}

// Every caption of the three dialogs, set for the language of the moment
// each time one opens.
TEST_F(DialogChecks, CaptionsInEachLanguage) {
  struct Text {
    const char *zh, *en;
  };
  using Captions = std::vector<std::string>;
  const struct {
    const char* form;
    ui::MenuItem* item;
    std::vector<Text> texts;  // window caption, then labels and buttons in the order of gather
    std::function<Captions(ui::Window&)> gather;
  } dialogs[] = {
      {"TForm2",
       &client->app().mainWindow().N11,
       {{"帐户注册", "Register"}, {"用户名:", "UserName:"}, {"密码:", "Password:"},
        {"确认密码:", "Confirm Password:"}, {"姓名:", "Full name:"}, {"电话:", "Phone:"}, {"邮箱:", "E-Mail:"},
        {"QQ:", "QQ:"}, {"地址:", "Address:"}, {"联系信息至少要填写一项", "need to fill in 1"}, {"注册", "Submit"},
        {"取消", "Cancel"}},
       [](ui::Window& w) {
         auto& f = static_cast<ui::RegisterForm&>(w);
         // This gather reads sLabel8 before sLabel7, so the QQ caption comes from sLabel8 and the
         // address caption from sLabel7.
         return Captions{f.caption(), f.sLabel1.caption(), f.sLabel2.caption(), f.sLabel3.caption(),
                         f.sLabel4.caption(), f.sLabel5.caption(), f.sLabel6.caption(), f.sLabel8.caption(),
                         f.sLabel7.caption(), f.sLabel9.caption(), f.sButton1.caption(), f.sButton2.caption()};
       }},
      {"TForm3",
       &client->app().mainWindow().N3,
       {{"帐户充值", "Top Up by Pre-paid cards"}, {"用户名:", "UserID:"}, {"密码:", "Password:"},
        {"充值卡号:", "Card ID:"}, {"充值密码:", "Card Password:"}, {"充值", "Submit"}, {"取消", "Cancel"},
        {"在线自助充值续费", "Top up Online"}},
       [](ui::Window& w) {
         auto& f = static_cast<ui::TopUpForm&>(w);
         return Captions{f.caption(),          f.sLabel1.caption(),  f.sLabel2.caption(),  f.sLabel3.caption(),
                         f.sLabel4.caption(),  f.sButton1.caption(), f.sButton2.caption(), f.sButton3.caption()};
       }},
      {"TForm4",
       &client->app().mainWindow().N4,
       {{"修改密码", "Update Password"}, {"用户名:", "UserID:"}, {"旧密码:", "Password:"},
        {"新密码:", "New Password:"}, {"确认密码:", "Confirm Password:"}, {"修改", "Submit"}, {"取消", "Cancel"}},
       [](ui::Window& w) {
         auto& f = static_cast<ui::PasswordForm&>(w);
         return Captions{f.caption(),         f.sLabel1.caption(),  f.sLabel2.caption(), f.sLabel3.caption(),
                         f.sLabel4.caption(), f.sButton1.caption(), f.sButton2.caption()};
       }},
  };
  // Each opening is a fresh window with the captions of the language of the moment.
  for (const int lang : {2, 3, 1})
    for (const auto& d : dialogs) {
      SCOPED_TRACE(std::string(d.form) + ", language " + std::to_string(lang));
      s().langmode = lang;
      Captions shown;
      // The script only reads the captions and presses no button.
      sim.ui.modalScripts[d.form] = [&](ui::Window& w) { shown = d.gather(w); };
      d.item->click();
      // Sizes are checked first so the loop can index texts by the count of shown.
      ASSERT_EQ(shown.size(), d.texts.size());
      for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(d.texts[i].zh);
        EXPECT_EQ(shown[i], inLanguage(lang, d.texts[i].zh, d.texts[i].en));
      }
    }
}

// Every reply's message, in each language.
TEST_F(DialogChecks, RepliesInEachLanguage) {
  // Only the exact reply "ok" closes a dialog with success; "OK", the empty reply and a code the
  // dialog has no message for, such as "2" to a password change, get the failure message.
  const struct {
    const char* path;
    const char* reply;
    const char *zh, *en;
    bool closes;
  } cases[] = {
      {kRegister, "1", "已经停止注册功能，请联系客服", "Has stopped registration function, please contact customer service",
       false},
      {kRegister, "2", "用户名已经存在，请重新输入用户名", "User name already exists, please re-enter a new name", false},
      {kRegister, "ok", "注册成功", "Successfully registered", true},
      {kRegister, "", "注册失败，请再试", "Registration failed, please try again", false},
      {kTopUp, "1", "用户名或密码不对，请核对后再试",
       "The user name or password is incorrect, please check and try again", false},
      {kTopUp, "2", "充值卡号或密码不对，请核对后再试",
       "The card number or password is incorrect, please check and try again", false},
      {kTopUp, "3", "此充值卡已过期，请核对后再试", "This card has expired, please check and try again", false},
      {kTopUp, "ok", "充值成功", "Successfully recharged", true},
      {kTopUp, "OK", "充值失败，请稍后再试", "Recharge failed, please try again later", false},
      {kPassword, "1", "用户名或密码不对，请核对后再试",
       "The user name or password is incorrect, please check and try again", false},
      {kPassword, "ok", "修改成功", "Successfully updated", true},
      {kPassword, "2", "修改失败，请稍后再试", "update failed, please try again later", false},
  };
  for (const int lang : {1, 2, 3})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.path) + " answers \"" + c.reply + "\", language " + std::to_string(lang));
      s().langmode = lang;
      // The scripted reply is replaced for each case, so each submit gets its case's reply.
      sim.http.reply(std::string("http://") + testing::kScriptedHost + c.path, c.reply);
      // Paths are compared as strings to pick the dialog to open.
      if (c.path == std::string(kRegister)) submit<ui::RegisterForm>(client->app().mainWindow().N11, validRegistration);
      if (c.path == std::string(kTopUp)) submit<ui::TopUpForm>(client->app().mainWindow().N3, validTopUp);
      if (c.path == std::string(kPassword))
        submit<ui::PasswordForm>(client->app().mainWindow().N4, validPasswordChange);
      ASSERT_EQ(sim.ui.messages.size(), 1u);
      EXPECT_EQ(sim.ui.messages[0].text, inLanguage(lang, c.zh, c.en));
      EXPECT_EQ(closedAfterSubmit, c.closes);
    }
}

TEST_F(DialogChecks, TopUpSiteOpensOnlyAWebAddress) {
  // sButton3 of the top-up form opens the top-up site through the shell.
  sim.ui.modalScripts["TForm3"] = [](ui::Window& w) { static_cast<ui::TopUpForm&>(w).sButton3.click(); };
  client->app().mainWindow().N3.click();
  ASSERT_EQ(sim.shell.opened.size(), 1u);
  // The site from the default hosts is opened as it stands.
  EXPECT_EQ(sim.shell.opened[0], client->hosts().topupsite);

  service::ServiceHosts hosts = service::ServiceHosts::allAt(testing::kScriptedHost);
  // A file URL as top-up site.
  hosts.topupsite = "file:///etc/passwd";
  // A second simulated platform keeps this client's shell record apart from the first one's.
  testing::SimPlatform other;
  testing::scriptLogin(other, "");
  // Reuses the script that presses sButton3.
  other.ui.modalScripts["TForm3"] = sim.ui.modalScripts["TForm3"];
  app::Client refused(other.platform, other.ui, hosts);
  ASSERT_TRUE(refused.start());
  refused.app().mainWindow().N3.click();
  // The file URL is not opened.
  EXPECT_TRUE(other.shell.opened.empty());
}

// ---- Replies of the demo service, over real HTTP ------------------------

struct DialogReplies : ::testing::Test {
  server::DemoService service;       // check server and serverhost
  server::DemoService registration;  // the registration server
  testing::SimPlatform sim;
  platform::posix::CurlHttpClient curl;
  // The simulated platform with its HTTP replaced by curl, so the client reaches the demo services
  // over real sockets.
  platform::Platform platform = sim.withHttp(curl);
  std::unique_ptr<app::Client> client;
  std::function<void(ui::LoginDialog&)> atLogin;  // before the credentials are typed
  bool closed = false;

  void SetUp() override {
    ASSERT_TRUE(service.start(0));
    ASSERT_TRUE(registration.start(0));
    // Every host points at service except the registration server, which points at registration.
    auto hosts = service::ServiceHosts::allAt(service.host());
    hosts.registrationserver = registration.host();
    // The login dialog types the demo credentials and logs in after atLogin has run, so a test may
    // first open a dialog from the login dialog.
    sim.ui.modalScripts["Tfrmlogin"] = [this](ui::Window& w) {
      auto& d = static_cast<ui::LoginDialog&>(w);
      if (atLogin) atLogin(d);
      d.edt_user.setText("demo");
      d.edt_pass.setText("demo123");
      d.btn_login.click();
    };
    // The client is made here but started by each test, after any atLogin is set.
    client = std::make_unique<app::Client>(platform, sim.ui, hosts);
  }
  void TearDown() override {
    service.stop();
    registration.stop();
  }
  template <class Form>
  void script(const std::function<void(Form&)>& fill) {
    // Installs the dialog script without opening the dialog; the test opens it from the login
    // dialog or a menu item.
    sim.ui.modalScripts[Form().name()] = [this, fill](ui::Window& w) {
      auto& f = static_cast<Form&>(w);
      fill(f);
      f.sButton1.click();
      closed = f.closed();
    };
    sim.ui.messages.clear();
  }
  // Gives a marker text when not exactly one message was shown, so the comparison fails with a
  // readable value.
  std::string onlyMessage() { return sim.ui.messages.size() == 1 ? sim.ui.messages[0].text : "<not one message>"; }
};

// A registration that passes the checks, with a mobile number as its one contact.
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
    // sButton1 of the login dialog opens registration before any login, and its post goes to the
    // registration server.
    d.sButton1.click();
  };
  ASSERT_TRUE(client->start());
  EXPECT_TRUE(closed);
  ASSERT_EQ(registration.requestsTo(kRegister).size(), 1u);
  // The service host received no registration.
  EXPECT_TRUE(service.requestsTo(kRegister).empty());
  EXPECT_EQ(registration.requestsTo(kRegister)[0].field("User_Mobile"), "13800000000");

  // After the login the same dialog, opened from N11, posts to the service host instead.
  script<ui::RegisterForm>(newAccount("later2"));
  client->app().mainWindow().N11.click();
  EXPECT_EQ(onlyMessage(), "注册成功");
  ASSERT_EQ(service.requestsTo(kRegister).size(), 1u);
  EXPECT_EQ(registration.requestsTo(kRegister).size(), 1u);
  // The new account is stored by service.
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
    // sButton2 of the login dialog opens the top-up form.
    d.sButton2.click();
  };
  ASSERT_TRUE(client->start());
  EXPECT_EQ(onlyMessage(), "充值成功");
  EXPECT_EQ(registration.requestsTo(kTopUp).size(), 1u);
  EXPECT_TRUE(service.requestsTo(kTopUp).empty());
}

TEST_F(DialogReplies, EveryRegisterReply) {
  ASSERT_TRUE(client->start());
  // Cases run in order and build on each other: registration is closed, then reopened for every
  // later case, "demo" already exists, and newuser1 registers once. A reply of "ok" with a line
  // end still succeeds, while upper-case "OK", a server error and a web page fail.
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
    // The server-side change is made before the submit it affects.
    if (c.serverSide) c.serverSide();
    script<ui::RegisterForm>(newAccount(c.user));
    client->app().mainWindow().N11.click();
    EXPECT_EQ(onlyMessage(), c.message);
    EXPECT_EQ(closed, c.closes);
  }
  // The successful registration is in the service's accounts.
  EXPECT_TRUE(service.accounts().find("newuser1").has_value());
}

TEST_F(DialogReplies, EveryTopUpReply) {
  ASSERT_TRUE(client->start());
  // A wrong password is reported even with a valid card, and the card that tops up in the fourth
  // case is refused in the fifth, so a card is taken once.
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
  // A card not used by the earlier cases, so only the stall can fail this top-up.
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
  // A wrong old password is reported as a wrong user name or password.
  EXPECT_EQ(onlyMessage(), "用户名或密码不对，请核对后再试");
  EXPECT_FALSE(closed);
  // The fault fails the next change; the change after it succeeds, so the fault held for a single
  // request.
  service.setFault(kPassword, server::Fault::answer("fail", 1));
  change("demo123");
  EXPECT_EQ(onlyMessage(), "修改失败，请稍后再试");
  change("demo123");
  EXPECT_EQ(onlyMessage(), "修改成功");
  EXPECT_TRUE(closed);
  // The service now holds the new password.
  EXPECT_EQ(service.accounts().find("demo")->password, "Changed99");
  // The session keeps the password of the login.
  EXPECT_EQ(client->app().session().password, "demo123");
}

}  // namespace
}  // namespace zavik
