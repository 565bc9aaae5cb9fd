#pragma once
// ICMP echo packets on the wire: building requests and reading what comes
// back (replies, and errors that quote a request). No socket calls here, so
// every parse is tested on crafted bytes; each one checks lengths before it
// reads, whatever arrives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zavik::platform::posix::icmp {

inline constexpr std::uint8_t kEchoReply = 0;
inline constexpr std::uint8_t kDestUnreachable = 3;
inline constexpr std::uint8_t kEchoRequest = 8;
inline constexpr std::uint8_t kTimeExceeded = 11;
inline constexpr std::size_t kHeaderBytes = 8;
// Leading payload bytes that carry a request's random tag (fewer when the
// payload is shorter). A reply must echo them: a late reply to an older
// request whose sequence number came round again does not match.
inline constexpr std::size_t kTagBytes = 8;

// ICMP header and payload of an echo request, checksum included. The rest of
// the payload after the tag is a fixed pattern.
std::vector<std::uint8_t> echoRequest(std::uint16_t identifier, std::uint16_t sequence, std::uint64_t tag,
                                      std::size_t payloadBytes);

// The tag bytes a request of that payload size carries.
std::vector<std::uint8_t> tagBytes(std::uint64_t tag, std::size_t payloadBytes);

enum class AnswerKind { Reply, Unreachable, TimeExceeded };

// What an incoming packet says about one of our requests.
struct Answer {
  AnswerKind kind = AnswerKind::Reply;
  std::uint8_t code = 0;  // ICMP code of an error
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
  // Reply: the host that answered. Error: the destination of the quoted
  // request. Network byte order, as in in_addr.
  std::uint32_t peer = 0;
  // Reply: its payload (to check the tag); empty for errors.
  std::span<const std::uint8_t> payload;
};

// A packet from a raw ICMP socket: IPv4 header, then ICMP. Echo replies and
// the errors that quote an echo request; anything else is nullopt.
std::optional<Answer> parseRaw(std::span<const std::uint8_t> packet);

// A packet from an ICMP datagram socket: ICMP only (the sender comes with
// the address of the receive call). Echo replies only.
std::optional<Answer> parseDatagramReply(std::span<const std::uint8_t> icmp, std::uint32_t from);

// An entry of a datagram socket's error queue: the ICMP type and code of
// the error, the quoted request (its ICMP header on) and its destination.
std::optional<Answer> parseQueuedError(std::uint8_t type, std::uint8_t code, std::span<const std::uint8_t> quoted,
                                       std::uint32_t destination);

// Short text for an error answer, e.g. "destination unreachable (code 1)".
std::string describeError(const Answer& answer);

}  // namespace zavik::platform::posix::icmp
