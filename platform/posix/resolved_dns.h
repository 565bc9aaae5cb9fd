#pragma once
// The adapter-DNS port on Linux systems where systemd-resolved is the
// resolver: the link's own DNS settings in resolved, over D-Bus (sd-bus of
// libsystemd), set the way VPN clients set them.
//
// The adapter name is the link name ("eth0", as the IP-table backend names
// adapters); the link is found by its index in this process's namespace.
// - read gives the Link object's "DNS" property, comma-separated, as the
//   static list; resolved keeps no DHCP list apart from it.
// - writeNameServer with servers makes the link take every lookup:
//   Manager.SetLinkDNS with them, SetLinkDomains with the routing domain
//   "~." and SetLinkDefaultRoute on (a resolved without that call, before
//   systemd 240, routes by "~." alone). The first such write on a link
//   keeps the link's servers, domains and default-route flag from before;
//   writing exactly those servers back puts all three back. The empty list
//   calls Manager.RevertLink, which hands the link back to its own
//   configuration (and drops every other per-link setting made over the bus
//   with it). A list with anything that is not an IPv4 or IPv6 address is
//   refused before the bus is asked, changing nothing.
// - Lookups go by link here (routesLookupsByLink): the override belongs on
//   the VPN link alone, the local link is never written.
// - settingsKey is the link's name and index ("ppp0#17"): a later link of
//   the same name has a new index, and other settings.
// resolved refuses the calls for a link that systemd-networkd manages ("is
// managed") and for callers without the right (root or polkit): the write
// is then false, and a write that was half made is reverted.
//
// Every exchange with the bus, the connection included, gives up after
// kResolvedCallTimeout: a bus that hangs never holds up the caller longer.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/adapter_dns.h"
#include "platform/posix/bus_connection.h"

namespace zavik::platform::posix {

inline constexpr std::chrono::milliseconds kResolvedCallTimeout{2000};

// One entry of resolved's a(iay) server arrays: an address family (AF_INET,
// AF_INET6) and the address in network byte order (4 or 16 bytes).
struct LinkDnsServer {
  std::int32_t family = 0;
  std::vector<std::uint8_t> address;
  bool operator==(const LinkDnsServer&) const = default;
};

// The servers of a list separated by commas or blanks; nothing when a piece
// is not an IPv4 or IPv6 address.
std::optional<std::vector<LinkDnsServer>> linkDnsServersOf(std::string_view list);
// The servers as a comma-separated list; an entry of another family or
// size is left out.
std::string nameServerListOf(const std::vector<LinkDnsServer>& servers);

// One entry of resolved's a(sb) domain arrays: the domain, and whether it
// only routes lookups (written "~domain"; "~." routes them all).
struct LinkDomain {
  std::string domain;
  bool routingOnly = false;
  bool operator==(const LinkDomain&) const = default;
};

class ResolvedDns : public AdapterDns {
 public:
  explicit ResolvedDns(std::string busAddress = systemBusAddress());

  std::optional<AdapterDnsServers> read(const std::string& adapter) override;
  bool writeNameServer(const std::string& adapter, const std::string& servers) override;
  bool routesLookupsByLink() const override { return true; }
  std::string settingsKey(const std::string& adapter) override;

  // Why the last operation failed (the bus's error), for diagnostics.
  const std::string& lastError() const { return lastError_; }

 private:
  // A link's settings before this backend's first write on it.
  struct LinkState {
    std::vector<LinkDnsServer> servers;
    std::vector<LinkDomain> domains;
    bool defaultRoute = true;
  };
  BusConnection* connection();
  bool fail(std::string why);
  // Manager.<method>(index, ...) with the arguments appended by fill.
  template <class Fill>
  bool callManager(const char* method, std::int32_t index, Fill fill);
  std::optional<LinkState> readLink(std::int32_t index);
  bool setLink(std::int32_t index, const LinkState& state);

  std::string address_;
  std::optional<BusConnection> bus_;
  std::string lastError_;
  std::map<std::int32_t, LinkState> before_;  // by link index
};

}  // namespace zavik::platform::posix
