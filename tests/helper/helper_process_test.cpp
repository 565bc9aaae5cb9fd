// zavik-helper as it runs: the helper program as a real root process in a
// network namespace of the test's own (two uplinks with default routes, the
// resolver a temporary file, a fake pppd that brings up a link), the
// client as a real process under uid 65534 (nobody) that talks to it over
// the socket: who may use it, what a client that is killed leaves (nothing,
// within 2 s), and what a helper that is killed leaves (nothing, once it
// starts again).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/posix/helper_machine.h"
#include "steering/traffic_steering.h"
#include "support/netns.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Resolver text the test writes before each run; the restore check after a client is killed
// compares the whole file to it, while the check after a helper restart compares only its
// nameserver lines.
constexpr const char* kResolvConf =
    "# written by the network setup of the test\n"
    "search corp.example lan\n"
    "nameserver 198.18.7.53\n"
    "nameserver 198.18.7.54\n"
    "options ndots:2 timeout:1\n";
// The ids the forked clients switch to; kNogroup is passed wherever membership of the helper's
// --group nogroup is wanted.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Reads a whole file as bytes; a file that does not exist yet gives an empty string, which
// startHelper relies on the first time helper.log is read.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string nameServerLines(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("nameserver")) out += line + "\n";
  return out;
}

