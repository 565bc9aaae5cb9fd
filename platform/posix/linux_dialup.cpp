#include "platform/posix/linux_dialup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/posix/dialup_files.h"
#include "platform/posix/pppd_peer_file.h"
#include "platform/posix/pppd_progress.h"
#include "platform/posix/unique_fd.h"

namespace zavik::platform::posix {

struct LinuxDialUp::Dial {
  DialHandle handle = 0;
  std::string entryName;
  std::string link;
  bool l2tp = false;
  pid_t pid = -1;          // pppd; mode 1: our child, reaped by the watcher
  ProcessHandle process;   // pppd, once known (mode 2: a child of our xl2tpd)
  StartedProcess pppd;     // its record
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

}  // namespace

LinuxDialUp::LinuxDialUp(Config config)
    : config_(std::move(config)),
      xl2tpd_({config_.xl2tpdPath, config_.runDir, config_.xl2tpdPort}),
      routes_({config_.allTrafficRoutes, config_.addServerRoute, config_.removeServerRoute, config_.log}) {}

void LinuxDialUp::publish(int state) {
  latest_.store(state);
  if (config_.latestStateChanged) config_.latestStateChanged(state);
}

void LinuxDialUp::started(const std::optional<StartedProcess>& process) {
  if (process && config_.processStarted) config_.processStarted(*process);
}

void LinuxDialUp::ended(const std::optional<StartedProcess>& process) {
  if (process && config_.processEnded) config_.processEnded(*process);
}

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
  auto text = readSmallFile(peerFilePath(name), &err);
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
  if (!usableCredentials(credentials)) return kInvalidParameter;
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
  if (!usableCredentials(given)) return {kInvalidParameter, 0};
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
      if (d->l2tp && !d->done) return {kBusy, 0};  // one xl2tpd configuration at a time

  if (l2tp) {
    auto d = newDial(stored->name, link);
    d->l2tp = true;
    d->allTraffic = allTraffic;
    d->server = entry.localPhoneNumber;
    publish(kDialOpenPort);
    d->watcher = std::thread([this, d] { watchL2tp(*d); });
    return {0, d->handle};
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {kNoKernelPpp, 0};
  const pid_t pid = spawnClean({config_.pppdPath, "file", peerFilePath(stored->name), "nodetach"}, fds[1]);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return {kNoKernelPpp, 0};
  }
  auto d = newDial(stored->name, link);
  d->pid = pid;
  d->process = ProcessHandle::open(pid);  // our child until reaped: always this pppd
  d->pppd = {pid, processStartTime(pid, config_.procDir).value_or(0), "pppd"};
  started(d->pppd);
  d->allTraffic = allTraffic;
  d->server = entry.localPhoneNumber;
  publish(kDialOpenPort);
  const int out = fds[0];  // the watcher owns it now
  d->watcher = std::thread([this, d, out] { watchPppd(*d, out); });
  return {0, d->handle};
}

