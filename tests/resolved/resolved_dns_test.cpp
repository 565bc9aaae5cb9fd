// The resolved backend and the chooser against buses of the test's own: a
// private dbus-daemon with a stand-in for resolved on it, a socket that
// accepts and never answers, and no socket at all. Where systemd-resolved
// runs on the machine, its per-link servers are set on a dummy link too.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "resolved/fake_resolved.h"
#include "platform/posix/linux_adapter_dns.h"
#include "platform/posix/resolv_conf_dns.h"
#include "platform/posix/resolved_dns.h"

namespace zavik::platform::posix {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;
using resolved_testing::FakeResolved;
using resolved_testing::kBound;
using resolved_testing::LinkSettings;
using resolved_testing::makeTempDir;
using resolved_testing::PrivateBus;
using resolved_testing::Request;

const int kLoopback = static_cast<int>(if_nametoindex("lo"));

class ResolvedDnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus.skipReason().empty()) GTEST_SKIP() << bus.skipReason();
    resolved.emplace(bus.address());
    ASSERT_TRUE(resolved->ready()) << "the stand-in could not take org.freedesktop.resolve1";
    ASSERT_GT(kLoopback, 0);
  }
  PrivateBus bus;
  std::optional<FakeResolved> resolved;
};

TEST_F(ResolvedDnsTest, ReadsTheLinksServersAsTheStaticList) {
  resolved->setLink(kLoopback, {{AF_INET6, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x53}},
                                {AF_INET, {10, 0, 0, 50}}});
  ResolvedDns dns(bus.address());
  const auto servers = dns.read("lo");
  ASSERT_TRUE(servers.has_value()) << dns.lastError();
  EXPECT_EQ(servers->nameServer, "2001:db8::53,10.0.0.50");
  EXPECT_EQ(servers->dhcpNameServer, "");

  resolved->setLink(kLoopback, {});
  ASSERT_TRUE(dns.read("lo").has_value());
  EXPECT_EQ(dns.read("lo")->nameServer, "");
  EXPECT_FALSE(dns.read("zavik-no-such0").has_value());
}

// The way VPN clients set a link: its servers, the routing domain "~."
// (every lookup goes there) and the default-route flag on.
TEST_F(ResolvedDnsTest, AWriteMakesTheLinkTakeEveryLookupAndTheEmptyListRevertsIt) {
  resolved->setLink(kLoopback, {}, {{"home.arpa", false}}, false);
  ResolvedDns dns(bus.address());
  EXPECT_TRUE(dns.routesLookupsByLink());
  ASSERT_TRUE(dns.writeNameServer("lo", "223.5.5.5, 2001:db8::53")) << dns.lastError();
  const std::vector<LinkDnsServer> servers{
      {AF_INET, {223, 5, 5, 5}}, {AF_INET6, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x53}}};
  const LinkSettings set = resolved->link(kLoopback);
  EXPECT_EQ(set.servers, servers);
  EXPECT_EQ(set.domains, (std::vector<LinkDomain>{{".", true}}));
  EXPECT_TRUE(set.defaultRoute);
  ASSERT_EQ(dns.read("lo")->nameServer, "223.5.5.5,2001:db8::53");
  ASSERT_TRUE(dns.writeNameServer("lo", "")) << dns.lastError();
  const std::vector<Request> expected{{"SetLinkDNS", kLoopback, servers, {}, -1},
                                      {"SetLinkDomains", kLoopback, {}, {{".", true}}, -1},
                                      {"SetLinkDefaultRoute", kLoopback, {}, {}, 1},
                                      {"RevertLink", kLoopback, {}, {}, -1}};
  EXPECT_EQ(resolved->requests(), expected);
}

