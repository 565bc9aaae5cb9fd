#pragma once
// The simulated PC of the demo: a home network behind one wired adapter
// (DHCP from the home router), and a dial-up service whose VPN servers are
// the demo catalogue's lines. Most lines come up after a few seconds and
// carry game traffic; one refuses the credentials, one never settles, one
// drops its link after a while, so every outcome can be seen by hand.
#include <string>
#include <vector>

#include "platform/sim/sim_adapter_dns.h"
#include "platform/sim/sim_browser_cache.h"
#include "platform/sim/sim_dialup.h"
#include "platform/sim/sim_ip_tables.h"

namespace zavik::platform::sim {

// The home network's wired adapter.
inline constexpr const char* kDemoAdapterName = "{3F9A1C64-2B7E-4D85-9E10-C6A4B2F87D31}";
inline constexpr std::uint32_t kDemoAdapterIfIndex = 0x0c;
inline constexpr const char* kDemoAddress = "192.168.1.105";
inline constexpr const char* kDemoGateway = "192.168.1.1";

// What dialling one demo line's server does.
struct DemoLineScript {
  const char* server;  // the line's address, as the catalogue decodes it
  SimDialUp::Script script;
};

// One script per line of the demo catalogue (server/demo_data.cpp).
const std::vector<DemoLineScript>& demoLineScripts();

// Furnishes an empty simulated machine: the wired adapter with its address,
// gateway, default and on-link routes and ARP entry, its DNS values as DHCP
// gave them, and the dial scripts of the demo lines.
void furnishDemoMachine(SimIpTables& tables, SimAdapterDns& dns, SimDialUp& dialup);

// The browser of a player who has been on the game's sites: URL-cache
// entries (one of them held open by the browser) and cookie files, with a
// file of another kind in the cookies folder that the cleaning leaves.
void furnishDemoBrowser(SimBrowserCache& browser);

}  // namespace zavik::platform::sim
