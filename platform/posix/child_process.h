#pragma once
// The processes the dial-up backend starts (pppd, xl2tpd) and the only way
// it signals them: through a pidfd, a handle on exactly one process, so a
// pid that was handed out again after the process ended can never be hit.
// A process is named for later (a journal, after a restart) by its pid and
// its start time (field 22 of /proc/<pid>/stat, clock ticks after boot):
// the two together name one process for the machine's uptime.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace zavik::platform::posix {

// A process the backend started, as a record of it.
struct StartedProcess {
  pid_t pid = -1;
  std::uint64_t startTime = 0;
  std::string program;  // "pppd", "xl2tpd"
  bool operator==(const StartedProcess&) const = default;
};

// Starts args[0] (a full path) with args, in a session of its own (a
// terminal's signals do not reach it), default signal handling, stdin from
// /dev/null, stdout and stderr on outFd (or /dev/null), and a clean
// environment: PATH only, nothing of the caller's. -1 when it cannot start.
pid_t spawnClean(const std::vector<std::string>& args, int outFd);

// The process's start time and parent, read from <procDir>/<pid>/stat.
std::optional<std::uint64_t> processStartTime(pid_t pid, const std::string& procDir = "/proc");
std::optional<pid_t> processParent(pid_t pid, const std::string& procDir = "/proc");

class ProcessHandle {
 public:
  ProcessHandle() = default;
  // A handle on the process that has `pid` now (pidfd_open). For a child
  // not yet reaped that is always the child; for any other process the
  // caller checks afterwards that it is the one it means (start time,
  // parent): the handle keeps naming the process it opened.
  static ProcessHandle open(pid_t pid);

  bool valid() const { return fd_.valid(); }
  pid_t pid() const { return pid_; }
  // Sends the signal to this process only; false when it is gone or no handle.
  bool signal(int sig) const;
  // Whether it has ended (a zombie counts as ended), without waiting.
  bool exited() const { return waitExit(0); }
  // Waits at most timeoutMs for it to end; true when it has.
  bool waitExit(int timeoutMs) const;
  void reset() {
    fd_.reset();
    pid_ = -1;
  }

 private:
  UniqueFd fd_;
  pid_t pid_ = -1;
};

// Ends a process an earlier life of this program started: only when its pid
// still names a process of that start time (checked on the opened handle),
// SIGTERM, up to waitMs, then SIGKILL.
enum class EndOutcome { Gone, Ended, Killed, NotTheSame };
EndOutcome endStartedProcess(const StartedProcess& process, int waitMs, const std::string& procDir = "/proc");

// Stops a child of ours: SIGTERM through its handle, up to waitMs, SIGKILL;
// reaped either way. Nothing for an invalid handle.
void stopChild(ProcessHandle& child, int waitMs);

}  // namespace zavik::platform::posix
