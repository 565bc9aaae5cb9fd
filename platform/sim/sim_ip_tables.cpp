/*
 * Keeps route, ARP, address and adapter tables in memory and answers the table calls as the system
 * would. Each read first passes failing(), where an unavailable system outranks a per-table
 * failure. Routes sit in a map keyed by destination, mask, next hop and interface in host order,
 * so iterating it yields the sorted table. Creates and deletes are checked, then logged in
 * changes_ or refusals_; the machine setup calls and dropVpnAdapter change the tables without
 * logging.
 */
#include "platform/sim/sim_ip_tables.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace zavik::platform::sim {

namespace {

// Network order holds the first octet in the lowest byte; the table sorts
// by the number the dotted text reads as.
std::uint32_t hostOrder(std::uint32_t networkOrder) {
  return ((networkOrder & 0xFF) << 24) | ((networkOrder & 0xFF00) << 8) | ((networkOrder >> 8) & 0xFF00) |
         (networkOrder >> 24);
}

constexpr const char* kVpnName = "{9E2B4C31-7A05-4F6D-B8C2-3D1F0A6E5B47}";

}  // namespace

std::optional<std::uint32_t> parseIpv4(std::string_view dotted) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t dot = dotted.find('.');
    // The last piece takes the rest of the text, so "1.2.3.4.5" leaves "4.5", which the end check
    // below refuses.
    const std::string_view piece = i < 3 ? dotted.substr(0, dot) : dotted;
    if ((i < 3 && dot == std::string_view::npos) || piece.empty() || piece.size() > 3) return std::nullopt;
    unsigned octet = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), octet);
    if (ec != std::errc() || end != piece.data() + piece.size() || octet > 255) return std::nullopt;
    value |= octet << (8 * i);
    if (i < 3) dotted.remove_prefix(dot + 1);
  }
  return value;
}

std::uint32_t ipv4(std::string_view dotted) {
  if (auto v = parseIpv4(dotted)) return *v;
  throw std::invalid_argument("not an IPv4 address: " + std::string(dotted));
}

std::string dottedIpv4(std::uint32_t a) {
  return std::to_string(a & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) + "." + std::to_string((a >> 16) & 0xFF) +
         "." + std::to_string(a >> 24);
}

SimIpTables::Key SimIpTables::keyOf(const RouteRecord& r) {
  return {hostOrder(r.destination), hostOrder(r.mask), hostOrder(r.nextHop), r.ifIndex};
}

bool SimIpTables::load() {
  // Counts every call, including those that fail.
  ++loads;
  return available;
}

template <class Row>
bool SimIpTables::failing(Table table, TableRead<Row>& read) const {
  if (!available) {
    read.error = kProcNotFound;
    read.errorText = "The specified procedure could not be found.";
    return true;
  }
  auto it = failures_.find(table);
  // A stored code of 0 is how failReads(table, 0) lets reads work again.
  if (it == failures_.end() || it->second.first == 0) return false;
  read.error = it->second.first;
  read.errorText = it->second.second;
  return true;
}

void SimIpTables::failReads(Table table, int error, std::string text) { failures_[table] = {error, std::move(text)}; }

TableRead<RouteRecord> SimIpTables::routes() {
  TableRead<RouteRecord> read;
  if (failing(Table::Routes, read)) return read;
  read.rows = routeTable();
  return read;
}

std::vector<RouteRecord> SimIpTables::routeTable() const {
  std::vector<RouteRecord> rows;
  rows.reserve(routes_.size());
  // The map's key order is already the system's ascending order.
  for (const auto& [key, route] : routes_) rows.push_back(route);
  return rows;
}

bool SimIpTables::holds(const RouteRecord& route) const {
  auto it = routes_.find(keyOf(route));
  // The key must match and every other field must be equal too.
  return it != routes_.end() && it->second == route;
}

bool SimIpTables::interfaceExists(std::uint32_t ifIndex) const {
  if (ifIndex == kLoopbackIndex) return true;
  return std::any_of(adapters_.begin(), adapters_.end(), [&](const Adapter& a) { return a.ifIndex == ifIndex; });
}

int SimIpTables::createRoute(const RouteRecord& route) {
  int error = 0;
  // Checks run in this order, and the first that applies gives the code.
  if (!available)
    error = kProcNotFound;
  else if (createError != 0)
    error = createError;
  else if (!interfaceExists(route.ifIndex) || (route.destination & ~route.mask) != 0)
    error = kInvalidParameter;
  else if (routes_.contains(keyOf(route)))
    error = kAlreadyExists;
  if (error != 0) {
    refusals_.push_back({{RouteChange::Kind::Created, route}, error});
    return error;
  }
  routes_.emplace(keyOf(route), route);
  changes_.push_back({RouteChange::Kind::Created, route});
  return 0;
}

