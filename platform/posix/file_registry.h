#pragma once
// Registry backed by one file holding both hives (format in
// registry_file_format.h). The file holds the remembered password, so it is
// created with mode 0600 in a directory made with 0700.
//
// Several clients may use one store at once. Each change is made under an
// exclusive lock (FileLock on "<store>.lock" beside the store, held only
// while changing) and starts from the store as it is on disk at that moment:
// the file is read again, this one change is applied, and the result goes to
// a temporary file "<store>.tmp.XXXXXX" in the same directory, which is
// flushed and renamed over the store. So a crash leaves either the old or the
// new file, never a half-written one, and no value another process wrote is
// lost. Before each read the registry compares the file's identity (inode,
// size, times: one lstat) with the version it holds and reads it again when
// another process has replaced it. It keeps that version open, so its inode
// cannot be reused by a newer file and mistaken for it. A lock held by someone else for longer
// than the lock time-out fails the change rather than blocking the caller.
// Every change that succeeds is on disk before the call returns; one that
// fails returns false and leaves the store on disk as it was.
//
// A damaged store is never dropped silently. Lines that cannot be read are
// skipped (and logged) at load; before the first change that would replace
// such a file, it is kept as "<store>.damaged-YYYYMMDD-HHMMSS" (local time;
// a hard link to the very file, or a copy where links are not possible)
// and that is logged. If it cannot be kept, the change is refused.
//
// Anything at the path that is not a regular file (FIFO, socket, device,
// directory, symbolic link) is refused without ever blocking on it, and so
// is a store that cannot be read (no permission, larger than kMaxFileSize):
// the registry then keeps what it last read (nothing at start), refuses
// every change so a store it never saw is not replaced, and logs why.
//
// Temporary files left by a writer that was killed (each a full copy of the
// store, saved password included) are removed at start: only regular files
// named like the store's own temporaries, and only while holding the lock,
// so the file of a writer still at work is never touched.
//
// Diagnostics go to the optional platform::Log ("registry"); they name
// files and counts, never keys or values. Not thread-safe: one thread uses
// an instance (the client's GUI thread).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/log.h"
#include "platform/posix/unique_fd.h"
#include "platform/registry_store.h"

namespace zavik::platform::posix {

class FileRegistry : public Registry {
 public:
  static constexpr std::size_t kMaxFileSize = 64u << 20;
  static constexpr std::chrono::milliseconds kDefaultLockTimeout{3000};

  // The store at defaultPath(). A null log means no diagnostics.
  explicit FileRegistry(Log* log = nullptr);
  explicit FileRegistry(std::filesystem::path file, Log* log = nullptr);
  ~FileRegistry() override = default;
  FileRegistry(const FileRegistry&) = delete;
  FileRegistry& operator=(const FileRegistry&) = delete;

  // $ZAVIK_REGISTRY_FILE when set, else $XDG_CONFIG_HOME/zavik/registry
  // (an unset or relative XDG_CONFIG_HOME means ~/.config). Empty when no
  // home directory can be found; such a registry refuses every change.
  static std::filesystem::path defaultPath();

  const std::filesystem::path& file() const { return file_; }
  // The file whose lock guards every change: "<store>.lock".
  std::filesystem::path lockFile() const;
  // How long a change waits for another process's lock before it fails.
  void setLockTimeout(std::chrono::milliseconds timeout) { lockTimeout_ = timeout; }

  // False when the store, as last looked at, exists but cannot be read (changes refused).
  bool writable() const;
  // Lines skipped as malformed in the version of the file last read.
  std::size_t skippedLines() const;
  // The current contents, e.g. to list them.
  const RegistryStore& contents() const;

  bool keyExists(Hive hive, std::string_view path) const override;
  bool createKey(Hive hive, std::string_view path) override;
  std::optional<RegValue> readValue(Hive hive, std::string_view path,
                                    std::string_view name) const override;
  bool writeValue(Hive hive, std::string_view path, std::string_view name,
                  const RegValue& value) override;
  bool deleteValue(Hive hive, std::string_view path, std::string_view name) override;

 protected:
  // Runs once the new contents are flushed to the temporary file `temp` and
  // before it replaces the store. Does nothing; tests override it to stop
  // (or kill) the process at that point.
  virtual void onTempWritten(const std::filesystem::path& temp);

 private:
  // Which version of the file a reader holds: replacing the file changes
  // its inode, rewriting it in place its size or times.
  struct FileStamp {
    enum class Kind { Unknown, Missing, Unreadable, Present };
    Kind kind = Kind::Unknown;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  // The store as read from disk once.
  struct DiskState {
    enum class Outcome { Loaded, Missing, Refused };
    Outcome outcome = Outcome::Missing;
    RegistryStore store;
    std::size_t skipped = 0;
    std::string damagedText;  // the raw file, kept only when lines were skipped
    std::string problem;      // why it was refused
    FileStamp stamp;
    UniqueFd opened;          // the version read, when Loaded
  };

  static FileStamp stampOf(const std::filesystem::path& file);
  static FileStamp stampOf(int fd);
  DiskState readDisk() const;
  // Makes what was read the registry's view (a refused read keeps the old contents).
  void adopt(DiskState state) const;
  // Reads the file again when another process has replaced it since.
  void refresh() const;

  template <typename Change>
  bool change(Change&& apply);
  bool keepDamagedCopy(const DiskState& current);
  bool persist(const RegistryStore& next);
  void removeStaleTempFiles();
  void logWarning(const std::string& text) const;

  std::filesystem::path file_;
  Log* log_ = nullptr;
  std::chrono::milliseconds lockTimeout_ = kDefaultLockTimeout;
  // The view of the file as last read; reads refresh it, hence mutable.
  mutable RegistryStore store_;
  mutable FileStamp stamp_;
  mutable UniqueFd held_;  // keeps the inode of stamp_ from being reused
  mutable bool writable_ = true;
  mutable std::size_t skipped_ = 0;
};

}  // namespace zavik::platform::posix
