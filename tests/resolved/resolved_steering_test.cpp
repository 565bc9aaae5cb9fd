// The DNS steps over systemd-resolved: the client's steering with the
// rtnetlink tables of a namespace of the test's own (a local link that
// systemd-networkd manages, the VPN link "ppp0" with the client address,
// another link whose address merely starts with it) and the resolved
// backend talking to the stand-in on a private bus.
#include <gtest/gtest.h>
#include <net/if.h>

#include <string>

#include "platform/posix/netlink_ip_tables.h"
#include "platform/posix/resolved_dns.h"
#include "resolved/fake_resolved.h"
#include "steering/traffic_steering.h"
#include "support/netns.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

using platform::posix::LinkDnsServer;
using platform::posix::LinkDomain;
using platform::posix::resolved_testing::FakeResolved;
using platform::posix::resolved_testing::PrivateBus;
using platform::posix::resolved_testing::Request;

constexpr const char* kChosen = "8.8.8.8,8.8.4.4";
const std::vector<LinkDnsServer> kChosenServers{{AF_INET, {8, 8, 8, 8}}, {AF_INET, {8, 8, 4, 4}}};

// One run of the steering on the namespace's kernel and the stand-in; the
// rest of the platform (the journal too) is simulated and outlives the run.
// Build it on a thread inside the namespace.
struct ResolvedRun {
  testing::SimPlatform& sim;
  platform::posix::NetlinkIpTables tables;
  platform::posix::ResolvedDns dns;
  platform::Platform platform{sim.loop, sim.registry, sim.http, sim.shell, tables, dns,
                              sim.journal, sim.icmp, sim.log, sim.identity, sim.dialup, sim.services, sim.resolver,
                              sim.clock, sim.browser, sim.hotkeys};
  session::SessionState session;
  ui::MainWindow main{sim.loop};
  Context ctx{platform, sim.ui, session, main};
  steering::TrafficSteering steering{ctx};

  ResolvedRun(testing::SimPlatform& s, const std::string& bus) : sim(s), dns(bus) {
    tables.load();
    session.langmode = 1;
    session.selectdnsvalue = kChosen;
    steering.attach();  // recovery runs here
    steering.loggedIn();
    steering.mainWindowShown();
    steering.setClientAddress([] { return std::string("10.0.0.5"); });
  }
  ~ResolvedRun() { steering.detach(); }
};

class ResolvedSteering : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ns.skipReason().empty()) GTEST_SKIP() << ns.skipReason();
    if (!bus.skipReason().empty()) GTEST_SKIP() << bus.skipReason();
    resolved.emplace(bus.address());
    ASSERT_TRUE(resolved->ready());
    for (const char* step : {"link add tun9 type veth peer name tun9p", "addr add 10.0.0.50/24 dev tun9",
                             "link set tun9p up", "link set tun9 up", "link add v0 type veth peer name v1",
                             "addr add 198.18.7.1/24 dev v0", "link set v1 up", "link set v0 up",
                             "route add default via 198.18.7.254 dev v0 proto dhcp metric 100"})
      ASSERT_TRUE(ns.ip(step)) << step;
    raisePpp();
    v0 = index("v0");
    // The local link: servers of its own, managed by systemd-networkd.
    resolved->setLink(v0, {{AF_INET, {192, 168, 1, 1}}}, {{"home.arpa", false}});
    resolved->busy = v0;
  }
  void raisePpp() {
    for (const char* step : {"link add ppp0 type veth peer name ppp0p", "addr add 10.0.0.5/32 dev ppp0",
                             "link set ppp0p up", "link set ppp0 up"})
      ASSERT_TRUE(ns.ip(step)) << step;
    ppp0 = index("ppp0");
  }
  int index(const std::string& link) { return std::atoi(ns.ipOutput("-o link show " + link).c_str()); }
  void inside(const std::function<void()>& fn) {
    const std::string reason = ns.enter(fn);
    ASSERT_TRUE(reason.empty()) << reason;
  }
  std::vector<Request> requestsFor(int ifindex) {
    std::vector<Request> out;
    for (const Request& r : resolved->requests())
      if (r.ifindex == ifindex) out.push_back(r);
    return out;
  }

  testing::NamedNetns ns{"zvrs"};
  PrivateBus bus;
  std::optional<FakeResolved> resolved;
  testing::SimPlatform sim;
  int v0 = 0, ppp0 = 0;
};

