#pragma once
// The session heartbeat: while a server-credentialed link is up, the
// statuscheck timer (218 s) reports the link to the account service: server,
// both addresses, session id, account, traffic and time online. One answer,
// the over-limit token, means the account is online on more computers than
// it may be: the link is ended and the user told why. Every other answer,
// and a failed exchange, leaves the link alone.
#include <functional>
#include <string_view>

#include "service/account_client.h"
#include "service/hosts.h"
#include "session/context.h"
#include "session/subsystem.h"

namespace zavik::service {

// The service's "too many computers online" answer. Compared with its case
// (the upper-case spelling is not it); blanks and line ends a server adds
// around it are not part of it.
inline constexpr std::string_view kOverLimitToken = "71c4e0a9b3f6d2850e9c47a1b6d03f2e";

class SessionHeartbeat : public session::Subsystem {
 public:
  // The hosts must outlive this object.
  SessionHeartbeat(Context& ctx, const ServiceHosts& hosts) : ctx_(ctx), client_(ctx, hosts) {}

  void attach() override;
  void detach() override;

  // The user-level disconnect (btn_disconnClick of the connection engine),
  // run when the service answers the over-limit token. Without one the
  // token changes nothing but the status text and the message.
  void setDisconnect(std::function<void()> f) { disconnect_ = std::move(f); }

  // One tick of statuscheck. Never throws: whatever goes wrong is logged and
  // the next tick tries again.
  void statuscheckTimer();

 private:
  void report();

  Context& ctx_;
  AccountClient client_;
  std::function<void()> disconnect_;
};

}  // namespace zavik::service
