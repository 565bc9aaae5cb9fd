// The Linux dial-up backend against fake pppd and xl2tpd programs (shell
// scripts that print what the real ones print), a fake sysfs folder and a
// phonebook in a temporary folder: no root, no kernel PPP needed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/posix/linux_dialup.h"
#include "platform/posix/pppd_peer_file.h"

namespace zavik::platform::posix {
namespace {

namespace fs = std::filesystem;

// An unreadable or missing file yields an empty string, because the stream gives no characters.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parent folders are created first, so callers can write deep paths such as sysfs statistics.
// Scripts pass owner_all so that they can be run.
void put(const std::string& path, const std::string& text, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
  fs::permissions(path, mode);
}

// kill(pid, 0) still succeeds for a zombie, so the state letter after the last ')' in
// /proc/<pid>/stat is also checked. rfind is used because the command name in parentheses may
// itself contain ')'. A stat that cannot be read or is too short counts as alive.
bool alive(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  const auto paren = stat.rfind(')');
  return paren == std::string::npos || stat.size() <= paren + 2 || stat[paren + 2] != 'Z';
}

// Every path in config_ points under a fresh temporary root. The route seams are lambdas that
// record into members under seamMutex_, because the dial runs on while the test thread polls what
// they recorded.
class LinuxDialUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so pattern then holds the created folder.
    char pattern[] = "/tmp/zavik-dialup-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    config_.phonebookDir = root_ + "/phonebook";
    config_.runDir = root_ + "/run";
    config_.pppdPidDir = root_ + "/pids";
    config_.pppdPath = root_ + "/bin/pppd";
    config_.xl2tpdPath = root_ + "/bin/xl2tpd";
    config_.pppDevice = "/dev/null";  // stands in for /dev/ppp
    config_.sysClassNet = root_ + "/sys";
    // The all-traffic routes: recorded with the state the dial showed then.
    config_.allTrafficRoutes = [this](const std::string& iface) {
      std::lock_guard lock(seamMutex_);
      // The dial's state at the moment the routes are asked for is kept, which lets tests check
      // that the link was not yet reported up.
      routed_.push_back({iface, dialup_->connectState()});
      events_.push_back("pair " + iface);
      // answerRoutes sets this result. Any nonzero answer makes the backend end the dial with
      // kRoutesRefused.
      return routesResult_;
    };
    // The server's host route: by default one beyond a gateway, which the
    // backend adds and must remove; recorded in order with the pair.
    config_.addServerRoute = [this](const std::string& server, std::optional<RouteRecord>& ours) {
      std::lock_guard lock(seamMutex_);
      events_.push_back("server " + server);
      // ours is filled only when the route was added and serverOurs_ is set. An empty ours tells
      // the backend that it has nothing to remove later.
      if (serverResult_ == 0 && serverOurs_) ours = kServerRoute;
      return serverResult_;
    };
    config_.removeServerRoute = [this](const RouteRecord& route) {
      std::lock_guard lock(seamMutex_);
      // A removal of any route other than kServerRoute shows up as a different event, so the
      // expected event lists would catch it.
      events_.push_back(route == kServerRoute ? "remove" : "remove another route");
      // The state is read at removal time so a test can prove that the route went before the
      // dial's end was reported.
      stateAtRemoval_ = dialup_->connectState();
      return 0;
    };
    config_.log = &log_;
    // The pid folder is made up front because the xl2tpd scripts write pid files into it without
    // creating it.
    fs::create_directories(config_.pppdPidDir);
  }
  void TearDown() override {
    // The backend is destroyed first, so its threads and child processes end while root_ still
    // exists. Leftover processes are killed next, and the folder is removed last.
    dialup_.reset();
    for (pid_t pid : strays_) ::kill(pid, SIGKILL);
    fs::remove_all(root_);
  }

  // The backend is built lazily from config_, so a test or subclass SetUp can change config_ first
  // (device path, timeouts, process seams).
  LinuxDialUp& dialup() {
    if (!dialup_) dialup_ = std::make_unique<LinuxDialUp>(config_);
    return *dialup_;
  }
  void script(const std::string& path, const std::string& body) {
    // Each script starts by setting ROOT to the test's root, so its marker files land there and
    // TearDown removes them.
    put(path, "#!/bin/sh\nROOT='" + root_ + "'\n" + body, fs::perms::owner_all);
  }
  // Before its body runs, the pppd script writes its arguments to $ROOT/args and its own pid to
  // $ROOT/pid, which fakePid reads.
  void fakePppd(const std::string& body) { script(config_.pppdPath, "echo \"$@\" > \"$ROOT/args\"\necho $$ > \"$ROOT/pid\"\n" + body); }
  // Writes an entry and its credentials as the engine does before a dial.
  void entry(const std::string& name, int strategy = kVpnPptpFirst, bool allTraffic = true) {
    PhonebookEntry e;
    e.localPhoneNumber = "10.99.0.1";
    e.vpnStrategy = strategy;
    e.remoteDefaultGateway = allTraffic;
    e.requireMsChap2 = e.requireEncryptedPassword = true;
    e.requireDataEncryption = true;
    ASSERT_EQ(dialup().writeEntry(Phonebook::AllUsers, name, e), 0);
    ASSERT_EQ(dialup().storeCredentials(Phonebook::AllUsers, name, {"vpnuser", "S3cret-Pass"}), 0);
  }
  DialHandle dial(const std::string& name) {
    // The dial is made with the same credentials that entry() stores. A failed start is reported
    // here while the handle is still returned.
    const DialStart start = dialup().dial(Phonebook::AllUsers, {name, "vpnuser", "S3cret-Pass"});
    EXPECT_EQ(start.error, 0);
    return start.handle;
  }
  // Waits (at most 10 s: the fakes answer in milliseconds) until the latest state is `state`.
  bool waitForState(int state) { return waitUntil([&] { return dialup().connectState() == state; }); }
  // 200 polls 50 ms apart give about 10 s, and one last check follows the loop so that a state
  // reached during the final sleep still counts.
  static bool waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }
  void fakeXl2tpd(const std::string& log, const std::string& pppd);
  // stol throws if the pid file is missing or empty, so call this only once the script has run.
  pid_t fakePid() { return static_cast<pid_t>(std::stol(slurp(root_ + "/pid"))); }

  // One request for the all-traffic routes: the interface asked for and connectState() at that
  // moment.
  struct Routed {
    std::string iface;
    int stateThen;
    bool operator==(const Routed&) const = default;
  };
  std::vector<Routed> routed() {
    std::lock_guard lock(seamMutex_);
    return routed_;
  }
  // This sets the answer for every later all-traffic route request, including those made while a
  // dial is already up.
  void answerRoutes(int rc) {
    std::lock_guard lock(seamMutex_);
    routesResult_ = rc;
  }
  // How the server's host route is answered: refused (rc), or added and
  // the backend's (ours), or not needed / the machine's own.
  void answerServerRoute(int rc, bool ours) {
    std::lock_guard lock(seamMutex_);
    serverResult_ = rc;
    serverOurs_ = ours;
  }
  std::vector<std::string> events() {
    std::lock_guard lock(seamMutex_);
    return events_;
  }
  // The route records are cleared together with the events, so each table row starts from empty
  // lists.
  void clearEvents() {
    std::lock_guard lock(seamMutex_);
    events_.clear();
    routed_.clear();
  }
  int stateAtRemoval() {
    std::lock_guard lock(seamMutex_);
    return stateAtRemoval_;
  }
  // 10.99.0.1/32 via 192.168.31.1 on interface 2.
  static constexpr RouteRecord kServerRoute{0x0100630A, 0xFFFFFFFF, 0, 0x011FA8C0, 2, 4, 3, 0, 0, {}};

  // Thread-safe, as every log backend.
  struct RecordingLog : Log {
    // Each line is "<level name> <text>" with the component dropped, which is the form the tests
    // search for.
    void write(LogLevel level, std::string_view, std::string_view text) override {
      std::lock_guard lock(mutex);
      lines.push_back(std::string(logLevelName(level)) + " " + std::string(text));
    }
    std::string all() {
      std::lock_guard lock(mutex);
      std::string out;
      for (const auto& l : lines) out += l + "\n";
      return out;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
  };

  std::string root_;
  LinuxDialUp::Config config_;
  std::unique_ptr<LinuxDialUp> dialup_;
  std::vector<pid_t> strays_;
  std::mutex seamMutex_;
  std::vector<Routed> routed_;
  int routesResult_ = 0;
  std::vector<std::string> events_;
  int serverResult_ = 0;
  bool serverOurs_ = true;
  // -1 means removeServerRoute has not been called since the fixture was set up.
  int stateAtRemoval_ = -1;
  RecordingLog log_;
};

