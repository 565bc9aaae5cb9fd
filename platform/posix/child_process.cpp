/*
 * Starts helper programs with a clean environment, reads a process's start time and parent from
 * the proc file system, and signals processes only through pidfds. endStartedProcess ties these
 * together. It opens a handle on a recorded pid and checks the start time, read afterwards,
 * against the record. Only then does it send SIGTERM, followed by SIGKILL. stopChild does the same
 * for a child of ours without that check, then reaps it.
 */
#include "platform/posix/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace zavik::platform::posix {
namespace {

// The fields of /proc/<pid>/stat after the command name (which may hold
// blanks and parentheses: it ends at the last ')').
std::optional<std::vector<std::string>> statFields(pid_t pid, const std::string& procDir) {
  // Zero and negative pids give nothing.
  if (pid <= 0) return std::nullopt;
  UniqueFd fd(::open((procDir + "/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  char buf[1024];
  ssize_t n;
  do {
    n = ::read(fd.get(), buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return std::nullopt;
  const std::string_view text(buf, static_cast<std::size_t>(n));
  // The command name may itself contain ')', so the last one ends it; "12 (a) b) S 1 …" leaves " S
  // 1 …", whose first fields are S and 1.
  const std::size_t paren = text.rfind(')');
  if (paren == std::string_view::npos) return std::nullopt;
  std::vector<std::string> fields;
  std::string_view rest = text.substr(paren + 1);
  while (!rest.empty()) {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\n')) rest.remove_prefix(1);
    const std::size_t end = rest.find_first_of(" \n");
    if (!rest.empty()) fields.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  return fields;
}

std::optional<std::uint64_t> decimal(const std::string& text) {
  // Nineteen digits at most keep v*10 + digit within 64 bits, since every 19-digit number is below
  // 2^64.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

}  // namespace

pid_t spawnClean(const std::vector<std::string>& args, int outFd) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Nothing of the caller's environment reaches the program.
  char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  char* envp[] = {path, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // Descriptor 0 reads from /dev/null, so the child never waits on the caller's input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Without outFd, stdout goes to /dev/null and stderr is duplicated from it, so both are
    // discarded.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // An empty mask and default handlers for every signal keep the child from inheriting blocked or
  // ignored signals.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

std::optional<std::uint64_t> processStartTime(pid_t pid, const std::string& procDir) {
  // Field 22 of the line is the 20th after the command name.
  const auto fields = statFields(pid, procDir);
  if (!fields || fields->size() < 20) return std::nullopt;
  // Fields 1 (pid) and 2 (name) come before the split, so field 3 is index 0 and field 22 is index
  // 19.
  return decimal((*fields)[19]);
}

std::optional<pid_t> processParent(pid_t pid, const std::string& procDir) {
  const auto fields = statFields(pid, procDir);
  if (!fields || fields->size() < 2) return std::nullopt;
  // Field 4 of the line, the parent pid, is index 1; values above 0x7fffffff do not fit a pid_t.
  const auto parent = decimal((*fields)[1]);
  if (!parent || *parent > 0x7fffffff) return std::nullopt;
  return static_cast<pid_t>(*parent);
}

ProcessHandle ProcessHandle::open(pid_t pid) {
  ProcessHandle h;
  if (pid <= 0) return h;
  // pidfd_open is called through syscall; an error leaves the handle invalid.
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd < 0) return h;
  h.fd_ = UniqueFd(static_cast<int>(fd));
  ::fcntl(h.fd_.get(), F_SETFD, FD_CLOEXEC);
  h.pid_ = pid;
  return h;
}

bool ProcessHandle::signal(int sig) const {
  return fd_.valid() && ::syscall(SYS_pidfd_send_signal, fd_.get(), sig, nullptr, 0) == 0;
}

bool ProcessHandle::waitExit(int timeoutMs) const {
  // No handle counts as ended, so callers never wait on a process they cannot name.
  if (!fd_.valid()) return true;
  pollfd p{fd_.get(), POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  // A pidfd becomes readable when its process ends; 0 means the time ran out, and a poll error
  // also reads as not ended.
  return rc > 0;
}

EndOutcome endStartedProcess(const StartedProcess& process, int waitMs, const std::string& procDir) {
  ProcessHandle h = ProcessHandle::open(process.pid);
  if (!h.valid()) return EndOutcome::Gone;
  // The handle is open: whatever the pid names from now on, the handle
  // names this process. It is ours only with the recorded start time.
  if (processStartTime(process.pid, procDir) != process.startTime) return EndOutcome::NotTheSame;
  if (h.exited()) return EndOutcome::Gone;
  h.signal(SIGTERM);
  if (h.waitExit(waitMs)) return EndOutcome::Ended;
  h.signal(SIGKILL);
  // After SIGKILL the wait is only bounded: Killed is returned whether or not the end was seen
  // within that second.
  h.waitExit(1000);
  return EndOutcome::Killed;
}

void stopChild(ProcessHandle& child, int waitMs) {
  if (!child.valid()) return;
  child.signal(SIGTERM);
  if (!child.waitExit(waitMs)) {
    child.signal(SIGKILL);
    child.waitExit(2000);
  }
  ::waitpid(child.pid(), nullptr, 0);
  // The handle is cleared, so a second stopChild does nothing.
  child.reset();
}

}  // namespace zavik::platform::posix
