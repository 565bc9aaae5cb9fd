#pragma once
// ICMP echo over Linux sockets: one asynchronous engine over one socket.
//
// The socket is an unprivileged ICMP datagram socket (SOCK_DGRAM,
// IPPROTO_ICMP) where net.ipv4.ping_group_range lets the process open one,
// otherwise a raw ICMP socket (root or CAP_NET_RAW). It is opened by the
// constructor, so it belongs to the network namespace of the constructing
// thread; if that fails, later calls try again.
//
// The socket does not block. A caller sends its own request (the time to
// live travels with each packet, so concurrent requests do not disturb each
// other) and returns. One event-loop thread reads every reply and error in
// batches, matches each to its request in flight by identifier, sequence
// number, source and a random tag at the start of the payload, ends the
// requests whose time-out has come, and then calls the completions of that
// round one after another. A completion that starts the next echo sends it
// from the loop thread itself, whose next round reads its reply: no thread
// waits on another per echo. Sequence numbers come from a 16-bit counter
// that skips the ones in flight; the tag makes a late reply to an older
// request with the same number miss. The identifier is the engine's own on a
// raw socket; on a datagram socket the kernel puts the socket's port there.
// ICMP errors (destination unreachable, time exceeded) are matched through
// the request they quote; a datagram socket also leaves each such error
// pending for the next call, so a send that fails with one is sent again
// while a route lookup for its own target succeeds (another request's error
// never ends it). A request ends at its deadline, whatever arrives;
// one still in flight when the engine goes ends at once as NoService.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <netinet/in.h>

#include "platform/icmp_echo.h"
#include "platform/log.h"

namespace zavik::platform::posix {

class SocketIcmpEcho : public IcmpEcho {
 public:
  enum class Mode { Auto, Datagram, Raw };
  // log (optional) receives the failures of the engine itself: sockets that
  // cannot be opened, sends and receives that fail.
  explicit SocketIcmpEcho(Mode mode = Mode::Auto, Log* log = nullptr);
  // Echoes in flight end now as NoService; an echo that their completions
  // start meanwhile ends so at once.
  ~SocketIcmpEcho() override;
  SocketIcmpEcho(const SocketIcmpEcho&) = delete;
  SocketIcmpEcho& operator=(const SocketIcmpEcho&) = delete;

  // Waits for the outcome of startEcho.
  EchoResult echo(const EchoRequest& request) override;
  // Host names are resolved on the calling thread before the send.
  void startEcho(const EchoRequest& request, EchoDone done) override;

 private:
  class Engine;  // the socket, its event loop and the requests in flight
  std::shared_ptr<Engine> engine(std::string& error);

  const Mode mode_;
  Log* const log_;
  std::mutex openMutex_;
  std::shared_ptr<Engine> engine_;  // null until one could be opened, or after it failed
  std::string lastOpenError_;       // logged once, not on every retry
  bool closing_ = false;            // the destructor runs: no new engine
};

// Largest payload an IPv4 echo request can carry (65535 - 20 - 8).
inline constexpr int kMaxEchoPayload = 65507;

// The IPv4 address of host: dotted quads directly, names through
// getaddrinfo. Names under the reserved top-level domain "invalid" fail at
// once without a query, as that domain is defined never to resolve. On
// failure returns nullopt and sets error.
std::optional<in_addr> resolveIpv4(std::string_view host, std::string& error);

}  // namespace zavik::platform::posix
