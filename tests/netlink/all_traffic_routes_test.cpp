// The all-traffic route pair and the server's host route against the real
// kernel, in a network namespace of the test's own: where the routes go,
// what they win over, that the pair goes with its interface, and that the
// host route is added only where needed and removed again.
#include "platform/posix/all_traffic_routes.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>

#include <string>

#include "steering/recovery.h"
#include "support/netns.h"
#include "support/sim_platform.h"

namespace zavik::platform::posix {
namespace {

bool hasLine(const std::string& text, const std::string& start) {
  return ("\n" + text).find("\n" + start) != std::string::npos;
}

// A namespace with the machine's network (v0, 198.18.7.1/24, its default
// route via 198.18.7.254) and a point-to-point link standing in for ppp0
// (v1, 10.100.0.2 peer 10.100.0.1); each a veth pair of its own.
class AllTrafficRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ns.skipReason().empty()) GTEST_SKIP() << ns.skipReason();
    for (const char* step : {"link add v0 type veth peer name v0p", "link add v1 type veth peer name v1p",
                             "addr add 198.18.7.1/24 dev v0", "addr add 10.100.0.2 peer 10.100.0.1 dev v1",
                             "link set v0p up", "link set v1p up", "link set v0 up", "link set v1 up",
                             "route add default via 198.18.7.254 dev v0 proto dhcp metric 100"})
      ASSERT_TRUE(ns.ip(step)) << step;
    defaults = ns.ipOutput("route show default");
  }

  // Runs addAllTrafficRoutes inside the namespace (interface names and the
  // netlink socket are the namespace's).
  int add(const std::string& iface) {
    int rc = -1;
    const std::string reason = ns.enter([&] {
      NetlinkIpTables tables;
      rc = addAllTrafficRoutes(tables, iface);
    });
    EXPECT_EQ(reason, "");
    return rc;
  }

  // Runs fn with a fresh table port inside the namespace.
  void inside(const std::function<void(NetlinkIpTables&)>& fn) {
    const std::string reason = ns.enter([&] {
      NetlinkIpTables tables;
      fn(tables);
    });
    ASSERT_EQ(reason, "");
  }

  testing::NamedNetns ns{"zvat"};
  std::string defaults;
};

std::uint32_t ip(const char* text) { return ::inet_addr(text); }

TEST_F(AllTrafficRoutesTest, ThePairTakesEveryAddressAndLeavesTheDefaultRouteAlone) {
  ASSERT_EQ(add("v1"), 0);
  const std::string routes = ns.ipOutput("route show");
  EXPECT_TRUE(hasLine(routes, "0.0.0.0/1 dev v1 proto 165 scope link")) << routes;
  EXPECT_TRUE(hasLine(routes, "128.0.0.0/1 dev v1 proto 165 scope link")) << routes;
  EXPECT_EQ(ns.ipOutput("route show default"), defaults);
  // Any address outside the narrower routes goes through the link, at both ends of the range.
  for (const char* address : {"1.1.1.1", "126.255.255.254", "128.0.0.1", "203.0.113.9", "255.255.255.254"})
    EXPECT_NE(ns.ipOutput(std::string("route get ") + address).find(" dev v1 "), std::string::npos) << address;
  // The local network keeps its own route.
  EXPECT_NE(ns.ipOutput("route get 198.18.7.20").find(" dev v0 "), std::string::npos);
  // A second time: both are there already, which counts as done.
  EXPECT_EQ(add("v1"), 0);

  // The interface goes (pppd ends, or is killed): the routes go with it.
  ASSERT_TRUE(ns.ip("link del v1"));
  const std::string after = ns.ipOutput("route show");
  EXPECT_FALSE(hasLine(after, "0.0.0.0/1")) << after;
  EXPECT_FALSE(hasLine(after, "128.0.0.0/1")) << after;
  EXPECT_EQ(ns.ipOutput("route show default"), defaults);
}

TEST_F(AllTrafficRoutesTest, RefusedRoutesLeaveNothing) {
  EXPECT_EQ(add("ppp9"), 1168);  // no such interface
  EXPECT_EQ(add(""), 1168);
  // A link that is down takes no routes.
  ASSERT_TRUE(ns.ip("link set v1 down"));
  EXPECT_NE(add("v1"), 0);
  const std::string routes = ns.ipOutput("route show");
  EXPECT_FALSE(hasLine(routes, "0.0.0.0/1")) << routes;
  EXPECT_FALSE(hasLine(routes, "128.0.0.0/1")) << routes;
}

