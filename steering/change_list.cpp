#include "steering/change_list.h"

#include <exception>

namespace zavik::steering {

namespace {

constexpr std::string_view kSubsystem = "machine";

// A step that throws counts as a refused step.
bool run(const std::function<bool()>& step, std::string& error) {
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

bool ChangeList::apply(MachineChange change) {
  std::string error;
  if (!run(change.apply, error)) {
    log_.error(kSubsystem, "could not apply: " + change.what + (error.empty() ? "" : " (" + error + ")"));
    return false;
  }
  log_.info(kSubsystem, "applied: " + change.what);
  entries_.push_back(std::move(change));
  return true;
}

bool ChangeList::runUndo(const MachineChange& change) {
  std::string error;
  if (run(change.undo, error)) {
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
  std::vector<MachineChange> entries = std::move(entries_);
  entries_.clear();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (!runUndo(*it)) ++failed;
  return failed;
}

std::size_t ChangeList::undo(std::string_view tag) {
  std::size_t failed = 0;
  std::vector<MachineChange> mine;
  std::vector<MachineChange> others;
  for (MachineChange& c : entries_) (c.tag == tag ? mine : others).push_back(std::move(c));
  entries_ = std::move(others);
  for (auto it = mine.rbegin(); it != mine.rend(); ++it)
    if (!runUndo(*it)) ++failed;
  return failed;
}

bool ChangeList::holds(std::string_view tag) const {
  for (const MachineChange& c : entries_)
    if (c.tag == tag) return true;
  return false;
}

std::vector<std::string> ChangeList::descriptions() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const MachineChange& c : entries_) out.push_back(c.what);
  return out;
}

}  // namespace zavik::steering
