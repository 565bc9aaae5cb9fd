#pragma once
// All traffic through one link without touching the machine's default
// route: 0.0.0.0/1 and 128.0.0.0/1 on the link's interface. Together they
// cover every IPv4 address and are more specific than any default route, so
// they win over it while they exist; narrower routes (the local network,
// host routes through the local gateway) still win over them. Bound to the
// interface, they are removed by the kernel with it: a link that ends, a
// pppd that is killed or a client that dies leaves nothing behind. They
// carry the client's route protocol (netlink_ip_tables.h), so they read as
// the client's own routes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ip_tables.h"
#include "platform/posix/netlink_ip_tables.h"

namespace zavik::platform::posix {

// The two routes on interface ifIndex, on-link (no gateway), metric 0.
std::vector<RouteRecord> allTrafficRoutes(std::uint32_t ifIndex);

// Adds both on the interface named iface: 0, or the IP-table port's error
// code of the first one refused (1168 when there is no such interface).
// One that exists already counts as added. After a failure none of those
// this call added stays.
int addAllTrafficRoutes(NetlinkIpTables& tables, const std::string& iface);

}  // namespace zavik::platform::posix
