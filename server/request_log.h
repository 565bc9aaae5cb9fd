#pragma once
// What the service received, kept for tests (and mirrored to a file by the
// demo program). Every request is recorded when it arrives, before any fault
// or stall applies, so a stalled or dropped request is visible too.
#include <chrono>
#include <condition_variable>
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
  void add(RequestRecord record);
  std::vector<RequestRecord> all() const;
  std::vector<RequestRecord> to(std::string_view path) const;
  void clear();
  // Waits until at least count requests to path were recorded.
  bool waitFor(std::string_view path, std::size_t count, std::chrono::milliseconds timeout) const;
  // Also appends one line per request to file.
  void mirrorTo(const std::filesystem::path& file);

 private:
  std::size_t countLocked(std::string_view path) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable added_;
  std::vector<RequestRecord> records_;
  std::filesystem::path mirror_;
};

}  // namespace zavik::server
