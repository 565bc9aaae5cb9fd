/*
 * Holds one instance of each simulated service and passes references to them to a Platform. A test
 * can then drive the client through the same interface it uses in production, while scripting or
 * inspecting each part directly.
 */
#pragma once
// The simulated machine wired into one Platform, with virtual time.
#include "platform/platform.h"
#include "platform/sim/memory_journal.h"
#include "platform/sim/sim_adapter_dns.h"
#include "platform/sim/sim_browser_cache.h"
#include "platform/sim/sim_hotkeys.h"
#include "platform/sim/sim_http_client.h"
#include "platform/sim/sim_icmp_echo.h"
#include "platform/sim/recording_log.h"
#include "platform/sim/sim_dialup.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_machine_identity.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_secret_store.h"
#include "platform/sim/sim_local_clock.h"
#include "platform/sim/sim_name_resolver.h"
#include "platform/sim/sim_services.h"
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
  // Members are built in declaration order, so the registry, loop and iptables already exist when
  // the members that take them are built. platform is declared last for the same reason.
  platform::sim::SimAdapterDns dns{registry};
  platform::sim::MemoryJournal journal;
  platform::sim::SimIcmpEcho icmp;
  platform::sim::RecordingLog log;
  platform::sim::SimMachineIdentity identity{registry};
  platform::sim::SimDialUp dialup{loop, iptables, registry};
  platform::sim::SimServices services{loop};
  platform::sim::SimNameResolver resolver;
  platform::sim::SimLocalClock clock{loop};
  platform::sim::SimBrowserCache browser;
  platform::sim::SimHotkeys hotkeys{loop};
  platform::sim::SimSecretStore secrets;
  platform::Platform platform{loop, registry, http, shell, iptables, dns, journal, icmp, log, identity, dialup,
      services, resolver, clock, browser, hotkeys, secrets};

  // This wiring depends on every member already being built, which holds by the time the
  // constructor body runs.
  SimPlatform() {
    // A hang-up blocks the GUI thread; its wait passes on the virtual clock.
    dialup.setBlockingWait([this](int ms) { loop.stall(ms); });
    // Only a service named "RasMan" tells dialup it has started; other names are ignored.
    services.onServiceStarted = [this](const std::string& name) {
      if (name == "RasMan") dialup.serviceStarted();
    };
  }
  // Copies are forbidden because platform refers to members of this object and the lambdas capture
  // this, so a copy would still point into the original.
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  // The same machine talking real HTTP through another client.
  platform::Platform withHttp(platform::HttpClient& client) {
    // Only the HTTP client differs from platform. The result refers to this object's members and
    // must not outlive it.
    return platform::Platform{loop, registry, client, shell, iptables, dns, journal, icmp, log, identity, dialup,
        services, resolver, clock, browser, hotkeys, secrets};
  }

  // Shorthand for writing a string value, creating the key.
  void setString(platform::Hive hive, const std::string& key, const std::string& name, const std::string& value) {
    // The key is created first so that writing the value has somewhere to go.
    registry.createKey(hive, key);
    registry.writeValue(hive, key, name, value);
  }
};

}  // namespace zavik::testing
