// The composed client through its start with route lists: what the login
// loads stays as loaded through the rest of the start order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/client.h"
#include "support/scripted_login.h"
#include "session/registry_keys.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

using Names = std::vector<std::string>;

const std::string kBase = "http://127.0.0.1:8000";

TEST(ClientStart, RouteListSectionNamesSurviveTheSecondLoginDialog) {
  struct Case {
    const char* name;
    int lang;  // language box index chosen before the login
    std::string routes;
    Names sections;
  } cases[] = {
      {"first section not all-games", 0, "[热门游戏]\n1=10.1.0.0|255.255.0.0\n[魔兽世界]\n1=10.2.0.0|255.255.0.0\n",
       {"热门游戏", "魔兽世界"}},
      {"english, bare CR line ends", 1, "[Hot]\r1=10.1.0.0|255.255.0.0\r[WoW]\r1=10.2.0.0|255.255.0.0\r",
       {"Hot", "WoW"}},
      {"traditional, all-games first", 2, "[全部游戏]\r\n[英雄联盟]\r\n1=10.3.0.0|255.255.0.0\r\n",
       {"全部游戏", "英雄联盟"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SimPlatform sim;
    testing::scriptLogin(sim, "[华东]\n华东1=k5RelVVNUTRHcEJkVTFSNA==,98%,1,1\n");
    // Game routes switched on (third version field "2").
    sim.http.reply(std::string(kBase) + "/sysadmin/useradmin/netchecknodra28.php",
                   "127.0.0.2-127.0.0.3|2.8-1-2|127.0.0.1:8000|(http://127.0.0.1:8000/)|1");
    for (const std::string variant : {"", "_en", "_tw"}) {
      sim.http.reply(kBase + ("/sysadmin/useradmin/userchecknodra28" + variant + ".php"), "2030-01-01");
      sim.http.reply(kBase + ("/sysadmin/useradmin/vpnlistnodra28" + variant + ".php"), "[A]\na1=x,1%,1,1\n");
      sim.http.reply(kBase + ("/sysadmin/gameapi/routelistnodra28" + variant + ".php"), c.routes);
    }
    // The saved language applies at every login dialog's creation.
    sim.setString(platform::Hive::CurrentUser, kUserKey, "savelang", std::to_string(c.lang));
    app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
    ASSERT_TRUE(client.start());
    sim.loop.advance(100);
    const auto& s = client.app().session();
    ASSERT_TRUE(s.routelistini.has_value());
    EXPECT_EQ(s.routelistini->sectionNames(), c.sections);
    EXPECT_EQ(client.app().mainWindow().routetype.items(), c.sections);
  }
}

}  // namespace
}  // namespace zavik