// This is the pppd output the backend parses: the interface name (ppp7), the link and
// authentication lines, and the local and remote addresses. Tests expect interfaceOf to be "ppp7"
// and the client address to come from the local line.
const char* kConnects =
    "echo 'Using interface ppp7'\n"
    "echo 'Connect: ppp7 <--> /dev/pts/9'\n"
    "echo 'CHAP authentication succeeded'\n"
    "echo 'local  IP address 10.100.0.2'\n"
    "echo 'remote IP address 10.100.0.1'\n";

TEST_F(LinuxDialUpTest, PhonebookEntriesAreRootOnlyFilesThatReadBack) {
  PhonebookEntry e;
  e.localPhoneNumber = "vpn.example.net";
  e.remoteDefaultGateway = false;
  e.deviceName = "WAN Miniport (PPTP)";
  // An unused name validates as 0. After the write, the same name in other letter case clashes
  // with kDialAlreadyExists, because names compare without case.
  EXPECT_EQ(dialup().validateName(Phonebook::AllUsers, "Line1"), 0);
  ASSERT_EQ(dialup().writeEntry(Phonebook::AllUsers, "Line1", e), 0);
  EXPECT_EQ(dialup().validateName(Phonebook::AllUsers, "LINE1"), kDialAlreadyExists);
  const std::string path = dialup().peerFilePath("Line1");
  // Both the peer file (rw) and the phonebook folder (rwx) are limited to the owner, because the
  // peer file holds credentials.
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(config_.phonebookDir).permissions(), fs::perms::owner_all);

  // The credentials, with a backslash, a space, a quote and a '#', are stored under a lower-case
  // spelling of the entry and must come back unchanged.
  ASSERT_EQ(dialup().storeCredentials(Phonebook::AllUsers, "line1", {"radiusyun03\\u ser", "p\"w#"}), 0);
  // A later write of the entry keeps the credentials and the first spelling.
  e.remoteDefaultGateway = true;
  ASSERT_EQ(dialup().writeEntry(Phonebook::AllUsers, "LINE1", e), 0);
  DialParams params;
  ASSERT_EQ(dialup().loadDialParams(Phonebook::AllUsers, "line1", params), 0);
  // The entry keeps the spelling it was first written under, even though the later write and the
  // load use other cases.
  EXPECT_EQ(params.entryName, "Line1");
  EXPECT_EQ(params.userName, "radiusyun03\\u ser");
  EXPECT_EQ(params.password, "p\"w#");
  PhonebookEntry back;
  ASSERT_EQ(dialup().readEntry(Phonebook::AllUsers, "Line1", back), 0);
  EXPECT_EQ(back, e);

  EXPECT_EQ(dialup().deleteEntry(Phonebook::AllUsers, "Line1"), 0);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(dialup().deleteEntry(Phonebook::AllUsers, "Line1"), kDialEntryNotFound);
  EXPECT_EQ(dialup().readEntry(Phonebook::AllUsers, "Line1", back), kDialEntryNotFound);
  // A failed load leaves the caller's params as they were.
  DialParams untouched{"keep", "u", "p"};
  EXPECT_EQ(dialup().loadDialParams(Phonebook::AllUsers, "Line1", untouched), kDialEntryNotFound);
  EXPECT_EQ(untouched.entryName, "keep");
  EXPECT_EQ(dialup().storeCredentials(Phonebook::AllUsers, "Line1", {"u", "p"}), kDialEntryNotFound);
}

TEST_F(LinuxDialUpTest, UnusableNamesAndServersAreRefusedAndWriteNothing) {
  PhonebookEntry e;
  e.localPhoneNumber = "10.0.0.1";
  // Names with a slash, a "..", a leading dot or no characters at all are refused before any path
  // is built. Deleting such a name reports not-found instead.
  for (const char* name : {"../escape", "a/b", "..", "", ".x"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dialup().writeEntry(Phonebook::AllUsers, name, e), kDialInvalidName);
    EXPECT_EQ(dialup().validateName(Phonebook::AllUsers, name), kDialInvalidName);
    EXPECT_EQ(dialup().deleteEntry(Phonebook::AllUsers, name), kDialEntryNotFound);
  }
  // A server address with shell characters is refused as an invalid parameter, not as an invalid
  // name.
  e.localPhoneNumber = "10.0.0.1; reboot";
  EXPECT_EQ(dialup().writeEntry(Phonebook::AllUsers, "x", e), LinuxDialUp::kInvalidParameter);
  // Nothing reached the disk: the phonebook folder was never even created, and no file escaped the
  // root.
  EXPECT_FALSE(fs::exists(config_.phonebookDir));
  EXPECT_FALSE(fs::exists(root_ + "/escape.peer"));
}

