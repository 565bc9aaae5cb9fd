#pragma once
// The client's diagnostic log on disk: one line per entry,
//   2026-12-12 19:42:50.123 error   [login] server check failed: ...
// appended to a file in the user's state folder. When the file passes
// maxBytes it is renamed to "<file>.1" (replacing the older one) and a new
// file is started, so the log never holds more than about twice maxBytes.
// Thread-safe. A log that cannot be written drops its entries: diagnostics
// never stop the client.
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "platform/log.h"

namespace zavik::platform::posix {

class FileLog : public Log {
 public:
  static constexpr std::uintmax_t kDefaultMaxBytes = 1u << 20;

  explicit FileLog(std::filesystem::path file, std::uintmax_t maxBytes = kDefaultMaxBytes);
  ~FileLog() override;
  FileLog(const FileLog&) = delete;
  FileLog& operator=(const FileLog&) = delete;

  // $ZAVIK_LOG_FILE when set, else $XDG_STATE_HOME/zavik/client.log (an unset
  // or relative XDG_STATE_HOME means ~/.local/state). Empty when no home
  // directory can be found; such a log writes nothing.
  static std::filesystem::path defaultPath();

  const std::filesystem::path& file() const { return file_; }

  void write(LogLevel level, std::string_view subsystem, std::string_view text) override;

 private:
  bool openLocked();
  void rotateLocked();

  std::filesystem::path file_;
  std::uintmax_t maxBytes_;
  std::mutex mutex_;
  int fd_ = -1;
  std::uintmax_t size_ = 0;
};

}  // namespace zavik::platform::posix
