// The rtnetlink IP-table backend against the real kernel, inside a network
// namespace of the test's own with a veth pair: nothing here touches the
// machine's tables and no packet is sent.
#include "platform/posix/netlink_ip_tables.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "steering/mac_address.h"
#include "support/netns.h"

namespace zavik::platform::posix {
namespace {

std::uint32_t ip4(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

std::string dotted(std::uint32_t address) {
  char buf[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

RouteRecord route(const char* destination, const char* mask, const char* nextHop, std::uint32_t ifIndex) {
  RouteRecord r;
  r.destination = ip4(destination);
  r.mask = ip4(mask);
  r.nextHop = ip4(nextHop);
  r.ifIndex = ifIndex;
  r.type = 3;
  r.protocol = 3;
  r.metric = {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  return r;
}

// A namespace with the veth pair v0 (198.18.7.1/24, up) and v1
// (198.19.3.1/24, up), and the backend opened inside it.
class NetlinkTablesTest : public ::testing::Test {
 protected:
  // Skips the test when the namespace cannot be made. The backend is built and loaded inside
  // ns.enter, while every later tables-> call in the tests runs outside it and is checked against
  // the namespace's own routes.
  void SetUp() override {
    if (!ns.skipReason().empty()) GTEST_SKIP() << ns.skipReason();
    // v0 gets a fixed MAC so that the adapter test and the physical-address test can compare its
    // bytes. The two ends of the veth pair each carry their own subnet.
    for (const char* step : {"link add v0 type veth peer name v1", "link set v0 address 02:11:22:33:44:55",
                             "addr add 198.18.7.1/24 dev v0", "addr add 198.19.3.1/24 dev v1", "link set v0 up",
                             "link set v1 up"})
      ASSERT_TRUE(ns.ip(step)) << step;
    bool loaded = false;
    const std::string reason = ns.enter([&] {
      tables = std::make_unique<NetlinkIpTables>();
      loaded = tables->load();
    });
    // A non-empty reason means the lambda never ran inside the namespace, which counts as a skip;
    // a load that ran and failed is a test failure.
    if (!reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(loaded);
    v0 = linkIndex("v0");
    v1 = linkIndex("v1");
    ASSERT_NE(v0, 0u);
    ASSERT_NE(v1, 0u);
  }

  // "ip -o link show v0" begins with the index and a colon ("7: v0@v1: ..."), and atoi reads only
  // those leading digits. A missing link gives 0, which SetUp's asserts rule out.
  std::uint32_t linkIndex(const std::string& link) {
    return static_cast<std::uint32_t>(std::atoi(ns.ipOutput("-o link show " + link).c_str()));
  }
  std::string routeShow(const std::string& args = "") { return ns.ipOutput("route show " + args); }

  // Returns the first row whose destination and mask both match exactly, or nullptr. The pointer
  // points into the caller's vector and is valid only while that vector lives.
  const RouteRecord* find(const std::vector<RouteRecord>& rows, const char* destination, const char* mask) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const RouteRecord& r) {
      return r.destination == ip4(destination) && r.mask == ip4(mask);
    });
    return it == rows.end() ? nullptr : &*it;
  }

  testing::NamedNetns ns{"zvrt"};
  std::unique_ptr<NetlinkIpTables> tables;
  std::uint32_t v0 = 0, v1 = 0;
};

TEST_F(NetlinkTablesTest, RouteTableIsSortedAndRendersTheKernelsRoutes) {
  ASSERT_TRUE(ns.ip("route add default via 198.18.7.254 dev v0 proto static metric 50"));
  ASSERT_TRUE(ns.ip("route add blackhole 192.0.2.0/24"));
  ASSERT_TRUE(ns.ip("route add 198.51.100.0/24 via 198.19.3.9 table 100"));  // not the main table

  // Only the main table is read: the table-100 route is missing from the expected list. Rows come
  // ordered by destination here, with the default route first.
  const auto read = tables->routes();
  ASSERT_TRUE(read.ok()) << read.errorText;
  std::vector<std::string> order;
  for (const auto& r : read.rows) order.push_back(dotted(r.destination) + "/" + dotted(r.mask));
  EXPECT_EQ(order, (std::vector<std::string>{"0.0.0.0/0.0.0.0", "192.0.2.0/255.255.255.0",
                                             "198.18.7.0/255.255.255.0", "198.19.3.0/255.255.255.0"}));

  // The static default route renders its gateway as nextHop, type 4, the static machine protocol,
  // and "metric 50" in metric[0].
  const RouteRecord* def = find(read.rows, "0.0.0.0", "0.0.0.0");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(dotted(def->nextHop), "198.18.7.254");
  EXPECT_EQ(def->ifIndex, v0);
  EXPECT_EQ(def->type, 4u);
  EXPECT_EQ(def->protocol, kMachineProtocolBase + 4);  // static
  EXPECT_EQ(def->metric[0], 50u);

  // The kernel's subnet route is on-link: its next hop is the link's own address.
  const RouteRecord* subnet = find(read.rows, "198.19.3.0", "255.255.255.0");
  ASSERT_NE(subnet, nullptr);
  EXPECT_EQ(dotted(subnet->nextHop), "198.19.3.1");
  EXPECT_EQ(subnet->ifIndex, v1);
  EXPECT_EQ(subnet->type, 3u);
  EXPECT_EQ(subnet->protocol, kMachineProtocolBase + 2);  // kernel

  // Unlike the on-link (3) and gateway (4) rows, the blackhole route is read back with type 2.
  const RouteRecord* blackhole = find(read.rows, "192.0.2.0", "255.255.255.0");
  ASSERT_NE(blackhole, nullptr);
  EXPECT_EQ(blackhole->type, 2u);
  // ownRoutes lists only routes that carry the client's own protocol, so routes added through ip
  // with other protocols never appear in it.
  EXPECT_TRUE(tables->ownRoutes().rows.empty());
}

// Each case is created, checked in ip's rendering, refused a second time, deleted, and refused
// again. Every case cleans up after itself, so ownRoutes holds exactly one row per case.
TEST_F(NetlinkTablesTest, CreatesOnLinkAndGatewayRoutesUnderItsOwnProtocolAndDeletesThem) {
  struct Case {
    const char* name;
    RouteRecord record;
    const char* shown;  // what "ip route show <destination>" prints
  };
  const std::vector<Case> cases = {
      {"next hop is the link's own address: on-link", route("203.0.113.0", "255.255.255.0", "198.18.7.1", v0),
       "203.0.113.0/24 dev v0 proto 165 scope link"},
      {"no next hop: on-link", route("203.0.113.64", "255.255.255.192", "0.0.0.0", v1),
       "203.0.113.64/26 dev v1 proto 165 scope link"},
      {"a gateway on the link", route("100.64.9.9", "255.255.255.255", "198.18.7.77", v0),
       "100.64.9.9 via 198.18.7.77 dev v0 proto 165"},
      {"a default route through a gateway, with a metric",
       [&] {
         // Builds the default-route case in place so that metric[0] = 7 can be set; ip then shows
         // it as "metric 7".
         auto r = route("0.0.0.0", "0.0.0.0", "198.19.3.5", v1);
         r.metric[0] = 7;
         return r;
       }(),
       "default via 198.19.3.5 dev v1 proto 165 metric 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string destination = dotted(c.record.destination) + "/" + std::to_string(__builtin_popcount(c.record.mask));
    EXPECT_EQ(tables->createRoute(c.record), 0);
    EXPECT_NE(routeShow(destination).find(c.shown), std::string::npos) << routeShow(destination);
    const auto own = tables->ownRoutes();
    ASSERT_EQ(own.rows.size(), 1u);
    EXPECT_EQ(own.rows[0].protocol, kOwnRecordProtocol);
    EXPECT_EQ(own.rows[0].ifIndex, c.record.ifIndex);
    EXPECT_EQ(tables->createRoute(c.record), 5010);  // the same route twice
    EXPECT_EQ(tables->deleteRoute(c.record), 0);
    // After the delete, no route of the client's protocol is left at the destination, even where
    // the kernel's subnet route still covers it.
    EXPECT_EQ(routeShow(destination).find("proto 165"), std::string::npos);
    EXPECT_EQ(tables->deleteRoute(c.record), 1168);
  }
}

TEST_F(NetlinkTablesTest, RefusedChangesReportThePortsCodes) {
  struct Case {
    const char* name;
    RouteRecord record;
    int create;
  };
  const std::vector<Case> cases = {
      {"an interface that does not exist", route("203.0.113.0", "255.255.255.0", "0.0.0.0", 4242), 1168},
      {"a gateway no link reaches", route("203.0.113.0", "255.255.255.0", "192.0.2.1", v0), 1168},
      {"a mask that is not a prefix", route("203.0.113.0", "255.0.255.0", "198.18.7.1", v0), 87},
      {"host bits beyond the mask", route("203.0.113.7", "255.255.255.0", "198.18.7.1", v0), 87},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tables->createRoute(c.record), c.create);
    EXPECT_NE(tables->deleteRoute(c.record), 0);
  }
  EXPECT_TRUE(tables->ownRoutes().rows.empty());
}

TEST_F(NetlinkTablesTest, ABatchReportsEachRouteOnItsOwn) {
  std::vector<RouteRecord> batch;
  for (int i = 0; i < 1000; ++i) {
    const std::string host = "100.64." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
    batch.push_back(route(host.c_str(), "255.255.255.255", i % 2 ? "198.18.7.1" : "198.19.3.200", i % 2 ? v0 : v1));
  }
  batch[617].ifIndex = 4242;  // no such interface

  // Results line up with the input by index, one code per route. So the single bad record shows up
  // at 617 only, and the other 999 routes are created.
  const auto created = tables->createRoutes(batch);
  ASSERT_EQ(created.size(), batch.size());
  for (std::size_t i = 0; i < created.size(); ++i) EXPECT_EQ(created[i], i == 617 ? 1168 : 0) << "route " << i;
  EXPECT_EQ(tables->ownRoutes().rows.size(), 999u);

  const auto deleted = tables->deleteRoutes(batch);
  ASSERT_EQ(deleted.size(), batch.size());
  // Record 617 was never created, so its delete fails while every other delete succeeds.
  for (std::size_t i = 0; i < deleted.size(); ++i) EXPECT_EQ(deleted[i], i == 617 ? 1168 : 0) << "route " << i;
  EXPECT_TRUE(tables->ownRoutes().rows.empty());
  // An empty batch gives an empty result.
  EXPECT_TRUE(tables->createRoutes({}).empty());
}

// The kernel answers a batch's requests only when they fail (and its last
// one always): failures anywhere in a batch, the last request's included,
// and gateways reached onlink are each told apart in one bulk call.
TEST_F(NetlinkTablesTest, FailuresAnywhereInABulkCallAndItsOnlinkRetriesAreEachReported) {
  // A permanent neighbour entry on v0 for a gateway outside v0's subnet, which lets routes through
  // it be created onlink.
  ASSERT_TRUE(ns.ip("neigh add 203.0.113.1 lladdr 02:aa:bb:cc:dd:01 dev v0 nud permanent"));
  // This route carries the client's protocol, so its create is refused as a duplicate, yet
  // deleteRoutes removes it as one of the client's own.
  ASSERT_TRUE(ns.ip("route add 100.65.0.9/32 dev v0 proto 165 scope link"));  // there already
  std::vector<RouteRecord> batch;
  std::vector<int> expected;
  for (int i = 0; i < 2500; ++i) {
    const std::string host = "100.65." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    RouteRecord r = route(host.c_str(), "255.255.255.255", "198.18.7.1", v0);
    int code = 0;
    if (i % 97 == 5) {
      r = route(host.c_str(), "255.255.255.255", "203.0.113.1", v0);  // the neighbour: onlink
      r.type = 4;
    } else if (i % 131 == 7) {
      r = route(host.c_str(), "255.255.255.255", "203.0.113.2", v0);  // no link reaches it
      r.type = 4;
      code = 1168;
    }
    if (host == "100.65.0.9") code = 5010;
    batch.push_back(r);
    expected.push_back(code);
  }
  batch.back().ifIndex = 4242;  // the very last request fails too
  expected.back() = 1168;

  EXPECT_EQ(tables->createRoutes(batch), expected);
  EXPECT_NE(routeShow("100.65.0.6").find("via 203.0.113.1 dev v0 proto 165 onlink"), std::string::npos)
      << routeShow("100.65.0.6");
  std::vector<int> deleted;
  // Routes that were created, and the pre-existing own-protocol route, delete with 0; those never
  // created fail.
  for (int code : expected) deleted.push_back(code == 0 || code == 5010 ? 0 : 1168);
  EXPECT_EQ(tables->deleteRoutes(batch), deleted);
  EXPECT_TRUE(tables->ownRoutes().rows.empty());
}

// The machine's static route and the client's own route to the same destination, gateway and
// interface coexist and are told apart by protocol alone.
TEST_F(NetlinkTablesTest, TheMachinesRouteToTheSameDestinationOutlivesTheClientsOwn) {
  ASSERT_TRUE(ns.ip("route add 203.0.113.0/24 via 198.18.7.9 dev v0 proto static"));
  const RouteRecord ours = route("203.0.113.0", "255.255.255.0", "198.18.7.9", v0);
  ASSERT_EQ(tables->createRoute(ours), 0);

  const auto both = tables->routes();
  // Exactly one row with the client's protocol shows that both routes are listed and only one of
  // them is the client's.
  const auto mine = std::count_if(both.rows.begin(), both.rows.end(), [&](const RouteRecord& r) {
    return r.destination == ours.destination && r.protocol == kOwnRecordProtocol;
  });
  EXPECT_EQ(mine, 1);
  ASSERT_EQ(tables->ownRoutes().rows.size(), 1u);

  EXPECT_EQ(tables->deleteRoute(ours), 0);
  EXPECT_EQ(tables->deleteRoute(ours), 1168);  // only the machine's is left: not ours to delete
  EXPECT_NE(routeShow("203.0.113.0/24").find("via 198.18.7.9 dev v0 proto static"), std::string::npos);

  // The machine's route, named by its record as read, is deleted and put back as it was.
  const auto read = tables->routes();
  const RouteRecord* machine = find(read.rows, "203.0.113.0", "255.255.255.0");
  ASSERT_NE(machine, nullptr);
  // The copy keeps the machine's protocol. Deleting by it removes the static route, and creating
  // by it restores "proto static" rather than the client's protocol, which is why ownRoutes stays
  // empty.
  const RouteRecord asRead = *machine;
  EXPECT_EQ(tables->deleteRoute(asRead), 0);
  EXPECT_EQ(routeShow("203.0.113.0/24"), "");
  EXPECT_EQ(tables->createRoute(asRead), 0);
  EXPECT_NE(routeShow("203.0.113.0/24").find("via 198.18.7.9 dev v0 proto static"), std::string::npos);
  EXPECT_TRUE(tables->ownRoutes().rows.empty());
}

// The default routes of real desktops, deleted by their record and put
// back from the kernel's own description: "ip route show" afterwards is
// what it was, every attribute included.
TEST_F(NetlinkTablesTest, AMachineRouteComesBackFromItsDescriptionWithEveryAttribute) {
  const std::vector<std::string> shapes = {
      "default via 203.0.113.1 dev v0 onlink proto static metric 30",
      "default via 198.19.3.254 dev v1 proto dhcp src 198.19.3.1 metric 600 mtu 1400",
      "default proto static metric 700 nexthop via 198.18.7.250 dev v0 weight 3 nexthop via 198.19.3.250 dev v1",
      "default via 198.18.7.254 dev v0 proto boot metric 800 advmss 1300 initcwnd 10 window 65535",
      "default dev v1 proto static scope link metric 950",
      "blackhole default proto static metric 990",
  };
  for (const std::string& shape : shapes) {
    SCOPED_TRACE(shape);
    ASSERT_TRUE(ns.ip("route add " + shape));
    const std::string before = routeShow("default");
    std::vector<RouteRecord> hops;
    // Every row with destination and mask 0 is collected; a multipath route may give several such
    // rows.
    for (const RouteRecord& r : tables->routes().rows)
      if (r.destination == 0 && r.mask == 0) hops.push_back(r);
    ASSERT_FALSE(hops.empty());
    const std::string description = tables->describeRoute(hops.front());
    ASSERT_FALSE(description.empty());
    // The description is lowercase hex text. Every next hop's record gives the same one, because
    // it describes the whole route.
    EXPECT_EQ(description.find_first_not_of("0123456789abcdef"), std::string::npos);
    for (const RouteRecord& hop : hops) EXPECT_EQ(tables->describeRoute(hop), description);  // one route

    EXPECT_EQ(tables->deleteRoute(hops.back()), 0);  // any next hop's record takes the whole route
    EXPECT_EQ(routeShow("default"), "");
    // Once the route is gone, its record no longer matches anything and no longer yields a
    // description.
    EXPECT_EQ(tables->deleteRoute(hops.front()), 1168);
    EXPECT_EQ(tables->describeRoute(hops.front()), "");
    EXPECT_EQ(tables->createDescribedRoute(hops.front(), description), 0);
    EXPECT_EQ(routeShow("default"), before);
    EXPECT_EQ(tables->createDescribedRoute(hops.front(), description), 5010);
    // Deleting again leaves no default route before the next shape, whose "before" snapshot must
    // show only that shape.
    EXPECT_EQ(tables->deleteRoute(hops.front()), 0);
  }
  // Without a description the record alone is created.
  const RouteRecord plain = route("0.0.0.0", "0.0.0.0", "198.18.7.9", v0);
  // With an empty description the record alone is used, and the route gets the client's protocol.
  EXPECT_EQ(tables->createDescribedRoute(plain, ""), 0);
  EXPECT_NE(routeShow("default").find("default via 198.18.7.9 dev v0 proto 165"), std::string::npos);
}

TEST_F(NetlinkTablesTest, ADescriptionThatIsNotOneIsRefused) {
  ASSERT_TRUE(ns.ip("route add default via 198.19.3.254 dev v1 proto dhcp src 198.19.3.1 metric 600 mtu 1400"));
  const auto read = tables->routes();
  const RouteRecord* def = find(read.rows, "0.0.0.0", "0.0.0.0");
  ASSERT_NE(def, nullptr);
  const RouteRecord record = *def;
  const std::string good = tables->describeRoute(record);
  ASSERT_GT(good.size(), 40u);
  ASSERT_TRUE(ns.ip("route del default"));
  // The description is two hex characters per byte, so the fifth byte is characters 8–9, and 0x64
  // is 100.
  std::string otherTable = good;
  // rtm_table (the fifth byte of rtmsg) set to 100.
  otherTable.replace(8, 2, "64");
  std::string overlong = good;
  overlong.replace(24, 4, "ff00");  // the first attribute's length runs past the end
  // In order: not hex, an odd length, 10 bytes, the last 4 bytes cut off, the wrong table, an
  // overlong attribute, and an oversized text.
  for (const std::string& bad : {std::string("zz"), good.substr(0, good.size() - 1), good.substr(0, 20),
                                 good.substr(0, good.size() - 8), otherTable, overlong, std::string(9000, '0')}) {
    SCOPED_TRACE(bad.substr(0, 40));
    EXPECT_EQ(tables->createDescribedRoute(record, bad), 87);
  }
  // None of the refusals created a route, and the good description still works afterwards.
  EXPECT_EQ(routeShow("default"), "");
  EXPECT_EQ(tables->createDescribedRoute(record, good), 0);
}

// The lock's host routes through a gateway the machine reaches onlink.
TEST_F(NetlinkTablesTest, AGatewayTheInterfaceHasAsANeighbourIsReachedOnlink) {
  // The gateway lies outside every network of v0, so creation succeeds only once v0 has it as a
  // neighbour. The route is then marked onlink, and it is still refused on v1.
  RouteRecord host = route("100.64.1.1", "255.255.255.255", "203.0.113.1", v0);
  host.type = 4;
  EXPECT_EQ(tables->createRoute(host), 1168);  // no network of v0 holds it, no neighbour
  ASSERT_TRUE(ns.ip("neigh add 203.0.113.1 lladdr 02:aa:bb:cc:dd:01 dev v0 nud permanent"));
  EXPECT_EQ(tables->createRoute(host), 0);
  EXPECT_NE(routeShow("100.64.1.1").find("100.64.1.1 via 203.0.113.1 dev v0 proto 165 onlink"), std::string::npos)
      << routeShow("100.64.1.1");
  EXPECT_EQ(tables->deleteRoute(host), 0);
  host.ifIndex = v1;  // the neighbour is v0's, not v1's
  EXPECT_EQ(tables->createRoute(host), 1168);
}

TEST_F(NetlinkTablesTest, NeighboursAndAddressesAreRead) {
  ASSERT_TRUE(ns.ip("neigh add 198.18.7.20 lladdr 02:00:00:00:00:14 dev v0 nud permanent"));
  ASSERT_TRUE(ns.ip("neigh add 198.19.3.3 lladdr 02:00:00:00:03:03 dev v1 nud stale"));
  ASSERT_TRUE(ns.ip("addr add 198.18.7.130/25 brd + dev v0"));

  const auto arp = tables->arp();
  ASSERT_TRUE(arp.ok()) << arp.errorText;
  // Exactly the two entries added here are listed.
  ASSERT_EQ(arp.rows.size(), 2u);
  // The row for the lower interface index comes first; the permanent entry (v0) reads as type 4
  // and the stale one as type 3.
  const auto& permanent = arp.rows[v0 < v1 ? 0 : 1];
  EXPECT_EQ(permanent.ifIndex, v0);
  EXPECT_EQ(dotted(permanent.address), "198.18.7.20");
  EXPECT_EQ(permanent.physicalAddress, std::string("\x02\x00\x00\x00\x00\x14", 6));
  EXPECT_EQ(permanent.type, 4u);
  const auto& stale = arp.rows[v0 < v1 ? 1 : 0];
  EXPECT_EQ(dotted(stale.address), "198.19.3.3");
  EXPECT_EQ(stale.type, 3u);

  const auto addresses = tables->addresses();
  ASSERT_TRUE(addresses.ok()) << addresses.errorText;
  std::vector<std::string> seen;
  for (const auto& a : addresses.rows)
    seen.push_back(dotted(a.address) + "/" + dotted(a.mask) + (a.ifIndex == v0 ? " v0" : a.ifIndex == v1 ? " v1" : " lo"));
  EXPECT_EQ(seen, (std::vector<std::string>{"127.0.0.1/255.0.0.0 lo", "198.18.7.1/255.255.255.0 v0",
                                            "198.18.7.130/255.255.255.128 v0", "198.19.3.1/255.255.255.0 v1"}));
  EXPECT_EQ(dotted(addresses.rows[2].broadcast), "198.18.7.255");
}

// v1's default route has the lowest metric overall (10), but firstGateway takes each adapter's own
// lowest: v0 has 20 and 5, so 198.18.7.253. Only v1 has an address with a finite lifetime, and
// only v1 reads as DHCP-enabled.
TEST_F(NetlinkTablesTest, AdapterRowsCarryTheLinksData) {
  ASSERT_TRUE(ns.ip("link set v0 alias uplink-to-the-lab"));
  ASSERT_TRUE(ns.ip("route add default via 198.18.7.254 dev v0 metric 20"));
  ASSERT_TRUE(ns.ip("route add default via 198.19.3.254 dev v1 metric 10"));
  ASSERT_TRUE(ns.ip("route add default via 198.18.7.253 dev v0 metric 5"));
  ASSERT_TRUE(ns.ip("addr add 198.19.3.77/24 dev v1 valid_lft 3600 preferred_lft 3600"));  // as DHCP leaves it
  ASSERT_TRUE(ns.ip("link add v2 type veth peer name v3"));  // down

  const auto read = tables->adapters();
  ASSERT_TRUE(read.ok()) << read.errorText;
  // A missing name yields a default Adapter, so the field checks fail instead of dereferencing
  // end().
  auto named = [&](const std::string& name) {
    auto it = std::find_if(read.rows.begin(), read.rows.end(), [&](const Adapter& a) { return a.name == name; });
    return it == read.rows.end() ? Adapter{} : *it;
  };
  // lo, v0, v1, v2 and v3 give at least five rows.
  ASSERT_GE(read.rows.size(), 5u);
  EXPECT_EQ(read.rows[0].name, "lo");  // the kernel's order

  const Adapter lo = named("lo");
  EXPECT_EQ(lo.typeName, "LOOPBACK");
  EXPECT_EQ(lo.status, "Up");

  const Adapter a0 = named("v0");
  EXPECT_EQ(a0.ifIndex, v0);
  EXPECT_EQ(a0.description, "uplink-to-the-lab");
  EXPECT_EQ(a0.friendlyName, "v0");
  EXPECT_EQ(a0.typeName, "ETHER");
  EXPECT_EQ(a0.physicalAddress, std::string("\x02\x11\x22\x33\x44\x55", 6));
  EXPECT_EQ(dotted(a0.firstGateway), "198.18.7.253");  // its default route with the lowest metric
  EXPECT_FALSE(a0.dhcpEnabled);
  EXPECT_EQ(a0.status, "Up");
  ASSERT_EQ(a0.addresses.size(), 1u);
  EXPECT_EQ(dotted(a0.addresses[0].address), "198.18.7.1");
  EXPECT_EQ(dotted(a0.addresses[0].mask), "255.255.255.0");

  const Adapter a1 = named("v1");
  // Without an alias, the description falls back to the link's name.
  EXPECT_EQ(a1.description, "v1");
  EXPECT_EQ(dotted(a1.firstGateway), "198.19.3.254");
  EXPECT_TRUE(a1.dhcpEnabled);
  EXPECT_EQ(a1.addresses.size(), 2u);

  const Adapter a2 = named("v2");
  EXPECT_EQ(a2.status, "Down");
  EXPECT_EQ(a2.firstGateway, 0u);
  EXPECT_TRUE(a2.addresses.empty());
}

// The registration's physical address on Linux: the link that carries the
// default route, read through the same rows as on the simulated machine.
TEST_F(NetlinkTablesTest, TheDefaultRoutesLinkGivesThePhysicalAddress) {
  // The result is v0's six bytes as hyphen-separated hex pairs, and empty while no default route
  // names a link.
  EXPECT_EQ(steering::getmacaddr(*tables), "");  // no default route yet
  ASSERT_TRUE(ns.ip("route add default via 198.18.7.254 dev v0"));
  EXPECT_EQ(steering::getmacaddr(*tables), "02-11-22-33-44-55");
}

}  // namespace
}  // namespace zavik::platform::posix
