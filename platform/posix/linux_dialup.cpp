#include "platform/posix/linux_dialup.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/posix/all_traffic_routes.h"
#include "platform/posix/icmp_echo_socket.h"
#include "platform/posix/pppd_peer_file.h"
#include "platform/posix/pppd_progress.h"
#include "platform/posix/unique_fd.h"

extern char** environ;

namespace zavik::platform::posix {

struct LinuxDialUp::Dial {
  DialHandle handle = 0;
  std::string entryName;
  std::string link;
  bool l2tp = false;
  bool other = false;  // found running (another run's pppd): no watcher
  pid_t pid = -1;      // pppd; mode 1: our child, reaped by the watcher
  int state = kDialOpenPort;
  bool up = false;
  bool authFailed = false;
  bool done = false;      // pppd is gone (or never started)
  bool released = false;  // hung up: the handle is gone for the caller
  bool reportOnDown = false;
  bool tunnelClosed = false;  // mode 2: "d <link>" was sent to xl2tpd
  bool allTraffic = false;     // the entry's remote default gateway
  bool routesPending = false;  // IPCP is up; the all-traffic routes are not in yet
  bool routesRefused = false;  // the machine refused them: the link is being ended
  std::string server;          // the entry's server address
  bool serverRouted = false;   // the server's host route is settled (ours, the machine's, or none needed)
  std::optional<RouteRecord> serverRoute;  // the host route the backend added: removed when the link has ended
  std::string iface;
  std::optional<std::uint32_t> address;
  TrafficCounters base;
  std::thread watcher;
  std::atomic<bool> watcherExited{false};
};

namespace {

constexpr int kPollMs = 50;
constexpr int kErrorNotFound = 1168;  // the IP-table port's "not found"

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::optional<std::string> readFile(const std::string& path, int* err = nullptr, std::size_t limit = 1 << 20);

// Running, and not a zombie its parent has yet to reap (a pppd that xl2tpd
// started and that ended is gone for the dial).
bool processAlive(pid_t pid, const std::string& procDir) {
  if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return false;
  const auto stat = readFile(procDir + "/" + std::to_string(pid) + "/stat", nullptr, 512);
  if (!stat) return true;
  const std::size_t paren = stat->rfind(')');
  return paren == std::string::npos || paren + 2 >= stat->size() || (*stat)[paren + 2] != 'Z';
}

std::optional<std::string> readFile(const std::string& path, int* err, std::size_t limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (err) *err = errno;
    return std::nullopt;
  }
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (err) *err = errno;
      return std::nullopt;
    }
    if (n == 0 || text.size() >= limit) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

std::string firstLine(std::string_view text, std::size_t index) {
  for (std::size_t i = 0; i < index; ++i) {
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return {};
    text.remove_prefix(nl + 1);
  }
  return std::string(text.substr(0, text.find('\n')));
}

std::optional<pid_t> parsePid(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  pid_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v > 0 ? std::optional<pid_t>(v) : std::nullopt;
}

std::optional<std::uint64_t> readCounter(const std::string& path) {
  auto text = readFile(path, nullptr, 64);
  if (!text) return std::nullopt;
  std::uint64_t v = 0;
  bool any = false;
  for (char c : *text) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    any = true;
  }
  return any ? std::optional(v) : std::nullopt;
}

std::optional<std::uint32_t> interfaceAddress(const std::string& iface) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::uint32_t> found;
  for (ifaddrs* a = list; a; a = a->ifa_next)
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET && iface == a->ifa_name) {
      found = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
      break;
    }
  ::freeifaddrs(list);
  return found;
}

// mkdir -p; the last folder root-only.
bool makePrivateDir(const std::string& dir) {
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i != dir.size() && dir[i] != '/') continue;
    const std::string part = dir.substr(0, i);
    const mode_t mode = i == dir.size() ? 0700 : 0755;
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return ::chmod(dir.c_str(), 0700) == 0;
}

