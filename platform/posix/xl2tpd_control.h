#pragma once
// xl2tpd as the Linux dial-up backend runs it for L2TP-only entries: its
// own instance with one LAC section at a time in the backend's run folder
// (xl2tpd.conf, l2tp-control, xl2tpd.pid), started anew for each dial since
// xl2tpd reads its configuration once, and driven through its control pipe
// ("c <lac>" dials, "d <lac>" closes the tunnel). It is signalled only
// through the handle on the process it started. Not thread-safe: the
// backend holds one lock around it.
#include <optional>
#include <string>

#include "platform/posix/child_process.h"

namespace zavik::platform::posix {

class Xl2tpd {
 public:
  struct Paths {
    std::string program = "/usr/sbin/xl2tpd";
    std::string runDir = "/run/zavik/dialup";
    int port = 1701;
  };
  explicit Xl2tpd(Paths paths) : paths_(std::move(paths)) {}
  ~Xl2tpd() = default;

  // Writes the configuration (the global port and `lacSection`) and starts
  // xl2tpd with it; one still running is stopped first (its record in
  // *stopped). The record of the new process, or nothing when the file
  // cannot be written or the program cannot start.
  std::optional<StartedProcess> start(const std::string& lacSection, std::optional<StartedProcess>* stopped);
  // One command on the control pipe, without blocking: false while nobody
  // reads it (xl2tpd not yet there, or gone).
  bool command(const std::string& line) const;
  // xl2tpd has ended (or was never started).
  bool exited() const { return !process_.valid() || process_.exited(); }
  pid_t pid() const { return process_.pid(); }
  // Stops it (SIGTERM, 2 s, SIGKILL; reaped) and removes its run files; the
  // record of what was stopped, if anything ran.
  std::optional<StartedProcess> stop();

  std::string controlPath() const { return paths_.runDir + "/l2tp-control"; }
  std::string configPath() const { return paths_.runDir + "/xl2tpd.conf"; }

 private:
  Paths paths_;
  ProcessHandle process_;
  StartedProcess record_;
};

}  // namespace zavik::platform::posix
