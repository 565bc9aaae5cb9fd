/*
 * Builds the machine from its config: DNS through makeLinuxAdapterDns when useResolved is set,
 * else a ResolvConfDns on the resolver file; dial-up moved in.
 */
#include "platform/posix/linux_machine.h"

#include "platform/posix/linux_adapter_dns.h"
#include "platform/posix/resolv_conf_dns.h"

namespace zavik::platform::posix {

LinuxMachine::LinuxMachine(LinuxMachineConfig config)
    : dns(config.useResolved ? makeLinuxAdapterDns(config.resolvConf)
                             : std::make_unique<ResolvConfDns>(config.resolvConf.string())),
      dialup(std::move(config.dialup)) {}

}  // namespace zavik::platform::posix
