#pragma once
// A scripted HTTP client for tests that need no real server: each request is
// answered by the handler registered for its address (without the query),
// and recorded.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/http_client.h"

namespace zavik::platform::sim {

class SimHttpClient : public HttpClient {
 public:
  struct Request {
    std::string method, url;
    std::vector<FormField> fields;
    int readTimeoutMs = 0;
  };
  using Handler = std::function<HttpResult(const Request&)>;

  HttpResult postForm(const std::string& url, const std::vector<FormField>& fields, int readTimeoutMs) override;
  std::string get(const std::string& url) override;
  HttpResult fetch(const std::string& url) override;

  // Answers requests whose address up to the "?" equals url.
  void on(const std::string& url, Handler handler) { handlers_[url] = std::move(handler); }
  void reply(const std::string& url, std::string body) {
    on(url, [body](const Request&) { return HttpResult{true, 200, body, {}}; });
  }

  std::vector<Request> requests;

 private:
  HttpResult dispatch(const Request& r);
  std::map<std::string, Handler> handlers_;
};

}  // namespace zavik::platform::sim
