// Start-up time and memory of the client program: zavik-client of this build
// runs offscreen against the demo account service (zavik-demo-server of this
// build) on the simulated machine, as the run command runs it without a
// display, with its registry, log and screenshots in a temporary folder.
//
//  - first window painted: from the client's launch to its first painted
//    window (the login dialog), reported by the client's start-up probe;
//    the median of a few starts, each ended there. The client's RSS at that
//    moment is printed too.
//  - the screenshot tour, once: when its first screenshot (the login dialog
//    once its banner has loaded, after the tour's half-second settle) is
//    written; the client process's maximum RSS (its VmHWM)
//    and peak proportional set size; the web view host (zavik-webview, which
//    runs the web engine) and the engine's processes under it (zygotes,
//    renderers) apart, by the peak of their summed proportional set sizes
//    (/proc/<pid>/smaps_rollup), sampled every 100 ms.
//
// Usage: client_start_bench [starts]   (default 7)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A child process whose standard output and error come through one pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  std::string pending;

  // The next whole line within timeoutMs; nothing at the end or the time-out.
  std::optional<std::string> readLine(int timeoutMs) {
    const double until = monotonicSeconds() + timeoutMs / 1000.0;
    for (;;) {
      if (const auto nl = pending.find('\n'); nl != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        return line;
      }
      const int left = static_cast<int>((until - monotonicSeconds()) * 1000);
      if (left <= 0) return std::nullopt;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      pending.append(buf, static_cast<std::size_t>(n));
    }
  }

  // Reads and drops what the child writes, so it never blocks on the pipe.
  void drain() {
    char buf[4096];
    while (read(out, buf, sizeof buf) > 0) {
    }
  }

  int end(int sig) {
    if (pid > 0) kill(pid, sig);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    if (out >= 0) close(out);
    pid = -1;
    out = -1;
    return status;
  }
};

Child spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envText;
  for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  Child child;
  if (posix_spawn(&child.pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0].c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  child.out = fds[0];
  return child;
}

// A "Name:   123 kB" figure of a /proc file, in kB; 0 when absent.
long procFigure(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  return 0;
}

long pssOf(pid_t pid) { return procFigure("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss"); }

