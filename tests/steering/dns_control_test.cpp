// DNS control on the simulated machine: what the TCP/IP NameServer values
// of the adapters hold after start, link-up, teardown and exit, and which
// adapter the VPN's client address picks.
#include "steering/dns_control.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim_adapter_dns.h"
#include "steering/home_machine.h"
#include "steering/recovery.h"
#include "steering/traffic_steering.h"
#include "support/sim_platform.h"

namespace zavik::steering {
namespace {

using testing::ipv4;

constexpr const char* kWifiName = "{F1A8D7C0-2E54-4B19-8C6D-73E0B5A2941F}";
constexpr const char* kWiredName = "{6C0E3A52-91B4-4D7E-A0F3-5B28C1D94E60}";
constexpr const char* kVpnName = "{9E2B4C31-7A05-4F6D-B8C2-3D1F0A6E5B47}";
constexpr const char* kGoogle = "8.8.8.8,8.8.4.4";
constexpr const char* kClient = "172.16.9.41";

platform::Adapter lanAdapter(const char* name, std::uint32_t ifIndex, std::vector<platform::AdapterAddress> addresses) {
  platform::Adapter a;
  a.name = name;
  a.description = "USB Ethernet";
  a.friendlyName = name;
  a.ifIndex = ifIndex;
  a.typeName = "ETHER";
  a.status = "Up";
  a.addresses = std::move(addresses);
  return a;
}

struct Dns : ::testing::Test {
  testing::SimPlatform sim;
  session::SessionState session;
  ui::MainWindow main{sim.loop};
  Context ctx{sim.platform, sim.ui, session, main};
  TrafficSteering steering{ctx};
  std::string clientAddress;

  void SetUp() override {
    testing::furnishHomeMachine(sim.iptables);
    // The wired adapter has a static list of its own that nobody may touch.
    sim.dns.configureStatic(kWiredName, "192.168.31.1");
    steering.attach();
    steering.loggedIn();
    steering.setClientAddress([this] { return clientAddress; });
  }
  void TearDown() override { steering.detach(); }

