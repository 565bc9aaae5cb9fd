/*
 * Runs a private xl2tpd from a generated configuration and drives it through its control pipe.
 * start writes the file, stops any earlier child and spawns a new one; command writes single lines
 * to the pipe; stop ends the child and deletes the run files. process_ and record_ carry the
 * current child from start to command and stop.
 */
#include "platform/posix/xl2tpd_control.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/posix/dialup_files.h"
#include "platform/posix/unique_fd.h"

namespace zavik::platform::posix {

std::optional<StartedProcess> Xl2tpd::start(const std::string& lacSection, std::optional<StartedProcess>* stopped) {
  if (!makePrivateDir(paths_.runDir)) return std::nullopt;
  const std::string text = "[global]\nport = " + std::to_string(paths_.port) + "\n\n" + lacSection;
  if (!writePrivateFile(configPath(), text)) return std::nullopt;
  if (process_.valid()) {
    auto old = record_;
    stopChild(process_, 2000);
    if (stopped) *stopped = old;
  }
  ::unlink(controlPath().c_str());
  const pid_t pid =
      spawnClean({paths_.program, "-D", "-c", configPath(), "-C", controlPath(), "-p", paths_.runDir + "/xl2tpd.pid"}, -1);
  if (pid < 0) return std::nullopt;
  // Our child until it is reaped: the handle names it, whatever happens.
  process_ = ProcessHandle::open(pid);
  // A start time that cannot be read is recorded as 0.
  record_ = {pid, processStartTime(pid).value_or(0), "xl2tpd"};
  return record_;
}

bool Xl2tpd::command(const std::string& command) const {
  // With O_NONBLOCK, opening a FIFO for writing fails at once (ENXIO) when no reader has it open,
  // instead of waiting.
  UniqueFd fd(::open(controlPath().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return false;
  const std::string line = command + "\n";
  // xl2tpd may close the pipe in between: SIGPIPE is held back for this
  // thread and taken off again, so it never ends the program.
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  const bool written = ::write(fd.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // A write that met EPIPE left SIGPIPE pending; the zero-timeout sigtimedwait takes it, so
  // restoring the mask cannot deliver it.
  if (!written && errno == EPIPE) {
    const timespec none{0, 0};
    ::sigtimedwait(&pipeSignal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return written;
}

std::optional<StartedProcess> Xl2tpd::stop() {
  std::optional<StartedProcess> stopped;
  if (process_.valid()) {
    stopped = record_;
    stopChild(process_, 2000);
  }
  ::unlink(controlPath().c_str());
  ::unlink(configPath().c_str());
  return stopped;
}

}  // namespace zavik::platform::posix
