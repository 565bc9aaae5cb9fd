/*
 * Tries an ICMP datagram socket, then a raw one. If either opens, echo requests are possible, and
 * the socket is closed again on return.
 */
#include "platform/posix/echo_permission.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/dialup_files.h"
#include "platform/posix/unique_fd.h"

namespace zavik::platform::posix {

std::string echoPermissionProblem() {
  UniqueFd datagram(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (datagram.valid()) return {};
  const int datagramError = errno;
  UniqueFd raw(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (raw.valid()) return {};
  // Only a permission refusal of the datagram socket points at ping_group_range; any other error
  // is reported as it is.
  if (datagramError != EACCES && datagramError != EPERM)
    return std::string("latency tests cannot open an ICMP socket: ") + std::strerror(datagramError);
  const auto range = readSmallFile("/proc/sys/net/ipv4/ping_group_range", nullptr, 64);
  // A sysctl that cannot be read shows as "?", and its tab separators become spaces in the
  // message.
  std::string value = range ? lineOf(*range, 0) : std::string("?");
  for (char& c : value)
    if (c == '\t') c = ' ';
  return "latency tests cannot send echo requests: net.ipv4.ping_group_range (\"" + value +
         "\") does not include this user's group " + std::to_string(::getgid()) +
         "; allow it with: sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"";
}

}  // namespace zavik::platform::posix
