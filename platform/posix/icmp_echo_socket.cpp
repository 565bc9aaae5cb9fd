#include "platform/posix/icmp_echo_socket.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace zavik::platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kDestUnreachable = 3;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kTimeExceeded = 11;
constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kTagBytes = 8;
// ICMP_FILTER of <linux/icmp.h> (level SOL_RAW); that header clashes with
// <netinet/ip_icmp.h>-style definitions, so the two values live here.
constexpr int kIcmpFilterOption = 1;
struct IcmpFilter {
  std::uint32_t data;  // a set bit drops that ICMP type
};

std::uint64_t randomSeed() {
  std::random_device rd;
  return (std::uint64_t{rd()} << 32) ^ rd();
}

// Sequence numbers are unique across the threads of the process; the start
// is random so that two processes rarely walk the same numbers.
std::uint16_t nextSequence() {
  static std::atomic<std::uint16_t> counter{static_cast<std::uint16_t>(randomSeed())};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

// The identifier raw sockets put in their requests (datagram sockets get one
// from the kernel).
std::uint16_t processIdentifier() {
  static const std::uint16_t id = static_cast<std::uint16_t>(static_cast<std::uint32_t>(getpid()) ^ randomSeed());
  return id;
}

std::uint64_t nextTag() {
  thread_local std::mt19937_64 gen{randomSeed()};
  return gen();
}

std::uint16_t read16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

void write16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v & 0xff);
}

std::uint16_t checksum(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) sum += read16(&bytes[i]);
  if (bytes.size() % 2) sum += static_cast<std::uint32_t>(bytes.back() << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string errnoText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

// What one request looks like on the wire, and how to recognise its answers.
struct Probe {
  in_addr target{};
  std::uint16_t id = 0;  // checked on raw sockets only
  std::uint16_t sequence = 0;
  std::vector<std::uint8_t> packet;  // ICMP header + payload
  std::size_t tagLength = 0;         // leading payload bytes that carry the tag

  bool tagMatches(const std::uint8_t* icmp, std::size_t length) const {
    if (length < kHeaderBytes + tagLength) return false;
    return std::memcmp(icmp + kHeaderBytes, packet.data() + kHeaderBytes, tagLength) == 0;
  }
};

Probe makeProbe(in_addr target, bool raw, int payloadBytes) {
  Probe p;
  p.target = target;
  p.id = raw ? processIdentifier() : 0;
  p.sequence = nextSequence();
  p.packet.assign(kHeaderBytes + static_cast<std::size_t>(payloadBytes), 0);
  p.packet[0] = kEchoRequest;
  write16(&p.packet[4], p.id);
  write16(&p.packet[6], p.sequence);
  const std::uint64_t tag = nextTag();
  p.tagLength = std::min<std::size_t>(kTagBytes, static_cast<std::size_t>(payloadBytes));
  for (std::size_t i = 0; i < static_cast<std::size_t>(payloadBytes); ++i)
    p.packet[kHeaderBytes + i] = i < p.tagLength ? static_cast<std::uint8_t>(tag >> (8 * i)) : static_cast<std::uint8_t>(i);
  write16(&p.packet[2], checksum(p.packet));
  return p;
}

enum class Match { None, Reply, Error };

// A datagram socket hands over the ICMP message without IP header, and only
// messages for its own identifier.
Match classifyDatagram(const Probe& p, const std::uint8_t* icmp, std::size_t length) {
  if (length < kHeaderBytes || icmp[0] != kEchoReply) return Match::None;
  if (read16(icmp + 6) != p.sequence || !p.tagMatches(icmp, length)) return Match::None;
  return Match::Reply;
}

bool isIpv4Header(const std::uint8_t* ip, std::size_t length, std::size_t& headerLength) {
  if (length < 20 || (ip[0] >> 4) != 4) return false;
  headerLength = static_cast<std::size_t>(ip[0] & 0x0f) * 4;
  return headerLength >= 20 && headerLength <= length;
}

// A raw socket sees every ICMP packet of the host, IP header included.
Match classifyRaw(const Probe& p, const std::uint8_t* ip, std::size_t length, std::string& error) {
  std::size_t ihl = 0;
  if (!isIpv4Header(ip, length, ihl) || length - ihl < kHeaderBytes) return Match::None;
  const std::uint8_t* icmp = ip + ihl;
  const std::size_t icmpLength = length - ihl;
  if (icmp[0] == kEchoReply) {
    if (std::memcmp(ip + 12, &p.target, 4) != 0) return Match::None;
    if (read16(icmp + 4) != p.id || read16(icmp + 6) != p.sequence || !p.tagMatches(icmp, icmpLength))
      return Match::None;
    return Match::Reply;
  }
  if (icmp[0] != kDestUnreachable && icmp[0] != kTimeExceeded) return Match::None;
  // The error quotes our request: its IP header and at least 8 bytes of ICMP.
  const std::uint8_t* inner = icmp + kHeaderBytes;
  const std::size_t innerLength = icmpLength - kHeaderBytes;
  std::size_t innerIhl = 0;
  if (!isIpv4Header(inner, innerLength, innerIhl) || innerLength - innerIhl < kHeaderBytes) return Match::None;
  const std::uint8_t* quoted = inner + innerIhl;
  if (std::memcmp(inner + 16, &p.target, 4) != 0 || quoted[0] != kEchoRequest || read16(quoted + 4) != p.id ||
      read16(quoted + 6) != p.sequence)
    return Match::None;
  error = icmp[0] == kDestUnreachable ? "destination unreachable (code " + std::to_string(icmp[1]) + ")"
                                      : std::string("time to live exceeded");
  return Match::Error;
}

// ICMP errors for a datagram socket arrive on its error queue (IP_RECVERR).
Match readErrorQueue(int fd, std::string& error) {
  std::uint8_t data[576];
  alignas(cmsghdr) char control[512];
  iovec iov{data, sizeof data};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  if (recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
    // No queued message: clear a pending socket error so poll calms down.
    int soError = 0;
    socklen_t len = sizeof soError;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
    return Match::None;
  }
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
    sock_extended_err ee{};
    std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
    if (ee.ee_origin != SO_EE_ORIGIN_ICMP) continue;
    // The socket sent exactly one request, so any ICMP error is about it.
    error = ee.ee_type == kTimeExceeded ? std::string("time to live exceeded")
                                        : "destination unreachable (code " + std::to_string(ee.ee_code) + ")";
    return Match::Error;
  }
  return Match::None;
}

