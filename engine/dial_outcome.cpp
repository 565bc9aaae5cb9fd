// The dial's outcome: dialupstatus recognises the connected state or a dial
// error each second, the watchdog dialupcheck decides once after 17 s, and
// Timer2 tells the user when the link is up. Also the step sequences every
// end of a link shares: the failure clean-up, the route and DNS release
// and the line-change kick.
#include "engine/connection_engine.h"
#include "engine/dial_texts.h"
#include "engine/timer_intervals.h"
#include "i18n/traditional.h"
#include "util/convert.h"

namespace zavik::engine {

using platform::kDialConnected;
using platform::Phonebook;

namespace {
constexpr const char* kConnectedText = "Connected/Online";
}

void ConnectionEngine::dialupstatusTimer() {
  auto& dialup = ctx_.platform.dialup;
  const int state = dialup.connectState();
  if (dialup.stateText(state) == kConnectedText || state == kDialConnected) {
    linkUpSteps(false);
    return;
  }
  ctx_.main.statuslabel.setFontColor(ui::clRed);
  // Codes up to 601 are progress states: the dial is still going on.
  if (state > 601 && state <= 1000) {
    showDialError(state);
    dialFailureCleanup();
  }
}

void ConnectionEngine::showDialError(int code) {
  ctx_.main.statuslabel.setFontColor(ui::clRed);
  ctx_.main.statuslabel.setCaption(dialErrorLine(code, ctx_.session.langmode));
}

void ConnectionEngine::linkUpSteps(bool fromWatchdog) {
  auto& m = ctx_.main;
  auto& s = ctx_.session;
  // Connected (the game can no longer change), and the user is told.
  s.connected = true;
  m.com_game.setEnabled(false);
  m.statuslabel.setFontColor(ui::clRed);
  if (s.langmode == 2) {
    m.statuslabel.setCaption("Connected");
    m.StatusBar1.setPanel(0, "Connected");
  } else {
    m.statuslabel.setCaption(ctx_.tr("连接成功", ""));
    m.StatusBar1.setPanel(0, ctx_.tr("服务器连接成功", ""));
  }
  // The game's routes and the DNS override, each guarding itself: installed
  // once, failures logged.
  steering_.applyroutes();
  steering_.applydns();
  // Supervision of the link; the service's reports only for a link dialled
  // with the line check's credentials.
  m.btn_speed.setEnabled(false);
  m.vt1.setEnabled(false);
  m.rast12.setEnabled(true);
  m.btn_disconn.setEnabled(true);
  if (s.directline) {
    m.statuscheck.setEnabled(false);
  } else {
    m.statuscheck.setEnabled(true);
    m.datecheck.setEnabled(true);
  }
  if (fromWatchdog) {
    m.autodialstatus.setEnabled(true);
    return;
  }
  // The temporary entry goes; the link stays up without it.
  deleteTemporaryEntry();
  // Drop detection on, the dial's own timers off.
  m.autodialstatus.setEnabled(true);
  m.dialupcheck.setEnabled(false);
  m.dialupstatus.setEnabled(false);
  s.expirynotices = 0;
}

void ConnectionEngine::dialupcheckTimer() {
  auto& m = ctx_.main;
  auto& s = ctx_.session;
  auto& dialup = ctx_.platform.dialup;
  const bool up = dialup.queryState(s.connhandle) == kDialConnected;
  if (up) {
    linkUpSteps(true);
  } else {
    // Still negotiating after the wait: given up, even if it would come up later.
    s.connected = false;
    m.statuslabel.setFontColor(ui::clRed);
    m.statuslabel.setCaption(
        ctx_.tr("不能连接，请更换其它线路再试", "Unable to connect, please replace the other line retry"));
    enterIdle();
    hangupentry();
    for (ui::Timer* t : {&m.rast12, &m.statuscheck, &m.datecheck}) t->setEnabled(false);
    releaseRoutesAndDns();
  }
  deleteTemporaryEntry();
  // The watchdog is done before the kick: the rotation may dial the next
  // line at once, and that dial needs a watchdog of its own.
  m.dialupcheck.setEnabled(false);
  s.expirynotices = 0;
  // Only a dial given up moves on to the next line; a link the watchdog
  // found up stays, and the automatic change keeps its rhythm.
  if (!up) lineChangeKick();
}

void ConnectionEngine::Timer2Timer() {
  auto& m = ctx_.main;
  auto& s = ctx_.session;
  auto& dialup = ctx_.platform.dialup;
  if (dialup.stateText(dialup.connectState()) != kConnectedText) return;
  const std::string info = s.langmode == 3 ? i18n::totraditional(s.accountinfo) : s.accountinfo;
  const std::string trayText = ctx_.tr("用户名:", "UserName:") + s.username + "\n" + info;
  if (s.taskmincheck == "2") ctx_.ui.minimiseToTray();
  m.RzTrayIcon1.setHint(m.caption());
  ctx_.ui.setTrayHint(m.caption());
  ctx_.ui.trayBalloon(m.caption(), trayText, 10000);
  m.Timer2.setEnabled(false);
  s.speedtesting = false;
  m.btn_speed.setCaption(ctx_.tr("批量测速", "Bat Speed"));
  // A batch latency test would compete with the new link.
  batch_.stop();
}

void ConnectionEngine::dialFailureCleanup() {
  auto& m = ctx_.main;
  auto& s = ctx_.session;
  enterIdle();
  s.connected = false;
  ctx_.platform.dialup.resetTraffic(s.connhandle);
  hangupentry();
  for (ui::Timer* t : {&m.rast12, &m.statuscheck, &m.datecheck, &m.dialupcheck, &m.dialupstatus})
    t->setEnabled(false);
  s.expirynotices = 0;
  releaseRoutesAndDns();
  lineChangeKick();
}

void ConnectionEngine::releaseRoutesAndDns() {
  steering_.clearroutes();
  steering_.restoredns();
}

void ConnectionEngine::lineChangeKick() {
  auto& m = ctx_.main;
  auto& s = ctx_.session;
  if (s.aclcheck != "2" || !m.autochangeline.enabled()) return;
  const auto seconds = util::tryToInt(s.acltime);
  if (!seconds || *seconds < 30) return;
  m.autochangeline.setEnabled(false);
  ctx_.platform.loop.delayms(1000);
  // The program ended during the wait: no change, and nothing re-armed.
  if (ctx_.platform.loop.terminating()) return;
  m.autochangeline.setInterval(timerInterval(lineChangeIntervalMs(*seconds)));
  m.autochangeline.runHandler();
  m.autochangeline.setEnabled(true);
}

}  // namespace zavik::engine
