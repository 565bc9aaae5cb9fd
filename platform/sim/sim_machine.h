#pragma once
// Smaller pieces of the simulated Windows machine (its IP tables live in
// sim_ip_tables.h).
#include <string>
#include <vector>

#include "platform/sim/sim_ip_tables.h"
#include "platform/shell.h"

namespace zavik::platform::sim {

// Records every address handed to the default browser.
class SimShell : public Shell {
 public:
  bool openUrl(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  bool deleteProgramFile(const std::string& name) override {
    deleted.push_back(name);
    return std::erase(programFiles, name) > 0;
  }
  std::vector<std::string> opened;
  std::vector<std::string> programFiles;  // files in the program's folder
  std::vector<std::string> deleted;       // every deletion asked for
};

}  // namespace zavik::platform::sim