int elapsedMs(Clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

bool sendFailureMeansNoRoute(int err) {
  return err == ENETUNREACH || err == EHOSTUNREACH || err == ENETDOWN || err == EHOSTDOWN;
}

}  // namespace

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

EchoResult SocketIcmpEcho::echo(const EchoRequest& request) {
  EchoResult result;
  const int timeoutMs = std::max(request.timeoutMs, 0);
  if (request.payloadBytes < 0 || request.payloadBytes > kMaxEchoPayload) {
    result.error = "payload size out of range";
    return result;
  }
  const auto target = resolveIpv4(request.host, result.error);
  if (!target) {
    result.status = EchoStatus::Unresolved;
    return result;
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &*target, text, sizeof text);
  result.address = text;

  // Unprivileged datagram socket first, raw socket where that is refused.
  bool raw = mode_ == Mode::Raw;
  int fd = -1;
  if (!raw) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0 && mode_ == Mode::Auto) raw = true;
  }
  if (raw) fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    result.error = errnoText("cannot open an ICMP socket", errno);
    return result;
  }
  Fd guard(fd);
  const int ttl = std::clamp(request.ttl, 1, 255);
  if (setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
    result.error = errnoText("cannot set the time to live", errno);
    return result;
  }
  if (raw) {
    // Only replies and the errors that quote a request are of interest.
    const IcmpFilter filter{~((1u << kEchoReply) | (1u << kDestUnreachable) | (1u << kTimeExceeded))};
    setsockopt(fd, SOL_RAW, kIcmpFilterOption, &filter, sizeof filter);
  } else {
    const int on = 1;
    setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
  }

  const Probe probe = makeProbe(*target, raw, request.payloadBytes);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = *target;
  const auto start = Clock::now();
  auto noReply = [&](EchoStatus status, std::string why) {
    result.status = status;
    result.roundTripMs = std::max(elapsedMs(start), timeoutMs);
    result.error = std::move(why);
    return result;
  };

  ssize_t sent;
  do {
    sent = sendto(fd, probe.packet.data(), probe.packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    const int err = errno;
    if (sendFailureMeansNoRoute(err)) return noReply(EchoStatus::Unreachable, errnoText("no route", err));
    result.error = errnoText("cannot send the echo request", err);
    return result;
  }

  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  std::vector<std::uint8_t> buffer(65536);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return noReply(EchoStatus::TimedOut, "no reply within the wait");
    pollfd pfd{fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      result.error = errnoText("waiting for the reply failed", errno);
      return result;
    }
    if (ready == 0) continue;
    if (pfd.revents & POLLERR) {
      std::string why;
      if (!raw && readErrorQueue(fd, why) == Match::Error) return noReply(EchoStatus::Unreachable, why);
      if (raw) {
        int soError = 0;
        socklen_t len = sizeof soError;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
      }
    }
    if (!(pfd.revents & POLLIN)) continue;
    // Drain what is queued: a raw socket also carries other processes' traffic.
    for (;;) {
      const ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (got < 0) break;
      const auto length = static_cast<std::size_t>(got);
      std::string why;
      const Match m = raw ? classifyRaw(probe, buffer.data(), length, why)
                          : classifyDatagram(probe, buffer.data(), length);
      if (m == Match::Reply) {
        result.status = EchoStatus::Reply;
        result.roundTripMs = elapsedMs(start);
        result.error.clear();
        return result;
      }
      if (m == Match::Error) return noReply(EchoStatus::Unreachable, why);
    }
  }
}

}  // namespace zavik::platform::posix
