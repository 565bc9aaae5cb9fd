// The route steps and the DNS steps against the real kernel, inside a
// network namespace of the test's own (two uplinks, each with a default
// route, and a tunnel-like link holding the client address), with the
// resolver file a temporary file: a whole connection with the local-network
// lock on and off leaves the route table and the file as they were, and so
// does a helper process killed between link-up and teardown once the next
// start has run. No packet is sent.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/posix/file_journal.h"
#include "platform/posix/netlink_ip_tables.h"
#include "platform/posix/resolv_conf_dns.h"
#include "steering/traffic_steering.h"
#include "support/netns.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

namespace fs = std::filesystem;

constexpr const char* kResolvConf =
    "# written by the network setup of the test\n"
    "search corp.example lan\n"
    "nameserver 198.18.7.53\n"
    "nameserver 198.18.7.54\n"
    "nameserver fe80::1%v0\n"  // a link-local server as NetworkManager names it
    "options ndots:2 timeout:1\n";
constexpr const char* kClient = "172.16.9.41";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One run of the client's steering over the namespace's kernel, the
// temporary resolver file and the journal file; the rest of the platform
// is simulated. Build it on a thread inside the namespace.
struct SteeringRun {
  testing::SimPlatform sim;
  platform::posix::NetlinkIpTables tables;
  platform::posix::ResolvConfDns dns;
  platform::posix::FileJournal journal;
  platform::Platform platform{sim.loop, sim.registry, sim.http, sim.shell, tables, dns,
                              journal, sim.icmp, sim.log, sim.identity, sim.dialup, sim.services, sim.resolver, sim.clock,
                              sim.browser, sim.hotkeys};
  session::SessionState session;
  ui::MainWindow main{sim.loop};
  Context ctx{platform, sim.ui, session, main};
  std::unique_ptr<steering::TrafficSteering> steering;

  SteeringRun(const fs::path& resolvConf, const fs::path& journalFile)
      : dns(resolvConf.string()), journal(journalFile) {
    tables.load();
    session.langmode = 1;
    session.routelistini =
        util::IniDocument::parse("[全部游戏]\na=1.0.0.0|255.0.0.0\n[GameA]\n1=58.217.0.0|255.255.0.0\n2=\n"
                                 "3=183.60.0.0|255.255.255.0\n");
    main.routetype.setItems(session.routelistini->sectionNames());
    main.routetype.setItemIndex(1);
    session.bypassip = "198.51.100.20";
    session.selectdnsvalue = "8.8.8.8,8.8.4.4";
    steering = std::make_unique<steering::TrafficSteering>(ctx);
    steering->attach();  // recovery runs here
    steering->loggedIn();
    steering->mainWindowShown();
    steering->setClientAddress([] { return std::string(kClient); });
  }
  ~SteeringRun() { steering->detach(); }

  void connectAndLinkUp(bool lock) {
    session.stoplocalcheck = lock ? "2" : "1";
    steering->prepareroutes([] { return std::string("198.51.100.77"); });
    steering->applyroutes();
    steering->applydns();
  }
  void disconnectAndExit() {
    steering->clearroutes();
    steering->restoredns();
    steering->beforeExit();
  }
};

class CrashRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ns.skipReason().empty()) GTEST_SKIP() << ns.skipReason();
    // The default routes of real desktops: a gateway outside the link's
    // network (onlink, the one the machine uses: the lowest metric, though
    // the DHCP route's gateway sorts first), a DHCP lease's route with its
    // preferred source and MTU, two next hops in one route.
    for (const char* step :
         {"link add v0 type veth peer name v1", "addr add 198.18.7.1/24 dev v0", "addr add 198.19.3.1/24 dev v1",
          "link set v0 up", "link set v1 up", "link add zt0 type veth peer name zt1", "addr add 172.16.9.41/32 dev zt0", "link set zt1 up",
          "link set zt0 up", "neigh add 203.0.113.1 lladdr 02:aa:bb:cc:dd:01 dev v0 nud permanent",
          "route add default via 203.0.113.1 dev v0 onlink proto static metric 50",
          "route add default via 198.19.3.254 dev v1 proto dhcp src 198.19.3.1 metric 600 mtu 1400",
          "route add default proto static metric 700 nexthop via 198.18.7.250 dev v0 weight 3 "
          "nexthop via 198.19.3.250 dev v1",
          // Another VPN's pair is no default route: the lock leaves it.
          "link add zo0 type veth peer name zo1", "addr add 100.96.4.7/32 dev zo0", "link set zo1 up",
          "link set zo0 up",
          "route add 0.0.0.0/1 dev zo0 proto static metric 900", "route add 128.0.0.0/1 dev zo0 proto static metric 900",
          "route add 58.217.0.0/16 via 198.19.3.9 dev v1 proto static",  // the machine's own route to a game range
          // IPv6 to the Internet through the local network.
          "-6 addr add 2001:db8:7::1/64 dev v0 nodad", "-6 route add default via 2001:db8:7::fe dev v0 proto ra metric 100"})
      ASSERT_TRUE(ns.ip(step)) << step;
    fs::remove_all(dir);
    fs::create_directories(dir);
    resolvConf = dir / "resolv.conf";
    std::ofstream(resolvConf, std::ios::binary) << kResolvConf;
    snapshot = routes();
    snapshot6 = routes6();
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string routes() { return ns.ipOutput("route show table main"); }
  std::string routes6() { return ns.ipOutput("-6 route show table main"); }
  // Runs fn on a thread inside the namespace; fails the test when it cannot.
  void inside(const std::function<void()>& fn) {
    const std::string reason = ns.enter(fn);
    ASSERT_TRUE(reason.empty()) << reason;
  }

  testing::NamedNetns ns{"zvcr"};
  fs::path dir = fs::temp_directory_path() / ("zavik-crash-" + std::to_string(getpid()));
  fs::path resolvConf;
  fs::path journalFile = dir / "state" / "changes.journal";
  std::string snapshot, snapshot6;
};

