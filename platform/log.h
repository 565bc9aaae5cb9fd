#pragma once
// Diagnostic log port: one line per event, with its level, the subsystem that
// wrote it and (added by the backend) a time stamp. Every error the client
// swallows, every failed exchange with the network or the machine and every
// failed undo is written here, so a user's report can be traced afterwards.
//
// Never write a password, a login token or a form body: callers log what was
// being done and why it failed, not the data. Backends are thread-safe.
#include <string>
#include <string_view>

namespace zavik::platform {

enum class LogLevel { Debug, Info, Warning, Error };

std::string_view logLevelName(LogLevel level);

class Log {
 public:
  virtual ~Log() = default;

  virtual void write(LogLevel level, std::string_view subsystem, std::string_view text) = 0;

  void info(std::string_view subsystem, std::string_view text) { write(LogLevel::Info, subsystem, text); }
  void warning(std::string_view subsystem, std::string_view text) { write(LogLevel::Warning, subsystem, text); }
  void error(std::string_view subsystem, std::string_view text) { write(LogLevel::Error, subsystem, text); }
};

// A log that drops everything: for tools and tests that have no use for one.
class NullLog : public Log {
 public:
  void write(LogLevel, std::string_view, std::string_view) override {}
};

// The address without its query and fragment: query strings carry the
// client's view token, which must not reach the log.
std::string loggableUrl(std::string_view url);

}  // namespace zavik::platform
