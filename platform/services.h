#pragma once
// Processes-and-services port: what the mode-2 repair needs to restart the
// dial-up services. The IPsec setting of the dial-up service only takes
// effect when its service restarts, so the repair ends the shared service
// host process the service runs in and starts the services again.
//
// Every call is made on the GUI thread and returns at once (no call waits
// for a process to end or a service to come up); failures are reported only
// as false or an empty result, never thrown.
#include <cstdint>
#include <string>
#include <vector>

namespace zavik::platform {

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::string exeName;  // executable file name as the system lists it ("svchost.exe")
};

class ProcessesAndServices {
 public:
  virtual ~ProcessesAndServices() = default;

  // A snapshot of the running processes, in the system's order.
  virtual std::vector<ProcessEntry> processes() = 0;
  // The command line of another process; empty when it cannot be read (no
  // such process, no access).
  virtual std::string commandLine(std::uint32_t pid) = 0;
  // Ends the process (and the services it hosts). False when it cannot be
  // opened or ended.
  virtual bool terminateProcess(std::uint32_t pid) = 0;
  // Asks the service manager to start the named service, without arguments.
  // False when the service does not exist, cannot be opened, or is running
  // already; the start itself completes in the background.
  virtual bool startService(const std::string& name) = 0;
};

}  // namespace zavik::platform
