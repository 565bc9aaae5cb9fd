// The login's exchange with the service over real HTTP on 127.0.0.1: how the
// reply is read, redirects that fall over to the backup host, and the log of
// failed exchanges. The rest of the machine is simulated.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/client.h"
#include "platform/posix/curl_http_client.h"
#include "server/demo_service.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

constexpr const char* kLoginScript = "/sysadmin/useradmin/userchecknodra28.php";
constexpr const char* kCheckScript = "/sysadmin/useradmin/netchecknodra28.php";
constexpr const char* kListScript = "/sysadmin/useradmin/vpnlistnodra28.php";
constexpr const char* kPassword = "s3cret-Pw";
const std::string kBusy = "服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试";
const std::string kWrongCredentials = "用户名或密码错误";
const std::string kExpired = "此帐户已过期，请及时充值后才能使用此功能";
const std::string kUsedUp = "此帐户免费测试时间已经用完，请注册正式帐户";

struct LoginExchangeTest : ::testing::Test {
  server::DemoService service;
  server::DemoService backup;
  testing::SimPlatform sim;
  platform::posix::CurlHttpClient curl;
  platform::Platform platform = sim.withHttp(curl);
  service::ServiceHosts hosts;
  std::unique_ptr<app::Client> client;
  std::string user = "carol";  // what the user types
  struct {
    std::string caption;
    bool visible = false;
  } label3;  // the dialog's status line as the login left it

  void SetUp() override {
    ASSERT_TRUE(service.start(0));
    ASSERT_TRUE(backup.start(0));
    hosts = service::ServiceHosts::allAt(service.host());
    hosts.fallbackserver = backup.host();
    // The check server names itself as the service host: the backup host is the fallback.
    server::CheckReply reply;
    reply.host = service.host();
    service.setCheckReply(reply);
    const server::DemoAccount carol{"carol", kPassword, server::AccountState::valid, false, -1, "2029-02-28"};
    service.accounts().put(carol);
    backup.accounts().put(carol);
    sim.ui.modalScripts["Tfrmlogin"] = [this](ui::Window& w) {
      auto& d = static_cast<ui::LoginDialog&>(w);
      d.edt_user.setText(user);
      d.edt_pass.setText(kPassword);
      d.btn_login.click();
      label3 = {d.Label3.caption(), d.Label3.visible()};
    };
  }
  bool start() {
    sim.ui.messages.clear();
    client = std::make_unique<app::Client>(platform, sim.ui, hosts);
    return client->start();
  }
  session::SessionState& s() { return client->app().session(); }
  std::string onlyMessage() { return sim.ui.messages.size() == 1 ? sim.ui.messages[0].text : "<not one message>"; }
};

TEST_F(LoginExchangeTest, RepliesAreReadTrimmedWithoutCaseAndPagesAreFailedExchanges) {
  const struct {
    const char* reply;
    std::string message;  // empty: logged in
  } cases[] = {
      {"error\r\n", kWrongCredentials},
      {" error", kWrongCredentials},
      {"ERROR", kWrongCredentials},
      {"expire\n", kExpired},
      {"\tUseUp ", kUsedUp},
      {"", kBusy},
      {"<html><head><title>Error</title></head><body>error</body></html>", kBusy},
      {"\r\n<!doctype html><p>maintenance</p>", kBusy},
      {"到期时间:2030-01-31\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("reply \"") + c.reply + "\"");
    service.setFault(kLoginScript, server::Fault::answer(c.reply));
    const bool loggedIn = start();
    EXPECT_EQ(loggedIn, c.message.empty());
    EXPECT_EQ(s().loginok, c.message.empty());
    if (c.message.empty()) {
      EXPECT_EQ(s().accountinfo, c.reply);  // the service's text as received
      EXPECT_TRUE(sim.ui.messages.empty());
      continue;
    }
    EXPECT_EQ(onlyMessage(), c.message);
    EXPECT_EQ(s().accountinfo, "");
    EXPECT_TRUE(s().vpnlistini.sectionNames().empty());
    // A refusal stays in the status line; a failed exchange hides it.
    EXPECT_EQ(label3.visible, c.message != kBusy);
    // A reply that answers is the service's last word: no second try elsewhere.
    EXPECT_TRUE(backup.requestsTo(kLoginScript).empty());
  }
  EXPECT_TRUE(sim.log.contains("login", "answered with an HTML page"));
}

TEST_F(LoginExchangeTest, RedirectedLoginFallsOverToTheBackupHost) {
  // The service's own help page: a redirect that led to a page would have
  // shown that page as the account text.
  service.setFault(kLoginScript, server::Fault::redirect("/nodraclient/help.htm"));
  ASSERT_TRUE(start());
  EXPECT_EQ(s().accountinfo, "到期时间:2029-02-28");  // the backup host's reply
  EXPECT_EQ(s().serverhost, backup.host());
  EXPECT_EQ(backup.requestsTo(kLoginScript).size(), 1u);
  EXPECT_TRUE(service.requestsTo("/nodraclient/help.htm").empty());
  EXPECT_TRUE(sim.log.contains("http", "POST http://" + service.host() + kLoginScript + " failed: status 302"));
}

