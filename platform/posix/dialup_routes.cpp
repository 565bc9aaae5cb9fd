/*
 * Each route operation runs the configured function when one is set. Otherwise it goes over the
 * shared rtnetlink socket, holding the mutex so only one exchange is in flight.
 */
#include "platform/posix/dialup_routes.h"

#include "platform/posix/all_traffic_routes.h"
#include "platform/posix/icmp_echo_socket.h"

namespace zavik::platform::posix {
namespace {
constexpr int kErrorNotFound = 1168;  // the IP-table port's "not found"
}  // namespace

int DialRoutes::addAllTraffic(const std::string& iface) {
  if (ways_.allTrafficRoutes) return ways_.allTrafficRoutes(iface);
  std::lock_guard lock(mutex_);
  return addAllTrafficRoutes(netlink_, iface);
}

int DialRoutes::addServerRoute(const std::string& server, std::optional<RouteRecord>& ours) {
  if (ways_.addServerRoute) return ways_.addServerRoute(server, ours);
  // A host name resolves as pptp and xl2tpd resolved it a moment ago.
  std::string error;
  const auto address = resolveIpv4(server, error);
  // A server with no address is logged and returned as the port's not-found code, and no route is
  // added.
  if (!address) {
    if (ways_.log) ways_.log->warning("dialup", "the server " + server + " has no address: " + error);
    return kErrorNotFound;
  }
  // Name resolution happens before the lock, so a slow lookup does not hold up other threads'
  // netlink exchanges.
  std::lock_guard lock(mutex_);
  return addServerHostRoute(netlink_, address->s_addr, ours);
}

int DialRoutes::removeServerRoute(const RouteRecord& route) {
  if (ways_.removeServerRoute) return ways_.removeServerRoute(route);
  std::lock_guard lock(mutex_);
  return netlink_.deleteRoute(route);
}

}  // namespace zavik::platform::posix
