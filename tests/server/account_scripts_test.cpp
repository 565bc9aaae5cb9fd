// Login, validity, heartbeat, registration, top-up and password change
// through real HTTP, with every reply class.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "server/account_store.h"
#include "service_client.h"

namespace zavik::server {
namespace {

using testing::Form;
using testing::ServiceTest;

// Common prefix of the account script paths; each test appends a script name with a language
// suffix (_en, _tw) or none.
const std::string kAdmin = "/sysadmin/useradmin/";

// One login-style request and its expected reply: the script it posts to, the credentials sent as
// UserID and Upassword, and the reply text after decoding.
struct ReplyCase {
  std::string script;  // with its language suffix
  std::string user;
  std::string password;
  std::string expected;  // UTF-8
};

// The script suffix picks the reply language and the account picks the reply class. A wrong
// password, an unknown user and the differently cased "Demo" all give "error", so the name match
// is case-sensitive. Expired and used-up accounts give bare tokens. The "soon" account gets its
// remaining days instead of an expiry date.
TEST_F(ServiceTest, LoginAnswersEveryAccountClassInTheVariantLanguage) {
  const ReplyCase cases[] = {
      {"userchecknodra28.php", "demo", "demo123", "到期时间:2027-12-31"},
      {"userchecknodra28_en.php", "demo", "demo123", "Expire date:2027-12-31"},
      {"userchecknodra28_tw.php", "demo", "demo123", "到期時間:2027-12-31"},
      {"userchecknodra28.php", "demo", "wrong", "error"},
      {"userchecknodra28.php", "nobody", "demo123", "error"},
      {"userchecknodra28.php", "Demo", "demo123", "error"},
      {"userchecknodra28.php", "expired", "expired123", "expire"},
      {"userchecknodra28.php", "trial", "trial123", "useup"},
      {"userchecknodra28.php", "busy", "busy123", "到期时间:2027-06-30"},
      {"userchecknodra28.php", "soon", "soon123", "剩余天数:2"},
  };
  // ASSERT_TRUE on ok ends the test at the first unanswered request, so the status, text and raw
  // checks below only ever run on a real reply.
  for (const auto& c : cases) {
    const auto answer = post(kAdmin + c.script, {{"UserID", c.user}, {"Upassword", c.password}});
    ASSERT_TRUE(answer.ok) << c.script;
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.text, c.expected) << c.script << " " << c.user;
    // The bytes on the wire are the service code page, not UTF-8.
    EXPECT_EQ(answer.raw, util::toServiceCodePage(c.expected));
  }
}

// The validity scripts share the login's reply classes, and an account that expires within days
// gets its remaining days. The _en wording "remaind day" is compared byte for byte, so it must
// stay spelled exactly that way.
TEST_F(ServiceTest, ValidityCheckReportsStateOrRemainingDays) {
  const ReplyCase cases[] = {
      {"datechecknodra28.php", "soon", "soon123", "剩余天数:2"},
      {"datechecknodra28_en.php", "soon", "soon123", "remaind day:2"},
      {"datechecknodra28_tw.php", "soon", "soon123", "剩餘天數:2"},
      {"datechecknodra28.php", "demo", "demo123", "到期时间:2027-12-31"},
      {"datechecknodra28.php", "expired", "expired123", "expire"},
      {"datechecknodra28_en.php", "trial", "trial123", "useup"},
      {"datechecknodra28.php", "demo", "nope", "error"},
  };
  for (const auto& c : cases) {
    const auto answer = post(kAdmin + c.script, {{"UserID", c.user}, {"Upassword", c.password}});
    EXPECT_EQ(answer.text, c.expected) << c.script << " " << c.user;
  }
}

// Copies the stored "demo" record, marks it expired and writes it back with put. The next validity
// check sees the new state without a new login. The find result is dereferenced unchecked, so the
// demo data must hold "demo".
TEST_F(ServiceTest, ValidityFollowsAnAccountThatExpiresDuringTheSession) {
  auto account = *service.accounts().find("demo");
  account.state = AccountState::expired;
  service.accounts().put(account);
  EXPECT_EQ(post(kAdmin + "datechecknodra28.php", {{"UserID", "demo"}, {"Upassword", "demo123"}}).text,
            "expire");
}

// The heartbeat form carries counters and online time as decimal strings, and xmitdata is the
// largest 32-bit unsigned value. Only "busy" must get kOverLimitToken. For "demo" and the unknown
// "nobody" the test only requires some other reply.
TEST_F(ServiceTest, HeartbeatGivesTheOverLimitTokenOnlyToTheBusyAccount) {
  const std::pair<std::string, bool> cases[] = {{"busy", true}, {"demo", false}, {"nobody", false}};
  for (const auto& [user, overLimit] : cases) {
    const Form form = {{"serverip", "127.0.0.11"}, {"userpeerip", "127.0.0.1"},
                       {"clientip", "10.8.0.2"},   {"uniqueid", "2025090309571212345678"},
                       {"username", user},         {"xmitdata", "4294967295"},
                       {"recvdata", "12"},         {"onlinetime", "218000"}};
    const auto answer = post(kAdmin + "statuschecknodra28.php", form);
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.text == kOverLimitToken, overLimit) << user;
  }
}