// The chosen servers go on the VPN link with "~." and the default-route
// flag; the local link, which networkd manages and resolved refuses to
// change, is never asked; the link is gone by the teardown, which counts
// as its settings undone.
TEST_F(ResolvedSteering, TheVpnLinkTakesEveryLookupAndAGoneLinkCountsAsUndone) {
  inside([&] {
    ResolvedRun run(sim, bus.address());
    EXPECT_EQ(run.session.localadapter, "v0");
    EXPECT_EQ(run.session.localdns, "192.168.1.1");
    run.steering.applydns();
    EXPECT_EQ(run.session.dnsstate, "2");
    const auto link = resolved->link(ppp0);
    EXPECT_EQ(link.servers, kChosenServers);
    EXPECT_EQ(link.domains, (std::vector<LinkDomain>{{".", true}}));
    EXPECT_TRUE(link.defaultRoute);
    EXPECT_TRUE(requestsFor(v0).empty());
    EXPECT_TRUE(requestsFor(index("tun9")).empty());  // 10.0.0.50 is not the client address
    EXPECT_EQ(sim.journal.entries().size(), 1u);

    ASSERT_TRUE(ns.ip("link del ppp0"));  // pppd ended: the link and its settings are gone
    run.steering.restoredns();
    EXPECT_EQ(run.session.dnsstate, "1");
    EXPECT_TRUE(sim.journal.entries().empty());
    EXPECT_FALSE(sim.log.contains("machine", "could not undo"));
    EXPECT_TRUE(sim.log.contains("dns", "went away"));
  });
}

// The advanced settings switch back to the machine's own servers while
// linked: the local link was never written, so the VPN link's override is
// taken back at once.
TEST_F(ResolvedSteering, TheMachinesOwnServersAgainTakeTheOverrideBackAtOnce) {
  inside([&] {
    ResolvedRun run(sim, bus.address());
    run.steering.applydns();
    ASSERT_EQ(resolved->link(ppp0).servers, kChosenServers);
    run.steering.dns().setlocaldns(run.session.localdns);
    EXPECT_TRUE(resolved->link(ppp0).servers.empty());
    EXPECT_EQ(requestsFor(ppp0).back().method, "RevertLink");
    EXPECT_TRUE(requestsFor(v0).empty());
    EXPECT_TRUE(sim.journal.entries().empty());
    run.steering.restoredns();
    EXPECT_EQ(run.session.dnsstate, "1");
  });
}

// A run killed with the override in force: the next start puts the link
// back while it is the same link, and leaves a later link of the same name
// alone.
TEST_F(ResolvedSteering, TheNextStartRevertsOnlyTheSameLink) {
  for (const bool sameLink : {true, false}) {
    SCOPED_TRACE(sameLink ? "the link is still up" : "a new ppp0 came up since");
    inside([&] {
      ResolvedRun crashed(sim, bus.address());
      crashed.steering.applydns();
      ASSERT_EQ(sim.journal.entries().size(), 1u);
    });  // dropped without its teardown, as a killed process
    if (!sameLink) {
      ASSERT_TRUE(ns.ip("link del ppp0"));
      raisePpp();
      resolved->setLink(ppp0, {{AF_INET, {10, 9, 9, 9}}});  // the new link's own servers
    }
    const std::size_t before = requestsFor(ppp0).size();
    inside([&] { ResolvedRun next(sim, bus.address()); });
    EXPECT_TRUE(sim.journal.entries().empty());
    const auto asked = requestsFor(ppp0);
    if (sameLink) {
      ASSERT_EQ(asked.size(), before + 1);
      EXPECT_EQ(asked.back().method, "RevertLink");
    } else {
      EXPECT_EQ(asked.size(), before);
      EXPECT_EQ(resolved->link(ppp0).servers, (std::vector<LinkDnsServer>{{AF_INET, {10, 9, 9, 9}}}));
    }
  }
}

}  // namespace
}  // namespace zavik
