/*
 * Answers each GET or POST with the handler registered for its address minus the query, records
 * every request, refused ones included, and strips the body from any failed result.
 */
#include "platform/sim/sim_http_client.h"

namespace zavik::platform::sim {

HttpResult SimHttpClient::dispatch(const Request& r) {
  requests.push_back(r);
  // With no '?', find gives npos and substr keeps the whole url.
  auto it = handlers_.find(r.url.substr(0, r.url.find('?')));
  if (it == handlers_.end()) return {false, 0, {}, "connection refused"};
  return it->second(r);
}

HttpResult SimHttpClient::postForm(const std::string& url, const std::vector<FormField>& fields,
                                   int readTimeoutMs) {
  HttpResult r = dispatch({"POST", url, fields, readTimeoutMs});
  // A failed result never carries a body, whatever the handler put in it.
  if (!r.ok) r.body.clear();
  return r;
}

HttpResult SimHttpClient::fetch(const std::string& url) {
  HttpResult r = dispatch({"GET", url, {}, 30000});
  if (!r.ok) r.body.clear();
  return r;
}

std::string SimHttpClient::get(const std::string& url) { return fetch(url).body; }

}  // namespace zavik::platform::sim