TEST_F(LinuxDialUpTest, ADamagedPeerFileIsNotAnEntry) {
  // The strategy value is not a number, so the file is not a valid entry. Reading it and dialling
  // it both report kCannotOpenPhonebook rather than not-found.
  put(config_.phonebookDir + "/zavik-x.peer", "#@name x\n#@vpnStrategy many\n");
  PhonebookEntry e;
  EXPECT_EQ(dialup().readEntry(Phonebook::AllUsers, "x", e), LinuxDialUp::kCannotOpenPhonebook);
  EXPECT_EQ(dialup().dial(Phonebook::AllUsers, {"x", "u", "p"}).error, LinuxDialUp::kCannotOpenPhonebook);
}

TEST_F(LinuxDialUpTest, WithoutKernelPppADialEndsAtOnceWith633AndLeavesNothing) {
  // The device path names nothing, so each dial must fail before pppd is started.
  config_.pppDevice = root_ + "/no-such-device";
  fakePppd("touch \"$ROOT/ran\"\nsleep 5\n");
  for (int strategy : {kVpnPptpFirst, kVpnL2tpOnly}) {
    SCOPED_TRACE(strategy);
    // Both strategies are tried, PPTP first and L2TP only, and both must fail the same way and
    // leave an empty phonebook once deleted.
    entry("1213231203", strategy);
    const DialStart start = dialup().dial(Phonebook::AllUsers, {"1213231203", "vpnuser", "S3cret-Pass"});
    // The failure is synchronous: error 633 and handle 0, with no connection recorded.
    EXPECT_EQ(start.error, 633);
    EXPECT_EQ(start.handle, 0u);
    EXPECT_EQ(dialup().errorText(633), "The device is already in use or is not configured.");
    EXPECT_FALSE(dialup().activeConnection());
    ASSERT_EQ(dialup().deleteEntry(Phonebook::AllUsers, "1213231203"), 0);
    EXPECT_TRUE(fs::is_empty(config_.phonebookDir));
  }
  // This pause gives a wrongly started pppd time to create its marker before the checks below.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(root_ + "/ran"));
  // The run folder is never created, so no L2TP setup was begun either.
  EXPECT_FALSE(fs::exists(config_.runDir));
  EXPECT_EQ(dialup().connectState(), 0);
}

TEST_F(LinuxDialUpTest, WithoutPppdInstalledADialCannotStart) {
  entry("1213231203");
  // No pppd script exists, so the dial cannot start and gets 633. An unknown entry gets
  // kDialEntryNotFound instead.
  EXPECT_EQ(dialup().dial(Phonebook::AllUsers, {"1213231203", "vpnuser", "S3cret-Pass"}).error, 633);
  EXPECT_EQ(dialup().dial(Phonebook::AllUsers, {"nosuchentry", "u", "p"}).error, kDialEntryNotFound);
  EXPECT_FALSE(dialup().activeConnection());
}

TEST_F(LinuxDialUpTest, ADialUsesTheCredentialsItIsGiven) {
  // $2 is the peer-file path, as the args check in the next test shows, so the script keeps a copy
  // of the file pppd was given. exit 19 ends the dial with 691.
  fakePppd("cp \"$2\" \"$ROOT/peer-seen\"\nexit 19\n");
  entry("1213231203");
  const DialStart start = dialup().dial(Phonebook::AllUsers, {"1213231203", "other \"user\"", "new pass"});
  ASSERT_EQ(start.error, 0);
  ASSERT_TRUE(waitForState(691));
  const std::string seen = slurp(root_ + "/peer-seen");
  // The peer file carries the credentials passed to dial, not the stored ones, with inner quotes
  // escaped.
  EXPECT_NE(seen.find("\nuser \"other \\\"user\\\"\"\npassword \"new pass\"\n"), std::string::npos) << seen;
}

TEST_F(LinuxDialUpTest, ADialMovesThroughPppdsProgressToConnected) {
  // TERM makes the script exit 5, so a hang-up ends it at once. Otherwise it runs forever.
  fakePppd(std::string(kConnects) + "trap 'exit 5' TERM\nwhile :; do sleep 0.05; done\n");
  entry("1213231203");
  const DialHandle h = dial("1213231203");
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(waitForState(kDialConnected)) << dialup().connectState();
  // pppd is run as "file <peer file> nodetach", so it stays in the foreground where the backend
  // reads its output.
  EXPECT_EQ(slurp(root_ + "/args"), "file " + dialup().peerFilePath("1213231203") + " nodetach\n");
  EXPECT_EQ(dialup().queryState(h), kDialConnected);
  EXPECT_EQ(dialup().interfaceOf(h), "ppp7");
  EXPECT_EQ(dialup().clientAddress(h), std::optional<std::uint32_t>(htonl(0x0A640002)));
  auto active = dialup().activeConnection();
  ASSERT_TRUE(active);
  EXPECT_EQ(active->handle, h);
  EXPECT_EQ(active->entryName, "1213231203");
  // The link stays up without its entry.
  EXPECT_EQ(dialup().deleteEntry(Phonebook::AllUsers, "1213231203"), 0);
  EXPECT_EQ(dialup().queryState(h), kDialConnected);

  const pid_t pid = fakePid();
  // With reportState true, a hang-up that finishes within 3000 ms sets connectState to
  // kDialDisconnected.
  EXPECT_EQ(dialup().hangUp(h, 3000, true), 0);
  EXPECT_EQ(dialup().connectState(), kDialDisconnected);
  EXPECT_FALSE(alive(pid));
  // After the hang-up the handle is released: its state reads 0 and a second hang-up is refused.
  EXPECT_EQ(dialup().queryState(h), 0);
  EXPECT_EQ(dialup().hangUp(h, 3000, true), kDialInvalidHandle);
  EXPECT_FALSE(dialup().clientAddress(h));
  EXPECT_FALSE(dialup().activeConnection());
}

