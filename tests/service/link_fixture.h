#pragma once
// A link brought up by hand on the simulated machine, with the session
// filled as the connection engine leaves it at link-up, talking real HTTP to
// the demo account service (and its backup host) on 127.0.0.1. The
// user-level disconnect is a stand-in that records its calls, stops the
// session timers and hangs up, as the engine's does.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/curl_http_client.h"
#include "platform/sim/sim_dialup.h"
#include "server/demo_service.h"
#include "service/hosts.h"
#include "session/context.h"
#include "support/sim_platform.h"

namespace zavik::testing {

struct LinkTest : ::testing::Test {
  using Script = platform::sim::SimDialUp::Script;
  static constexpr auto kBook = platform::Phonebook::AllUsers;
  static constexpr const char* kEntry = "0903957012";
  static constexpr int kDialMs = 4000;

  server::DemoService service;
  server::DemoService backup;
  SimPlatform sim;
  platform::posix::CurlHttpClient curl;
  platform::Platform platform = sim.withHttp(curl);
  session::SessionState session;
  ui::MainWindow main{sim.loop};
  Context ctx{platform, sim.ui, session, main};
  service::ServiceHosts hosts;
  int disconnects = 0;

  void SetUp() override {
    ASSERT_TRUE(service.start(0));
    ASSERT_TRUE(backup.start(0));
    hosts = service::ServiceHosts::allAt(service.host());
  }

  // Dials `server` (scripted to come up after kDialMs), waits for the link
  // and fills the session as the connect procedure and link-up leave it.
  void linkUp(const std::string& server, Script script, const std::string& user = "demo",
              const std::string& password = "demo123") {
    auto& dialup = sim.dialup;
    dialup.script(server, script);
    platform::PhonebookEntry e;
    e.deviceName = "WAN Miniport (PPTP)";
    e.localPhoneNumber = server;
    ASSERT_EQ(dialup.writeEntry(kBook, kEntry, e), 0);
    ASSERT_EQ(dialup.storeCredentials(kBook, kEntry, {"zvhz13", "Hz13-dial"}), 0);
    platform::DialParams params;
    ASSERT_EQ(dialup.loadDialParams(kBook, kEntry, params), 0);
    const platform::DialStart start = dialup.dial(kBook, params);
    ASSERT_TRUE(start.ok()) << start.error;
    session.connecttime = sim.loop.wallClock();
    sim.loop.advance(kDialMs);
    ASSERT_EQ(dialup.queryState(start.handle), platform::kDialConnected);

    session.connhandle = start.handle;
    session.entryname = kEntry;
    session.serverip = server;
    session.uniqueid = "7f3a9c21e04b";
    session.username = user;
    session.password = password;
    session.userpeerip = "127.0.0.2";
    session.serverhost = service.host();
    session.backuphost = backup.host();
    session.directline = false;
    session.connected = true;
    session.expirynotices = 0;
  }

  void userDisconnect() {
    ++disconnects;
    main.statuscheck.setEnabled(false);
    main.datecheck.setEnabled(false);
    sim.dialup.hangUp(session.connhandle, 3000, true);
    session.connected = false;
  }

  std::vector<std::string> messageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : sim.ui.messages) texts.push_back(m.text);
    return texts;
  }
};

}  // namespace zavik::testing
