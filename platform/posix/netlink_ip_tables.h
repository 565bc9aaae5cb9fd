#pragma once
// The IP-table port on Linux, over rtnetlink (libmnl): the main IPv4 route
// table, the neighbour (ARP) table, the IPv4 addresses and the links,
// rendered into the port's Windows-shaped records.
//
// The netlink socket is opened by load() (or the first call), so the backend
// works on the network namespace of the thread that opened it, whatever
// thread calls it later.
//
// Rendering:
// - Routes: main table, IPv4 unicast (blackhole, unreachable and prohibit
//   routes read as type 2, invalid). One record per next hop of a multipath
//   route. An on-link route (no gateway) reads as type 3 with the next hop
//   set to the interface's own address (its preferred source, else its first
//   address, else 0); a route through a gateway as type 4. Metric 1 is the
//   kernel's route priority, metrics 2 to 5 are unused (0xFFFFFFFF); policy,
//   age and next-hop AS are 0.
// - Protocol: routes this client installs carry the rtnetlink protocol
//   kZavikRouteProtocol, which no routing daemon, DHCP client or the kernel
//   uses, and read as protocol 3 (network management). The machine's routes
//   read as kMachineProtocolBase + their rtnetlink protocol (kernel 2 reads
//   as 10002, boot 3 as 10003, static 4 as 10004, DHCP 16 as 10016): the
//   record keeps the protocol, so the route can be put back as it was.
// - Adapters: one per link, in the kernel's order. Linux has no adapter
//   GUIDs: the adapter name is the link name ("eth0"), the friendly name too,
//   the description is the link's alias where one is set, else its name.
//   The first gateway is the gateway of the link's default route (lowest
//   metric first). DHCP reads as enabled when an IPv4 address of the link
//   has a limited lifetime (what DHCP clients set); DHCP server, WINS and
//   DNS read as 0 (the DNS servers are the adapter-DNS port's). Status is
//   the link's operational state: "Up", "Down", "Dormant", "Testing",
//   "NotPresent", "LowerLayerDown"; an unknown state (loopback, tunnels)
//   reads "Up" while the link is running, else "Unknown".
// - ARP: neighbours of IPv4 with their link-layer address; permanent and
//   no-ARP entries are static (4), incomplete and failed ones invalid (2),
//   the rest dynamic (3). Ordered by interface, then address.
// - Addresses: every IPv4 address, ascending; reassembly size 65535.
//
// Route changes:
// - createRoute installs into the main table. A next hop of 0 or equal to
//   one of the interface's own addresses makes an on-link route through
//   that interface (scope link, no gateway): that is how routes through a
//   tunnel arrive. Any other next hop is a gateway. Metric 1 becomes the
//   route's priority (unless unused). A route to the same destination with
//   other values may already exist; both stay (the newer one first among
//   equal metrics). The protocol is kZavikRouteProtocol, except for a record
//   whose protocol is a machine protocol as read above (a machine route put
//   back): that route gets its own protocol again. A gateway the kernel
//   finds unreachable from the interface's networks, but which the
//   interface has as a neighbour (the machine's default route reaches it
//   "onlink"), is taken as onlink.
// - deleteRoute deletes the route with the record's destination, mask,
//   interface and next hop (on-link as above) and the client's protocol
//   only: a machine route to the same destination stays. To delete a
//   machine route, pass its record as read (a machine protocol): then
//   exactly the kernel's route that record renders goes (its metric, all
//   its next hops; describeRoute first, to put it back as it was).
//
// Error codes (as the Windows calls report them):
//   0 success; 5010 the same route exists already (EEXIST); 1168 not found:
//   no such route, interface or reachable gateway (ESRCH, ENOENT, ENODEV,
//   ENETUNREACH, EHOSTUNREACH); 87 invalid parameter: a mask that is not a prefix, host
//   bits beyond the mask, a protocol out of range (EINVAL, ERANGE,
//   EAFNOSUPPORT, EOPNOTSUPP); 5 access denied (EPERM, EACCES); 8 out of
//   memory (ENOMEM, ENOBUFS); 1460 time-out: the kernel did not answer
//   within a second; 31 any other failure.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ip_tables.h"

namespace zavik::platform::posix {

// rtnetlink protocol number of the routes this client installs.
inline constexpr std::uint8_t kZavikRouteProtocol = 0xa5;
// Record protocol of a machine route: this base plus its rtnetlink protocol.
inline constexpr std::uint32_t kMachineProtocolBase = 10000;
// Record protocol of the client's own routes (network management).
inline constexpr std::uint32_t kOwnRecordProtocol = 3;

// Maps an errno value of the kernel to the port's error code (above).
int portErrorFromErrno(int error);

class NetlinkIpTables : public IpTables {
 public:
  NetlinkIpTables();
  ~NetlinkIpTables() override;
  NetlinkIpTables(const NetlinkIpTables&) = delete;
  NetlinkIpTables& operator=(const NetlinkIpTables&) = delete;

