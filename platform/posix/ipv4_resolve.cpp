// Host names of echo requests: dotted quads directly, names through the
// system resolver (IPv4 only).
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/posix/icmp_echo_socket.h"

namespace zavik::platform::posix {

std::optional<in_addr> resolveIpv4(std::string_view host, std::string& error) {
  if (host.empty()) {
    error = "empty host name";
    return std::nullopt;
  }
  if (host.find('\0') != std::string_view::npos || host.size() > 254) {
    error = "malformed host name";
    return std::nullopt;
  }
  const std::string name(host);
  // Digits and dots are what the batch test sends most: read them without
  // the resolver's machinery (same reading as its numeric host form).
  if (name.find_first_not_of("0123456789.") == std::string::npos) {
    in_addr address{};
    if (inet_aton(name.c_str(), &address) != 0) return address;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) {
    // Not an address: a name. The "invalid" domain never resolves, so no
    // resolver is asked about it.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.ends_with('.')) lower.pop_back();
    if (lower == "invalid" || lower.ends_with(".invalid")) {
      error = "name in the reserved domain .invalid";
      return std::nullopt;
    }
    hints.ai_flags = 0;
    const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
      error = std::string("cannot resolve host: ") + gai_strerror(rc);
      return std::nullopt;
    }
  }
  in_addr address{};
  bool have = false;
  for (const addrinfo* a = found; a && !have; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in sin{};
      std::memcpy(&sin, a->ai_addr, sizeof sin);
      address = sin.sin_addr;
      have = true;
    }
  }
  freeaddrinfo(found);
  if (!have) {
    error = "no IPv4 address for host";
    return std::nullopt;
  }
  return address;
}

}  // namespace zavik::platform::posix
