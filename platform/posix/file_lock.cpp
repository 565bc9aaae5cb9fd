#include "platform/posix/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace zavik::platform::posix {

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

bool FileLock::acquire(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
  if (fd_ >= 0) return true;
  // Never follow a link or block on a FIFO someone left at the lock's name.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    problem_ = "cannot open the lock file: " + std::string(std::strerror(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    problem_ = "the lock file is not a regular file";
    return false;
  }
  // Polled rather than a blocking flock, so a holder that hangs costs the
  // caller at most `timeout`. Waits start short: most holders finish fast.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      problem_.clear();
      return true;
    }
    const int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      ::close(fd);
      problem_ = "cannot lock: " + std::string(std::strerror(error));
      return false;
    }
    const auto now = Clock::now();
    if (error == EWOULDBLOCK && now >= deadline) break;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  ::close(fd);
  problem_ = "another process holds the lock";
  return false;
}

}  // namespace zavik::platform::posix
