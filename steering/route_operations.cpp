#include "steering/route_operations.h"

#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <set>
#include <utility>
#include <vector>

#include "steering/table_rows.h"
#include "util/strings.h"

namespace zavik::steering {

namespace {

using platform::RouteRecord;

constexpr std::string_view kSubsystem = "steering";
constexpr std::uint32_t kDirect = 3;
constexpr std::uint32_t kNetworkManagement = 3;
constexpr std::uint32_t kLastSystemProtocol = 18;

std::string dotted(std::uint32_t address) { return delallspace(rowaddress(address)); }

std::string hex(std::uint32_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return "0x" + out;
}

std::string describe(const RouteRecord& r) {
  return dotted(r.destination) + "/" + dotted(r.mask) + " via " + dotted(r.nextHop) + " interface " + hex(r.ifIndex);
}

bool sameRoute(const RouteRecord& a, const RouteRecord& b) {
  return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop && a.ifIndex == b.ifIndex;
}

// Which of the routes the table holds now (same destination, mask, next hop
// and interface). Read once, so a refused step can tell "already so" from
// "still wrong" whatever error code the system gave. Nothing when the table
// cannot be read: neither "gone" nor "back" is then proven.
std::optional<std::vector<bool>> presentNow(platform::IpTables& tables, const std::vector<RouteRecord>& routes) {
  std::vector<bool> present(routes.size(), false);
  const auto read = tables.routes();
  if (!read.ok()) return std::nullopt;
  // Each route is looked up by its destination; the table is walked once.
  std::unordered_multimap<std::uint32_t, std::size_t> byDestination;
  for (std::size_t i = 0; i < routes.size(); ++i) byDestination.emplace(routes[i].destination, i);
  for (const RouteRecord& t : read.rows) {
    auto [first, last] = byDestination.equal_range(t.destination);
    for (auto it = first; it != last; ++it)
      if (sameRoute(routes[it->second], t)) present[it->second] = true;
  }
  return present;
}

}  // namespace

std::optional<RouteRecord> RouteOperations::templateroute() {
  const auto read = tables_.routes();
  if (!read.ok()) return std::nullopt;
  return read.rows.empty() ? RouteRecord{} : read.rows.front();
}

std::uint32_t RouteOperations::gameinterface() {
  return interfaceof(plan_.routerlist.empty() ? std::string() : plan_.routerlist[0].gateway);
}

std::uint32_t RouteOperations::interfaceof(const std::string& address) {
  for (const std::string& row : ipaddrrows(tables_)) {
    const auto fields = util::strings(row).splitfive("|");
    if (delallspace(fields[1]) == address) return rowindex(fields[0]).value_or(kNoInterface);
  }
  return kNoGameInterface;
}

void RouteOperations::blockipv6() {
  if (changes_.holds(kIpv6Block)) return;
  platform::IpTables& tables = tables_;
  changes_.apply({"IPv6 to the Internet blocked", std::string(kIpv6Block),
                  [&tables] {
                    if (const int error = tables.blockIpv6(); error != 0)
                      throw std::runtime_error("system error " + std::to_string(error));
                    return true;
                  },
                  [&tables] { return tables.unblockIpv6() == 0; },
                  [] { return std::vector<UndoRecord>{UndoRecord::unblockIpv6()}; }});
}

std::uint32_t RouteOperations::serverinterface() {
  const std::string& gateway = plan_.routerlist2.empty() ? std::string() : plan_.routerlist2[0].gateway;
  for (const std::string& row : arprows(tables_)) {
    const auto fields = util::strings(row).splitfive("|");
    if (delallspace(fields[2]) == gateway) return rowindex(fields[0]).value_or(kNoInterface);
  }
  return kNoInterface;
}

void RouteOperations::install(std::string_view tag, const Tmyrouters& list, const RouteRecord& base, Fields fields) {
  std::vector<RouteRecord> routes;
  for (const Tmyrouter& entry : list) {
    if (entry.destionation.empty()) continue;
    RouteRecord r = base;
    r.destination = ipstrtodword(entry.destionation);
    r.mask = ipstrtodword(entry.mask);
    r.nextHop = ipstrtodword(entry.gateway);
    r.ifIndex = fields.ifIndex;
    if (fields.type) r.type = *fields.type;
    if (fields.protocol) r.protocol = *fields.protocol;
    // A template with a protocol the system does not take for a program's
    // route (a backend's own numbering of the machine's routes) would make
    // the route pass for one of the machine's.
    if (r.protocol > kLastSystemProtocol) r.protocol = kNetworkManagement;
    routes.push_back(r);
  }
  if (routes.empty()) return;
  const std::string what = std::string(tag) + ": " +
                           (routes.size() == 1 ? describe(routes[0])
                                               : std::to_string(routes.size()) + " routes via interface " +
                                                     hex(fields.ifIndex));
  // What the system accepted: only these are the client's to delete.
  auto installed = std::make_shared<std::vector<RouteRecord>>();
  auto planned = std::make_shared<const std::vector<RouteRecord>>(std::move(routes));
  auto done = std::make_shared<bool>(false);
  platform::IpTables& tables = tables_;
  platform::Log& log = log_;
  changes_.apply(
      {what, std::string(tag),
       [&tables, &log, routes = planned, installed, what, done] {
         *done = true;
         // One bulk call: the backend hands the system many routes at once.
         const std::vector<int> results = tables.createRoutes(*routes);
         std::size_t refused = 0;
         int firstError = 0;
         for (std::size_t i = 0; i < routes->size(); ++i) {
           if (const int error = results[i]; error != 0) {
             if (refused++ == 0) firstError = error;
           } else {
             installed->push_back((*routes)[i]);
           }
         }
         if (refused > 0 && !installed->empty())
           log.warning(kSubsystem, what + ": " + std::to_string(refused) + " refused (system error " +
                                       std::to_string(firstError) + ")");
         if (installed->empty()) throw std::runtime_error("system error " + std::to_string(firstError));
         return true;
       },
       [&tables, installed] {
         // Newest first, in one bulk call.
         const std::vector<RouteRecord> newestFirst(installed->rbegin(), installed->rend());
         const std::vector<int> results = tables.deleteRoutes(newestFirst);
         std::vector<RouteRecord> refused;
         for (std::size_t i = 0; i < newestFirst.size(); ++i)
           if (results[i] != 0) refused.push_back(newestFirst[i]);
         // A route that went with its interface (the link's adapter is
         // gone) is as deleted as one deleted here.
         if (refused.empty()) return true;
         const auto present = presentNow(tables, refused);
         if (!present) return false;
         for (bool still : *present)
           if (still) return false;
         return true;
       },
       // Before the apply step every planned route may end up installed;
       // after it, only those the system accepted are the client's.
       [planned, installed, done] {
         const std::vector<RouteRecord>& owned = *done ? *installed : *planned;
         std::vector<UndoRecord> records;
         records.reserve(owned.size());
         for (const RouteRecord& r : owned) records.push_back(UndoRecord::deleteRoute(r));
         return records;
       },
       [planned, installed] { return installed->size() != planned->size(); }});
}

void RouteOperations::addgameroutes() {
  const auto base = templateroute();
  if (!base || plan_.routerlist.empty() || plan_.routerlist[0].destionation.empty()) return;
  install(kGameRoutes, plan_.routerlist, *base, {gameinterface(), kDirect, std::nullopt});
}

void RouteOperations::addserverroute() {
  const auto base = templateroute();
  if (!base || plan_.routerlist2.empty() || plan_.routerlist2[0].destionation.empty()) return;
  install(kServerRoute, plan_.routerlist2, *base, {serverinterface(), std::nullopt, std::nullopt});
}

void RouteOperations::addlineiproute() {
  const auto base = templateroute();
  if (!base || plan_.routerlistip.empty() || plan_.routerlistip[0].destionation.empty()) return;
  install(kLineServerRoute, plan_.routerlistip, *base,
          {static_cast<std::uint32_t>(plan_.ifindexdef), kDirect, kNetworkManagement});
}

void RouteOperations::adddnsroutes() {
  const auto base = templateroute();
  if (!base || plan_.routerlistdns.empty() || plan_.routerlistdns[0].destionation.empty()) return;
  install(kDnsRoutes, plan_.routerlistdns, *base,
          {static_cast<std::uint32_t>(plan_.ifindexdef), kDirect, kNetworkManagement});
}

void RouteOperations::adddefroute() { changes_.undo(kDefaultRoutes); }

void RouteOperations::deldefroute() {
  // Destination and mask: another VPN's 0.0.0.0/1 is no default route.
  std::set<std::pair<std::uint32_t, std::uint32_t>> planned;
  for (const Tmyrouter& entry : plan_.routerlistdef)
    if (!entry.destionation.empty()) planned.emplace(ipstrtodword(entry.destionation), ipstrtodword(entry.mask));
  if (planned.empty()) return;
  const auto read = tables_.routes();
  if (!read.ok()) return;
  platform::IpTables& tables = tables_;
  std::set<std::string> described;
  for (const RouteRecord& route : read.rows) {
    if (!planned.contains({route.destination, route.mask})) continue;
    // What the record cannot say (on Linux: onlink, the preferred source,
    // the MTU, the other next hops) the system's description keeps; the
    // next hops of one route share it, and the route goes as one change.
    const std::string description = tables.describeRoute(route);
    if (!description.empty() && !described.insert(description).second) continue;
    // The system deletes a record whose type it knows; the protocol stays
    // as read, since a backend that numbers the machine's protocols apart
    // deletes a machine route only by its own protocol. The route is put
    // back with every field as it was.
    RouteRecord request = route;
    if (request.type > 4) request.type = 0;
    changes_.apply({"delete " + describe(route), std::string(kDefaultRoutes),
                    [&tables, request] {
                      if (const int error = tables.deleteRoute(request); error != 0)
                        throw std::runtime_error("system error " + std::to_string(error));
                      return true;
                    },
                    [&tables, route, description] {
                      if (tables.createDescribedRoute(route, description) == 0) return true;
                      // Someone (DHCP, the user) put it back already: only
                      // the table itself can tell.
                      const auto present = presentNow(tables, {route});
                      return present && present->front();
                    },
                    [route, description] {
                      return std::vector<UndoRecord>{UndoRecord::createRoute(route, description)};
                    }});
  }
}

}  // namespace zavik::steering