TEST_F(LinuxDialUpTest, PppdsExitStatusEndsTheDialWithItsCode) {
  struct Row {
    const char* what;
    std::string body;
    int code;
  };
  // Each row pairs a pppd script with the code its exit status and output must map to. The last
  // row checks that a final line with no newline is still read.
  const Row rows[] = {
      {"password refused", "echo 'Using interface ppp0'\necho 'Connect: ppp0 <--> /dev/pts/1'\n"
                           "echo 'MS-CHAP authentication failed: E=691 Authentication failure'\nexit 19\n", 691},
      {"server unreachable (modem hangup)", "echo 'Using interface ppp0'\necho 'Modem hangup'\nexit 16\n", 800},
      {"no PPP in the kernel", "echo 'This system lacks kernel support for PPP.'\nexit 4\n", 633},
      {"killed before the link was up", "kill -9 $$\n", 619},
      {"a link that drops", std::string(kConnects) + "sleep 0.3\nexit 16\n", kDialDisconnected},
      {"a last line without its newline", "printf 'CHAP authentication failed'\nexit 1\n", 691},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fakePppd(row.body);
    entry("1213231203");
    const DialHandle h = dial("1213231203");
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(waitForState(row.code)) << dialup().connectState();
    EXPECT_EQ(dialup().queryState(h), row.code);
    EXPECT_FALSE(dialup().activeConnection());
    // With reportState false, the hang-up does not overwrite the final code the dial already
    // reported.
    EXPECT_EQ(dialup().hangUp(h, 3000, false), 0);
    EXPECT_EQ(dialup().connectState(), row.code);  // left alone without reportState
  }
}

TEST_F(LinuxDialUpTest, AHangUpThatOutlastsItsWaitKillsPppdAndReportsLater) {
  // TERM is ignored, so the script outlives the hang-up's wait.
  fakePppd(std::string(kConnects) + "trap '' TERM\nwhile :; do sleep 0.05; done\n");
  entry("1213231203");
  const DialHandle h = dial("1213231203");
  ASSERT_TRUE(waitForState(kDialConnected));
  const pid_t pid = fakePid();
  // The 200 ms wait runs out and kDialWaitTimedOut is returned. The second call shows that the
  // handle was released anyway.
  EXPECT_EQ(dialup().hangUp(h, 200, true), kDialWaitTimedOut);
  EXPECT_EQ(dialup().hangUp(h, 200, true), kDialInvalidHandle);  // released either way
  // The backend still kills pppd after the timeout and reports the disconnect later.
  EXPECT_TRUE(waitUntil([&] { return !alive(pid); }));
  EXPECT_TRUE(waitForState(kDialDisconnected));
}

TEST_F(LinuxDialUpTest, ADialThatNeverSettlesIsHungUpWithinTheWait) {
  // Only the interface line is printed, which leaves the dial in state 1 without reaching
  // connected.
  fakePppd("echo 'Using interface ppp0'\ntrap 'exit 5' TERM\nwhile :; do sleep 0.05; done\n");
  entry("1213231203");
  const DialHandle h = dial("1213231203");
  ASSERT_TRUE(waitForState(1));
  EXPECT_EQ(dialup().hangUp(h, 3000, false), 0);
  EXPECT_EQ(dialup().connectState(), 1);
  // Handle 0 and a handle never given out are both refused.
  EXPECT_EQ(dialup().hangUp(0, 3000, false), kDialInvalidHandle);
  EXPECT_EQ(dialup().hangUp(987654, 3000, false), kDialInvalidHandle);
}

TEST_F(LinuxDialUpTest, TrafficCountsFromTheLinksInterfaceStatistics) {
  fakePppd(std::string(kConnects) + "trap 'exit 5' TERM\nwhile :; do sleep 0.05; done\n");
  entry("1213231203");
  const DialHandle h = dial("1213231203");
  ASSERT_TRUE(waitForState(kDialConnected));
  // The counts are read from <sysClassNet>/<interface>/statistics, and the interface is ppp7 from
  // pppd's output.
  const std::string stats = config_.sysClassNet + "/ppp7/statistics/";
  put(stats + "tx_bytes", "5000000000\n");  // past 2^32
  put(stats + "rx_bytes", "123\n");
  EXPECT_EQ(dialup().traffic(h), (TrafficCounters{5000000000ull, 123}));
  // After a reset, readings are relative to the values at the reset: 5000000100 - 5000000000 = 100
  // sent and 4123 - 123 = 4000 received.
  dialup().resetTraffic(h);
  put(stats + "tx_bytes", "5000000100\n");
  put(stats + "rx_bytes", "4123\n");
  EXPECT_EQ(dialup().traffic(h), (TrafficCounters{100, 4000}));
  // One counter that cannot be parsed makes the whole reading zero, as do an unknown handle and a
  // hung-up one.
  put(stats + "rx_bytes", "garbage\n");
  EXPECT_EQ(dialup().traffic(h), TrafficCounters{});
  EXPECT_EQ(dialup().traffic(h + 1), TrafficCounters{});
  EXPECT_EQ(dialup().hangUp(h, 3000, true), 0);
  EXPECT_EQ(dialup().traffic(h), TrafficCounters{});
}

// A fake xl2tpd: takes "c <lac>", starts a "pppd" (running `pppd`) that
// writes its pid file and `log` as pppd does, takes "d <lac>" (noting
// tunnel-closed) and ends it.
void LinuxDialUpTest::fakeXl2tpd(const std::string& log, const std::string& pppd) {
  // The script reads the backend's arguments by position: $3 is the configuration file and $5 is
  // the control pipe. The pipe is opened read-write on fd 3, so read does not see end-of-file when
  // a writer closes. The pid file holds pppd's pid and then its interface, and the log stands in
  // the run folder under the lac's name.
  script(config_.xl2tpdPath,
         "conf=$3; control=$5\n"
         "cp \"$conf\" \"$ROOT/xl2tpd.conf\"\n"
         "mkfifo \"$control\"\n"
         "exec 3<>\"$control\"\n"
         "while read cmd lac <&3; do\n"
         "  echo \"$cmd $lac\" >> \"$ROOT/commands\"\n"
         "  if [ \"$cmd\" = c ]; then\n"
         "    ( " + pppd + " ) &\n"
         "    printf '%s\\nppp5\\n' $! > \"" + config_.pppdPidDir + "/ppp-$lac.pid\"\n"
         "    printf '" + log + "' > \"" + config_.runDir + "/$lac.log\"\n"
         "  else\n"
         "    touch \"$ROOT/tunnel-closed\"\n"
         "    kill $(head -n1 \"" + config_.pppdPidDir + "/ppp-$lac.pid\"); wait\n"
         "  fi\n"
         "done\n");
}

// The newlines are written as \\n so that printf inside the script expands them.
const char* kL2tpConnects =
    "Using interface ppp5\\nConnect: ppp5 <--> /dev/pts/4\\nCHAP authentication succeeded\\n"
    "local  IP address 10.101.0.2\\nremote IP address 10.101.0.1\\n";
