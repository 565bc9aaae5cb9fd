// The simulated machine's IP tables behave like the system's: sorted, strict
// about interfaces and duplicates, and they record every change.
#include "platform/sim/sim_ip_tables.h"

#include <gtest/gtest.h>

#include "steering/home_machine.h"

namespace zavik::testing {
namespace {

using platform::sim::RouteChange;
using platform::sim::SimIpTables;

TEST(SimIpTables, RouteTableIsInAscendingOrderOfTheDottedText) {
  SimIpTables t;
  furnishHomeMachine(t);
  const auto read = t.routes();
  ASSERT_TRUE(read.ok());
  std::vector<std::string> order;
  for (const RouteRecord& r : read.rows)
    order.push_back(platform::sim::dottedIpv4(r.destination) + " " + platform::sim::dottedIpv4(r.nextHop));
  EXPECT_EQ(order, (std::vector<std::string>{"0.0.0.0 10.20.0.254", "0.0.0.0 192.168.31.1", "10.20.0.0 10.20.0.9",
                                             "58.217.0.0 10.20.0.254", "127.0.0.0 127.0.0.1",
                                             "192.168.31.0 192.168.31.77"}));
}

TEST(SimIpTables, RefusesWhatTheSystemRefusesAndRecordsTheRest) {
  SimIpTables t;
  furnishHomeMachine(t);
  const RouteRecord good = route("203.0.113.0", "255.255.255.0", "192.168.31.1", kWired, 4, 3, 20);
  struct Case {
    const char* name;
    RouteRecord route;
    int error;
  } refused[] = {
      {"no such interface", route("203.0.113.0", "255.255.255.0", "192.168.31.1", 65540, 4, 3, 20),
       SimIpTables::kInvalidParameter},
      {"destination outside its mask", route("203.0.113.7", "255.255.255.0", "192.168.31.1", kWired, 4, 3, 20),
       SimIpTables::kInvalidParameter},
      {"already there", kWiredDefault, SimIpTables::kAlreadyExists},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // Each refused create returns its error code, adds nothing to changes() and is counted in
    // refusals(), so three cases give three refusals.
    EXPECT_EQ(t.createRoute(c.route), c.error);
  }
  EXPECT_TRUE(t.changes().empty());
  EXPECT_EQ(t.refusals().size(), 3u);

  EXPECT_EQ(t.createRoute(good), 0);
  EXPECT_TRUE(t.holds(good));
  // Deletion matches destination, mask, next hop and interface only.
  RouteRecord other = good;
  other.ifIndex = kWifi;
  EXPECT_EQ(t.deleteRoute(other), SimIpTables::kNotFound);
  // A different metric and type do not stop the delete, because they are not part of the key.
  RouteRecord sameKey = good;
  sameKey.metric[0] = 99;
  sameKey.type = 0;
  EXPECT_EQ(t.deleteRoute(sameKey), 0);
  EXPECT_FALSE(t.holds(good));
  // The Deleted entry equals good, with the original metric, so the recorded change holds the
  // stored row rather than the argument.
  EXPECT_EQ(t.changes(), (std::vector<RouteChange>{{RouteChange::Kind::Created, good},
                                                   {RouteChange::Kind::Deleted, good}}));
}

TEST(SimIpTables, TheVpnAdapterComesAndGoesWithItsRoutes) {
  SimIpTables t;
  furnishHomeMachine(t);
  const std::uint32_t client = ipv4("172.16.9.41");
  // The returned interface index is also the one vpnIfIndex() reports, and the client address is
  // listed on it in the address table.
  const std::uint32_t vpn = t.raiseVpnAdapter(client);
  EXPECT_EQ(t.vpnIfIndex(), vpn);
  const auto addresses = t.addresses();
  bool found = false;
  for (const auto& a : addresses.rows) found |= a.address == client && a.ifIndex == vpn;
  EXPECT_TRUE(found);
  const RouteRecord game = route("58.217.0.0", "255.255.0.0", "172.16.9.41", vpn, 3, 3, 1);
  EXPECT_EQ(t.createRoute(game), 0);

  // Dropping the adapter also removes every route on it. The machine's own route to the same
  // destination stays, two adapters remain, and later creates on the lost index fail with
  // kInvalidParameter.
  t.dropVpnAdapter();
  EXPECT_FALSE(t.vpnIfIndex());
  EXPECT_FALSE(t.holds(game));
  EXPECT_TRUE(t.holds(kOwnGameRoute));
  EXPECT_EQ(t.adapters().rows.size(), 2u);
  EXPECT_EQ(t.createRoute(game), SimIpTables::kInvalidParameter);
}

TEST(SimIpTables, MissingFunctionsAndFailingReads) {
  SimIpTables t;
  furnishHomeMachine(t);
  // Only ARP reads fail, with the given code and no rows; route reads still succeed.
  t.failReads(SimIpTables::Table::Arp, 232, "The pipe is being closed.");
  EXPECT_EQ(t.arp().error, 232);
  EXPECT_TRUE(t.arp().rows.empty());
  EXPECT_TRUE(t.routes().ok());

  // Creates refused while everything still reads and deletes.
  const RouteRecord extra = route("203.0.113.0", "255.255.255.0", "192.168.31.1", kWired, 4, 3, 20);
  // createError fails every create with that code while reads and deletes go on; the table still
  // has the six furnished rows.
  t.createError = 1232;
  EXPECT_EQ(t.createRoute(extra), 1232);
  EXPECT_FALSE(t.holds(extra));
  EXPECT_EQ(t.routes().rows.size(), 6u);
  EXPECT_EQ(t.deleteRoute(kOwnGameRoute), 0);
  t.createError = 0;
  EXPECT_EQ(t.createRoute(extra), 0);

  // With the functions unavailable, load fails, and reads and deletes return kProcNotFound without
  // touching the table.
  t.available = false;
  EXPECT_FALSE(t.load());
  EXPECT_EQ(t.routes().error, SimIpTables::kProcNotFound);
  EXPECT_EQ(t.deleteRoute(kWiredDefault), SimIpTables::kProcNotFound);
  EXPECT_TRUE(t.holds(kWiredDefault));
}

}  // namespace
}  // namespace zavik::testing
