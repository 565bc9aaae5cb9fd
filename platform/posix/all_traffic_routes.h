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
#include <optional>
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

// The link's own server must stay outside the pair: the tunnel's packets
// (PPTP's TCP and GRE, L2TP's UDP) would otherwise be routed into the
// tunnel itself. A server on a directly connected network has a narrower
// route already (the network's own). A server beyond a gateway gets a host
// route through the way the machine reaches it now, added before the pair
// (where the Windows dial-up service does the same when a link takes the
// default route). Unlike the pair it is not bound to the link's interface:
// it is removed when the link has ended (by its record, with deleteRoute).
//
// Adds that host route for `server` (network order): server/32 through the
// gateway and interface the kernel chooses for it now (bestRoute), metric
// 0, the client's protocol (the next start's recovery deletes a leftover).
// 0 and `ours` := the route added, which the caller removes later; 0 and
// `ours` empty: none needed (on-link or local), or the machine has a host
// route to the server through that gateway and interface already (not
// ours, it stays). Else the IP-table port's error code of the lookup or
// of the creation.
int addServerHostRoute(NetlinkIpTables& tables, std::uint32_t server, std::optional<RouteRecord>& ours);

}  // namespace zavik::platform::posix
