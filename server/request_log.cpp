#include "server/request_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "util/text.h"

namespace zavik::server {
namespace {

// Fields whose values are secrets: every password field (Upassword,
// Upassword1, Upassword2, mycardpass, ...) and the tokens the client derives
// from the password.
bool isSecret(std::string_view name) {
  return util::findNoCase(name, "pass") != std::string_view::npos || util::equalsNoCase(name, "viewstr") ||
         util::equalsNoCase(name, "checkcode");
}

// A text in one log line: backslashes, line ends and other control
// characters are escaped, so nothing a request sends can start a line.
void appendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out.push_back(c);
    }
  }
}

void appendFields(std::string& out, const Fields& fields, char before, char between) {
  bool first = true;
  for (const auto& [name, value] : fields) {
    out.push_back(first ? before : between);
    first = false;
    appendEscaped(out, name);
    out.push_back('=');
    if (isSecret(name))
      out += "(hidden)";
    else
      appendEscaped(out, value);
  }
}

std::size_t sizeOf(const Fields& fields) {
  std::size_t n = 0;
  for (const auto& [name, value] : fields) n += name.size() + value.size();
  return n;
}

std::size_t sizeOf(const RequestRecord& r) {
  return r.method.size() + r.path.size() + r.query.size() + r.body.size() + r.remoteAddress.size() +
         sizeOf(r.queryFields) + sizeOf(r.form) + sizeOf(r.headers);
}

}  // namespace

std::string RequestRecord::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (util::equalsNoCase(key, name)) return value;
  }
  return {};
}

std::string logLine(const RequestRecord& record) {
  std::string line;
  appendEscaped(line, record.method);
  line.push_back(' ');
  appendEscaped(line, record.path);
  appendFields(line, record.queryFields, '?', '&');
  appendFields(line, record.form, ' ', ' ');
  line.push_back('\n');
  return line;
}

RequestLog::~RequestLog() {
  if (mirror_ >= 0) ::close(mirror_);
}

void RequestLog::add(RequestRecord record) {
  std::lock_guard lock(mutex_);
  if (mirror_ >= 0) {
    // One write per line: appends from several requests never interleave.
    const std::string line = logLine(record);
    if (::write(mirror_, line.data(), line.size()) < 0) {
      // The record in memory is what tests read; a full disk loses lines only.
    }
  }
  bytes_ += sizeOf(record);
  records_.push_back(std::move(record));
  while (records_.size() > 1 && (records_.size() > maxRecords_ || bytes_ > maxBytes_)) {
    bytes_ -= sizeOf(records_.front());
    records_.pop_front();
  }
  added_.notify_all();
}

std::vector<RequestRecord> RequestLog::all() const {
  std::lock_guard lock(mutex_);
  return {records_.begin(), records_.end()};
}

std::vector<RequestRecord> RequestLog::to(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RequestRecord> out;
  for (const auto& record : records_) {
    if (record.path == path) out.push_back(record);
  }
  return out;
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
  bytes_ = 0;
}

std::size_t RequestLog::countLocked(std::string_view path) const {
  std::size_t n = 0;
  for (const auto& record : records_) n += record.path == path ? 1 : 0;
  return n;
}

bool RequestLog::waitFor(std::string_view path, std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return added_.wait_for(lock, timeout, [&] { return countLocked(path) >= count; });
}

bool RequestLog::mirrorTo(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  // Only a plain file of ours, made private whatever its mode was.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return false;
  }
  std::lock_guard lock(mutex_);
  if (mirror_ >= 0) ::close(mirror_);
  mirror_ = fd;
  return true;
}

}  // namespace zavik::server
