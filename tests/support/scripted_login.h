#pragma once
// A whole client over the simulated machine whose account service (scripted
// on the simulated HTTP client) accepts the login typed by the scripted user
// and serves the given catalogue.
#include <string>

#include "app/client.h"
#include "support/sim_platform.h"
#include "ui/login_dialog.h"

namespace zavik::testing {

inline constexpr const char* kScriptedHost = "127.0.0.1:8000";

inline void scriptLogin(SimPlatform& sim, const std::string& catalogue) {
  const std::string base = std::string("http://") + kScriptedHost;
  sim.http.reply(base + "/sysadmin/useradmin/netchecknodra28.php",
                 "127.0.0.2-127.0.0.3|2.8-1-1|127.0.0.1:8000|(http://127.0.0.1:8000/)|1");
  sim.http.reply(base + "/sysadmin/useradmin/userchecknodra28.php", "2030-01-01");
  sim.http.reply(base + "/sysadmin/useradmin/vpnlistnodra28.php", catalogue);
  sim.ui.modalScripts["Tfrmlogin"] = [](ui::Window& w) {
    auto& login = static_cast<ui::LoginDialog&>(w);
    login.edt_user.setText("alice");
    login.edt_pass.setText("secret");
    login.btn_login.click();
  };
}

}  // namespace zavik::testing
