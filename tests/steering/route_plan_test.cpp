// The route plan filled from the route list and the machine's tables.
#include "steering/route_plan.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/sim/virtual_event_loop.h"
#include "steering/home_machine.h"

namespace zavik::steering {
namespace {

using platform::sim::SimIpTables;

constexpr const char* kRouteList =
    "[全部游戏]\n"
    "a=1.0.0.0|255.0.0.0\n"
    "[GameA]\n"
    "1=58.217.0.0|255.255.0.0\n"
    "2=\n"
    "3=183.60.0.0|255.255.255.0|x\n"
    "4=|255.255.0.0\n"
    "5=|101.226.0.0||255.255.0.0\n"
    "[GameB]\n"
    "first=\n"
    "second=121.9.0.0|255.255.0.0\n"
    "[global]\n"
    "g=2.0.0.0|255.0.0.0\n";

struct Plan : ::testing::Test {
  RoutePlan plan;
  session::SessionState session;
  SimIpTables tables;
  std::string clientAddress = "172.16.9.41";
  ClientAddress link = [this] { return clientAddress; };

  void SetUp() override {
    plan.create();
    session.langmode = 1;
    session.routelistini = util::IniDocument::parse(kRouteList);
  }
  std::size_t filled(const Tmyrouters& list) const {
    std::size_t n = 0;
    for (const Tmyrouter& r : list) n += !r.destionation.empty();
    return n;
  }
};

TEST_F(Plan, SixArraysOfExactly20000EmptyEntries) {
  for (const Tmyrouters* list : {&plan.routerlist, &plan.routerlist2, &plan.routerlistdef, &plan.routerlistdef2,
                                 &plan.routerlistip, &plan.routerlistdns}) {
    EXPECT_EQ(list->size(), 20000u);
    EXPECT_EQ(filled(*list), 0u);
  }
  // Before creation nothing is written anywhere.
  RoutePlan unsized;
  unsized.makelineiproute("203.0.113.9");
  unsized.loadgameroutes("GameA", session, link);
  EXPECT_TRUE(unsized.routerlistip.empty());
  EXPECT_TRUE(unsized.routerlist.empty());
}

TEST_F(Plan, GameRoutesFollowTheKeysAndTheFieldShift) {
  plan.loadgameroutes("GameA", session, link);
  EXPECT_EQ(plan.routerlist[0], (Tmyrouter{"58.217.0.0", "255.255.0.0", "172.16.9.41"}));
  EXPECT_TRUE(plan.routerlist[1].destionation.empty());  // empty value
  EXPECT_EQ(plan.routerlist[2], (Tmyrouter{"183.60.0.0", "255.255.255.0", "172.16.9.41"}));  // x ignored
  EXPECT_TRUE(plan.routerlist[3].destionation.empty());  // the mask moved to field 1: one field left
  // Dropped empty pieces shift the mask forward into field 2.
  EXPECT_EQ(plan.routerlist[4], (Tmyrouter{"101.226.0.0", "255.255.0.0", "172.16.9.41"}));
  EXPECT_EQ(filled(plan.routerlist), 3u);

  // A second plan leaves nothing of the first.
  plan.loadgameroutes("GameB", session, link);
  EXPECT_TRUE(plan.routerlist[0].destionation.empty());
  EXPECT_EQ(plan.routerlist[1].destionation, "121.9.0.0");
  EXPECT_EQ(filled(plan.routerlist), 1u);
}

TEST_F(Plan, TheAllGamesSectionLoadsNothing) {
  struct Case {
    const char* name;
    int langmode;
    const char* section;
    std::size_t filled;
  } cases[] = {
      {"English global", 2, "global", 0},
      {"Traditional, written in Simplified", 3, "全部游戏", 0},
      // Only the language's own name of the entry counts.
      {"global outside English", 1, "global", 1},
      {"English, another game", 2, "GameB", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plan.loadgameroutes("GameA", session, link);  // something to clear
    session.langmode = c.langmode;
    plan.loadgameroutes(c.section, session, link);
    EXPECT_EQ(filled(plan.routerlist), c.filled);
  }
}

TEST_F(Plan, GameRoutesWithoutALinkOrRouteListOrSection) {
  // No link information: the gateway is empty; a source that fails is no link.
  const ClientAddress failing = []() -> std::string { throw std::runtime_error("no projection"); };
  for (const ClientAddress& source : {ClientAddress{}, failing}) {
    plan.loadgameroutes("GameA", session, source);
    EXPECT_EQ(plan.routerlist[0], (Tmyrouter{"58.217.0.0", "255.255.0.0", ""}));
  }
  // An empty section name changes nothing at all.
  plan.loadgameroutes("", session, link);
  EXPECT_EQ(plan.routerlist[0].destionation, "58.217.0.0");
  // No route list (the service switched game routes off), or an unknown section.
  plan.loadgameroutes("Nowhere", session, link);
  EXPECT_EQ(filled(plan.routerlist), 0u);
  session.routelistini.reset();
  plan.loadgameroutes("GameA", session, link);
  EXPECT_EQ(filled(plan.routerlist), 0u);
}

TEST_F(Plan, TheLocalGatewayIsTheDefaultRouteTheMachineUses) {
  testing::furnishHomeMachine(tables);
  session.bypassip = "198.51.100.20";
  plan.makeserverroute(tables, session.bypassip);
  // The Wi-Fi default route has the lowest metric; its gateway's ARP entry gives 0x12.
  EXPECT_EQ(plan.routerlist2[0], (Tmyrouter{"198.51.100.20", "255.255.255.255", "10.20.0.254"}));
  EXPECT_EQ(plan.routergwdef, "10.20.0.254");
  EXPECT_EQ(plan.ifindexdef, 0x12);

  plan.makedefroute(tables);
  EXPECT_EQ(plan.routerlistdef[0], (Tmyrouter{"0.0.0.0", "0.0.0.0", "10.20.0.254"}));
  plan.makedefroute2();
  EXPECT_EQ(plan.routerlistdef2[0], (Tmyrouter{"0.0.0.0", "0.0.0.0", "10.20.0.254"}));
}

// Not the first default route in address order: the one with the lowest
// metric (Ethernet at 100 over Wi-Fi at 600, whose gateway address is the
// lower one); blackhole and unreachable default routes carry nothing.
TEST_F(Plan, TheLowestMetricWinsOverTheAddressOrder) {
  testing::furnishHomeMachine(tables);
  tables.deleteRoute(testing::kWifiDefault);
  tables.deleteRoute(testing::kWiredDefault);
  tables.addMachineRoute(testing::route("0.0.0.0", "0.0.0.0", "10.20.0.254", testing::kWifi, 4, 2, 600));
  tables.addMachineRoute(testing::route("0.0.0.0", "0.0.0.0", "192.168.31.1", testing::kWired, 4, 3, 100));
  tables.addMachineRoute(testing::route("0.0.0.0", "0.0.0.0", "0.0.0.0", 1, 2, 3, 1));  // a blackhole
  plan.makeserverroute(tables, "198.51.100.20");
  EXPECT_EQ(plan.routergwdef, "192.168.31.1");
  EXPECT_EQ(plan.ifindexdef, 0x0b);
  EXPECT_EQ(plan.routerlist2[0], (Tmyrouter{"198.51.100.20", "255.255.255.255", "192.168.31.1"}));

  // The lock deleted the default routes: the first row is a connected
  // route now, no gateway. The gateway last found stays.
  for (const platform::RouteRecord& r : tables.routeTable())
    if (r.destination == 0) tables.deleteRoute(r);
  plan.makeserverroute(tables, "198.51.100.20");
  EXPECT_EQ(plan.routergwdef, "192.168.31.1");
  EXPECT_EQ(plan.ifindexdef, 0x0b);
  EXPECT_EQ(plan.routerlist2[0].gateway, "192.168.31.1");
}

TEST_F(Plan, AMachineWithoutADefaultRouteOrArpEntry) {
  // No default route: no gateway (the first row, a connected route, is none).
  platform::Adapter lan;
  lan.name = "{A}";
  lan.ifIndex = 7;
  lan.addresses = {{testing::ipv4("192.0.2.8"), testing::ipv4("255.255.255.0")}};
  tables.addAdapter(lan);
  tables.addMachineRoute(testing::route("192.0.2.0", "255.255.255.0", "192.0.2.8", 7, 3, 2, 10));
  plan.makedefroute(tables);
  EXPECT_EQ(plan.routergwdef, "");
  EXPECT_EQ(plan.ifindexdef, kNoInterface);
  // A default route whose gateway has no ARP entry.
  tables.addMachineRoute(testing::route("0.0.0.0", "0.0.0.0", "192.0.2.1", 7, 4, 2, 10));
  plan.makedefroute(tables);
  EXPECT_EQ(plan.routergwdef, "192.0.2.1");
  EXPECT_EQ(plan.ifindexdef, kNoInterface);

  // A machine without any route, and no gateway found before.
  SimIpTables bare;
  RoutePlan fresh;
  fresh.create();
  fresh.makeserverroute(bare, "198.51.100.20");
  EXPECT_EQ(fresh.routergwdef, "");
  EXPECT_EQ(fresh.ifindexdef, kNoInterface);
  EXPECT_EQ(fresh.routerlist2[0].gateway, "");
}

TEST_F(Plan, DnsHostRoutesFromTheLocalList) {
  plan.routergwdef = "192.168.31.1";
  struct Case {
    const char* name;
    const char* localdns;
    const char* dns1;
    const char* dns2;
  } cases[] = {
      {"two static servers", "192.168.31.1,8.8.4.4", "192.168.31.1", "8.8.4.4"},
      {"one server", "223.5.5.5", "223.5.5.5", ""},
      {"DHCP list with blanks", "10.20.0.254 10.20.0.253", "10.20.0.254", "10.20.0.253"},
      {"empty keeps the previous pair", "", "10.20.0.254", "10.20.0.253"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.localdns = c.localdns;
    plan.makednsroutes(session);
    EXPECT_EQ(session.localdns1, c.dns1);
    EXPECT_EQ(session.localdns2, c.dns2);
    EXPECT_EQ(plan.routerlistdns[0], (Tmyrouter{c.dns1, "255.255.255.255", "192.168.31.1"}));
    EXPECT_EQ(plan.routerlistdns[1].destionation, c.dns2);
  }
}

TEST_F(Plan, LineServerHostRoute) {
  plan.routergwdef = "10.20.0.254";
  plan.makelineiproute("203.0.113.9");
  EXPECT_EQ(plan.routerlistip[0], (Tmyrouter{"203.0.113.9", "255.255.255.255", "10.20.0.254"}));
  plan.makelineiproute("");  // the name did not resolve
  EXPECT_EQ(filled(plan.routerlistip), 0u);
}

TEST(SteeringMode, GameOnlyNeedsAGameAndTheGamePage) {
  platform::sim::VirtualEventLoop loop;
  ui::MainWindow m(loop);
  m.routetype.setItems({"全部游戏", "GameA"});
  struct Case {
    int item;
    int page;
    bool gameonly;
  } cases[] = {{0, 0, false}, {1, 0, true}, {1, 1, false}, {0, 1, false}, {-1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + " on page " + std::to_string(c.page));
    m.routetype.setItemIndex(c.item);
    m.sPageControl1.setActivePage(c.page);
    EXPECT_EQ(gameonlymode(m), c.gameonly);
  }
}

}  // namespace
}  // namespace zavik::steering
