// The route steps on the two-adapter machine: what each connect, link-up,
// disconnect and exit leaves in the route table and in the flags, with the
// local-network lock on and off, and that the machine's own routes come
// out of every teardown exactly as they went in.
#include "steering/traffic_steering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "steering/home_machine.h"
#include "support/sim_platform.h"

namespace zavik::steering {
namespace {

using platform::RouteRecord;
using testing::ipv4;
using testing::kOwnGameRoute;
using testing::kWifi;
using testing::kWifiDefault;
using testing::kWiredDefault;

constexpr const char* kRouteList =
    "[全部游戏]\n"
    "a=1.0.0.0|255.0.0.0\n"
    "[GameA]\n"
    "1=58.217.0.0|255.255.0.0\n"
    "2=\n"
    "3=183.60.0.0|255.255.255.0\n"
    "[GameB]\n"
    "first=\n"
    "second=121.9.0.0|255.255.0.0\n";

constexpr const char* kClient = "172.16.9.41";
constexpr const char* kLineServer = "203.0.113.9";

struct Steps : ::testing::Test {
  testing::SimPlatform sim;
  session::SessionState session;
  ui::MainWindow main{sim.loop};
  Context ctx{sim.platform, sim.ui, session, main};
  TrafficSteering steering{ctx};
  platform::sim::SimIpTables& tables = sim.iptables;
  std::vector<RouteRecord> before;
  std::string clientAddress;
  int resolutions = 0;

  void SetUp() override {
    testing::furnishHomeMachine(tables);
    before = tables.routeTable();
    session.langmode = 1;
    session.routelistini = util::IniDocument::parse(kRouteList);
    main.routetype.setItems(session.routelistini->sectionNames());
    main.routetype.setItemIndex(0);
    session.bypassip = "198.51.100.20";
    session.localdns = "192.168.31.1,8.8.4.4";
    session.stoplocalcheck = "1";
    steering.attach();
    steering.loggedIn();
    steering.setClientAddress([this] { return clientAddress; });
  }
  void TearDown() override { steering.detach(); }

