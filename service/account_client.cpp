/*
 * Wraps the platform HTTP client for the account service. Each exchange builds its address with
 * makeUrl from a host and a path, and each failure goes through logFailure before the caller gets
 * an empty result. checkserver fills session.serverhost and backuphost, which postWithFailover,
 * postToService and getFromService then read. postAccountForm uses a stored address or the
 * registration server instead. Each GET passes through fetch, which also treats an HTML page, or
 * an empty body for the server check, as a failure.
 */
#include "service/account_client.h"

#include "service/endpoints.h"
#include "util/strings.h"
#include "util/text.h"

namespace zavik::service {

bool isPageInsteadOfReply(std::string_view body) {
  const std::string_view text = util::trim(body);
  return text.empty() || text.front() == '<';
}

// Example: "p-b|v-m-g|h|(u)|c" gives userpeerip p, bypassip b, latestversion v, updatemode m,
// gamerouteswitch g, host h, updateurl u and changeipswitch c.
CheckReply parseCheckReply(const std::string& body) {
  CheckReply r;
  auto f = util::strings(body).splitfive("|");
  auto peer = util::strings(f[0]).splitfive("-");
  r.userpeerip = peer[0];
  r.bypassip = peer[1];
  auto version = util::strings(f[1]).splitfive("-");
  r.latestversion = version[0];
  r.updatemode = version[1];
  r.gamerouteswitch = version[2];
  r.host = f[2];
  // "(address)": the first non-empty piece around "(", cut at ")".
  auto open = util::strings(f[3]).splitfive("(");
  r.updateurl = util::strings(open[0]).splitfive(")")[0];
  r.changeipswitch = f[4];
  return r;
}

bool AccountClient::checkserver() {
  bool fromFallback = false;
  // An empty body counts as a failure here (emptyFails is true), so a check server that answers
  // nothing moves on to the fallback server.
  std::string body = fetch(makeUrl(hosts_.checkserver, path::netcheck), true);
  if (body.empty()) {
    body = fetch(makeUrl(hosts_.fallbackserver, path::netcheck), true);
    if (body.empty()) return false;
    fromFallback = true;
  }
  const CheckReply r = parseCheckReply(body);
  auto& s = ctx_.session;
  s.userpeerip = r.userpeerip;
  s.bypassip = r.bypassip;
  s.latestversion = r.latestversion;
  s.updatemode = r.updatemode;
  s.gamerouteswitch = r.gamerouteswitch;
  // The server the reply did not come from becomes the backup. A fallback answer makes the
  // fallback server the service host and the reply's host the backup; otherwise the reply's host
  // is used, with the fallback server behind it.
  if (fromFallback) {
    s.serverhost = hosts_.fallbackserver;
    s.backuphost = r.host;
  } else {
    s.serverhost = r.host;
    s.backuphost = hosts_.fallbackserver;
  }
  s.changeipswitch = r.changeipswitch;
  s.updateurl = r.updateurl;
  return true;
}

std::string AccountClient::postWithFailover(std::string_view path, const std::vector<platform::FormField>& fields,
                                            int readTimeoutMs) {
  auto& http = ctx_.platform.http;
  auto& s = ctx_.session;
  const std::string primary = makeUrl(s.serverhost, path);
  platform::HttpResult r = http.postForm(primary, fields, readTimeoutMs);
  if (r.ok) return r.body;
  logFailure("POST", primary, r);
  const std::string backup = makeUrl(s.backuphost, path);
  r = http.postForm(backup, fields, readTimeoutMs);
  if (!r.ok) {
    logFailure("POST", backup, r);
    return {};
  }
  // The switch sticks: later calls start at the host that answered.
  s.serverhost = s.backuphost;
  return r.body;
}

std::optional<std::string> AccountClient::postToService(std::string_view path,
                                                       const std::vector<platform::FormField>& fields,
                                                       int readTimeoutMs) {
  const std::string url = makeUrl(ctx_.session.serverhost, path);
  platform::HttpResult r = ctx_.platform.http.postForm(url, fields, readTimeoutMs);
  // Unlike postWithFailover, an empty optional tells a failed exchange apart from a successful
  // empty body.
  if (r.ok) return std::move(r.body);
  logFailure("POST", url, r);
  return std::nullopt;
}

std::string AccountClient::postAccountForm(const std::string& storedUrl, std::string_view path,
                                           const std::vector<platform::FormField>& fields) {
  const std::string url = storedUrl.empty() ? makeUrl(hosts_.registrationserver, path) : storedUrl;
  platform::HttpResult r = ctx_.platform.http.postForm(url, fields, kPostReadTimeoutMs);
  // Whatever body came with a failed exchange is not the script's answer.
  if (r.ok) return std::move(r.body);
  logFailure("POST", url, r);
  return {};
}

std::string AccountClient::getFromService(std::string_view pathAndQuery) {
  return fetch(makeUrl(ctx_.session.serverhost, pathAndQuery));
}

std::string AccountClient::fetch(const std::string& url, bool emptyFails) {
  platform::HttpResult r = ctx_.platform.http.fetch(url);
  // A body of only blanks is caught by the page check below even when emptyFails is false, because
  // isPageInsteadOfReply trims it to empty.
  if (r.ok && emptyFails && r.body.empty()) {
    r.ok = false;
    r.error = "empty reply";
  }
  // The service's scripts answer plain text. A web page in their place (a
  // redirect to a maintenance page or a portal) is no answer at all.
  if (r.ok && !r.body.empty() && isPageInsteadOfReply(r.body)) {
    r.ok = false;
    r.error = "a web page instead of the script's reply";
  }
  if (r.ok) return std::move(r.body);
  logFailure("GET", url, r);
  return {};
}

void AccountClient::logFailure(std::string_view method, const std::string& url, const platform::HttpResult& result) {
  std::string text(method);
  text += ' ';
  text += platform::loggableUrl(url);
  text += " failed: ";
  // Example: an exchange that got no status and gave no error text logs "... failed: no status, no
  // reason given".
  text += result.status > 0 ? "status " + std::to_string(result.status) : std::string("no status");
  text += ", ";
  text += result.error.empty() ? std::string("no reason given") : result.error;
  ctx_.platform.log.warning("http", text);
}

}  // namespace zavik::service
