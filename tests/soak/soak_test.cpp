// A day of the whole client on the simulated PC, in virtual time: the
// automatic line change every 60 s, a dropped link every 10 minutes with
// automatic redial on, the heartbeat and the validity check answering. After
// every teardown the machine's routes and DNS values are as before the first
// connect; at the end nothing is left in force, open or running, and the
// heap has not grown from the first hour to the last.
#include <malloc.h>

#include <cstdio>

#include "rotation/rotation_fixture.h"
#include "service/endpoints.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZAVIK_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZAVIK_SANITIZED_HEAP 1
#endif
#endif

namespace zavik::testing {
namespace {

constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;

struct SoakTest : RotationTest {
  struct Counts {
    int teardownsChecked = 0, teardownsDiffering = 0;
    int connects = 0, drops = 0, lineChanges = 0, heartbeats = 0, validityChecks = 0;
  } counts;
  std::string lastCaption;

  // The machine as it was before the first connect, less the server's
  // bypass route of all-traffic links (kept until the exit).
  bool machineAsBefore() {
    std::vector<platform::RouteRecord> routes;
    for (const auto& r : sim.iptables.routeTable())
      if (!(s().serverrouteset && r.mask == 0xFFFFFFFF &&
            platform::sim::dottedIpv4(r.destination) == s().bypassip))
        routes.push_back(r);
    return routes == routesBefore && sim.dns.nameServer(kWiredName) == wiredDnsBefore &&
           sim.dns.nameServer(kWifiName) == wifiDnsBefore && !sim.iptables.vpnIfIndex().has_value();
  }

  // The account server's bypass route of all-traffic links stays until the exit.
  bool onlyTheBypassRouteInForce() {
    for (const std::string& d : client->steering().changes().descriptions())
      if (d.rfind("bypass route:", 0) != 0) return false;
    return true;
  }

  // Every time the status label changes with no link open and nothing in
  // force, a teardown has just finished: the machine must be as before.
  void watchTeardowns() {
    m().statuslabel.setObserver([this] {
      const std::string caption = m().statuslabel.caption();
      if (caption == lastCaption) return;
      lastCaption = caption;
      if (caption == "正在准备连接下一条线路") ++counts.lineChanges;
      if (sim.dialup.openHandles() != 0 || !onlyTheBypassRouteInForce()) return;
      ++counts.teardownsChecked;
      if (!machineAsBefore()) ++counts.teardownsDiffering;
    });
  }

  // The link that is up now, if any.
  std::optional<platform::DialHandle> linkUp() {
    const auto active = sim.dialup.activeConnection();
    if (!active || sim.dialup.queryState(active->handle) != platform::kDialConnected) return std::nullopt;
    return active->handle;
  }

  // The instruments' own records (dials, log, requests) are the test's
  // memory, not the client's.
  void forgetHistory() {
    counts.connects += static_cast<int>(sim.dialup.dials().size());
    counts.heartbeats += static_cast<int>(service.requestsTo(service::path::statuscheck).size());
    counts.validityChecks += static_cast<int>(service.requestsTo(service::path::datecheck).size());
    sim.dialup.forgetHistory();
    sim.iptables.forgetHistory();
    sim.ui.balloons = {};
    sim.ui.messages = {};
    sim.log.clear();
    service.clearRequests();
  }
  static std::size_t heapInUse() { return mallinfo2().uordblks; }
};

TEST_F(SoakTest, ADayOfLineChangesDropsAndRedialsLeavesTheMachineAsItWas) {
  login();
  const std::size_t timersBefore = sim.loop.runningTimers();
  automaticChange(false);
  s().acltime = "50";  // a change every (50 + 10) s
  s().redialcheck = "2";
  watchTeardowns();
  connectRow("上海电信1");

  std::size_t heapAfterFirstHour = 0;
  for (std::int64_t t = 0; t < 24 * kHour; t += 10 * kMinute) {
    // One hour in six the user has the automatic change off and stays on a
    // line whose credentials come from the server, and the link holds: the
    // heartbeat and the validity check (every 15 minutes) report it.
    const bool quiet = t % (6 * kHour) >= 5 * kHour;
    if (t != 0 && t % (6 * kHour) % (5 * kHour) == 0) {
      m().btn_disconn.click();
      s().aclcheck = quiet ? "1" : "2";
      connectRow(quiet ? "杭州电信" : "上海电信1");
    }
    // Otherwise the link drops every 10 minutes: the first link up from
    // half-way through drops.
    sim.loop.advance(5 * kMinute);
    std::int64_t waited = 0;
    for (; !quiet && waited < kMinute && !linkUp(); waited += 500) sim.loop.advance(500);
    if (auto link = linkUp(); link && !quiet) {
      sim.dialup.reportState(*link, platform::kDialDisconnected);
      ++counts.drops;
    }
    sim.loop.advance(5 * kMinute - waited);
    forgetHistory();
    if (t + 10 * kMinute == kHour) heapAfterFirstHour = heapInUse();
  }
  sim.loop.advance(kMinute);
  forgetHistory();
  const std::size_t heapAtTheEnd = heapInUse();

  m().btn_disconn.click();
  sim.loop.advance(kMinute);
  EXPECT_TRUE(onlyTheBypassRouteInForce());
  EXPECT_EQ(sim.loop.runningTimers(), timersBefore);
  client->app().closeMainWindow();
  const int redials = s().redialcount;
  std::printf(
      "soak: %d connects, %d drops, %d redials, %d line changes, %d heartbeats, %d validity checks, %d teardowns "
      "checked\n",
      counts.connects, counts.drops, redials, counts.lineChanges, counts.heartbeats, counts.validityChecks,
      counts.teardownsChecked);

  EXPECT_EQ(counts.teardownsDiffering, 0);
  // A change every minute, less the minutes lost to drops and redials.
  EXPECT_GE(counts.lineChanges, 20 * 60 - 20);
  EXPECT_EQ(counts.drops, 20 * 6);
  // Each drop was redialled, except the last of each run of the
  // automatic change (the user's own connect follows it).
  EXPECT_GE(redials, counts.drops - 4);
  EXPECT_GT(counts.heartbeats, 0);
  EXPECT_GT(counts.validityChecks, 0);
  EXPECT_GT(counts.teardownsChecked, counts.lineChanges);

  expectMachineRestored();
  EXPECT_TRUE(client->steering().changes().empty());
  EXPECT_TRUE(sim.journal.entries().empty());
  EXPECT_EQ(sim.dialup.openHandles(), 0u);
  EXPECT_EQ(sim.loop.runningTimers(), timersBefore);
#ifndef ZAVIK_SANITIZED_HEAP
  std::printf("soak: heap in use after the first hour %zu bytes, at the end %zu bytes\n", heapAfterFirstHour,
              heapAtTheEnd);
  EXPECT_LE(static_cast<long long>(heapAtTheEnd) - static_cast<long long>(heapAfterFirstHour), 1 << 20);
#else
  (void)heapAfterFirstHour;
  (void)heapAtTheEnd;
#endif
}

}  // namespace
}  // namespace zavik::testing
