/*
 * Formats each entry into one line outside the lock, then under mutex_ opens the file lazily,
 * rotates it when the line would push it past maxBytes_, and appends it. size_ starts from the
 * file's length at open and grows by the bytes written, so rotation counts earlier sessions too.
 * Any failure drops the entry and leaves fd_ closed, so the next write tries to open again.
 */
#include "platform/posix/file_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/posix/user_dirs.h"

namespace zavik::platform::posix {

namespace fs = std::filesystem;

namespace {

std::string timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // The sub-second part of the epoch time in milliseconds: for 1700000000123 ms this gives 123.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  ::localtime_r(&t, &local);
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
  return buf;
}

// One entry is one line: line breaks inside a text would forge entries.
void appendOneLine(std::string& out, std::string_view text) {
  for (char c : text) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
}

}  // namespace

FileLog::FileLog(fs::path file, std::uintmax_t maxBytes) : file_(std::move(file)), maxBytes_(maxBytes) {}

FileLog::~FileLog() {
  if (fd_ >= 0) ::close(fd_);
}

fs::path FileLog::defaultPath() {
  if (const char* explicitFile = std::getenv("ZAVIK_LOG_FILE"); explicitFile && *explicitFile) return explicitFile;
  const fs::path state = xdgDirectory("XDG_STATE_HOME", ".local/state");
  return state.empty() ? fs::path() : state / "zavik" / "client.log";
}

bool FileLog::openLocked() {
  if (fd_ >= 0) return true;
  if (file_.empty() || !ensurePrivateDirectory(file_.parent_path())) return false;
  // O_APPEND keeps every write at the end of the file; O_NONBLOCK stops a FIFO at the path from
  // stalling the open, and fstat then refuses it.
  fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  size_ = static_cast<std::uintmax_t>(st.st_size);
  return true;
}

void FileLog::rotateLocked() {
  ::close(fd_);
  fd_ = -1;
  fs::path older = file_;
  older += ".1";
  ::rename(file_.c_str(), older.c_str());
}

void FileLog::write(LogLevel level, std::string_view subsystem, std::string_view text) {
  std::string line = timestamp();
  line += ' ';
  std::string_view name = logLevelName(level);
  line += name;
  // Pads the level to eight columns: "error" (5 letters) gets 3 spaces; a name of 8 or more gets
  // one.
  line.append(name.size() < 8 ? 8 - name.size() : 1, ' ');
  line += '[';
  appendOneLine(line, subsystem);
  line += "] ";
  appendOneLine(line, text);
  line += '\n';

  std::lock_guard lock(mutex_);
  if (!openLocked()) return;
  // size_ > 0 keeps a line longer than maxBytes_ from rotating an empty file. With 1 MiB (1048576)
  // and size_ 1048500, a 100-byte line rotates first.
  if (size_ > 0 && size_ + line.size() > maxBytes_) {
    rotateLocked();
    if (!openLocked()) return;
  }
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    // Partial writes continue from `done`; another error drops the rest without counting it in
    // size_.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
  size_ += done;
}

}  // namespace zavik::platform::posix
