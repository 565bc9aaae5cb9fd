/*
 * Records each question first, then answers a dotted address in dotted form, a known name from the
 * table, anything else with nothing.
 */
#include "platform/sim/sim_name_resolver.h"

#include "platform/sim/sim_ip_tables.h"

namespace zavik::platform::sim {

std::optional<std::string> SimNameResolver::firstIpv4(const std::string& host) {
  asked_.push_back(host);
  if (auto address = parseIpv4(host)) return dottedIpv4(*address);
  if (auto it = names_.find(host); it != names_.end()) return it->second;
  return std::nullopt;
}

}  // namespace zavik::platform::sim
