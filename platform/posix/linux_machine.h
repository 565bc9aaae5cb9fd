#pragma once
// The machine side of the Linux client, as zavik-helper holds it (as root):
// rtnetlink route tables, the adapters' DNS (systemd-resolved where it
// runs, else resolv.conf) and pppd/xl2tpd dial-up. The client itself never
// composes it: it reaches these through the helper (helper_machine.h).
#include <filesystem>
#include <memory>

#include "platform/adapter_dns.h"
#include "platform/posix/linux_dialup.h"
#include "platform/posix/netlink_ip_tables.h"

namespace zavik::platform::posix {

struct LinuxMachineConfig {
  std::filesystem::path resolvConf = "/etc/resolv.conf";
  // Where systemd-resolved runs, its per-link servers are the adapters' DNS;
  // false: always the resolver file above (the tests' own file).
  bool useResolved = true;
  LinuxDialUp::Config dialup;
};

class LinuxMachine {
 public:
  explicit LinuxMachine(LinuxMachineConfig config = {});
  LinuxMachine(const LinuxMachine&) = delete;
  LinuxMachine& operator=(const LinuxMachine&) = delete;

  NetlinkIpTables iptables;
  std::unique_ptr<AdapterDns> dns;
  LinuxDialUp dialup;
};

}  // namespace zavik::platform::posix
