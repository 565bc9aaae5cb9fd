// A route list goes to the machine as one bulk call per change, with the
// address table read once and the journal written once; a bulk install the
// system refuses in part keeps exactly the routes it accepted, in the change
// list and in the journal, and both the teardown and a next start's recovery
// take back exactly those.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/memory_journal.h"
#include "platform/sim/recording_log.h"
#include "platform/sim/sim_adapter_dns.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_ip_tables.h"
#include "steering/home_machine.h"
#include "steering/recovery.h"
#include "steering/route_operations.h"
#include "steering/undo_record.h"

namespace zavik::steering {
namespace {

using platform::RouteRecord;
using testing::ipv4;

// The simulated machine, counting how it is asked; the routes to the
// destinations in `refused` are refused with 87 (as a system refuses a
// route it cannot take) inside a bulk call that makes the others.
class CountingTables : public platform::sim::SimIpTables {
 public:
  int createRoute(const RouteRecord& r) override {
    ++singleCreates;
    return SimIpTables::createRoute(r);
  }
  int deleteRoute(const RouteRecord& r) override {
    ++singleDeletes;
    return SimIpTables::deleteRoute(r);
  }
  std::vector<int> createRoutes(const std::vector<RouteRecord>& routes) override {
    ++bulkCreates;
    std::vector<int> results;
    for (const RouteRecord& r : routes)
      results.push_back(refused.contains(r.destination) ? kInvalidParameter : SimIpTables::createRoute(r));
    return results;
  }
  std::vector<int> deleteRoutes(const std::vector<RouteRecord>& routes) override {
    ++bulkDeletes;
    deleted.insert(deleted.end(), routes.begin(), routes.end());
    std::vector<int> results;
    for (const RouteRecord& r : routes) results.push_back(SimIpTables::deleteRoute(r));
    return results;
  }
  platform::TableRead<platform::AddressEntry> addresses() override {
    ++addressReads;
    return SimIpTables::addresses();
  }

  std::set<std::uint32_t> refused;
  std::vector<RouteRecord> deleted;  // what the bulk deletes were asked, in order
  int singleCreates = 0, singleDeletes = 0, bulkCreates = 0, bulkDeletes = 0, addressReads = 0;
};

// The memory journal, counting its writes (each one a sync on disk).
class CountingJournal : public platform::sim::MemoryJournal {
 public:
  std::optional<std::uint64_t> add(const std::string& text) override {
    ++adds;
    return MemoryJournal::add(text);
  }
  bool strike(std::uint64_t id) override {
    ++strikes;
    return MemoryJournal::strike(id);
  }
  std::optional<std::uint64_t> replace(std::uint64_t id, const std::string& text) override {
    ++replaces;
    // One write: neither of the two below counts.
    auto added = MemoryJournal::add(text);
    if (added) MemoryJournal::strike(id);
    return added;
  }
  int adds = 0, strikes = 0, replaces = 0;
};

constexpr const char* kClient = "172.16.9.41";

// N game routes of mixed masks, through the link's client address.
Tmyrouters gameRoutes(int count) {
  Tmyrouters out;
  for (int i = 0; i < count; ++i) {
    const std::string middle = std::to_string(i / 200) + "." + std::to_string(i % 200 + 3);
    if (i % 5 == 4)
      out.push_back({"113." + middle + ".77", "255.255.255.255", kClient});
    else
      out.push_back({"61." + middle + ".0", "255.255.255.0", kClient});
  }
  return out;
}

struct BulkRoutes : ::testing::Test {
  CountingTables tables;
  CountingJournal journal;
  platform::sim::RecordingLog log;
  RoutePlan plan;
  ChangeList changes{log, &journal};
  RouteOperations operations{tables, plan, changes, log};
  std::vector<RouteRecord> before;
  std::uint32_t vpn = 0;