const char* kRunsUntilTerm = "trap 'exit 0' TERM; while :; do sleep 0.05; done";

TEST_F(LinuxDialUpTest, L2tpDialsThroughXl2tpdsControlPipe) {
  fakeXl2tpd(kL2tpConnects, kRunsUntilTerm);
  entry("1213231203", kVpnL2tpOnly);
  const DialHandle h = dial("1213231203");
  ASSERT_TRUE(waitForState(kDialConnected)) << dialup().connectState();
  EXPECT_EQ(dialup().clientAddress(h), std::optional<std::uint32_t>(htonl(0x0A650002)));
  EXPECT_EQ(dialup().interfaceOf(h), "ppp5");
  const std::string conf = slurp(root_ + "/xl2tpd.conf");
  // The lac section is named zavik-<entry>, with the server as lns and the entry's peer file as
  // pppd's options.
  EXPECT_NE(conf.find("[lac zavik-1213231203]\nlns = 10.99.0.1\npppoptfile = " + dialup().peerFilePath("1213231203")),
            std::string::npos)
      << conf;
  // One xl2tpd configuration at a time.
  entry("second", kVpnL2tpOnly);
  // While one L2TP dial holds xl2tpd, a second L2TP dial is refused with 602.
  EXPECT_EQ(dialup().dial(Phonebook::AllUsers, {"second", "u", "p"}).error, 602);

  EXPECT_EQ(dialup().hangUp(h, 3000, true), 0);
  EXPECT_EQ(dialup().connectState(), kDialDisconnected);
  // The idle xl2tpd is stopped and its run files go with it.
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(config_.runDir + "/l2tp-control"); }));
  EXPECT_FALSE(fs::exists(config_.runDir + "/xl2tpd.conf"));
  // (the "d" that closes the tunnel after pppd may come too late for the stopped fake to note)
  EXPECT_TRUE(slurp(root_ + "/commands").starts_with("c zavik-1213231203\n"));
}

// pppd terminates at once when the server answers its terminate request;
// with the tunnel already gone it waits out its restart timer (seconds).
TEST_F(LinuxDialUpTest, L2tpHangUpEndsPppdWhileTheTunnelStillCarriesItsTerminate) {
  // On TERM this pppd lingers 6 s if the tunnel is already closed. The hang-up can return 0 within
  // 3000 ms only if pppd is ended before the tunnel's "d".
  fakeXl2tpd(kL2tpConnects,
             "trap 'if [ -e \"$ROOT/tunnel-closed\" ]; then sleep 6; fi; exit 0' TERM; while :; do sleep 0.05; done");
  entry("1213231203", kVpnL2tpOnly);
  const DialHandle h = dial("1213231203");
  ASSERT_TRUE(waitForState(kDialConnected)) << dialup().connectState();
  EXPECT_EQ(dialup().hangUp(h, 3000, true), 0);
  EXPECT_EQ(dialup().connectState(), kDialDisconnected);
  // The tunnel is closed once pppd is gone, then the idle xl2tpd stops.
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(config_.runDir + "/l2tp-control"); }));
}

// A pppd that outlives the hang-up's wait is killed; it cannot remove its
// pid file then, so the backend does (a later process may get that pid).
TEST_F(LinuxDialUpTest, AKilledPppdLeavesNoPidFile) {
  // TERM is ignored, so pppd outlives the hang-up's 200 ms wait and has to be killed.
  fakeXl2tpd(kL2tpConnects, "trap '' TERM; while :; do sleep 0.05; done");
  entry("1213231203", kVpnL2tpOnly);
  const DialHandle h = dial("1213231203");
  ASSERT_TRUE(waitForState(kDialConnected)) << dialup().connectState();
  const std::string pidFile = config_.pppdPidDir + "/ppp-zavik-1213231203.pid";
  ASSERT_TRUE(fs::exists(pidFile));
  // The pid is read from the first line of the pid file the xl2tpd script wrote.
  const pid_t pid = static_cast<pid_t>(std::stol(slurp(pidFile)));
  // The pid file is gone by the time the timed-out hang-up returns.
  EXPECT_EQ(dialup().hangUp(h, 200, true), 258);
  EXPECT_FALSE(fs::exists(pidFile));
  EXPECT_TRUE(waitUntil([&] { return !alive(pid); }));
  EXPECT_TRUE(waitForState(kDialDisconnected));
  EXPECT_TRUE(waitUntil([&] { return !fs::exists(config_.runDir + "/l2tp-control"); }));
}

TEST_F(LinuxDialUpTest, L2tpDialsThatEndByThemselves) {
  struct Row {
    const char* what;
    std::string log;
    std::string pppd;
    bool xl2tpd;
    int code;
  };
  const Row rows[] = {
      {"password refused", "Connect: ppp5 <--> /dev/pts/4\\nMS-CHAP authentication failed: E=691\\n", "sleep 0.3", true,
       691},
      {"pppd gives up before the link is up", "Using interface ppp5\\n", "sleep 0.3", true, 800},
      {"the link drops", kL2tpConnects, "sleep 0.5", true, kDialDisconnected},
      {"no xl2tpd installed", "", "", false, 633},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The previous row's script and command record are removed, so each row starts without them.
    fs::remove(config_.xl2tpdPath);
    fs::remove(root_ + "/commands");
    if (row.xl2tpd) fakeXl2tpd(row.log, row.pppd);
    entry("1213231203", kVpnL2tpOnly);
    const DialHandle h = dial("1213231203");
    EXPECT_TRUE(waitForState(row.code)) << dialup().connectState();
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(config_.runDir + "/l2tp-control"); }));
    // The per-lac pppd log in the run folder is removed when the dial ends.
    EXPECT_FALSE(fs::exists(config_.runDir + "/zavik-1213231203.log"));
    // (a "d" for the ended tunnel may come too late for the stopped fake to note)
    EXPECT_EQ(slurp(root_ + "/commands").starts_with("c zavik-1213231203\n"), row.xl2tpd);
    EXPECT_EQ(dialup().hangUp(h, 3000, false), 0);
  }
}

