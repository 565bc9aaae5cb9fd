#pragma once
// The simulated Windows machine's identity: a user SID taken from the
// thread's token or else the process's, a computer name, and the product
// name where Windows keeps it, in the registry
// (HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion,
// value ProductName), so a test can remove or corrupt it there.
#include <optional>
#include <string>

#include "platform/machine_identity.h"
#include "platform/registry.h"

namespace zavik::platform::sim {

inline constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

class SimMachineIdentity : public MachineIdentity {
 public:
  explicit SimMachineIdentity(Registry& registry) : registry_(registry) {}

  std::string userSid() override;
  std::string computerName() override { return computerNameText; }
  std::string productName() override;
  bool is64BitSystem() override { return is64; }

  // Writes the product name into the registry as Windows setup does.
  void installProductName(const std::string& name);

  // The SIDs of the two tokens; nothing when that token cannot be opened
  // (a thread that impersonates no one has no token of its own).
  std::optional<std::string> threadTokenSid;
  std::optional<std::string> processTokenSid = "S-1-5-21-1004336348-1177238915-682003330-1001";
  std::string computerNameText = "ZAVIK-PC";
  bool is64 = true;

 private:
  Registry& registry_;
};

}  // namespace zavik::platform::sim