TEST_F(LoginExchangeTest, RedirectsOnBothHostsMeanTheServerIsBusy) {
  service.setFault(kLoginScript, server::Fault::redirect("/nodraclient/help.htm"));
  backup.setFault(kLoginScript, server::Fault::redirect("http://" + service.host() + "/nodraclient/qa.htm"));
  EXPECT_FALSE(start());
  EXPECT_FALSE(s().loginok);
  EXPECT_EQ(onlyMessage(), kBusy);
  EXPECT_FALSE(label3.visible);
  EXPECT_EQ(s().serverhost, service.host());
  EXPECT_TRUE(sim.log.contains("http", "POST http://" + backup.host() + kLoginScript + " failed: status 302"));
}

TEST_F(LoginExchangeTest, FailedExchangesAreLoggedWithoutSecrets) {
  // The check server answers empty: the fallback's check makes it the
  // service host and the first server the backup host.
  service.setFault(kCheckScript, server::Fault::answer(""));
  server::CheckReply reply;
  reply.host = service.host();
  backup.setCheckReply(reply);
  backup.setFault(kLoginScript, server::Fault::serverError());
  service.setFault(kListScript, server::Fault::serverError());
  ASSERT_TRUE(start());  // logged in on the first server, which then failed the list

  std::vector<platform::sim::RecordingLog::Entry> entries;
  for (const auto& e : sim.log.entries())
    if (e.subsystem == "http") entries.push_back(e);
  ASSERT_EQ(entries.size(), 3u);
  for (const auto& e : entries) EXPECT_EQ(e.level, platform::LogLevel::Warning);
  EXPECT_EQ(entries[0].text, "GET http://" + service.host() + kCheckScript + " failed: status 200, empty reply");
  EXPECT_EQ(entries[1].text, "POST http://" + backup.host() + kLoginScript + " failed: status 500, HTTP status 500");
  // The list address without its query, which carries the view token and the user.
  EXPECT_EQ(entries[2].text, "GET http://" + service.host() + kListScript + " failed: status 500, HTTP status 500");
  EXPECT_FALSE(sim.log.mentions(kPassword));
  EXPECT_FALSE(sim.log.mentions("Upassword"));
  EXPECT_FALSE(sim.log.mentions(s().viewstr));
  EXPECT_FALSE(sim.log.mentions("carol"));
}

TEST_F(LoginExchangeTest, UserNamesWithReservedCharactersReachTheLineListQueryIntact) {
  for (const std::string name : {"a#b", "x&viewuser=y", "p+q", "50%off", "张 三", "semi;colon?"}) {
    SCOPED_TRACE(name);
    const server::DemoAccount account{name, kPassword, server::AccountState::valid, false, -1, "2029-02-28"};
    service.accounts().put(account);
    user = name;
    ASSERT_TRUE(start());
    const auto lists = service.requestsTo(kListScript);
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists.back().queryField("viewuser"), name);
    // The service recognised the user and sent the catalogue.
    EXPECT_FALSE(s().vpnlistini.sectionNames().empty());
  }
}

TEST_F(LoginExchangeTest, AFailedLineListKeepsTheLoginAndSaysHowToFetchItAgain) {
  const std::string note = "线路列表获取失败，请点击“刷新线路”重新获取";
  const struct {
    const char* name;
    server::Fault fault;
  } cases[] = {
      {"500", server::Fault::serverError(1)},
      {"connection dropped", server::Fault::drop(1)},
      {"not a catalogue", server::Fault::answer("<html><body>maintenance</body></html>", 1)},
      {"invalid code page bytes", server::Fault::answerRaw("\x81\xFF\xFE\x80 garbage \xA1", 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.setFault(kListScript, c.fault);
    ASSERT_TRUE(start());
    sim.loop.advance(100);
    auto& m = client->app().mainWindow();
    EXPECT_TRUE(s().loginok);
    EXPECT_EQ(m.AreaTxt2.count(), 0);
    EXPECT_EQ(m.StatusBar1.panel(0), note);
    EXPECT_TRUE(sim.log.contains("login", "the line list has no areas"));

    // 刷新线路 fetches the list again (the fault answered once): the note goes.
    m.N14.click();
    EXPECT_GT(m.AreaTxt2.count(), 0);
    EXPECT_EQ(m.StatusBar1.panel(0), "");
    sim.log.clear();
  }
}

TEST_F(LoginExchangeTest, ARefreshThatListsNoAreaKeepsTheCurrentLines) {
  ASSERT_TRUE(start());
  sim.loop.advance(100);
  auto& m = client->app().mainWindow();
  const auto areas = m.AreaTxt2.items();
  ASSERT_FALSE(areas.empty());
  service.setFault("/sysadmin/useradmin/flushvpnlistnodra28.php", server::Fault::answer("<html>oops</html>"));
  m.N14.click();
  EXPECT_EQ(m.AreaTxt2.items(), areas);
  EXPECT_FALSE(s().vpnlistini.sectionNames().empty());
  ASSERT_FALSE(sim.ui.messages.empty());
  EXPECT_EQ(sim.ui.messages.back().text, "无法更新服务器列表，请稍后再试");
}

}  // namespace
}  // namespace zavik
