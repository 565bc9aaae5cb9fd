// The undo journal on the simulated machine: a run dropped in the middle of
// a connection (no teardown) is undone by the next start, the journal holds
// only what is in force, and a damaged journal cannot stop the start.
#include "steering/recovery.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "steering/home_machine.h"
#include "steering/traffic_steering.h"
#include "steering/undo_record.h"
#include "support/sim_platform.h"

namespace zavik::steering {
namespace {

using platform::RouteRecord;
using testing::ipv4;
using testing::kWifi;

constexpr const char* kWifiName = "{F1A8D7C0-2E54-4B19-8C6D-73E0B5A2941F}";
constexpr const char* kVpnName = "{9E2B4C31-7A05-4F6D-B8C2-3D1F0A6E5B47}";
constexpr const char* kClient = "172.16.9.41";
constexpr const char* kLineServer = "203.0.113.9";

// One run of the client's steering over the same simulated machine (and
// its journal): a new ClientRun after one that was dropped is the restart.
struct ClientRun {
  session::SessionState session;
  ui::MainWindow main;
  Context ctx;
  TrafficSteering steering{ctx};

  explicit ClientRun(testing::SimPlatform& sim) : main(sim.loop), ctx{sim.platform, sim.ui, session, main} {
    session.langmode = 1;
    session.routelistini = util::IniDocument::parse("[全部游戏]\na=1.0.0.0|255.0.0.0\n[GameA]\n1=58.217.0.0|255.255.0.0\n2=183.60.0.0|255.255.255.0\n");
    main.routetype.setItems(session.routelistini->sectionNames());
    main.routetype.setItemIndex(1);
    session.bypassip = "198.51.100.20";
    session.selectdnsvalue = "8.8.8.8,8.8.4.4";
    steering.attach();
    steering.loggedIn();
    steering.mainWindowShown();
    steering.setClientAddress([] { return std::string(kClient); });
  }
  ~ClientRun() { steering.detach(); }

  void connectAndLinkUp(testing::SimPlatform& sim, bool lock) {
    session.stoplocalcheck = lock ? "2" : "1";
    steering.prepareroutes([] { return std::string(kLineServer); });
    sim.iptables.raiseVpnAdapter(ipv4(kClient));
    steering.applyroutes();
    steering.applydns();
  }
};

struct Recovery : ::testing::Test {
  testing::SimPlatform sim;
  std::vector<RouteRecord> before;

