/*
 * Implements the change list. apply writes an entry's undo records to the journal, runs the apply
 * step, and keeps the entry together with its journal id. undo and undoAll run the kept entries'
 * undo steps newest first and strike the journal entry of each undo that succeeded. run catches a
 * throwing step and treats it as a refusal, adding its message to the log line. Journal failures
 * only log warnings and never stop a change or an undo.
 */
#include "steering/change_list.h"

#include <exception>
#include <utility>

namespace zavik::steering {

namespace {

constexpr std::string_view kSubsystem = "machine";

// A step that throws counts as a refused step.
bool run(const std::function<bool()>& step, std::string& error) {
  // An empty step counts as success, so a change without an undo step is struck and logged as
  // undone at teardown.
  if (!step) return true;
  try {
    return step();
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  return false;
}

}  // namespace

std::optional<std::uint64_t> ChangeList::journal(const MachineChange& change,
                                                  const std::vector<UndoRecord>& records) {
  // Nothing is written without a journal or without records, and the id stays empty.
  if (!journal_ || records.empty()) return std::nullopt;
  auto id = journal_->add(serialise(records));
  // The change goes ahead: the journal only matters after a crash.
  if (!id) log_.warning(kSubsystem, "could not journal: " + change.what);
  return id;
}

void ChangeList::strike(std::optional<std::uint64_t> id) {
  if (journal_ && id && !journal_->strike(*id)) log_.warning(kSubsystem, "could not strike a journal entry off");
}

bool ChangeList::apply(MachineChange change) {
  std::vector<UndoRecord> before;
  if (journal_ && change.records) before = change.records();
  std::optional<std::uint64_t> id = journal(change, before);
  std::string error;
  if (!run(change.apply, error)) {
    // A failed apply leaves nothing to undo, so the entry written before it is struck.
    strike(id);
    log_.error(kSubsystem, "could not apply: " + change.what + (error.empty() ? "" : " (" + error + ")"));
    return false;
  }
  log_.info(kSubsystem, "applied: " + change.what);
  // When recordsChanged is set it gates the second records call; the journal is rewritten only
  // when the records differ from before.
  if (journal_ && change.records && (!change.recordsChanged || change.recordsChanged())) {
    if (std::vector<UndoRecord> after = change.records(); after != before) {
      // The new entry in place of the old, with one sync: never a moment
      // without either.
      if (!id) {
        // There is no entry yet (the records before were empty, or adding failed), so a fresh one
        // is added.
        id = journal(change, after);
      } else if (after.empty()) {
        // Nothing is left to undo: the entry is struck and the id cleared, so a later undo strikes
        // nothing.
        strike(std::exchange(id, std::nullopt));
      } else if (auto replaced = journal_->replace(*id, serialise(after))) {
        id = replaced;
      } else {
        // id keeps the old entry's id.
        log_.warning(kSubsystem, "could not journal: " + change.what);
      }
    }
  }
  entries_.push_back({std::move(change), id});
  return true;
}

bool ChangeList::runUndo(const Kept& kept) {
  const MachineChange& change = kept.change;
  std::string error;
  if (run(change.undo, error)) {
    strike(kept.journalId);
    log_.info(kSubsystem, "undone: " + change.what);
    return true;
  }
  log_.error(kSubsystem, "could not undo: " + change.what + (error.empty() ? "" : " (" + error + ")"));
  return false;
}

std::size_t ChangeList::undoAll() {
  std::size_t failed = 0;
  // Taken out first: an undo step that applies a change of its own (it
  // should not) cannot make this loop run forever.
  std::vector<Kept> entries = std::move(entries_);
  // A moved-from vector is valid but unspecified, so clear makes it empty for certain.
  entries_.clear();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (!runUndo(*it)) ++failed;
  return failed;
}

std::size_t ChangeList::undo(std::string_view tag) {
  std::size_t failed = 0;
  std::vector<Kept> mine;
  std::vector<Kept> others;
  // The split keeps the order within both halves, so the remaining entries stay oldest first and
  // this tag's entries are undone newest first.
  for (Kept& k : entries_) (k.change.tag == tag ? mine : others).push_back(std::move(k));
  entries_ = std::move(others);
  for (auto it = mine.rbegin(); it != mine.rend(); ++it)
    if (!runUndo(*it)) ++failed;
  return failed;
}

bool ChangeList::holds(std::string_view tag) const {
  for (const Kept& k : entries_)
    if (k.change.tag == tag) return true;
  return false;
}

std::vector<std::string> ChangeList::descriptions() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const Kept& k : entries_) out.push_back(k.change.what);
  return out;
}

}  // namespace zavik::steering
