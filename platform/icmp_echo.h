#pragma once
// ICMP echo port: one echo request to one IPv4 host, and what came of it.
// The latency tests call it from the GUI thread (single test, waiting) and
// from worker threads (batch test, not waiting), so implementations are
// thread-safe and every call is independent of the others.
#include <functional>
#include <string>

namespace zavik::platform {

struct EchoRequest {
  std::string host;       // dotted quad or host name (resolved first, IPv4)
  int payloadBytes = 56;  // bytes after the 8-byte ICMP header
  int ttl = 64;           // time to live of the request
  int timeoutMs = 4000;   // how long to wait for the reply
};

enum class EchoStatus {
  Reply,        // an echo reply came back in time
  TimedOut,     // nothing came back within timeoutMs
  Unreachable,  // an ICMP error came back instead (destination unreachable,
                // time exceeded) or the system has no route: no reply
  Unresolved,   // the host name cannot be resolved; nothing was sent
  NoService,    // no ICMP socket could be opened or the request not sent
};

struct EchoResult {
  EchoStatus status = EchoStatus::NoService;
  // Milliseconds from sending to the reply (rounded down). For TimedOut at
  // least the wait, so a caller that classifies by time alone sees a time-out.
  int roundTripMs = 0;
  std::string address;  // the IPv4 address the request went to, when resolved
  std::string error;    // short reason for diagnostics; empty for Reply

  bool ok() const { return status == EchoStatus::Reply; }
  // The host was asked but did not answer (as opposed to an error of the
  // operation itself: unresolved name, no ICMP service).
  bool noReply() const { return status == EchoStatus::TimedOut || status == EchoStatus::Unreachable; }
};

// Receives the outcome of an echo started with startEcho.
using EchoDone = std::function<void(const EchoResult&)>;

class IcmpEcho {
 public:
  virtual ~IcmpEcho() = default;

  // Sends one echo request and blocks until its reply, an ICMP error for it
  // or the timeout. Never throws.
  virtual EchoResult echo(const EchoRequest& request) = 0;

  // Sends one echo request and returns without waiting for it; done is
  // called exactly once with the outcome. An echo that ends at once (the
  // name does not resolve, nothing could be sent) may call done before this
  // returns, on the calling thread; otherwise done runs on a thread of the
  // implementation, where the outcomes that arrive together are delivered
  // one after another, so done must be quick and must not block: it may
  // start further echoes with startEcho, never wait for one with echo().
  // This default simply waits for echo().
  virtual void startEcho(const EchoRequest& request, EchoDone done) { done(echo(request)); }
};

}  // namespace zavik::platform
