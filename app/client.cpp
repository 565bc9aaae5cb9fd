/*
 * Builds the client over one shared context: the service hosts, then the application, then each
 * subsystem with the peers it needs. It links the heartbeat, validity check, settings and line
 * rotation through callbacks, then attaches and registers each subsystem. attached_ records that
 * order, and detachAll unwinds it from the back.
 */
#include "app/client.h"

namespace zavik::app {

// hosts_ is declared before the subsystems, so they receive the moved-in hosts and not an empty
// one.
Client::Client(platform::Platform& platform, ui::UiHost& ui, service::ServiceHosts hosts)
    : hosts_(std::move(hosts)),
      app_(platform, ui),
      login_(app_.context(), hosts_),
      accounts_(app_.context(), hosts_),
      updates_(app_.context()),
      browser_(app_.context(), hosts_),
      picker_(app_.context()),
      batch_(app_.context()),
      single_(app_.context(), app_.speedTestForm()),
      steering_(app_.context()),
      engine_(app_.context(), hosts_, steering_, batch_),
      rotation_(app_.context(), engine_),
      heartbeat_(app_.context(), hosts_),
      validity_(app_.context(), hosts_),
      settings_(app_.context(), steering_) {
  // The reports end a link the service refuses through the user disconnect.
  heartbeat_.setDisconnect([this] { engine_.btn_disconnClick(); });
  validity_.setDisconnect([this] { engine_.btn_disconnClick(); });
  // The exit teardown gives the hotkey back before the routes go back.
  engine_.setReleaseHotkey([this] { rotation_.releaseHotkey(); });
  // The settings choose the hotkey; the line rotation owns it.
  settings_.setHotkeyHooks({[this](std::uint16_t key) { rotation_.SetHotKeyClick(key); },
                            [this] { rotation_.releaseHotkey(); }, [this] { return rotation_.hotkeyAvailable(); }});
  // addSubsystem appends, so this list order is the order of the application's lifecycle calls;
  // login_ hears loginDialogCreated before settings_ does.
  for (session::Subsystem* s : std::initializer_list<session::Subsystem*>{&login_, &accounts_, &updates_, &browser_,
                                                                          &picker_, &batch_, &single_, &steering_,
                                                                          &engine_, &rotation_, &heartbeat_, &validity_,
                                                                          &settings_}) {
    s->attach();
    app_.addSubsystem(*s);
    attached_.push_back(s);
  }
}

Client::~Client() { detachAll(); }

void Client::detachAll() {
  // The subsystem leaves attached_ before detach runs, so a second call, from the destructor after
  // an explicit one, finds the vector empty and does nothing.
  while (!attached_.empty()) {
    session::Subsystem* s = attached_.back();
    attached_.pop_back();
    // It is removed from the application first, so no lifecycle call can reach a subsystem that is
    // already detached.
    app_.removeSubsystem(*s);
    s->detach();
  }
}

}  // namespace zavik::app
