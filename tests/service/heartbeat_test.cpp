// The session heartbeat against the demo service on 127.0.0.1, on a link of
// the simulated machine in virtual time: when it reports, what it reports,
// and which answers end the link.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "service/link_fixture.h"
#include "service/session_heartbeat.h"

namespace zavik {
namespace {

// The status report script: reports() filters the demo service's request log by this path.
constexpr const char* kScript = "/sysadmin/useradmin/statuschecknodra28.php";
// The report period in milliseconds of virtual time, the unit that sim.loop.advance takes in these
// tests.
constexpr int kInterval = 218000;
// The reply body that means the account is over its limit. OnlyTheOverLimitTokenEndsTheLink shows
// that it must match exactly and case for case, with only a trailing line end allowed.
const std::string kToken = "71c4e0a9b3f6d2850e9c47a1b6d03f2e";

// Builds the heartbeat on the fixture's ctx and hosts. SetUp routes its disconnect callback to
// userDisconnect so that the tests can count hang-ups in disconnects, and then attaches it so that
// timer ticks reach it.
struct HeartbeatTest : testing::LinkTest {
  service::SessionHeartbeat heartbeat{ctx, hosts};

  void SetUp() override {
    LinkTest::SetUp();
    heartbeat.setDisconnect([this] { userDisconnect(); });
    heartbeat.attach();
  }
  // In DetachedHeartbeatNoLongerReports the heartbeat is already detached, so this detach runs a
  // second time there.
  void TearDown() override { heartbeat.detach(); }

  // A link up and the heartbeat started, as the link-up steps do.
  void start(Script script = Script::connectAfter(kDialMs), const std::string& user = "demo") {
    linkUp("127.0.0.13", std::move(script), user);
    // The first report comes one full interval after this point, as the 218-second test shows.
    main.statuscheck.setEnabled(true);
  }
  std::vector<server::RequestRecord> reports() const { return service.requestsTo(kScript); }
};

// Traffic rates are per second of link time. After 218 s, 10,000,000 × 218 = 2,180,000,000 bytes
// have been sent, and 25,000,000 × 218 = 5,450,000,000 bytes received, which wraps to
// 5,450,000,000 − 4,294,967,296 = 1,155,032,704. onlinetime 222000 is the 218000 ms interval plus
// the dialling time.
TEST_F(HeartbeatTest, ReportsEvery218SecondsFromLinkUpWithTheLinkInTheFormsOrder) {
  // 192.168.1.254 in network order; counters past 2^31 and past 2^32 bytes.
  start(Script::connectAfter(kDialMs, 0xFE01A8C0).traffic(10'000'000, 25'000'000));
  // One millisecond short of the interval, so the timer must not have fired yet.
  sim.loop.advance(kInterval - 1);
  EXPECT_TRUE(reports().empty()) << "nothing is reported before the first interval has passed";
  sim.loop.advance(1);
  ASSERT_EQ(reports().size(), 1u);
  const server::Fields expected = {
      {"serverip", "127.0.0.13"},
      {"userpeerip", "127.0.0.2"},
      {"clientip", "192.168.1.254"},
      {"uniqueid", "7f3a9c21e04b"},
      {"username", "demo"},
      {"xmitdata", "2180000000"},  // above 2^31: unsigned
      {"recvdata", "1155032704"},  // 5450000000 bytes: the low 32 bits
      {"onlinetime", "222000"},    // from the start of the dial: the dialling counts
  };
  EXPECT_EQ(reports()[0].form, expected);
  EXPECT_EQ(reports()[0].method, "POST");

  sim.loop.advance(kInterval);
  ASSERT_EQ(reports().size(), 2u);
  // On the second tick, 222000 + 218000 = 440000 ms online, and the 4,360,000,000 bytes sent wrap
  // to 65,032,704.
  EXPECT_EQ(reports()[1].field("onlinetime"), "440000");
  EXPECT_EQ(reports()[1].field("xmitdata"), "65032704");  // 4360000000 bytes, past 2^32
  EXPECT_EQ(disconnects, 0);
  EXPECT_TRUE(sim.ui.messages.empty());
  EXPECT_TRUE(main.statuscheck.enabled());
}

// onlinetime counts from the latest dial, not the first. After hanging up and dialling again, the
// second report shows 222000 once more rather than a running total.
TEST_F(HeartbeatTest, OnlineTimeStartsAgainWithTheNextDial) {
  start();
  sim.loop.advance(kInterval);
  userDisconnect();
  sim.loop.advance(60000);
  start();
  sim.loop.advance(kInterval);
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[1].field("onlinetime"), "222000");
}

// The link drops 100000 ms in, before the first tick. That tick sends no report, yet it leaves the
// timer enabled and does not hang up.
TEST_F(HeartbeatTest, ATickWhileTheLinkIsDownReportsNothingAndKeepsTheTimer) {
  start(Script::connectAfter(kDialMs).dropAfter(100000));
  sim.loop.advance(kInterval);
  EXPECT_TRUE(reports().empty());
  EXPECT_TRUE(main.statuscheck.enabled());
  EXPECT_EQ(disconnects, 0);
}

// Each tick reads the server address from the phonebook entry. Once the entry is deleted, the
// value kept in session.serverip from the last successful read is sent instead.
TEST_F(HeartbeatTest, ServerAddressFollowsThePhonebookEntryWhileItCanBeRead) {
  start();
  // The entry read back gives the address as the system keeps it.
  platform::PhonebookEntry e = *sim.dialup.entry(kEntry);
  e.localPhoneNumber = "127.0.0.113";
  ASSERT_EQ(sim.dialup.writeEntry(kBook, kEntry, e), 0);
  sim.loop.advance(kInterval);
  // Once the temporary entry is gone, the last address read is sent again.
  ASSERT_EQ(sim.dialup.deleteEntry(kBook, kEntry), 0);
  sim.loop.advance(kInterval);
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[0].field("serverip"), "127.0.0.113");
  EXPECT_EQ(reports()[1].field("serverip"), "127.0.0.113");
  EXPECT_EQ(session.serverip, "127.0.0.113");
}

