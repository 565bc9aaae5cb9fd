#pragma once
// What zavik-helper takes from a client, field by field. The helper trusts
// nothing a request carries: every value is checked here before it reaches
// the machine, and a refusal says why (the reason goes to the helper's log
// and back to the client). Pure functions over what the helper itself read
// from the machine (MachineView): no system calls.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialup.h"
#include "platform/ip_tables.h"

namespace zavik::helper {

// The machine as the helper sees it when it judges a route.
struct MachineView {
  // Every IPv4 address of the machine (network order).
  std::vector<std::uint32_t> ownAddresses;
  // A way out through the local network: a default route's gateway on its
  // interface, read by the helper (the table now, or its saved copies of the
  // default routes the local-network lock took away).
  struct Gateway {
    std::uint32_t address = 0;
    std::uint32_t ifIndex = 0;
    bool operator==(const Gateway&) const = default;
  };
  std::vector<Gateway> localGateways;
  // The client's links that are up: their interface and the client address
  // the server gave them.
  struct Link {
    std::uint32_t ifIndex = 0;
    std::uint32_t address = 0;
    bool operator==(const Link&) const = default;
  };
  std::vector<Link> links;
};

// Limits of single values.
inline constexpr std::size_t kMaxCredentialBytes = 255;   // pppd keeps 255 bytes and cuts the rest
inline constexpr std::size_t kMaxDnsServers = 8;
inline constexpr std::size_t kMaxDnsText = 512;
inline constexpr std::size_t kMaxEntryNameBytes = 48;
inline constexpr std::size_t kMaxDeviceText = 128;

// Each returns an empty text when the value may be used, else the reason.

// A route the client asks to create with its own protocol: a prefix mask,
// no host bits, not a default route, no loopback, multicast, link-local,
// reserved or "this network" addresses, none of the machine's own
// addresses inside it, and either on one of the client's links (next hop 0
// or the link's own address) or through a recorded local gateway on its
// interface.
std::string whyNotCreate(const platform::RouteRecord& route, const MachineView& view);
// The shape alone (mask, host bits, address ranges), for routes to delete too.
std::string whyNotRouteShape(const platform::RouteRecord& route);
// A phonebook entry name: letters, digits, '.', '_' and '-', starting with a
// letter or digit, 1 to 48 bytes (the engine's stamped names are digits).
std::string whyNotEntryName(std::string_view name);
// A VPN server: an IPv4 literal, or a host name of letters, digits, '-' and
// '.' (labels of 1 to 63, not starting or ending with '-', at most 253 in
// all). Empty is allowed: such an entry cannot be dialled.
std::string whyNotServerAddress(std::string_view server);
// The entry's properties: its server, its texts without control
// characters and at most 128 bytes ("WAN 微型端口 (PPTP)" is one), its
// numbers in their ranges.
std::string whyNotEntry(const platform::PhonebookEntry& entry);
// A user name or password: no NUL byte, at most 255 bytes.
std::string whyNotCredentials(std::string_view userName, std::string_view password);
// DNS servers: empty (the machine's own), or at most 8 IPv4 or IPv6 address
// literals separated by commas or blanks, at most 512 bytes.
std::string whyNotDnsServers(std::string_view servers);
// An adapter (interface) name: 1 to 15 bytes of letters, digits, '.', '_',
// '-', '@' and ':'.
std::string whyNotAdapterName(std::string_view adapter);

// The dotted form of an address, for reasons and the log.
std::string dotted(std::uint32_t address);

}  // namespace zavik::helper
