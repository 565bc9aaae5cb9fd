/*
 * Builds network namespaces for tests in two ways: by running the ip tool through a shell, and by
 * moving one worker thread into a namespace with unshare or setns. Every entry point reports
 * failure as a text reason instead of throwing, and an empty reason means ready. SilentHost and
 * NamedNetns put a number from the process id into their names. A later process can then find
 * leftovers whose /proc entry is gone and delete them before it builds its own. The
 * fresh-namespace path raises the loopback and writes the sysctls from inside the moved thread,
 * and only then calls fn.
 */
#include "support/netns.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace zavik::testing {
namespace {

// Output is thrown away, so only the exit status counts, and a missing tool looks the same as a
// failing command.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Reads stdout in 256-byte chunks until end of file, so a popen that fails looks the same as a
// command that printed nothing.
std::string capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Sets IFF_UP by reading and then writing back the flags, so the other flags keep their values.
// Returns empty on success, or the step that failed with its errno text.
std::string loopbackUp() {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return std::string("no socket for the loopback: ") + std::strerror(errno);
  ifreq ifr{};
  // Copying at most IFNAMSIZ-1 bytes keeps the terminating NUL from the zeroed ifr.
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  std::string reason;
  if (ioctl(s, SIOCGIFFLAGS, &ifr) != 0) {
    reason = std::string("cannot read the loopback's flags: ") + std::strerror(errno);
  } else {
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0) reason = std::string("cannot bring the loopback up: ") + std::strerror(errno);
  }
  close(s);
  return reason;
}

}  // namespace

// The worker thread writes reason, and the caller reads it only after join, which orders the two.
std::string runInFreshNetns(const std::vector<Sysctl>& sysctls, const std::function<void()>& fn) {
  if (geteuid() != 0) return "needs root to create a network namespace";
  std::string reason;
  // Namespaces belong to threads: only this thread moves, the test's own
  // threads stay where they are.
  std::thread t([&] {
    if (unshare(CLONE_NEWNET) != 0) {
      reason = std::string("cannot create a network namespace: ") + std::strerror(errno);
      return;
    }
    reason = loopbackUp();
    // Sysctls are written in the given order and stop at the first failure, so fn runs only if
    // every write worked. A path such as "net/ipv4/ip_forward" becomes
    // /proc/sys/net/ipv4/ip_forward.
    for (const auto& [path, value] : sysctls) {
      if (!reason.empty()) break;
      std::ofstream f("/proc/sys/" + path);
      f << value;
      // Flushing forces the write, so a value the kernel rejects sets the failbit before the check
      // on the next line.
      f.flush();
      if (!f) reason = "cannot set " + path + " in the namespace";
    }
    if (reason.empty()) fn();
  });
  t.join();
  return reason;
}

SilentHost::SilentHost() {
  if (geteuid() != 0) {
    reason_ = "needs root to create a network namespace with a veth pair";
    return;
  }
  if (run("ip -V") != 0) {
    reason_ = "the ip tool (iproute2) is missing";
    return;
  }
  const unsigned pid = static_cast<unsigned>(getpid());
  // The tag keeps at most seven digits. Pid 12345678 gives tag 2345678 and links zvl2345678h and
  // zvl2345678p, which is 11 characters.
  const std::string tag = std::to_string(pid % 10000000);
  namespace_ = "zvlat" + tag;
  hostLink_ = "zvl" + tag + "h";
  peerLink_ = "zvl" + tag + "p";
  removeStale();
  remove();  // leftovers of an earlier run that had this process id
  // A /30 that no other test process is using at the moment.
  std::string net;
  for (unsigned attempt = 0; attempt < 250 && net.empty(); ++attempt) {
    const std::string candidate = "198.18." + std::to_string((pid + attempt) % 250 + 1) + ".";
    if (capture("ip -o route show " + candidate + "0/30").empty()) net = candidate;
  }
  if (net.empty()) {
    reason_ = "no free /30 in 198.18.0.0/16 for the silent host";
    return;
  }
  address_ = net + "2";
  const std::string inNs = "ip netns exec " + namespace_ + " ";
  // The order matters: the namespace must exist before the veth peer is moved into it, and each
  // address is added before its link comes up.
  const std::vector<std::string> steps = {
      "ip netns add " + namespace_,
      "ip link add " + hostLink_ + " type veth peer name " + peerLink_ + " netns " + namespace_,
      inNs + "sysctl -qw net.ipv4.icmp_echo_ignore_all=1",
      inNs + "ip link set lo up",
      inNs + "ip addr add " + address_ + "/30 dev " + peerLink_,
      inNs + "ip link set " + peerLink_ + " up",
      "ip addr add " + net + "1/30 dev " + hostLink_,
      "ip link set " + hostLink_ + " up",
  };
  for (const auto& step : steps) {
    // remove() deletes whatever steps already succeeded. Its deletions ignore errors, so the parts
    // that were never made do no harm.
    if (run(step) != 0) {
      reason_ = "cannot set up the silent host (" + step + ")";
      remove();
      return;
    }
  }
  // Requests must go over the veth pair and nowhere else.
  const std::string route = capture("ip -o route get " + address_);
  // The spaces around the name keep a longer link name that only begins with hostLink_ from
  // matching.
  if (route.find(" dev " + hostLink_ + " ") == std::string::npos) {
    reason_ = "the silent host is not routed over its veth pair: " + route;
    remove();
  }
}

