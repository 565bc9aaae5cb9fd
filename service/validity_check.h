#pragma once
// The account validity check: while a server-credentialed link is up, the
// datecheck timer (15 minutes) asks the account service whether the account
// is still usable. An expired, used-up or faulty account ends the link with
// a message; a valid one with three days or fewer left gets a tray warning,
// at most two per link (session.expirynotices, reset at every link-up).
#include <functional>
#include <string>
#include <string_view>

#include "service/account_client.h"
#include "service/hosts.h"
#include "session/context.h"
#include "session/subsystem.h"

namespace zavik::service {

class ValidityCheck : public session::Subsystem {
 public:
  // The hosts must outlive this object.
  ValidityCheck(Context& ctx, const ServiceHosts& hosts) : ctx_(ctx), client_(ctx, hosts) {}

  void attach() override;
  void detach() override;

  // The user-level disconnect (btn_disconnClick of the connection engine),
  // run when the account is expired, used up or in error.
  void setDisconnect(std::function<void()> f) { disconnect_ = std::move(f); }

  // One tick of datecheck. Never throws: whatever goes wrong is logged and
  // the next tick tries again.
  void datecheckTimer();

 private:
  void check();
  void endLink(const std::string& message);
  void warnRemainingDays(const std::string& body);

  Context& ctx_;
  AccountClient client_;
  std::function<void()> disconnect_;
};

}  // namespace zavik::service