// Whether the kernel of the calling thread's namespace has a way to an
// IPv6 address: a UDP socket connects (no packet is sent) or the network
// is unreachable.
bool reaches(const char* address) {
  const int s = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(53);
  inet_pton(AF_INET6, address, &to.sin6_addr);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  close(s);
  return ok;
}
constexpr const char* kInternet6 = "2606:4700:4700::1111";  // beyond the default route
constexpr const char* kLocal6 = "2001:db8:7::99";           // on the local network

TEST_F(CrashRecovery, AWholeConnectionLeavesTableAndResolverAsTheyWere) {
  for (const bool lock : {true, false, true}) {
    SCOPED_TRACE(lock ? "lock on" : "lock off");
    inside([&] {
      SteeringRun run(resolvConf, journalFile);
      EXPECT_EQ(run.session.localadapter, "v0");
      EXPECT_EQ(run.session.localdns, "198.18.7.53,198.18.7.54,fe80::1%v0");
      run.connectAndLinkUp(lock);
      EXPECT_TRUE(run.session.gamerouteset);
      const std::string connected = routes();
      EXPECT_NE(connected.find("58.217.0.0/16 dev zt0 proto 165"), std::string::npos) << connected;
      EXPECT_NE(connected.find("58.217.0.0/16 via 198.19.3.9"), std::string::npos) << connected;
      EXPECT_EQ(connected.find("default") == std::string::npos, lock) << connected;
      EXPECT_NE(connected.find("0.0.0.0/1 dev zo0"), std::string::npos) << connected;
      // The lock's host routes go through the machine's gateway, onlink as its default route was.
      EXPECT_EQ(connected.find("198.51.100.77 via 203.0.113.1 dev v0 proto 165 metric 900 onlink") != std::string::npos, lock)
          << connected;
      EXPECT_EQ(run.dns.read("v0")->nameServer, "8.8.8.8,8.8.4.4");
      EXPECT_FALSE(run.journal.entries().empty());
      // The client's own routes are told apart by their protocol.
      EXPECT_FALSE(run.tables.ownRoutes().rows.empty());
      run.disconnectAndExit();
      EXPECT_TRUE(run.journal.entries().empty());
    });
    EXPECT_EQ(routes(), snapshot);
    EXPECT_EQ(slurp(resolvConf), kResolvConf);
  }
}

TEST_F(CrashRecovery, AKilledRunIsUndoneByTheNextStart) {
  for (const bool lock : {true, false}) {
    SCOPED_TRACE(lock ? "lock on" : "lock off");
    int helperStatus = 0;
    std::string connected;
    inside([&] {
      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      const pid_t helper = fork();
      ASSERT_GE(helper, 0);
      if (helper == 0) {
        // The helper: connects, reports, and waits to be killed.
        close(ready[0]);
        {
          SteeringRun run(resolvConf, journalFile);
          run.connectAndLinkUp(lock);
          const char ok = run.session.gamerouteset ? '1' : '0';
          if (write(ready[1], &ok, 1) != 1) _exit(3);
          for (;;) pause();
        }
      }
      close(ready[1]);
      char ok = 0;
      EXPECT_EQ(read(ready[0], &ok, 1), 1);
      close(ready[0]);
      EXPECT_EQ(ok, '1');
      connected = routes();
      kill(helper, SIGKILL);
      waitpid(helper, &helperStatus, 0);
    });
    ASSERT_TRUE(WIFSIGNALED(helperStatus));
    ASSERT_NE(connected, snapshot);
    EXPECT_EQ(connected.find("default") == std::string::npos, lock) << connected;
    ASSERT_NE(slurp(resolvConf), kResolvConf);

    inside([&] {
      SteeringRun next(resolvConf, journalFile);
      EXPECT_TRUE(next.journal.entries().empty());
      EXPECT_TRUE(next.tables.ownRoutes().rows.empty());
      EXPECT_EQ(next.session.localdns, "198.18.7.53,198.18.7.54,fe80::1%v0");
    });
    EXPECT_EQ(routes(), snapshot);
    EXPECT_EQ(slurp(resolvConf), kResolvConf);
  }
}

