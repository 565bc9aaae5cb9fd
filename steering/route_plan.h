#pragma once
// The route plan: what the client will add to and delete from the machine's
// route table around a connection. Six arrays of exactly 20000 entries,
// created with the main window, and the local default gateway as last
// found. Every fill routine first empties its whole array and then writes
// from entry 0, so an array never carries entries of an earlier plan.
//
// The fill routines read the system tables through the text rows
// (steering/table_rows.h) and compare blank-free fields, as the rows'
// other readers do.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ip_tables.h"
#include "session/session_state.h"
#include "ui/main_window.h"

namespace zavik::steering {

// One planned route, as dotted texts. An empty destination is an empty slot
// that every routine walking an array skips.
struct Tmyrouter {
  std::string destionation;
  std::string mask;
  std::string gateway;
  bool operator==(const Tmyrouter&) const = default;
};
using Tmyrouters = std::vector<Tmyrouter>;

// The link's client address (the address the VPN server gave this machine)
// as dotted text, empty when there is no link. The dial-up engine provides
// it; a source that throws counts as no link.
using ClientAddress = std::function<std::string()>;

// The interface index of the local default gateway when none was found: no
// such interface exists, so the system refuses the routes that use it.
inline constexpr std::int32_t kNoInterface = 65540;

// The route the machine uses for the Internet: of its default routes
// (0.0.0.0 with mask 0.0.0.0, through a gateway or on a link) the one with
// the lowest metric, the first in the table's order among equals; never the
// first row in address order by itself. Nothing when the table holds no
// such route or cannot be read.
std::optional<platform::RouteRecord> bestdefaultroute(platform::IpTables& tables);

// Game-only steering: a route set other than the all-games item is chosen
// and the "综合应用" page (all traffic) is not the active one.
bool gameonlymode(const ui::MainWindow& main);

class RoutePlan {
 public:
  static constexpr std::size_t kEntries = 20000;

  // Sizes the six arrays to kEntries, all slots empty (the main window's
  // creation). Until then the fill routines write nothing.
  void create();
  bool created() const { return routerlist.size() == kEntries; }

  // Game routes: entry n from the n-th key of the section; the gateway is
  // the link's client address. The all-games section loads nothing.
  void loadgameroutes(std::string_view section, const session::SessionState& session,
                      const ClientAddress& clientAddress);
  // The bypass host route through the local default gateway (the next hop
  // of bestdefaultroute; where the machine has no default route, as under
  // the lock, the gateway last found); also sets routergwdef and ifindexdef.
  void makeserverroute(platform::IpTables& tables, const std::string& bypassip);
  // The default route through that gateway; also sets routergwdef and ifindexdef.
  void makedefroute(platform::IpTables& tables);
  // The default route through the gateway remembered in routergwdef.
  void makedefroute2();
  // The host route to the line's server (an address already resolved;
  // empty leaves the array empty).
  void makelineiproute(const std::string& address);
  // Host routes to the machine's own DNS servers (localdns, split into
  // localdns1 and localdns2; an empty localdns keeps the previous pair).
  void makednsroutes(session::SessionState& session);

  Tmyrouters routerlist;      // game routes
  Tmyrouters routerlist2;     // bypass host route
  Tmyrouters routerlistdef;   // default route to delete (the lock)
  Tmyrouters routerlistdef2;  // default route to put back
  Tmyrouters routerlistip;    // line server host route
  Tmyrouters routerlistdns;   // DNS server host routes
  std::string routergwdef;    // local default gateway, as last found
  std::string gwipdef;        // default gateway found at start (DNS control)
  std::int32_t ifindexdef = 0;

 private:
  // The gateway G and its interface for makeserverroute / makedefroute.
  std::string findgateway(platform::IpTables& tables);
};

}  // namespace zavik::steering
