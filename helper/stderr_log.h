#pragma once
// The helper's log: one line per entry on standard error, which systemd
// puts into the system journal with the time ("warning [helper] refused
// uid 1001 pid 4242: ..."). Thread-safe; a line end inside a text cannot
// start a forged entry.
#include <mutex>

#include "platform/log.h"

namespace zavik::helper {

class StderrLog : public platform::Log {
 public:
  void write(platform::LogLevel level, std::string_view subsystem, std::string_view text) override;

 private:
  std::mutex mutex_;
};

}  // namespace zavik::helper
