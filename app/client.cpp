#include "app/client.h"

#include <memory>

#include "catalogue/latency_batch.h"
#include "catalogue/latency_single.h"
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
  // Latency tests, kept alive by the handlers that use them. The single
  // test's window exists once start() has created it: made at first use.
  auto batch = std::make_shared<catalogue::LatencyBatch>(ctx);
  ctx.main.btn_speed.onClick = [batch] { batch->btn_speedClick(); };
  ctx.main.Timer1.onTimer = [batch] { batch->Timer1Timer(); };
  auto single = std::make_shared<std::unique_ptr<catalogue::LatencySingle>>();
  auto singleTest = [this, single]() -> catalogue::LatencySingle& {
    if (!*single) {
      *single = std::make_unique<catalogue::LatencySingle>(app_.context(), app_.speedTestForm());
      app_.speedTestForm().Button1.onClick = [test = single->get()] { test->Button1Click(); };
    }
    return **single;
  };
  ctx.main.cesu.onClick = [singleTest] { singleTest().cesuClick(); };
  ctx.main.N17.onClick = [singleTest] { singleTest().N17Click(); };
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
