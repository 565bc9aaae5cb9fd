/*
 * Serves reads from the in-memory store_, which refresh() reloads whenever one lstat of the store
 * gives a stamp different from the one last adopted. Every change goes through change(): it takes
 * the FileLock on "<store>.lock", rereads the file with readDisk(), applies one edit, keeps a
 * damaged copy when lines were skipped, and persist() writes a temporary file and renames it over
 * the store. adopt() is the single place where a DiskState becomes the held contents, stamp and
 * open descriptor. Construction clears stale temporaries first, then loads the file.
 */
#include "platform/posix/file_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/posix/fd_io.h"
#include "platform/posix/file_lock.h"
#include "platform/posix/registry_file_format.h"
#include "platform/posix/user_dirs.h"

namespace zavik::platform::posix {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSubsystem = "registry";
constexpr std::string_view kTempInfix = ".tmp.";
// mkostemp replaces exactly six trailing X characters, so the suffix has this fixed length.
constexpr std::size_t kTempSuffixLength = 6;  // mkostemp's XXXXXX

using Fd = UniqueFd;


std::string errorText(int error) { return std::strerror(error); }

std::string describeNonRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  if (S_ISLNK(mode)) return "is a symbolic link";
  return "is not a regular file";
}

// A bare name such as "registry" has no parent, so "." keeps listing, mkostemp and the directory
// fsync in the current directory.
fs::path directoryOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// "<store>.tmp.XXXXXX" with mkostemp's letters and digits: the store's own temporaries only.
bool isTempName(std::string_view name, std::string_view storeName) {
  // For store "registry" (8 characters) a temporary is 8 + 5 + 6 = 19 characters, like
  // "registry.tmp.a1B2c3".
  if (name.size() != storeName.size() + kTempInfix.size() + kTempSuffixLength) return false;
  if (name.substr(0, storeName.size()) != storeName) return false;
  if (name.substr(storeName.size(), kTempInfix.size()) != kTempInfix) return false;
  for (char c : name.substr(name.size() - kTempSuffixLength))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// An unopenable directory yields an empty list, which removeStaleTempFiles treats as nothing to
// clean.
std::vector<std::string> tempFilesIn(const fs::path& dir, const std::string& storeName) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (const dirent* entry = ::readdir(d))
    if (isTempName(entry->d_name, storeName)) out.emplace_back(entry->d_name);
  ::closedir(d);
  return out;
}

// Local time as YYYYMMDD-HHMMSS, for the names of kept damaged files.
std::string fileTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

}  // namespace

FileRegistry::FileRegistry(Log* log) : FileRegistry(defaultPath(), log) {}

FileRegistry::FileRegistry(std::filesystem::path file, Log* log) : file_(std::move(file)), log_(log) {
  // An empty path comes from defaultPath() with no home directory; refresh() and change() also
  // return early on it.
  if (file_.empty()) {
    writable_ = false;
    logWarning("no home directory: settings are not saved");
    return;
  }
  // Cleanup runs before the first read, both under the same constructor call.
  removeStaleTempFiles();
  refresh();
}

std::filesystem::path FileRegistry::defaultPath() {
  if (const char* explicitFile = std::getenv("ZAVIK_REGISTRY_FILE"); explicitFile && *explicitFile)
    return explicitFile;
  const fs::path config = xdgDirectory("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return {};
  return config / "zavik" / "registry";
}

std::filesystem::path FileRegistry::lockFile() const {
  fs::path lock = file_;
  lock += ".lock";
  return lock;
}

void FileRegistry::logWarning(const std::string& text) const {
  if (log_) log_->warning(kSubsystem, text);
}

namespace {

// tv_sec 2 and tv_nsec 5 give 2000000005.
std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

template <typename Stamp>
Stamp presentStamp(const struct stat& st) {
  Stamp stamp;
  stamp.kind = Stamp::Kind::Present;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modifiedNs = nanoseconds(st.st_mtim);
  stamp.changedNs = nanoseconds(st.st_ctim);
  return stamp;
}

}  // namespace

FileRegistry::FileStamp FileRegistry::stampOf(const std::filesystem::path& file) {
  struct stat st {};
  // lstat rather than stat, so a symbolic link is stamped as itself, matching the O_NOFOLLOW open
  // in readDisk.
  if (::lstat(file.c_str(), &st) == 0) return presentStamp<FileStamp>(st);
  FileStamp stamp;
  // Any error but ENOENT (EACCES on the directory, say) gives Unreadable, which differs from every
  // Present or Missing stamp, so a change back is noticed.
  stamp.kind = errno == ENOENT ? FileStamp::Kind::Missing : FileStamp::Kind::Unreadable;
  return stamp;
}

FileRegistry::FileStamp FileRegistry::stampOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0) return presentStamp<FileStamp>(st);
  return {};  // Unknown: read again next time
}

