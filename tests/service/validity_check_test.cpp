// The account validity check against the demo service on 127.0.0.1, on a
// link of the simulated machine in virtual time: the accounts that end the
// link, the remaining-days warning and its limit per link, and the failover
// to the backup host.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "service/link_fixture.h"
#include "service/validity_check.h"

namespace zavik {
namespace {

// Path asked in language modes 1 and 0; mode 2 asks the _en variant and mode 3 the _tw variant, as
// the tables below expect.
constexpr const char* kScript = "/sysadmin/useradmin/datechecknodra28.php";
// Tick period of the check in milliseconds: 900000 / 60000 = 15 minutes, the delay the first test
// times from link-up.
constexpr int kInterval = 900000;

struct ValidityCheckTest : testing::LinkTest {
  // A member, so every test gets a check wired and attached by SetUp, built on the same context
  // and host list as the link fixture.
  service::ValidityCheck check{ctx, hosts};

  void SetUp() override {
    LinkTest::SetUp();
    // The hook goes in before attach, so a check that ends the link routes through the fixture's
    // userDisconnect; the tests read its effect from disconnects.
    check.setDisconnect([this] { userDisconnect(); });
    check.attach();
  }
  void TearDown() override { check.detach(); }

  void start(const std::string& user = "demo", const std::string& password = "demo123") {
    // The datecheck timer is switched on only after the link is up, so its first tick falls a full
    // kInterval after start.
    linkUp("127.0.0.32", Script::connectAfter(kDialMs), user, password);
    main.datecheck.setEnabled(true);
  }
  // One check on a fresh link with the given reply.
  void checkWithReply(const std::string& reply) {
    // The service answers the Simplified path with this text; balloons are cleared so each call
    // sees only its own warning. Callers reset disconnects and messages themselves.
    service.setFault(kScript, server::Fault::answer(reply));
    sim.ui.balloons.clear();
    start();
    sim.loop.advance(kInterval);
  }
};

TEST_F(ValidityCheckTest, FirstCheckFifteenMinutesAfterLinkUpWithTheAccount) {
  start("demo", "demo123");
  sim.loop.advance(kInterval - 1);
  // At 899999 ms nothing has been sent; the one extra millisecond below brings exactly one
  // request.
  EXPECT_TRUE(service.requestsTo(kScript).empty());
  sim.loop.advance(1);
  const auto requests = service.requestsTo(kScript);
  ASSERT_EQ(requests.size(), 1u);
  // The account goes out as two form fields holding the login name and password given to start.
  EXPECT_EQ(requests[0].form, (server::Fields{{"UserID", "demo"}, {"Upassword", "demo123"}}));
  // A valid account with its expiry date: nothing to say.
  EXPECT_EQ(disconnects, 0);
  EXPECT_TRUE(sim.ui.messages.empty());
  EXPECT_TRUE(sim.ui.balloons.empty());
  EXPECT_TRUE(main.datecheck.enabled());
}

TEST_F(ValidityCheckTest, UnusableAccountsEndTheLinkWithTheirMessage) {
  const struct {
    const char* user;
    const char* password;
    int lang;
    const char* script;  // the language variant asked
    std::string message;
  } rows[] = {
      {"expired", "expired123", 1, kScript, "此帐户已过期，请及时充值后才能使用此功能"},
      {"trial", "trial123", 1, kScript, "此帐户免费测试时间已经用完，请注册正式帐户"},
      {"demo", "wrong-pw", 1, kScript, "此帐户存在错误，请联系客服人员"},
      {"expired", "expired123", 2, "/sysadmin/useradmin/datechecknodra28_en.php",
       "This account has expired, please recharge in time to use"},
      {"nobody", "x", 2, "/sysadmin/useradmin/datechecknodra28_en.php",
       "This account  exist error, please contact customer service"},
      {"trial", "trial123", 3, "/sysadmin/useradmin/datechecknodra28_tw.php",
       "此帳戶免費測試時間已經用完，請註冊正式帳戶"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.user) + " in language " + std::to_string(row.lang));
    // The language picks both the script variant asked and the language of the message and status
    // caption.
    session.langmode = row.lang;
    disconnects = 0;
    sim.ui.messages.clear();
    sim.ui.balloons.clear();
    // The rig lives across rows, so counters, messages and recorded requests are cleared before
    // each account.
    service.clearRequests();
    start(row.user, row.password);
    sim.loop.advance(kInterval);
    EXPECT_EQ(service.requestsTo(row.script).size(), 1u);
    EXPECT_EQ(disconnects, 1);
    // Ending the link also releases the session's dial-up handle and stops the timer, so no
    // further check runs on the dead link.
    EXPECT_TRUE(sim.dialup.released(session.connhandle));
    EXPECT_FALSE(main.datecheck.enabled());
    EXPECT_EQ(main.statuslabel.caption(), row.lang == 2 ? "Disconnected" : row.lang == 3 ? "已經斷開" : "已经断开");
    EXPECT_EQ(messageTexts(), std::vector<std::string>{row.message});
    EXPECT_TRUE(sim.ui.balloons.empty());
  }
}

TEST_F(ValidityCheckTest, StateWordsAreWholeRepliesComparedWithTheirCase) {
  const struct {
    std::string reply;
    bool ends;
  } rows[] = {
      {"expire", true},    {"useup\r\n", true}, {" error ", true},          {"EXPIRE", false},
      {"expired", false},  {"error:1", false},  {"<html>expire</html>", false}, {"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reply);
    disconnects = 0;
    sim.ui.messages.clear();
    checkWithReply(row.reply);
    EXPECT_EQ(disconnects, row.ends ? 1 : 0);
    EXPECT_EQ(sim.ui.messages.size(), row.ends ? 1u : 0u);
    // A reply that did not end the link leaves it up; dropping it here lets the next row start a
    // fresh link.
    if (!row.ends) userDisconnect();
  }
}

TEST_F(ValidityCheckTest, RemainingDaysWarnFromThreeDaysDown) {
  const struct {
    int lang;
    std::string reply;
    std::string balloon;  // empty: none
  } rows[] = {
      {1, "剩余天数:3", "您的帐户剩余天数为3天，请及时充值"},
      {1, "剩余天数:4", ""},
      {1, "剩余天数:0", "您的帐户剩余天数为0天，请及时充值"},
      {1, "剩余天数:-1", "您的帐户剩余天数为-1天，请及时充值"},
      {1, "您的剩余天数:2\r\n", "您的帐户剩余天数为2天，请及时充值"},
      // The days as the reply wrote them, without the blanks around them.
      {1, "剩余天数:+03", "您的帐户剩余天数为+03天，请及时充值"},
      {1, "剩余天数: 002 ", "您的帐户剩余天数为002天，请及时充值"},
      {1, "剩余天数:\t-0\r\n", "您的帐户剩余天数为-0天，请及时充值"},
      {1, "到期:剩余天数:1", ""},  // the marker after the first ":" does not count
      {1, "剩余天数:两天", ""},     // not a number: the tick ends quietly
      {1, "剩余天数:99999999999", ""},
      {1, "剩余天数:", ""},
      {1, "remaind day:1", ""},  // the marker of another language
      {2, "Remaind Day:2", "Your Account remaind day:2day,please top up in time"},
      {2, "Your REMAIND DAY: 1", "Your Account remaind day:1day,please top up in time"},
      {0, "剩余天数:1", "您的帐户剩余天数为1天，请及时充值"},  // no language applied yet: as Simplified
      {3, "剩餘天數:1", "您的帳戶剩餘天數爲1天，請及時充值"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.lang) + ": " + row.reply);
    session.langmode = row.lang;
    // The fault must sit on the path the language asks, or the row would get the service's normal
    // answer.
    const std::string script = row.lang == 2 ? "/sysadmin/useradmin/datechecknodra28_en.php"
                               : row.lang == 3 ? "/sysadmin/useradmin/datechecknodra28_tw.php"
                                               : kScript;
    service.setFault(script, server::Fault::answer(row.reply));
    sim.ui.balloons.clear();
    disconnects = 0;
    start();
    sim.loop.advance(kInterval);
    if (row.balloon.empty()) {
      EXPECT_TRUE(sim.ui.balloons.empty());
      EXPECT_EQ(session.expirynotices, 0);
    } else {
      ASSERT_EQ(sim.ui.balloons.size(), 1u);
      EXPECT_EQ(sim.ui.balloons[0].title,
                row.lang == 2 ? "Expired prompt" : row.lang == 3 ? "過期提醒" : "过期提醒");
      EXPECT_EQ(sim.ui.balloons[0].text, row.balloon);
      // Each warning balloon stays ten seconds and counts once in the session's expirynotices.
      EXPECT_EQ(sim.ui.balloons[0].timeoutMs, 10000);
      EXPECT_EQ(session.expirynotices, 1);
    }
    EXPECT_EQ(disconnects, 0);
    EXPECT_TRUE(main.datecheck.enabled());
    // A fresh link per row keeps the per-link warning count at zero for the next row.
    userDisconnect();
  }
  // The rows that are not a whole number, such as the Chinese word or the over-long digits, leave
  // a log line while showing nothing.
  EXPECT_TRUE(sim.log.contains("datecheck", "not a whole number"));
}

TEST_F(ValidityCheckTest, TheDemoAccountWithDaysLeftIsWarnedInEveryLanguage) {
  const struct {
    int lang;
    const char* text;
  } rows[] = {
      {1, "您的帐户剩余天数为2天，请及时充值"},
      {2, "Your Account remaind day:2day,please top up in time"},
      {3, "您的帳戶剩餘天數爲2天，請及時充值"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lang);
    session.langmode = row.lang;
    sim.ui.balloons.clear();
    // The demo service answers this account with two days left in every language variant.
    start("soon", "soon123");
    sim.loop.advance(kInterval);
    ASSERT_EQ(sim.ui.balloons.size(), 1u);
    EXPECT_EQ(sim.ui.balloons[0].text, row.text);
    userDisconnect();
  }
}

TEST_F(ValidityCheckTest, AtMostTwoWarningsPerLink) {
  // The demo account with two days left.
  start("soon", "soon123");
  // Four ticks send four requests but only two balloons appear: the third and fourth checks still
  // ask, yet their warnings are held back.
  sim.loop.advance(4 * kInterval);
  EXPECT_EQ(service.requestsTo(kScript).size(), 4u);
  ASSERT_EQ(sim.ui.balloons.size(), 2u);
  EXPECT_EQ(sim.ui.balloons[1].text, "您的帐户剩余天数为2天，请及时充值");
  // The next link counts from zero again.
  userDisconnect();
  start("soon", "soon123");
  sim.loop.advance(kInterval);
  // After a new link the count restarts, so one more tick makes a third balloon: 2 + 1 = 3.
  EXPECT_EQ(sim.ui.balloons.size(), 3u);
}

TEST_F(ValidityCheckTest, FailoverToTheBackupHostMovesLaterChecksThere) {
  // The primary host answers with a server error; the check retries on the backup and keeps the
  // backup as the session's host.
  service.setFault(kScript, server::Fault::serverError());
  start("soon", "soon123");
  sim.loop.advance(kInterval);
  EXPECT_EQ(session.serverhost, backup.host());
  EXPECT_EQ(backup.requestsTo(kScript).size(), 1u);
  EXPECT_EQ(sim.ui.balloons.size(), 1u);  // the backup host's answer counts
  sim.loop.advance(kInterval);
  // The primary still holds its single failed request: the second tick skips it.
  EXPECT_EQ(service.requestsTo(kScript).size(), 1u) << "the next check goes straight to the former backup host";
  EXPECT_EQ(backup.requestsTo(kScript).size(), 2u);
}

TEST_F(ValidityCheckTest, BothHostsFailingIsSilent) {
  for (server::DemoService* host : {&service, &backup}) host->setFault(kScript, server::Fault::serverError());
  start("expired", "expired123");
  // A caption set by hand proves a failed exchange leaves the status label alone.
  main.statuslabel.setCaption("已连接");
  sim.loop.advance(kInterval);
  EXPECT_EQ(session.serverhost, service.host());
  EXPECT_EQ(disconnects, 0);
  EXPECT_TRUE(sim.ui.messages.empty());
  EXPECT_EQ(main.statuslabel.caption(), "已连接");
  EXPECT_TRUE(main.datecheck.enabled());
  // Failure logging must not carry the account's password.
  EXPECT_FALSE(sim.log.mentions("expired123"));
  // The next tick tries again.
  for (server::DemoService* host : {&service, &backup}) host->clearFaults();
  sim.loop.advance(kInterval);
  // With both hosts answering again, the expired account ends the link on the very next tick.
  EXPECT_EQ(disconnects, 1);
}

TEST_F(ValidityCheckTest, AWebPageInPlaceOfTheReplyIsAFailedExchange) {
  // Even with a valid marker inside, an HTML page counts as a failed exchange: no warning, only a
  // log line.
  checkWithReply("<!DOCTYPE html><p>剩余天数:1</p>");
  EXPECT_TRUE(sim.ui.balloons.empty());
  EXPECT_TRUE(sim.log.contains("datecheck", "an HTML page"));
}

}  // namespace
}  // namespace zavik
