// The all-traffic route pair against the real kernel, in a network namespace
// of the test's own: where the routes go, what they win over, and that they
// go with their interface.
#include "platform/posix/all_traffic_routes.h"

#include <gtest/gtest.h>

#include <string>

#include "support/netns.h"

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

  testing::NamedNetns ns{"zvat"};
  std::string defaults;
};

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

}  // namespace
}  // namespace zavik::platform::posix
