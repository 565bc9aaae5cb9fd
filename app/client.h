#pragma once
// The composition of the client: the program start with every subsystem of
// the behaviour. Frontends and scenario tests build one of these over the
// platform of their choice.
//
// The subsystems are members in dependency order; the program start calls
// them in that order. The destructor first detaches them all, in reverse
// order, so no handler, timer or posted result can reach one of them while
// the rest are destroyed.
#include <vector>

#include "app/application.h"
#include "catalogue/game_picker.h"
#include "catalogue/latency_batch.h"
#include "catalogue/latency_single.h"
#include "catalogue/line_browser.h"
#include "engine/connection_engine.h"
#include "rotation/line_rotation.h"
#include "service/account_dialogs.h"
#include "service/hosts.h"
#include "service/login.h"
#include "service/session_heartbeat.h"
#include "service/validity_check.h"
#include "service/update_notice.h"
#include "settings/advanced_settings.h"
#include "steering/traffic_steering.h"

namespace zavik::app {

class Client {
 public:
  Client(platform::Platform& platform, ui::UiHost& ui, service::ServiceHosts hosts);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool start() { return app_.start(); }
  Application& app() { return app_; }
  Context& context() { return app_.context(); }
  const service::ServiceHosts& hosts() const { return hosts_; }
  steering::TrafficSteering& steering() { return steering_; }
  catalogue::GamePicker& picker() { return picker_; }
  engine::ConnectionEngine& engine() { return engine_; }
  rotation::LineRotation& rotation() { return rotation_; }
  settings::AdvancedSettings& settings() { return settings_; }

  // Detaches every subsystem (reverse order); the destructor does it too.
  void detachAll();

 private:
  service::ServiceHosts hosts_;
  Application app_;
  service::LoginDialogs login_;
  service::AccountDialogs accounts_;
  service::UpdateCheck updates_;
  catalogue::LineBrowser browser_;
  catalogue::GamePicker picker_;
  catalogue::LatencyBatch batch_;
  catalogue::LatencySingle single_;
  steering::TrafficSteering steering_;
  engine::ConnectionEngine engine_;
  rotation::LineRotation rotation_;
  service::SessionHeartbeat heartbeat_;
  service::ValidityCheck validity_;
  settings::AdvancedSettings settings_;
  std::vector<session::Subsystem*> attached_;
};

}  // namespace zavik::app
