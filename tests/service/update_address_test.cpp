// The update address comes from the server check, over plain HTTP: only a
// web address may reach the browser, however the update is offered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/client.h"
#include "support/scripted_login.h"
#include "support/sim_platform.h"
#include "ui/forms.h"

namespace zavik {
namespace {

const std::string kCheck = "http://127.0.0.1:8000/sysadmin/useradmin/netchecknodra28.php";

TEST(UpdateAddress, OnlyWebAddressesFromTheServiceAreOpened) {
  struct Case {
    std::string url;
    bool opened;
  } cases[] = {
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"smb://fileserver/share/setup.exe", false},
      {"  http://127.0.0.1:8000/setup.exe", false},  // not an address as sent
      {"HTTPS://download.example.test/zavik-2.9.exe", true},
      {"http://127.0.0.1:8000/zavik-2.9.exe", true},
  };
  // Mode 3 opens the address straight from the login; any other mode offers
  // it in the update notice, whose download button opens it.
  for (const char* mode : {"3", "1"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("mode ") + mode + ": " + c.url);
      testing::SimPlatform sim;
      testing::scriptLogin(sim, "[A]\na1=x,1%,1,1\n");
      sim.http.reply(kCheck, "127.0.0.2-127.0.0.3|2.9-" + std::string(mode) + "-1|127.0.0.1:8000|(" + c.url + ")|1");
      sim.ui.modalScripts["TForm6"] = [](ui::Window& w) { static_cast<ui::UpdateNoticeForm&>(w).sButton1.click(); };
      app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
      client.start();
      EXPECT_EQ(sim.shell.opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{});
      EXPECT_EQ(sim.log.contains("shell", "refused to open"), !c.opened);
    }
  }
}

}  // namespace
}  // namespace zavik
