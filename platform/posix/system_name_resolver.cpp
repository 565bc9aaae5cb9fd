/*
 * Resolves a host to its first IPv4 address as dotted-decimal text, through resolveIpv4 and
 * inet_ntop.
 */
#include "platform/posix/system_name_resolver.h"

#include <arpa/inet.h>

#include "platform/posix/icmp_echo_socket.h"

namespace zavik::platform::posix {

std::optional<std::string> SystemNameResolver::firstIpv4(const std::string& host) {
  std::string error;
  const auto address = resolveIpv4(host, error);
  // A failed lookup gives nothing, and the error text is dropped.
  if (!address) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &*address, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

}  // namespace zavik::platform::posix
