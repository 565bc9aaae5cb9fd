#pragma once
// The keyring tests' desktop: one private session bus for the test program
// (GLib keeps its session-bus connection for the life of the process), and
// on it, in turn, GNOME Keyring unlocked in a home of its own or a
// stand-in Secret Service.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/private_bus.h"

namespace zavik::testing_bus {

// The test program's session bus; DBUS_SESSION_BUS_ADDRESS names it.
inline PrivateBus& sessionBus() {
  static PrivateBus bus;
  static const bool named = [] {
    if (bus.skipReason().empty()) setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    return true;
  }();
  (void)named;
  return bus;
}

inline bool nameOwned(const std::string& name) {
  auto connection = BusConnection::open(sessionBus().address(), std::chrono::seconds(2));
  return connection && platform::posix::busNameHasOwner(*connection, name, std::chrono::seconds(2));
}

// gnome-keyring-daemon's Secret Service on the session bus, its login
// keyring made and unlocked with a password given on its standard input.
class GnomeKeyring {
 public:
  GnomeKeyring() : home_(makeTempDir()) {
    const fs::path daemon = "/usr/bin/gnome-keyring-daemon";
    if (!fs::exists(daemon)) {
      reason_ = "gnome-keyring-daemon is not installed (Debian package gnome-keyring)";
      return;
    }
    fs::create_directories(home_ / "run");
    fs::permissions(home_ / "run", fs::perms::owner_all);
    int input[2];
    if (pipe(input) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], STDIN_FILENO);
      close(input[0]);
      close(input[1]);
      if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
      }
      setenv("HOME", home_.c_str(), 1);
      setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
      execl(daemon.c_str(), "gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    const std::string password = "k3yring-unlock";
    (void)!write(input[1], password.data(), password.size());
    close(input[1]);
    for (auto until = steady_clock::now() + kBound; steady_clock::now() < until;) {
      if (nameOwned("org.freedesktop.secrets")) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    reason_ = "gnome-keyring-daemon did not take org.freedesktop.secrets";
  }
  ~GnomeKeyring() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    // Its name is gone before the next test looks.
    for (auto until = steady_clock::now() + kBound; steady_clock::now() < until;) {
      if (!nameOwned("org.freedesktop.secrets")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fs::remove_all(home_);
  }
  GnomeKeyring(const GnomeKeyring&) = delete;
  GnomeKeyring& operator=(const GnomeKeyring&) = delete;
  const std::string& skipReason() const { return reason_; }
  // Its keyring files (the secrets are stored encrypted there).
  fs::path keyrings() const { return home_ / "data" / "keyrings"; }

 private:
  fs::path home_;
  std::string reason_;
  pid_t pid_ = -1;
};

}  // namespace zavik::testing_bus
