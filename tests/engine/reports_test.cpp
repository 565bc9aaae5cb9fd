// The service's reports about a link dialled with line-check credentials:
// the heartbeat 218 s after the link-up, the over-limit answer and an
// expired account ending the link as the user disconnect does.
#include "engine/engine_fixture.h"

namespace zavik::testing {
namespace {

constexpr const char* kHeartbeat = "/sysadmin/useradmin/statuschecknodra28.php";
constexpr const char* kValidity = "/sysadmin/useradmin/datechecknodra28.php";

TEST_F(EngineTest, AnAccountOverItsComputerLimitLosesTheLinkAtTheFirstReport) {
  login("busy", "busy123");
  connect(kCheckedLine);
  sim.loop.advance(4000);
  ASSERT_TRUE(s().connected);
  ASSERT_FALSE(s().directline);
  EXPECT_TRUE(m().statuscheck.enabled());
  EXPECT_TRUE(m().datecheck.enabled());
  sim.loop.advance(217000);  // the link came up 3 s after the click
  EXPECT_TRUE(service.requestsTo(kHeartbeat).empty());
  sim.loop.advance(1000);
  const auto reports = service.requestsTo(kHeartbeat);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].form.at(3).second, s().uniqueid);
  EXPECT_EQ(reports[0].form.at(2).second, "10.8.0.10");  // the link's client address
  EXPECT_FALSE(s().connected);
  EXPECT_EQ(m().statuslabel.caption(), "已经断开");
  ASSERT_FALSE(sim.ui.messages.empty());
  EXPECT_EQ(sim.ui.messages.back().text, "您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开");
  EXPECT_FALSE(m().statuscheck.enabled());
  expectIdle();
  expectMachineRestored();
}

TEST_F(EngineTest, ReportsRunOnlyForLinesDialledWithTheLineChecksCredentials) {
  login();
  connect(kMode1Line);
  sim.loop.advance(4000);
  ASSERT_TRUE(s().connected);
  EXPECT_FALSE(m().statuscheck.enabled());
  EXPECT_FALSE(m().datecheck.enabled());
  sim.loop.advance(1000000);
  EXPECT_TRUE(service.requestsTo(kHeartbeat).empty());
  EXPECT_TRUE(service.requestsTo(kValidity).empty());
  m().btn_disconn.click();
}

TEST_F(EngineTest, AnAccountThatExpiresWhileTheLinkIsUpIsDisconnected) {
  login();
  connect(kCheckedLine);
  sim.loop.advance(4000);
  ASSERT_TRUE(s().connected);
  service.setFault(kValidity, server::Fault::answer("expire"));
  sim.loop.advance(900000);
  EXPECT_FALSE(s().connected);
  EXPECT_EQ(m().statuslabel.caption(), "已经断开");
  EXPECT_EQ(sim.ui.messages.back().text, "此帐户已过期，请及时充值后才能使用此功能");
  EXPECT_FALSE(m().datecheck.enabled());
  expectMachineRestored();
}

}  // namespace
}  // namespace zavik::testing
