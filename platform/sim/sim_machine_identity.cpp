#include "platform/sim/sim_machine_identity.h"

#include <variant>

namespace zavik::platform::sim {

std::string SimMachineIdentity::userSid() {
  if (threadTokenSid) return *threadTokenSid;
  if (processTokenSid) return *processTokenSid;
  return {};
}

std::string SimMachineIdentity::productName() {
  const auto value = registry_.readValue(Hive::LocalMachine, kCurrentVersionKey, "ProductName");
  // A value of another type reads as unreadable, as the registry wrapper's string read fails on it.
  if (!value || !std::holds_alternative<std::string>(*value)) return {};
  return std::get<std::string>(*value);
}

void SimMachineIdentity::installProductName(const std::string& name) {
  registry_.createKey(Hive::LocalMachine, kCurrentVersionKey);
  registry_.writeValue(Hive::LocalMachine, kCurrentVersionKey, "ProductName", name);
}

}  // namespace zavik::platform::sim