// A link with settings of its own before the override gets all of them
// back when its servers are written back; a resolved older than
// SetLinkDefaultRoute routes by "~." alone.
TEST_F(ResolvedDnsTest, TheServersFromBeforeWrittenBackPutTheLinkBackAsItWas) {
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "resolved without SetLinkDefaultRoute" : "resolved of today");
    resolved->oldResolved = old;
    const std::vector<LinkDomain> own{{"corp.example", false}, {"lab.example", true}};
    resolved->setLink(kLoopback, {{AF_INET, {10, 1, 1, 1}}}, own, false);
    ResolvedDns dns(bus.address());
    ASSERT_TRUE(dns.writeNameServer("lo", "8.8.8.8")) << dns.lastError();
    EXPECT_EQ(resolved->link(kLoopback).domains, (std::vector<LinkDomain>{{".", true}}));
    ASSERT_TRUE(dns.writeNameServer("lo", "10.1.1.1")) << dns.lastError();
    const LinkSettings back = resolved->link(kLoopback);
    EXPECT_EQ(back.servers, (std::vector<LinkDnsServer>{{AF_INET, {10, 1, 1, 1}}}));
    EXPECT_EQ(back.domains, own);
    EXPECT_FALSE(back.defaultRoute);  // as before (the old resolved never took the flag at all)
  }
}

TEST_F(ResolvedDnsTest, RefusedWritesChangeNothing) {
  resolved->setLink(kLoopback, {{AF_INET, {192, 168, 1, 1}}});
  ResolvedDns dns(bus.address());
  // Refused before the bus is asked.
  EXPECT_FALSE(dns.writeNameServer("lo", "8.8.8.8,aa"));
  EXPECT_FALSE(dns.writeNameServer("zavik-no-such0", "8.8.8.8"));
  EXPECT_TRUE(resolved->requests().empty());
  // Refused by resolved (a link systemd-networkd manages): its message is kept.
  resolved->busy = kLoopback;
  EXPECT_FALSE(dns.writeNameServer("lo", "8.8.8.8"));
  EXPECT_FALSE(dns.writeNameServer("lo", ""));
  EXPECT_NE(dns.lastError().find("is managed"), std::string::npos) << dns.lastError();
  EXPECT_EQ(dns.read("lo")->nameServer, "192.168.1.1");
}

TEST_F(ResolvedDnsTest, ASilentResolvedFailsTheCallAfterItsTimeOut) {
  resolved->silent = true;
  ResolvedDns dns(bus.address());
  const auto start = steady_clock::now();
  EXPECT_FALSE(dns.writeNameServer("lo", "8.8.8.8"));
  EXPECT_FALSE(dns.read("lo").has_value());
  EXPECT_LT(steady_clock::now() - start, 2 * kBound);
}

