#pragma once
// The simulated Windows machine's adapter DNS settings: the TCP/IP values
// of each adapter in the system registry, under
//   HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces\<adapter name>
// NameServer holds the statically configured servers (empty when DHCP's are
// used), DhcpNameServer the servers DHCP gave. Reading opens the adapter's
// key and creates it when missing, as the client's registry wrapper does; a
// value that does not exist reads as the empty text. A registry that refuses
// changes (no administrator rights) makes every write fail.
#include <string>

#include "platform/adapter_dns.h"
#include "platform/registry.h"

namespace zavik::platform::sim {

inline constexpr const char* kInterfacesKey = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";

class SimAdapterDns : public AdapterDns {
 public:
  explicit SimAdapterDns(Registry& registry) : registry_(registry) {}

  std::optional<AdapterDnsServers> read(const std::string& adapter) override;
  bool writeNameServer(const std::string& adapter, const std::string& servers) override;

  // ---- The machine as it was before the client ran ----
  // A static list: NameServer set, DhcpNameServer as given (often empty).
  void configureStatic(const std::string& adapter, const std::string& servers, const std::string& dhcpServers = {});
  // DHCP-provided servers: NameServer empty, DhcpNameServer as the system
  // stores it (blank-separated).
  void configureDhcp(const std::string& adapter, const std::string& dhcpServers);

  // For assertions: the NameServer value, nothing when the value is absent.
  std::optional<std::string> nameServer(const std::string& adapter) const;

 private:
  Registry& registry_;
};

}  // namespace zavik::platform::sim