// Builds a full registration form in which only the user name and the two password fields vary.
// The fixed fields include Chinese text, which FormValuesAreReadAsGbk reads back. Email and QQ are
// sent empty, so blank optional fields must still let a registration through.
Form registration(const std::string& user, const std::string& password, const std::string& confirmation) {
  return {{"UserID", user},
          {"Upassword", password},
          {"Upassword2", confirmation},
          {"User_True", "张三"},
          {"User_Mobile", "13800000000"},
          {"Email_Address", ""},
          {"User_QQ", ""},
          {"User_Address", "上海"},
          {"usersid", "S-1-5-21-1-2-3-1001"},
          {"usermac", "00-11-22-33-44-55"},
          {"userpcname", "DEMO-PC"},
          {"userosname", "Windows 7 (64)"}};
}

// The cases run in order. The first "newuser1" gives "ok", and repeating it gives "2" only because
// that first call created the account; "demo" also gives "2". Mismatched passwords, an underscore
// in the name and the five-character "short" password give "fail". With registration closed, a
// valid form gives "1".
TEST_F(ServiceTest, RegistrationReplyCodes) {
  const std::string script = kAdmin + "user_self_new_savenodra28.php";
  EXPECT_EQ(post(script, registration("newuser1", "secret1", "secret1")).text, "ok");
  EXPECT_EQ(post(script, registration("newuser1", "secret1", "secret1")).text, "2");
  EXPECT_EQ(post(script, registration("demo", "secret1", "secret1")).text, "2");
  EXPECT_EQ(post(script, registration("newuser2", "secret1", "secret2")).text, "fail");
  EXPECT_EQ(post(script, registration("new_user", "secret1", "secret1")).text, "fail");
  EXPECT_EQ(post(script, registration("newuser3", "short", "short")).text, "fail");
  service.accounts().setRegistrationOpen(false);
  EXPECT_EQ(post(script, registration("newuser4", "secret1", "secret1")).text, "1");

  // The new account logs in.
  const auto login =
      post(kAdmin + "userchecknodra28.php", {{"UserID", "newuser1"}, {"Upassword", "secret1"}});
  // rfind at position 0 checks only the prefix, leaving the new account's expiry date open.
  EXPECT_EQ(login.text.rfind("到期时间:", 0), 0u) << login.text;
}

TEST_F(ServiceTest, FormValuesAreReadAsGbk) {
  // A Chinese password travels as percent-encoded GBK and must come back
  // as the same text.
  const std::string script = kAdmin + "user_self_new_savenodra28.php";
  ASSERT_EQ(post(script, registration("hanzi", "密码一二三四", "密码一二三四")).text, "ok");
  EXPECT_EQ(post(kAdmin + "userchecknodra28.php", {{"UserID", "hanzi"}, {"Upassword", "密码一二三四"}})
                .text.rfind("到期时间:", 0),
            0u);
  // Exactly one logged request is expected on the registration path, because the login went to
  // another script. field returns the decoded value, so the GBK text compares equal to the UTF-8
  // literals.
  const auto logged = service.requestsTo(script);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].field("User_True"), "张三");
  EXPECT_EQ(logged[0].field("User_Address"), "上海");
}