  std::optional<std::string> nameServer(const char* adapter) { return sim.dns.nameServer(adapter); }
  void linkUp() {
    clientAddress = kClient;
    sim.iptables.raiseVpnAdapter(ipv4(kClient));
    steering.applyroutes();
    steering.applydns();
  }
  void disconnect() {
    sim.iptables.dropVpnAdapter();
    clientAddress.clear();
    steering.clearroutes();
    steering.restoredns();
  }
};

// The Wi-Fi adapter owns the default route that sorts first: it is the
// local adapter, whatever list it has; the override goes on for the link
// and the start's value comes back at every teardown.
TEST_F(Dns, LocalAdapterOverriddenWhileLinkedAndPutBackAfter) {
  struct Case {
    const char* name;
    bool dhcp;
    const char* servers;
    const char* source;
    const char* afterDisconnect;
  };
  const Case cases[] = {
      {"static list", false, "10.20.0.1,114.114.114.114", "2", "10.20.0.1,114.114.114.114"},
      {"DHCP list", true, "10.20.0.254 223.5.5.5", "3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dhcp)
      sim.dns.configureDhcp(kWifiName, c.servers);
    else
      sim.dns.configureStatic(kWifiName, c.servers, "10.20.0.254");
    session.localadapter = session.localdns = session.localdnssource = session.dnsstate = "";
    session.selectdnsvalue = kGoogle;
    steering.mainWindowShown();
    EXPECT_EQ(session.dnsstate, "1");
    EXPECT_EQ(session.localadapter, kWifiName);
    EXPECT_EQ(session.localdns, c.servers);
    EXPECT_EQ(session.localdnssource, c.source);
    EXPECT_EQ(steering.plan().gwipdef, "10.20.0.254");

    for (int round = 0; round < 2; ++round) {
      linkUp();
      EXPECT_EQ(nameServer(kWifiName), kGoogle);
      EXPECT_EQ(nameServer(kVpnName), kGoogle);
      EXPECT_EQ(session.dnsstate, "2");
      // A second link-up report writes nothing more.
      const std::size_t entries = steering.changes().descriptions().size();
      steering.applydns();
      EXPECT_EQ(steering.changes().descriptions().size(), entries);

      disconnect();
      EXPECT_EQ(nameServer(kWifiName), c.afterDisconnect);
      EXPECT_EQ(session.dnsstate, "1");
      EXPECT_FALSE(steering.changes().holds(kDnsValues));
    }
    EXPECT_EQ(nameServer(kWiredName), "192.168.31.1");
  }
}

// The local adapter owns the default route the machine uses (the lowest
// metric), not the one whose gateway address sorts first.
TEST_F(Dns, TheLocalAdapterOwnsTheDefaultRouteWithTheLowestMetric) {
  sim.iptables.deleteRoute(testing::kWifiDefault);
  sim.iptables.addMachineRoute(testing::route("0.0.0.0", "0.0.0.0", "10.20.0.254", testing::kWifi, 4, 2, 600));
  sim.dns.configureStatic(kWifiName, "10.20.0.1");
  steering.mainWindowShown();
  EXPECT_EQ(steering.plan().gwipdef, "192.168.31.1");
  EXPECT_EQ(session.localadapter, kWiredName);
  EXPECT_EQ(session.localdns, "192.168.31.1");
}

TEST_F(Dns, ExitPutsTheValueBack) {
  sim.dns.configureStatic(kWifiName, "10.20.0.1");
  session.selectdnsvalue = "208.67.222.222,208.67.220.220";
  steering.mainWindowShown();
  linkUp();
  ASSERT_EQ(nameServer(kWifiName), "208.67.222.222,208.67.220.220");
  steering.beforeExit();
  EXPECT_EQ(nameServer(kWifiName), "10.20.0.1");
  EXPECT_EQ(session.dnsstate, "1");
}

TEST_F(Dns, OwnServersKeptWritesNothing) {
  sim.dns.configureDhcp(kWifiName, "10.20.0.254");
  steering.mainWindowShown();
  session.selectdnsvalue.clear();
  linkUp();
  disconnect();
  linkUp();
  EXPECT_EQ(session.dnsstate, "1");
  EXPECT_FALSE(steering.changes().holds(kDnsValues));
  EXPECT_EQ(nameServer(kWifiName), "");
  EXPECT_EQ(nameServer(kVpnName), std::nullopt);
}

TEST_F(Dns, ClearMarkerEmptiesTheValueAndUndoPutsItBack) {
  sim.dns.configureStatic(kWifiName, "10.20.0.1");
  steering.mainWindowShown();
  steering.dns().setlocaldns("aa");
  EXPECT_EQ(nameServer(kWifiName), "");
  EXPECT_EQ(session.dnsstate, "2");
  steering.dns().setlocaldns("");  // nothing
  EXPECT_EQ(steering.changes().descriptions().size(), 1u);
  steering.restoredns();
  EXPECT_EQ(nameServer(kWifiName), "10.20.0.1");
}

// A value another program set while the link was up (the user, a
// management tool) is the machine's own then: the teardown leaves it, and
// so does the next start after a run that died.
TEST_F(Dns, AValueChangedByAnotherProgramMeanwhileStays) {
  sim.dns.configureStatic(kWifiName, "10.20.0.1,114.114.114.114");
  session.selectdnsvalue = kGoogle;
  steering.mainWindowShown();
  linkUp();
  ASSERT_EQ(nameServer(kWifiName), kGoogle);
  sim.dns.configureStatic(kWifiName, "10.20.0.77");
  disconnect();
  EXPECT_EQ(nameServer(kWifiName), "10.20.0.77");
  EXPECT_TRUE(sim.log.contains("dns", "changed by another program"));
  EXPECT_TRUE(sim.journal.entries().empty());

  // The same after a crash: the journal knows what the client wrote.
  linkUp();
  std::optional<UndoRecord> dnsRecord;
  for (const auto& e : sim.journal.entries())
    if (const auto records = parseUndoRecords(e.text); records && records->front().kind == UndoRecord::Kind::SetNameServer)
      dnsRecord = records->front();
  ASSERT_TRUE(dnsRecord.has_value());
  EXPECT_EQ(dnsRecord->written, std::optional<std::string>(kGoogle));
  sim.dns.configureStatic(kWifiName, "10.20.0.78");
  const RecoveryResult result = recoverLeftovers(sim.journal, sim.iptables, sim.dns, sim.log);
  EXPECT_EQ(result.failed, 0u);
  EXPECT_EQ(nameServer(kWifiName), "10.20.0.78");
}

// Which adapter setvpndns writes: the one whose address row lists the
// client address itself (10.0.0.5 is not 10.0.0.50).
TEST_F(Dns, VpnAdapterByItsAddressRow) {
  struct Case {
    const char* name;
    std::vector<platform::Adapter> adapters;
    const char* client;
    const char* written;  // nullptr: no adapter written
  };
  const Case cases[] = {
      {"10.0.0.5 is not the earlier adapter's 10.0.0.50",
       {lanAdapter("{A0000000-0000-0000-0000-000000000050}", 0x30, {{ipv4("10.0.0.50"), ipv4("255.255.255.0")}}),
        lanAdapter("{B0000000-0000-0000-0000-000000000005}", 0x31, {{ipv4("10.0.0.5"), ipv4("255.255.255.255")}})},
       "10.0.0.5",
       "{B0000000-0000-0000-0000-000000000005}"},
      {"10.0.0.5 is not an earlier adapter's 110.0.0.5 either",
       {lanAdapter("{D0000000-0000-0000-0000-000000000110}", 0x33, {{ipv4("110.0.0.5"), ipv4("255.255.255.255")}}),
        lanAdapter("{B0000000-0000-0000-0000-000000000005}", 0x31, {{ipv4("10.0.0.5"), ipv4("255.255.255.255")}})},
       "10.0.0.5",
       "{B0000000-0000-0000-0000-000000000005}"},
      {"only an adapter with a longer address",
       {lanAdapter("{A0000000-0000-0000-0000-000000000050}", 0x30, {{ipv4("10.0.0.50"), ipv4("255.255.255.0")}})},
       "10.0.0.5",
       nullptr},
      {"the exact adapter when it comes first",
       {lanAdapter("{B0000000-0000-0000-0000-000000000005}", 0x31, {{ipv4("10.0.0.5"), ipv4("255.255.255.255")}}),
        lanAdapter("{A0000000-0000-0000-0000-000000000050}", 0x30, {{ipv4("10.0.0.50"), ipv4("255.255.255.0")}})},
       "10.0.0.5",
       "{B0000000-0000-0000-0000-000000000005}"},
      {"no adapter has the address",
       {lanAdapter("{A0000000-0000-0000-0000-000000000050}", 0x30, {{ipv4("10.0.0.50"), ipv4("255.255.255.0")}})},
       "10.9.9.9",
       nullptr},
      {"the client address is the adapter's second address",
       {lanAdapter("{C0000000-0000-0000-0000-00000000000C}", 0x32,
                   {{ipv4("192.168.77.2"), ipv4("255.255.255.0")}, {ipv4("10.0.0.5"), ipv4("255.255.255.255")}})},
       "10.0.0.5",
       "{C0000000-0000-0000-0000-00000000000C}"},
      {"no link: empty client address", {}, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SimPlatform machine;
    testing::furnishHomeMachine(machine.iptables);
    for (const platform::Adapter& a : c.adapters) machine.iptables.addAdapter(a);
    session::SessionState s;
    s.dnsstate = "1";
    RoutePlan plan;
    ChangeList changes(machine.log);
    DnsControl dns(machine.iptables, machine.dns, plan, changes, s, machine.log);
    dns.setvpndns(kGoogle, c.client);
    EXPECT_EQ(s.dnsstate, "2");
    EXPECT_EQ(changes.holds(kDnsValues), c.written != nullptr);
    for (const platform::Adapter& a : c.adapters)
      EXPECT_EQ(machine.dns.nameServer(a.name),
                c.written && a.name == c.written ? std::optional<std::string>(kGoogle) : std::nullopt)
          << a.name;
  }
}

TEST_F(Dns, NoGatewayFindsNoAdapter) {
  for (const platform::RouteRecord& r : sim.iptables.routeTable()) sim.iptables.deleteRoute(r);
  session.localdns = "";
  steering.mainWindowShown();
  EXPECT_EQ(session.dnsstate, "1");
  EXPECT_EQ(session.localadapter, "");
  EXPECT_EQ(session.localdns, "");
  // Without a local adapter nothing is written, not even the Interfaces key.
  session.selectdnsvalue = kGoogle;
  linkUp();
  EXPECT_EQ(nameServer(""), std::nullopt);
  EXPECT_EQ(nameServer(kVpnName), kGoogle);
  disconnect();
  EXPECT_EQ(session.dnsstate, "1");
}

// A refused write (no administrator rights) ends the override there:
// dnsstate stays "1", the VPN adapter is not written either.
TEST_F(Dns, RefusedWriteLeavesStateAlone) {
  sim.dns.configureStatic(kWifiName, "10.20.0.1");
  steering.mainWindowShown();
  sim.registry.setReadOnly(true);
  session.selectdnsvalue = kGoogle;
  linkUp();
  EXPECT_EQ(session.dnsstate, "1");
  EXPECT_EQ(nameServer(kWifiName), "10.20.0.1");
  EXPECT_EQ(nameServer(kVpnName), std::nullopt);
  EXPECT_FALSE(steering.changes().holds(kDnsValues));
}

}  // namespace
}  // namespace zavik::steering
