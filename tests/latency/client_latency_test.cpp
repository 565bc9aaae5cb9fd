// The latency tests inside the composed client: the buttons and the pop-up
// item reach their handlers after a scripted login.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/client.h"
#include "server/line_scrambler.h"
#include "support/scripted_login.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

using Outcome = platform::sim::SimIcmpEcho::Outcome;

// The main window reference is taken from the client, which is declared first and so is already
// built when m is initialised; moving m above client would bind it to a client not yet
// constructed.
struct ClientLatency : ::testing::Test {
  testing::SimPlatform sim;
  app::Client client{sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost)};
  ui::MainWindow& m = client.app().mainWindow();

  void SetUp() override {
    testing::scriptLogin(sim, "[华东]\n华东1=" + server::encodelineip("127.0.0.21") + ",98%,1,1\n华东2=" +
                                  server::encodelineip("127.0.0.22") + ",50%,0,3\n");
    sim.icmp.always("127.0.0.21", Outcome::reply(30));
    sim.icmp.always("127.0.0.22", Outcome::reply(10));
  }
};

TEST_F(ClientLatency, ButtonsAndPopUpItemReachTheLatencyTests) {
  ASSERT_TRUE(client.start());
  sim.loop.advance(100);
  ASSERT_EQ(m.vt1.rowCount(), 2u);
  ASSERT_EQ(m.IPAddrTxt.text(), "华东1");

  m.btn_speed.click();
  EXPECT_EQ(m.btn_speed.caption(), "暂停测速");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The batch test is driven by advancing simulated time in 10 ms steps, with short real sleeps
  // between them; the loop ends once both expected delays show, or after 20 real seconds, and the
  // checks below then report whatever is displayed.
  while ((m.vt1.recordAt(0).delay != "9" || m.vt1.recordAt(1).delay != "27") &&
         std::chrono::steady_clock::now() < end) {
    sim.loop.advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // 华东2 answers in 10 ms and 华东1 in 30 ms, so 华东2 now comes first.
  EXPECT_EQ(m.vt1.recordAt(0).name, "华东2");  // sorted by delay
  EXPECT_EQ(m.vt1.recordAt(0).delay, "9");
  EXPECT_EQ(m.vt1.recordAt(1).delay, "27");
  m.btn_speed.click();
  EXPECT_EQ(m.btn_speed.caption(), "批量测速");
  EXPECT_FALSE(m.Timer1.enabled());

  ui::SpeedTestForm& form = client.app().speedTestForm();
  m.cesu.click();
  EXPECT_TRUE(form.visible());
  EXPECT_EQ(form.ListBox1.items(), std::vector<std::string>(7, "华东1:  time=30 ms"));
  // The extra item shows whether the next click replaces the list: seven lines afterwards rather
  // than eight means the old contents were not kept.
  form.ListBox1.addItem("x");
  m.N17.click();
  EXPECT_EQ(form.ListBox1.count(), 7);
  form.Button1.click();
  EXPECT_EQ(form.ListBox1.count(), 7);
  EXPECT_GE(sim.icmp.count("127.0.0.21"), 21u);  // three series of seven, plus the batch test
}

}  // namespace
}  // namespace zavik
