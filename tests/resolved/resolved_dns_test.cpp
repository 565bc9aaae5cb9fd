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
#include <map>
#include <mutex>
#include <thread>

#include "platform/posix/linux_adapter_dns.h"
#include "platform/posix/resolv_conf_dns.h"
#include "platform/posix/resolved_dns.h"

namespace zavik::platform::posix {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// Generous against a loaded machine; a call that blocks has no end at all.
constexpr auto kBound = std::chrono::seconds(10);

fs::path makeTempDir() {
  char pattern[] = "/tmp/zavik-bus-XXXXXX";
  if (!mkdtemp(pattern)) return {};
  return pattern;
}

// A private message bus (dbus-daemon with the session policy: anyone may
// own any name) on a socket in a temporary folder.
class PrivateBus {
 public:
  PrivateBus() : dir_(makeTempDir()) {
    const fs::path daemon = "/usr/bin/dbus-daemon";
    if (!fs::exists(daemon)) {
      reason_ = "dbus-daemon is not installed (Debian package dbus-daemon)";
      return;
    }
    socket_ = dir_ / "bus";
    address_ = "unix:path=" + socket_.string();
    pid_ = fork();
    if (pid_ == 0) {
      const std::string listen = "--address=" + address_;
      // Its notes (a file limit it may not raise) are no test output.
      if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) dup2(quiet, STDERR_FILENO);
      execl(daemon.c_str(), "dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (auto until = steady_clock::now() + kBound; steady_clock::now() < until;) {
      if (BusConnection::open(address_, std::chrono::milliseconds(500))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reason_ = "dbus-daemon did not come up at " + address_;
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }
  const std::string& skipReason() const { return reason_; }
  const std::string& address() const { return address_; }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_, socket_;
  std::string address_, reason_;
  pid_t pid_ = -1;
};

// What the stand-in for resolved was asked.
struct Request {
  std::string method;
  int ifindex = 0;
  std::vector<LinkDnsServer> servers;
  bool operator==(const Request&) const = default;
};

// Answers resolved's calls the backend makes, from a thread of its own,
// keeping per-link servers as resolved does. A link in `busy` is refused
// the way resolved refuses links that systemd-networkd manages; with
// `silent` no call is answered.
class FakeResolved {
 public:
  explicit FakeResolved(const std::string& address) {
    auto bus = BusConnection::open(address, std::chrono::seconds(5));
    if (!bus) return;
    bus_.emplace(std::move(*bus));
    sd_bus_add_filter(bus_->get(), nullptr, &FakeResolved::onMessage, this);
    ready_ = sd_bus_request_name(bus_->get(), "org.freedesktop.resolve1", 0) >= 0;
    thread_ = std::thread([this] {
      while (!stop_) {
        while (sd_bus_process(bus_->get(), nullptr) > 0) {
        }
        sd_bus_wait(bus_->get(), 50'000);
      }
    });
  }
  ~FakeResolved() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool ready() const { return ready_; }

  void setLink(int ifindex, std::vector<LinkDnsServer> servers) {
    std::lock_guard lock(mutex_);
    links_[ifindex] = std::move(servers);
  }
  std::vector<LinkDnsServer> link(int ifindex) {
    std::lock_guard lock(mutex_);
    return links_[ifindex];
  }
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::atomic<int> busy{0};
  std::atomic<bool> silent{false};

 private:
  static int onMessage(sd_bus_message* m, void* self, sd_bus_error*) {
    return static_cast<FakeResolved*>(self)->handle(m);
  }

  int handle(sd_bus_message* m) {
    if (!sd_bus_message_is_method_call(m, nullptr, nullptr)) return 0;
    const char* path = sd_bus_message_get_path(m);
    if (!path || std::string_view(path).find("/org/freedesktop/resolve1") != 0) return 0;
    if (silent) return 1;
    std::lock_guard lock(mutex_);
    if (sd_bus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get")) {
      char* id = nullptr;
      const char *interface = nullptr, *property = nullptr;
      sd_bus_message_read(m, "ss", &interface, &property);
      if (sd_bus_path_decode(path, "/org/freedesktop/resolve1/link", &id) <= 0 ||
          std::string_view(property) != "DNS")
        return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.UnknownObject", "no %s", path);
      const int ifindex = std::atoi(id);
      std::free(id);
      sd_bus_message* reply = nullptr;
      sd_bus_message_new_method_return(m, &reply);
      sd_bus_message_open_container(reply, 'v', "a(iay)");
      sd_bus_message_open_container(reply, 'a', "(iay)");
      for (const auto& s : links_[ifindex]) {
        sd_bus_message_open_container(reply, 'r', "iay");
        sd_bus_message_append(reply, "i", s.family);
        sd_bus_message_append_array(reply, 'y', s.address.data(), s.address.size());
        sd_bus_message_close_container(reply);
      }
      sd_bus_message_close_container(reply);
      sd_bus_message_close_container(reply);
      const int r = sd_bus_send(nullptr, reply, nullptr);
      sd_bus_message_unref(reply);
      return r < 0 ? r : 1;
    }
    Request request;
    if (sd_bus_message_is_method_call(m, "org.freedesktop.resolve1.Manager", "SetLinkDNS")) {
      request.method = "SetLinkDNS";
      sd_bus_message_read(m, "i", &request.ifindex);
      sd_bus_message_enter_container(m, 'a', "(iay)");
      while (sd_bus_message_enter_container(m, 'r', "iay") > 0) {
        LinkDnsServer s;
        const void* data = nullptr;
        std::size_t size = 0;
        sd_bus_message_read(m, "i", &s.family);
        sd_bus_message_read_array(m, 'y', &data, &size);
        s.address.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
        request.servers.push_back(s);
        sd_bus_message_exit_container(m);
      }
    } else if (sd_bus_message_is_method_call(m, "org.freedesktop.resolve1.Manager", "RevertLink")) {
      request.method = "RevertLink";
      sd_bus_message_read(m, "i", &request.ifindex);
    } else {
      return 0;
    }
    requests_.push_back(request);
    if (request.ifindex == busy)
      return sd_bus_reply_method_errorf(m, "org.freedesktop.resolve1.LinkBusy", "Link %d is managed.", busy.load());
    links_[request.ifindex] = request.servers;
    return sd_bus_reply_method_return(m, nullptr);
  }

  std::optional<BusConnection> bus_;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<int, std::vector<LinkDnsServer>> links_;
  std::vector<Request> requests_;
  std::thread thread_;
};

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

TEST_F(ResolvedDnsTest, WriteSetsTheLinksServersAndTheEmptyListRevertsTheLink) {
  ResolvedDns dns(bus.address());
  ASSERT_TRUE(dns.writeNameServer("lo", "223.5.5.5, 2001:db8::53")) << dns.lastError();
  ASSERT_EQ(dns.read("lo")->nameServer, "223.5.5.5,2001:db8::53");
  ASSERT_TRUE(dns.writeNameServer("lo", "")) << dns.lastError();
  const std::vector<Request> expected{
      {"SetLinkDNS", kLoopback,
       {{AF_INET, {223, 5, 5, 5}}, {AF_INET6, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x53}}}},
      {"RevertLink", kLoopback, {}}};
  EXPECT_EQ(resolved->requests(), expected);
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

TEST_F(ResolvedDnsTest, TheChooserPicksResolvedWhereItsNameIsOwned) {
  auto chosen = makeLinuxAdapterDns(bus.dir() / "resolv.conf", bus.address());
  EXPECT_NE(dynamic_cast<ResolvedDns*>(chosen.get()), nullptr);
  resolved.reset();  // resolved stops: its name has no owner any more
  chosen = makeLinuxAdapterDns(bus.dir() / "resolv.conf", bus.address());
  const auto* file = dynamic_cast<ResolvConfDns*>(chosen.get());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->path(), (bus.dir() / "resolv.conf").string());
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
  if (machineRunsResolved()) {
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
