#pragma once
// The account service client's HTTP over libcurl.
//
// Each request runs on a fresh easy handle (so on a fresh connection) and
// blocks the caller. Read time-outs count from the moment the connection is
// up: the request ends when no byte (header or body, a partial header line
// included) arrives for that long. Whatever arrives, the whole reply must be
// in within twice the read time-out of the first connection being up; as the
// connect is capped too, no exchange takes longer than connectTimeoutMs plus
// twice its read time-out.
// Non-ASCII text in form values and URLs is sent in the service code page;
// reply bodies are decoded from it to UTF-8.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_client.h"

namespace zavik::platform::posix {

// Replies are small text documents; anything larger is refused instead of
// being held in memory.
inline constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

// The service conventions set no connect time-out, but a host that swallows
// packets would otherwise block the GUI thread for the system's connect
// time-out (minutes). Name resolution counts towards it.
inline constexpr int kConnectTimeoutMs = 20000;

// Read time-out of the document GET.
inline constexpr int kGetReadTimeoutMs = 30000;

// Redirect hops the document GET follows before giving up.
inline constexpr long kMaxRedirects = 10;

struct CurlHttpOptions {
  int getReadTimeoutMs = kGetReadTimeoutMs;
  std::size_t maxBodyBytes = kMaxBodyBytes;
  int connectTimeoutMs = kConnectTimeoutMs;
};


// application/x-www-form-urlencoded body: name=value pairs in the given order
// joined by "&"; names and values are converted to the service code page and
// percent-encoded.
std::string encodeFormBody(const std::vector<FormField>& fields);

// The URL as sent: converted to the service code page, and every byte that
// may not appear raw in a request line (controls, space, DEL, bytes >= 0x80)
// percent-encoded. Everything else, including existing %XX escapes, stays.
std::string encodeRequestUrl(std::string_view url);

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(CurlHttpOptions options = {});

  // As the port says. A read time-out <= 0 falls back to kGetReadTimeoutMs
  // so a request can never wait forever. Fails on: no connection (or connect
  // time-out), read time-out, the overall deadline, status >= 300 (redirects
  // are not followed), body larger than maxBodyBytes.
  HttpResult postForm(const std::string& url, const std::vector<FormField>& fields,
                      int readTimeoutMs) override;

  // As the port says; fails as postForm does, and also on more than
  // kMaxRedirects redirects or a redirect without a target.
  HttpResult fetch(const std::string& url) override;
  std::string get(const std::string& url) override;

 private:
  CurlHttpOptions options_;
};

}  // namespace zavik::platform::posix