// Every process below root (children, their children, ...).
std::set<pid_t> descendants(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // pid (comm) state ppid ...: the command may hold spaces and parentheses.
    const auto paren = text.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream rest(text.substr(paren + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    children[ppid].push_back(static_cast<pid_t>(std::atol(name.c_str())));
  }
  std::set<pid_t> found;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    for (pid_t c : children[p])
      if (found.insert(c).second) todo.push_back(c);
  }
  return found;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double mb(long kB) { return static_cast<double>(kB) / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
  const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  // This program sits beside zavik-client in the build's gui/qt folder.
  const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path client = here / "zavik-client";
  const fs::path server = here.parent_path().parent_path() / "server" / "zavik-demo-server";
  for (const auto& p : {client, server})
    if (!fs::exists(p)) {
      std::fprintf(stderr, "%s is missing: build zavik-client and zavik-demo-server\n", p.c_str());
      return 1;
    }
  char folderName[] = "/tmp/zavik-start-bench-XXXXXX";
  if (!mkdtemp(folderName)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path folder(folderName);
  fs::create_directories(folder / "demo-data");

  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string text(*e);
    const auto eq = text.find('=');
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  Child service = spawn({server.string(), "--port", "0", "--data-dir", (folder / "demo-data").string()}, env);
  std::string host;
  while (auto line = service.readLine(10000))
    if (line->rfind("listening on ", 0) == 0) {
      host = line->substr(13);
      break;
    }
  if (host.empty()) {
    std::fprintf(stderr, "the demo service did not start\n");
    service.end(SIGTERM);
    return 1;
  }
  std::thread drainService([&service] { service.drain(); });
  for (const char* name : {"ZAVIK_CHECK_SERVER", "ZAVIK_FALLBACK_SERVER", "ZAVIK_BANNER_SERVER",
                           "ZAVIK_REGISTRATION_SERVER"})
    env[name] = host;
  env["ZAVIK_REGISTRY_FILE"] = (folder / "registry").string();
  env["ZAVIK_LOG_FILE"] = (folder / "diagnostic.log").string();
  env["ZAVIK_MACHINE"] = "sim";
  env["QT_QPA_PLATFORM"] = "offscreen";
  env["ZAVIK_STARTUP_PROBE"] = "1";
  env.erase("DISPLAY");
  env.erase("WAYLAND_DISPLAY");

  // Starts up to the first painted window; the user would log in next.
  std::vector<double> painted;
  std::vector<double> rssAtPaint;
  const std::string mark = "startup: first window painted ";
  for (int i = 0; i < starts; ++i) {
    const double launched = monotonicSeconds();
    Child c = spawn({client.string()}, env);
    std::optional<double> at;
    std::string window;
    while (auto line = c.readLine(30000)) {
      if (line->rfind(mark, 0) != 0) continue;
      std::istringstream fields(line->substr(mark.size()));
      double when = 0;
      fields >> window >> when;
      at = when;
      break;
    }
    if (at) rssAtPaint.push_back(mb(procFigure("/proc/" + std::to_string(c.pid) + "/status", "VmRSS")));
    c.end(SIGKILL);
    if (!at) {
      std::fprintf(stderr, "start %d: no window painted\n", i + 1);
      continue;
    }
    painted.push_back(*at - launched);
    if (i == 0) std::printf("first window: %s\n", window.c_str());
    // The web engine's processes of the ended client go away with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }

  // The screenshot tour.
  const fs::path shots = folder / "screenshots";
  env["ZAVIK_SCREENSHOT_DIR"] = shots.string();
  env["ZAVIK_DEMO_USER"] = "demo";
  env["ZAVIK_DEMO_PASSWORD"] = "demo123";
  const double tourStart = monotonicSeconds();
  Child tour = spawn({client.string()}, env);
  std::thread drainTour([&tour] { tour.drain(); });
  const std::string status = "/proc/" + std::to_string(tour.pid) + "/status";
  long hwm = 0, clientPss = 0, childrenPss = 0;
  std::size_t childCount = 0;
  int exitStatus = 0;
  const fs::path firstShot = shots / "login-zh-CN.png";
  std::optional<double> firstShotAt;
  // Finely until the first screenshot, then every 100 ms.
  for (int round = 0;; ++round) {
    if (!firstShotAt && fs::exists(firstShot)) firstShotAt = monotonicSeconds() - tourStart;
    if (!firstShotAt && round % 5 != 0) {
      if (waitpid(tour.pid, &exitStatus, WNOHANG) == tour.pid) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    hwm = std::max(hwm, procFigure(status, "VmHWM"));
    clientPss = std::max(clientPss, pssOf(tour.pid));
    long sum = 0;
    const auto kids = descendants(tour.pid);
    for (pid_t k : kids) sum += pssOf(k);
    childrenPss = std::max(childrenPss, sum);
    childCount = std::max(childCount, kids.size());
    if (waitpid(tour.pid, &exitStatus, WNOHANG) == tour.pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(firstShotAt ? 100 : 20));
  }
  const double tourSeconds = monotonicSeconds() - tourStart;
  drainTour.join();
  close(tour.out);
  std::size_t saved = 0;
  if (fs::exists(shots))
    for (const auto& f : fs::directory_iterator(shots)) saved += f.path().extension() == ".png";

  kill(service.pid, SIGTERM);
  drainService.join();
  service.end(SIGTERM);
  fs::remove_all(folder);

  if (!painted.empty()) {
    std::printf("client start, offscreen, against the demo service: %zu of %d starts\n", painted.size(), starts);
    std::printf("  first window painted after   %6.3f s median  (%.3f .. %.3f)\n", median(painted),
                *std::min_element(painted.begin(), painted.end()), *std::max_element(painted.begin(), painted.end()));
    std::printf("  client RSS at that moment    %6.1f MB median\n", median(rssAtPaint));
  }
  std::printf("screenshot tour: %zu screenshots, exit status %d, %.1f s\n", saved,
              WIFEXITED(exitStatus) ? WEXITSTATUS(exitStatus) : 128 + WTERMSIG(exitStatus), tourSeconds);
 if (firstShotAt) std::printf("  first screenshot written     %6.3f s  (login dialog with its banner)\n", *firstShotAt);
  std::printf("  client maximum RSS           %6.1f MB  (peak PSS %.1f MB)\n", mb(hwm), mb(clientPss));
  std::printf("  web view host and engine     %6.1f MB  peak PSS summed over up to %zu processes\n", mb(childrenPss),
              childCount);
  return painted.empty() || !WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0 ? 1 : 0;
}
