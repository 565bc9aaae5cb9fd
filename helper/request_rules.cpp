/*
 * Checks each value a client request carries, one function per kind of value, each returning an
 * empty string to accept or one sentence giving the reason to refuse. Route checks convert
 * addresses to host order with ntohl, test them against a fixed table of forbidden IPv4 ranges and
 * then against the MachineView the caller built. whyNotCreate runs whyNotRouteShape first, so a
 * created route passes both sets of rules. Text checks stop at the first failing byte or part, so
 * only one reason is ever reported. Nothing here keeps state between calls.
 */
#include "helper/request_rules.h"

#include <arpa/inet.h>

#include <algorithm>

namespace zavik::helper {
namespace {

// Address ranges no client route may touch: "this network", loopback,
// link-local, multicast, and the reserved block with the broadcast address.
struct Range {
  std::uint32_t first, last;  // host order
  const char* what;
};
// Each range is inclusive at both ends, in host order; a route is refused when any address of its
// block falls inside one.
constexpr Range kForbidden[] = {
    {0x00000000u, 0x00FFFFFFu, "\"this network\" (0.0.0.0/8)"},
    {0x7F000000u, 0x7FFFFFFFu, "loopback (127.0.0.0/8)"},
    {0xA9FE0000u, 0xA9FEFFFFu, "link-local (169.254.0.0/16)"},
    {0xE0000000u, 0xEFFFFFFFu, "multicast (224.0.0.0/4)"},
    {0xF0000000u, 0xFFFFFFFFu, "reserved and broadcast (240.0.0.0/4)"},
};

std::uint32_t host(std::uint32_t networkOrder) { return ntohl(networkOrder); }

bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isIpv4Literal(std::string_view text) {
  // Four decimal parts of 0-255 without leading zeros: the only spelling taken.
  int parts = 0;
  while (true) {
    std::size_t n = 0;
    int value = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9' && n < 3) value = value * 10 + (text[n++] - '0');
    // n < 3 caps a part at three digits: for "1234" the inner loop stops at 123, and the following
    // '4' is not a dot, so the text fails. A leading zero fails too ("01", "001"), while a lone
    // "0" passes.
    if (n == 0 || value > 255 || (n > 1 && text[0] == '0')) return false;
    text.remove_prefix(n);
    // After the fourth part nothing may follow, so "1.2.3.4." is refused.
    if (++parts == 4) return text.empty();
    if (text.empty() || text.front() != '.') return false;
    text.remove_prefix(1);
  }
}

// Used for DNS servers, which may be IPv4 or IPv6; the 16-byte buffer fits either address form.
bool isAddressLiteral(const std::string& text) {
  unsigned char buf[16];
  return ::inet_pton(AF_INET, text.c_str(), buf) == 1 || ::inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

}  // namespace

// The address is taken in network order and its bytes are printed as stored, so callers pass the
// record's raw field, not the host-order value.
std::string dotted(std::uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

std::string whyNotRouteShape(const platform::RouteRecord& r) {
  const std::uint32_t mask = host(r.mask), destination = host(r.destination);
  // A prefix mask: ones, then zeros.
  if ((~mask & (~mask + 1)) != 0) return "the mask " + dotted(r.mask) + " is not a prefix";
  if ((destination & ~mask) != 0) return "the destination " + dotted(r.destination) + " has bits beyond its mask";
  // Mask 0 passes the prefix test, because ~0 + 1 wraps to 0, so the default route is refused here
  // on its own.
  if (mask == 0) return "a default route (0.0.0.0/0)";
  const std::uint32_t last = destination | ~mask;
  for (const Range& f : kForbidden)
    if (destination <= f.last && last >= f.first) return "the destination lies in " + std::string(f.what);
  return {};
}

std::string whyNotCreate(const platform::RouteRecord& r, const MachineView& view) {
  if (std::string why = whyNotRouteShape(r); !why.empty()) return why;
  const std::uint32_t mask = host(r.mask), destination = host(r.destination);
  for (std::uint32_t own : view.ownAddresses)
    if ((host(own) & mask) == destination) return "the destination holds the machine's own address " + dotted(own);
  // The first match accepts: a link on the same interface with next hop 0 or the link's address,
  // or else a gateway matching both interface and next hop exactly.
  for (const auto& link : view.links)
    if (r.ifIndex == link.ifIndex && (r.nextHop == 0 || r.nextHop == link.address)) return {};
  for (const auto& gateway : view.localGateways)
    if (r.ifIndex == gateway.ifIndex && r.nextHop == gateway.address) return {};
  return "next hop " + dotted(r.nextHop) + " on interface " + std::to_string(r.ifIndex) +
         " is neither one of the client's links nor the local gateway";
}

std::string whyNotEntryName(std::string_view name) {
  if (name.empty()) return "an empty entry name";
  if (name.size() > kMaxEntryNameBytes) return "an entry name longer than 48 bytes";
  if (!isLetterOrDigit(name.front())) return "an entry name that does not start with a letter or digit";
  for (char c : name)
    if (!isLetterOrDigit(c) && c != '.' && c != '_' && c != '-')
      return "an entry name with characters other than letters, digits, '.', '_' and '-'";
  return {};
}

std::string whyNotServerAddress(std::string_view server) {
  // An IPv4 literal passes at once; anything else must parse as a host name below.
  if (server.empty() || isIpv4Literal(server)) return {};
  if (server.size() > 253) return "a server name longer than 253 bytes";
  // Not an IPv4 literal: a host name, whose last label is not all digits
  // (so "10.0.0.256" or "1.2.3" is refused, not looked up).
  std::size_t start = 0;
  bool lastAllDigits = false;
  // The loop runs while start <= size, so a trailing or doubled dot yields an empty label and is
  // refused; after the last label start becomes size + 1 and the loop ends.
  while (start <= server.size()) {
    const std::size_t dot = std::min(server.find('.', start), server.size());
    const std::string_view label = server.substr(start, dot - start);
    if (label.empty() || label.size() > 63) return "a server name with an empty or over-long label";
    if (label.front() == '-' || label.back() == '-') return "a server name label that starts or ends with '-'";
    lastAllDigits = true;
    for (char c : label) {
      if (!isLetterOrDigit(c) && c != '-') return "a server that is neither an IPv4 address nor a host name";
      lastAllDigits = lastAllDigits && c >= '0' && c <= '9';
    }
    start = dot + 1;
  }
  // Only the last label's result is kept: "1.2.3" is not an IPv4 literal, and it ends in the
  // all-digit label "3", so it is refused.
  if (lastAllDigits) return "a server that is neither an IPv4 address nor a host name";
  return {};
}

std::string whyNotEntry(const platform::PhonebookEntry& e) {
  // The entry's server is its localPhoneNumber field, checked by the server rules.
  if (std::string why = whyNotServerAddress(e.localPhoneNumber); !why.empty()) return why;
  for (const std::string* text : {&e.deviceType, &e.deviceName}) {
    if (text->size() > kMaxDeviceText) return "a device text longer than 128 bytes";
    // Bytes are read unsigned, so UTF-8 bytes of 0x80 and above pass; only bytes below 0x20 and
    // 0x7f are refused.
    for (unsigned char c : *text)
      if (c < 0x20 || c == 0x7f) return "a device text with a control character";
  }
  if (e.vpnStrategy < 0 || e.vpnStrategy > 4) return "a VPN strategy outside 0-4";
  if (e.entryType < 1 || e.entryType > 5) return "an entry type outside 1-5";
  if (e.encryptionType < 0 || e.encryptionType > 3) return "an encryption type outside 0-3";
  return {};
}

std::string whyNotCredentials(std::string_view userName, std::string_view password) {
  // The user name is checked before the password, and only the first failure is returned.
  for (const auto& [text, what] : {std::pair{userName, "user name"}, std::pair{password, "password"}}) {
    if (text.find('\0') != std::string_view::npos) return std::string("a ") + what + " with a NUL byte";
    if (text.size() > kMaxCredentialBytes) return std::string("a ") + what + " longer than 255 bytes";
  }
  return {};
}

std::string whyNotDnsServers(std::string_view servers) {
  if (servers.size() > kMaxDnsText) return "a DNS server list longer than 512 bytes";
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < servers.size()) {
    if (servers[i] == ',' || servers[i] == ' ' || servers[i] == '\t') {
      ++i;
      continue;
    }
    const std::size_t end = std::min(servers.find_first_of(", \t", i), servers.size());
    const std::string one(servers.substr(i, end - i));
    if (!isAddressLiteral(one)) return "a DNS server that is not an IP address";
    // The count is raised only after an address passes, so the ninth valid address is the one
    // refused.
    if (++count > kMaxDnsServers) return "more than 8 DNS servers";
    i = end;
  }
  return {};
}

std::string whyNotAdapterName(std::string_view adapter) {
  if (adapter.empty() || adapter.size() > 15) return "an adapter name of 0 or more than 15 bytes";
  for (char c : adapter)
    if (!isLetterOrDigit(c) && c != '.' && c != '_' && c != '-' && c != '@' && c != ':')
      return "an adapter name with characters an interface name does not have";
  // These two are checked after the character loop because "." and ".." pass it.
  if (adapter == "." || adapter == "..") return "an adapter name that is a folder name";
  return {};
}

}  // namespace zavik::helper
