#pragma once
// The routines that install the route plan in the machine's route table and
// take it back. Every change goes through the change list, tagged by the
// kind of route, so a teardown undoes exactly what was done:
//
// - An add routine installs its array's routes as one change; the change
//   remembers which routes the system accepted (a route it refused, or one
//   the machine had already, is not the client's) and its undo deletes
//   exactly those: same destination, mask, next hop and interface.
// - The delete routines of the client's own routes undo those changes. A
//   route of the machine to the same destination is never touched.
// - The local-network lock (deldefroute) deletes the machine's default
//   routes (mask 0 only), one change per route remembering every field and
//   the system's own description of it (IpTables::describeRoute: on Linux
//   onlink, the preferred source, metrics such as the MTU, every next hop
//   of a multipath route, which is one change); adddefroute puts each back
//   exactly as it was.
//
// Failures are not reported to the user: a refused route is logged and the
// routine goes on with the others.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ip_tables.h"
#include "platform/log.h"
#include "steering/change_list.h"
#include "steering/route_plan.h"

namespace zavik::steering {

// Change-list tags, one per kind of route.
inline constexpr std::string_view kGameRoutes = "game routes";
inline constexpr std::string_view kServerRoute = "bypass route";
inline constexpr std::string_view kDefaultRoutes = "default routes";
inline constexpr std::string_view kLineServerRoute = "line server route";
inline constexpr std::string_view kDnsRoutes = "DNS server routes";
inline constexpr std::string_view kIpv6Block = "IPv6 block";

// The game routes' interface when no address of the machine is the link's
// client address (lookup A): no such interface exists.
inline constexpr std::uint32_t kNoGameInterface = 65540000;

class RouteOperations {
 public:
  RouteOperations(platform::IpTables& tables, RoutePlan& plan, ChangeList& changes, platform::Log& log)
      : tables_(tables), plan_(plan), changes_(changes), log_(log) {}

  // routerlist through the interface owning the link's client address (lookup A).
  void addgameroutes();
  // routerlist2 through the interface of the local default gateway (lookup B).
  void addserverroute();
  // Puts back every default route the lock deleted, each as it was.
  void adddefroute();
  // routerlistip and routerlistdns through ifindexdef.
  void addlineiproute();
  void adddnsroutes();

  void delgameroutes() { changes_.undo(kGameRoutes); }
  void delserverroute() { changes_.undo(kServerRoute); }
  // The lock: deletes every route of the table to a destination and mask
  // of routerlistdef (the default routes, 0.0.0.0 with mask 0.0.0.0; another
  // VPN's 0.0.0.0/1 stays). The table is read once.
  void deldefroute();
  void dellineiproute() { changes_.undo(kLineServerRoute); }
  void deldnsroutes() { changes_.undo(kDnsRoutes); }

  // IPv6 to the Internet blocked (IpTables::blockIpv6) as one change, while
  // all IPv4 traffic is to go through the link or nowhere; once only.
  void blockipv6();
  void unblockipv6() { changes_.undo(kIpv6Block); }

  // The first route of the table: the fields an add routine does not set
  // come from it. Nothing when the table cannot be read (the routine then
  // does nothing); all zero when the table is empty.
  std::optional<platform::RouteRecord> templateroute();
  // Lookup A: the interface whose address (address rows) is the gateway of
  // routerlist entry 0; kNoGameInterface when none, kNoInterface when its
  // index field does not convert.
  std::uint32_t gameinterface();
  // The same lookup for any address (the link's client address).
  std::uint32_t interfaceof(const std::string& address);
  // Lookup B: the interface of the ARP entry whose address is the gateway
  // of routerlist2 entry 0; kNoInterface when none.
  std::uint32_t serverinterface();

 private:
  struct Fields {
    std::uint32_t ifIndex;
    std::optional<std::uint32_t> type;      // else the template's
    std::optional<std::uint32_t> protocol;  // else the template's
  };
  // Installs the array's non-empty entries as one change of that tag.
  void install(std::string_view tag, const Tmyrouters& list, const platform::RouteRecord& base, Fields fields);

  platform::IpTables& tables_;
  RoutePlan& plan_;
  ChangeList& changes_;
  platform::Log& log_;
};

}  // namespace zavik::steering