void LinuxDialUp::setState(Dial& d, int state) {
  d.state = state;
  if (!d.released) publish(state);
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

void LinuxDialUp::removeServerRoute(Dial& d) {
  std::optional<RouteRecord> route;
  {
    std::lock_guard lock(mutex_);
    route = std::exchange(d.serverRoute, std::nullopt);
  }
  if (!route) return;
  const int rc = routes_.removeServerRoute(*route);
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
    rc = routes_.addServerRoute(d.server, ours);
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
    rc = routes_.addAllTraffic(iface);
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
  if (d.process.valid()) {
    d.process.signal(SIGTERM);
  } else if (d.l2tp && !d.tunnelClosed) {
    d.tunnelClosed = true;
    xl2tpd_.command("d " + d.link);
  }
}

void LinuxDialUp::finish(Dial& d, int end) {
  d.done = true;
  d.up = false;
  d.state = d.released ? kDialDisconnected : end;
  if (!d.released)
    publish(end);
  else if (d.reportOnDown)
    publish(kDialDisconnected);
}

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
    d.process.reset();
    ended(d.pppd);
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
  std::string server;
  {
    int error = 0;
    const auto stored = parsedEntry(readPeerFile(d.entryName, error), d.entryName, error);
    if (!stored) return false;
    server = stored->entry.localPhoneNumber;
  }
  // xl2tpd reads its configuration once: a running one is restarted.
  std::optional<StartedProcess> stopped;
  const auto xl2tpd = xl2tpd_.start(lacSectionText(d.entryName, server, peerFilePath(d.entryName)), &stopped);
  ended(stopped);
  started(xl2tpd);
  if (!xl2tpd) return false;
  // The control pipe takes commands once xl2tpd has opened it.
  for (int waited = 0; waited < 5000 && !stopping_; waited += kPollMs) {
    {
      std::lock_guard lock(mutex_);
      if (d.released) return false;
    }
    if (xl2tpd_.command("c " + d.link)) return true;
    if (xl2tpd_.exited()) {
      ended(xl2tpd_.stop());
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
  ended(xl2tpd_.stop());
}

// The pppd of a mode-2 dial is the one its pid file names, taken only when
// it is a child of the backend's own xl2tpd: a stale or foreign pid file
// names no process of the dial's.
void LinuxDialUp::takeL2tpPppd(Dial& d, const std::string& pidPath) {
  const auto file = readPppdPidFile(pidPath);
  if (!file) return;
  pid_t xl2tpd = -1;
  {
    std::lock_guard l2tp(l2tpMutex_);
    xl2tpd = xl2tpd_.pid();
  }
  ProcessHandle h = ProcessHandle::open(file->pid);
  if (!h.valid() || xl2tpd <= 0 || processParent(file->pid, config_.procDir) != xl2tpd) return;
  StartedProcess record{file->pid, processStartTime(file->pid, config_.procDir).value_or(0), "pppd"};
  {
    std::lock_guard lock(mutex_);
    d.pid = file->pid;
    d.process = std::move(h);
    d.pppd = record;
    if (d.iface.empty()) d.iface = file->interfaceName;
  }
  started(record);
}

void LinuxDialUp::watchL2tp(Dial& d) {
  const std::string logPath = config_.runDir + "/" + d.link + ".log";
  const std::string pidPath = pppdPidFilePath(config_.pppdPidDir, d.link);
  ::unlink(logPath.c_str());
  // A pid file whose pppd died without removing it (killed) is not this dial's.
  if (const auto stale = readPppdPidFile(pidPath)) {
    const ProcessHandle h = ProcessHandle::open(stale->pid);
    if (!h.valid() || h.exited()) ::unlink(pidPath.c_str());
  } else {
    ::unlink(pidPath.c_str());
  }
  const bool started = startL2tp(d);
  const auto begin = std::chrono::steady_clock::now();
  std::size_t offset = 0;
  std::string buffer;
  while (started && !stopping_) {
    if (auto text = readSmallFile(logPath); text && text->size() > offset) {
      buffer += text->substr(offset);
      offset = text->size();
      takeLines(buffer, false, [&](std::string_view line) { onLine(d, line); });
    }
    bool known = false;
    {
      std::lock_guard lock(mutex_);
      known = d.process.valid();
    }
    if (!known) takeL2tpPppd(d, pidPath);
    std::unique_lock lock(mutex_);
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    int end = 0;
    if (d.process.valid() && d.process.exited())
      end = d.authFailed && !d.up ? kDialAuthenticationFailed : d.up ? kDialDisconnected : 800;
    else if (!d.process.valid() &&
             (d.released || d.routesRefused || elapsed > std::chrono::milliseconds(config_.l2tpStartTimeoutMs)))
      end = 800;
    if (end != 0 && d.routesRefused && !d.up) end = kRoutesRefused;
    if (end != 0) {
      ::unlink(logPath.c_str());  // before the end is seen: a redial of the entry writes it anew
      if (d.process.valid()) {
        d.process.reset();
        ended(d.pppd);
      }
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
  if (closeTunnel) xl2tpd_.command("d " + d.link);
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
  publish(state);
  return state;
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
    {
      std::lock_guard lock(mutex_);
      if (d->done) {
        d->state = kDialDisconnected;
        if (reportState) publish(kDialDisconnected);
        return 0;
      }
    }
    if (waited >= waitMs) break;
    sleepMs(kPollMs);
  }
  std::lock_guard lock(mutex_);
  if (d->done) {  // went down between the last look and now
    if (reportState) publish(kDialDisconnected);
    return 0;
  }
  if (d->process.valid()) {
    d->process.signal(SIGKILL);
    // A killed pppd cannot remove its pid file; left behind, it would name a
    // pid that the system hands out again.
    removePppdPidFileOf(pppdPidFilePath(config_.pppdPidDir, d->link), d->pid);
  }
  d->reportOnDown = reportState;
  return kDialWaitTimedOut;
}

std::optional<ActiveConnection> LinuxDialUp::activeConnection() {
  std::lock_guard lock(mutex_);
  for (auto& d : dials_)
    if (!d->released && !d->done) return ActiveConnection{d->handle, d->entryName};
  return std::nullopt;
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