  void SetUp() override {
    testing::furnishHomeMachine(sim.iptables);
    sim.dns.configureStatic(kWifiName, "10.20.0.1,223.5.5.5");
    before = sim.iptables.routeTable();
  }
};

TEST_F(Recovery, ARunDroppedWhileConnectedIsUndoneAtTheNextStart) {
  struct Case {
    const char* name;
    bool lock;
    bool linkGoesDown;  // the dial-up link died with the process
  };
  for (const Case c : {Case{"lock on, link still up", true, false}, Case{"lock on, link gone", true, true},
                       Case{"lock off, link still up", false, false}}) {
    SCOPED_TRACE(c.name);
    {
      ClientRun crashed(sim);
      crashed.connectAndLinkUp(sim, c.lock);
      ASSERT_TRUE(crashed.session.gamerouteset);
      ASSERT_EQ(sim.dns.nameServer(kWifiName), "8.8.8.8,8.8.4.4");
      ASSERT_NE(sim.iptables.routeTable(), before);
      EXPECT_EQ(sim.journal.entries().size(), crashed.steering.changes().descriptions().size());
    }  // dropped: no teardown ran
    if (c.linkGoesDown) sim.iptables.dropVpnAdapter();
    const auto changesBefore = sim.iptables.changes().size();

    ClientRun next(sim);
    EXPECT_TRUE(sim.journal.entries().empty());
    EXPECT_EQ(sim.dns.nameServer(kWifiName), "10.20.0.1,223.5.5.5");
    EXPECT_EQ(sim.dns.nameServer(kVpnName), "");
    EXPECT_GT(sim.iptables.changes().size(), changesBefore);
    sim.iptables.dropVpnAdapter();
    EXPECT_EQ(sim.iptables.routeTable(), before);
    EXPECT_EQ(next.session.localdns, "10.20.0.1,223.5.5.5");
  }
}

TEST_F(Recovery, TheJournalHoldsOnlyWhatIsInForce) {
  ClientRun run(sim);
  run.connectAndLinkUp(sim, true);
  EXPECT_FALSE(sim.journal.entries().empty());
  sim.iptables.dropVpnAdapter();
  run.steering.clearroutes();
  run.steering.restoredns();
  // The lock's deleted default routes and the bypass route stay in force.
  EXPECT_EQ(sim.journal.entries().size(), run.steering.changes().descriptions().size());
  run.steering.beforeExit();
  EXPECT_TRUE(sim.journal.entries().empty());
  EXPECT_EQ(sim.iptables.routeTable(), before);
}

// A route the machine already had, exactly as the client would install it,
// is refused; the journal entry is rewritten without it, so recovery leaves
// it alone.
TEST_F(Recovery, ARouteTheMachineHadIsNotDeletedByRecovery) {
  const RouteRecord machineRoute = testing::route(kLineServer, "255.255.255.255", "10.20.0.254", kWifi, 3, 3, 35);
  sim.iptables.addMachineRoute(machineRoute);
  before = sim.iptables.routeTable();
  {
    ClientRun crashed(sim);
    crashed.connectAndLinkUp(sim, true);
  }
  ClientRun next(sim);
  sim.iptables.dropVpnAdapter();
  EXPECT_TRUE(sim.iptables.holds(machineRoute));
  EXPECT_EQ(sim.iptables.routeTable(), before);
}

TEST_F(Recovery, DamagedEntriesAndRefusalsDoNotStopTheRest) {
  const RouteRecord stray = testing::route("198.18.40.0", "255.255.255.0", "10.20.0.254", kWifi, 4, 3, 35);
  sim.iptables.addMachineRoute(stray);
  ASSERT_TRUE(sim.journal.add(serialise({UndoRecord::createRoute(testing::kWiredDefault)})));  // still there
  ASSERT_TRUE(sim.journal.add("route-delete 1 2 3"));
  ASSERT_TRUE(sim.journal.add(serialise({UndoRecord::deleteRoute(stray),
                                         UndoRecord::setNameServer(kWifiName, "10.20.0.1")})));
  sim.registry.setReadOnly(true);
  const RecoveryResult result = recoverLeftovers(sim.journal, sim.iptables, sim.dns, sim.log);
  EXPECT_EQ(result.entries, 3u);
  EXPECT_EQ(result.undone, 2u);  // the stray route, the default route already back
  EXPECT_EQ(result.failed, 2u);  // the damaged entry, the refused DNS write
  EXPECT_FALSE(sim.iptables.holds(stray));
  EXPECT_TRUE(sim.journal.entries().empty());
}

// The lock's default routes are put back at exit only where the table
// shows them back: a restore that cannot be confirmed keeps its journal
// record, and the next start puts the route back.
TEST_F(Recovery, ADefaultRouteRestoreThatCannotBeConfirmedKeepsItsRecord) {
  using platform::sim::SimIpTables;
  struct Case {
    const char* name;
    std::function<void(SimIpTables&)> atExit;  // what the machine does when the client exits
  };
  const RouteRecord otherGateway = testing::route("0.0.0.0", "0.0.0.0", "10.20.0.253", kWifi, 4, 2, 35);
  const Case cases[] = {
      {"the table functions fail altogether", [](SimIpTables& t) { t.available = false; }},
      {"creates are refused, the table reads without the route",
       [](SimIpTables& t) { t.createError = SimIpTables::kInvalidParameter; }},
      {"creates are refused, a default route through another gateway of the interface is there",
       [&](SimIpTables& t) {
         t.createError = SimIpTables::kInvalidParameter;
         t.addMachineRoute(otherGateway);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SimPlatform machine;
    testing::furnishHomeMachine(machine.iptables);
    const std::vector<RouteRecord> start = machine.iptables.routeTable();
    {
      ClientRun run(machine);
      run.connectAndLinkUp(machine, true);
      ASSERT_FALSE(machine.iptables.holds(testing::kWifiDefault));
      machine.iptables.dropVpnAdapter();
      run.steering.clearroutes();
      c.atExit(machine.iptables);
      run.steering.beforeExit();
      EXPECT_TRUE(machine.log.contains("machine", "could not undo: delete 0.0.0.0/0.0.0.0 via 10.20.0.254"));
      EXPECT_FALSE(machine.log.contains("machine", "undone: delete 0.0.0.0/0.0.0.0 via 10.20.0.254"));
    }
    // Both default routes' records wait for the next start (with the IPv6
    // block's, where the table functions failed altogether).
    std::size_t routeRecords = 0;
    for (const auto& e : machine.journal.entries()) {
      routeRecords += e.text.rfind("route-create 0 0 ", 0) == 0;
      EXPECT_TRUE(e.text.rfind("route-create 0 0 ", 0) == 0 || e.text == "ipv6-unblock") << e.text;
    }
    EXPECT_EQ(routeRecords, 2u);

    machine.iptables.available = true;
    machine.iptables.createError = 0;
    machine.iptables.deleteRoute(otherGateway);
    ClientRun next(machine);
    EXPECT_TRUE(machine.journal.entries().empty());
    EXPECT_TRUE(machine.iptables.holds(testing::kWifiDefault));
    EXPECT_TRUE(machine.iptables.holds(testing::kWiredDefault));
    machine.iptables.dropVpnAdapter();
    EXPECT_EQ(machine.iptables.routeTable(), start);
  }
}

TEST_F(Recovery, AJournalThatCannotBeWrittenDoesNotStopTheChanges) {
  sim.journal.failing = true;
  ClientRun run(sim);
  run.connectAndLinkUp(sim, true);
  EXPECT_TRUE(run.session.gamerouteset);
  EXPECT_EQ(sim.dns.nameServer(kWifiName), "8.8.8.8,8.8.4.4");
  run.steering.beforeExit();
  sim.iptables.dropVpnAdapter();
  EXPECT_EQ(sim.iptables.routeTable(), before);
}

TEST(UndoRecords, RoundTripAndRefusals) {
  RouteRecord r = testing::route("58.217.0.0", "255.255.0.0", "172.16.9.41", 0x20005, 3, 10016, 0xFFFFFFFF);
  r.policy = 7;
  r.nextHopAs = 65000;
  const std::vector<UndoRecord> records = {UndoRecord::deleteRoute(r), UndoRecord::createRoute(testing::kWifiDefault),
                                           UndoRecord::createRoute(testing::kWiredDefault, "02000000fe040001"),
                                           UndoRecord::setNameServer("eth 0;x", ""),
                                           UndoRecord::setNameServer("{A}", "8.8.8.8, 1.1.1.1"),
                                           UndoRecord::setNameServer("wlp2s0", "fe80::1%wlp2s0", "223.5.5.5"),
                                           UndoRecord::setNameServer("ppp0", "", ""),
                                           [] {
                                             auto dns = UndoRecord::setNameServer("ppp0", "", "8.8.8.8");
                                             dns.settings = "ppp0#17";
                                             return dns;
                                           }(),
                                           UndoRecord::hangUpLink("0903957 12;x"), UndoRecord::deleteEntry("")};
  const std::string line = serialise(records);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(parseUndoRecords(line), records);

  for (const char* bad : {"route-delete 1 2 3", "route-create 1 2 3 4 5 6 7 8 9 10 11 12 13 4294967296",
                          "route-delete 1 2 3 4 5 6 7 8 9 10 11 12 13 -1", "dns 4 -", "dns 41 - - - -", "dns 41 - 4", "dns 41 - - 4", "dns 4G -",
                          "remove 1", ";", "dns - -;", "link-hangup", "entry-delete 61 62", "link-hangup 6", "route-delete 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15",
                          "route-delete 1 2 3 4 5 6 7 8 9 10 11 12 13 14 6162",
                          "route-create 1 2 3 4 5 6 7 8 9 10 11 12 13 14 616", "route-create 1 2 3 4 5 6 7 8 9 10 11 12 13 14 61 62"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(parseUndoRecords(bad), std::nullopt);
  }
}

}  // namespace
}  // namespace zavik::steering
