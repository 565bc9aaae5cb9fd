#pragma once
// The simulated machine wired into one Platform, with virtual time.
#include "platform/platform.h"
#include "platform/sim/memory_journal.h"
#include "platform/sim/sim_adapter_dns.h"
#include "platform/sim/sim_http_client.h"
#include "platform/sim/sim_icmp_echo.h"
#include "platform/sim/recording_log.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_ui_host.h"
#include "platform/sim/virtual_event_loop.h"

namespace zavik::testing {

struct SimPlatform {
  platform::sim::VirtualEventLoop loop;
  platform::sim::SimRegistry registry;
  platform::sim::SimHttpClient http;
  platform::sim::SimUiHost ui;
  platform::sim::SimShell shell;
  platform::sim::SimIpTables iptables;
  platform::sim::SimAdapterDns dns{registry};
  platform::sim::MemoryJournal journal;
  platform::sim::SimIcmpEcho icmp;
  platform::sim::RecordingLog log;
  platform::Platform platform{loop, registry, http, shell, iptables, dns, journal, icmp, log};

  // The same machine talking real HTTP through another client.
  platform::Platform withHttp(platform::HttpClient& client) {
    return platform::Platform{loop, registry, client, shell, iptables, dns, journal, icmp, log};
  }

  // Shorthand for writing a string value, creating the key.
  void setString(platform::Hive hive, const std::string& key, const std::string& name, const std::string& value) {
    registry.createKey(hive, key);
    registry.writeValue(hive, key, name, value);
  }
};

}  // namespace zavik::testing