// All traffic: the link is reported up only once the routes are in (the
// server's host route, then the pair on its interface); game-only links get
// none.
TEST_F(LinuxDialUpTest, AllTrafficLinksGetTheirRoutesBeforeTheyAreUp) {
  struct Row {
    const char* what;
    int strategy;
    bool allTraffic;
    std::vector<std::string> routedOn;
  };
  const Row rows[] = {
      {"PPTP, all traffic", kVpnPptpFirst, true, {"ppp7"}},
      {"PPTP, game only", kVpnPptpFirst, false, {}},
      {"L2TP, all traffic", kVpnL2tpOnly, true, {"ppp5"}},
      {"L2TP, game only", kVpnL2tpOnly, false, {}},
  };
  // One pppd script and one xl2tpd script are shared by all rows, and the row's strategy decides
  // which is used.
  fakePppd(std::string(kConnects) + "trap 'exit 5' TERM\nwhile :; do sleep 0.05; done\n");
  fakeXl2tpd(kL2tpConnects, kRunsUntilTerm);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    { std::lock_guard lock(seamMutex_); routed_.clear(); }
    entry("1213231203", row.strategy, row.allTraffic);
    const DialHandle h = dial("1213231203");
    ASSERT_TRUE(waitForState(kDialConnected)) << dialup().connectState();
    std::vector<std::string> ifaces;
    for (const auto& r : routed()) {
      ifaces.push_back(r.iface);
      // Every route request saw the dial still short of connected.
      EXPECT_EQ(r.stateThen, 18);  // projected: not yet reported up
    }
    EXPECT_EQ(ifaces, row.routedOn);
    // The server's host route before the pair; gone by the time the hang-up returns.
    std::vector<std::string> expected;
    // An all-traffic link asks for the server's host route first and the route pair second.
    // Game-only links ask for neither.
    if (row.allTraffic) expected = {"server 10.99.0.1", "pair " + row.routedOn.front()};
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(dialup().hangUp(h, 3000, true), 0);
    // The hang-up removes the server route before it returns.
    if (row.allTraffic) expected.push_back("remove");
    EXPECT_EQ(events(), expected);
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(config_.runDir + "/l2tp-control"); }));
    clearEvents();
  }
  // Each all-traffic link logs the interface it sends everything through.
  EXPECT_NE(log_.all().find("info zavik-1213231203: all traffic goes through ppp7"), std::string::npos) << log_.all();
}

// IPCP up again after it went down (the interface lost its routes then):
// the routes are added again; refused then, the link ends as a drop, which
// is what the engine watches for once a link is up.
TEST_F(LinuxDialUpTest, AllTrafficRoutesComeBackWhenIpcpComesUpAgain) {
  // again is the answer to the second route request: 0 accepts it and 5 refuses it.
  for (const int again : {0, 5}) {
    SCOPED_TRACE(again);
    fs::remove(root_ + "/again");
    clearEvents();
    answerRoutes(0);
    // Once $ROOT/again exists, the script prints its address lines a second time, which the
    // backend treats as IPCP coming up again.
    fakePppd(std::string(kConnects) + "trap 'exit 5' TERM\n" +
             "while [ ! -e \"$ROOT/again\" ]; do sleep 0.05; done\n"
             "echo 'local  IP address 10.100.0.2'\necho 'remote IP address 10.100.0.1'\n"
             "while :; do sleep 0.05; done\n");
    entry("1213231203");
    const DialHandle h = dial("1213231203");
    ASSERT_TRUE(waitForState(kDialConnected));
    answerRoutes(again);
    put(root_ + "/again", "");
    // Two pair requests mean one for the first IPCP up and one for the second.
    EXPECT_TRUE(waitUntil([&] { return routed().size() == 2; }));
    EXPECT_EQ(routed().back().iface, "ppp7");
    // The server's host route stays for the link's life: added once.
    const auto seen = events();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "server 10.99.0.1"), 1);
    if (again == 0) {
      EXPECT_EQ(dialup().queryState(h), kDialConnected);
    } else {
      // A refused second pair ends an already connected link as kDialDisconnected, and pppd is
      // ended.
      EXPECT_TRUE(waitForState(kDialDisconnected)) << dialup().connectState();
      EXPECT_EQ(dialup().queryState(h), kDialDisconnected);
      const pid_t pid = fakePid();
      EXPECT_TRUE(waitUntil([&] { return !alive(pid); }));
    }
    EXPECT_EQ(dialup().hangUp(h, 3000, true), 0);
  }
}

// Routes refused: the link is never reported up; pppd is ended and the dial
// ends with 633 (a fault of the machine, not of the line), logged.
TEST_F(LinuxDialUpTest, RefusedAllTrafficRoutesEndTheDialWith633) {
  struct Row {
    const char* what;
    int strategy;
    int refusal;
  };
  const Row rows[] = {
      {"PPTP, access denied", kVpnPptpFirst, 5},
      {"PPTP, the interface is gone", kVpnPptpFirst, 1168},
      {"L2TP, out of memory", kVpnL2tpOnly, 8},
  };
  fakePppd(std::string(kConnects) + "trap 'exit 5' TERM\nwhile :; do sleep 0.05; done\n");
  fakeXl2tpd(kL2tpConnects, kRunsUntilTerm);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    answerRoutes(row.refusal);
    entry("1213231203", row.strategy);
    const DialHandle h = dial("1213231203");
    // The route pair is refused, so the dial ends in kRoutesRefused and is never reported
    // connected.
    ASSERT_TRUE(waitForState(LinuxDialUp::kRoutesRefused)) << dialup().connectState();
    EXPECT_EQ(dialup().queryState(h), LinuxDialUp::kRoutesRefused);
    EXPECT_FALSE(dialup().clientAddress(h));
    EXPECT_FALSE(dialup().activeConnection());
    // pppd is gone, and with it the interface; mode 2's xl2tpd stops when idle.
    const std::string pidFile = config_.pppdPidDir + "/ppp-zavik-1213231203.pid";
    // For L2TP, pppd's pid comes from the pid file written by the xl2tpd script. For PPTP it comes
    // from the pppd script's own record.
    const pid_t pid = row.strategy == kVpnL2tpOnly ? static_cast<pid_t>(std::stol(slurp(pidFile))) : fakePid();
    EXPECT_TRUE(waitUntil([&] { return !alive(pid); }));
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(config_.runDir + "/l2tp-control"); }));
    // The log names the interface (ppp5 for L2TP, ppp7 for PPTP) and the refusal code.
    EXPECT_NE(log_.all().find("error zavik-1213231203: the routes that send all traffic through ppp" +
                              std::string(row.strategy == kVpnL2tpOnly ? "5" : "7") + " were refused (error " +
                              std::to_string(row.refusal) + "); the link is ended"),
              std::string::npos)
        << log_.all();
    EXPECT_EQ(dialup().hangUp(h, 3000, false), 0);
  }
}

