#pragma once
// Smaller pieces of the simulated Windows machine.
#include <string>
#include <vector>

#include "platform/ip_tables.h"
#include "platform/shell.h"

namespace zavik::platform::sim {

// Records every address handed to the default browser.
class SimShell : public Shell {
 public:
  bool openUrl(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<std::string> opened;
};

class SimIpTables : public IpTables {
 public:
  bool load() override {
    ++loads;
    return available;
  }
  bool available = true;
  int loads = 0;
};

}  // namespace zavik::platform::sim
