/*
 * Parses the helper's command line and runs it as one long call. runHelper goes step by step: it
 * checks for root, prepares the folders, opens the undo journal, looks up the group and builds the
 * Linux machine. It then undoes the leftovers of the last run, opens the listening socket and
 * turns SIGTERM and SIGINT into a readable descriptor. Last, it runs HelperService until it
 * returns. The dial-up's callbacks write the processes it starts into the journal through
 * ProcessRecords and pass state changes to the service through a pointer guarded by serviceMutex,
 * which is set only while run() executes.
 */
#include "helper/helper_program.h"

#include <grp.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string_view>

#include "helper/helper_service.h"
#include "helper/root_folders.h"
#include "helper/start_recovery.h"
#include "helper/undo_journal.h"
#include "platform/posix/helper_protocol.h"
#include "platform/posix/linux_machine.h"

namespace zavik::helper {

namespace {

constexpr std::string_view kLog = "helper";

// A monotonic clock, so a change of the wall clock cannot shift the view's refresh or the rate
// limit's refill.
std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The journal records of the processes the dial-up started, by pid.
class ProcessRecords {
 public:
  explicit ProcessRecords(UndoJournal& journal) : journal_(journal) {}
  // If the journal refuses the record (no id), the pid is not tracked, so ended() later finds
  // nothing and strikes nothing. The mutex guards only the map; the journal call is made outside
  // it.
  void started(const platform::posix::StartedProcess& p) {
    UndoRecord r;
    r.kind = UndoRecord::Kind::Process;
    r.pid = p.pid;
    r.startTime = p.startTime;
    r.name = p.program;
    const auto id = journal_.add(r);
    std::lock_guard lock(mutex_);
    if (id) ids_[p.pid] = *id;
  }
  // The id is taken out of the map under the lock and struck after the lock is released; a pid
  // that was never recorded returns without touching the journal.
  void ended(const platform::posix::StartedProcess& p) {
    std::optional<std::uint64_t> id;
    {
      std::lock_guard lock(mutex_);
      const auto it = ids_.find(p.pid);
      if (it == ids_.end()) return;
      id = it->second;
      ids_.erase(it);
    }
    journal_.strike(*id);
  }

 private:
  UndoJournal& journal_;
  std::mutex mutex_;
  std::map<pid_t, std::uint64_t> ids_;
};

}  // namespace

// Every option takes the next argument as its value, so an option given last fails; e.g.
// "zavik-helper --socket" gives "option --socket without a value". A repeated option keeps its
// last value.
std::optional<HelperOptions> parseHelperOptions(int argc, const char* const* argv, std::string& why) {
  HelperOptions o;
  o.socketPath = platform::posix::protocol::kDefaultSocketPath;
  auto& d = o.dialup;
  const std::map<std::string_view, std::string*> paths{
      {"--socket", &o.socketPath},     {"--group", &o.group},          {"--state-dir", &o.stateDir},
      {"--run-dir", &o.runDir},        {"--pppd", &d.pppdPath},        {"--pptp", &d.pptpPath},
      {"--xl2tpd", &d.xl2tpdPath},     {"--ppp-device", &d.pppDevice}, {"--pppd-pid-dir", &d.pppdPidDir},
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) {
      why = "option " + std::string(arg) + " without a value";
      return std::nullopt;
    }
    const std::string value = argv[++i];
    // Handled apart from the map because it fills an optional, and its value is stored as given,
    // with no path check.
    if (arg == "--resolv-conf") {
      o.resolvConf = value;
      continue;
    }
    const auto it = paths.find(arg);
    if (it == paths.end()) {
      why = "unknown option " + std::string(arg);
      return std::nullopt;
    }
    // The mapped values must be non-empty and, except the group name, start with '/'; e.g.
    // "--state-dir var/lib" is refused.
    if (value.empty() || (arg != "--group" && value.front() != '/')) {
      why = std::string(arg) + " needs an absolute path";
      return std::nullopt;
    }
    *it->second = value;
  }
  return o;
}