// The server's host route goes whichever way the link ends, after pppd
// and before the end is seen (a redial must not meet it); a route that is
// not the backend's, or none at all, is never removed.
TEST_F(LinuxDialUpTest, TheServersHostRouteGoesWhenTheLinkEndsAnyWay) {
  struct Row {
    const char* what;
    int strategy;
    int pairAnswer;
    bool ours;
    int end;
    std::vector<std::string> events;
  };
  const std::vector<std::string> all = {"server 10.99.0.1", "pair ppp7", "remove"};
  const std::vector<std::string> allL2tp = {"server 10.99.0.1", "pair ppp5", "remove"};
  const Row rows[] = {
      {"PPTP, the link drops", kVpnPptpFirst, 0, true, kDialDisconnected, all},
      {"L2TP, the link drops", kVpnL2tpOnly, 0, true, kDialDisconnected, allL2tp},
      {"PPTP, the pair refused: the dial fails", kVpnPptpFirst, 5, true, LinuxDialUp::kRoutesRefused, all},
      {"L2TP, the pair refused: the dial fails", kVpnL2tpOnly, 1168, true, LinuxDialUp::kRoutesRefused, allL2tp},
      {"PPTP, the machine's own host route", kVpnPptpFirst, 0, false, kDialDisconnected,
       {"server 10.99.0.1", "pair ppp7"}},
  };
  // pppd runs until the test drops the link (or the backend ends it).
  const std::string untilDrop = "trap 'exit 5' TERM; while [ ! -e \"$ROOT/drop\" ]; do sleep 0.05; done; exit 16";
  fakePppd(std::string(kConnects) + untilDrop + "\n");
  // The same drop condition is used for the pppd started directly and for the one xl2tpd starts.
  fakeXl2tpd(kL2tpConnects, untilDrop);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(root_ + "/drop");
    clearEvents();
    answerRoutes(row.pairAnswer);
    answerServerRoute(0, row.ours);
    entry("1213231203", row.strategy);
    const DialHandle h = dial("1213231203");
    // Only a link whose pair is accepted comes up. The test then creates the drop file, so pppd
    // exits 16.
    if (row.pairAnswer == 0) {
      ASSERT_TRUE(waitForState(kDialConnected)) << dialup().connectState();
      put(root_ + "/drop", "");
    }
    ASSERT_TRUE(waitForState(row.end)) << dialup().connectState();
    EXPECT_EQ(events(), row.events);
    if (row.ours) {
      // The state seen at removal differs from the final code, so the route was removed before the
      // end was reported.
      EXPECT_NE(stateAtRemoval(), row.end);  // removed before the end was seen
    }
    EXPECT_EQ(dialup().hangUp(h, 3000, false), 0);
    // The later hang-up adds no second removal.
    EXPECT_EQ(events(), row.events);  // nothing removed twice
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(config_.runDir + "/l2tp-control"); }));
  }
}

// The server's host route refused (or its name unresolvable): the pair is
// never tried, the link is ended and the dial ends with 633, logged.
TEST_F(LinuxDialUpTest, ARefusedServerRouteEndsTheDialWith633) {
  fakePppd(std::string(kConnects) + "trap 'exit 5' TERM\nwhile :; do sleep 0.05; done\n");
  // The server route is refused with 5, so the pair is never asked for and the dial ends in
  // kRoutesRefused.
  answerServerRoute(5, true);
  entry("1213231203");
  const DialHandle h = dial("1213231203");
  ASSERT_TRUE(waitForState(LinuxDialUp::kRoutesRefused)) << dialup().connectState();
  EXPECT_EQ(events(), std::vector<std::string>{"server 10.99.0.1"});
  const pid_t pid = fakePid();
  EXPECT_TRUE(waitUntil([&] { return !alive(pid); }));
  EXPECT_NE(log_.all().find("error zavik-1213231203: the host route that keeps the server 10.99.0.1 outside the link "
                            "was refused (error 5); the link is ended"),
            std::string::npos)
      << log_.all();
  EXPECT_EQ(dialup().hangUp(h, 3000, false), 0);
}

}  // namespace
}  // namespace zavik::platform::posix

// ---- Processes: a clean environment, reported starts and ends, signals
// only to the processes the backend started ----