FileRegistry::DiskState FileRegistry::readDisk() const {
  DiskState state;
  state.stamp = stampOf(file_);
  // Non-blocking, so a FIFO or device at the path cannot stall start-up;
  // no link following, so what is read is what a rename would replace.
  Fd fd(::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ENOENT) {
      state.stamp.kind = FileStamp::Kind::Missing;
      return state;
    }
    state.outcome = DiskState::Outcome::Refused;
    struct stat st {};
    // open refuses a link with O_NOFOLLOW and a socket outright; lstat tells these apart from a
    // plain open error.
    if (::lstat(file_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      state.problem = describeNonRegular(st.st_mode);  // a socket or a link, refused by open
    else
      state.problem = "cannot be opened: " + errorText(error);
    return state;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    state.outcome = DiskState::Outcome::Refused;
    state.problem = "cannot be examined: " + errorText(errno);
    return state;
  }
  if (!S_ISREG(st.st_mode)) {
    state.outcome = DiskState::Outcome::Refused;
    state.problem = describeNonRegular(st.st_mode);
    return state;
  }
  // Used twice: for the size fstat reports and for a file that grows while it is read.
  const auto tooLarge = [&] {
    state.outcome = DiskState::Outcome::Refused;
    state.problem = "is larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
  };
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) {
    tooLarge();
    return state;
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  std::vector<char> buffer(1u << 16);
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      state.outcome = DiskState::Outcome::Refused;
      state.problem = "cannot be read: " + errorText(errno);
      return state;
    }
    if (n == 0) break;
    // Bounds memory by the bytes actually read, not by st_size, which may be stale.
    if (text.size() + static_cast<std::size_t>(n) > kMaxFileSize) {
      tooLarge();
      return state;
    }
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  state.outcome = DiskState::Outcome::Loaded;
  // Stamped from the open descriptor after reading, so the stamp describes the inode read rather
  // than the one lstat saw before the open.
  state.stamp = stampOf(fd.get());
  state.opened = std::move(fd);
  state.skipped = parseRegistry(text, state.store);
  // The raw bytes are kept only here, for keepDamagedCopy's fallback copy.
  if (state.skipped > 0) state.damagedText = std::move(text);
  return state;
}

void FileRegistry::adopt(DiskState state) const {
  // Stamp and descriptor are replaced even when Refused, so refresh() does not reread an unchanged
  // refused file on every call.
  stamp_ = state.stamp;
  held_ = std::move(state.opened);
  switch (state.outcome) {
    case DiskState::Outcome::Loaded:
      if (state.skipped > 0)
        logWarning(file_.string() + ": " + std::to_string(state.skipped) +
                   " unreadable lines skipped; the file is kept as a dated copy before the next change");
      store_ = std::move(state.store);
      skipped_ = state.skipped;
      writable_ = true;
      break;
    case DiskState::Outcome::Missing:
      store_.clear();
      skipped_ = 0;
      writable_ = true;
      break;
    case DiskState::Outcome::Refused:
      // Refused keeps store_ and skipped_ from the last good read.
      if (log_) log_->error(kSubsystem, file_.string() + " " + state.problem + ": settings are not saved");
      writable_ = false;
      break;
  }
}

void FileRegistry::refresh() const {
  if (file_.empty()) return;
  const FileStamp now = stampOf(file_);
  if (now == stamp_) return;  // never true for Unknown: stampOf always finds out
  adopt(readDisk());
}

bool FileRegistry::writable() const {
  refresh();
  return writable_;
}

std::size_t FileRegistry::skippedLines() const {
  refresh();
  return skipped_;
}

const RegistryStore& FileRegistry::contents() const {
  refresh();
  return store_;
}

void FileRegistry::removeStaleTempFiles() {
  const fs::path dir = directoryOf(file_);
  const std::string storeName = file_.filename().string();
  // Checked without the lock first, so a normal start never creates the lock file.
  if (tempFilesIn(dir, storeName).empty()) return;  // the usual case: no lock file needed
  // Under the lock no writer is at work, so every temporary file left is stale.
  FileLock lock;
  // A zero timeout tries the lock once.
  if (!lock.acquire(lockFile(), std::chrono::milliseconds(0))) return;  // a writer is busy: next start
  std::size_t removed = 0;
  for (const std::string& name : tempFilesIn(dir, storeName)) {
    const fs::path path = dir / name;
    struct stat st {};
    // Only regular files are unlinked; a link or directory with a matching name is left.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  if (removed > 0 && log_)
    log_->info(kSubsystem, "removed " + std::to_string(removed) + " temporary files left by an interrupted write in " +
                               dir.string());
}

void FileRegistry::onTempWritten(const std::filesystem::path&) {}

bool FileRegistry::keepDamagedCopy(const DiskState& current) {
  const std::string base = file_.string() + ".damaged-" + fileTimestamp();
  // Tries base, base-2, and so on up to base-100; each EEXIST moves to the next name.
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    // Under the lock no writer has replaced the file since readDisk, so the link names exactly the
    // bytes that were read.
    if (::link(file_.c_str(), name.c_str()) != 0) {
      if (errno == EEXIST) continue;
      // No hard links here (some file systems): a private copy of the bytes read.
      Fd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (fd.get() < 0) {
        if (errno == EEXIST) continue;
        break;
      }
      // Any failure in writing, flushing or closing removes the partial copy and refuses the
      // change.
      if (!writeAll(fd.get(), current.damagedText) || ::fsync(fd.get()) != 0 || !fd.close()) {
        ::unlink(name.c_str());  // ours, half written
        break;
      }
    }
    // Reached after a successful link or a complete copy.
    logWarning(file_.string() + " had " + std::to_string(current.skipped) + " unreadable lines; kept it as " + name);
    return true;
  }
  if (log_) log_->error(kSubsystem, "cannot keep a copy of the damaged " + file_.string() + ": change refused");
  return false;
}

