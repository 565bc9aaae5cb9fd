#pragma once
// Adapter DNS port: the DNS servers configured on one network adapter, as
// the client reads them at start and overrides them while a link is up.
// On the simulated Windows machine they are the adapter's TCP/IP values in
// the system registry; on Linux, systemd-resolved's per-link servers or
// resolv.conf.
#include <optional>
#include <string>

namespace zavik::platform {

struct AdapterDnsServers {
  std::string nameServer;      // statically configured, comma-separated; empty when DHCP's are used
  std::string dhcpNameServer;  // obtained by DHCP, as the system stores them
};

class AdapterDns {
 public:
  virtual ~AdapterDns() = default;

  // The adapter's servers (adapter name as in IpTables::adapters); nothing
  // when the adapter's settings cannot be read.
  virtual std::optional<AdapterDnsServers> read(const std::string& adapter) = 0;
  // Replaces the adapter's static server list (empty: none, use DHCP's).
  // False when the system refused; the old value then stays.
  virtual bool writeNameServer(const std::string& adapter, const std::string& servers) = 0;
};

}  // namespace zavik::platform
