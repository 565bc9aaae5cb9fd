#include "steering/route_plan.h"

#include "i18n/traditional.h"
#include "steering/table_rows.h"
#include "util/strings.h"

namespace zavik::steering {

namespace {

constexpr const char* kHostMask = "255.255.255.255";
constexpr const char* kAllGamesZh = "全部游戏";

void empty(Tmyrouters& list) {
  for (Tmyrouter& r : list) r.destionation.clear();
}

// Writes entry n; an array that was never created (or a plan longer than
// it) takes nothing.
void put(Tmyrouters& list, std::size_t n, Tmyrouter entry) {
  if (n < list.size()) list[n] = std::move(entry);
}

std::string clientAddressOf(const ClientAddress& source) {
  if (!source) return {};
  try {
    return source();
  } catch (...) {
    return {};  // no projection data: no link address
  }
}

}  // namespace

bool gameonlymode(const ui::MainWindow& m) {
  const ui::PageControl& pages = m.sPageControl1;
  const bool allTrafficPage = pages.activePage() >= 0 && pages.activePage() < pages.pageCount() &&
                              &pages.page(pages.activePage()) == &m.sTabSheet2;
  return m.routetype.itemIndex() != 0 && !allTrafficPage;
}

void RoutePlan::create() {
  for (Tmyrouters* list : {&routerlist, &routerlist2, &routerlistdef, &routerlistdef2, &routerlistip, &routerlistdns})
    list->assign(kEntries, Tmyrouter{});
}

void RoutePlan::loadgameroutes(std::string_view section, const session::SessionState& s,
                               const ClientAddress& clientAddress) {
  if (section.empty()) return;
  empty(routerlist);
  const int lang = s.langmode.load();
  if (lang == 2 && section == "global") return;
  if (lang == 3 && (section == kAllGamesZh || section == i18n::totraditional(kAllGamesZh))) return;
  const std::string gateway = clientAddressOf(clientAddress);
  if (!s.routelistini) return;
  // Entry n comes from the n-th key; a key whose value gives no
  // destination and mask leaves its entry empty.
  const std::vector<util::IniDocument::Entry> entries = s.routelistini->entries(section);
  for (std::size_t n = 0; n < entries.size() && n < kEntries; ++n) {
    if (entries[n].second.empty()) continue;
    const auto fields = util::strings(entries[n].second).splitten("|");
    if (!fields[0].empty() && !fields[1].empty()) put(routerlist, n, {fields[0], fields[1], gateway});
  }
}

std::optional<platform::RouteRecord> bestdefaultroute(platform::IpTables& tables) {
  constexpr std::uint32_t kDirect = 3, kIndirect = 4;
  if (!loadiphlpapi(tables)) return std::nullopt;
  const auto read = tables.routes();
  if (!read.ok()) return std::nullopt;
  std::optional<platform::RouteRecord> best;
  for (const platform::RouteRecord& r : read.rows) {
    if (r.destination != 0 || r.mask != 0 || (r.type != kDirect && r.type != kIndirect)) continue;
    if (!best || r.metric[0] < best->metric[0]) best = r;
  }
  return best;
}

std::string RoutePlan::findgateway(platform::IpTables& tables) {
  // The machine's own way to the Internet. Without a default route (the
  // lock deleted them) the first row would be a connected route: the
  // gateway found before stays.
  const auto best = bestdefaultroute(tables);
  if (!best) {
    if (routergwdef.empty()) ifindexdef = kNoInterface;
    return routergwdef;
  }
  const std::string gateway = delallspace(rowaddress(best->nextHop));
  routergwdef = gateway;
  ifindexdef = kNoInterface;
  for (const std::string& row : arprows(tables)) {
    const auto fields = util::strings(row).splitfive("|");
    if (delallspace(fields[2]) == routergwdef) {
      const auto index = rowindex(fields[0]);
      ifindexdef = index ? static_cast<std::int32_t>(*index) : kNoInterface;
      break;
    }
  }
  return gateway;
}

void RoutePlan::makeserverroute(platform::IpTables& tables, const std::string& bypassip) {
  empty(routerlist2);
  const std::string gateway = findgateway(tables);
  put(routerlist2, 0, {bypassip, kHostMask, gateway});
}

void RoutePlan::makedefroute(platform::IpTables& tables) {
  empty(routerlistdef);
  const std::string gateway = findgateway(tables);
  put(routerlistdef, 0, {"0.0.0.0", "0.0.0.0", gateway});
}

void RoutePlan::makedefroute2() {
  empty(routerlistdef2);
  put(routerlistdef2, 0, {"0.0.0.0", "0.0.0.0", routergwdef});
}

void RoutePlan::makelineiproute(const std::string& address) {
  empty(routerlistip);
  put(routerlistip, 0, {address, kHostMask, routergwdef});
}

void RoutePlan::makednsroutes(session::SessionState& s) {
  empty(routerlistdns);
  if (!s.localdns.empty()) {
    // A static list is comma-separated; the system writes a DHCP list with
    // blanks between the servers. Both separate servers here.
    std::string list = s.localdns;
    for (char& c : list)
      if (c == ' ') c = ',';
    const auto servers = util::strings(list).splitfive(",");
    s.localdns1 = servers[0];
    s.localdns2 = servers[1];
  }
  put(routerlistdns, 0, {s.localdns1, kHostMask, routergwdef});
  put(routerlistdns, 1, {s.localdns2, kHostMask, routergwdef});
}

}  // namespace zavik::steering
