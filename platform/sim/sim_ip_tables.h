#pragma once
// The simulated machine's IPv4 tables, shaped like those of a Windows PC:
// a route table kept in the system's ascending order, an ARP cache, an
// address table built from the adapters, and the adapter list with GUID
// names. It refuses what the system refuses (a route through an interface
// that does not exist, a second copy of a route, the deletion of a route it
// does not hold), and it records every change a program makes, so tests can
// compare the table before and after.
//
// A VPN adapter appears when a link comes up (raiseVpnAdapter) and goes
// with it (dropVpnAdapter); as on the real system, the routes through it go
// with it too.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/ip_tables.h"

namespace zavik::platform::sim {

// Dotted text ("10.1.2.3") to an address in network order, and back. The
// fixtures' helpers: a text that is not four numbers 0-255 gives nothing.
std::optional<std::uint32_t> parseIpv4(std::string_view dotted);
// Throws std::invalid_argument on a bad text (fixtures only).
std::uint32_t ipv4(std::string_view dotted);
std::string dottedIpv4(std::uint32_t address);

// One change a program made to the route table.
struct RouteChange {
  enum class Kind { Created, Deleted };
  Kind kind;
  RouteRecord route;  // as given (created) or as it stood in the table (deleted)
  bool operator==(const RouteChange&) const = default;
};

class SimIpTables : public IpTables {
 public:
  // System error codes, as the table functions return them.
  static constexpr int kProcNotFound = 127;      // the table functions are missing
  static constexpr int kInvalidParameter = 87;   // e.g. an interface index that does not exist
  static constexpr int kNotFound = 1168;         // no such route
  static constexpr int kAlreadyExists = 5010;    // the route is in the table already
  static constexpr std::uint32_t kLoopbackIndex = 1;

  // A machine with its loopback interface (127.0.0.1) and nothing else.
  SimIpTables() = default;

  bool load() override;
  TableRead<RouteRecord> routes() override;
  int createRoute(const RouteRecord& route) override;
  int deleteRoute(const RouteRecord& route) override;
  TableRead<ArpEntry> arp() override;
  TableRead<AddressEntry> addresses() override;
  TableRead<Adapter> adapters() override;
  int blockIpv6() override;
  int unblockIpv6() override;
  bool carriesIpv6(std::uint32_t ifIndex) override { return ipv6Interfaces_.contains(ifIndex); }

  // ---- The machine as it was before the client ran (not recorded) ----
  // The interface has a global IPv6 address (carriesIpv6).
  void giveIpv6(std::uint32_t ifIndex) { ipv6Interfaces_.insert(ifIndex); }
  // Adds an adapter; its addresses join the address table.
  void addAdapter(Adapter adapter);
  // Puts a route into the table as the system or the user made it.
  void addMachineRoute(const RouteRecord& route);
  void addArpEntry(ArpEntry entry);
  // Makes every read of one table fail with the system's code and text
  // (0 makes it work again).
  enum class Table { Routes, Arp, Addresses, Adapters };
  void failReads(Table table, int error, std::string text = {});

  // ---- The VPN adapter of the dial-up link ----
  // The link is up: a PPP adapter appears with the client address the
  // server assigned (its only address, mask 255.255.255.255, and its first
  // gateway as the system reports it for such links). Returns its interface
  // index. A second call replaces the first adapter.
  std::uint32_t raiseVpnAdapter(std::uint32_t clientAddress);
  // The link is down: the adapter, its address and every route through it go.
  void dropVpnAdapter();
  std::optional<std::uint32_t> vpnIfIndex() const { return vpnIfIndex_; }

  // ---- For assertions ----
  // The route table in the system's order.
  std::vector<RouteRecord> routeTable() const;
  bool holds(const RouteRecord& route) const;
  // Whether IPv6 to the Internet is blocked (blockIpv6).
  bool ipv6Blocked() const { return ipv6Blocked_; }
  // Every successful create and delete, oldest first.
  const std::vector<RouteChange>& changes() const { return changes_; }
  // Refused creates and deletes, with the code returned.
  struct Refusal {
    RouteChange attempt;
    int error;
  };
  const std::vector<Refusal>& refusals() const { return refusals_; }
  // Forgets both records (a long run measures the client, not this history).
  void forgetHistory() {
    changes_ = {};
    refusals_ = {};
  }

  // When false, load() fails and every table call fails with kProcNotFound.
  bool available = true;
  // When not 0, every create is refused with this code while the tables
  // still read (a system that keeps refusing one kind of change).
  int createError = 0;
  int loads = 0;

 private:
  // The table's order: each field compared in host order of the dotted text.
  using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;
  static Key keyOf(const RouteRecord& r);
  bool interfaceExists(std::uint32_t ifIndex) const;
  template <class Row>
  bool failing(Table table, TableRead<Row>& read) const;

  std::map<Key, RouteRecord> routes_;
  std::vector<ArpEntry> arp_;
  std::vector<Adapter> adapters_;
  std::optional<std::uint32_t> vpnIfIndex_;
  std::uint32_t nextVpnIndex_ = 0x20005;
  std::map<Table, std::pair<int, std::string>> failures_;
  std::vector<RouteChange> changes_;
  std::vector<Refusal> refusals_;
  bool ipv6Blocked_ = false;
  std::set<std::uint32_t> ipv6Interfaces_;
};

}  // namespace zavik::platform::sim
