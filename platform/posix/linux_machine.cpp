#include "platform/posix/linux_machine.h"

#include <variant>

#include "platform/posix/linux_adapter_dns.h"

namespace zavik::platform::posix {
namespace {

constexpr const char* kDialUpParameters = "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";
constexpr const char* kProhibitIpSec = "ProhibitIpSec";

}  // namespace

LinuxMachine::LinuxMachine(Registry& registry, LinuxMachineConfig config)
    : dns(makeLinuxAdapterDns(config.resolvConf)), journal(config.journal), dialup(std::move(config.dialup)) {
  installDialUpParameters(registry);
}

bool LinuxMachine::installDialUpParameters(Registry& registry) {
  const auto value = registry.readValue(Hive::LocalMachine, kDialUpParameters, kProhibitIpSec);
  const auto* number = value ? std::get_if<std::uint32_t>(&*value) : nullptr;
  if (number && *number == 1) return true;
  return registry.createKey(Hive::LocalMachine, kDialUpParameters) &&
         registry.writeValue(Hive::LocalMachine, kDialUpParameters, kProhibitIpSec, std::uint32_t{1});
}

}  // namespace zavik::platform::posix