// Writes `text` to `path` atomically, mode 0600.
bool writePrivateFile(const std::string& path, std::string_view text) {
  const std::size_t slash = path.rfind('/');
  std::string tmp = path.substr(0, slash + 1) + ".tmp-XXXXXX";
  UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  bool ok = ::fchmod(fd.get(), 0600) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd.get()) == 0 && fd.close() && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// Starts `argv` in a session of its own (a terminal's signals do not reach
// it) with default signal handling, stdin from /dev/null and stdout and
// stderr on `outFd` (or /dev/null).
pid_t spawn(const std::vector<std::string>& args, int outFd) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

// Removes pppd's pid file when it still names that pid.
void removePidFileOf(const std::string& path, pid_t pid) {
  const auto text = readFile(path, nullptr, 4096);
  if (text && parsePid(firstLine(*text, 0)) == pid) ::unlink(path.c_str());
}

// Writes one command to xl2tpd's control pipe without blocking: false
// while nobody reads it.
bool writeControl(const std::string& pipe, const std::string& command) {
  UniqueFd fd(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return false;
  const std::string line = command + "\n";
  // xl2tpd may close the pipe in between: SIGPIPE is held back for this
  // thread and taken off again, so it never ends the client.
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  const bool written = ::write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (!written && errno == EPIPE) {
    const timespec none{0, 0};
    ::sigtimedwait(&pipeSignal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return written;
}

// Stops our own child: SIGTERM, up to waitMs, SIGKILL; reaped either way.
void stopChild(pid_t pid, int waitMs) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int waited = 0;; waited += kPollMs) {
    if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
    if (waited >= waitMs) break;
    sleepMs(kPollMs);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

LinuxDialUp::LinuxDialUp(Config config) : config_(std::move(config)) {}

LinuxDialUp::~LinuxDialUp() {
  stopping_ = true;
  std::vector<std::shared_ptr<Dial>> dials;
  {
    std::lock_guard lock(mutex_);
    dials = dials_;
  }
  for (auto& d : dials)
    if (d->watcher.joinable()) d->watcher.join();
}

// ---- Phonebook ----

std::string LinuxDialUp::peerFilePath(const std::string& name) const {
  return config_.phonebookDir + "/" + peerFileName(name);
}

std::optional<std::string> LinuxDialUp::readPeerFile(const std::string& name, int& error) const {
  if (!usableEntryName(name)) {
    error = kDialEntryNotFound;
    return std::nullopt;
  }
  int err = 0;
  auto text = readFile(peerFilePath(name), &err);
  if (!text) {
    error = err == ENOENT || err == ENOTDIR ? kDialEntryNotFound : kCannotOpenPhonebook;
    return std::nullopt;
  }
  return text;
}

namespace {

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The stored entry of `name`, or the code why there is none.
std::optional<ParsedPeerFile> parsedEntry(const std::optional<std::string>& text, const std::string& name,
                                          int& error) {
  if (!text) return std::nullopt;
  auto parsed = parsePeerFile(*text);
  if (!parsed) {
    error = LinuxDialUp::kCannotOpenPhonebook;
    return std::nullopt;
  }
  if (!sameName(parsed->name, name)) {  // another name with the same hashed file name
    error = kDialEntryNotFound;
    return std::nullopt;
  }
  return parsed;
}

}  // namespace

int LinuxDialUp::writePeerFile(const std::string& name, const std::string& text) {
  if (!makePrivateDir(config_.phonebookDir)) return kCannotWritePhonebook;
  return writePrivateFile(peerFilePath(name), text) ? 0 : kCannotWritePhonebook;
}

int LinuxDialUp::writeEntry(Phonebook, const std::string& name, const PhonebookEntry& entry) {
  if (!usableEntryName(name)) return kDialInvalidName;
  if (!entry.localPhoneNumber.empty() && !usableServerAddress(entry.localPhoneNumber)) return kInvalidParameter;
  int error = 0;
  const auto existing = parsedEntry(readPeerFile(name, error), name, error);
  if (!existing && error != kDialEntryNotFound) return error;
  const std::string spelling = existing ? existing->name : name;
  PeerFileOptions options{config_.pptpPath, config_.runDir + "/" + linkNameOf(name) + ".log"};
  return writePeerFile(name, peerFileText(spelling, entry, existing ? existing->credentials : std::nullopt, options));
}

int LinuxDialUp::storeCredentials(Phonebook, const std::string& name, const DialCredentials& credentials) {
  int error = 0;
  const auto existing = parsedEntry(readPeerFile(name, error), name, error);
  if (!existing) return error;
  PeerFileOptions options{config_.pptpPath, config_.runDir + "/" + linkNameOf(name) + ".log"};
  return writePeerFile(name, peerFileText(existing->name, existing->entry, credentials, options));
}

int LinuxDialUp::loadDialParams(Phonebook, const std::string& name, DialParams& params) {
  int error = 0;
  const auto existing = parsedEntry(readPeerFile(name, error), name, error);
  if (!existing) return error;
  const DialCredentials c = existing->credentials.value_or(DialCredentials{});
  params = {existing->name, c.userName, c.password};
  return 0;
}

int LinuxDialUp::validateName(Phonebook, const std::string& name) {
  if (!usableEntryName(name)) return kDialInvalidName;
  int error = 0;
  if (parsedEntry(readPeerFile(name, error), name, error)) return kDialAlreadyExists;
  return error == kDialEntryNotFound ? 0 : error;
}

int LinuxDialUp::readEntry(Phonebook, const std::string& name, PhonebookEntry& entry) {
  int error = 0;
  const auto existing = parsedEntry(readPeerFile(name, error), name, error);
  if (!existing) return error;
  entry = existing->entry;
  return 0;
}

int LinuxDialUp::deleteEntry(Phonebook, const std::string& name) {
  int error = 0;
  if (!parsedEntry(readPeerFile(name, error), name, error)) return error;
  if (::unlink(peerFilePath(name).c_str()) == 0) return 0;
  return errno == ENOENT ? kDialEntryNotFound : kCannotWritePhonebook;
}

// ---- Dials ----

std::shared_ptr<LinuxDialUp::Dial> LinuxDialUp::newDial(const std::string& entryName, const std::string& link) {
  auto d = std::make_shared<Dial>();
  d->handle = nextHandle_++;
  d->entryName = entryName;
  d->link = link;
  dials_.push_back(d);
  return d;
}

DialStart LinuxDialUp::dial(Phonebook, const DialParams& params) {
  int error = 0;
  const auto stored = parsedEntry(readPeerFile(params.entryName, error), params.entryName, error);
  if (!stored) return {error, 0};
  // No kernel PPP: pppd would exit 4 at once; nothing is started.
  if (::access(config_.pppDevice.c_str(), F_OK) != 0) return {kNoKernelPpp, 0};
  const PhonebookEntry& entry = stored->entry;
  if (!usableServerAddress(entry.localPhoneNumber)) return {800, 0};
  // The dial uses the credentials it was given; pppd reads them from the file.
  const DialCredentials given{params.userName, params.password};
  const auto& had = stored->credentials;
  if (!had || had->userName != given.userName || had->password != given.password) {
    if (const int rc = storeCredentials(Phonebook::AllUsers, params.entryName, given); rc != 0) return {rc, 0};
  }
  const bool l2tp = entry.vpnStrategy == kVpnL2tpOnly;
  const bool allTraffic = entry.remoteDefaultGateway;
  const std::string link = linkNameOf(stored->name);

  std::lock_guard lock(mutex_);
  // Watchers of dials that ended are joined here, off the hang-up's path.
  for (auto& d : dials_)
    if (d->watcherExited && d->watcher.joinable()) d->watcher.join();
  if (l2tp)
    for (auto& d : dials_)
      if (d->l2tp && !d->done && !d->other) return {602, 0};  // one xl2tpd configuration at a time

  if (l2tp) {
    auto d = newDial(stored->name, link);
    d->l2tp = true;
    d->allTraffic = allTraffic;
    d->server = entry.localPhoneNumber;
    latest_.store(kDialOpenPort);
    d->watcher = std::thread([this, d] { watchL2tp(*d); });
    return {0, d->handle};
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {kNoKernelPpp, 0};
  const pid_t pid = spawn({config_.pppdPath, "file", peerFilePath(stored->name), "nodetach"}, fds[1]);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return {kNoKernelPpp, 0};
  }
  auto d = newDial(stored->name, link);
  d->pid = pid;
  d->allTraffic = allTraffic;
  d->server = entry.localPhoneNumber;
  latest_.store(kDialOpenPort);
  const int out = fds[0];  // the watcher owns it now
  d->watcher = std::thread([this, d, out] { watchPppd(*d, out); });
  return {0, d->handle};
}

void LinuxDialUp::setState(Dial& d, int state) {
  d.state = state;
  if (!d.released) latest_.store(state);
}

void LinuxDialUp::onLine(Dial& d, std::string_view text) {
  const PppdLine line = parsePppdLine(text);
  std::lock_guard lock(mutex_);
  if (d.done) return;
  switch (line.kind) {
    case PppdLine::Kind::None: break;
    case PppdLine::Kind::PortOpened:
      d.iface = line.interfaceName;
      setState(d, 1);
      break;
    case PppdLine::Kind::Authenticating: setState(d, kDialAuthenticate); break;
    case PppdLine::Kind::Authenticated: setState(d, kDialAuthenticated); break;
    case PppdLine::Kind::AuthFailed: d.authFailed = true; break;
    case PppdLine::Kind::LocalAddress:
      d.address = line.address;
      setState(d, kDialProjected);
      break;
    case PppdLine::Kind::RemoteAddress:
      if (!d.address) break;
      // An all-traffic link is up once its routes are in (routeAllTraffic);
      // after IPCP came up again they are added again (an interface that
      // went down lost them).
      if (d.allTraffic) {
        d.routesPending = true;
      } else {
        d.up = true;
        setState(d, kDialConnected);
      }
      break;
  }
}

int LinuxDialUp::addAllTrafficRoutes(const std::string& iface) {
  if (config_.allTrafficRoutes) return config_.allTrafficRoutes(iface);
  std::lock_guard lock(netlinkMutex_);
  return posix::addAllTrafficRoutes(netlink_, iface);
}

int LinuxDialUp::addServerRoute(const std::string& server, std::optional<RouteRecord>& ours) {
  if (config_.addServerRoute) return config_.addServerRoute(server, ours);
  // A host name resolves as pptp and xl2tpd resolved it a moment ago.
  std::string error;
  const auto address = resolveIpv4(server, error);
  if (!address) {
    if (config_.log) config_.log->warning("dialup", "the server " + server + " has no address: " + error);
    return kErrorNotFound;
  }
  std::lock_guard lock(netlinkMutex_);
  return addServerHostRoute(netlink_, address->s_addr, ours);
}

void LinuxDialUp::removeServerRoute(Dial& d) {
  std::optional<RouteRecord> route;
  {
    std::lock_guard lock(mutex_);
    route = std::exchange(d.serverRoute, std::nullopt);
  }
  if (!route) return;
  int rc = 0;
  if (config_.removeServerRoute) {
    rc = config_.removeServerRoute(*route);
  } else {
    std::lock_guard lock(netlinkMutex_);
    rc = netlink_.deleteRoute(*route);
  }
  if (rc != 0 && rc != kErrorNotFound && config_.log)
    config_.log->warning("dialup", d.link + ": the host route to the server " + d.server +
                                       " could not be removed (error " + std::to_string(rc) +
                                       "); the next start removes it");
}

void LinuxDialUp::routeAllTraffic(Dial& d) {
  std::string iface;
  bool serverPending = false;
  {
    std::lock_guard lock(mutex_);
    if (!d.routesPending || d.done || d.released) return;
    d.routesPending = false;
    iface = d.iface;
    serverPending = !d.serverRouted;
  }
  // The server's host route goes in first: with the pair in, the way to the
  // server would be the link itself. Once settled it stays for the link's
  // life (IPCP coming up again does not touch it).
  int rc = 0;
  std::string refused;
  if (serverPending) {
    std::optional<RouteRecord> ours;
    rc = addServerRoute(d.server, ours);
    if (ours && config_.log) {
      char gateway[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &ours->nextHop, gateway, sizeof gateway);
      config_.log->info("dialup", d.link + ": the server " + d.server + " stays outside the link by a host route via " +
                                      gateway);
    }
    std::lock_guard lock(mutex_);
    d.serverRoute = ours;  // kept even when the dial was hung up meanwhile: its end removes it
    d.serverRouted = rc == 0;
    if (rc != 0) refused = "the host route that keeps the server " + d.server + " outside the link was refused";
  }
  if (rc == 0) {
    rc = addAllTrafficRoutes(iface);
    if (rc != 0)
      refused = "the routes that send all traffic through " + (iface.empty() ? std::string("its interface") : iface) +
                " were refused";
  }
  std::lock_guard lock(mutex_);
  if (d.done || d.released) return;  // the pair, if in, goes with the interface; the host route with the dial's end
  if (rc == 0) {
    if (config_.log) config_.log->info("dialup", d.link + ": all traffic goes through " + iface);
    d.up = true;
    setState(d, kDialConnected);
    return;
  }
  // Up without them, the link would carry nothing (all-traffic mode has no
  // game routes) or its own tunnel (the server routed into it) while the
  // user chose all traffic: it is ended instead. A link that was up
  // already ends as a drop (8193), which is what the engine watches for then.
  if (config_.log)
    config_.log->error("dialup", d.link + ": " + refused + " (error " + std::to_string(rc) + "); the link is ended");
  d.routesRefused = true;
  stopLink(d);
}

void LinuxDialUp::stopLink(Dial& d) {
  // Mode 2: pppd ends first while the tunnel still carries its terminate
  // request; with the tunnel closed first it waits out unanswered requests
  // (3 s and more). The watcher closes the tunnel when pppd is gone; before
  // pppd runs there is only the tunnel.
  if (d.pid > 0) {
    ::kill(d.pid, SIGTERM);
  } else if (d.l2tp && !d.tunnelClosed) {
    d.tunnelClosed = true;
    writeControl(config_.runDir + "/l2tp-control", "d " + d.link);
  }
}

void LinuxDialUp::finish(Dial& d, int end) {
  d.done = true;
  d.up = false;
  d.state = d.released ? kDialDisconnected : end;
  if (!d.released)
    latest_.store(end);
  else if (d.reportOnDown)
    latest_.store(kDialDisconnected);
}

namespace {

// Splits what arrived into lines; a line longer than the buffer is cut.
template <class Fn>
void takeLines(std::string& buffer, bool all, Fn fn) {
  for (;;) {
    const std::size_t nl = buffer.find('\n');
    if (nl == std::string::npos) break;
    fn(std::string_view(buffer).substr(0, nl));
    buffer.erase(0, nl + 1);
  }
  if (all || buffer.size() > 4096) {
    if (!buffer.empty()) fn(std::string_view(buffer));
    buffer.clear();
  }
}

}  // namespace

void LinuxDialUp::watchPppd(Dial& d, int outFd) {
  UniqueFd out(outFd);
  std::string buffer;
  char chunk[4096];
  bool eof = false;
  auto readSome = [&] {
    const ssize_t n = ::read(out.get(), chunk, sizeof chunk);
    if (n > 0) buffer.append(chunk, static_cast<std::size_t>(n));
    if (n == 0) eof = true;
    return n > 0;
  };
  while (!stopping_) {
    if (eof) {
      sleepMs(kPollMs);
    } else {
      pollfd p{out.get(), POLLIN, 0};
      if (::poll(&p, 1, kPollMs) > 0) readSome();
      takeLines(buffer, false, [&](std::string_view line) { onLine(d, line); });
    }
    routeAllTraffic(d);
    // Looked at without reaping first, so a hang-up never signals a reused pid.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(d.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
      continue;
    if (::fcntl(out.get(), F_SETFL, O_NONBLOCK) == 0)
      while (!eof && readSome()) {
      }
    takeLines(buffer, true, [&](std::string_view line) { onLine(d, line); });
    // pppd is gone, and with it the interface and the pair: the server's
    // host route goes before the end is seen (a redial must not meet it).
    removeServerRoute(d);
    std::lock_guard lock(mutex_);
    int status = 0;
    ::waitpid(d.pid, &status, 0);
    const bool signalled = WIFSIGNALED(status);
    int end = dialEndForPppdExit(signalled ? 0 : WEXITSTATUS(status), signalled, d.up);
    if (!d.up && d.authFailed) end = kDialAuthenticationFailed;
    if (d.routesRefused && !d.up) end = kRoutesRefused;
    finish(d, end);
    break;
  }
  d.watcherExited = true;
}

bool LinuxDialUp::startL2tp(Dial& d) {
  std::lock_guard l2tp(l2tpMutex_);
  if (!makePrivateDir(config_.runDir)) return false;
  std::string server;
  {
    int error = 0;
    const auto stored = parsedEntry(readPeerFile(d.entryName, error), d.entryName, error);
    if (!stored) return false;
    server = stored->entry.localPhoneNumber;
  }
  const std::string conf = config_.runDir + "/xl2tpd.conf";
  const std::string control = config_.runDir + "/l2tp-control";
  const std::string text = "[global]\nport = " + std::to_string(config_.xl2tpdPort) + "\n\n" +
                           lacSectionText(d.entryName, server, peerFilePath(d.entryName));
  if (!writePrivateFile(conf, text)) return false;
  // xl2tpd reads its configuration once: a running one is restarted.
  stopChild(xl2tpdPid_, 2000);
  ::unlink(control.c_str());
  xl2tpdPid_ = spawn({config_.xl2tpdPath, "-D", "-c", conf, "-C", control, "-p", config_.runDir + "/xl2tpd.pid"}, -1);
  if (xl2tpdPid_ < 0) return false;
  // The control pipe takes commands once xl2tpd has opened it.
  for (int waited = 0; waited < 5000 && !stopping_; waited += kPollMs) {
    {
      std::lock_guard lock(mutex_);
      if (d.released) return false;
    }
    if (writeControl(control, "c " + d.link)) return true;
    if (::waitpid(xl2tpdPid_, nullptr, WNOHANG) != 0) {
      xl2tpdPid_ = -1;
      return false;
    }
    sleepMs(kPollMs);
  }
  return false;
}

void LinuxDialUp::stopXl2tpdIfIdle() {
  std::lock_guard l2tp(l2tpMutex_);
  {
    std::lock_guard lock(mutex_);
    for (auto& d : dials_)
      if (d->l2tp && !d->done) return;
  }
  stopChild(xl2tpdPid_, 2000);
  xl2tpdPid_ = -1;
  ::unlink((config_.runDir + "/l2tp-control").c_str());
  ::unlink((config_.runDir + "/xl2tpd.conf").c_str());
}

void LinuxDialUp::watchL2tp(Dial& d) {
  const std::string logPath = config_.runDir + "/" + d.link + ".log";
  const std::string pidPath = config_.pppdPidDir + "/ppp-" + d.link + ".pid";
  ::unlink(logPath.c_str());
  // A pid file whose pppd died without removing it (killed) is not this dial's.
  if (auto stale = readFile(pidPath, nullptr, 4096)) {
    const auto pid = parsePid(firstLine(*stale, 0));
    if (!pid || !processAlive(*pid, config_.procDir)) ::unlink(pidPath.c_str());
  }
  const bool started = startL2tp(d);
  const auto begin = std::chrono::steady_clock::now();
  std::size_t offset = 0;
  std::string buffer;
  while (started && !stopping_) {
    if (auto text = readFile(logPath); text && text->size() > offset) {
      buffer += text->substr(offset);
      offset = text->size();
      takeLines(buffer, false, [&](std::string_view line) { onLine(d, line); });
    }
    std::unique_lock lock(mutex_);
    if (d.pid < 0) {
      if (auto pidText = readFile(pidPath)) {
        if (auto pid = parsePid(firstLine(*pidText, 0))) d.pid = *pid;
        if (d.iface.empty()) d.iface = firstLine(*pidText, 1);
      }
    }
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    int end = 0;
    if (d.pid > 0 && !processAlive(d.pid, config_.procDir))
      end = d.authFailed && !d.up ? kDialAuthenticationFailed : d.up ? kDialDisconnected : 800;
    else if (d.pid < 0 &&
             (d.released || d.routesRefused || elapsed > std::chrono::milliseconds(config_.l2tpStartTimeoutMs)))
      end = 800;
    if (end != 0 && d.routesRefused && !d.up) end = kRoutesRefused;
    if (end != 0) {
      ::unlink(logPath.c_str());  // before the end is seen: a redial of the entry writes it anew
      lock.unlock();
      removeServerRoute(d);  // as in mode 1
      lock.lock();
      finish(d, end);
      break;
    }
    lock.unlock();
    routeAllTraffic(d);
    sleepMs(kPollMs);
  }
  if (stopping_) {  // the backend goes; the link stays up
    d.watcherExited = true;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (!d.done) {
      ::unlink(logPath.c_str());
      finish(d, kNoKernelPpp);
    }
  }
  // The tunnel goes once pppd is gone (a hang-up ends pppd first, so its
  // terminate request still reaches the server and is answered at once);
  // a hang-up before pppd started closed it already.
  bool closeTunnel = false;
  {
    std::lock_guard lock(mutex_);
    closeTunnel = !std::exchange(d.tunnelClosed, true);
  }
  if (closeTunnel) writeControl(config_.runDir + "/l2tp-control", "d " + d.link);
  stopXl2tpdIfIdle();
  d.watcherExited = true;
}

LinuxDialUp::Dial* LinuxDialUp::live(DialHandle handle) {
  if (handle == 0) return nullptr;
  for (auto& d : dials_)
    if (d->handle == handle) return d->released ? nullptr : d.get();
  return nullptr;
}

int LinuxDialUp::queryState(DialHandle handle) {
  std::lock_guard lock(mutex_);
  Dial* d = live(handle);
  const int state = d ? d->state : 0;
  latest_.store(state);
  return state;
}

bool LinuxDialUp::ended(Dial& d) {
  std::lock_guard lock(mutex_);
  if (!d.done && d.other && !processAlive(d.pid, config_.procDir)) d.done = true;
  return d.done;
}

int LinuxDialUp::hangUp(DialHandle handle, int waitMs, bool reportState) {
  std::shared_ptr<Dial> d;
  {
    std::lock_guard lock(mutex_);
    Dial* found = live(handle);
    if (!found) return kDialInvalidHandle;
    for (auto& each : dials_)
      if (each.get() == found) d = each;
    d->released = true;
    if (!d->done) stopLink(*d);
  }
  for (int waited = 0;; waited += kPollMs) {
    if (ended(*d)) {
      std::lock_guard lock(mutex_);
      d->state = kDialDisconnected;
      if (reportState) latest_.store(kDialDisconnected);
      return 0;
    }
    if (waited >= waitMs) break;
    sleepMs(kPollMs);
  }
  std::lock_guard lock(mutex_);
  if (d->done) {  // went down between the last look and now
    if (reportState) latest_.store(kDialDisconnected);
    return 0;
  }
  if (d->pid > 0) {
    ::kill(d->pid, SIGKILL);
    // A killed pppd cannot remove its pid file; left behind, it would name a
    // pid that the system hands out again.
    removePidFileOf(config_.pppdPidDir + "/ppp-" + d->link + ".pid", d->pid);
  }
  d->reportOnDown = reportState;
  if (d->other) finish(*d, kDialDisconnected);  // no watcher to see it go
  return kDialWaitTimedOut;
}

std::optional<ActiveConnection> LinuxDialUp::activeConnection() {
  std::lock_guard lock(mutex_);
  for (auto& d : dials_)
    if (!d->released && !d->done) return ActiveConnection{d->handle, d->entryName};
  // A pppd of ours that another run started (the client was killed).
  DIR* dir = ::opendir(config_.pppdPidDir.c_str());
  if (!dir) return std::nullopt;
  std::optional<ActiveConnection> found;
  const std::string prefix = "ppp-" + std::string(kLinkPrefix);
  while (dirent* e = ::readdir(dir)) {
    const std::string file = e->d_name;
    if (!file.starts_with(prefix) || !file.ends_with(".pid")) continue;
    const auto text = readFile(config_.pppdPidDir + "/" + file, nullptr, 4096);
    const auto pid = text ? parsePid(firstLine(*text, 0)) : std::nullopt;
    if (!pid || !processAlive(*pid, config_.procDir)) continue;
    const auto comm = readFile(config_.procDir + "/" + std::to_string(*pid) + "/comm", nullptr, 64);
    if (!comm || firstLine(*comm, 0) != "pppd") continue;
    bool known = false;
    for (auto& d : dials_) known = known || (d->pid == *pid && !d->done);
    if (known) continue;
    const std::string link = file.substr(4, file.size() - 8);
    auto d = newDial(entryNameOfLink(link).value_or(link), link);
    d->other = true;
    d->pid = *pid;
    d->up = true;
    d->state = kDialConnected;
    d->iface = firstLine(*text, 1);
    found = ActiveConnection{d->handle, d->entryName};
    break;
  }
  ::closedir(dir);
  return found;
}

// ---- Link data ----

std::string LinuxDialUp::interfaceOf(DialHandle handle) {
  std::lock_guard lock(mutex_);
  Dial* d = live(handle);
  return d ? d->iface : std::string();
}

std::optional<std::uint32_t> LinuxDialUp::clientAddress(DialHandle handle) {
  std::string iface;
  {
    std::lock_guard lock(mutex_);
    Dial* d = live(handle);
    if (!d || !d->up || d->done) return std::nullopt;
    if (d->address) return d->address;
    iface = d->iface;
  }
  if (iface.empty()) return std::nullopt;
  return interfaceAddress(iface);
}

TrafficCounters LinuxDialUp::traffic(DialHandle handle) {
  std::lock_guard lock(mutex_);
  Dial* d = live(handle);
  if (!d || d->iface.empty() || d->iface.find('/') != std::string::npos) return {};
  const std::string dir = config_.sysClassNet + "/" + d->iface + "/statistics/";
  const auto sent = readCounter(dir + "tx_bytes"), received = readCounter(dir + "rx_bytes");
  if (!sent || !received) return {};
  // Counters of a new interface of the same name start again below the base.
  return {*sent >= d->base.bytesSent ? *sent - d->base.bytesSent : *sent,
          *received >= d->base.bytesReceived ? *received - d->base.bytesReceived : *received};
}

void LinuxDialUp::resetTraffic(DialHandle handle) {
  std::lock_guard lock(mutex_);
  Dial* d = live(handle);
  if (!d || d->iface.empty() || d->iface.find('/') != std::string::npos) return;
  const std::string dir = config_.sysClassNet + "/" + d->iface + "/statistics/";
  d->base = {readCounter(dir + "tx_bytes").value_or(0), readCounter(dir + "rx_bytes").value_or(0)};
}

}  // namespace zavik::platform::posix