int runHelper(HelperOptions o, platform::Log& log) {
  if (::geteuid() != 0) {
    log.error(kLog, "zavik-helper must run as root; systemd starts it: systemctl start zavik-helper.socket");
    return 1;
  }
  const std::string phonebook = o.stateDir + "/phonebook";
  // The list is walked in order, so the state folder is made ready before the phonebook folder
  // inside it.
  for (const std::string& dir : {o.stateDir, phonebook, o.runDir}) {
    if (std::string why = ensureRootFolder(dir); !why.empty()) {
      log.error(kLog, "cannot use the folder " + dir + ": " + why);
      return 1;
    }
  }
  UndoJournal journal(o.stateDir + "/helper.journal");
  if (!journal.open()) {
    log.error(kLog, "cannot open the journal " + journal.file().string() + " (a root-owned regular file)");
    return 1;
  }
  std::optional<gid_t> group;
  // Without the group, allowedGroup stays empty and HelperService::allowed then admits only uid 0.
  if (const ::group* g = ::getgrnam(o.group.c_str())) {
    group = g->gr_gid;
  } else {
    log.warning(kLog, "there is no group " + o.group + ": only root may use the helper");
  }

  // Declared before the machine, so it is destroyed after it and outlives the callbacks the
  // machine holds.
  ProcessRecords records(journal);
  // Stays null until the service exists, so state changes reported before then, or after it stops,
  // are dropped.
  HelperService* service = nullptr;
  std::mutex serviceMutex;
  platform::posix::LinuxMachineConfig config;
  config.useResolved = !o.resolvConf;
  if (o.resolvConf) config.resolvConf = *o.resolvConf;
  config.dialup = o.dialup;
  config.dialup.phonebookDir = phonebook;
  config.dialup.runDir = o.runDir;
  config.dialup.log = &log;
  config.dialup.processStarted = [&records](const platform::posix::StartedProcess& p) { records.started(p); };
  config.dialup.processEnded = [&records](const platform::posix::StartedProcess& p) { records.ended(p); };
  config.dialup.latestStateChanged = [&](int state) {
    std::lock_guard lock(serviceMutex);
    if (service) service->dialStateChanged(state);
  };
  platform::posix::LinuxMachine machine(config);
  machine.iptables.load();

  // The journal is opened and the routing table loaded first, because recovery reads both to undo
  // what a helper that died left behind.
  const StartRecovery recovered =
      recoverAtStart(journal, machine.iptables, *machine.dns, machine.dialup, {phonebook, o.runDir, "/proc"}, log);
  if (recovered.records > 0 || recovered.undone > 0)
    log.info(kLog, "start: " + std::to_string(recovered.undone) + " left-over changes undone, " +
                       std::to_string(recovered.failed) + " refused");

  std::string why;
  const int listenFd = listenSocket(o.socketPath, why);
  if (listenFd < 0) {
    log.error(kLog, why);
    return 1;
  }
  // Blocked so that these signals arrive only through the signalfd, which the service polls as
  // stopFd. SIGPIPE is ignored so writing to a client that went away fails with an error instead
  // of ending the process.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  ::sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  platform::posix::UniqueFd stopFd(::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));

  ServiceConfig serviceConfig;
  serviceConfig.listenFd = listenFd;
  serviceConfig.allowedGroup = group;
  serviceConfig.groupName = o.group;
  serviceConfig.stopFd = stopFd.get();
  HelperService running({machine.iptables, *machine.dns, machine.dialup, journal, log, steadyMs}, serviceConfig);
  {
    std::lock_guard lock(serviceMutex);
    service = &running;
  }
  log.info(kLog, "zavik-helper " + std::to_string(platform::posix::protocol::kVersion) + " running as uid " +
                     std::to_string(::geteuid()) + " pid " + std::to_string(::getpid()));
  // Returns on a stop signal or a poll failure, having already undone any connected client. The
  // pointer is then cleared before `running` is destroyed, so the state callback cannot reach it.
  running.run();
  {
    std::lock_guard lock(serviceMutex);
    service = nullptr;
  }
  log.info(kLog, "stopped");
  return 0;
}

}  // namespace zavik::helper
