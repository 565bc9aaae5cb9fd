// The engine's wiring, its control sets and the clean-up of the temporary
// phonebook entry; the handlers live beside it, one file per concern.
#include "engine/connection_engine.h"

namespace zavik::engine {

using platform::Phonebook;

ConnectionEngine::ConnectionEngine(Context& ctx, const service::ServiceHosts& hosts,
                                   steering::TrafficSteering& steering, catalogue::LatencyBatch& batch)
    : ctx_(ctx), hosts_(hosts), steering_(steering), batch_(batch), repair_(ctx) {}

void ConnectionEngine::attach() {
  auto& m = ctx_.main;
  m.btn_conn.onClick = [this] { btn_connClick(); };
  m.N18.onClick = [this] { btn_connClick(); };
  m.N5.onClick = [this] { btn_connClick(); };
  m.btn_disconn.onClick = [this] { btn_disconnClick(); };
  m.N6.onClick = [this] { btn_disconnClick(); };
  // Enter in the line combo and the line tree connects as the button does:
  // through the button, so nothing starts while a connect is under way.
  m.IPAddrTxt.onKeyPress = [this](char key) {
    if (key == 13) ctx_.main.btn_conn.click();
  };
  m.vt1.onKeyPress = [this](char key) {
    if (key == 13) ctx_.main.btn_conn.click();
  };
  m.rb_pptp.onClick = [this] { repair_.rb_pptpClick(); };
  m.rb_lp2p.onClick = [this] { repair_.rb_lp2pClick(); };
  m.dialupstatus.onTimer = [this] { dialupstatusTimer(); };
  m.dialupcheck.onTimer = [this] { dialupcheckTimer(); };
  m.Timer2.onTimer = [this] { Timer2Timer(); };
  m.rast12.onTimer = [this] { rast12Timer(); };
  m.autodialstatus.onTimer = [this] { autodialstatusTimer(); };
  // Steering routes game traffic to the link's own address.
  steering_.setClientAddress([this]() -> std::string {
    const auto address = ctx_.platform.dialup.clientAddress(ctx_.session.connhandle);
    if (!address) return {};
    const auto* b = reinterpret_cast<const unsigned char*>(&*address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
  });
}

void ConnectionEngine::detach() {
  auto& m = ctx_.main;
  for (ui::Button* b : {&m.btn_conn, &m.btn_disconn}) b->onClick = nullptr;
  for (ui::MenuItem* i : {&m.N18, &m.N5, &m.N6}) i->onClick = nullptr;
  m.IPAddrTxt.onKeyPress = nullptr;
  m.vt1.onKeyPress = nullptr;
  m.rb_pptp.onClick = nullptr;
  m.rb_lp2p.onClick = nullptr;
  for (ui::Timer* t : {&m.dialupstatus, &m.dialupcheck, &m.Timer2, &m.rast12, &m.autodialstatus}) {
    t->setEnabled(false);
    t->onTimer = nullptr;
  }
  steering_.setClientAddress(nullptr);
}

void ConnectionEngine::enterBusy() {
  auto& m = ctx_.main;
  for (ui::Control* c : std::initializer_list<ui::Control*>{&m.IPAddrTxt, &m.AreaTxt2, &m.routetype, &m.btn_conn,
                                                            &m.rb_pptp, &m.rb_lp2p, &m.sCheckBox1, &m.cesu,
                                                            &m.btn_speed, &m.vt1, &m.linenametxt,
                                                            &m.linenamesearch, &m.addgame})
    c->setEnabled(false);
  m.btn_disconn.setEnabled(true);
  ctx_.session.connected = false;
}

void ConnectionEngine::enterIdle() {
  auto& m = ctx_.main;
  for (ui::Control* c : std::initializer_list<ui::Control*>{&m.IPAddrTxt, &m.AreaTxt2, &m.routetype, &m.btn_conn,
                                                            &m.rb_pptp, &m.rb_lp2p, &m.sCheckBox1, &m.cesu,
                                                            &m.btn_speed, &m.vt1, &m.linenametxt,
                                                            &m.linenamesearch, &m.addgame})
    c->setEnabled(true);
  m.btn_disconn.setEnabled(false);
  ctx_.session.connected = false;
  for (ui::Timer* t : {&m.rast12, &m.statuscheck, &m.datecheck}) t->setEnabled(false);
  // Nothing is being dialled any more: a connect still waiting ends there.
  ++attempt_;
}

bool ConnectionEngine::attemptEnded(std::uint64_t attempt) const {
  return ctx_.platform.loop.terminating() || attempt != attempt_;
}

void ConnectionEngine::endAttempt(std::uint64_t attempt) {
  if (!attemptEnded(attempt)) btn_disconnClick();
}

void ConnectionEngine::hangupentry() {
  auto& dialup = ctx_.platform.dialup;
  auto& s = ctx_.session;
  auto& log = ctx_.platform.log;
  // The dial or link through its change entry (bounded wait, errors logged).
  steering_.changes().undo(kDialTag);
  s.connhandle = 0;
  if (dialup.validateName(Phonebook::AllUsers, s.entryname) == 0) return;
  // The entry exists (or the name is unusable): a link still dialled from
  // it goes first, then the entry, tried twice.
  if (const auto active = dialup.activeConnection(); active && active->entryName == s.entryname) {
    if (const int rc = dialup.hangUp(active->handle, kHangUpWaitMs, false); rc != 0)
      log.warning("dial-up", "hang-up of the entry's link: " + dialup.errorText(rc));
  }
  steering_.changes().undo(kEntryTag);
  if (dialup.validateName(Phonebook::AllUsers, s.entryname) != 0 && !deleteEntryNamed(s.entryname) &&
      !deleteEntryNamed(s.entryname) && !s.entryname.empty())
    log.warning("dial-up", "the temporary phonebook entry " + s.entryname + " could not be deleted");
}

bool ConnectionEngine::deleteEntryNamed(const std::string& name) {
  const int rc = ctx_.platform.dialup.deleteEntry(Phonebook::AllUsers, name);
  return rc == 0 || rc == platform::kDialEntryNotFound;
}

void ConnectionEngine::deleteTemporaryEntry() {
  if (steering_.changes().undo(kEntryTag) != 0)
    ctx_.platform.log.warning("dial-up", "the temporary phonebook entry could not be deleted");
}

std::optional<std::string> ConnectionEngine::hosttoip(const std::string& host) {
  return ctx_.platform.resolver.firstIpv4(host);
}

}  // namespace zavik::engine