  bool load() override;
  TableRead<RouteRecord> routes() override;
  int createRoute(const RouteRecord& route) override;
  int deleteRoute(const RouteRecord& route) override;
  TableRead<ArpEntry> arp() override;
  TableRead<AddressEntry> addresses() override;
  TableRead<Adapter> adapters() override;

  // Bulk changes with the rules of createRoute and deleteRoute: the address
  // table is read once, the requests go out in batches (up to 1024 per
  // system call); the kernel answers a request only when it fails, and the
  // batch's last one always (it handles them in order, so the rest
  // succeeded). One result per route, in order; a route that fails does not
  // stop the others; the creates through an unreachable gateway are retried
  // onlink together.
  std::vector<int> createRoutes(const std::vector<RouteRecord>& routes) override;
  std::vector<int> deleteRoutes(const std::vector<RouteRecord>& routes) override;

  // The client's own routes (protocol kZavikRouteProtocol) of the main
  // table, as routes() renders them: what a run that crashed left behind.
  TableRead<RouteRecord> ownRoutes() override;

  // The kernel's own description of the main-table route that a record
  // renders (netlink_route_description.h): every attribute of it, all its
  // next hops; empty when there is none. createDescribedRoute creates it
  // again exactly; a description that is not one is refused (87).
  std::string describeRoute(const RouteRecord& route) override;
  int createDescribedRoute(const RouteRecord& route, const std::string& description) override;

  // IPv6 to the Internet blocked by the unreachable routes ::/1 and
  // 8000::/1 of the client's protocol in the main IPv6 table: more specific
  // than any default route, less than the machine's own networks. Not bound
  // to an interface: they stay until unblockIpv6 (or a next start's
  // recovery, from the journal) deletes them. A kernel without IPv6 has
  // nothing to block (0).
  int blockIpv6() override;
  int unblockIpv6() override;
  // An IPv6 address of global scope on the interface (not tentative).
  bool carriesIpv6(std::uint32_t ifIndex) override;

  // The way the kernel sends packets to `destination` now, as "ip route get"
  // answers (rules, metrics and multipath taken into account): 0 and
  // `route` := a host route to the destination (mask 255.255.255.255) over
  // the next hop the kernel chose: type 4 with the gateway as next hop, or
  // type 3 (on-link: the destination is on a directly connected network)
  // with the preferred source address as next hop; a local, broadcast or
  // other non-unicast answer reads as type 2. Interface: the outgoing one.
  // Protocol 0, metric 1 0, the others unused: it is an answer, not a row
  // of the table. Else the error code (1168: no route leads there).
  int bestRoute(std::uint32_t destination, RouteRecord& route);

 private:
  struct Socket;     // the rtnetlink socket and its exchanges
  struct Addresses;  // the IPv4 addresses as read for one call
  std::vector<int> changeRoutes(std::uint16_t type, const std::vector<RouteRecord>& routes);
  // Sends the requests of routes[i] for each i of `which` in batches and
  // sets results[i]; the creates the kernel found unreachable (ENETUNREACH).
  std::vector<std::size_t> sendRequests(std::uint16_t type, const std::vector<RouteRecord>& routes,
                                        const std::vector<std::size_t>& which,
                                        const Addresses& addresses, bool gatewayOnLink,
                                        std::vector<int>& results);
  // The RTM_NEWROUTE payload of the main-table route the record renders:
  // 0, ESRCH when there is none, else the errno value of the dump.
  int kernelRouteOf(const RouteRecord& route, std::string& payload);
  int deleteMachineRoute(const RouteRecord& route);
  // The creates through a gateway the kernel found unreachable, again as
  // onlink where the interface has the gateway as a neighbour.
  void retryOnLink(const std::vector<RouteRecord>& routes, const std::vector<std::size_t>& which,
                   const Addresses& addresses, std::vector<int>& results);
  // Adds or deletes the unreachable route of one IPv6 half (first byte 0x00
  // or 0x80): the errno value.
  int changeIpv6Block(std::uint16_t type, unsigned char firstByte);

  std::unique_ptr<Socket> socket_;
  bool loaded_ = false;
  bool available_ = false;
};

}  // namespace zavik::platform::posix
