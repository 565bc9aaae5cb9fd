#pragma once
// The processes-and-services port on Linux. The mode-2 repair looks for the
// shared service host of the dial-up services to restart it after changing
// their IPsec setting; Linux has no such host: LinuxDialUp dials plain L2TP
// through its own xl2tpd, started afresh for every mode-2 dial. So the repair
// finds nothing to end or start, logs that, and the dial goes on. No other
// process is listed, read or ended.
#include "platform/services.h"

namespace zavik::platform::posix {

class NoServiceHost final : public ProcessesAndServices {
 public:
  std::vector<ProcessEntry> processes() override { return {}; }
  std::string commandLine(std::uint32_t) override { return {}; }
  bool terminateProcess(std::uint32_t) override { return false; }
  bool startService(const std::string&) override { return false; }
};

}  // namespace zavik::platform::posix