// Polls every 20 ms; done is checked before the deadline, so a condition that turns true at the
// last poll still counts. With ms 2000 that is about 100 polls before false is returned.
bool waitFor(const std::function<bool()>& done, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The client's side in its own process: the steering over the helper's
// backends, the rest of the platform simulated.
struct ClientRun {
  testing::SimPlatform sim;
  platform::posix::HelperMachine machine;
  // Route table, DNS, journal, dial-up, services and resolver go through HelperMachine to the real
  // helper; every other platform part comes from the simulation.
  platform::Platform platform{sim.loop,    sim.registry,   sim.http,         sim.shell,    machine.iptables,
                              machine.dns, machine.journal, sim.icmp,        sim.log,      sim.identity,
                              machine.dialup, machine.services, machine.resolver, sim.clock, sim.browser,
                              sim.hotkeys};
  session::SessionState session;
  ui::MainWindow main{sim.loop};
  // Declared after platform, session and main, so it is built from members that already exist;
  // steering itself is created only in connect.
  Context ctx{platform, sim.ui, session, main};
  std::unique_ptr<steering::TrafficSteering> steering;

  // sim is declared before machine, so its registry and log exist when machine is built with them
  // and the socket path.
  explicit ClientRun(const std::string& socket) : machine(sim.registry, sim.log, socket) {}

  // An entry, its credentials and a dial of it; true once the link is up.
  bool dial(std::string& address) {
    platform::PhonebookEntry e;
    e.localPhoneNumber = "198.51.100.77";
    e.remoteDefaultGateway = false;
    auto& d = machine.dialup;
    // Writes the entry, then its credentials, then dials; any non-zero code or failed start makes
    // the whole dial fail.
    if (d.writeEntry(platform::Phonebook::AllUsers, "1213231203", e) != 0) return false;
    if (d.storeCredentials(platform::Phonebook::AllUsers, "1213231203", {"demo", "demo123"}) != 0) return false;
    const auto start = d.dial(platform::Phonebook::AllUsers, {"1213231203", "demo", "demo123"});
    if (!start.ok()) return false;
    // The fake pppd has to bring up zvppp0 within 10 s.
    if (!waitFor([&] { return d.connectState() == platform::kDialConnected; }, 10000)) return false;
    const auto a = d.clientAddress(start.handle);
    if (!a) return false;
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", *a & 0xFF, *a >> 8 & 0xFF, *a >> 16 & 0xFF, *a >> 24);
    address = text;
    return true;
  }
  // The steering of a connect with the lock on, up to the link's DNS.
  bool connect() {
    machine.iptables.load();
    session.langmode = 1;
    session.routelistini = util::IniDocument::parse(
        "[全部游戏]\na=1.0.0.0|255.0.0.0\n[GameA]\n1=58.217.0.0|255.255.0.0\n2=\n3=183.60.0.0|255.255.255.0\n");
    main.routetype.setItems(session.routelistini->sectionNames());
    main.routetype.setItemIndex(1);
    session.bypassip = "198.51.100.20";
    session.selectdnsvalue = "8.8.8.8,8.8.4.4";
    steering = std::make_unique<steering::TrafficSteering>(ctx);
    steering->attach();
    steering->loggedIn();
    steering->mainWindowShown();
    std::string address;
    // The dial has to come first because setClientAddress is given the address the dial produced.
    if (!dial(address)) return false;
    steering->setClientAddress([address] { return address; });
    session.stoplocalcheck = "2";
    steering->prepareroutes([] { return std::string("198.51.100.77"); });
    steering->applyroutes();
    steering->applydns();
    // "connected" means the steering recorded its routes as set, not only that the link came up.
    return session.gamerouteset;
  }
};

class HelperProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty skipReason means the namespace exists; otherwise the whole test is skipped before
    // any setup.
    if (!ns.skipReason().empty()) GTEST_SKIP() << ns.skipReason();
    for (const char* step :
         {"link add v0 type veth peer name v1", "addr add 198.18.7.1/24 dev v0", "addr add 198.19.3.1/24 dev v1",
          "link set v0 up", "link set v1 up",
          "neigh add 198.18.7.254 lladdr 02:aa:bb:cc:dd:01 dev v0 nud permanent",
          "route add default via 198.18.7.254 dev v0 proto static metric 50",
          "route add default via 198.19.3.254 dev v1 proto dhcp metric 100",
          "route add 58.217.0.0/16 via 198.19.3.9 dev v1 proto static"})
      ASSERT_TRUE(ns.ip(step)) << step;
    dir = fs::temp_directory_path() / ("zavik-helper-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    // 0755 lets the clients, running as uid 65534, pass through the directory to the socket under
    // run.
    fs::permissions(dir, fs::perms(0755));
    resolvConf = dir / "resolv.conf";
    std::ofstream(resolvConf, std::ios::binary) << kResolvConf;
    // A pppd that brings up a link (one end of a veth pair) with the client
    // address and takes it down when it is told to end, as pppd's interface
    // goes with it.
    std::ofstream(dir / "bin" / "pppd")
        << "#!/bin/sh\n"
           "ip link add zvppp0 type veth peer name zvppp0p && ip addr add 10.100.0.2/32 dev zvppp0 &&\n"
           "  ip link set zvppp0p up && ip link set zvppp0 up || exit 4\n"
           "trap 'ip link del zvppp0; exit 5' TERM\n"
           "echo 'Using interface zvppp0'\necho 'Connect: zvppp0 <--> /dev/pts/9'\n"
           "echo 'CHAP authentication succeeded'\n"
           "echo 'local  IP address 10.100.0.2'\necho 'remote IP address 10.100.0.1'\n"
           "while :; do sleep 0.05; done\n";
    // The helper is given this script through --pppd, so it needs its execute bits.
    fs::permissions(dir / "bin" / "pppd", fs::perms(0755));
    fs::create_directories(dir / "pids");
    socket = (dir / "run" / "helper.sock").string();
    // Taken after the namespace is set up and before any helper starts, so sameAsSnapshot measures
    // a return to exactly this state.
    snapshot = routes();
    snapshot6 = routes6();
  }
  void TearDown() override {
    // The helper is killed first, then every client, each reaped before the directory is removed.
    stopHelper(SIGKILL);
    for (pid_t c : clients) {
      ::kill(c, SIGKILL);
      ::waitpid(c, nullptr, 0);
    }
    fs::remove_all(dir);
  }

  std::string routes() { return ns.ipOutput("route show table main"); }
  std::string routes6() { return ns.ipOutput("-6 route show table main"); }
  bool sameAsSnapshot() {
    // zvppp0 is left out of the route comparison, so it is checked on its own: the fake pppd
    // deletes it only on TERM.
    return routes() == snapshot && routes6() == snapshot6 && ns.ipOutput("link show zvppp0").empty();
  }
  std::string helperLog() { return slurp(dir / "helper.log"); }

  void startHelper() {
    // helper.log is appended to across starts, so the wait looks for "running as uid 0" only after
    // the bytes already there; otherwise a restart would match the first start's line at once.
    const std::size_t logged = helperLog().size();
    const std::string program = ZAVIK_HELPER_PROGRAM;
    // Run through ip netns exec so the helper sees the namespace's links and routes; every path it
    // is given lies under dir.
    std::vector<std::string> args = {"ip", "netns", "exec", ns.name(), program,
                                     "--socket", socket, "--group", "nogroup",
                                     "--state-dir", (dir / "state").string(), "--run-dir", (dir / "rundial").string(),
                                     "--resolv-conf", resolvConf.string(), "--pppd", (dir / "bin" / "pppd").string(),
                                     "--ppp-device", "/dev/null", "--pppd-pid-dir", (dir / "pids").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper's stderr is appended to helper.log, which holds the output of every start.
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "helper.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_EQ(::posix_spawnp(&helper, "ip", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(waitFor([&] { return helperLog().find("running as uid 0", logged) != std::string::npos; }, 10000))
        << helperLog();
  }
  void stopHelper(int sig) {
    // -1 means no helper; reaping and resetting it lets TearDown call this again after a test has
    // already stopped the helper.
    if (helper <= 0) return;
    ::kill(helper, sig);
    ::waitpid(helper, nullptr, 0);
    helper = -1;
  }

  // Runs fn in a process of its own inside the namespace, as uid 65534
  // with the given groups; its first line of output (through a pipe) is
  // returned once written. The process stays until killed.
  std::string client(gid_t gid, std::vector<gid_t> groups, const std::function<std::string()>& fn, pid_t& pid) {
    std::string said;
    // fork runs inside the namespace, so the child stays in it; an empty reason means entering
    // worked.
    const std::string reason = ns.enter([&] {
      int out[2];
      ASSERT_EQ(::pipe(out), 0);
      pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(out[0]);
        // Groups and gid must change while the process is still root, since after setuid they
        // would be refused; exit code 3 marks that any of the three failed.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(kNobody) != 0)
          ::_exit(3);
        // The line starts with the uid, so each test also sees that the switch to 65534 took hold.
        const std::string line = "uid " + std::to_string(::getuid()) + " " + fn() + "\n";
        if (::write(out[1], line.data(), line.size()) < 0) ::_exit(4);
        // The child never exits on its own, so its connection and changes stay until the test or
        // TearDown kills it.
        for (;;) ::pause();
      }
      ::close(out[1]);
      char buf[512];
      ssize_t n;
      // Reads until a newline arrives; if the child exits before writing, read returns 0 and
      // whatever arrived, possibly nothing, is returned.
      while ((n = ::read(out[0], buf, sizeof buf)) > 0) {
        said.append(buf, static_cast<std::size_t>(n));
        if (said.find('\n') != std::string::npos) break;
      }
      ::close(out[0]);
    });
    EXPECT_EQ(reason, "");
    // Recorded so TearDown kills and reaps every child.
    clients.push_back(pid);
    return said;
  }

  testing::NamedNetns ns{"zvhp"};
  fs::path dir, resolvConf;
  std::string socket, snapshot, snapshot6;
  pid_t helper = -1;
  std::vector<pid_t> clients;
};

