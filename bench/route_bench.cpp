// Installs and removes game routes in the kernel's route table through the
// client's steering path (RouteOperations on the rtnetlink backend, with the
// undo journal in a temporary folder) and, in the same run, the same routes
// with `ip -batch`, alternating round by round. Prints the medians of both
// and their ratio (steering path / ip -batch).
//
// It makes its own network namespace (root only; it prints why it skipped
// otherwise) with a veth pair standing in for the tunnel: the game routes go
// on-link through it, as through a PPP link. Nothing leaves the namespace.
//
// The backend's bulk calls alone (createRoutes / deleteRoutes of the same
// routes as records) are timed too: the floor of the steering path.
//
// Usage: route_bench [routes, default 20000] [rounds, default 5] [all|steering|ip|bulk]
// (one side alone is for counting its system calls under strace -c -f).
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/posix/file_journal.h"
#include "platform/posix/netlink_ip_tables.h"
#include "steering/change_list.h"
#include "steering/route_operations.h"
#include "steering/route_plan.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kLink = "zvb0";
constexpr const char* kPeer = "zvb1";
constexpr const char* kClientAddress = "10.201.0.2";

double millisecondsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs a program and waits for it: its exit status, -1 when it could not start.
int run(const std::vector<std::string>& argv, bool quiet = false) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int e = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The namespace's tunnel stand-in: a veth pair, up, the client address on one end.
std::string makeNamespace() {
  if (::geteuid() != 0) return "needs root to make its own network namespace";
  if (::unshare(CLONE_NEWNET) != 0) return std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
  const std::vector<std::vector<std::string>> steps = {
      {"ip", "link", "set", "lo", "up"},
      {"ip", "link", "add", kLink, "type", "veth", "peer", "name", kPeer},
      {"ip", "address", "add", std::string(kClientAddress) + "/24", "dev", kLink},
      {"ip", "link", "set", kLink, "up"},
      {"ip", "link", "set", kPeer, "up"},
  };
  for (const auto& step : steps) {
    if (const int rc = run(step); rc != 0) {
      std::string line;
      for (const auto& w : step) line += (line.empty() ? "" : " ") + w;
      return "`" + line + "` failed" + (rc < 0 ? " to start" : " with status " + std::to_string(rc));
    }
  }
  return {};
}

// Game routes: /24 networks 11.x.y.0, every seventh a host route 12.x.y.9
// instead (masks vary as in a route file).
std::vector<zavik::steering::Tmyrouter> gameRoutes(int count) {
  std::vector<zavik::steering::Tmyrouter> out;
  for (int i = 0; i < count; ++i) {
    const std::string middle = std::to_string(i / 256) + "." + std::to_string(i % 256);
    if (i % 7 == 6)
      out.push_back({"12." + middle + ".9", "255.255.255.255", kClientAddress});
    else
      out.push_back({"11." + middle + ".0", "255.255.255.0", kClientAddress});
  }
  return out;
}

int prefixOf(const std::string& mask) { return mask == "255.255.255.255" ? 32 : 24; }

int countOwnRoutes(zavik::platform::posix::NetlinkIpTables& tables) {
  const auto read = tables.routes();
  int n = 0;
  for (const auto& r : read.rows) n += (r.destination & 0xFF) == 11 || (r.destination & 0xFF) == 12;
  return n;
}

struct Round {
  double install = 0;
  double remove = 0;
  double total() const { return install + remove; }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace zavik;
  const int count = argc > 1 ? std::max(1, std::min(20000, std::atoi(argv[1]))) : 20000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string side = argc > 3 ? argv[3] : "all";
  const bool project = side == "all" || side == "steering", ip = side == "all" || side == "ip",
             bulkToo = side == "all" || side == "bulk";

  if (const std::string why = makeNamespace(); !why.empty()) {
    std::printf("route_bench: skipped: %s\n", why.c_str());
    return 0;
  }
  char folderTemplate[] = "/tmp/route_bench.XXXXXX";
  if (!::mkdtemp(folderTemplate)) {
    std::printf("route_bench: skipped: no temporary folder (%s)\n", std::strerror(errno));
    return 0;
  }
  const fs::path folder = folderTemplate;

