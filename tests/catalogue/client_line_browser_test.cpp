// The line browser inside the composed client: a scripted login delivers the
// catalogue, the first-show set-up fills the lists, and the controls reach
// their handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/client.h"
#include "support/scripted_login.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

using platform::Hive;
using Names = std::vector<std::string>;

// Base of the refresh URL answered at the end of the test; the canned reply is used only if the
// client requests this exact host and path after the scripted login.
constexpr const char* kHost = "http://127.0.0.1:8000";

struct ClientLineBrowser : ::testing::Test {
  testing::SimPlatform sim;
  app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
  ui::MainWindow& m = client.app().mainWindow();

  void SetUp() override {
    // Two areas, 华东 with three lines and 美国 with one; after each name come the scrambled address,
    // the online rate, the mode-two flag and the mark number.
    testing::scriptLogin(sim,
                         "[华东]\n华东1=k5RelVVNUTRHcEJkVTFSNA==,98%,1,1\n华南2=k1ha1VVFYVRWTTBlVTEwOQ==,50%,0,3\n"
                         "东京3=k5RelVVNUTRHcEJkVTFSNA==,10%,1,2\n[美国]\nus1=k1ha1VVFYVRWTTBlVTEwOQ==,70%,1,1\n");
  }
  Names rows() const {
    Names out;
    for (const auto& r : m.vt1) out.push_back(r.record.name);
    return out;
  }
};

TEST_F(ClientLineBrowser, StartUpFillsTheListsAndTheControlsReachTheirHandlers) {
  // Only a line index is saved, so start-up picks the first area and its line at index 1, which is
  // 华南2.
  sim.setString(Hive::LocalMachine, "SOFTWARE\\zaviknodraclient", "IPCombobox2", "1");
  ASSERT_TRUE(client.start());
  // Advancing the simulated loop lets the first-show set-up run before the lists are read.
  sim.loop.advance(100);
  EXPECT_EQ(m.AreaTxt2.items(), (Names{"华东", "美国"}));
  EXPECT_EQ(m.AreaTxt2.text(), "华东");
  EXPECT_EQ(m.IPAddrTxt.text(), "华南2");
  EXPECT_EQ(rows(), (Names{"华东1", "华南2", "东京3"}));
  EXPECT_EQ(m.linelabel.caption(), "当前节点：华南2");

  // Copy line name: the current line, not the row under the mouse.
  m.vt1.setFocused(m.vt1.handleAt(0));
  m.N19.click();
  EXPECT_EQ(sim.ui.clipboard, "华南2");

  m.vt1.clickRow(m.vt1.handleAt(2));
  EXPECT_EQ(m.IPAddrTxt.text(), "东京3");
  m.N19.click();
  EXPECT_EQ(sim.ui.clipboard, "东京3");

  // The first header click on the name column sorts descending, because the tree starts sorted by
  // delay ascending.
  m.vt1.headerClick(0);
  EXPECT_EQ(rows(), (Names{"华南2", "华东1", "东京3"}));

  m.AreaTxt2.select(1);
  EXPECT_EQ(rows(), (Names{"us1"}));
  EXPECT_EQ(m.vt1.recordAt(0).ip, "10.1.2.3");

  // The area fill below clears the search box, so the text is set again before the search.
  m.linenametxt.setText("东");
  m.AreaTxt2.select(0);
  m.linenametxt.setText("东");
  m.linenamesearch.click();
  EXPECT_EQ(rows(), (Names{"华东1", "东京3"}));

  // The refresh menu item N14 fetches this reply and rebuilds the areas and rows from it.
  sim.http.reply(std::string(kHost) + "/sysadmin/useradmin/flushvpnlistnodra28.php", "[新]\nn1=x,1,1,1\n");
  m.N14.click();
  EXPECT_EQ(m.AreaTxt2.items(), (Names{"新"}));
  EXPECT_EQ(rows(), (Names{"n1"}));
}

}  // namespace
}  // namespace zavik
