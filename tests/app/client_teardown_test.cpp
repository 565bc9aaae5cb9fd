// The composed client's teardown: once its subsystems are detached, nothing
// that still fires (window timers, the batch test's feed, results posted by
// echo workers) reaches them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/client.h"
#include "support/scripted_login.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

struct ClientTeardown : ::testing::Test {
  testing::SimPlatform sim;
  std::unique_ptr<app::Client> client =
      std::make_unique<app::Client>(sim.platform, sim.ui, service::ServiceHosts::allAt(testing::kScriptedHost));

  void SetUp() override {
    testing::scriptLogin(sim, "[华东]\n华东1=k5RelVVNUTRHcEJkVTFSNA==,98%,1,1\n华东2=k1ha1VVFYVRWTTBlVTEwOQ==,50%,0,3\n");
    ASSERT_TRUE(client->start());
    sim.loop.advance(100);
  }
};

TEST_F(ClientTeardown, TimersFiringAfterTheSubsystemsAreDetachedDoNothing) {
  auto& m = client->app().mainWindow();
  ASSERT_GT(m.vt1.rowCount(), 0u);
  sim.icmp.hold();  // echoes stay in flight
  m.btn_speed.click();
  ASSERT_TRUE(m.Timer1.enabled());
  sim.loop.advance(200);
  // Both rows are queued once and wait (the feed skips rows still waiting).
  ASSERT_TRUE(sim.icmp.waitInFlight(m.vt1.rowCount()));
  const std::size_t sent = sim.icmp.requests().size();
  ASSERT_EQ(sent, m.vt1.rowCount());

  client->detachAll();
  // The window timer still runs; its handler is gone. The feed has stopped.
  m.Timer1.setEnabled(true);
  m.vercheck.setEnabled(true);
  sim.loop.advance(10000);
  EXPECT_EQ(sim.icmp.requests().size(), sent);
  EXPECT_FALSE(m.Timer1.onTimer);
  EXPECT_FALSE(m.btn_speed.onClick);

  // The subsystems go while echoes are still out; their results, posted
  // afterwards, are dropped (an address sanitiser run sees no use after free).
  std::thread releaser([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sim.icmp.release();
  });
  client.reset();
  releaser.join();
  sim.loop.advance(1000);
}

}  // namespace
}  // namespace zavik
