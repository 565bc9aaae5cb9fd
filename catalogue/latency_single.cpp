#include "catalogue/latency_single.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "catalogue/latency_text.h"
#include "catalogue/line_codec.h"
#include "util/strings.h"
#include "util/text.h"

namespace zavik::catalogue {

LatencySingle::LatencySingle(Context& ctx, ui::SpeedTestForm& form) : ctx_(ctx), form_(form) {}

void LatencySingle::attach() {
  ctx_.main.cesu.onClick = [this] { cesuClick(); };
  ctx_.main.N17.onClick = [this] { N17Click(); };
  form_.Button1.onClick = [this] { Button1Click(); };
}

void LatencySingle::detach() {
  ctx_.main.cesu.onClick = nullptr;
  ctx_.main.N17.onClick = nullptr;
  form_.Button1.onClick = nullptr;
}

void LatencySingle::FormShow() {
  form_.setCaption(ctx_.tr("速度测试", "Test Speed"));
  form_.Button1.setCaption(ctx_.tr("重新测试", "Retry Test"));
}

void LatencySingle::Button1Click() {
  if (running_) return;
  form_.ListBox1.clear();
  cesuClick();
}

void LatencySingle::cesuClick() {
  // Messages are processed between the echoes: the pop-up item or the
  // window's button must not start a second series inside the first.
  if (running_) return;
  auto& m = ctx_.main;
  const std::string line = m.IPAddrTxt.text();
  if (util::findNoCase(line, "选择服务器") != std::string_view::npos || util::trim(line).empty()) {
    ctx_.ui.setFocus(m.IPAddrTxt);
    return;
  }
  const std::string value = ctx_.session.vpnlistini.value(m.AreaTxt2.text(), line);
  if (value.empty()) {
    ctx_.message(ctx_.tr("发生错误，请关闭程序再重新运行", "Error occurred, please close the program to run"),
                 ui::MsgIcon::None);
    return;
  }
  const std::string address = decodelineip(util::strings(value).splitfive(",")[0]);

  form_.ListBox1.clear();
  form_.setPosition(m.left() + kOffsetLeft, m.top() + kOffsetTop);
  form_.setVisible(true);
  FormShow();

  running_ = true;
  m.cesu.setEnabled(false);
  struct Finish {
    LatencySingle& self;
    ~Finish() {
      self.running_ = false;
      self.ctx_.main.cesu.setEnabled(true);
    }
  } finish{*this};

  for (int i = 0; i < kEchoes; ++i) {
    const platform::EchoResult r = ctx_.platform.icmp.echo({address, kPayloadBytes, kTtl, kTimeoutMs});
    // An error of the operation (the name does not resolve, no ICMP
    // service) ends the series without a line.
    if (!r.ok() && !r.noReply()) {
      ctx_.platform.log.warning("latency", "echo to " + address + " failed: " + r.error);
      break;
    }
    ICMPReply(r);
    ctx_.platform.loop.processMessages();
    if (m.closed()) break;  // the program is ending
  }
}

void LatencySingle::ICMPReply(const platform::EchoResult& reply) {
  const std::string label = replylabel(ctx_.main.IPAddrTxt.text());
  if (label.empty())
    ctx_.message(ctx_.tr("发生错误，请关闭程序再重新运行", "The error occurred, please retry"), ui::MsgIcon::None);
  // An echo without answer counts as at least the whole wait.
  const int t = reply.ok() ? reply.roundTripMs : std::max(reply.roundTripMs, kTimeoutMs);
  form_.ListBox1.addItem(replyline(label, t));
}

}  // namespace zavik::catalogue