TEST_F(HelperProcess, OnlyRootAndTheGroupMayUseItAndTheKernelSaysWhoIsAsking) {
  startHelper();
  pid_t member = 0, outsider = 0;
  // Primary and supplementary group nogroup: hello must report the helper as uid 0 and the caller
  // as uid 65534.
  const std::string allowed = client(kNogroup, {kNogroup}, [&] {
    testing::SimPlatform sim;
    platform::posix::HelperMachine machine(sim.registry, sim.log, socket);
    const auto hello = machine.hello();
    return hello ? "helper uid " + std::to_string(hello->helperUid) + " sees uid " + std::to_string(hello->callerUid)
                 : "no hello: " + machine.helper.problem();
  }, member);
  EXPECT_EQ(allowed, "uid 65534 helper uid 0 sees uid 65534\n");
  // gid 12345 with no supplementary groups: hello is refused and createRoute returns 1722 with the
  // refusal text as the problem.
  const std::string refused = client(12345, {}, [&] {
    testing::SimPlatform sim;
    platform::posix::HelperMachine machine(sim.registry, sim.log, socket);
    platform::RouteRecord r{};
    const int rc = machine.iptables.createRoute(r);
    return "hello " + std::string(machine.hello() ? "answered" : "refused") + ", route " + std::to_string(rc) + ": " +
           machine.helper.problem();
  }, outsider);
  // rfind from position 0 only matches at the start, so this checks a prefix; whatever follows may
  // vary.
  EXPECT_EQ(refused.rfind("uid 65534 hello refused, route 1722: zavik-helper refused this client: uid 65534 may not "
                          "change the network: only root and members of the group nogroup may use zavik-helper",
                          0),
            0u)
      << refused;
  // The helper log has to name each forked child's own pid, refused or connected.
  EXPECT_NE(helperLog().find("refused uid 65534 pid " + std::to_string(outsider)), std::string::npos) << helperLog();
  EXPECT_NE(helperLog().find("client uid 65534 pid " + std::to_string(member) + " connected"), std::string::npos);
}

