/*
 * Plays a scripted ICMP peer on a background thread. The constructor opens a raw socket that
 * writes whole IPv4 headers and is filtered to echo requests, then starts the loop; if either step
 * fails, only error_ is set and no thread runs. The loop sends each queued packet once it is due,
 * then polls the socket until the next due time, at most 20 ms. It hands each packet it reads to
 * answer, which logs the request under mutex_ and queues the scripted response. outgoing_ and
 * counts_ are used on the loop thread, while requests_ is shared with callers through mutex_.
 */
#include "latency/echo_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zavik::testing {
namespace {

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kDestUnreachable = 3;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kTimeExceeded = 11;
// Where forged errors and misdirected replies come from.
constexpr const char* kElsewhere = "127.0.0.250";
// The ReplyTwice copy is due 40 ms after the first reply.
constexpr std::chrono::milliseconds kSecondCopyAfter{40};

// This is the Internet checksum: big-endian 16-bit words are summed, an odd last byte counts as a
// high byte, carries are folded back and the result is complemented. For example, {8,0,0,0} sums
// to 0x0800 and gives 0xF7FF.
std::uint16_t checksum(const std::uint8_t* p, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < n; i += 2) sum += static_cast<std::uint32_t>((p[i] << 8) | p[i + 1]);
  if (n % 2) sum += static_cast<std::uint32_t>(p[n - 1] << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// An IPv4 packet from -> to carrying icmp (checksum filled in here).
std::vector<std::uint8_t> ipv4(std::uint32_t from, std::uint32_t to, std::vector<std::uint8_t> icmp) {
  // The field is zeroed first, because the checksum covers its own bytes.
  icmp[2] = icmp[3] = 0;
  const std::uint16_t sum = checksum(icmp.data(), icmp.size());
  icmp[2] = static_cast<std::uint8_t>(sum >> 8);
  icmp[3] = static_cast<std::uint8_t>(sum & 0xff);
  std::vector<std::uint8_t> packet(20, 0);
  // 0x45 means version 4 and a five-word header, 20 bytes with no options; from and to are already
  // in network order.
  packet[0] = 0x45;
  packet[8] = 64;  // time to live
  packet[9] = IPPROTO_ICMP;
  std::memcpy(&packet[12], &from, 4);
  std::memcpy(&packet[16], &to, 4);
  packet.insert(packet.end(), icmp.begin(), icmp.end());
  return packet;  // the kernel fills in length, id and header checksum
}

std::uint32_t address(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

}  // namespace

EchoResponder::EchoResponder(std::map<std::string, std::vector<Script>> scripts) : scripts_(std::move(scripts)) {
  fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  const int on = 1;
  if (fd_ < 0 || setsockopt(fd_, IPPROTO_IP, IP_HDRINCL, &on, sizeof on) != 0) {
    error_ = std::string("no raw socket for the responder: ") + std::strerror(errno);
    return;
  }
  // It reads echo requests only, not the answers and errors it sends itself
  // (ICMP_FILTER of <linux/icmp.h>, option 1 of SOL_RAW: a set bit drops that type).
  const std::uint32_t onlyRequests = ~(1u << kEchoRequest);
  if (setsockopt(fd_, SOL_RAW, 1, &onlyRequests, sizeof onlyRequests) != 0) {
    error_ = std::string("cannot filter the responder's raw socket: ") + std::strerror(errno);
    return;
  }
  // The thread starts last, only after both options succeed; on failure the destructor finds
  // nothing to join.
  thread_ = std::thread([this] { loop(); });
}

EchoResponder::~EchoResponder() {
  // The loop sees stop_ at its next pass, at the latest after one poll of at most about 20 ms.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
}

std::vector<EchoResponder::Request> EchoResponder::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void EchoResponder::sendErrorsFor(const Request& request, int count) {
  const std::uint32_t source = address("127.0.0.1");
  const std::vector<std::uint8_t> quoted =
      ipv4(source, address(request.to.c_str()),
           {kEchoRequest, 0, 0, 0, static_cast<std::uint8_t>(request.identifier >> 8),
            static_cast<std::uint8_t>(request.identifier & 0xff), static_cast<std::uint8_t>(request.sequence >> 8),
            static_cast<std::uint8_t>(request.sequence & 0xff)});
  std::vector<std::uint8_t> error = {kDestUnreachable, 3, 0, 0, 0, 0, 0, 0};
  error.insert(error.end(), quoted.begin(), quoted.end());
  const std::vector<std::uint8_t> packet = ipv4(address(kElsewhere), source, error);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = source;
  // These packets are sent at once instead of through outgoing_, so no loop-thread state is
  // touched.
  for (int i = 0; i < count; ++i)
    sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void EchoResponder::loop() {
  std::vector<std::uint8_t> buffer(65536);
  while (!stop_) {
    const auto now = std::chrono::steady_clock::now();
    // Send what is due, then sleep until the next one is (or a short while).
    auto next = now + std::chrono::milliseconds(20);
    for (auto it = outgoing_.begin(); it != outgoing_.end();) {
      if (it->due <= now) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = it->to;
        sendto(fd_, it->packet.data(), it->packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        it = outgoing_.erase(it);
      } else {
        next = std::min(next, it->due);
        ++it;
      }
    }
    // Rounding up makes a due time 0.4 ms away wait 1 ms, not 0, which would spin until the packet
    // is due.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(std::max<long long>(wait, 0))) <= 0) continue;
    // MSG_DONTWAIT keeps the loop from blocking past packets that are due.
    const ssize_t got = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got > 0) answer(buffer, static_cast<std::size_t>(got));
  }
}

void EchoResponder::answer(const std::vector<std::uint8_t>& in, std::size_t length) {
  // At least a 20-byte IPv4 header plus an 8-byte ICMP header is needed, with version 4 in the
  // high nibble.
  if (length < 28 || (in[0] >> 4) != 4) return;
  // The low nibble counts 32-bit words, so 0x45 gives 20.
  const std::size_t ihl = static_cast<std::size_t>(in[0] & 0x0f) * 4;
  if (ihl < 20 || length < ihl + 8 || in[ihl] != kEchoRequest) return;
  std::uint32_t from, to;
  std::memcpy(&from, &in[12], 4);
  std::memcpy(&to, &in[16], 4);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &to, text, sizeof text);
  const std::string dest = text;
  {
    std::lock_guard lock(mutex_);
    // TTL is IPv4 byte 8; identifier and sequence are ICMP bytes 4–5 and 6–7.
    requests_.push_back({dest, in[8], static_cast<std::uint16_t>((in[ihl + 4] << 8) | in[ihl + 5]),
                         static_cast<std::uint16_t>((in[ihl + 6] << 8) | in[ihl + 7])});
  }
  const auto found = scripts_.find(dest);
  if (found == scripts_.end() || found->second.empty()) return;
  // With two scripts, requests 1, 2 and 3 use scripts 0, 1 and 1, since the last one repeats.
  const std::size_t n = counts_[dest]++;
  const Script& script = found->second[std::min(n, found->second.size() - 1)];

  // Replies reuse the request's identifier, sequence and payload; ipv4 recomputes the checksum.
  std::vector<std::uint8_t> icmp(in.begin() + static_cast<long>(ihl), in.begin() + static_cast<long>(length));
  // By default the reply comes from the address that was pinged.
  std::uint32_t source = to;
  switch (script.respond) {
    case Respond::Silent:
      return;
    case Respond::Reply:
      icmp[0] = kEchoReply;
      break;
    case Respond::ReplyWrongTag:
      icmp[0] = kEchoReply;
      if (icmp.size() > 8) icmp[8] ^= 0x5a;
      break;
    case Respond::ReplyFromElsewhere:
      icmp[0] = kEchoReply;
      source = address(kElsewhere);
      break;
    case Respond::ReplyTwice:
      icmp[0] = kEchoReply;
      // The copy is queued here, and the first reply is queued below like every other case.
      outgoing_.push_back({std::chrono::steady_clock::now() + script.delay + kSecondCopyAfter, from,
                           ipv4(source, from, icmp)});
      break;
    case Respond::ReplyTruncated:
      icmp[0] = kEchoReply;
      // The ICMP header and 3 payload bytes are kept.
      icmp.resize(std::min<std::size_t>(icmp.size(), 8 + 3));
      break;
    case Respond::ReplyForeignId:
      icmp[0] = kEchoReply;
      // This changes the identifier's high byte.
      icmp[4] ^= 0x01;
      break;
    case Respond::Unreachable:
    case Respond::TimeExceeded: {
      // The least an error must quote: the IPv4 header and 8 bytes of ICMP.
      std::vector<std::uint8_t> error = {script.respond == Respond::Unreachable ? kDestUnreachable : kTimeExceeded,
                                         script.respond == Respond::Unreachable ? script.code : std::uint8_t{0},
                                         0, 0, 0, 0, 0, 0};
      error.insert(error.end(), in.begin(), in.begin() + static_cast<long>(ihl + 8));
      icmp = std::move(error);
      source = address(kElsewhere);
      break;
    }
  }
  // The packet is sent to the requester after script.delay.
  outgoing_.push_back({std::chrono::steady_clock::now() + script.delay, from, ipv4(source, from, std::move(icmp))});
}

}  // namespace zavik::testing
