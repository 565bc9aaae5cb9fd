/*
 * Gives the dial-up backend its small file helpers. Reads are chunked and stop near a size limit,
 * and lineOf picks one line from the text; the counter and pppd pid-file readers parse on top of
 * these two. Folders are created 0700 at the end of the path and files 0600, and a file is written
 * to a temporary beside it before being renamed over it.
 */
#include "platform/posix/dialup_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/unique_fd.h"

namespace zavik::platform::posix {

std::optional<std::string> readSmallFile(const std::string& path, int* err, std::size_t limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (err) *err = errno;
    return std::nullopt;
  }
  std::string text;
  char chunk[4096];
  for (;;) {
    // Reads in 4096-byte chunks until end of file, retrying any read cut short by a signal.
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (err) *err = errno;
      return std::nullopt;
    }
    // The limit is checked before appending, so the text can pass it by up to one chunk: with
    // limit 64, a 100-byte file is read whole.
    if (n == 0 || text.size() >= limit) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

std::string lineOf(std::string_view text, std::size_t index) {
  for (std::size_t i = 0; i < index; ++i) {
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return {};
    text.remove_prefix(nl + 1);
  }
  return std::string(text.substr(0, text.find('\n')));
}

std::optional<std::uint64_t> readCounter(const std::string& path) {
  auto text = readSmallFile(path, nullptr, 64);
  if (!text) return std::nullopt;
  std::uint64_t v = 0;
  bool any = false;
  for (char c : *text) {
    // Digits are read up to the first non-digit, so "1234\n" gives 1234; a file that does not
    // start with a digit gives nothing.
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    any = true;
  }
  return any ? std::optional(v) : std::nullopt;
}

bool makePrivateDir(const std::string& dir) {
  // Each prefix ending just before a slash, then the whole path, is created in turn: for "/a/b"
  // that is "/a", then "/a/b". A folder that already exists is not an error.
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i != dir.size() && dir[i] != '/') continue;
    const std::string part = dir.substr(0, i);
    const mode_t mode = i == dir.size() ? 0700 : 0755;
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  // The final chmod sets 0700 even when the folder already existed or the umask narrowed mkdir's
  // mode.
  return ::chmod(dir.c_str(), 0700) == 0;
}

bool writePrivateFile(const std::string& path, std::string_view text) {
  const std::size_t slash = path.rfind('/');
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the temporary file lands in the
  // current folder.
  std::string tmp = path.substr(0, slash + 1) + ".tmp-XXXXXX";
  UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  bool ok = ::fchmod(fd.get(), 0600) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // Short-circuiting keeps the order: the data is synced, then the file closed, then renamed. The
  // target is replaced only after every earlier step succeeded.
  ok = ok && ::fsync(fd.get()) == 0 && fd.close() && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

std::string pppdPidFilePath(const std::string& dir, const std::string& link) { return dir + "/ppp-" + link + ".pid"; }

std::optional<PppdPidFile> readPppdPidFile(const std::string& path) {
  const auto text = readSmallFile(path, nullptr, 4096);
  if (!text) return std::nullopt;
  const std::string first = lineOf(*text, 0);
  // At most nine digits keeps the value below 10^9, so building it in pid_t cannot overflow.
  if (first.empty() || first.size() > 9) return std::nullopt;
  pid_t pid = 0;
  for (char c : first) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0) return std::nullopt;
  return PppdPidFile{pid, lineOf(*text, 1)};
}

void removePppdPidFileOf(const std::string& path, pid_t pid) {
  const auto file = readPppdPidFile(path);
  // The pid is read again first, so a file that another pppd has since rewritten with its own pid
  // is left alone.
  if (file && file->pid == pid) ::unlink(path.c_str());
}

}  // namespace zavik::platform::posix
