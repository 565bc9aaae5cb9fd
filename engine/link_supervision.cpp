// Supervision of a link that is up: rast12 writes the traffic line every
// 4 s; autodialstatus notices a drop, cleans up and, with automatic redial
// on, dials the same line again (at most 200 times in a run).
#include <exception>

#include "engine/connection_engine.h"
#include "engine/dial_texts.h"
#include "engine/timer_intervals.h"
#include "util/convert.h"

namespace zavik::engine {

using platform::kDialConnected;
using platform::kDialDisconnected;

void ConnectionEngine::rast12Timer() {
  auto& m = ctx_.main;
  if (ctx_.platform.dialup.queryState(ctx_.session.connhandle) != kDialConnected) return;
  writeTrafficLine();
  m.statuslabel.setFontColor(ui::clRed);
  m.linelabel.setFontColor(ui::clRed);
}

void ConnectionEngine::writeTrafficLine() {
  auto& m = ctx_.main;
  auto& s = ctx_.session;
  // One reading for both places: the counters move while the first redraws.
  const platform::TrafficCounters c = ctx_.platform.dialup.traffic(s.connhandle);
  const auto online =
      std::chrono::duration_cast<std::chrono::milliseconds>(ctx_.platform.loop.wallClock() - s.connecttime);
  const std::string line = trafficLine(c.bytesSent, c.bytesReceived, online.count(), s.langmode);
  m.StatusBar1.setPanel(1, line);
  m.datalabel.setFontColor(ui::clRed);
  m.datalabel.setCaption(line);
}

void ConnectionEngine::autodialstatusTimer() {
  auto& m = ctx_.main;
  auto& s = ctx_.session;
  try {
    if (ctx_.platform.dialup.queryState(s.connhandle) != kDialDisconnected) return;
    dropHandling();
    // Once the limit is reached no drop is redialled again in this run (a
    // redialled link that comes up would otherwise re-arm the check and
    // redial on every drop, limit or not).
    if (s.redialcheck == "2" && s.redialcount < kRedialLimit) {
      try {
        btn_connClick();
        ++s.redialcount;
      } catch (const std::exception& e) {
        ctx_.platform.log.warning("dial-up", std::string("automatic redial failed: ") + e.what());
      }
      // An interval that is not a positive number of seconds leaves the
      // check at its pace (a zero interval would never tick).
      if (const auto seconds = util::tryToInt(s.redialtime); seconds && *seconds > 0)
        m.autodialstatus.setInterval(timerInterval(redialIntervalMs(*seconds)));
    }
    if (s.redialcount >= kRedialLimit) m.autodialstatus.setEnabled(false);
  } catch (const std::exception& e) {
    ctx_.platform.log.warning("dial-up", std::string("drop handling failed: ") + e.what());
  }
}

void ConnectionEngine::dropHandling() {
  auto& m = ctx_.main;
  auto& s = ctx_.session;
  s.connected = false;
  m.statuslabel.setFontColor(ui::clRed);
  m.statuslabel.setCaption(ctx_.tr("已停止加速", "Disconnected"));
  ctx_.ui.trayBalloon(ctx_.tr("断开提示", "Status Info"), ctx_.tr("已经停止加速", "vpn is disconnected"), 10000);
  enterIdle();
  hangupentry();
  for (ui::Timer* t : {&m.rast12, &m.statuscheck, &m.datecheck, &m.dialupcheck}) t->setEnabled(false);
  s.expirynotices = 0;
  releaseRoutesAndDns();
}

}  // namespace zavik::engine