  void SetUp() override {
    testing::furnishHomeMachine(tables);
    vpn = tables.raiseVpnAdapter(ipv4(kClient));
    before = tables.routeTable();
    plan.create();
  }
  void plan500() {
    const Tmyrouters routes = gameRoutes(500);
    std::copy(routes.begin(), routes.end(), plan.routerlist.begin());
  }
  // The routes of the plan the table holds now, in the plan's order.
  std::vector<RouteRecord> installedGameRoutes() {
    std::vector<RouteRecord> out;
    for (const Tmyrouter& entry : plan.routerlist) {
      if (entry.destionation.empty()) continue;
      for (const RouteRecord& r : tables.routeTable())
        if (r.destination == ipv4(entry.destionation) && r.mask == ipv4(entry.mask) && r.ifIndex == vpn)
          out.push_back(r);
    }
    return out;
  }
  std::vector<RouteRecord> journalledRoutes() {
    std::vector<RouteRecord> out;
    for (const auto& entry : journal.entries()) {
      const auto records = parseUndoRecords(entry.text);
      EXPECT_TRUE(records.has_value());
      if (!records) continue;
      for (const UndoRecord& r : *records) {
        EXPECT_EQ(r.kind, UndoRecord::Kind::DeleteRoute);
        out.push_back(r.route);
      }
    }
    return out;
  }
};

TEST_F(BulkRoutes, EachChangeIsOneBulkCallOneAddressReadAndOneJournalWrite) {
  plan500();
  operations.addgameroutes();
  EXPECT_EQ(tables.bulkCreates, 1);
  EXPECT_EQ(tables.singleCreates, 0);
  EXPECT_EQ(tables.addressReads, 1);  // lookup A
  EXPECT_EQ(installedGameRoutes().size(), 500u);
  EXPECT_TRUE(changes.holds(kGameRoutes));
  EXPECT_EQ(journal.entries().size(), 1u);
  EXPECT_EQ(journalledRoutes(), installedGameRoutes());
  EXPECT_EQ(journal.adds, 1);
  EXPECT_EQ(journal.replaces + journal.strikes, 0);

  operations.delgameroutes();
  EXPECT_EQ(tables.bulkDeletes, 1);
  EXPECT_EQ(tables.singleDeletes, 0);
  EXPECT_EQ(tables.routeTable(), before);
  EXPECT_TRUE(journal.entries().empty());
  EXPECT_EQ(journal.strikes, 1);
  EXPECT_FALSE(changes.holds(kGameRoutes));
}

TEST_F(BulkRoutes, APartlyRefusedBulkInstallKeepsExactlyWhatWasMadeAndTakesBackExactlyThat) {
  struct Case {
    const char* name;
    std::vector<int> refused;  // indices into the plan
  } cases[] = {
      {"the first", {0}},
      {"some in the middle", {1, 137, 138, 250, 251, 252, 404}},
      {"the last", {499}},
      {"all but one", {}},  // filled below
  };
  for (int i = 0; i < 500; ++i)
    if (i != 321) cases[3].refused.push_back(i);

  for (const Case& c : cases) {
    for (const bool crash : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (crash ? ", then a crash and a restart" : ", then the teardown"));
      CountingTables machine;
      testing::furnishHomeMachine(machine);
      const std::uint32_t link = machine.raiseVpnAdapter(ipv4(kClient));
      const std::vector<RouteRecord> untouched = machine.routeTable();
      CountingJournal disk;
      platform::sim::RecordingLog runLog;
      RoutePlan routes;
      routes.create();
      const Tmyrouters planned = gameRoutes(500);
      std::copy(planned.begin(), planned.end(), routes.routerlist.begin());
      for (int i : c.refused) machine.refused.insert(ipv4(planned[static_cast<std::size_t>(i)].destionation));

      std::vector<RouteRecord> made;
      {
        ChangeList list(runLog, &disk);
        RouteOperations run(machine, routes, list, runLog);
        run.addgameroutes();
        EXPECT_EQ(machine.bulkCreates, 1);
        ASSERT_TRUE(list.holds(kGameRoutes));
        const std::vector<RouteRecord> table = machine.routeTable();
        for (std::size_t i = 0; i < planned.size(); ++i) {
          if (machine.refused.contains(ipv4(planned[i].destionation))) continue;
          auto it = std::find_if(table.begin(), table.end(), [&](const RouteRecord& r) {
            return r.destination == ipv4(planned[i].destionation) && r.ifIndex == link;
          });
          ASSERT_NE(it, table.end()) << planned[i].destionation;
          made.push_back(*it);
        }
        EXPECT_EQ(made.size(), 500 - c.refused.size());
        // The journal lists the routes made, no more: written before the
        // install (every planned route) and rewritten once after it.
        ASSERT_EQ(disk.entries().size(), 1u);
        const auto records = parseUndoRecords(disk.entries()[0].text);
        ASSERT_TRUE(records.has_value());
        std::vector<RouteRecord> journalled;
        for (const UndoRecord& r : *records) journalled.push_back(r.route);
        EXPECT_EQ(journalled, made);
        EXPECT_EQ(disk.adds, 1);
        EXPECT_EQ(disk.replaces, 1);
        EXPECT_EQ(disk.strikes, 0);
        EXPECT_TRUE(runLog.contains("steering", std::to_string(c.refused.size()) + " refused (system error 87)"));

        if (!crash) {
          run.delgameroutes();
          EXPECT_TRUE(disk.entries().empty());
        }
      }
      if (crash) {
        // The list went with the process; the next start reads the journal.
        platform::sim::SimRegistry registry;
        platform::sim::SimAdapterDns dns{registry};
        recoverLeftovers(disk, machine, dns, runLog);
        EXPECT_TRUE(disk.entries().empty());
      }
      EXPECT_EQ(machine.bulkDeletes, 1);
      EXPECT_EQ(machine.deleted, std::vector<RouteRecord>(made.rbegin(), made.rend()));
      EXPECT_EQ(machine.singleDeletes, 0);
      EXPECT_EQ(machine.routeTable(), untouched);
    }
  }
}

TEST_F(BulkRoutes, AWhollyRefusedBulkInstallIsNoChange) {
  plan500();
  for (const Tmyrouter& entry : plan.routerlist)
    if (!entry.destionation.empty()) tables.refused.insert(ipv4(entry.destionation));
  operations.addgameroutes();
  EXPECT_EQ(tables.bulkCreates, 1);
  EXPECT_FALSE(changes.holds(kGameRoutes));
  EXPECT_TRUE(journal.entries().empty());
  EXPECT_TRUE(log.contains("machine", "could not apply: game routes: 500 routes"));
  operations.delgameroutes();
  EXPECT_EQ(tables.bulkDeletes, 0);
  EXPECT_EQ(tables.routeTable(), before);
}

}  // namespace
}  // namespace zavik::steering