TEST_F(HelperProcess, AClientKilledWithALinkUpIsUndoneWithinTwoSeconds) {
  startHelper();
  pid_t pid = 0;
  const std::string said = client(kNogroup, {kNogroup}, [&] {
    // The ClientRun is never deleted, so it and its connection live in the child until the child
    // is killed.
    static ClientRun* run = new ClientRun(socket);  // lives until the process is killed
    return std::string(run->connect() ? "connected" : "failed: " + run->machine.helper.problem());
  }, pid);
  ASSERT_EQ(said, "uid 65534 connected\n") << helperLog();
  const std::string connected = routes();
  // Connected means GameA's range is on the ppp link, the address from the prepareroutes lambda is
  // pinned through v0's gateway, no default route is left, IPv6 is made unreachable, and the
  // resolver holds only the session's servers.
  EXPECT_NE(connected.find("58.217.0.0/16 dev zvppp0 proto 165"), std::string::npos) << connected << helperLog();
  EXPECT_NE(connected.find("198.51.100.77 via 198.18.7.254 dev v0 proto 165"), std::string::npos) << connected;
  EXPECT_EQ(connected.find("default"), std::string::npos) << connected;  // the lock
  EXPECT_NE(routes6().find("unreachable ::/1"), std::string::npos) << routes6();  // and no IPv6 around it
  EXPECT_EQ(nameServerLines(slurp(resolvConf)), "nameserver 8.8.8.8\nnameserver 8.8.4.4\n");
  EXPECT_FALSE(fs::is_empty(dir / "state" / "phonebook"));

  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // Timing starts after the child is reaped, so took measures only how long the helper took to
  // undo.
  const auto killed = Clock::now();
  const bool restored = waitFor(
      [&] { return sameAsSnapshot() && slurp(resolvConf) == kResolvConf && fs::is_empty(dir / "state" / "phonebook"); },
      2000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count();
  EXPECT_TRUE(restored) << "after " << took << " ms:\n" << routes() << slurp(resolvConf) << helperLog();
  EXPECT_NE(helperLog().find("uid 65534 pid " + std::to_string(pid) + " disconnected without taking back its changes"),
            std::string::npos)
      << helperLog();
}

TEST_F(HelperProcess, AHelperKilledWithChangesInForceUndoesThemAtItsNextStart) {
  startHelper();
  pid_t pid = 0;
  const std::string said = client(kNogroup, {kNogroup}, [&] {
    static ClientRun* run = new ClientRun(socket);
    return std::string(run->connect() ? "connected" : "failed: " + run->machine.helper.problem());
  }, pid);
  ASSERT_EQ(said, "uid 65534 connected\n") << helperLog();
  ASSERT_NE(routes(), snapshot);
  stopHelper(SIGKILL);
  // Killed: nothing was undone; the link, routes and servers stay.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(ns.ipOutput("link show zvppp0").empty());
  EXPECT_NE(routes(), snapshot);

  startHelper();
  EXPECT_TRUE(waitFor([&] { return sameAsSnapshot(); }, 5000)) << routes() << helperLog();
  // The resolver file gets the servers back (its other lines kept); its
  // bytes lived only in the helper that died.
  EXPECT_EQ(nameServerLines(slurp(resolvConf)), nameServerLines(kResolvConf));
  EXPECT_TRUE(fs::is_empty(dir / "state" / "phonebook"));
  EXPECT_NE(helperLog().find("left-over changes undone"), std::string::npos) << helperLog();
}

}  // namespace
}  // namespace zavik
