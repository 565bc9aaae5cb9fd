// Route operations of the simulated machine's table per second, and a whole
// game-route installation and removal of 20000 routes through the steering
// steps (plan, lookups, change list), as the steering tests run them.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/recording_log.h"
#include "platform/sim/sim_ip_tables.h"
#include "steering/change_list.h"
#include "steering/route_operations.h"

namespace {

using Clock = std::chrono::steady_clock;
using zavik::platform::RouteRecord;
using zavik::platform::sim::ipv4;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

constexpr int kRoutes = 20000;

}  // namespace

int main() {
  zavik::platform::sim::SimIpTables tables;
  zavik::platform::Adapter lan;
  lan.name = "{LAN}";
  lan.ifIndex = 11;
  lan.addresses = {{ipv4("192.168.31.77"), ipv4("255.255.255.0")}};
  tables.addAdapter(lan);
  const std::uint32_t vpn = tables.raiseVpnAdapter(ipv4("172.16.9.41"));

  std::vector<RouteRecord> routes(kRoutes);
  for (int i = 0; i < kRoutes; ++i) {
    RouteRecord& r = routes[static_cast<std::size_t>(i)];
    r.destination = static_cast<std::uint32_t>(20 + i / 256) | (static_cast<std::uint32_t>(i % 256) << 8);
    r.mask = ipv4("255.255.0.0");
    r.nextHop = ipv4("172.16.9.41");
    r.ifIndex = vpn;
    r.type = 3;
    r.protocol = 3;
  }

  // Table operations alone: create every route, delete every route, rounds.
  constexpr int kRounds = 10;
  auto t0 = Clock::now();
  long failures = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (const RouteRecord& r : routes) failures += tables.createRoute(r) != 0;
    for (const RouteRecord& r : routes) failures += tables.deleteRoute(r) != 0;
  }
  const double tableSeconds = secondsSince(t0);
  const double ops = 2.0 * kRounds * kRoutes;
  std::printf("sim table: %.0f route operations in %.3f s: %.2f M operations/s (target >= 1 M/s), %ld failed\n", ops,
              tableSeconds, ops / tableSeconds / 1e6, failures);

  // Through the steering routines: plan entries to records, lookup A over
  // the address rows, one change-list entry, then its undo.
  zavik::platform::sim::RecordingLog log;
  zavik::steering::ChangeList changes(log);
  zavik::steering::RoutePlan plan;
  plan.create();
  for (int i = 0; i < kRoutes; ++i)
    plan.routerlist[static_cast<std::size_t>(i)] = {std::to_string(20 + i / 256) + "." + std::to_string(i % 256) + ".0.0",
                                                    "255.255.0.0", "172.16.9.41"};
  zavik::steering::RouteOperations ops2(tables, plan, changes, log);
  t0 = Clock::now();
  ops2.addgameroutes();
  const double addSeconds = secondsSince(t0);
  const std::size_t installed = tables.routeTable().size();
  t0 = Clock::now();
  ops2.delgameroutes();
  const double delSeconds = secondsSince(t0);
  std::printf("steering: addgameroutes %d routes in %.1f ms (%zu in the table), delgameroutes in %.1f ms (%zu left)\n",
              kRoutes, addSeconds * 1e3, installed, delSeconds * 1e3, tables.routeTable().size());
  return 0;
}
