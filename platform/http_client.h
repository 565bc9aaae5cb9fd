#pragma once
// HTTP port: the two ways the client talks to the account service.
// Both calls block the calling thread until the exchange ends or times out.
// Bodies and form values are UTF-8 here; the implementation converts to and
// from the service's code page.
//
// Time limits. The connect attempt (name resolution included) is capped; the
// read time-out measures silence: no byte at all (a partial header line
// counts) for that long ends the exchange. A server that keeps sending a
// little now and then would hold the caller without end, so every exchange
// also has an overall deadline: none takes longer than its connect cap plus
// twice its read time-out.
#include <string>
#include <utility>
#include <vector>

namespace zavik::platform {

struct FormField {
  std::string name;
  std::string value;
};

struct HttpResult {
  bool ok = false;     // false: no connection, time-out, HTTP error status, body too large
  int status = 0;      // HTTP status when one was received, else 0
  std::string body;    // the whole body (empty when !ok)
  std::string error;   // short reason for diagnostics, empty when ok
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Form POST: fresh connection, HTTP/1.1, Accept "text/html, */*",
  // User-Agent "Mozilla/3.0 (compatible; Indy Library)", redirects not followed,
  // application/x-www-form-urlencoded with every value percent-encoded, fields
  // in the given order. readTimeoutMs: no data for that long ends the request.
  // A redirect reply (3xx) is not followed, so it fails the exchange like any
  // other HTTP error status: !ok, with its status and no body.
  virtual HttpResult postForm(const std::string& url, const std::vector<FormField>& fields,
                              int readTimeoutMs) = 0;

  // Document GET: read time-out 30000 ms, User-Agent "iisuser_class",
  // redirects followed. Any failure gives the empty text.
  virtual std::string get(const std::string& url) = 0;

  // The same GET with its outcome, for callers that report why it failed.
  // Ports that only know the body report an empty one as a failure without
  // a status.
  virtual HttpResult fetch(const std::string& url) {
    HttpResult result;
    result.body = get(url);
    result.ok = !result.body.empty();
    if (!result.ok) result.error = "no document";
    return result;
  }
};

}  // namespace zavik::platform
