#include "server/request_log.h"
#include "util/text.h"

#include <fstream>

namespace zavik::server {
std::string RequestRecord::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (util::equalsNoCase(key, name)) return value;
  }
  return {};
}

void RequestLog::add(RequestRecord record) {
  std::lock_guard lock(mutex_);
  if (!mirror_.empty()) {
    std::ofstream out(mirror_, std::ios::app);
    out << record.method << ' ' << record.path << (record.query.empty() ? "" : "?") << record.query;
    for (const auto& [name, value] : record.form) out << ' ' << name << '=' << value;
    out << '\n';
  }
  records_.push_back(std::move(record));
  added_.notify_all();
}

std::vector<RequestRecord> RequestLog::all() const {
  std::lock_guard lock(mutex_);
  return records_;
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

void RequestLog::mirrorTo(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  mirror_ = file;
}

}  // namespace zavik::server