// Bad account credentials give "1". A wrong card password, an unknown card number and an already
// used card give "2", and the fifth case's card gives "3". A good card gives "ok". The last case
// reuses the card the "expired" account consumed just before, so case order matters.
TEST_F(ServiceTest, TopUpReplyCodes) {
  const std::string script = kAdmin + "reckon_new_savenodra28.php";
  struct Case {
    std::string user, password, card, cardPassword, expected;
  };
  const Case cases[] = {
      {"demo", "wrong", "100000000000000001", "111111111111", "1"},
      {"nobody", "x", "100000000000000001", "111111111111", "1"},
      {"demo", "demo123", "100000000000000001", "000000000000", "2"},
      {"demo", "demo123", "123456789012345678", "111111111111", "2"},
      {"demo", "demo123", "900000000000000009", "999999999999", "3"},
      {"expired", "expired123", "100000000000000001", "111111111111", "ok"},
      {"demo", "demo123", "100000000000000001", "111111111111", "2"},  // already used
  };
  for (const auto& c : cases) {
    const Form form = {
        {"UserID", c.user}, {"Upassword", c.password}, {"mycardid", c.card}, {"mycardpass", c.cardPassword}};
    EXPECT_EQ(post(script, form).text, c.expected) << c.user << " " << c.card;
  }
  // The topped-up account is usable again.
  const auto login =
      post(kAdmin + "userchecknodra28.php", {{"UserID", "expired"}, {"Upassword", "expired123"}});
  // After the top-up the expired account logs in with an expiry date again; only the prefix is
  // checked, so the new date is left open.
  EXPECT_EQ(login.text.rfind("到期时间:", 0), 0u) << login.text;
}

// A wrong old password gives "1", and mismatched new passwords or the four-character "new1" give
// "fail". Only the last call changes the stored password, so every earlier call can still pass
// demo123 as the old one.
TEST_F(ServiceTest, PasswordChangeReplyCodes) {
  const std::string script = kAdmin + "mypass_savenodra28.php";
  auto change = [&](const std::string& old, const std::string& p1, const std::string& p2) {
    return post(script, {{"UserID", "demo"}, {"Upassword", old}, {"Upassword1", p1}, {"Upassword2", p2}})
        .text;
  };
  EXPECT_EQ(change("wrong", "newpass1", "newpass1"), "1");
  EXPECT_EQ(change("demo123", "newpass1", "newpass2"), "fail");
  EXPECT_EQ(change("demo123", "new1", "new1"), "fail");
  EXPECT_EQ(change("demo123", "newpass1", "newpass1"), "ok");

  const std::string login = kAdmin + "userchecknodra28.php";
  // The old password now fails while the new one logs in with the expiry date unchanged.
  EXPECT_EQ(post(login, {{"UserID", "demo"}, {"Upassword", "demo123"}}).text, "error");
  EXPECT_EQ(post(login, {{"UserID", "demo"}, {"Upassword", "newpass1"}}).text, "到期时间:2027-12-31");
  // A session that logged in before the change keeps its list key.
  const auto list =
      get("/sysadmin/useradmin/flushvpnlistnodra28.php?viewstr=" + expectedViewstr("demo", "demo123") +
          "&&viewuser=demo");
  EXPECT_FALSE(list.text.empty());
}

// Two services run one after the other on the same data directory. The first registers an account
// whose password holds a tab and a percent sign, and changes demo's password; the second must see
// both. The inner braces end the first service before the second starts. The process id keeps the
// directory apart from other test processes, and it is removed before and after.
TEST(DemoServiceData, AccountsSurviveARestartWithADataDirectory) {
  const auto dir = std::filesystem::temp_directory_path() / ("zavik-demo-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    DemoService first(dir);
    ASSERT_TRUE(first.start(0));
    testing::ServiceClient client(first.port());
    ASSERT_EQ(client
                  .post(kAdmin + "user_self_new_savenodra28.php",
                        registration("keeper", "tab\tpass%1", "tab\tpass%1"))
                  .text,
              "ok");
    ASSERT_EQ(client
                  .post(kAdmin + "mypass_savenodra28.php", {{"UserID", "demo"},
                                                            {"Upassword", "demo123"},
                                                            {"Upassword1", "demo456"},
                                                            {"Upassword2", "demo456"}})
                  .text,
              "ok");
  }
  {
    DemoService second(dir);
    ASSERT_TRUE(second.start(0));
    testing::ServiceClient client(second.port());
    const std::string login = kAdmin + "userchecknodra28.php";
    // For keeper only "not error" is checked, since its expiry date is not fixed here; demo's
    // reply pins the unchanged date after the restart.
    EXPECT_NE(client.post(login, {{"UserID", "keeper"}, {"Upassword", "tab\tpass%1"}}).text, "error");
    EXPECT_EQ(client.post(login, {{"UserID", "demo"}, {"Upassword", "demo456"}}).text, "到期时间:2027-12-31");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zavik::server
