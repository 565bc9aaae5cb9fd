#pragma once
// The whole client on the simulated PC (see engine_fixture.h), with the line
// rotation's view of it: the rows of the line tree by name, the servers
// dialled with their times, and what the status label showed.
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_fixture.h"
#include "platform/sim/demo_machine.h"

namespace zavik::testing {

// Virtual-key codes of the hotkey's keys.
inline constexpr std::uint16_t kF6 = 117, kF7 = 118, kF8 = 119, kEnd = 35;
// From the connect until dialupstatus has seen the link of a line that
// comes up after 3 s (the machine's default).
inline constexpr int kLinkUpMs = 4000;

struct RotationTest : EngineTest {
  std::vector<std::string> captions;  // every caption the status label took

  void SetUp() override {
    EngineTest::SetUp();
    platform::sim::furnishDemoBrowser(sim.browser);
  }

  // Logs in and starts recording the status label.
  void loginAndWatch() {
    login();
    m().statuslabel.setObserver([this] {
      if (captions.empty() || captions.back() != m().statuslabel.caption())
        captions.push_back(m().statuslabel.caption());
    });
  }

  rotation::LineRotation& rotation() { return client->rotation(); }

  ui::LineTree::Handle row(const std::string& name) {
    for (const auto& r : m().vt1)
      if (r.record.name == name) return r.handle;
    ADD_FAILURE() << "no row " << name;
    return 0;
  }
  // The user picks a row of the tree and connects.
  void connectRow(const std::string& name) {
    m().vt1.clickRow(row(name));
    m().btn_conn.click();
  }
  // ... and waits until the link is up.
  void connectedTo(const std::string& name) {
    connectRow(name);
    sim.loop.advance(kLinkUpMs);
    EXPECT_TRUE(s().connected) << name;
  }
  // The settings of the automatic change (every 40 s) and of the one-click change.
  void automaticChange(bool clean) {
    s().aclcheck = "2";
    s().acltime = "30";
    s().acldelcheck = clean ? "2" : "1";
  }
  void oneClickChange(bool clean) {
    s().shortcutkeycheck = "2";
    s().shortcutdelcheck = clean ? "2" : "1";
  }
  // Servers dialled, with the virtual time each dial started.
  std::vector<std::pair<std::string, std::int64_t>> dials() {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& d : sim.dialup.dials()) out.emplace_back(d.server, d.startedAtMs);
    return out;
  }
  std::size_t dialCount() { return sim.dialup.dials().size(); }
  // The line being dialled is `name` everywhere the change leaves it.
  void expectCurrentLine(const std::string& name) {
    EXPECT_EQ(s().curlinenode, row(name));
    EXPECT_EQ(m().vt1.focused(), row(name));
    EXPECT_EQ(m().IPAddrTxt.text(), name);
  }
  bool sawCaption(const std::string& caption) {
    for (const auto& c : captions)
      if (c == caption) return true;
    return false;
  }
};

}  // namespace zavik::testing
