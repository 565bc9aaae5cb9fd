// The demo's simulated PC: its home network as the steering reads it, and
// the dial scripts of the demo catalogue's line servers, which must cover
// every line the demo service lists and show each outcome the tour needs.
#include "platform/sim/demo_machine.h"

#include <map>
#include <set>

#include "dialup/dialup_fixture.h"
#include "server/demo_data.h"

namespace zavik::testing {
namespace {

using platform::kDialConnected;
using platform::sim::ipv4;
using Script = platform::sim::SimDialUp::Script;

struct DemoMachineTest : DialUpTest {
  void SetUp() override { platform::sim::furnishDemoMachine(sim.iptables, sim.dns, sim.dialup); }
};

TEST_F(DemoMachineTest, EveryCatalogueLineHasItsOwnScriptAndNoScriptIsForAnUnknownServer) {
  std::set<std::string> catalogue;
  for (const auto& line : server::demoLines()) catalogue.insert(line.address);
  std::set<std::string> scripted;
  std::set<std::uint32_t> clientAddresses;
  for (const auto& line : platform::sim::demoLineScripts()) {
    SCOPED_TRACE(line.server);
    EXPECT_TRUE(scripted.insert(line.server).second) << "scripted twice";
    EXPECT_TRUE(catalogue.count(line.server)) << "not a demo line";
    if (line.script.kind == Script::Kind::Connect) {
      EXPECT_TRUE(clientAddresses.insert(line.script.clientAddress).second) << "client address shared";
      EXPECT_GE(line.script.afterMs, 2000);
      EXPECT_LE(line.script.afterMs, 4000);
      // The traffic line counts up within one 4-second tick.
      EXPECT_GE(line.script.sentPerSecond, 1000u);
      EXPECT_GT(line.script.receivedPerSecond, line.script.sentPerSecond);
    }
  }
  EXPECT_EQ(scripted, catalogue);
}

// One dial per outcome the demo offers, on the virtual clock.
TEST_F(DemoMachineTest, DemoLinesConnectRefuseOrNeverSettleAsScripted) {
  struct Row {
    const char* server;
    int stateAt5s;
    bool adapter;
  };
  const Row rows[] = {
      {"127.0.0.11", kDialConnected, true},
      {"127.0.0.14", 691, false},
      {"127.0.0.33", platform::kDialAuthenticate, false},
      {"127.0.0.22", kDialConnected, true},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.server);
    const auto handle = dialServer(row.server, "entry" + std::to_string(n++));
    sim.loop.advance(5000);
    EXPECT_EQ(dialup.queryState(handle), row.stateAt5s);
    EXPECT_EQ(anyVpnAdapter(), row.adapter);
    if (row.adapter) {
      // Traffic counts up while the link is up.
      const auto before = dialup.traffic(handle);
      sim.loop.advance(4000);
      const auto after = dialup.traffic(handle);
      EXPECT_GT(after.bytesSent, before.bytesSent);
      EXPECT_GT(after.bytesReceived, before.bytesReceived);
    }
    dialup.hangUp(handle, 3000, false);
    EXPECT_FALSE(anyVpnAdapter());
  }

  // The unsettled dial is still dialling a minute later.
  const auto stuck = dialServer("127.0.0.33", "stuck");
  sim.loop.advance(60000);
  EXPECT_LT(dialup.queryState(stuck), 600);
}

TEST_F(DemoMachineTest, TheHomeNetworkHasOneWiredAdapterWithItsRoutesAndDhcpDns) {
  const auto adapters = sim.iptables.adapters().rows;
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters[0].name, platform::sim::kDemoAdapterName);
  EXPECT_EQ(adapters[0].firstGateway, ipv4(platform::sim::kDemoGateway));

  // The default route goes to the gateway through the wired adapter; the
  // home network is on-link.
  int defaults = 0;
  bool onLink = false;
  for (const auto& r : sim.iptables.routeTable()) {
    if (r.destination == 0 && r.mask == 0) {
      ++defaults;
      EXPECT_EQ(r.nextHop, ipv4(platform::sim::kDemoGateway));
      EXPECT_EQ(r.ifIndex, platform::sim::kDemoAdapterIfIndex);
    }
    if (r.destination == ipv4("192.168.1.0") && r.mask == ipv4("255.255.255.0")) {
      onLink = r.type == 3 && r.ifIndex == platform::sim::kDemoAdapterIfIndex;
    }
  }
  EXPECT_EQ(defaults, 1);
  EXPECT_TRUE(onLink);

  // DHCP's servers, no static list of its own.
  const auto dns = sim.dns.read(platform::sim::kDemoAdapterName);
  ASSERT_TRUE(dns);
  EXPECT_TRUE(dns->nameServer.empty());
  EXPECT_NE(dns->dhcpNameServer.find("192.168.1.1"), std::string::npos);
}

}  // namespace
}  // namespace zavik::testing
