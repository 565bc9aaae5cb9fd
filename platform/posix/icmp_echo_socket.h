#pragma once
// ICMP echo over Linux sockets.
//
// Unprivileged ICMP datagram sockets (SOCK_DGRAM, IPPROTO_ICMP) are used
// where net.ipv4.ping_group_range lets the process open them; otherwise raw
// ICMP sockets (root or CAP_NET_RAW). Every call opens its own socket, so
// calls on different threads share nothing but a sequence counter.
//
// Matching: each request carries a process-wide unique sequence number and a
// random tag at the start of its payload (when the payload has room for
// it). A datagram socket only sees replies to its own identifier (the
// kernel picks that identifier itself); a raw socket sees every ICMP packet
// of the host, so it also checks identifier and source address. ICMP errors
// (destination unreachable, time exceeded) are matched through the copy of
// the request they quote.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include <netinet/in.h>

#include "platform/icmp_echo.h"

namespace zavik::platform::posix {

class SocketIcmpEcho : public IcmpEcho {
 public:
  enum class Mode { Auto, Datagram, Raw };
  explicit SocketIcmpEcho(Mode mode = Mode::Auto) : mode_(mode) {}

  EchoResult echo(const EchoRequest& request) override;

 private:
  Mode mode_;
};

// Largest payload an IPv4 echo request can carry (65535 - 20 - 8).
inline constexpr int kMaxEchoPayload = 65507;

// The IPv4 address of host: dotted quads directly, names through
// getaddrinfo. Names under the reserved top-level domain "invalid" fail at
// once without a query, as that domain is defined never to resolve. On
// failure returns nullopt and sets error.
std::optional<in_addr> resolveIpv4(std::string_view host, std::string& error);

}  // namespace zavik::platform::posix
