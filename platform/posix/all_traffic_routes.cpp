#include "platform/posix/all_traffic_routes.h"

#include <arpa/inet.h>
#include <net/if.h>

namespace zavik::platform::posix {
namespace {

constexpr int kErrorAlreadyExists = 5010;
constexpr int kErrorNotFound = 1168;
constexpr std::uint32_t kTypeDirect = 3;
constexpr std::uint32_t kTypeIndirect = 4;
constexpr std::uint32_t kHostMask = 0xFFFFFFFFu;

}  // namespace

std::vector<RouteRecord> allTrafficRoutes(std::uint32_t ifIndex) {
  std::vector<RouteRecord> routes;
  for (std::uint32_t destination : {0x00000000u, 0x80000000u}) {
    RouteRecord r;
    r.destination = htonl(destination);
    r.mask = htonl(0x80000000u);
    r.ifIndex = ifIndex;
    r.type = kTypeDirect;
    r.protocol = kOwnRecordProtocol;
    routes.push_back(r);
  }
  return routes;
}

int addAllTrafficRoutes(NetlinkIpTables& tables, const std::string& iface) {
  const unsigned index = iface.empty() ? 0 : ::if_nametoindex(iface.c_str());
  if (index == 0) return kErrorNotFound;
  const auto routes = allTrafficRoutes(index);
  const auto results = tables.createRoutes(routes);
  int failure = 0;
  for (int rc : results)
    if (rc != 0 && rc != kErrorAlreadyExists && failure == 0) failure = rc;
  if (failure == 0) return 0;
  std::vector<RouteRecord> added;
  for (std::size_t i = 0; i < routes.size(); ++i)
    if (results[i] == 0) added.push_back(routes[i]);
  tables.deleteRoutes(added);
  return failure;
}

int addServerHostRoute(NetlinkIpTables& tables, std::uint32_t server, std::optional<RouteRecord>& ours) {
  ours.reset();
  RouteRecord way;
  if (const int rc = tables.bestRoute(server, way); rc != 0) return rc;
  if (way.type != kTypeIndirect) return 0;  // a directly connected network, or the machine itself
  RouteRecord host;
  host.destination = server;
  host.mask = kHostMask;
  host.nextHop = way.nextHop;
  host.ifIndex = way.ifIndex;
  host.type = kTypeIndirect;
  host.protocol = kOwnRecordProtocol;
  // A host route to the server through the same gateway and interface,
  // whoever made it (another program, the steering's line server route),
  // already keeps it outside the pair.
  const auto table = tables.routes();
  if (!table.ok()) return table.error;
  for (const auto& r : table.rows)
    if (r.destination == server && r.mask == kHostMask && r.nextHop == host.nextHop && r.ifIndex == host.ifIndex)
      return 0;
  const int rc = tables.createRoute(host);
  if (rc == kErrorAlreadyExists) return 0;  // made in between by someone else
  if (rc == 0) ours = host;
  return rc;
}

}  // namespace zavik::platform::posix
