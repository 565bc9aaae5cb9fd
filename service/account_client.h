#pragma once
// The conventions every exchange with the account service shares: the
// server check that finds the service host, and the form POST that falls
// over to the backup host.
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
  // fallback server, fills the server-check values. False when both bodies
  // are empty.
  bool checkserver();

  // POST to serverhost + path; when that fails, once more to backuphost +
  // path, and on success serverhost becomes backuphost. The reply body, or
  // empty when both failed.
  std::string postWithFailover(std::string_view path, const std::vector<platform::FormField>& fields,
                               int readTimeoutMs = kPostReadTimeoutMs);

  // A document GET on serverhost; empty on any failure.
  std::string getFromService(std::string_view pathAndQuery);

  const ServiceHosts& hosts() const { return hosts_; }

 private:
  Context& ctx_;
  const ServiceHosts& hosts_;
};

// The pieces of a check reply, as the server check reads them.
struct CheckReply {
  std::string userpeerip, bypassip, latestversion, updatemode, gamerouteswitch, host, updateurl, changeipswitch;
};
CheckReply parseCheckReply(const std::string& body);

}  // namespace zavik::service
