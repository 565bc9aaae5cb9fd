#pragma once
// An exclusive advisory lock (flock) on a small file that exists only to be
// locked, next to the data it guards. The data file itself cannot carry the
// lock: it is replaced by rename, and a lock on the old inode guards nothing.
// The lock goes with the descriptor, so it is released when the object goes
// away and also when its process dies: a killed holder never leaves it held.
// Two FileLocks conflict even inside one process.
#include <chrono>
#include <filesystem>
#include <string>

namespace zavik::platform::posix {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens (creating it with mode 0600 when missing) and locks `file`, waiting
  // at most `timeout` for another holder; zero tries once. False when the lock
  // was not taken; problem() then says why.
  bool acquire(const std::filesystem::path& file, std::chrono::milliseconds timeout);
  bool held() const { return fd_ >= 0; }
  const std::string& problem() const { return problem_; }

 private:
  int fd_ = -1;
  std::string problem_;
};

}  // namespace zavik::platform::posix
