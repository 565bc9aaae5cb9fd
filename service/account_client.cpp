#include "service/account_client.h"

#include "service/endpoints.h"
#include "util/strings.h"

namespace zavik::service {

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
  auto& http = ctx_.platform.http;
  bool fromFallback = false;
  std::string body = http.get(makeUrl(hosts_.checkserver, path::netcheck));
  if (body.empty()) {
    body = http.get(makeUrl(hosts_.fallbackserver, path::netcheck));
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
  platform::HttpResult r = http.postForm(makeUrl(s.serverhost, path), fields, readTimeoutMs);
  if (r.ok) return r.body;
  r = http.postForm(makeUrl(s.backuphost, path), fields, readTimeoutMs);
  if (!r.ok) return {};
  s.serverhost = s.backuphost;
  return r.body;
}

std::string AccountClient::getFromService(std::string_view pathAndQuery) {
  return ctx_.platform.http.get(makeUrl(ctx_.session.serverhost, pathAndQuery));
}

}  // namespace zavik::service
