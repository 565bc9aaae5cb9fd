/*
 * Closes one client connection from the server side by walking /proc/self/fd, asking each
 * descriptor for its local and peer addresses, and shutting it down when local port, remote
 * address and remote port all match. endpoint turns an IPv4 or IPv6 socket address into numeric
 * text and a host-order port and rejects every other family, so other sockets are skipped.
 */
#include "server/connection_drop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <filesystem>

namespace zavik::server {
namespace {

bool endpoint(const sockaddr_storage& address, std::string& host, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) return false;
    port = ntohs(in->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
    if (inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text) == nullptr) return false;
    port = ntohs(in6->sin6_port);
  } else {
    return false;
  }
  host = text;
  return true;
}

}  // namespace

bool dropConnection(int localPort, const std::string& remoteAddress, int remotePort) {
  std::error_code ec;
  // Descriptors may come and go while we look; every candidate is checked
  // against both endpoints before it is touched.
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int fd = -1;
    // Entries whose names are not numbers are skipped.
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;

    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    // Descriptors that are not sockets fail getsockname, and unconnected sockets fail getpeername;
    // both are skipped.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;

    std::string localHost, peerHost;
    int localPortFound = 0, peerPortFound = 0;
    if (!endpoint(local, localHost, localPortFound) || !endpoint(peer, peerHost, peerPortFound)) continue;
    // The local address is not compared, only its port; the remote address must equal the text
    // inet_ntop produces.
    if (localPortFound == localPort && peerPortFound == remotePort && peerHost == remoteAddress) {
      // shutdown ends both directions but leaves the descriptor open, so its owner can still close
      // it.
      return shutdown(fd, SHUT_RDWR) == 0;
    }
  }
  return false;
}

}  // namespace zavik::server
