#pragma once
// IP-table port: the machine's IPv4 route table, ARP cache, address table
// and adapter list, and route creation and deletion. The behaviour renders
// these tables as text rows and installs the routes of its route plan
// through here. Every call blocks the calling thread (the GUI thread) only
// for the system call itself; none waits on the network.
//
// Addresses are 32-bit values in network order: the first octet of the
// dotted text is the lowest byte (10.1.2.3 is 0x0302010A).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zavik::platform {

// The system route record, its fourteen fields in this order.
struct RouteRecord {
  std::uint32_t destination = 0;
  std::uint32_t mask = 0;
  std::uint32_t policy = 0;
  std::uint32_t nextHop = 0;
  std::uint32_t ifIndex = 0;
  std::uint32_t type = 0;      // 3 direct (on-link), 4 indirect (through a gateway)
  std::uint32_t protocol = 0;  // 3 network management (routes a program adds)
  std::uint32_t age = 0;
  std::uint32_t nextHopAs = 0;
  std::array<std::uint32_t, 5> metric{};  // metric 1 to 5

  bool operator==(const RouteRecord&) const = default;
};

struct ArpEntry {
  std::uint32_t ifIndex = 0;
  std::string physicalAddress;  // raw bytes (usually 6)
  std::uint32_t address = 0;
  std::uint32_t type = 0;       // 3 dynamic, 4 static
};

struct AddressEntry {
  std::uint32_t ifIndex = 0;
  std::uint32_t address = 0;
  std::uint32_t mask = 0;
  std::uint32_t broadcast = 0;
  std::uint32_t reassemblySize = 0;
};

struct AdapterAddress {
  std::uint32_t address = 0;
  std::uint32_t mask = 0;
};

struct Adapter {
  std::string name;          // the adapter name: a GUID text such as "{4D36E972-...}"
  std::string description;
  std::string friendlyName;
  std::uint32_t ifIndex = 0;
  std::string typeName;      // "ETHER", "PPP", ...
  std::string physicalAddress;  // raw bytes
  bool dhcpEnabled = false;
  std::uint32_t firstGateway = 0;  // 0 when none
  std::uint32_t dhcpServer = 0;
  std::uint32_t primaryWins = 0;
  std::uint32_t firstDns = 0;
  std::string status;        // "Up", "Down", ...
  std::vector<AdapterAddress> addresses;
};

// A table as read: error 0 and the rows (possibly none), or the system's
// error code with its text and no rows.
template <class Row>
struct TableRead {
  int error = 0;
  std::string errorText;
  std::vector<Row> rows;
  bool ok() const { return error == 0; }
};

class IpTables {
 public:
  virtual ~IpTables() = default;

  // Makes the table functions available; later calls return at once with
  // the same answer. False when the system lacks them: every table call then
  // fails and its caller skips the step.
  virtual bool load() = 0;

  // The route table in ascending order (destination, then mask, then next
  // hop, then interface index, each compared as a number in host order of
  // the dotted text: 0.0.0.0 first).
  virtual TableRead<RouteRecord> routes() = 0;
  // Creates a route from every field of the record; 0 on success, else the
  // system's error code (an interface index that does not exist is refused).
  virtual int createRoute(const RouteRecord& route) = 0;
  // Deletes the route that matches the record's destination, mask, next hop
  // and interface index; 0 on success, else the system's error code.
  virtual int deleteRoute(const RouteRecord& route) = 0;
  // Many routes in one call, each with the rules of createRoute or
  // deleteRoute: exactly one result per route, in order; a route that fails
  // does not stop the others. A backend that can hand the system many changes at
  // once (rtnetlink: hundreds per system call; the helper: one request)
  // overrides these; otherwise they are made one by one.
  virtual std::vector<int> createRoutes(const std::vector<RouteRecord>& routes) {
    std::vector<int> results;
    results.reserve(routes.size());
    for (const RouteRecord& r : routes) results.push_back(createRoute(r));
    return results;
  }
  virtual std::vector<int> deleteRoutes(const std::vector<RouteRecord>& routes) {
    std::vector<int> results;
    results.reserve(routes.size());
    for (const RouteRecord& r : routes) results.push_back(deleteRoute(r));
    return results;
  }

  // The routes this client installed that the table itself tells apart
  // from the machine's (on Linux by their protocol number), as routes()
  // renders them; none where the table cannot tell.
  virtual TableRead<RouteRecord> ownRoutes() { return {}; }

  // The system's own description of a route of the table, where a route
  // carries more than the record's fields (on Linux: flags such as onlink,
  // the preferred source, metrics such as the MTU, every next hop of a route
  // with several, the table): one word of printable characters (no blank,
  // no ";"), to keep beside the record of a route the client deletes and
  // create it again from. The routes of a route with several next hops
  // (several records) share one description. Empty where the record says
  // everything, or where the table holds no such route.
  virtual std::string describeRoute(const RouteRecord& route) {
    (void)route;
    return {};
  }
  // Creates a route again as describeRoute described it (the record names
  // it in a log); an empty description creates the record. 0 on success,
  // else the system's error code (87: a description this system does not
  // take, 5010: the route exists already).
  virtual int createDescribedRoute(const RouteRecord& route, const std::string& description) {
    return description.empty() ? createRoute(route) : 87;
  }

  // IPv6 to the Internet shut off, so that it cannot go around a tunnel
  // that carries IPv4 only while all traffic is to go through the link or
  // nowhere (an all-traffic link, the local-network lock). The machine's
  // narrower routes (its own networks, link-local addresses) still work.
  // On Linux: the unreachable routes ::/1 and 8000::/1 of the client's
  // protocol. 0 on success, and where the system has no IPv6 to block;
  // else the system's error code (nothing of it stays then).
  virtual int blockIpv6() { return 0; }
  // Takes the block away; 0 also when it is not there.
  virtual int unblockIpv6() { return 0; }
  // Whether the interface carries IPv6 to the Internet itself (an IPv6
  // address of global scope): its link needs no block.
  virtual bool carriesIpv6(std::uint32_t ifIndex) {
    (void)ifIndex;
    return false;
  }

  virtual TableRead<ArpEntry> arp() = 0;
  // Ascending by address.
  virtual TableRead<AddressEntry> addresses() = 0;
  // In the system's order.
  virtual TableRead<Adapter> adapters() = 0;
};

}  // namespace zavik::platform
