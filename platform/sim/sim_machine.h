#pragma once
// Smaller pieces of the simulated Windows machine.
#include <string>
#include <vector>

#include "platform/ip_tables.h"
#include "platform/shell.h"

namespace zavik::platform::sim {

// Records every address handed to the default browser.
class SimShell : public Shell {
 public:
  bool openUrl(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<std::string> opened;
};

// The machine's IP tables: empty until the steering work gives the simulated
// machine its routes, ARP cache, addresses and adapters.
class SimIpTables : public IpTables {
 public:
  bool load() override {
    ++loads;
    return available;
  }
  TableRead<RouteRecord> routes() override { return {}; }
  int createRoute(const RouteRecord&) override { return 87; }  // no interface exists yet
  int deleteRoute(const RouteRecord&) override { return 1168; }  // not found
  TableRead<ArpEntry> arp() override { return {}; }
  TableRead<AddressEntry> addresses() override { return {}; }
  TableRead<Adapter> adapters() override { return {}; }

  bool available = true;
  int loads = 0;
};

}  // namespace zavik::platform::sim