int SimIpTables::deleteRoute(const RouteRecord& route) {
  // Only the four key fields must match; the change logged is the route as stored, not the one
  // given.
  auto it = available ? routes_.find(keyOf(route)) : routes_.end();
  if (it == routes_.end()) {
    const int error = available ? kNotFound : kProcNotFound;
    refusals_.push_back({{RouteChange::Kind::Deleted, route}, error});
    return error;
  }
  changes_.push_back({RouteChange::Kind::Deleted, it->second});
  routes_.erase(it);
  return 0;
}

TableRead<ArpEntry> SimIpTables::arp() {
  TableRead<ArpEntry> read;
  if (failing(Table::Arp, read)) return read;
  read.rows = arp_;
  return read;
}

TableRead<AddressEntry> SimIpTables::addresses() {
  TableRead<AddressEntry> read;
  if (failing(Table::Addresses, read)) return read;
  auto entry = [](std::uint32_t ifIndex, std::uint32_t address, std::uint32_t mask) {
    return AddressEntry{ifIndex, address, mask, address | ~mask, 65535};
  };
  read.rows.push_back(entry(kLoopbackIndex, ipv4("127.0.0.1"), ipv4("255.0.0.0")));
  for (const Adapter& a : adapters_)
    for (const AdapterAddress& addr : a.addresses)
      if (addr.address != 0) read.rows.push_back(entry(a.ifIndex, addr.address, addr.mask));
  // A stable sort keeps equal addresses in insertion order, loopback first among them.
  std::stable_sort(read.rows.begin(), read.rows.end(), [](const AddressEntry& x, const AddressEntry& y) {
    return hostOrder(x.address) < hostOrder(y.address);
  });
  return read;
}

TableRead<Adapter> SimIpTables::adapters() {
  TableRead<Adapter> read;
  if (failing(Table::Adapters, read)) return read;
  read.rows = adapters_;
  return read;
}

int SimIpTables::blockIpv6() {
  if (!available) return kProcNotFound;
  ipv6Blocked_ = true;
  return 0;
}

int SimIpTables::unblockIpv6() {
  if (!available) return kProcNotFound;
  ipv6Blocked_ = false;
  return 0;
}

void SimIpTables::addAdapter(Adapter adapter) { adapters_.push_back(std::move(adapter)); }

// Overwrites any route with the same key and skips every check and record.
void SimIpTables::addMachineRoute(const RouteRecord& route) { routes_[keyOf(route)] = route; }

void SimIpTables::addArpEntry(ArpEntry entry) { arp_.push_back(std::move(entry)); }

std::uint32_t SimIpTables::raiseVpnAdapter(std::uint32_t clientAddress) {
  // A second raise first drops the old adapter with its routes, ARP entries and IPv6 mark.
  if (vpnIfIndex_) dropVpnAdapter();
  Adapter vpn;
  vpn.name = kVpnName;
  vpn.description = "WAN (PPP/SLIP) Interface";
  vpn.friendlyName = "Zavik VPN";
  // Each raise takes a fresh index, so a new adapter never reuses an index that earlier routes
  // named.
  vpn.ifIndex = nextVpnIndex_++;
  vpn.typeName = "PPP";
  vpn.physicalAddress = std::string("\0\x53\x45\0\0\0", 6);
  vpn.firstGateway = clientAddress;
  vpn.status = "Up";
  vpn.addresses = {{clientAddress, 0xFFFFFFFF}};
  vpnIfIndex_ = vpn.ifIndex;
  adapters_.push_back(std::move(vpn));
  return *vpnIfIndex_;
}

void SimIpTables::dropVpnAdapter() {
  if (!vpnIfIndex_) return;
  const std::uint32_t index = *vpnIfIndex_;
  std::erase_if(adapters_, [&](const Adapter& a) { return a.ifIndex == index; });
  // Routes through the adapter go silently; changes_ records none of these deletions.
  std::erase_if(routes_, [&](const auto& kv) { return kv.second.ifIndex == index; });
  std::erase_if(arp_, [&](const ArpEntry& e) { return e.ifIndex == index; });
  ipv6Interfaces_.erase(index);
  vpnIfIndex_.reset();
}

}  // namespace zavik::platform::sim