  const auto planned = gameRoutes(count);
  {
    std::ofstream add(folder / "add.batch"), del(folder / "del.batch");
    for (const auto& r : planned) {
      const std::string target = r.destionation + "/" + std::to_string(prefixOf(r.mask)) + " dev " + kLink;
      add << "route add " << target << "\n";
      del << "route del " << target << "\n";
    }
  }

  platform::NullLog log;
  platform::posix::NetlinkIpTables tables;
  platform::posix::FileJournal journal(folder / "changes.journal");
  steering::RoutePlan plan;
  plan.create();
  std::copy(planned.begin(), planned.end(), plan.routerlist.begin());
  steering::ChangeList changes(log, &journal);
  steering::RouteOperations operations(tables, plan, changes, log);

  // The same routes as records, for the backend's bulk calls alone.
  std::vector<platform::RouteRecord> records;
  std::vector<Round> ours, theirs, bulk;
  int faults = 0;
  for (int round = 0; round < rounds; ++round) {
    if (bulkToo) {
      if (records.empty()) {
        operations.addgameroutes();
        for (const auto& r : tables.routes().rows)
          if ((r.destination & 0xFF) == 11 || (r.destination & 0xFF) == 12) records.push_back(r);
        operations.delgameroutes();
      }
      Round r;
      auto t0 = Clock::now();
      for (int e : tables.createRoutes(records)) faults += e != 0;
      r.install = millisecondsSince(t0);
      t0 = Clock::now();
      for (int e : tables.deleteRoutes(records)) faults += e != 0;
      r.remove = millisecondsSince(t0);
      bulk.push_back(r);
    }
    if (project) {
      Round r;
      auto t0 = Clock::now();
      operations.addgameroutes();
      r.install = millisecondsSince(t0);
      if (countOwnRoutes(tables) != count || !changes.holds(steering::kGameRoutes)) ++faults;
      t0 = Clock::now();
      operations.delgameroutes();
      r.remove = millisecondsSince(t0);
      if (countOwnRoutes(tables) != 0 || !journal.entries().empty()) ++faults;
      ours.push_back(r);
    }
    if (ip) {
      Round r;
      auto t0 = Clock::now();
      if (run({"ip", "-batch", (folder / "add.batch").string()}) != 0) ++faults;
      r.install = millisecondsSince(t0);
      if (countOwnRoutes(tables) != count) ++faults;
      t0 = Clock::now();
      if (run({"ip", "-batch", (folder / "del.batch").string()}) != 0) ++faults;
      r.remove = millisecondsSince(t0);
      if (countOwnRoutes(tables) != 0) ++faults;
      theirs.push_back(r);
    }
  }
  fs::remove_all(folder);

  auto report = [&](const char* name, const std::vector<Round>& v) {
    std::vector<double> install, remove, total;
    for (const Round& r : v) {
      install.push_back(r.install);
      remove.push_back(r.remove);
      total.push_back(r.total());
    }
    std::printf("%-14s install %8.1f ms   remove %8.1f ms   both %8.1f ms   (medians of %zu rounds)\n", name,
                median(install), median(remove), median(total), v.size());
    return median(total);
  };
  std::printf("%d game routes in a namespace of its own, %d rounds alternating\n", count, rounds);
  const double oursMs = project ? report("steering path", ours) : 0;
  const double theirsMs = ip ? report("ip -batch", theirs) : 0;
  if (bulkToo) report("bulk calls", bulk);
  if (project && ip)
    std::printf("ratio: %.2f (steering path with its journal / ip -batch, install + remove, medians)\n",
                oursMs / theirsMs);
  if (faults != 0) std::printf("route_bench: %d rounds left the table other than expected\n", faults);
  return faults == 0 ? 0 : 1;
}