  void connect() {
    steering.prepareroutes([this] {
      ++resolutions;
      return std::string(kLineServer);
    });
  }
  std::uint32_t linkUp() {
    clientAddress = kClient;
    const std::uint32_t vpn = tables.raiseVpnAdapter(ipv4(kClient));
    steering.applyroutes();
    return vpn;
  }
  // The link goes down first, then the teardown runs (as a hang-up does).
  void disconnect() {
    tables.dropVpnAdapter();
    clientAddress.clear();
    steering.clearroutes();
  }
  std::string flags() const {
    return std::string("game=") + (session.gamerouteset ? "1" : "0") + " server=" +
           (session.serverrouteset ? "1" : "0") + " def=" + (session.defroutedeleted ? "1" : "0") +
           " line=" + (session.lineiprouteset ? "1" : "0") + " dns=" + (session.dnsrouteset ? "1" : "0");
  }
  // Routes in the table now that were not there before, as "destination via next hop @interface".
  std::vector<std::string> added() const {
    std::vector<std::string> out;
    for (const RouteRecord& r : tables.routeTable())
      if (std::find(before.begin(), before.end(), r) == before.end())
        out.push_back(platform::sim::dottedIpv4(r.destination) + " via " + platform::sim::dottedIpv4(r.nextHop) +
                      " @" + std::to_string(r.ifIndex));
    return out;
  }
  bool hasDefaultRoute() const {
    const auto rows = tables.routeTable();
    return std::any_of(rows.begin(), rows.end(), [](const RouteRecord& r) { return r.destination == 0; });
  }
  using Names = std::vector<std::string>;
};

TEST_F(Steps, AllTrafficWithoutTheLock) {
  connect();
  EXPECT_EQ(flags(), "game=0 server=1 def=0 line=0 dns=0");
  // The bypass host keeps the local default gateway (Wi-Fi's, found by ARP).
  EXPECT_EQ(added(), (Names{"198.51.100.20 via 10.20.0.254 @18"}));
  const RouteRecord bypass = tables.changes().back().route;
  EXPECT_EQ(bypass.type, kWifiDefault.type);  // type and protocol of the template route
  EXPECT_EQ(bypass.protocol, kWifiDefault.protocol);
  EXPECT_EQ(bypass.metric, kWifiDefault.metric);

  linkUp();
  EXPECT_EQ(flags(), "game=0 server=1 def=0 line=0 dns=0");
  disconnect();
  connect();  // the bypass route is installed once
  EXPECT_EQ(added().size(), 1u);
  EXPECT_EQ(flags(), "game=0 server=1 def=0 line=0 dns=0");

  steering.exitroutes();
  EXPECT_EQ(tables.routeTable(), before);
  EXPECT_EQ(resolutions, 0);  // without the lock the line server is never resolved
}

TEST_F(Steps, GameOnlyWithoutTheLock) {
  main.routetype.setItemIndex(1);  // GameA
  connect();
  EXPECT_EQ(flags(), "game=0 server=0 def=0 line=0 dns=0");
  EXPECT_TRUE(added().empty());

  const std::uint32_t vpn = linkUp();
  EXPECT_EQ(flags(), "game=1 server=0 def=0 line=0 dns=0");
  const std::string at = " @" + std::to_string(vpn);
  EXPECT_EQ(added(), (Names{"58.217.0.0 via 172.16.9.41" + at, "183.60.0.0 via 172.16.9.41" + at}));
  steering.applyroutes();  // a second link-up report installs nothing more
  EXPECT_EQ(added().size(), 2u);

  disconnect();
  EXPECT_EQ(flags(), "game=0 server=0 def=0 line=0 dns=0");
  EXPECT_EQ(tables.routeTable(), before);
  // Routes that left with the adapter count as removed: no failure logged.
  EXPECT_FALSE(sim.log.contains("machine", "could not undo"));
}

TEST_F(Steps, TheAllTrafficPageWinsOverAChosenGame) {
  main.routetype.setItemIndex(1);
  main.sPageControl1.setActivePage(1);
  connect();
  linkUp();
  EXPECT_EQ(flags(), "game=0 server=1 def=0 line=0 dns=0");
}

TEST_F(Steps, TheLockRemovesEveryDefaultRouteAndPutsEachBackExactly) {
  session.stoplocalcheck = "2";
  main.routetype.setItemIndex(1);
  connect();
  EXPECT_EQ(flags(), "game=0 server=0 def=1 line=1 dns=1");
  EXPECT_FALSE(hasDefaultRoute());  // both adapters' default routes
  EXPECT_EQ(resolutions, 1);
  // Host routes to the DNS servers and the line server through the local gateway.
  EXPECT_EQ(added(), (Names{"8.8.4.4 via 10.20.0.254 @18", "192.168.31.1 via 10.20.0.254 @18",
                            "203.0.113.9 via 10.20.0.254 @18"}));

  linkUp();
  EXPECT_EQ(flags(), "game=1 server=0 def=1 line=1 dns=1");
  disconnect();
  // Disconnected under the lock: no default route, no host routes.
  EXPECT_EQ(flags(), "game=0 server=0 def=1 line=0 dns=0");
  EXPECT_FALSE(hasDefaultRoute());
  EXPECT_TRUE(added().empty());

  connect();  // the next connect re-adds only the host routes
  EXPECT_EQ(flags(), "game=0 server=0 def=1 line=1 dns=1");
  EXPECT_EQ(added().size(), 3u);
  EXPECT_FALSE(hasDefaultRoute());
  EXPECT_EQ(resolutions, 2);

  linkUp();
  steering.exitroutes();
  EXPECT_FALSE(session.defroutedeleted);
  // Both default routes are back with every field (metrics, protocols,
  // interfaces), and nothing of the client's is left.
  EXPECT_TRUE(tables.holds(kWiredDefault));
  EXPECT_TRUE(tables.holds(kWifiDefault));
  tables.dropVpnAdapter();
  EXPECT_EQ(tables.routeTable(), before);
}

// Another VPN's pair (0.0.0.0/1 and 128.0.0.0/1 on its adapter) is no
// default route: the lock deletes routes to 0.0.0.0 with mask 0.0.0.0 only.
TEST_F(Steps, TheLockLeavesAnotherVpnsHalfRoutesAlone) {
  platform::Adapter other;
  other.name = "{0D2C6B1E-5A47-4F93-9E08-C1B7A3D5F260}";
  other.ifIndex = 0x2a;
  other.typeName = "PPP";
  other.status = "Up";
  other.addresses = {{ipv4("100.96.4.7"), ipv4("255.255.255.255")}};
  tables.addAdapter(other);
  const RouteRecord lowHalf = testing::route("0.0.0.0", "128.0.0.0", "100.96.4.7", 0x2a, 3, 3, 5);
  const RouteRecord highHalf = testing::route("128.0.0.0", "128.0.0.0", "100.96.4.7", 0x2a, 3, 3, 5);
  tables.addMachineRoute(lowHalf);
  tables.addMachineRoute(highHalf);
  before = tables.routeTable();

  session.stoplocalcheck = "2";
  connect();
  EXPECT_FALSE(tables.holds(kWiredDefault));
  EXPECT_FALSE(tables.holds(kWifiDefault));
  EXPECT_TRUE(tables.holds(lowHalf));
  EXPECT_TRUE(tables.holds(highHalf));
  steering.exitroutes();
  EXPECT_EQ(tables.routeTable(), before);
}

TEST_F(Steps, SwitchingTheLockOffPutsTheDefaultRoutesBackAtTheNextConnect) {
  session.stoplocalcheck = "2";
  connect();
  linkUp();
  disconnect();
  EXPECT_FALSE(hasDefaultRoute());

  session.stoplocalcheck = "1";
  connect();
  EXPECT_EQ(flags(), "game=0 server=1 def=0 line=0 dns=0");
  EXPECT_TRUE(tables.holds(kWiredDefault));
  EXPECT_TRUE(tables.holds(kWifiDefault));
  steering.exitroutes();
  EXPECT_EQ(tables.routeTable(), before);
}

// IPv6 cannot go around a tunnel that carries IPv4 only: blocked while the
// lock or an all-traffic link is in force, unless the link carries IPv6.
TEST_F(Steps, Ipv6IsBlockedWhileTheLockOrAnAllTrafficLinkIsInForce) {
  // All traffic, no lock: from link-up to teardown.
  connect();
  EXPECT_FALSE(tables.ipv6Blocked());
  linkUp();
  EXPECT_TRUE(tables.ipv6Blocked());
  EXPECT_TRUE(steering.changes().holds(kIpv6Block));
  disconnect();
  EXPECT_FALSE(tables.ipv6Blocked());

  // A link that carries IPv6 takes it.
  connect();
  clientAddress = kClient;
  tables.giveIpv6(tables.raiseVpnAdapter(ipv4(kClient)));
  steering.applyroutes();
  EXPECT_FALSE(tables.ipv6Blocked());
  disconnect();

  // The lock: from its connect until it is switched off, links or not.
  session.stoplocalcheck = "2";
  main.routetype.setItemIndex(1);
  connect();
  EXPECT_TRUE(tables.ipv6Blocked());
  linkUp();
  disconnect();
  EXPECT_TRUE(tables.ipv6Blocked());
  session.stoplocalcheck = "1";
  connect();
  EXPECT_FALSE(tables.ipv6Blocked());
  session.stoplocalcheck = "2";
  connect();
  EXPECT_TRUE(tables.ipv6Blocked());
  steering.exitroutes();
  EXPECT_FALSE(tables.ipv6Blocked());
  EXPECT_TRUE(sim.journal.entries().empty());
}

TEST_F(Steps, ARouteOfTheMachineToAGameDestinationStays) {
  main.routetype.setItemIndex(1);  // GameA holds 58.217.0.0/16, which the machine routes itself
  connect();
  linkUp();
  EXPECT_EQ(added().size(), 2u);
  // Torn down while the adapter is still there: the client's own route to
  // 58.217.0.0 goes, the machine's stays.
  steering.clearroutes();
  EXPECT_TRUE(tables.holds(kOwnGameRoute));
  EXPECT_TRUE(added().empty());
  // The diagnostic delete button does no more.
  steering.btn_addroutesClick();
  EXPECT_EQ(added().size(), 2u);
  steering.btn_delroutesClick();
  EXPECT_TRUE(tables.holds(kOwnGameRoute));
  EXPECT_TRUE(added().empty());
}

TEST_F(Steps, AnEmptyFirstKeyInstallsNoGameRoute) {
  main.routetype.setItemIndex(2);  // GameB: the first key is empty, the second is not
  connect();
  linkUp();
  EXPECT_TRUE(added().empty());
  EXPECT_EQ(steering.plan().routerlist[1].destionation, "121.9.0.0");
  EXPECT_TRUE(session.gamerouteset);  // the step ran; there was nothing to install
}

TEST_F(Steps, LookupAFindsTheInterfaceOwningTheClientAddress) {
  main.routetype.setItemIndex(1);
  // The link's address is known but no adapter owns it (yet): the routes
  // name an interface that does not exist and the system refuses them.
  clientAddress = kClient;
  steering.plan().loadgameroutes("GameA", session, [] { return std::string(kClient); });
  EXPECT_EQ(steering.routes().gameinterface(), kNoGameInterface);
  steering.routes().addgameroutes();
  EXPECT_TRUE(added().empty());
  EXPECT_FALSE(steering.changes().holds(kGameRoutes));
  EXPECT_TRUE(sim.log.contains("machine", "could not apply: game routes"));

  const std::uint32_t vpn = tables.raiseVpnAdapter(ipv4(kClient));
  EXPECT_EQ(steering.routes().gameinterface(), vpn);
  // A plan whose gateway is no address of the machine at all.
  steering.plan().routerlist[0].gateway = "172.16.9.4";
  EXPECT_EQ(steering.routes().gameinterface(), kNoGameInterface);
}

TEST_F(Steps, LookupBFindsTheGatewaysArpEntry) {
  steering.plan().makeserverroute(tables, session.bypassip);
  EXPECT_EQ(steering.routes().serverinterface(), kWifi);
  // Another gateway with no ARP entry.
  steering.plan().routerlist2[0].gateway = "10.20.0.253";
  EXPECT_EQ(steering.routes().serverinterface(), static_cast<std::uint32_t>(kNoInterface));
  steering.routes().addserverroute();
  EXPECT_TRUE(added().empty());
}

TEST_F(Steps, WithoutTheTableFunctionsEveryStepRunsAndChangesNothing) {
  tables.available = false;
  session.stoplocalcheck = "2";
  main.routetype.setItemIndex(1);
  connect();
  linkUp();
  EXPECT_EQ(flags(), "game=1 server=0 def=1 line=1 dns=1");
  disconnect();
  steering.exitroutes();
  tables.available = true;
  EXPECT_EQ(tables.routeTable(), before);
  EXPECT_TRUE(tables.changes().empty());
}

TEST_F(Steps, AFullGameRouteSetGoesInAndOut) {
  std::string text = "[all]\n[Big]\n";
  for (int i = 0; i < 20000; ++i)
    text += std::to_string(i) + "=" + std::to_string(20 + i / 256) + "." + std::to_string(i % 256) +
            ".0.0|255.255.0.0\n";
  session.routelistini = util::IniDocument::parse(text);
  main.routetype.setItems(session.routelistini->sectionNames());
  main.routetype.setItemIndex(1);
  connect();
  linkUp();
  EXPECT_EQ(added().size(), 20000u);
  steering.clearroutes();
  EXPECT_EQ(tables.routeTable().size(), before.size());
}

TEST_F(Steps, TheDiagnosticButtonsAreHiddenAndListTheAdapters) {
  for (ui::Button* b : {&main.btn_addroutes, &main.btn_delroutes, &main.btn_adapters}) {
    EXPECT_FALSE(b->visible());
    EXPECT_TRUE(b->onClick);
  }
  EXPECT_EQ(main.btn_addroutes.caption(), "加载路由表");
  EXPECT_EQ(main.btn_delroutes.caption(), "删除路由表");
  EXPECT_EQ(main.btn_adapters.caption(), "查看网卡");
  main.btn_adapters.onClick();
  ASSERT_EQ(sim.ui.messages.size(), 8u);  // one per adapter row
  EXPECT_EQ(sim.ui.messages[0].text, "{6C0E3A52-91B4-4D7E-A0F3-5B28C1D94E60}");
  EXPECT_EQ(sim.ui.messages[1].text, "0000000b");
  EXPECT_EQ(sim.ui.messages[3].text, "  ");

  steering.detach();
  EXPECT_FALSE(main.btn_adapters.onClick);
}

}  // namespace
}  // namespace zavik::steering
