#pragma once
// The main window, session and simulated machine the latency tests run on,
// with helpers to list lines in the tree and to pump the event loop while
// pool threads work.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "session/context.h"
#include "support/sim_platform.h"
#include "ui/main_window.h"

namespace zavik::testing {

struct LatencyFixture : ::testing::Test {
  SimPlatform sim;
  session::SessionState session;
  ui::MainWindow main{sim.loop};
  Context ctx{sim.platform, sim.ui, session, main};

  ui::LineTree::Handle addLine(const std::string& name, const std::string& ip, const std::string& delay = "NA") {
    ui::ps r;
    r.name = name;
    r.ip = ip;
    r.delay = delay;
    return main.vt1.addRow(r);
  }
  const ui::ps& rec(ui::LineTree::Handle h) {
    const ui::ps* r = main.vt1.find(h);
    if (!r) throw std::logic_error("row released");
    return *r;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& row : main.vt1) out.push_back(row.record.name);
    return out;
  }
  // Virtual time each pumping step lets pass (the batch test's feed needs it).
  std::int64_t virtualStepMs = 0;

  // Processes posted work until pred holds, moving virtual time on by
  // virtualStepMs each step; false after the limit (the limit is a safety
  // net, not a speed goal).
  bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      sim.loop.advance(virtualStepMs);
      if (pred()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void selectLine(const std::string& name) {
    main.IPAddrTxt.setItems({name});
    main.IPAddrTxt.setItemIndex(0);
  }
};

}  // namespace zavik::testing
