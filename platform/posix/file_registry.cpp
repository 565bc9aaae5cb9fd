#include "platform/posix/file_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/registry_file_format.h"
#include "platform/posix/user_dirs.h"

namespace zavik::platform::posix {

namespace {

namespace fs = std::filesystem;

// Closes a descriptor on every path out of a scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting whether the close succeeded (a delayed write error shows here).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FileRegistry::FileRegistry() : FileRegistry(defaultPath()) {}

FileRegistry::FileRegistry(std::filesystem::path file) : file_(std::move(file)) {
  if (file_.empty()) {
    writable_ = false;
    return;
  }
  load();
}

std::filesystem::path FileRegistry::defaultPath() {
  if (const char* explicitFile = std::getenv("ZAVIK_REGISTRY_FILE"); explicitFile && *explicitFile)
    return explicitFile;
  const fs::path config = xdgDirectory("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return {};
  return config / "zavik" / "registry";
}

void FileRegistry::load() {
  Fd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // Missing: an empty registry. Anything else: a store we cannot see, so we must not replace it.
    if (errno != ENOENT) writable_ = false;
    return;
  }
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() + static_cast<std::size_t>(n) > kMaxFileSize) {
      writable_ = false;
      return;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  skipped_ = parseRegistry(text, store_);
}

void FileRegistry::onTempWritten(const std::filesystem::path&) {}

bool FileRegistry::persist(const RegistryStore& next) {
  if (!writable_) return false;
  const std::string text = formatRegistry(next);
  const fs::path dir = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
  if (!ensurePrivateDirectory(dir)) return false;

  std::string temp = (dir / (file_.filename().string() + ".tmp.XXXXXX")).string();
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  const bool written = ::fchmod(fd.get(), 0600) == 0 && writeAll(fd.get(), text) && ::fsync(fd.get()) == 0;
  if (!fd.close() || !written) {
    ::unlink(temp.c_str());
    return false;
  }
  onTempWritten(temp);
  if (::rename(temp.c_str(), file_.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable. Its failure is not reported: the new file
  // is already the one every reader sees, so the change has happened.
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.get() >= 0) ::fsync(dirFd.get());
  return true;
}

bool FileRegistry::commit(RegistryStore next) {
  if (!persist(next)) return false;
  store_ = std::move(next);
  return true;
}

bool FileRegistry::keyExists(Hive hive, std::string_view path) const { return store_.keyExists(hive, path); }

bool FileRegistry::createKey(Hive hive, std::string_view path) {
  if (store_.keyExists(hive, path)) return true;
  RegistryStore next = store_;
  return next.createKey(hive, path) && commit(std::move(next));
}

std::optional<RegValue> FileRegistry::readValue(Hive hive, std::string_view path,
                                                std::string_view name) const {
  return store_.readValue(hive, path, name);
}

bool FileRegistry::writeValue(Hive hive, std::string_view path, std::string_view name,
                              const RegValue& value) {
  RegistryStore next = store_;
  return next.writeValue(hive, path, name, value) && commit(std::move(next));
}

bool FileRegistry::deleteValue(Hive hive, std::string_view path, std::string_view name) {
  RegistryStore next = store_;
  return next.deleteValue(hive, path, name) && commit(std::move(next));
}

}  // namespace zavik::platform::posix
