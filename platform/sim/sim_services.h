#pragma once
// The simulated machine's processes and services, for the dial-up service
// repair: a process list with command lines, processes that host services
// (ending one stops them), and the service manager's starts, recorded with
// the loop's time.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/services.h"

namespace zavik::platform::sim {

class SimServices : public ProcessesAndServices {
 public:
  struct Process {
    std::uint32_t pid = 0;
    std::string exeName;
    std::string commandLine;
    std::vector<std::string> hostedServices;
    bool commandLineReadable = true;  // false: reading it fails (a protected process)
    bool terminable = true;
  };
  struct ServiceStart {
    std::string service;
    std::int64_t atMs = 0;
    bool started = false;  // what startService answered
    bool operator==(const ServiceStart&) const = default;
  };

  explicit SimServices(EventLoop& loop) : loop_(loop) {}

  // ---- Machine set-up ----
  void addProcess(Process process);
  // A service in the manager's list; `running` as it stands now.
  void addService(const std::string& name, bool running);
  // A stock desktop: a few processes, the shared service host
  // "svchost.exe -k netsvcs" hosting the dial-up services, and those services running.
  void installDesktop();
  // Called after a stopped service was started (the dial-up service reads
  // its parameters again then).
  std::function<void(const std::string& service)> onServiceStarted;

  // ---- ProcessesAndServices ----
  std::vector<ProcessEntry> processes() override;
  std::string commandLine(std::uint32_t pid) override;
  bool terminateProcess(std::uint32_t pid) override;
  bool startService(const std::string& name) override;

  // ---- For assertions ----
  bool serviceRunning(const std::string& name) const;
  bool processRunning(std::uint32_t pid) const;
  const std::vector<std::uint32_t>& terminated() const { return terminated_; }
  const std::vector<ServiceStart>& starts() const { return starts_; }

 private:
  struct Service {
    std::string name;
    bool running = false;
  };
  Service* findService(const std::string& name);
  const Service* findService(const std::string& name) const;

  EventLoop& loop_;
  std::vector<Process> processes_;
  std::vector<Service> services_;
  std::vector<std::uint32_t> terminated_;
  std::vector<ServiceStart> starts_;
};

}  // namespace zavik::platform::sim
