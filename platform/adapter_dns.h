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

  // True where the system sends lookups by link (systemd-resolved): a list
  // written on the VPN adapter's link takes every lookup there, and the
  // local adapter is left alone. False where every adapter's servers serve
  // every lookup (the registry's values, resolv.conf).
  virtual bool routesLookupsByLink() const { return false; }
  // Names the settings a write to this adapter changes, the same text as
  // long as they are the same settings; empty once they are gone (a link
  // that went away, and with it its per-link settings: a later link of the
  // same name has other ones). Backends whose settings outlive the adapter
  // (a registry key, one file) give the adapter name.
  virtual std::string settingsKey(const std::string& adapter) { return adapter; }
};

}  // namespace zavik::platform
