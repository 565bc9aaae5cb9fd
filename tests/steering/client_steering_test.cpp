// Steering inside the composed client: the route arrays exist once the
// main window is created, the diagnostic buttons are wired, and closing the
// program takes back what the lock and the routes changed.
#include <gtest/gtest.h>

#include "app/client.h"
#include "steering/home_machine.h"
#include "support/scripted_login.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

TEST(ClientSteering, ArraysAtCreationAndEverythingBackAtExit) {
  testing::SimPlatform sim;
  testing::furnishHomeMachine(sim.iptables);
  const auto before = sim.iptables.routeTable();
  app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
  steering::TrafficSteering& steering = client.steering();
  EXPECT_FALSE(steering.plan().created());

  testing::scriptLogin(sim, "[华东]\n华东1=k5RelVVNUTRHcEJkVTFSNA==,98%,1,1\n");
  ASSERT_TRUE(client.start());
  sim.loop.advance(100);
  EXPECT_TRUE(steering.plan().created());
  EXPECT_EQ(client.app().session().dnsstate, "1");
  EXPECT_TRUE(client.app().mainWindow().btn_delroutes.onClick);

  auto& s = client.app().session();
  s.stoplocalcheck = "2";
  s.bypassip = "198.51.100.20";
  steering.prepareroutes([] { return std::string("203.0.113.9"); });
  EXPECT_NE(sim.iptables.routeTable(), before);

  client.app().closeMainWindow();
  EXPECT_EQ(sim.iptables.routeTable(), before);
  EXPECT_FALSE(s.defroutedeleted);
}

}  // namespace
}  // namespace zavik
