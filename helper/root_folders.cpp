/*
 * Creates and checks a folder path one component at a time, starting from an open descriptor of
 * "/". Each step uses mkdirat and openat relative to the folder already opened and checked, so it
 * never resolves the whole path again. Existing components are accepted as long as they open as
 * real folders. The last component must belong to the effective user and gets the requested mode.
 * The folders above must belong to root or that user, and may be writable by group or others only
 * when sticky.
 */
#include "helper/root_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace zavik::helper {

using platform::posix::UniqueFd;

std::string ensureRootFolder(const std::filesystem::path& dir, mode_t mode) {
  // A path with "." or ".." parts is refused, so each component walked is a real name.
  if (!dir.is_absolute() || dir.lexically_normal() != dir) return "not an absolute, normal path: " + dir.string();
  const uid_t owner = ::geteuid();
  UniqueFd current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) return std::string("cannot open /: ") + std::strerror(errno);
  std::filesystem::path walked = "/";
  std::vector<std::string> parts;
  for (const auto& part : dir.relative_path()) parts.push_back(part.string());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string& name = parts[i];
    walked /= name;
    // EEXIST is accepted: an existing entry is judged by the open and fstat below.
    if (::mkdirat(current.get(), name.c_str(), last ? mode : 0755) != 0 && errno != EEXIST)
      return "cannot make " + walked.string() + ": " + std::strerror(errno);
    // O_NOFOLLOW: a symbolic link in place of the folder is not opened.
    UniqueFd next(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid())
      return walked.string() + (errno == ELOOP || errno == ENOTDIR ? " is not a folder (a symbolic link?)"
                                                                   : std::string(": ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(next.get(), &st) != 0) return "cannot read " + walked.string() + ": " + std::strerror(errno);
    if (last) {
      if (st.st_uid != owner) return walked.string() + " is owned by uid " + std::to_string(st.st_uid) + ", not by root";
      // The mode is compared on all permission bits, setuid, setgid and sticky included, and is
      // set through the open descriptor, not by path.
      if ((st.st_mode & 07777) != mode && ::fchmod(next.get(), mode) != 0)
        return "cannot set the mode of " + walked.string() + ": " + std::strerror(errno);
    } else {
      const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
      if (st.st_uid != 0 && st.st_uid != owner) return walked.string() + " is not owned by root";
      if (othersWrite && (st.st_mode & S_ISVTX) == 0) return walked.string() + " is writable by other users";
    }
    // Replacing current closes the folder above, which is no longer needed.
    current = std::move(next);
  }
  return {};
}

}  // namespace zavik::helper
