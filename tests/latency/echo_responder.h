#pragma once
// A scripted ICMP peer for the echo engine's tests, inside a namespace of
// the test's own where the kernel itself does not answer
// (net.ipv4.icmp_echo_ignore_all=1). It reads the echo requests that go to
// loopback addresses over a raw socket and answers each as the script of its
// address says: a reply (late if wanted, or forged so that it must not
// match), an ICMP error quoting the request, or nothing. Needs root.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zavik::testing {

enum class Respond {
  Reply,
  Silent,
  Unreachable,       // destination unreachable, with the script's code
  TimeExceeded,      // time to live exceeded in transit
  ReplyWrongTag,     // right identifier and sequence, payload start changed
  ReplyFromElsewhere,  // right identifier, sequence and payload, wrong source
  ReplyTwice,          // the reply, and the same reply again a little later
  ReplyTruncated,      // the reply cut short inside the payload's tag
  ReplyForeignId,      // right sequence and payload, another identifier
};

struct Script {
  Respond respond = Respond::Reply;
  std::chrono::milliseconds delay{0};
  std::uint8_t code = 1;  // of Unreachable: 1 host, 3 port, 13 prohibited
};

class EchoResponder {
 public:
  // Per address, the scripts of its 1st, 2nd, ... request; the last one
  // repeats. Addresses not listed stay silent. The socket belongs to the
  // namespace of the constructing thread.
  explicit EchoResponder(std::map<std::string, std::vector<Script>> scripts);
  ~EchoResponder();
  EchoResponder(const EchoResponder&) = delete;
  EchoResponder& operator=(const EchoResponder&) = delete;

  // Empty when it listens.
  const std::string& error() const { return error_; }

  struct Request {
    std::string to;
    int ttl = 0;
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
  };
  std::vector<Request> requests() const;

  // Sends count ICMP errors (port unreachable, from elsewhere) that quote an
  // echo request with the numbers of request: the errors of a request no
  // longer in flight. Callable from any thread.
  void sendErrorsFor(const Request& request, int count);

 private:
  struct Outgoing {
    std::chrono::steady_clock::time_point due;
    std::uint32_t to = 0;  // network byte order
    std::vector<std::uint8_t> packet;  // IPv4 header and ICMP
  };
  void loop();
  void answer(const std::vector<std::uint8_t>& request, std::size_t length);

  std::map<std::string, std::vector<Script>> scripts_;
  std::map<std::string, std::size_t> counts_;
  std::vector<Outgoing> outgoing_;
  int fd_ = -1;
  std::string error_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace zavik::testing
