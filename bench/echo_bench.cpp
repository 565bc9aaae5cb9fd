// Runs the batch latency test's echo engine unpaced: 40 echoes in flight
// (the batch test's bound) over the Linux ICMP socket to 127.0.0.1 ..
// 127.0.0.254, each completion starting the next echo as fast as replies
// come back, and prints echoes per second, lost replies and CPU time per
// echo. Where fping is installed it pings the same addresses as often with
// fping in the same run, taking turns, for comparison (its CPU time is the
// child's, from getrusage), and prints the ratio of the medians. Loopback
// only.
//
// Usage: echo_bench [echoes per address, default 79] [rounds, default 5]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/icmp_echo_socket.h"

extern char** environ;

namespace {

constexpr int kAddresses = 254;
constexpr int kInFlight = 40;

double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

std::string address(int i) { return "127.0.0." + std::to_string(1 + i % kAddresses); }

struct Figures {
  int echoes = 0;
  int replies = 0;
  double wallSeconds = 0;
  double cpuSeconds = 0;
};

void print(const char* name, const Figures& f) {
  std::printf("%-8s %8d %8d %6d %12.0f %14.1f\n", name, f.echoes, f.replies, f.echoes - f.replies,
              f.echoes / f.wallSeconds, f.cpuSeconds / f.echoes * 1e6);
}

Figures runEngine(zavik::platform::IcmpEcho& echo, int perAddress) {
  const int total = perAddress * kAddresses;
  std::atomic<int> next{0}, replies{0};
  int done = 0;
  std::mutex mutex;
  std::condition_variable finished;
  // Each completion starts the next echo, on the engine's thread.
  std::function<void()> startOne = [&] {
    const int i = next++;
    if (i >= total) return;
    echo.startEcho({address(i), 56, 64, 4000}, [&](const zavik::platform::EchoResult& r) {
      if (r.ok()) ++replies;
      startOne();
      std::lock_guard lock(mutex);
      if (++done == total) finished.notify_one();
    });
  };
  const double cpu0 = cpuSeconds(RUSAGE_SELF);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kInFlight; ++i) startOne();
  {
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done == total; });
  }
  Figures f;
  f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.cpuSeconds = cpuSeconds(RUSAGE_SELF) - cpu0;
  f.echoes = total;
  f.replies = replies.load();
  return f;
}

std::optional<std::string> findFping() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/usr/sbin:/bin:/sbin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/fping";
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// fping -q -c N prints one summary line per address on stderr:
// "127.0.0.1 : xmt/rcv/%loss = 79/79/0%, min/avg/max = ...".
void countFpingSummary(const std::string& text, Figures& f) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find("xmt/rcv/%loss = ");
    if (at == std::string::npos) continue;
    int sent = 0, received = 0;
    if (std::sscanf(line.c_str() + at + 16, "%d/%d", &sent, &received) == 2) {
      f.echoes += sent;
      f.replies += received;
    }
  }
}

std::optional<Figures> runFping(const std::string& fping, const std::vector<std::string>& options, int perAddress) {
  std::vector<std::string> args = {fping};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"-c", std::to_string(perAddress)});
  for (int i = 0; i < kAddresses; ++i) args.push_back(address(i));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, fping.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return std::nullopt;
  }
  std::string output;
  char buf[4096];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    output.append(buf, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Figures f;
  f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.cpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
  countFpingSummary(output, f);
  if (f.echoes == 0) return std::nullopt;
  return f;
}

// The run with the median CPU time per echo, the losses of all runs.
Figures median(std::vector<Figures> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Figures& a, const Figures& b) { return a.cpuSeconds / a.echoes < b.cpuSeconds / b.echoes; });
  Figures m = runs[runs.size() / 2];
  int lost = 0;
  for (const Figures& f : runs) lost += f.echoes - f.replies;
  m.echoes *= static_cast<int>(runs.size());
  m.replies = m.echoes - lost;
  m.wallSeconds *= static_cast<double>(runs.size());
  m.cpuSeconds *= static_cast<double>(runs.size());
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zavik;
  const int perAddress = argc > 1 ? std::max(1, std::stoi(argv[1])) : 79;
  const int rounds = argc > 2 ? std::max(1, std::stoi(argv[2])) : 5;
  platform::posix::SocketIcmpEcho echo;
  {
    platform::EchoResult probe = echo.echo({"127.0.0.1", 56, 64, 1000});
    if (!probe.ok()) {
      std::printf("no ICMP echo on this machine (%s): nothing to measure\n", probe.error.c_str());
      return 0;
    }
  }
  const auto fping = findFping();
  // As fast as fping goes: no pause between packets or per address.
  const std::vector<std::string> options = {"-q", "-i", "0", "-p", "0", "-t", "4000", "-b", "56"};
  std::printf("%d echoes to each of 127.0.0.1 .. 127.0.0.%d, 56 payload bytes, %d rounds taking turns\n",
              perAddress, kAddresses, rounds);
  if (fping) {
    std::printf("fping: %s", fping->c_str());
    for (const auto& o : options) std::printf(" %s", o.c_str());
    std::printf(" -c %d <addresses>\n", perAddress);
  } else {
    std::printf("fping not installed: no comparison\n");
  }
  std::printf("%-8s %8s %8s %6s %12s %14s\n", "", "echoes", "replies", "lost", "echoes/s", "CPU us/echo");
  // The machine is shared: rounds take turns, so that both see the same load.
  std::vector<Figures> engineRuns, fpingRuns;
  for (int r = 0; r < rounds; ++r) {
    engineRuns.push_back(runEngine(echo, perAddress));
    print("engine", engineRuns.back());
    if (!fping) continue;
    if (const auto f = runFping(*fping, options, perAddress)) {
      fpingRuns.push_back(*f);
      print("fping", *f);
    } else {
      std::printf("fping    did not run or printed no summary\n");
    }
  }
  std::printf("median of the rounds (lost: all rounds)\n");
  const Figures engine = median(engineRuns);
  print("engine", engine);
  if (!fpingRuns.empty()) {
    const Figures peer = median(fpingRuns);
    print("fping", peer);
    std::printf("ratio CPU per echo (engine / fping): %.2f\n",
                (engine.cpuSeconds / engine.echoes) / (peer.cpuSeconds / peer.echoes));
  }
  return 0;
}
