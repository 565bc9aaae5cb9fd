// Ending links: the user disconnect, the close question and the exit
// teardown that puts routes and DNS back and hangs up whatever this
// program dialled.
#include <exception>

#include "engine/connection_engine.h"
#include "session/registry_key.h"
#include "session/registry_keys.h"

namespace zavik::engine {

void ConnectionEngine::btn_disconnClick() {
  ++userDisconnects_;
  disconnect(true);
}

void ConnectionEngine::btn_disconn2Click() { disconnect(false); }

void ConnectionEngine::disconnect(bool stopLineChange) {
  auto& m = ctx_.main;
  auto& s = ctx_.session;
  // Idle controls and the disconnect texts.
  m.statuslabel.setCaption(ctx_.tr("正在断开", "disconnecting...."));
  enterIdle();
  m.com_game.setEnabled(true);
  m.btn_zz.setEnabled(true);
  m.StatusBar1.setPanel(0, ctx_.tr("连接已断开", "Disconnected"));
  m.statuslabel.setCaption(ctx_.tr("连接已经断开", "Disconected"));
  m.linelabel.setFontColor(ui::clWindowText);
  m.datalabel.setFontColor(ui::clWindowText);
  // The link or dial hung up and its entry deleted; the user's disconnect
  // also ends the automatic line change. dialupstatus and Timer2 keep running: an error the abandoned dial
  // still reports is shown and cleaned up once more.
  ctx_.platform.dialup.resetTraffic(s.connhandle);
  m.dialupcheck.setEnabled(false);
  m.autodialstatus.setEnabled(false);
  hangupentry();
  if (stopLineChange) m.autochangeline.setEnabled(false);
  // Routes and DNS given back. The local-network lock stays as it is until the exit.
  releaseRoutesAndDns();
}

bool ConnectionEngine::closeQuery() {
  if (!ctx_.session.connected) return true;
  const ui::MsgAnswer answer =
      ctx_.message(ctx_.tr("VPN正在连接,关闭将断开VPN连接,您确定要关闭吗",
                           "Network is connected, are you sure you want to close it?"),
                   ui::MsgIcon::Question, ui::MsgButtons::YesNo);
  if (answer == ui::MsgAnswer::Yes) return true;
  ctx_.main.setMinimised(true);
  return false;
}

void ConnectionEngine::beforeExit() {
  auto& m = ctx_.main;
  auto& s = ctx_.session;
  auto guarded = [this](const char* what, auto&& step) {
    try {
      step();
    } catch (const std::exception& e) {
      ctx_.platform.log.warning("exit", std::string(what) + " failed: " + e.what());
    }
  };
  // Nothing of the engine runs once the teardown has started.
  for (ui::Timer* t : {&m.dialupstatus, &m.dialupcheck, &m.Timer2, &m.rast12, &m.autodialstatus, &m.statuscheck,
                       &m.datecheck, &m.autochangeline})
    t->setEnabled(false);
  // The window's choices, for the next start.
  if (s.loginok) guarded("saving the window's choices", [this] { saveSelections(); });
  // The hotkey goes back before the routes and DNS do.
  if (releaseHotkey_) guarded("releasing the hotkey", releaseHotkey_);
  // The batch latency test stops; routes and DNS go back as they were, and
  // only then is any link of this program hung up.
  s.speedtesting = false;
  guarded("putting the routes back", [this] { steering_.exitroutes(); });
  guarded("putting the DNS servers back", [this] { steering_.restoredns(); });
  guarded("hanging up", [this] { hangupentry(); });
  // The tray icon and the leftover batch files go.
  m.RzTrayIcon1.setEnabled(false);
  ctx_.ui.setTrayVisible(false);
  for (const char* file : {"delroute.bat", "route.bat"}) ctx_.platform.shell.deleteProgramFile(file);
}

void ConnectionEngine::saveSelections() {
  auto& m = ctx_.main;
  session::RegistryKey key(ctx_.platform, platform::Hive::LocalMachine, kMachineKey);
  key.writeText("AREACombobox2", std::to_string(m.AreaTxt2.itemIndex()));
  key.writeText("IPCombobox2", std::to_string(m.IPAddrTxt.itemIndex()));
  key.writeText("apptype", std::to_string(m.sPageControl1.activePage()));
  key.writeText("routetype", std::to_string(m.routetype.itemIndex()));
  key.writeText("gameareainfo", m.gameareainfo.caption());
  key.writeText("gamenameinfo", m.gamenameinfo.caption());
  key.writeText("gameclassinfo", m.gameclassinfo.caption());
}

}  // namespace zavik::engine
