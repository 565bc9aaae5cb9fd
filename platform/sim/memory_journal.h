#pragma once
// An undo journal in memory, for the simulated machine and the tests. It
// outlives the client objects of a test, so dropping a client without its
// teardown and building a new one over the same journal is a crash and a
// restart.
#include <map>

#include "platform/journal.h"

namespace zavik::platform::sim {

class MemoryJournal : public Journal {
 public:
  std::vector<JournalEntry> entries() override {
    std::vector<JournalEntry> out;
    for (const auto& [id, text] : entries_) out.push_back({id, text});
    return out;
  }
  std::optional<std::uint64_t> add(const std::string& text) override {
    if (failing || text.find('\n') != std::string::npos) return std::nullopt;
    entries_[++lastId_] = text;
    return lastId_;
  }
  bool strike(std::uint64_t id) override {
    if (failing) return false;
    entries_.erase(id);
    return true;
  }

  // While set, every write fails (a full or read-only disk).
  bool failing = false;

 private:
  std::map<std::uint64_t, std::string> entries_;
  std::uint64_t lastId_ = 0;
};

}  // namespace zavik::platform::sim
