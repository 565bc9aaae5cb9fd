#pragma once
// What the service received, kept for tests (and mirrored to a file by the
// demo program). Every request is recorded when it arrives, before any fault
// or stall applies, so a stalled or dropped request is visible too. The
// record keeps the newest requests only, within a number and a size.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/form_codec.h"

namespace zavik::server {

struct RequestRecord {
  std::string method;
  std::string path;    // without the query
  std::string query;   // raw text after "?", empty without one
  Fields queryFields;  // decoded, UTF-8, in order
  Fields form;         // decoded form body, UTF-8, in order (form POSTs only)
  Fields headers;      // as received
  std::string body;    // raw bytes
  std::string remoteAddress;  // the client's address as this service sees it

  std::string field(std::string_view name) const { return fieldValue(form, name); }
  std::string queryField(std::string_view name) const { return fieldValue(queryFields, name); }
  // Header value by case-insensitive name, or empty.
  std::string header(std::string_view name) const;
};

class RequestLog {
 public:
  static constexpr std::size_t kMaxRecords = 10000;
  static constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;

  // Beyond maxRecords records or maxBytes of their texts, the oldest
  // records are dropped (the newest one is always kept).
  explicit RequestLog(std::size_t maxRecords = kMaxRecords, std::size_t maxBytes = kMaxBytes)
      : maxRecords_(maxRecords), maxBytes_(maxBytes) {}
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  void add(RequestRecord record);
  std::vector<RequestRecord> all() const;
  std::vector<RequestRecord> to(std::string_view path) const;
  void clear();
  // Waits until at least count requests to path were recorded.
  bool waitFor(std::string_view path, std::size_t count, std::chrono::milliseconds timeout) const;
  // Also appends one line per request to file, created readable by the owner
  // only (an existing one is made so), never through a symbolic link. The
  // line has the method, the path and the query and form fields; values of
  // passwords and of the tokens derived from them are left out, and line
  // ends and other control characters are escaped. False when the file
  // cannot be opened; nothing is mirrored then.
  bool mirrorTo(const std::filesystem::path& file);

 private:
  std::size_t countLocked(std::string_view path) const;

  const std::size_t maxRecords_;
  const std::size_t maxBytes_;
  mutable std::mutex mutex_;
  mutable std::condition_variable added_;
  std::deque<RequestRecord> records_;
  std::size_t bytes_ = 0;  // the texts of records_
  int mirror_ = -1;        // file descriptor
};

// One line of the mirrored log for a request, with its line end.
std::string logLine(const RequestRecord& record);

}  // namespace zavik::server
