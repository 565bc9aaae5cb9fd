#pragma once
// The machine-side backends of a real Linux client, made in one place for
// every composition root that runs on the real machine (the Qt client with
// ZAVIK_MACHINE=linux, the headless live driver): rtnetlink route tables,
// the adapters' DNS (systemd-resolved where it runs, else resolv.conf), the
// undo journal on disk, pppd/xl2tpd dial-up, no service host, the system
// resolver. The loop, registry, HTTP, UI, shell, echo, log, identity and
// clock stay with the composition root, which picks them for its own kind
// of program.
#include <filesystem>
#include <memory>

#include "platform/adapter_dns.h"
#include "platform/posix/file_journal.h"
#include "platform/posix/linux_dialup.h"
#include "platform/posix/netlink_ip_tables.h"
#include "platform/posix/no_service_host.h"
#include "platform/posix/system_name_resolver.h"
#include "platform/registry.h"

namespace zavik::platform::posix {

struct LinuxMachineConfig {
  std::filesystem::path resolvConf = "/etc/resolv.conf";
  std::filesystem::path journal = FileJournal::defaultPath();
  LinuxDialUp::Config dialup;
};

class LinuxMachine {
 public:
  // Also marks the dial-up service's IPsec switch off in the registry
  // (installDialUpParameters): every mode-2 dial here is plain L2TP, so the
  // mode-2 repair has nothing to set up.
  LinuxMachine(Registry& registry, LinuxMachineConfig config = {});
  LinuxMachine(const LinuxMachine&) = delete;
  LinuxMachine& operator=(const LinuxMachine&) = delete;

  // The dial-up service's parameters key with "ProhibitIpSec" = 1, written
  // unless it is there already. False when the registry refused it.
  static bool installDialUpParameters(Registry& registry);

  NetlinkIpTables iptables;
  std::unique_ptr<AdapterDns> dns;
  FileJournal journal;
  LinuxDialUp dialup;
  NoServiceHost services;
  SystemNameResolver resolver;
};

}  // namespace zavik::platform::posix
