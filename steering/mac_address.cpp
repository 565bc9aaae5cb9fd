/*
 * Returns the physical address of the adapter that carries the first route row's next hop, or an
 * empty string when any step of that lookup finds nothing.
 */
#include "steering/mac_address.h"

#include "steering/table_rows.h"
#include "util/strings.h"

namespace zavik::steering {

std::string getmacaddr(platform::IpTables& tables) {
  const std::vector<std::string> routes = routerows(tables);
  if (routes.empty()) return {};
  // Field 2 of the route row is read as the next hop, blanks removed.
  const std::string nexthop = delallspace(util::strings(routes.front()).splitten("|")[2]);
  if (nexthop.empty() || nexthop == "0.0.0.0") return {};
  for (const std::string& row : adapterrows(tables)) {
    const auto fields = util::strings(row).splitfive("|");
    if (delallspace(fields[4]) == nexthop) return delallspace(fields[2]);
  }
  return {};
}

}  // namespace zavik::steering