SilentHost::~SilentHost() { remove(); }

// A test process that was killed leaves its namespace and veth pair behind:
// remove those whose process is gone.
void SilentHost::removeStale() {
  // The namespace name is the text before the first space of each line. Only the "zvlat" names
  // followed by digits alone are considered.
  std::istringstream list(capture("ip netns list"));
  for (std::string line; std::getline(list, line);) {
    const std::string name = line.substr(0, line.find(' '));
    if (name.rfind("zvlat", 0) != 0) continue;
    const std::string tag = name.substr(5);
    if (tag.empty() || tag.find_first_not_of("0123456789") != std::string::npos) continue;
    if (access(("/proc/" + tag).c_str(), F_OK) == 0) continue;  // its process still runs
    // The host link is deleted before the namespace that holds its peer.
    run("ip link del zvl" + tag + "h");
    run("ip netns del " + name);
  }
}

NamedNetns::NamedNetns(const std::string& prefix) : prefix_(prefix) {
  if (geteuid() != 0) {
    reason_ = "needs root to create a network namespace";
    return;
  }
  // The exit status of this listing shows that the tool exists and can list namespaces.
  if (run("ip netns list") != 0) {
    reason_ = "the ip tool (iproute2) cannot list network namespaces";
    return;
  }
  // Leftovers of killed test processes, then of an earlier run with this id.
  std::istringstream list(capture("ip netns list"));
  for (std::string line; std::getline(list, line);) {
    const std::string name = line.substr(0, line.find(' '));
    if (name.rfind(prefix_, 0) != 0) continue;
    const std::string tag = name.substr(prefix_.size());
    if (tag.empty() || tag.find_first_not_of("0123456789") != std::string::npos) continue;
    // A namespace named after this process's own id is deleted even though the process runs,
    // because it is left over from an earlier run. Others are kept while their process lives.
    if (access(("/proc/" + tag).c_str(), F_OK) == 0 && tag != std::to_string(getpid())) continue;
    run("ip netns del " + name);
  }
  name_ = prefix_ + std::to_string(getpid());
  // Clearing name_ on failure makes the destructor skip its delete.
  if (run("ip netns add " + name_) != 0) {
    reason_ = "cannot create the network namespace " + name_;
    name_.clear();
    return;
  }
  ip("link set lo up");
}

NamedNetns::~NamedNetns() {
  if (!name_.empty()) run("ip netns del " + name_);
}

bool NamedNetns::ip(const std::string& args) const { return run("ip -n " + name_ + " " + args) == 0; }

std::string NamedNetns::ipOutput(const std::string& args) const { return capture("ip -n " + name_ + " " + args); }

// The /run/netns file is what "ip netns add" creates. Closing fd right after setns is fine,
// because the thread stays in the namespace it joined.
std::string NamedNetns::enter(const std::function<void()>& fn) const {
  std::string reason;
  std::thread t([&] {
    const int fd = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      reason = "cannot open the namespace " + name_ + ": " + std::strerror(errno);
      return;
    }
    const int entered = setns(fd, CLONE_NEWNET);
    close(fd);
    if (entered != 0) {
      reason = "cannot enter the namespace " + name_ + ": " + std::strerror(errno);
      return;
    }
    fn();
  });
  t.join();
  return reason;
}

// namespace_ is set only after the root and ip checks pass, so this is a no-op for a host that was
// never started.
void SilentHost::remove() {
  if (namespace_.empty()) return;
  run("ip link del " + hostLink_);
  run("ip netns del " + namespace_);
}

}  // namespace zavik::testing