// The kernel's own choice for one address, as the port renders it.
TEST_F(AllTrafficRoutesTest, BestRouteIsTheKernelsChoiceForOneAddress) {
  struct Row {
    const char* destination;
    std::uint32_t type;
    const char* nextHop;
    const char* iface;
  };
  const Row rows[] = {
      {"203.0.113.50", 4, "198.18.7.254", "v0"},  // beyond the default gateway
      {"198.18.7.20", 3, "198.18.7.1", "v0"},     // the local network: on-link, the own address as next hop
      {"10.100.0.1", 3, "10.100.0.2", "v1"},      // the point-to-point peer
      {"198.18.7.1", 2, nullptr, "lo"},           // the machine itself: no unicast way out
  };
  inside([&](NetlinkIpTables& tables) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.destination);
      RouteRecord r;
      ASSERT_EQ(tables.bestRoute(ip(row.destination), r), 0);
      EXPECT_EQ(r.destination, ip(row.destination));
      EXPECT_EQ(r.mask, 0xFFFFFFFFu);
      EXPECT_EQ(r.type, row.type);
      if (row.nextHop) {
        EXPECT_EQ(r.nextHop, ip(row.nextHop));
      }
      EXPECT_EQ(r.ifIndex, ::if_nametoindex(row.iface));
      EXPECT_EQ(r.protocol, 0u);
    }
  });
  // Without the default route nothing leads beyond the local network.
  ASSERT_TRUE(ns.ip("route del default"));
  inside([&](NetlinkIpTables& tables) {
    RouteRecord r;
    EXPECT_EQ(tables.bestRoute(ip("203.0.113.50"), r), 1168);
  });
}

// A server beyond the gateway: its host route goes in through the gateway
// and keeps it off the pair; deleted by its record it is gone, and a run
// that died with it in place has it deleted by the next start's recovery.
TEST_F(AllTrafficRoutesTest, AServerBeyondTheGatewayGetsAHostRouteThatComesOutAgain) {
  const std::string before = ns.ipOutput("route show");
  for (const bool crashed : {false, true}) {
    SCOPED_TRACE(crashed ? "removed by the next start" : "removed by its record");
    std::optional<RouteRecord> ours;
    inside([&](NetlinkIpTables& tables) {
      ASSERT_EQ(addServerHostRoute(tables, ip("203.0.113.50"), ours), 0);
      ASSERT_TRUE(ours);
      EXPECT_EQ(addAllTrafficRoutes(tables, "v1"), 0);
    });
    const std::string routes = ns.ipOutput("route show");
    EXPECT_TRUE(hasLine(routes, "203.0.113.50 via 198.18.7.254 dev v0 proto 165")) << routes;
    EXPECT_NE(ns.ipOutput("route get 203.0.113.50").find(" via 198.18.7.254 dev v0 "), std::string::npos);
    EXPECT_NE(ns.ipOutput("route get 203.0.113.51").find(" dev v1 "), std::string::npos);  // its neighbour: the link
    ASSERT_TRUE(ns.ip("link set v1 down"));  // the link ends: the pair goes, the host route does not
    EXPECT_TRUE(hasLine(ns.ipOutput("route show"), "203.0.113.50 via 198.18.7.254")) << ns.ipOutput("route show");
    if (crashed) {
      inside([&](NetlinkIpTables& tables) {
        testing::SimPlatform sim;
        const auto result = steering::recoverLeftovers(sim.journal, tables, sim.dns, sim.log);
        EXPECT_EQ(result.failed, 0u);
      });
    } else {
      inside([&](NetlinkIpTables& tables) { EXPECT_EQ(tables.deleteRoute(*ours), 0); });
    }
    ASSERT_TRUE(ns.ip("link set v1 up"));
    ASSERT_TRUE(ns.ip("addr replace 10.100.0.2 peer 10.100.0.1 dev v1"));
    EXPECT_EQ(ns.ipOutput("route show"), before);
  }
}

// No host route where the server needs none or has one: nothing is added,
// and a route that was there is not the client's to remove.
TEST_F(AllTrafficRoutesTest, AServerOnLinkOrWithAHostRouteGetsNone) {
  struct Row {
    const char* what;
    const char* server;
    const char* existing;  // ip route add ..., or null
  };
  const Row rows[] = {
      {"on the local network", "198.18.7.20", nullptr},
      {"the machine's own host route", "203.0.113.50", "203.0.113.50 via 198.18.7.254 dev v0 proto static"},
      {"one of the client's own (the steering's)", "203.0.113.60", "203.0.113.60 via 198.18.7.254 dev v0 proto 165"},
      {"a host route through another gateway wins the lookup", "203.0.113.70",
       "203.0.113.70 via 198.18.7.253 dev v0 proto boot metric 5"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.existing) {
      ASSERT_TRUE(ns.ip(std::string("route add ") + row.existing));
    }
    const std::string before = ns.ipOutput("route show");
    std::optional<RouteRecord> ours;
    inside([&](NetlinkIpTables& tables) { EXPECT_EQ(addServerHostRoute(tables, ip(row.server), ours), 0); });
    EXPECT_FALSE(ours);
    EXPECT_EQ(ns.ipOutput("route show"), before);
  }
}

// The lookup's refusal is the caller's to handle; nothing is added.
TEST_F(AllTrafficRoutesTest, AServerNoRouteLeadsToIsRefused) {
  ASSERT_TRUE(ns.ip("route del default"));
  const std::string before = ns.ipOutput("route show");
  std::optional<RouteRecord> ours;
  inside([&](NetlinkIpTables& tables) { EXPECT_EQ(addServerHostRoute(tables, ip("203.0.113.50"), ours), 1168); });
  EXPECT_FALSE(ours);
  EXPECT_EQ(ns.ipOutput("route show"), before);
}

}  // namespace
}  // namespace zavik::platform::posix
