// The physical address of the adapter that carries the default route, read
// through the route and adapter rows of the simulated machine.
#include "steering/mac_address.h"

#include <gtest/gtest.h>

#include "home_machine.h"

namespace zavik::steering {
namespace {

using platform::sim::SimIpTables;
using testing::route;

platform::Adapter adapter(std::uint32_t ifIndex, const std::string& mac, const char* gateway) {
  platform::Adapter a;
  a.name = "{0000000" + std::to_string(ifIndex) + "-0000-0000-0000-000000000000}";
  a.description = "adapter " + std::to_string(ifIndex);
  a.friendlyName = "connection " + std::to_string(ifIndex);
  a.ifIndex = ifIndex;
  a.typeName = "ETHER";
  a.physicalAddress = mac;
  a.firstGateway = gateway ? platform::sim::ipv4(gateway) : 0;
  a.status = "Up";
  return a;
}

TEST(GetMacAddr, TheFirstRouteRowsGatewayNamesTheAdapter) {
  // Two default routes: the one that sorts first (by next hop) wins, not the
  // one with the lower metric.
  SimIpTables home;
  testing::furnishHomeMachine(home);
  EXPECT_EQ(getmacaddr(home), "A4-C3-F0-85-AC-2D");

  // The matching adapter is found past others, whatever their order.
  SimIpTables t;
  t.addAdapter(adapter(3, std::string("\x02\x00\x00\x00\x00\x03", 6), "172.16.5.1"));
  t.addAdapter(adapter(4, std::string("\x00\x0c\x29\xab\xcd\xef", 6), "192.168.0.1"));
  t.addMachineRoute(route("0.0.0.0", "0.0.0.0", "192.168.0.1", 4, 4, 3, 10));
  t.addMachineRoute(route("172.16.5.0", "255.255.255.0", "172.16.5.1", 3, 4, 3, 10));
  EXPECT_EQ(getmacaddr(t), "00-0C-29-AB-CD-EF");
}

TEST(GetMacAddr, NoAdapterCarriesTheFirstRouteGivesNothing) {
  const struct {
    const char* name;
    void (*furnish)(SimIpTables&);
  } cases[] = {
      {"no routes, no adapters", [](SimIpTables&) {}},
      {"a default route through a gateway no adapter names",
       [](SimIpTables& t) {
         t.addAdapter(adapter(3, std::string("\x02\x00\x00\x00\x00\x03", 6), "172.16.5.1"));
         t.addMachineRoute(route("0.0.0.0", "0.0.0.0", "172.16.5.9", 3, 4, 3, 10));
       }},
      // The first row is an on-link route (next hop 0.0.0.0); an adapter
      // without a gateway writes 0.0.0.0 too, but it carries no default route.
      {"a first route without a gateway",
       [](SimIpTables& t) {
         t.addAdapter(adapter(3, std::string("\x02\x00\x00\x00\x00\x03", 6), nullptr));
         t.addMachineRoute(route("0.0.0.0", "0.0.0.0", "0.0.0.0", 3, 3, 3, 10));
       }},
      // The table's error text is the only row: no next hop, and the adapter
      // name rows (no fifth field) must not match the missing one.
      {"an unreadable route table",
       [](SimIpTables& t) {
         t.addAdapter(adapter(3, std::string("\x02\x00\x00\x00\x00\x03", 6), "172.16.5.1"));
         t.addMachineRoute(route("0.0.0.0", "0.0.0.0", "172.16.5.1", 3, 4, 3, 10));
         t.failReads(SimIpTables::Table::Routes, 5, "Access is denied.");
       }},
      {"an unreadable adapter list",
       [](SimIpTables& t) {
         t.addAdapter(adapter(3, std::string("\x02\x00\x00\x00\x00\x03", 6), "172.16.5.1"));
         t.addMachineRoute(route("0.0.0.0", "0.0.0.0", "172.16.5.1", 3, 4, 3, 10));
         t.failReads(SimIpTables::Table::Adapters, 232, "The pipe is being closed.");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimIpTables t;
    c.furnish(t);
    EXPECT_EQ(getmacaddr(t), "");
  }
}

}  // namespace
}  // namespace zavik::steering