// Each row resets the counters and the caption, brings the link up and runs one tick. Rows that
// leave the link up hang up by hand so that the next start begins from a down link. Only the exact
// token, optionally followed by \r\n, disconnects; case changes, extra or missing characters,
// wrappers, HTTP errors and drops all leave the link up.
TEST_F(HeartbeatTest, OnlyTheOverLimitTokenEndsTheLink) {
  const struct {
    const char* name;
    server::Fault reply;
    bool ends;
  } rows[] = {
      {"the token", server::Fault::answer(kToken), true},
      {"the token with the server's line end", server::Fault::answer(kToken + "\r\n"), true},
      {"the token in upper case", server::Fault::answer("71C4E0A9B3F6D2850E9C47A1B6D03F2E"), false},
      {"the token with one more character", server::Fault::answer(kToken + "0"), false},
      {"the token then more text", server::Fault::answer(kToken + "|ok"), false},
      {"the token cut short", server::Fault::answer(kToken.substr(0, 31)), false},
      {"the token inside a web page", server::Fault::answer("<html><body>" + kToken + "</body></html>"), false},
      {"odd bytes around the token", server::Fault::answerRaw("\xff\xfe" + kToken + std::string("\0", 1)), false},
      {"an empty body", server::Fault::answer(""), false},
      {"a long body", server::Fault::answer(std::string(200000, 'a') + kToken), false},
      {"an HTTP error", server::Fault::serverError(), false},
      {"a dropped connection", server::Fault::drop(), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    service.setFault(kScript, row.reply);
    disconnects = 0;
    sim.ui.messages.clear();
    main.statuslabel.setCaption("已连接");
    start();
    sim.loop.advance(kInterval);
    EXPECT_EQ(disconnects, row.ends ? 1 : 0);
    EXPECT_EQ(main.statuscheck.enabled(), !row.ends);
    EXPECT_EQ(main.statuslabel.caption(), row.ends ? "已经断开" : "已连接");
    EXPECT_EQ(messageTexts().size(), row.ends ? 1u : 0u);
    if (!row.ends) userDisconnect();
  }
}

TEST_F(HeartbeatTest, OverLimitTellsTheUserInTheirLanguage) {
  const struct {
    int lang;
    const char* status;
    const char* message;
  } rows[] = {
      {1, "已经断开", "您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开"},
      {2, "Disconnected",
       "Your account has been beyond the online computer connection number, please check the previous connection "
       "is disconnected"},
      {3, "已經斷開", "您的帳戶已經超出在線電腦連接數，請檢查以前的連接是否斷開"},
  };
  // The rows run in order on one fixture, so the request log accumulates: after the row for lang n
  // there are n reports, which the last check of each row relies on.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.lang);
    session.langmode = row.lang;
    sim.ui.messages.clear();
    disconnects = 0;
    // The demo's over-limit account.
    start(Script::connectAfter(kDialMs), "busy");
    sim.loop.advance(kInterval);
    EXPECT_EQ(disconnects, 1);
    // Besides the caption and the message, the hang-up also releases the dial-up connection
    // handle.
    EXPECT_TRUE(sim.dialup.released(session.connhandle));
    EXPECT_EQ(main.statuslabel.caption(), row.status);
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, row.message);
    EXPECT_EQ(sim.ui.messages[0].caption, ctx.applicationTitle);
    // The disconnect stopped the timer: no further report.
    sim.loop.advance(kInterval);
    EXPECT_EQ(reports().size(), static_cast<std::size_t>(row.lang));
  }
}

// serverError(1) makes the first report fail with status 500, which the http log records. It still
// counts in reports(), but it brings no message, balloon or caption change, and the next tick
// posts again.
TEST_F(HeartbeatTest, AFailedReportIsMissedSilentlyAndTheNextOneGoesOut) {
  service.setFault(kScript, server::Fault::serverError(1));
  start();
  main.statuslabel.setCaption("已连接");
  sim.loop.advance(kInterval);
  EXPECT_TRUE(sim.ui.messages.empty());
  EXPECT_TRUE(sim.ui.balloons.empty());
  EXPECT_EQ(main.statuslabel.caption(), "已连接");
  EXPECT_TRUE(sim.log.contains("http", "failed: status 500"));
  sim.loop.advance(kInterval);
  EXPECT_EQ(reports().size(), 2u);
  EXPECT_EQ(disconnects, 0);
  // The log names the script, never the report's values.
  EXPECT_FALSE(sim.log.mentions("7f3a9c21e04b"));
}

TEST_F(HeartbeatTest, NothingThrowsOutOfTheTick) {
  // A throwing disconnect callback: the tick must catch the exception and log its text under
  // statuscheck, so that the event loop keeps advancing.
  heartbeat.setDisconnect([] { throw std::runtime_error("hang-up refused"); });
  start(Script::connectAfter(kDialMs), "busy");
  EXPECT_NO_THROW(sim.loop.advance(kInterval));
  EXPECT_TRUE(sim.log.contains("statuscheck", "hang-up refused"));
}

// Detaching after start stops ticks from reaching the heartbeat, so no report goes out even though
// the timer was enabled.
TEST_F(HeartbeatTest, DetachedHeartbeatNoLongerReports) {
  start();
  heartbeat.detach();
  sim.loop.advance(kInterval);
  EXPECT_TRUE(reports().empty());
}

}  // namespace
}  // namespace zavik
