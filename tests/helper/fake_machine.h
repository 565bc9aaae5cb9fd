#pragma once
// A machine for the helper's session tests, with Linux's numbering of route
// protocols (the client's routes read as 3, the machine's as 10000 + their
// rtnetlink protocol): route table, addresses and adapters in memory, DNS
// values per adapter, a phonebook and dials whose links come up at once.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/adapter_dns.h"
#include "platform/dialup.h"
#include "platform/ip_tables.h"

namespace zavik::helper::testing {

// Puts the first octet in the low byte. For example, ip(192, 168, 31, 1) is 0x011FA8C0, which on a
// little-endian host is the address in network order.
inline std::uint32_t ip(int a, int b, int c, int d) {
  return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 | static_cast<std::uint32_t>(c) << 16 |
         static_cast<std::uint32_t>(d) << 24;
}
// bits == 0 avoids shifting by 32, which C++ leaves undefined. The swap gives the same layout as
// ip(): prefix(16) is 0x0000FFFF, equal to ip(255, 255, 0, 0).
inline std::uint32_t prefix(int bits) {
  const std::uint32_t host = bits == 0 ? 0 : 0xFFFFFFFFu << (32 - bits);
  return __builtin_bswap32(host);
}
// Every field other than the arguments is filled identically, so routes built here compare equal
// with == when their arguments match.
inline platform::RouteRecord route(std::uint32_t destination, int bits, std::uint32_t nextHop, std::uint32_t ifIndex,
                                   std::uint32_t protocol = 3) {
  platform::RouteRecord r;
  r.destination = destination;
  r.mask = prefix(bits);
  r.nextHop = nextHop;
  r.ifIndex = ifIndex;
  r.type = 4;
  r.protocol = protocol;
  r.metric = {100, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  return r;
}

class FakeTables : public platform::IpTables {
 public:
  bool load() override { return true; }
  platform::TableRead<platform::RouteRecord> routes() override { return {0, {}, table}; }
  // A duplicate under same(), even with a different protocol or metric, gets 5010 and is not
  // added.
  int createRoute(const platform::RouteRecord& r) override {
    ++creates;
    for (const auto& t : table)
      if (same(t, r)) return 5010;
    table.push_back(r);
    return 0;
  }
  // Removes only the first match, and needs an equal protocol as well; otherwise it answers 1168.
  int deleteRoute(const platform::RouteRecord& r) override {
    ++deletes;
    const auto it = std::find_if(table.begin(), table.end(), [&](const auto& t) { return same(t, r) && t.protocol == r.protocol; });
    if (it == table.end()) return 1168;
    table.erase(it);
    return 0;
  }
  // Bulk calls are counted, then made route by route.
  std::vector<int> createRoutes(const std::vector<platform::RouteRecord>& routes) override {
    ++bulkCreates;
    return IpTables::createRoutes(routes);
  }
  std::vector<int> deleteRoutes(const std::vector<platform::RouteRecord>& routes) override {
    ++bulkDeletes;
    return IpTables::deleteRoutes(routes);
  }
  // Only machine routes (protocol 10000 or more) get a description, built from their interface;
  // client routes get an empty one.
  std::string describeRoute(const platform::RouteRecord& r) override {
    return r.protocol >= 10000 ? "described-" + std::to_string(r.ifIndex) : std::string();
  }
  // The route is created from the record passed in, and the description is only kept for the test
  // to compare.
  int createDescribedRoute(const platform::RouteRecord& r, const std::string& description) override {
    described.push_back(description);
    return createRoute(r);
  }
  // Counts every call, even when already blocked, so a test can see whether the session called
  // twice.
  int blockIpv6() override {
    ++ipv6Blocks;
    ipv6Blocked = true;
    return 0;
  }
  int unblockIpv6() override {
    ipv6Blocked = false;
    return 0;
  }
  platform::TableRead<platform::ArpEntry> arp() override { return {}; }
  platform::TableRead<platform::AddressEntry> addresses() override {
    platform::TableRead<platform::AddressEntry> read;
    // Every address is reported with a /24 mask.
    for (const auto& [ifIndex, address] : owned) read.rows.push_back({ifIndex, address, prefix(24), 0, 65535});
    return read;
  }
  platform::TableRead<platform::Adapter> adapters() override {
    platform::TableRead<platform::Adapter> read;
    for (const auto& [ifIndex, name] : names) {
      platform::Adapter a;
      a.name = name;
      a.ifIndex = ifIndex;
      read.rows.push_back(a);
    }
    return read;
  }
  // Ignores protocol, metric and type.
  static bool same(const platform::RouteRecord& a, const platform::RouteRecord& b) {
    return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop && a.ifIndex == b.ifIndex;
  }

  std::vector<platform::RouteRecord> table;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> owned;   // interface, address
  std::map<std::uint32_t, std::string> names;                   // interface -> name
  int creates = 0, deletes = 0, bulkCreates = 0, bulkDeletes = 0;
  bool ipv6Blocked = false;
  int ipv6Blocks = 0;
  std::vector<std::string> described;  // descriptions routes were created again from
};

class FakeDns : public platform::AdapterDns {
 public:
  // An adapter missing from `values` has no reading at all, as opposed to an empty one.
  std::optional<platform::AdapterDnsServers> read(const std::string& adapter) override {
    const auto it = values.find(adapter);
    if (it == values.end()) return std::nullopt;
    return platform::AdapterDnsServers{it->second, "192.0.2.53"};
  }
  // Writes only to adapters already in `values`; otherwise it returns false and records nothing.
  bool writeNameServer(const std::string& adapter, const std::string& servers) override {
    if (!values.contains(adapter)) return false;
    values[adapter] = servers;
    writes.push_back(adapter + "=" + servers);
    return true;
  }
  bool routesLookupsByLink() const override { return byLink; }
  // Empty for a gone adapter; otherwise the name, '#', and the name's length, e.g. "ppp0#4".
  std::string settingsKey(const std::string& adapter) override {
    return gone.contains(adapter) ? std::string() : adapter + "#" + std::to_string(adapter.size());
  }
  std::map<std::string, std::string> values;
  std::vector<std::string> writes;
  bool byLink = false;
  std::set<std::string> gone;  // adapters whose links went away
};

// Links come up at once with `linkAddress` on interface `linkIfIndex`,
// which the dial adds to the tables' addresses.
class FakeDialUp : public platform::DialUp {
 public:
  explicit FakeDialUp(FakeTables& tables) : tables_(tables) {}
  // Overwrites any existing entry of that name without complaint.
  int writeEntry(platform::Phonebook, const std::string& name, const platform::PhonebookEntry& e) override {
    entries[name] = e;
    return 0;
  }
  int storeCredentials(platform::Phonebook, const std::string& name, const platform::DialCredentials& c) override {
    if (!entries.contains(name)) return platform::kDialEntryNotFound;
    credentials[name] = c;
    return 0;
  }
  // operator[] gives empty credentials when none were stored.
  int loadDialParams(platform::Phonebook, const std::string& name, platform::DialParams& p) override {
    if (!entries.contains(name)) return platform::kDialEntryNotFound;
    p = {name, credentials[name].userName, credentials[name].password};
    return 0;
  }
  int validateName(platform::Phonebook, const std::string& name) override {
    return entries.contains(name) ? platform::kDialAlreadyExists : 0;
  }
  int readEntry(platform::Phonebook, const std::string& name, platform::PhonebookEntry& e) override {
    if (!entries.contains(name)) return platform::kDialEntryNotFound;
    e = entries[name];
    return 0;
  }
  int deleteEntry(platform::Phonebook, const std::string& name) override {
    return entries.erase(name) ? 0 : platform::kDialEntryNotFound;
  }
  // Handles count up from 0x20000, so the first is 0x20001. Every dial adds the link's address and
  // names interface linkIfIndex "ppp0".
  platform::DialStart dial(platform::Phonebook, const platform::DialParams& p) override {
    if (!entries.contains(p.entryName)) return {platform::kDialEntryNotFound, 0};
    const platform::DialHandle h = ++lastHandle;
    up.insert(h);
    tables_.owned.push_back({linkIfIndex, linkAddress});
    tables_.names[linkIfIndex] = "ppp0";
    return {0, h};
  }
  int connectState() const override { return latest; }
  // Keeps the answer, so connectState() returns the last queried state.
  int queryState(platform::DialHandle h) override { return latest = up.contains(h) ? platform::kDialConnected : 0; }
  // An unknown handle or one already hung up gets kDialInvalidHandle. Otherwise the link's
  // addresses and all routes on linkIfIndex go, whichever link made them.
  int hangUp(platform::DialHandle h, int, bool) override {
    if (!up.erase(h)) return platform::kDialInvalidHandle;
    hungUp.push_back(h);
    std::erase_if(tables_.owned, [&](const auto& o) { return o.first == linkIfIndex; });
    std::erase_if(tables_.table, [&](const auto& r) { return r.ifIndex == linkIfIndex; });
    return 0;
  }
  // Reports the lowest handle that is up.
  std::optional<platform::ActiveConnection> activeConnection() override {
    if (up.empty()) return std::nullopt;
    return platform::ActiveConnection{*up.begin(), "entry"};
  }
  std::optional<std::uint32_t> clientAddress(platform::DialHandle h) override {
    return up.contains(h) ? std::optional(linkAddress) : std::nullopt;
  }
  platform::TrafficCounters traffic(platform::DialHandle h) override {
    // Fixed counters while up, zeroes otherwise.
    return up.contains(h) ? platform::TrafficCounters{1234, 5678} : platform::TrafficCounters{};
  }
  void resetTraffic(platform::DialHandle) override {}

  std::map<std::string, platform::PhonebookEntry> entries;
  std::map<std::string, platform::DialCredentials> credentials;
  std::set<platform::DialHandle> up;
  std::vector<platform::DialHandle> hungUp;
  platform::DialHandle lastHandle = 0x20000;
  int latest = 0;
  std::uint32_t linkIfIndex = 9;
  std::uint32_t linkAddress = ip(10, 100, 0, 2);

 private:
  // Must outlive this object; the fixture declares its FakeTables first.
  FakeTables& tables_;
};

}  // namespace zavik::helper::testing
