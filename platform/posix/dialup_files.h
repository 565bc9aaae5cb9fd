#pragma once
// The files the Linux dial-up backend reads and writes: small files read
// whole (with a limit), its root-only folders and files (0700, 0600,
// written atomically), interface counters, and pppd's pid files
// (<dir>/ppp-<link>.pid: the pid on the first line, the interface on the
// second).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zavik::platform::posix {

// The file's bytes (at most about `limit`); nothing when it cannot be
// read, with errno in *err.
std::optional<std::string> readSmallFile(const std::string& path, int* err = nullptr, std::size_t limit = 1 << 20);
// Line `index` (0 first) of a text, without its line end; empty past the end.
std::string lineOf(std::string_view text, std::size_t index);
// A decimal counter at the start of a file (sysfs statistics).
std::optional<std::uint64_t> readCounter(const std::string& path);

// mkdir -p, the folders above 0755 and the folder itself 0700.
bool makePrivateDir(const std::string& dir);
// Writes `text` to `path` atomically (a temporary file beside it, synced,
// renamed over it), mode 0600.
bool writePrivateFile(const std::string& path, std::string_view text);

struct PppdPidFile {
  pid_t pid = -1;
  std::string interfaceName;  // empty until pppd has named its unit
};
std::string pppdPidFilePath(const std::string& dir, const std::string& link);
std::optional<PppdPidFile> readPppdPidFile(const std::string& path);
// Removes the pid file when it still names `pid` (a killed pppd cannot).
void removePppdPidFileOf(const std::string& path, pid_t pid);

}  // namespace zavik::platform::posix
