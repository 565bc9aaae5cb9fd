#pragma once
// Whole writes and folder syncs for the files the client and the helper
// replace or append to (registry, journals, resolv.conf).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "platform/posix/unique_fd.h"

namespace zavik::platform::posix {

// Writes every byte, going on after a signal; false on an error or a write
// that wrote nothing (a full disk never loops).
inline bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Makes a rename or a new file in the folder durable (best effort).
inline void syncFolder(const std::filesystem::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace zavik::platform::posix
