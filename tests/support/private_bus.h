#pragma once
// A message bus of the test's own: a private dbus-daemon (the session
// policy: anyone may own any name) on a socket in a temporary folder, for
// the tests of the D-Bus backends and their stand-in services.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/posix/bus_connection.h"

namespace zavik::testing_bus {

using platform::posix::BusConnection;
using std::chrono::steady_clock;
namespace fs = std::filesystem;

// Generous against a loaded machine; a call that blocks has no end at all.
constexpr auto kBound = std::chrono::seconds(10);

inline fs::path makeTempDir() {
  char pattern[] = "/tmp/zavik-bus-XXXXXX";
  if (!mkdtemp(pattern)) return {};
  return pattern;
}

// A private message bus (dbus-daemon with the session policy: anyone may
// own any name; no service started on demand) on a socket in a temporary
// folder.
class PrivateBus {
 public:
  PrivateBus() : dir_(makeTempDir()) {
    const fs::path daemon = "/usr/bin/dbus-daemon";
    if (!fs::exists(daemon)) {
      reason_ = "dbus-daemon is not installed (Debian package dbus-daemon)";
      return;
    }
    socket_ = dir_ / "bus";
    address_ = "unix:path=" + socket_.string();
    // The session policy without the session's service folders: the bus
    // starts no service of the machine's (a keyring, a notification daemon)
    // for a name the test leaves unowned.
    const fs::path config = dir_ / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>" << address_ << "</listen>"
                             "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    pid_ = fork();
    if (pid_ == 0) {
      const std::string configOption = "--config-file=" + config.string();
      // Its notes (a file limit it may not raise) are no test output.
      if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) dup2(quiet, STDERR_FILENO);
      execl(daemon.c_str(), "dbus-daemon", configOption.c_str(), "--nofork", "--nopidfile",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (auto until = steady_clock::now() + kBound; steady_clock::now() < until;) {
      if (BusConnection::open(address_, std::chrono::milliseconds(500))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    reason_ = "dbus-daemon did not come up at " + address_;
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }
  const std::string& skipReason() const { return reason_; }
  const std::string& address() const { return address_; }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_, socket_;
  std::string address_, reason_;
  pid_t pid_ = -1;
};

}  // namespace zavik::testing_bus
