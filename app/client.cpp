#include "app/client.h"

#include "catalogue/line_browser.h"
#include "service/login.h"
#include "service/update_notice.h"

namespace zavik::app {

Client::Client(platform::Platform& platform, service::ServiceHosts hosts)
    : hosts_(std::move(hosts)), app_(platform, hooks()) {
  Context& ctx = app_.context();
  ctx.main.vercheck.onTimer = [&ctx] { service::vercheckTimer(ctx); };
  browser_ = std::make_unique<catalogue::LineBrowser>(ctx, hosts_);
  browser_->attach();
}

Client::~Client() = default;

// The hooks run only from start(), when every subsystem above exists.
StartHooks Client::hooks() {
  StartHooks h;
  h.loginDialogCreated = [this](Context& ctx, ui::LoginDialog& dialog) {
    service::Login::attach(ctx, hosts_, dialog);
  };
  h.loadareas = [this] { browser_->loadareas(); };
  h.areaChange = [this] { browser_->AreaTxt2Change(); };
  return h;
}

}  // namespace zavik::app