// resolved is chosen where it is the machine's resolver: /etc/resolv.conf
// is its stub or its file (a link to it, its static file, a copy of the
// stub) and its name is owned; never for a resolv.conf another program owns.
TEST_F(ResolvedDnsTest, TheChooserPicksResolvedWhereItIsTheResolver) {
  const fs::path run = bus.dir() / "run-systemd-resolve";
  fs::create_directories(run);
  std::ofstream(run / "stub-resolv.conf") << "# This is resolved's stub\nnameserver 127.0.0.53\noptions edns0 trust-ad\nsearch .\n";
  std::ofstream(run / "resolv.conf") << "# resolved's file\nnameserver 192.168.1.1\n";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool resolvedChosen;
  };
  const Case cases[] = {
      {"a link to the stub", [&](const fs::path& p) { fs::create_symlink(run / "stub-resolv.conf", p); }, true},
      {"a link to resolved's own file", [&](const fs::path& p) { fs::create_symlink(run / "resolv.conf", p); }, true},
      {"a copy of the stub (the static file)",
       [](const fs::path& p) { std::ofstream(p) << "nameserver 127.0.0.53\noptions edns0 trust-ad\n"; }, true},
      {"NetworkManager's file",
       [](const fs::path& p) { std::ofstream(p) << "# Generated by NetworkManager\nnameserver 192.168.1.1\n"; }, false},
      {"a file naming the stub and another server",
       [](const fs::path& p) { std::ofstream(p) << "nameserver 127.0.0.53\nnameserver 9.9.9.9\n"; }, false},
      {"no file at all", [](const fs::path&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path conf = bus.dir() / "resolv.conf";
    fs::remove(conf);
    c.make(conf);
    auto chosen = makeLinuxAdapterDns(conf, bus.address(), run);
    EXPECT_EQ(dynamic_cast<ResolvedDns*>(chosen.get()) != nullptr, c.resolvedChosen);
    if (!c.resolvedChosen) {
      const auto* file = dynamic_cast<ResolvConfDns*>(chosen.get());
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(file->path(), conf.string());
    }
  }
  // The stub in place, but resolved stopped: its name has no owner any more.
  const fs::path conf = bus.dir() / "resolv.conf";
  fs::remove(conf);
  fs::create_symlink(run / "stub-resolv.conf", conf);
  resolved.reset();
  const auto chosen = makeLinuxAdapterDns(conf, bus.address(), run);
  EXPECT_NE(dynamic_cast<ResolvConfDns*>(chosen.get()), nullptr);
}

TEST_F(ResolvedDnsTest, SettingsAreTheLinksOwnByNameAndIndex) {
  ResolvedDns dns(bus.address());
  EXPECT_EQ(dns.settingsKey("lo"), "lo#" + std::to_string(kLoopback));
  EXPECT_EQ(dns.settingsKey("zavik-no-such0"), "");
}

TEST(AdapterDnsChooser, PicksResolvConfWithoutASystemBus) {
  const fs::path dir = makeTempDir();
  ASSERT_FALSE(dir.empty());
  // No socket at all, and a socket that accepts and never answers: the
  // probe gives up within its time-out either way.
  const std::string missing = "unix:path=" + (dir / "missing").string();
  const fs::path silentPath = dir / "silent";
  const int silent = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un sun{};
  sun.sun_family = AF_UNIX;
  std::snprintf(sun.sun_path, sizeof sun.sun_path, "%s", silentPath.c_str());
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&sun), sizeof sun), 0);
  ASSERT_EQ(listen(silent, 4), 0);
  for (const std::string& address : {missing, "unix:path=" + silentPath.string(), std::string("no-such-transport:x=1")}) {
    SCOPED_TRACE(address);
    const auto start = steady_clock::now();
    const auto chosen = makeLinuxAdapterDns(dir / "resolv.conf", address);
    EXPECT_LT(steady_clock::now() - start, kBound);
    const auto* file = dynamic_cast<ResolvConfDns*>(chosen.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path(), (dir / "resolv.conf").string());
  }
  close(silent);
  fs::remove_all(dir);
}

// This machine's own system bus and resolved, where they run.
bool machineRunsResolved() {
  auto bus = BusConnection::open(systemBusAddress(), std::chrono::seconds(1));
  return bus && busNameHasOwner(*bus, "org.freedesktop.resolve1", std::chrono::seconds(1));
}

TEST(MachineAdapterDns, TheChooserFollowsWhetherResolvedRuns) {
  const auto chosen = makeLinuxAdapterDns();
  if (machineRunsResolved() && resolvConfIsResolveds("/etc/resolv.conf")) {
    EXPECT_NE(dynamic_cast<ResolvedDns*>(chosen.get()), nullptr);
  } else {
    const auto* file = dynamic_cast<ResolvConfDns*>(chosen.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path(), "/etc/resolv.conf");
  }
}

TEST(MachineAdapterDns, SetsAndRevertsTheServersOfADummyLink) {
  if (!machineRunsResolved()) GTEST_SKIP() << "systemd-resolved is not running on this machine's system bus";
  if (geteuid() != 0) GTEST_SKIP() << "needs root to add a dummy link and to set its DNS servers";
  const std::string link = "zvkdns" + std::to_string(getpid() % 100000);
  if (std::system(("ip link add " + link + " type dummy").c_str()) != 0)
    GTEST_SKIP() << "cannot add a dummy link";
  ResolvedDns dns;
  EXPECT_TRUE(dns.writeNameServer(link, "192.0.2.53,2001:db8::53")) << dns.lastError();
  const auto set = dns.read(link);
  ASSERT_TRUE(set.has_value()) << dns.lastError();
  EXPECT_EQ(set->nameServer, "192.0.2.53,2001:db8::53");
  EXPECT_TRUE(dns.writeNameServer(link, "")) << dns.lastError();
  EXPECT_EQ(dns.read(link).value_or(AdapterDnsServers{"unread", ""}).nameServer, "");
  std::system(("ip link del " + link).c_str());
}

}  // namespace
}  // namespace zavik::platform::posix
