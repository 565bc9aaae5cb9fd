#pragma once
// The one way the client changes the machine (routes, DNS values, phonebook
// entries, hotkeys, system registry values): every change is an entry that
// carries a description, its apply step and its undo step. An entry is kept
// only once its apply step succeeded, and every teardown path undoes the
// kept entries from the same list: newest first, going on past an undo that
// fails, each failure logged. So one broken step never leaves the rest of
// the machine changed.
//
// Entries carry a tag naming the kind of change ("game routes", "DNS"), so
// whether a kind of change is in force is read from the list instead of
// being kept in a flag beside it.
//
// With an undo journal, an entry's undo records are written to it (synced)
// before the apply step runs, rewritten when the apply step changed what
// undoing takes (routes the system refused are not the client's to
// delete), and struck off once the undo step succeeded. An entry whose undo
// failed stays in the journal, so the next start tries again.
//
// GUI thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/journal.h"
#include "platform/log.h"
#include "steering/undo_record.h"

namespace zavik::steering {

struct MachineChange {
  std::string what;  // "route 198.18.1.0/24 via ppp0": for the log (never a secret)
  std::string tag;   // the kind of change
  // Each returns false (or throws) when the machine refused.
  std::function<bool()> apply;
  std::function<bool()> undo;
  // What undoing takes, for the journal: asked before the apply step (what
  // to undo should the process die in it) and again after it.
  std::function<std::vector<UndoRecord>()> records = nullptr;
  // Whether the apply step changed what undoing takes; when set, records is
  // asked again only if it did (a change of thousands of routes is not
  // listed twice for nothing).
  std::function<bool()> recordsChanged = nullptr;
};

class ChangeList {
 public:
  explicit ChangeList(platform::Log& log, platform::Journal* journal = nullptr) : log_(log), journal_(journal) {}
  ChangeList(const ChangeList&) = delete;
  ChangeList& operator=(const ChangeList&) = delete;

  // Runs the change's apply step; keeps the entry when it succeeded. A
  // failure is logged and the entry dropped (there is nothing to undo).
  bool apply(MachineChange change);

  // Undoes every kept entry, newest first. Returns how many undo steps failed.
  std::size_t undoAll();
  // Undoes the kept entries of one kind, newest first; the others stay.
  std::size_t undo(std::string_view tag);

  // Whether an entry of that kind is in force.
  bool holds(std::string_view tag) const;
  bool empty() const { return entries_.empty(); }
  // The descriptions of the kept entries, oldest first.
  std::vector<std::string> descriptions() const;

 private:
  struct Kept {
    MachineChange change;
    std::optional<std::uint64_t> journalId;
  };
  std::optional<std::uint64_t> journal(const MachineChange& change, const std::vector<UndoRecord>& records);
  void strike(std::optional<std::uint64_t> id);
  bool runUndo(const Kept& kept);

  platform::Log& log_;
  platform::Journal* journal_;
  std::vector<Kept> entries_;
};

}  // namespace zavik::steering
