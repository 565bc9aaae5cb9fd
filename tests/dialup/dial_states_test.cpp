// Dials of the simulated dial-up service in virtual time: the states each
// script moves through, error codes and their texts, the VPN adapter that
// comes and goes with the link, traffic counters, and state changes that
// arrive from another thread.
#include <atomic>
#include <set>
#include <thread>

#include "dialup/dialup_fixture.h"

namespace zavik::testing {
namespace {

using platform::kDialConnected;
using platform::kDialDisconnected;
using platform::sim::ipv4;
using Script = platform::sim::SimDialUp::Script;

TEST_F(DialUpTest, ConnectScriptProgressesOverTimeAndRaisesTheAdapterAtLinkUp) {
  dialup.script("203.0.113.7", Script::connectAfter(2000, ipv4("10.9.8.7")));
  const auto handle = dialServer("203.0.113.7");
  EXPECT_EQ(dialup.connectState(), platform::kDialOpenPort);
  // Right after the dial, before the loop has run, connectState already reads kDialOpenPort.
  // Advancing 1999 ms stops one millisecond short of the scripted 2000. At that point the link is
  // not up, no PPP adapter exists and the handle has no client address.
  sim.loop.advance(1999);
  EXPECT_NE(dialup.connectState(), kDialConnected);
  EXPECT_FALSE(anyVpnAdapter());
  EXPECT_FALSE(dialup.clientAddress(handle));
  sim.loop.advance(1);
  EXPECT_EQ(dialup.connectState(), kDialConnected);
  EXPECT_EQ(dialup.stateText(dialup.connectState()), "Connected/Online");
  EXPECT_TRUE(vpnAdapterWith(ipv4("10.9.8.7")));
  EXPECT_EQ(dialup.clientAddress(handle), ipv4("10.9.8.7"));
  // The recorded sequence is fixed: the opening 0, the progress states 2, 5 and 14, then
  // kDialConnected.
  EXPECT_EQ(dialup.statesOf(handle), (std::vector<int>{0, 2, 5, 14, kDialConnected}));
  // Every progress state comes before the end, none of them is an error.
  for (int s : dialup.statesOf(handle)) {
    if (s != kDialConnected) {
      // Values of 600 and up are error codes, as the error-text test shows by reading such a state
      // as its error. So every intermediate state must stay below 600.
      EXPECT_LT(s, 600);
    }
  }
}

TEST_F(DialUpTest, EachScriptKindEndsAsScripted) {
  struct Row {
    const char* name;
    Script script;
    std::int64_t settlesAtMs;  // when the final state is reached
    int finalState;
    bool adapterAtEnd;
  };
  // settlesAtMs is counted from the dial. For "drops", the link comes up at 1000 ms and dropAfter
  // counts from link-up, so it ends at 1000 + 4000 = 5000 ms.
  const Row rows[] = {
      {"connect", Script::connectAfter(700, ipv4("172.20.0.9")), 700, kDialConnected, true},
      {"connect at once", Script::connectAfter(0), 0, kDialConnected, true},
      {"bad password", Script::failAfter(1500, 691), 1500, 691, false},
      {"no answer", Script::failAfter(9000, 619), 9000, 619, false},
      {"vpn unreachable", Script::failAfter(333, 800), 333, 800, false},
      {"device busy", Script::failAfter(40, 633), 40, 633, false},
      {"server silent", Script::failAfter(12000, 650), 12000, 650, false},
      {"drops", Script::connectAfter(1000).dropAfter(4000), 5000, kDialDisconnected, false},
      {"never settles", Script::neverSettle(2000), 2000, platform::kDialAuthenticate, false},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string server = "198.51.100." + std::to_string(++n);
    dialup.script(server, row.script);
    const auto start = sim.loop.nowMs();
    const auto handle = dialServer(server, "entry" + std::to_string(n));
    if (row.settlesAtMs > 0) {
      // The row is checked one millisecond before it settles, to prove the final state does not
      // arrive early.
      sim.loop.advance(row.settlesAtMs - 1);
      EXPECT_NE(dialup.connectState(), row.finalState);
      sim.loop.advance(1);
    } else {
      // "connect at once" settles at 0 ms. Running the pending messages delivers it without moving
      // the clock.
      sim.loop.processMessages();
    }
    EXPECT_EQ(dialup.connectState(), row.finalState);
    EXPECT_EQ(dialup.queryState(handle), row.finalState);
    EXPECT_EQ(anyVpnAdapter(), row.adapterAtEnd);
    // Nothing changes afterwards, however long one waits.
    sim.loop.advance(120000);
    EXPECT_EQ(dialup.queryState(handle), row.finalState);
    EXPECT_EQ(dialup.statesOf(handle).back(), row.finalState);
    // The clock moves only through the advances made here. For "drops" that is 4999 + 1 + 120000 =
    // 125000 ms; for "connect at once" it is only the 120000.
    EXPECT_EQ(sim.loop.nowMs() - start, std::max<std::int64_t>(row.settlesAtMs, 0) + 120000);
    // The hang-up removes this row's adapter. Without it, the next row's anyVpnAdapter check would
    // still see it.
    EXPECT_EQ(dialup.hangUp(handle, 3000, true), 0);
    EXPECT_FALSE(anyVpnAdapter());
  }
}

TEST_F(DialUpTest, ADialThatCannotStartGivesTheCodeAndNoHandle) {
  // refuseStart makes dial itself fail. No handle is issued and no dial is recorded.
  dialup.script("192.0.2.50", Script::refuseStart(633));
  ASSERT_EQ(dialup.writeEntry(kBook, "e1", vpnEntry("192.0.2.50")), 0);
  platform::DialParams params;
  ASSERT_EQ(dialup.loadDialParams(kBook, "e1", params), 0);
  const auto start = dialup.dial(kBook, params);
  EXPECT_EQ(start.error, 633);
  EXPECT_EQ(start.handle, 0u);
  EXPECT_TRUE(dialup.dials().empty());
  EXPECT_EQ(dialup.openHandles(), 0u);

  params.entryName = "no such entry";
  // An entry name that was never written fails with kDialEntryNotFound instead.
  EXPECT_EQ(dialup.dial(kBook, params).error, platform::kDialEntryNotFound);
}

TEST_F(DialUpTest, ErrorCodesHaveTextsAndAStateHoldingAnErrorReadsAsThatError) {
  const int codes[] = {6, 123, 183, 258, 602, 619, 623, 633, 650, 691, 720, 789, 800};
  std::set<std::string> texts;
  for (int code : codes) {
    SCOPED_TRACE(code);
    const std::string text = dialup.errorText(code);
    EXPECT_FALSE(text.empty());
    texts.insert(text);
    // Only codes of 600 and more can also be dial states. For those, the state text must be the
    // same as the error text.
    if (code >= 600) {
      EXPECT_EQ(dialup.stateText(code), text);
    }
  }
  // The set collapses equal texts, so its size matches the code count only if every code has a
  // distinct text.
  EXPECT_EQ(texts.size(), std::size(codes)) << "two codes share a text";
  // A code without its own text still names the number.
  EXPECT_NE(dialup.errorText(987).find("987"), std::string::npos);
  EXPECT_EQ(dialup.stateText(kDialConnected), "Connected/Online");
  EXPECT_NE(dialup.stateText(kDialDisconnected), dialup.stateText(kDialConnected));
}

TEST_F(DialUpTest, TheAdapterGoesWithAHangUpAndTakesItsRoutesWithIt) {
  // A wired adapter is added first, so after the hang-up exactly one adapter should remain.
  sim.iptables.addAdapter({"{LAN}", "lan", "LAN", 11, "ETHER", "", false, ipv4("192.168.1.1"), 0, 0, 0, "Up",
                           {{ipv4("192.168.1.20"), ipv4("255.255.255.0")}}});
  // No script is set for this server, so the service's default applies. After 3000 ms the adapter
  // must be up.
  const auto handle = dialServer("203.0.113.9");
  sim.loop.advance(3000);
  ASSERT_TRUE(anyVpnAdapter());
  platform::RouteRecord viaTunnel{};
  viaTunnel.destination = ipv4("8.8.8.0");
  viaTunnel.mask = ipv4("255.255.255.0");
  viaTunnel.nextHop = ipv4("10.8.0.10");
  // The route is bound to the PPP adapter's interface index. That is why the hang-up has to take
  // it away with the adapter.
  viaTunnel.ifIndex = *sim.iptables.vpnIfIndex();
  viaTunnel.type = 4;
  viaTunnel.protocol = 3;
  ASSERT_EQ(sim.iptables.createRoute(viaTunnel), 0);

  EXPECT_EQ(dialup.hangUp(handle, 3000, true), 0);
  EXPECT_FALSE(anyVpnAdapter());
  EXPECT_FALSE(sim.iptables.holds(viaTunnel));
  EXPECT_EQ(sim.iptables.adapters().rows.size(), 1u);
  EXPECT_EQ(dialup.connectState(), kDialDisconnected);
  EXPECT_FALSE(dialup.clientAddress(handle));
}

TEST_F(DialUpTest, HangingUpAnOlderLinkLeavesTheNewerLinksAdapter) {
  dialup.script("203.0.113.1", Script::connectAfter(100, ipv4("10.1.1.1")));
  dialup.script("203.0.113.2", Script::connectAfter(100, ipv4("10.2.2.2")));
  const auto older = dialServer("203.0.113.1", "older");
  sim.loop.advance(100);
  const auto newer = dialServer("203.0.113.2", "newer");
  sim.loop.advance(100);
  // The newer link's adapter is found by its own client address 10.2.2.2.
  ASSERT_TRUE(vpnAdapterWith(ipv4("10.2.2.2")));
  // Hanging up the older link must leave the newer link's adapter in place. Only the last hang-up
  // removes the adapter altogether.
  EXPECT_EQ(dialup.hangUp(older, 3000, true), 0);
  EXPECT_TRUE(vpnAdapterWith(ipv4("10.2.2.2")));
  EXPECT_EQ(dialup.hangUp(newer, 3000, true), 0);
  EXPECT_FALSE(anyVpnAdapter());
}

// A hang-up blocks the GUI thread: its wait passes on the clock while no
// timer runs, and it never blocks longer than asked.
TEST_F(DialUpTest, HangUpWaitsAtMostItsBoundWithoutRunningTimers) {
  struct Row {
    int takesMs;
    int waitMs;
    int result;
    std::int64_t blockedMs;
  };
  // The hang-up polls every 50 ms up to the wait bound. A link that takes 120 ms is seen down at
  // the 150 ms poll. One that takes 2990 ms is seen at the final 3000 ms poll. One that takes 3001
  // ms times out after 3000 ms. A zero wait never blocks.
  const Row rows[] = {
      {0, 3000, 0, 0},
      {120, 3000, 0, 150},   // seen at the next 50 ms poll
      {2990, 3000, 0, 3000},
      {3000, 3000, 0, 3000},
      {3001, 3000, platform::kDialWaitTimedOut, 3000},
      {60000, 3000, platform::kDialWaitTimedOut, 3000},
      {500, 0, platform::kDialWaitTimedOut, 0},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.takesMs << " ms to go down, wait " << row.waitMs);
    const std::string server = "198.51.100." + std::to_string(++n);
    dialup.script(server, Script::connectAfter(10).hangUpTakes(row.takesMs));
    const auto handle = dialServer(server, "e" + std::to_string(n));
    sim.loop.advance(10);
    ASSERT_EQ(dialup.connectState(), kDialConnected);

    int ticks = 0;
    // This timer shares the loop. If the hang-up ran timers while it waited, ticks would count up
    // even though the clock moved.
    platform::LoopTimer busy(sim.loop, [&] { ++ticks; });
    busy.start(10);
    const auto before = sim.loop.nowMs();
    EXPECT_EQ(dialup.hangUp(handle, row.waitMs, true), row.result);
    EXPECT_EQ(sim.loop.nowMs() - before, row.blockedMs);
    EXPECT_EQ(ticks, 0);
    busy.stop();
    // The handle is gone for the caller either way.
    EXPECT_EQ(dialup.hangUp(handle, 3000, true), platform::kDialInvalidHandle);
    EXPECT_EQ(dialup.queryState(handle), 0);
    if (row.result == 0) {
      EXPECT_FALSE(anyVpnAdapter());
      EXPECT_TRUE(dialup.released(handle));
    } else {
      // Still going down: the link is there until it has.
      EXPECT_TRUE(anyVpnAdapter());
      // The wait used waitMs of the takesMs the link needs, so takesMs − waitMs remain. For
      // 60000/3000 that is 56999 ms plus the final 1, and for 500/0 it is 499 plus 1.
      sim.loop.advance(row.takesMs - row.waitMs - 1);
      EXPECT_TRUE(anyVpnAdapter());
      sim.loop.advance(1);
      EXPECT_FALSE(anyVpnAdapter());
      EXPECT_EQ(dialup.connectState(), kDialDisconnected);
    }
  }
}

TEST_F(DialUpTest, HangUpOfNoHandleOrAnUnknownOneFailsAtOnce) {
  // Handle 0 and a handle never issued both fail without the 50 ms polling, so the clock stays
  // put.
  for (platform::DialHandle h : {platform::DialHandle{0}, platform::DialHandle{0xFEED}}) {
    SCOPED_TRACE(h);
    const auto before = sim.loop.nowMs();
    EXPECT_EQ(dialup.hangUp(h, 3000, true), platform::kDialInvalidHandle);
    EXPECT_EQ(sim.loop.nowMs(), before);
  }
}

TEST_F(DialUpTest, HangUpWithoutStateReportLeavesTheLatestStateAlone) {
  dialup.script("203.0.113.5", Script::failAfter(500, 691));
  const auto handle = dialServer("203.0.113.5");
  sim.loop.advance(500);
  ASSERT_EQ(dialup.connectState(), 691);
  // With the last argument false, the hang-up reports no state. The latest state stays at 691.
  EXPECT_EQ(dialup.hangUp(handle, 3000, false), 0);
  EXPECT_EQ(dialup.connectState(), 691);
  // A query of the released handle (or of none) gives a value that is
  // neither connected, disconnected nor an error.
  EXPECT_EQ(dialup.queryState(handle), 0);
  // The query replaced the latest state: connectState now reads the 0 it just returned.
  EXPECT_EQ(dialup.connectState(), 0);
}

TEST_F(DialUpTest, HangingUpDuringADialStopsItsProgress) {
  dialup.script("203.0.113.6", Script::connectAfter(4000));
  const auto handle = dialServer("203.0.113.6");
  sim.loop.advance(1500);
  // At 1500 ms the dial had reached state 2. The hang-up ends the sequence there, and the 60 s
  // that follow bring neither 5, 14 nor a link.
  EXPECT_EQ(dialup.hangUp(handle, 3000, true), 0);
  sim.loop.advance(60000);
  EXPECT_FALSE(anyVpnAdapter());
  EXPECT_EQ(dialup.connectState(), kDialDisconnected);
  EXPECT_EQ(dialup.statesOf(handle), (std::vector<int>{0, 2, kDialDisconnected}));
}

TEST_F(DialUpTest, TrafficCountsFromLinkUpInSixtyFourBitsAndResets) {
  // 1.5 GB/s received passes 2^32 bytes within three seconds.
  dialup.script("203.0.113.8", Script::connectAfter(1000).traffic(1234, 1'500'000'000).dropAfter(10000));
  const auto handle = dialServer("203.0.113.8");
  sim.loop.advance(999);
  EXPECT_EQ(dialup.traffic(handle), (platform::TrafficCounters{0, 0}));
  sim.loop.advance(1);
  sim.loop.advance(3500);
  // 3500 ms after link-up: 1234 × 3.5 = 4319 bytes sent, and 1.5e9 × 3.5 = 5.25e9 bytes received.
  // The received count is above 2^32, so it only fits because the counters are 64-bit.
  EXPECT_EQ(dialup.traffic(handle), (platform::TrafficCounters{4319, 5'250'000'000}));
  dialup.resetTraffic(handle);
  EXPECT_EQ(dialup.traffic(handle), (platform::TrafficCounters{0, 0}));
  sim.loop.advance(250);
  // The reset starts counting from zero again: 250 ms later, 1.5e9 × 0.25 = 375e6 bytes have been
  // received.
  EXPECT_EQ(dialup.traffic(handle).bytesReceived, 375'000'000u);
  // After the drop the counters stand still; after the hang-up they are gone.
  sim.loop.advance(6250);
  ASSERT_EQ(dialup.connectState(), kDialDisconnected);
  const auto atDrop = dialup.traffic(handle);
  // 250 + 6250 = 6500 ms have passed since the reset, which gives 9.75e9 bytes received.
  EXPECT_EQ(atDrop.bytesReceived, 1'500'000'000ull * 6500 / 1000);
  sim.loop.advance(5000);
  EXPECT_EQ(dialup.traffic(handle), atDrop);
  dialup.hangUp(handle, 3000, true);
  // Once the handle is hung up, its counters read zero.
  EXPECT_EQ(dialup.traffic(handle), (platform::TrafficCounters{0, 0}));
  dialup.resetTraffic(handle);  // no such link: nothing happens
  EXPECT_EQ(dialup.traffic(0), (platform::TrafficCounters{0, 0}));
}

TEST_F(DialUpTest, ActiveConnectionListsTheFirstOpenDialWithItsEntryName) {
  EXPECT_FALSE(dialup.activeConnection());
  // The foreign connection was opened first, so activeConnection reports it ahead of this test's
  // own dial.
  const auto other = dialup.addOtherConnection("Office VPN");
  dialup.script("203.0.113.3", Script::neverSettle());
  const auto ours = dialServer("203.0.113.3", "1224183059");
  auto active = dialup.activeConnection();
  ASSERT_TRUE(active);
  EXPECT_EQ(active->handle, other);
  EXPECT_EQ(active->entryName, "Office VPN");
  // The foreign connection got no adapter from this service, so it has no client address.
  EXPECT_FALSE(dialup.clientAddress(other));  // not our link: no adapter of ours
  EXPECT_EQ(dialup.hangUp(other, 3000, false), 0);
  // Our dial keeps its entry name after the entry is deleted.
  ASSERT_EQ(dialup.deleteEntry(kBook, "1224183059"), 0);
  active = dialup.activeConnection();
  ASSERT_TRUE(active);
  EXPECT_EQ(active->handle, ours);
  EXPECT_EQ(active->entryName, "1224183059");
  dialup.hangUp(ours, 3000, true);
  EXPECT_FALSE(dialup.activeConnection());
}

TEST_F(DialUpTest, ALinkStaysUpWhenItsEntryIsDeleted) {
  const auto handle = dialServer("203.0.113.4", "0101123");
  sim.loop.advance(3000);
  ASSERT_EQ(dialup.deleteEntry(kBook, "0101123"), 0);
  // A minute after the entry's deletion, the link is still connected and its adapter still exists.
  sim.loop.advance(60000);
  EXPECT_EQ(dialup.queryState(handle), kDialConnected);
  EXPECT_TRUE(anyVpnAdapter());
}

// L2TP without IPsec needs the dial-up service restarted after the value
// is written; until then the negotiation fails.
TEST_F(DialUpTest, L2tpDialsOnlyAfterTheServiceRestartedWithIpSecProhibited) {
  sim.services.installDesktop();
  platform::sim::SimDialUp::installParametersKey(sim.registry);
  dialup.script("203.0.113.20", Script::connectAfter(1000));
  auto handle = dialServer("203.0.113.20", "l2tp1", platform::kVpnL2tpOnly);
  sim.loop.advance(1000);
  // Without ProhibitIPSec, the L2TP-only dial fails with kL2tpSecurityFailed when its script would
  // connect.
  EXPECT_EQ(dialup.connectState(), platform::sim::SimDialUp::kL2tpSecurityFailed);
  dialup.hangUp(handle, 3000, true);

  ASSERT_TRUE(sim.registry.writeValue(platform::Hive::LocalMachine, platform::sim::SimDialUp::kParametersKey,
                                      "ProhibitIPSec", std::uint32_t{1}));
  handle = dialServer("203.0.113.20", "l2tp2", platform::kVpnL2tpOnly);
  sim.loop.advance(1000);
  // The value is written, but the service read its settings before that, so the dial still fails.
  EXPECT_EQ(dialup.connectState(), platform::sim::SimDialUp::kL2tpSecurityFailed) << "not restarted yet";
  dialup.hangUp(handle, 3000, true);

  // A running service cannot be started again. It must first be terminated, and the dial made
  // after the restart connects.
  EXPECT_FALSE(sim.services.startService("RasMan")) << "it is running";
  ASSERT_TRUE(sim.services.terminateProcess(1044));
  EXPECT_TRUE(sim.services.startService("RasMan"));
  handle = dialServer("203.0.113.20", "l2tp3", platform::kVpnL2tpOnly);
  sim.loop.advance(1000);
  EXPECT_EQ(dialup.connectState(), kDialConnected);
  // PPTP never cared.
  EXPECT_TRUE(dialup.ipSecProhibited());
}

// The system reports states from a thread of its own; the GUI thread polls
// the latest value and sees only whole values that were reported.
TEST_F(DialUpTest, StatesReportedFromAnotherThreadReachThePollAsWholeValues) {
  // The script's own settling lies far beyond any time this test reaches. Only the states reported
  // from the thread move this dial.
  dialup.script("203.0.113.30", Script::neverSettle(1'000'000));
  const auto handle = dialServer("203.0.113.30");
  const std::vector<int> reported = {1, 2, 3, 4, 5, 14, 650, 5, 14, kDialConnected};
  std::atomic<bool> done{false};
  std::thread system([&] {
    for (int round = 0; round < 200; ++round)
      for (int s : reported) dialup.reportState(handle, s);
    done = true;
  });
  std::set<int> allowed(reported.begin(), reported.end());
  // A poll can run before the first report has arrived, so it may still see the dial's opening
  // kDialOpenPort.
  allowed.insert(platform::kDialOpenPort);
  std::set<int> seen;
  while (!done) {
    sim.loop.processMessages();
    // Each poll first delivers the reports posted so far. It must then read one of the reported
    // values, never a torn or made-up one.
    seen.insert(dialup.connectState());
  }
  system.join();
  sim.loop.processMessages();
  seen.insert(dialup.connectState());
  for (int s : seen) EXPECT_TRUE(allowed.contains(s)) << s;
  // After the join and a last pass of the loop, the final report (kDialConnected) is the latest
  // state. It also raised the adapter.
  EXPECT_EQ(dialup.connectState(), kDialConnected);
  EXPECT_TRUE(vpnAdapterWith(ipv4("10.8.0.10")));
  // One opening state plus 10 × 200 reports gives 2001 entries. Every report is recorded, and none
  // is lost or merged.
  EXPECT_EQ(dialup.statesOf(handle).size(), 1 + reported.size() * 200);
}

TEST_F(DialUpTest, AReportForAHungUpDialIsDropped) {
  dialup.script("203.0.113.31", Script::neverSettle());
  const auto handle = dialServer("203.0.113.31");
  dialup.hangUp(handle, 3000, true);
  // The report arrives after the hang-up. It must neither reconnect the dial nor raise an adapter.
  std::thread([&] { dialup.reportState(handle, kDialConnected); }).join();
  sim.loop.processMessages();
  EXPECT_EQ(dialup.connectState(), kDialDisconnected);
  EXPECT_FALSE(anyVpnAdapter());
}

TEST(SimDialUpLifetime, AReportPostedBeforeTheServiceWentAwayIsDropped) {
  SimPlatform sim;
  platform::DialHandle handle = 0;
  {
    platform::sim::SimDialUp own(sim.loop, sim.iptables, sim.registry);
    own.setDefaultScript(Script::neverSettle());
    platform::PhonebookEntry e;
    e.localPhoneNumber = "203.0.113.40";
    ASSERT_EQ(own.writeEntry(platform::Phonebook::AllUsers, "e", e), 0);
    handle = own.dial(platform::Phonebook::AllUsers, {"e", "u", "p"}).handle;
    std::thread([&] { own.reportState(handle, kDialConnected); }).join();
  }
  // The report is still queued on the loop after the service object is destroyed. Delivering it
  // must neither raise an adapter nor reach the service.
  sim.loop.processMessages();  // must not touch the destroyed service
  EXPECT_FALSE(sim.iptables.vpnIfIndex());
}

}  // namespace
}  // namespace zavik::testing
