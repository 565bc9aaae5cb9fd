#pragma once
// The update notice (TForm6) that the login shows for a newer client, and
// the version notice timer that repeats the announcement as tray balloons.
#include "session/context.h"
#include "session/subsystem.h"
#include "ui/forms.h"

namespace zavik::service {

// Sets the notice's texts for the current language and wires its buttons:
// "立即下载" opens updateurl and sets updatechoice to "2"; "下次再说" closes.
void prepareUpdateNotice(Context& ctx, ui::UpdateNoticeForm& form);

// Shows a fresh notice modally (the login's step for an optional update).
void showUpdateNotice(Context& ctx);

// One tick of the vercheck timer.
void vercheckTimer(Context& ctx);

// The version notice timer's subsystem.
class UpdateCheck : public session::Subsystem {
 public:
  explicit UpdateCheck(Context& ctx) : ctx_(ctx) {}
  void attach() override {
    ctx_.main.vercheck.onTimer = [this] { vercheckTimer(ctx_); };
  }
  void detach() override { ctx_.main.vercheck.onTimer = nullptr; }

 private:
  Context& ctx_;
};

}  // namespace zavik::service
