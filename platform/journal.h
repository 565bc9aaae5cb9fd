#pragma once
// Undo journal port: the changes the client has made to the machine and not
// yet taken back, kept where they survive the process. Each entry is a text
// line (no line breaks) written before its change is applied and struck off
// once the change is undone; whatever is left at the next start is what a
// run that died before its teardown left on the machine.
//
// add and strike return only once the entry is durable (synced to disk).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zavik::platform {

struct JournalEntry {
  std::uint64_t id = 0;
  std::string text;
  bool operator==(const JournalEntry&) const = default;
};

class Journal {
 public:
  virtual ~Journal() = default;

  // The entries written and not struck off, oldest first. A damaged entry
  // (a write cut short by a crash) is left out.
  virtual std::vector<JournalEntry> entries() = 0;
  // Writes an entry; its id, or nothing when it could not be written. A
  // text with a line break is refused.
  virtual std::optional<std::uint64_t> add(const std::string& text) = 0;
  // Strikes an entry off; false when that could not be written.
  virtual bool strike(std::uint64_t id) = 0;
  // Writes a new entry in place of an old one (what undoing a change takes
  // changed): the new entry's id, or nothing when it could not be written
  // (the old one then stays). A backend that can writes both at once, with
  // one sync; never is there a moment without either.
  virtual std::optional<std::uint64_t> replace(std::uint64_t id, const std::string& text) {
    const auto added = add(text);
    if (added) strike(id);
    return added;
  }
};

}  // namespace zavik::platform
