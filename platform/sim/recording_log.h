#pragma once
// The log of tests: keeps every entry in memory for assertions.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace zavik::platform::sim {

class RecordingLog : public Log {
 public:
  struct Entry {
    LogLevel level;
    std::string subsystem;
    std::string text;
  };

  void write(LogLevel level, std::string_view subsystem, std::string_view text) override {
    std::lock_guard lock(mutex_);
    entries_.push_back({level, std::string(subsystem), std::string(text)});
  }

  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // Whether an entry of that subsystem contains the text.
  bool contains(std::string_view subsystem, std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
      if (e.subsystem == subsystem && e.text.find(text) != std::string::npos) return true;
    return false;
  }
  // Whether any entry anywhere contains the text (to prove a secret never got in).
  bool mentions(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
      if (e.text.find(text) != std::string::npos) return true;
    return false;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace zavik::platform::sim
