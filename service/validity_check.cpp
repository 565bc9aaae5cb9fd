#include "service/validity_check.h"

#include <exception>
#include <vector>

#include "service/endpoints.h"
#include "util/convert.h"
#include "util/strings.h"
#include "util/text.h"

namespace zavik::service {

namespace {

constexpr const char* kLog = "datecheck";
constexpr int kBalloonMs = 10000;
// Remaining-days warnings per link.
constexpr int kMaxExpiryNotices = 2;  // per link
// A warning from this many days left down.
constexpr int kWarnDays = 3;

}  // namespace

void ValidityCheck::attach() {
  ctx_.main.datecheck.onTimer = [this] { datecheckTimer(); };
}

void ValidityCheck::detach() { ctx_.main.datecheck.onTimer = nullptr; }

void ValidityCheck::datecheckTimer() {
  try {
    check();
  } catch (const std::exception& e) {
    ctx_.platform.log.error(kLog, std::string("check abandoned: ") + e.what());
  } catch (...) {
    ctx_.platform.log.error(kLog, "check abandoned: unknown error");
  }
}

void ValidityCheck::check() {
  auto& s = ctx_.session;
  // 1. Both hosts failing is silent (the account client logged it); the
  // next tick tries again. A success on the backup host makes it serverhost.
  const std::string script = langScript(path::datecheck, s.langmode);
  const std::string body = client_.postWithFailover(script, {{"UserID", s.username}, {"Upassword", s.password}});
  if (isPageInsteadOfReply(body)) {
    if (!body.empty())
      ctx_.platform.log.warning(kLog, "POST " + makeUrl(s.serverhost, script) + " answered with " +
                                          (util::trim(body).empty() ? "blanks only" : "an HTML page") +
                                          ", taken as a failed exchange");
    return;
  }
  // 2. The account's state: one word, compared with its case; blanks and
  // line ends a server adds around it are not part of it.
  const std::string_view word = util::trim(body);
  if (word == "expire") endLink(ctx_.tr("此帐户已过期，请及时充值后才能使用此功能",
                                        "This account has expired, please recharge in time to use"));
  if (word == "useup")
    endLink(ctx_.tr("此帐户免费测试时间已经用完，请注册正式帐户",
                    "This account free test time has run out, please register normal account"));
  if (word == "error")
    endLink(ctx_.tr("此帐户存在错误，请联系客服人员", "This account  exist error, please contact customer service"));
  // 3.
  if (s.expirynotices >= 0 && s.expirynotices < kMaxExpiryNotices) warnRemainingDays(body);
}

void ValidityCheck::endLink(const std::string& message) {
  ctx_.platform.log.info(kLog, "the service reports the account unusable; disconnecting");
  if (disconnect_) disconnect_();
  ctx_.main.statuslabel.setCaption(ctx_.tr("已经断开", "Disconnected"));
  ctx_.message(message);
}

void ValidityCheck::warnRemainingDays(const std::string& body) {
  // "<text with the marker>:<days>": the marker is looked for in the first
  // piece, without regard to ASCII case (English replies capitalise it).
  const auto pieces = util::strings(body).splitfive(":");
  const std::string marker = ctx_.tr("剩余天数", "remaind day");
  if (util::findNoCase(pieces[0], marker) == std::string_view::npos) return;
  // Blanks and line ends around the number are the server's, not part of
  // it; the balloon shows the number as the reply wrote it ("+03" stays).
  const std::string_view written = util::trim(pieces[1]);
  const std::optional<int> days = util::tryToInt(written);
  if (!days) {
    // The reply is the service's; the tick ends without a warning.
    ctx_.platform.log.warning(kLog, "remaining days in the reply are not a whole number; no warning shown");
    return;
  }
  if (*days > kWarnDays) return;
  const std::string number(written);
  ctx_.ui.trayBalloon(ctx_.tr("过期提醒", "Expired prompt"),
                      ctx_.tr("您的帐户剩余天数为", "Your Account remaind day:") + number +
                          ctx_.tr("天，请及时充值", "day,please top up in time"),
                      kBalloonMs);
  ++ctx_.session.expirynotices;
}

}  // namespace zavik::service
