#include "app/client.h"

#include "service/login.h"
#include "service/update_notice.h"

namespace zavik::app {

Client::Client(platform::Platform& platform, service::ServiceHosts hosts)
    : hosts_(std::move(hosts)), app_(platform, hooks()) {
  Context& ctx = app_.context();
  ctx.main.vercheck.onTimer = [&ctx] { service::vercheckTimer(ctx); };
}

StartHooks Client::hooks() {
  StartHooks h;
  h.loginDialogCreated = [this](Context& ctx, ui::LoginDialog& dialog) {
    service::Login::attach(ctx, hosts_, dialog);
  };
  return h;
}

}  // namespace zavik::app