// While the lock or an all-traffic link is in force, IPv6 to the Internet
// does not go around the tunnel (which carries IPv4 only): it is
// unreachable, the local network still is; a link that carries IPv6 itself
// is left to it. Everything is back after the teardown, and after a killed
// run once the next start has run.
TEST_F(CrashRecovery, Ipv6CannotGoAroundTheTunnel) {
  struct Case {
    const char* name;
    bool lock;
    bool allTraffic;
    bool linkCarriesIpv6;
    bool blocked;
  };
  const Case cases[] = {
      {"the lock, game routes", true, false, false, true},
      {"all traffic, no lock", false, true, false, true},
      {"all traffic over a link that carries IPv6", false, true, true, false},
      {"game routes, no lock", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.linkCarriesIpv6) {
      ASSERT_TRUE(ns.ip("-6 addr add 2001:db8:99::5/128 dev zt0 nodad"));
    }
    inside([&] {
      ASSERT_TRUE(reaches(kInternet6));
      SteeringRun run(resolvConf, journalFile);
      if (c.allTraffic) run.main.routetype.setItemIndex(0);
      run.connectAndLinkUp(c.lock);
      EXPECT_EQ(reaches(kInternet6), !c.blocked);
      EXPECT_TRUE(reaches(kLocal6));
      run.steering->clearroutes();
      EXPECT_EQ(reaches(kInternet6), !c.lock);  // a disconnected machine under the lock: still none
      run.disconnectAndExit();
      EXPECT_TRUE(reaches(kInternet6));
    });
    if (c.linkCarriesIpv6) {
      ASSERT_TRUE(ns.ip("-6 addr del 2001:db8:99::5/128 dev zt0"));
    }
    EXPECT_EQ(routes6(), snapshot6);
    EXPECT_EQ(routes(), snapshot);
  }

  // A run killed under the lock leaves the block; the next start takes it away.
  inside([&] {
    const pid_t helper = fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
      SteeringRun run(resolvConf, journalFile);
      run.connectAndLinkUp(true);
      _exit(reaches(kInternet6) ? 3 : 0);  // no teardown
    }
    int status = 0;
    waitpid(helper, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    SteeringRun next(resolvConf, journalFile);
    EXPECT_TRUE(reaches(kInternet6));
    EXPECT_TRUE(next.journal.entries().empty());
  });
  EXPECT_EQ(routes6(), snapshot6);
  EXPECT_EQ(routes(), snapshot);
}

// NetworkManager rewrites the file while the link is up (another network,
// a renewed lease): the newer file is the machine's own and stays, after a
// teardown and after a killed run alike. The two adapters share the one
// file, so the link-up is one change to it, not two.
TEST_F(CrashRecovery, AResolverFileRewrittenDuringTheLinkIsLeftAlone) {
  const std::string rewritten = "# Generated by NetworkManager\nsearch office\nnameserver 10.1.1.1\n";
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed, then the next start" : "disconnect and exit");
    std::ofstream(resolvConf, std::ios::binary) << kResolvConf;
    inside([&] {
      if (!killed) {
        SteeringRun run(resolvConf, journalFile);
        run.connectAndLinkUp(false);
        EXPECT_EQ(run.dns.read("v0")->nameServer, "8.8.8.8,8.8.4.4");
        std::size_t dnsChanges = 0;
        for (const std::string& d : run.steering->changes().descriptions()) dnsChanges += d.rfind("DNS servers", 0) == 0;
        EXPECT_EQ(dnsChanges, 1u);
        std::ofstream(resolvConf, std::ios::binary) << rewritten;
        run.disconnectAndExit();
        EXPECT_TRUE(run.journal.entries().empty());
        return;
      }
      const pid_t helper = fork();
      ASSERT_GE(helper, 0);
      if (helper == 0) {
        SteeringRun run(resolvConf, journalFile);
        run.connectAndLinkUp(false);
        _exit(run.session.dnsstate == "2" ? 0 : 3);  // no teardown
      }
      int status = 0;
      waitpid(helper, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      std::ofstream(resolvConf, std::ios::binary) << rewritten;
      SteeringRun next(resolvConf, journalFile);
      EXPECT_TRUE(next.journal.entries().empty());
    });
    EXPECT_EQ(slurp(resolvConf), rewritten);
    EXPECT_EQ(routes(), snapshot);
  }
}

}  // namespace
}  // namespace zavik
