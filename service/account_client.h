#pragma once
// The conventions every exchange with the account service shares: the
// server check that finds the service host, and the form POST that falls
// over to the backup host. Every failed exchange is written to the log
// (subsystem "http"): method, address without its query, status, reason;
// never the form values.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_client.h"
#include "service/hosts.h"
#include "session/context.h"

namespace zavik::service {

inline constexpr int kPostReadTimeoutMs = 2000;
inline constexpr int kLineCheckReadTimeoutMs = 4000;

class AccountClient {
 public:
  AccountClient(Context& ctx, const ServiceHosts& hosts) : ctx_(ctx), hosts_(hosts) {}

  // Finds the service: the check reply from the check server, else from the
  // fallback server, fills the server-check values. False when both
  // exchanges fail or give an empty body.
  bool checkserver();

  // POST to serverhost + path; when that fails (an HTTP error or redirect
  // status included), once more to backuphost + path, and on success
  // serverhost becomes backuphost. The reply body, or empty when both failed.
  std::string postWithFailover(std::string_view path, const std::vector<platform::FormField>& fields,
                               int readTimeoutMs = kPostReadTimeoutMs);

  // POST to serverhost + path, without failover (the line check, the
  // heartbeat). The reply body, or nothing when the exchange failed.
  std::optional<std::string> postToService(std::string_view path, const std::vector<platform::FormField>& fields,
                                           int readTimeoutMs);

  // The account dialogs' POST: no failover, to the address stored at login
  // or, while that is empty (no login yet in this process), to path on the
  // registration server. The reply body; empty when the exchange failed.
  std::string postAccountForm(const std::string& storedUrl, std::string_view path,
                              const std::vector<platform::FormField>& fields);

  // A document GET on serverhost; empty on any failure.
  std::string getFromService(std::string_view pathAndQuery);

  const ServiceHosts& hosts() const { return hosts_; }

 private:
  // The body of a GET, logging why it failed; empty then. emptyFails: an
  // empty body is a failure too (the server check; an empty list is not).
  std::string fetch(const std::string& url, bool emptyFails = false);
  void logFailure(std::string_view method, const std::string& url, const platform::HttpResult& result);

  Context& ctx_;
  const ServiceHosts& hosts_;
};

// Whether a script's reply carries no answer at all: empty (after trimming),
// or an HTML page (after trimming it starts with "<", as <html> or
// <!DOCTYPE do) that a web server put in place of the script's plain-text
// reply, an error or maintenance page served with status 200. Such a reply
// counts as a failed exchange, never as the script's text.
bool isPageInsteadOfReply(std::string_view body);

// The pieces of a check reply, as the server check reads them.
struct CheckReply {
  std::string userpeerip, bypassip, latestversion, updatemode, gamerouteswitch, host, updateurl, changeipswitch;
};
CheckReply parseCheckReply(const std::string& body);

}  // namespace zavik::service
