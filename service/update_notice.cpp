/*
 * Builds and shows the update notice dialog, and runs the periodic version balloon.
 * prepareUpdateNotice sets the texts in the session's language and wires both buttons.
 * showUpdateNotice creates a fresh form, prepares it and shows it modally. vercheckTimer counts
 * its ticks in session.vercheckcount and switches the vercheck timer off once that count is above
 * one.
 */
#include "service/update_notice.h"

namespace zavik::service {

namespace {
constexpr int kBalloonMs = 10000;
constexpr std::string_view kNewVersion = "2.9";
}  // namespace

void prepareUpdateNotice(Context& ctx, ui::UpdateNoticeForm& form) {
  form.setCaption(ctx.tr("软件更新", "Update"));
  form.sLabel1.setCaption(ctx.tr("已经有新版，请立即下载更新，否则可能无法使用",
                                 "There have been updated version, the old version may not be available, we "
                                 "strongly recommend that you download the latest version"));
  form.sButton1.setCaption(ctx.tr("立即下载", "Download"));
  form.sButton2.setCaption(ctx.tr("下次再说", "Cancel"));
  // Both lambdas hold the form by reference, so they may only run while the form exists, which is
  // during showModal. Download goes through openAddress (http and https only) and leaves "2" in
  // updatechoice for the login to read.
  form.sButton1.onClick = [&ctx, &form] {
    ctx.openAddress(ctx.session.updateurl);
    ctx.session.updatechoice = "2";
    form.close();
  };
  form.sButton2.onClick = [&form] { form.close(); };
}

void showUpdateNotice(Context& ctx) {
  ui::UpdateNoticeForm form;
  prepareUpdateNotice(ctx, form);
  ctx.ui.showModal(form);
}

void vercheckTimer(Context& ctx) {
  auto& s = ctx.session;
  // Trace: counts 0 and 1 each run the check and increment, and at 2 the timer is disabled, so
  // there are at most two balloons per reset of the count.
  if (s.vercheckcount > 1) {
    ctx.main.vercheck.setEnabled(false);
    return;
  }
  // This is an exact string comparison with kNewVersion; any other latestversion shows nothing but
  // still counts the tick.
  if (s.latestversion == kNewVersion)
    ctx.ui.trayBalloon(ctx.tr("更新提示", "Update Info"),
                       ctx.tr("已经有更新版本，强烈建议您下载最新版本",
                              "There have been updated version, the old version may not be available, we "
                              "strongly recommend that you download the latest version"),
                       kBalloonMs);
  ++s.vercheckcount;
}

}  // namespace zavik::service
