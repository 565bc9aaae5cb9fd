#include "platform/posix/file_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/posix/fd_io.h"
#include "platform/posix/file_log.h"
#include "platform/posix/user_dirs.h"

namespace zavik::platform::posix {

namespace {

std::optional<std::uint64_t> parseId(std::string_view text) {
  std::uint64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return id;
}

}  // namespace

FileJournal::FileJournal(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path FileJournal::defaultPath() {
  const std::filesystem::path log = FileLog::defaultPath();
  return log.empty() ? log : log.parent_path() / "changes.journal";
}

bool FileJournal::open() {
  if (opened_) return fd_.valid();
  opened_ = true;
  if (file_.empty() || !ensurePrivateDirectory(file_.parent_path())) return false;
  const bool existed = ::access(file_.c_str(), F_OK) == 0;
  UniqueFd fd(::open(file_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!existed) syncFolder(file_.parent_path());

  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::pread(fd.get(), buf, sizeof buf, static_cast<off_t>(text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  // A torn last line: cut off, so the next entry starts on a line of its own.
  const std::size_t complete = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  if (complete != text.size()) {
    if (::ftruncate(fd.get(), static_cast<off_t>(complete)) != 0) return false;
    ::fsync(fd.get());
    text.resize(complete);
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (line.size() < 2) continue;
    if (line[0] == '+') {
      const std::size_t space = line.find(' ');
      if (space == std::string_view::npos) continue;
      if (auto id = parseId(line.substr(1, space - 1))) {
        live_[*id] = std::string(line.substr(space + 1));
        if (*id > lastId_) lastId_ = *id;
      }
    } else if (line[0] == '-') {
      if (auto id = parseId(line.substr(1))) live_.erase(*id);
    }
  }
  fd_ = std::move(fd);
  return true;
}

bool FileJournal::append(const std::string& line) {
  return writeAll(fd_.get(), line) && ::fdatasync(fd_.get()) == 0;
}

std::vector<JournalEntry> FileJournal::entries() {
  open();
  std::vector<JournalEntry> out;
  for (const auto& [id, text] : live_) out.push_back({id, text});
  return out;
}

std::optional<std::uint64_t> FileJournal::add(const std::string& text) { return write(text, std::nullopt); }

std::optional<std::uint64_t> FileJournal::replace(std::uint64_t id, const std::string& text) { return write(text, id); }

std::optional<std::uint64_t> FileJournal::write(const std::string& text, std::optional<std::uint64_t> replaced) {
  if (text.find('\n') != std::string::npos || !open()) return std::nullopt;
  const std::uint64_t id = lastId_ + 1;
  // An entry can be thousands of routes long: the line is built once.
  std::string lines = "+" + std::to_string(id) + " ";
  lines.reserve(lines.size() + text.size() + 24);
  lines += text;
  lines += '\n';
  // The new entry comes first: a crash between the two lines leaves both.
  const bool strikes = replaced && live_.contains(*replaced);
  if (strikes) lines += "-" + std::to_string(*replaced) + "\n";
  if (!append(lines)) return std::nullopt;
  lastId_ = id;
  live_[id] = text;
  if (strikes) live_.erase(*replaced);
  return id;
}

bool FileJournal::strike(std::uint64_t id) {
  if (!open()) return false;
  if (!live_.contains(id)) return true;
  if (!append("-" + std::to_string(id) + "\n")) return false;
  live_.erase(id);
  // Nothing left to undo: start the file afresh (ids go on counting, so a
  // stale strike line can never match a newer entry). The strike is synced
  // already, so the file reads as nothing live whether or not the cut
  // reaches the disk before a crash; the next entry's sync takes it along.
  if (live_.empty()) {
    // A cut that fails leaves only struck entries, which read as nothing live.
    const int cut = ::ftruncate(fd_.get(), 0);
    static_cast<void>(cut);
  }
  return true;
}

}  // namespace zavik::platform::posix
