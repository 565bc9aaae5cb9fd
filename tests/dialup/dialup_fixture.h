#pragma once
// The simulated machine with helpers to write an entry and dial it.
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim_dialup.h"
#include "support/sim_platform.h"

namespace zavik::testing {

struct DialUpTest : ::testing::Test {
  SimPlatform sim;
  platform::sim::SimDialUp& dialup = sim.dialup;
  static constexpr auto kBook = platform::Phonebook::AllUsers;

  platform::PhonebookEntry vpnEntry(const std::string& server, int strategy = platform::kVpnPptpFirst) {
    platform::PhonebookEntry e;
    e.deviceName = strategy == platform::kVpnL2tpOnly ? "WAN Miniport (L2TP)" : "WAN Miniport (PPTP)";
    e.vpnStrategy = strategy;
    e.localPhoneNumber = server;
    return e;
  }

  // Writes the entry with credentials and starts a dial of it; fails the
  // test when any step is refused.
  platform::DialHandle dialServer(const std::string& server, const std::string& entryName = "0903957012",
                                  int strategy = platform::kVpnPptpFirst) {
    EXPECT_EQ(dialup.writeEntry(kBook, entryName, vpnEntry(server, strategy)), 0);
    EXPECT_EQ(dialup.storeCredentials(kBook, entryName, {"radiusyun05\\alice", "pa55"}), 0);
    platform::DialParams params;
    EXPECT_EQ(dialup.loadDialParams(kBook, entryName, params), 0);
    const platform::DialStart start = dialup.dial(kBook, params);
    EXPECT_TRUE(start.ok()) << start.error;
    return start.handle;
  }

  bool vpnAdapterWith(std::uint32_t address) {
    for (const auto& a : sim.iptables.adapters().rows)
      if (a.typeName == "PPP" && !a.addresses.empty() && a.addresses.front().address == address) return true;
    return false;
  }
  bool anyVpnAdapter() { return sim.iptables.vpnIfIndex().has_value(); }
};

}  // namespace zavik::testing