bool FileRegistry::persist(const RegistryStore& next) {
  const std::string text = formatRegistry(next);
  // kMaxFileSize is 64 << 20, so the message says "64 MiB".
  if (text.size() > kMaxFileSize) {
    logWarning(file_.string() + " would grow past " + std::to_string(kMaxFileSize >> 20) + " MiB: change not saved");
    return false;  // no reader would load it, this one included
  }
  const fs::path dir = directoryOf(file_);
  const auto fail = [&](const std::string& temp) {
    // errno is saved before unlink and logging can change it.
    const int error = errno;
    if (!temp.empty()) ::unlink(temp.c_str());
    logWarning("cannot write " + file_.string() + ": " + errorText(error) + ": change not saved");
    return false;
  };
  // The temporary lives in the store's directory, so the rename stays within one file system.
  std::string temp = (dir / (file_.filename().string() + std::string(kTempInfix) + "XXXXXX")).string();
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return fail({});
  // fsync before the rename, so the new contents are on disk before they become visible.
  const bool written = ::fchmod(fd.get(), 0600) == 0 && writeAll(fd.get(), text) && ::fsync(fd.get()) == 0;
  if (!written || !fd.close()) return fail(temp);
  onTempWritten(temp);
  if (::rename(temp.c_str(), file_.c_str()) != 0) return fail(temp);
  // Make the rename itself durable. Its failure is not reported: the new file
  // is already the one every reader sees, so the change has happened.
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) ::fsync(dirFd.get());
  return true;
}

// Applies one change to the store as it is on disk now, under the lock.
// `apply` returns whether the change is valid and whether it alters anything.
template <typename Change>
bool FileRegistry::change(Change&& apply) {
  if (file_.empty()) return false;
  if (!ensurePrivateDirectory(directoryOf(file_))) {
    logWarning("cannot create the folder of " + file_.string() + ": change not saved");
    return false;
  }
  FileLock lock;
  if (!lock.acquire(lockFile(), lockTimeout_)) {
    logWarning(file_.string() + ": " + lock.problem() + ": change not saved");
    return false;
  }
  DiskState current = readDisk();
  if (current.outcome == DiskState::Outcome::Refused) {
    adopt(std::move(current));
    return false;
  }
  // apply returns (valid, altered).
  const auto [valid, altered] = apply(current.store);
  if (!valid || !altered) {
    adopt(std::move(current));  // nothing to write; the view is now up to date
    // A valid change that alters nothing returns true without writing, such as createKey on a key
    // that is already on disk.
    return valid;
  }
  if (current.skipped > 0 && !keepDamagedCopy(current)) {
    // An Unknown stamp never equals what lstat returns, so the next use rereads.
    stamp_ = {};  // read again before the next use: what is held may be stale
    return false;
  }
  if (!persist(current.store)) {
    stamp_ = {};
    return false;
  }
  // The file just written was formatted from current.store, so it has no skipped lines.
  current.skipped = 0;
  current.damagedText.clear();
  // Still under the lock, so this is the file just written.
  current.opened = Fd(::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  current.stamp = current.opened.valid() ? stampOf(current.opened.get()) : FileStamp{};
  current.outcome = DiskState::Outcome::Loaded;
  adopt(std::move(current));
  return true;
}

bool FileRegistry::keyExists(Hive hive, std::string_view path) const {
  refresh();
  return store_.keyExists(hive, path);
}

bool FileRegistry::createKey(Hive hive, std::string_view path) {
  // Fast path without the lock; change() checks again on disk, since the held view may be stale.
  if (keyExists(hive, path)) return true;
  return change([&](RegistryStore& store) {
    const bool existed = store.keyExists(hive, path);
    // An existing key is valid but unaltered, so nothing is written.
    return std::pair{existed || store.createKey(hive, path), !existed};
  });
}

std::optional<RegValue> FileRegistry::readValue(Hive hive, std::string_view path,
                                                std::string_view name) const {
  refresh();
  return store_.readValue(hive, path, name);
}

bool FileRegistry::writeValue(Hive hive, std::string_view path, std::string_view name,
                              const RegValue& value) {
  return change([&](RegistryStore& store) {
    const bool ok = store.writeValue(hive, path, name, value);
    // A successful write always rewrites the file, even when the stored value was already the
    // same.
    return std::pair{ok, ok};
  });
}

bool FileRegistry::deleteValue(Hive hive, std::string_view path, std::string_view name) {
  return change([&](RegistryStore& store) {
    // A deleteValue returning false makes the call false without writing.
    const bool ok = store.deleteValue(hive, path, name);
    return std::pair{ok, ok};
  });
}

}  // namespace zavik::platform::posix
