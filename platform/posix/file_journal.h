#pragma once
// The undo journal on disk: a private file in the user's state folder, next
// to the diagnostic log. Append-only lines, each synced before the call
// returns:
//   +<id> <text>    an entry written
//   -<id>           that entry struck off
// When the last entry is struck off the file is emptied, so it stays small.
// A last line without its line end (the process died while writing it) is
// cut off when the file is opened; a line that does not parse is skipped.
// GUI thread only.
#include <filesystem>
#include <map>

#include "platform/journal.h"
#include "platform/posix/unique_fd.h"

namespace zavik::platform::posix {

class FileJournal : public Journal {
 public:
  explicit FileJournal(std::filesystem::path file);

  // "changes.journal" in the folder of FileLog::defaultPath(); empty when
  // no home folder is known.
  static std::filesystem::path defaultPath();

  std::vector<JournalEntry> entries() override;
  std::optional<std::uint64_t> add(const std::string& text) override;
  bool strike(std::uint64_t id) override;
  // The new entry's line and the old one's strike in one write and one sync.
  std::optional<std::uint64_t> replace(std::uint64_t id, const std::string& text) override;

  const std::filesystem::path& file() const { return file_; }

 private:
  bool open();
  bool append(const std::string& line);
  // Writes an entry, and the strike of the one it replaces, with one sync.
  std::optional<std::uint64_t> write(const std::string& text, std::optional<std::uint64_t> replaced);

  std::filesystem::path file_;
  UniqueFd fd_;
  bool opened_ = false;
  std::map<std::uint64_t, std::string> live_;
  std::uint64_t lastId_ = 0;
};

}  // namespace zavik::platform::posix