namespace zavik::platform::posix {
namespace {

// The fixture adds process seams that record each start and end report under the same mutex. They
// are set in SetUp, before dialup() first builds the backend from config_.
class DialUpProcessesTest : public LinuxDialUpTest {
 protected:
  void SetUp() override {
    LinuxDialUpTest::SetUp();
    config_.processStarted = [this](const StartedProcess& p) { note("started " + p.program, p); };
    config_.processEnded = [this](const StartedProcess& p) { note("ended " + p.program, p); };
  }
  void note(const std::string& what, const StartedProcess& p) {
    std::lock_guard lock(seamMutex_);
    reports_.push_back({what, p});
  }
  struct Report {
    std::string what;
    StartedProcess process;
  };
  std::vector<Report> reports() {
    std::lock_guard lock(seamMutex_);
    return reports_;
  }
  std::vector<Report> reports_;
};

TEST_F(DialUpProcessesTest, PppdStartsWithACleanEnvironmentAndIsReportedStartedAndEnded) {
  ::setenv("ZAVIK_CALLERS_SECRET", "from-the-caller", 1);
  fakePppd("env > \"$ROOT/env\"\n" + std::string(kConnects) + "trap 'exit 5' TERM\nwhile :; do sleep 0.05; done\n");
  entry("1213231203");
  const DialHandle h = dial("1213231203");
  ASSERT_TRUE(waitForState(kDialConnected));
  ::unsetenv("ZAVIK_CALLERS_SECRET");
  const std::string env = slurp(root_ + "/env");
  EXPECT_EQ(env.find("ZAVIK_CALLERS_SECRET"), std::string::npos) << env;
  // pppd gets a fixed PATH rather than the caller's.
  EXPECT_NE(env.find("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), std::string::npos) << env;
  const pid_t pid = fakePid();
  EXPECT_EQ(dialup().hangUp(h, 3000, true), 0);
  const auto seen = reports();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].what, "started pppd");
  EXPECT_EQ(seen[0].process.pid, pid);
  EXPECT_NE(seen[0].process.startTime, 0u);
  EXPECT_EQ(seen[1].what, "ended pppd");
  // The end report carries the same pid, start time and program as the start report.
  EXPECT_EQ(seen[1].process, seen[0].process);
}

TEST_F(DialUpProcessesTest, L2tpReportsXl2tpdAndThePppdItStarted) {
  fakeXl2tpd(kL2tpConnects, kRunsUntilTerm);
  entry("1213231203", kVpnL2tpOnly);
  const DialHandle h = dial("1213231203");
  ASSERT_TRUE(waitForState(kDialConnected)) << dialup().connectState();
  EXPECT_EQ(dialup().hangUp(h, 3000, true), 0);
  // The reports wait for all four, because xl2tpd is stopped after the hang-up returns. They come
  // in the order xl2tpd start, pppd start, pppd end, xl2tpd end.
  ASSERT_TRUE(waitUntil([&] { return reports().size() == 4; })) << reports().size();
  const auto seen = reports();
  EXPECT_EQ(seen[0].what, "started xl2tpd");
  EXPECT_EQ(seen[1].what, "started pppd");
  EXPECT_EQ(seen[2].process, seen[1].process);
  EXPECT_EQ(seen[2].what, "ended pppd");
  EXPECT_EQ(seen[3].what, "ended xl2tpd");
  EXPECT_EQ(seen[3].process, seen[0].process);
}

// A pid file that names a process xl2tpd did not start (stale, or written
// by someone else) is not the dial's pppd: that process is never signalled,
// and the dial ends as one whose pppd never came.
TEST_F(DialUpProcessesTest, AForeignPidFileNamesNoProcessOfTheDial) {
  const std::string bystander = root_ + "/bystander/pppd";
  // This process is also named pppd and marks any TERM it receives, so a signal sent to it would
  // show.
  script(bystander, "trap 'touch \"$ROOT/bystander-signalled\"; exit 0' TERM\nwhile :; do sleep 0.05; done\n");
  const pid_t other = spawnClean({bystander}, -1);
  ASSERT_GT(other, 0);
  // Listing it in strays_ lets TearDown kill it if the test stops early.
  strays_.push_back(other);
  // This xl2tpd writes the bystander's pid into the pid file. The bystander is not its child.
  script(config_.xl2tpdPath,
         "control=$5\nmkfifo \"$control\"\nexec 3<>\"$control\"\n"
         "while read cmd lac <&3; do\n"
         "  [ \"$cmd\" = c ] && printf '%s\\nppp5\\n' " + std::to_string(other) + " > \"" + config_.pppdPidDir +
             "/ppp-$lac.pid\"\n"
         "  [ \"$cmd\" = c ] && printf 'Using interface ppp5\\n' > \"" + config_.runDir + "/$lac.log\"\n"
         "done\n");
  // A short start timeout makes the dial give up quickly. It ends with 800, like a dial whose pppd
  // never came.
  config_.l2tpStartTimeoutMs = 600;
  entry("1213231203", kVpnL2tpOnly);
  const DialHandle h = dial("1213231203");
  EXPECT_TRUE(waitForState(800)) << dialup().connectState();
  EXPECT_EQ(dialup().hangUp(h, 3000, true), 0);
  // The bystander stays alive and unsignalled, and no start or end report names it.
  EXPECT_TRUE(alive(other));
  EXPECT_FALSE(fs::exists(root_ + "/bystander-signalled"));
  for (const auto& r : reports()) EXPECT_NE(r.process.pid, other) << r.what;
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
}

// pppd keeps 255 bytes of a user name or password and stops at a NUL: such
// credentials are refused instead of being dialled cut short.
TEST_F(DialUpProcessesTest, CredentialsPppdWouldCutAreRefused) {
  fakePppd("touch \"$ROOT/ran\"\nexit 19\n");
  entry("1213231203");
  const std::string at255(255, 'p');
  struct Row {
    const char* what;
    DialCredentials credentials;
    int code;
  };
  // 255 bytes is the limit: 256 bytes or an embedded NUL in either field is refused with
  // kInvalidParameter.
  const Row rows[] = {
      {"255 bytes each", {std::string(255, 'u'), at255}, 0},
      {"a 256-byte password", {"vpnuser", at255 + "x"}, LinuxDialUp::kInvalidParameter},
      {"a 256-byte user name", {std::string(256, 'u'), "pw"}, LinuxDialUp::kInvalidParameter},
      {"a NUL in the password", {"vpnuser", std::string("pass\0word", 9)}, LinuxDialUp::kInvalidParameter},
      {"a NUL in the user name", {std::string("vpn\0user", 8), "pw"}, LinuxDialUp::kInvalidParameter},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(dialup().storeCredentials(Phonebook::AllUsers, "1213231203", row.credentials), row.code);
    // Accepted credentials are only stored. Refused ones are also tried in a dial, which fails
    // with no handle.
    if (row.code == 0) continue;
    const DialStart start = dialup().dial(Phonebook::AllUsers, {"1213231203", row.credentials.userName,
                                                                row.credentials.password});
    EXPECT_EQ(start.error, row.code);
    EXPECT_EQ(start.handle, 0u);
  }
  // The entry keeps the last credentials that were taken.
  DialParams params;
  ASSERT_EQ(dialup().loadDialParams(Phonebook::AllUsers, "1213231203", params), 0);
  EXPECT_EQ(params.password, at255);
  // The 255-byte password from the first row is still stored, and no dial ever started pppd.
  EXPECT_FALSE(fs::exists(root_ + "/ran"));
}

// A process recorded by an earlier life of the program is ended only when
// its pid still names a process of the recorded start time.
TEST(StartedProcess, OnlyTheRecordedProcessIsEnded) {
  char pattern[] = "/tmp/zavik-proc-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string mark = dir + "/terminated", ready = dir + "/ready";
  // The shell installs its TERM trap before it touches ready, so a TERM sent after ready appears
  // reaches the trap.
  const pid_t pid = spawnClean(
      {"/bin/sh", "-c", "trap 'touch " + mark + "; exit 0' TERM; touch " + ready + "; while :; do sleep 0.05; done"},
      -1);
  ASSERT_GT(pid, 0);
  // This waits up to about 2 s for the shell to be ready before reading its start time.
  for (int i = 0; i < 200 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto start = processStartTime(pid);
  ASSERT_TRUE(start);
  EXPECT_EQ(processParent(pid), ::getpid());

  // A start time that does not match yields NotTheSame, and the process is left unsignalled and
  // running.
  EXPECT_EQ(endStartedProcess({pid, *start + 1, "pppd"}, 1000), EndOutcome::NotTheSame);
  EXPECT_EQ(::kill(pid, 0), 0);
  EXPECT_FALSE(fs::exists(mark));
  EXPECT_EQ(endStartedProcess({pid, *start, "pppd"}, 3000), EndOutcome::Ended);
  int status = 0;
  // The test is the parent, so it reaps the process here. After that the same record yields Gone.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(fs::exists(mark));
  EXPECT_EQ(endStartedProcess({pid, *start, "pppd"}, 1000), EndOutcome::Gone);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zavik::platform::posix
