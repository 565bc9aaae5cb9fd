#pragma once
// The routes of an all-traffic dial (all_traffic_routes.h) as the Linux
// dial-up backend makes them: the host route that keeps the server outside
// the link, added before the pair, removed once the link has ended; the
// pair on the link's interface. Over the backend's own rtnetlink socket (one
// exchange at a time, from any watcher thread) unless the configuration
// hands in other ways (the tests record and answer them).
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ip_tables.h"
#include "platform/log.h"
#include "platform/posix/netlink_ip_tables.h"

namespace zavik::platform::posix {

class DialRoutes {
 public:
  struct Ways {
    // Each empty: over rtnetlink. Same meaning as LinuxDialUp::Config's.
    std::function<int(const std::string& iface)> allTrafficRoutes;
    std::function<int(const std::string& server, std::optional<RouteRecord>& ours)> addServerRoute;
    std::function<int(const RouteRecord& route)> removeServerRoute;
    Log* log = nullptr;
  };
  explicit DialRoutes(Ways ways) : ways_(std::move(ways)) {}

  // 0 or the IP-table port's error code.
  int addAllTraffic(const std::string& iface);
  // The server as the entry names it (a host name is resolved first).
  int addServerRoute(const std::string& server, std::optional<RouteRecord>& ours);
  int removeServerRoute(const RouteRecord& route);

 private:
  Ways ways_;
  std::mutex mutex_;  // netlink_: one exchange at a time
  NetlinkIpTables netlink_;
};

}  // namespace zavik::platform::posix
