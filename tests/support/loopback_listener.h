#pragma once
// A listening TCP socket on 127.0.0.1 for the tests' raw servers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace zavik::testing {

inline sockaddr_in loopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

struct LoopbackListener {
  int fd = -1;
  int port = 0;
};

// Listens on a free loopback port; throws when that is impossible.
inline LoopbackListener listenOnLoopback(int backlog) {
  LoopbackListener l;
  l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (l.fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address = loopbackAddress(0);
  socklen_t length = sizeof address;
  if (::bind(l.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(l.fd, backlog) != 0 ||
      ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(l.fd);
    throw std::runtime_error("cannot listen on a loopback port");
  }
  l.port = ntohs(address.sin_port);
  return l;
}

}  // namespace zavik::testing
