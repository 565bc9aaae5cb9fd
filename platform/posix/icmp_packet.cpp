/*
 * Builds ICMP echo requests and reads the packets that come back into Answers. parseRaw first
 * skips the IPv4 header of a raw-socket packet. parseDatagramReply reads a bare ICMP reply, and
 * parseQueuedError reads an error-queue entry. A reply keeps a view of its payload, so the caller
 * can compare it with tagBytes of the request's tag. An error is traced to its request through the
 * quoted identifier and sequence. Each parse checks the lengths it indexes and otherwise returns
 * nullopt. Payload spans point into the caller's buffer and are valid only while it lives.
 */
#include "platform/posix/icmp_packet.h"

#include <algorithm>
#include <cstring>

namespace zavik::platform::posix::icmp {
namespace {

constexpr std::size_t kMinIpHeader = 20;
constexpr std::uint8_t kProtocolIcmp = 1;

// Big-endian read: bytes {0x12, 0x34} give 0x1234.
std::uint16_t read16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::uint32_t readAddress(const std::uint8_t* p) {
  std::uint32_t a;
  // memcpy avoids an unaligned load and keeps network order, so peer compares directly with
  // in_addr.s_addr.
  std::memcpy(&a, p, 4);  // stays in network byte order
  return a;
}

void write16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v & 0xff);
}

// One's-complement sum of big-endian 16-bit words; an odd last byte is padded as the high byte.
// Carries fold back in: 0x1FFFE becomes 0xFFFE + 0x1 = 0xFFFF, and the complement is 0.
std::uint16_t checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) sum += read16(&bytes[i]);
  if (bytes.size() % 2) sum += static_cast<std::uint32_t>(bytes.back() << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// The IPv4 header at the start of packet, or 0 when there is none whole.
std::size_t ipv4HeaderLength(std::span<const std::uint8_t> packet) {
  // The version nibble must be 4, and the low nibble counts 32-bit words: 0x45 gives 5 * 4 = 20
  // bytes. An IHL under 5 or past the packet's end yields 0.
  if (packet.size() < kMinIpHeader || (packet[0] >> 4) != 4) return 0;
  const std::size_t length = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
  return length >= kMinIpHeader && length <= packet.size() ? length : 0;
}

// Only these two types are traced back to a request; any other non-reply type makes the parse
// return nullopt.
bool isError(std::uint8_t type) { return type == kDestUnreachable || type == kTimeExceeded; }

AnswerKind errorKind(std::uint8_t type) {
  return type == kTimeExceeded ? AnswerKind::TimeExceeded : AnswerKind::Unreachable;
}

}  // namespace

// Little-endian, byte i holding bits 8i..8i+7; a 3-byte payload carries only the tag's three low
// bytes, a 0-byte payload none.
std::vector<std::uint8_t> tagBytes(std::uint64_t tag, std::size_t payloadBytes) {
  std::vector<std::uint8_t> bytes(std::min(kTagBytes, payloadBytes));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(tag >> (8 * i));
  return bytes;
}

std::vector<std::uint8_t> echoRequest(std::uint16_t identifier, std::uint16_t sequence, std::uint64_t tag,
                                      std::size_t payloadBytes) {
  // Zero-filled, so the code byte and the checksum field are 0 while the checksum is computed over
  // the packet.
  std::vector<std::uint8_t> packet(kHeaderBytes + payloadBytes, 0);
  packet[0] = kEchoRequest;
  write16(&packet[4], identifier);
  write16(&packet[6], sequence);
  const std::vector<std::uint8_t> tagged = tagBytes(tag, payloadBytes);
  std::copy(tagged.begin(), tagged.end(), packet.begin() + kHeaderBytes);
  // Byte i of the payload is i modulo 256, so with a 10-byte payload bytes 8 and 9 hold 8 and 9.
  for (std::size_t i = tagged.size(); i < payloadBytes; ++i)
    packet[kHeaderBytes + i] = static_cast<std::uint8_t>(i);
  write16(&packet[2], checksum(packet));
  return packet;
}

std::optional<Answer> parseRaw(std::span<const std::uint8_t> packet) {
  const std::size_t ihl = ipv4HeaderLength(packet);
  // The subtraction cannot wrap, since ipv4HeaderLength never returns more than packet.size().
  if (ihl == 0 || packet.size() - ihl < kHeaderBytes) return std::nullopt;
  const std::span<const std::uint8_t> icmp = packet.subspan(ihl);
  if (icmp[0] == kEchoReply) {
    Answer a;
    a.identifier = read16(&icmp[4]);
    a.sequence = read16(&icmp[6]);
    // Source address of the outer IPv4 header, at offset 12: the host that replied.
    a.peer = readAddress(&packet[12]);
    a.payload = icmp.subspan(kHeaderBytes);
    return a;
  }
  if (!isError(icmp[0])) return std::nullopt;
  // The error quotes the request: its IPv4 header and at least 8 bytes of ICMP.
  const std::span<const std::uint8_t> inner = icmp.subspan(kHeaderBytes);
  const std::size_t innerIhl = ipv4HeaderLength(inner);
  // Byte 9 of the quoted IPv4 header is its protocol, which must be ICMP before the quoted bytes
  // are read as ICMP.
  if (innerIhl == 0 || inner.size() - innerIhl < kHeaderBytes || inner[9] != kProtocolIcmp) return std::nullopt;
  const std::span<const std::uint8_t> quoted = inner.subspan(innerIhl);
  if (quoted[0] != kEchoRequest) return std::nullopt;
  Answer a;
  a.kind = errorKind(icmp[0]);
  a.code = icmp[1];
  a.identifier = read16(&quoted[4]);
  a.sequence = read16(&quoted[6]);
  // Offset 16 of the quoted header is the destination the original request was sent to.
  a.peer = readAddress(&inner[16]);
  return a;
}

// The kernel strips the IPv4 header on a datagram socket, so the sender comes from the receive
// call as from.
std::optional<Answer> parseDatagramReply(std::span<const std::uint8_t> icmp, std::uint32_t from) {
  if (icmp.size() < kHeaderBytes || icmp[0] != kEchoReply) return std::nullopt;
  Answer a;
  a.identifier = read16(&icmp[4]);
  a.sequence = read16(&icmp[6]);
  a.peer = from;
  a.payload = icmp.subspan(kHeaderBytes);
  return a;
}

std::optional<Answer> parseQueuedError(std::uint8_t type, std::uint8_t code, std::span<const std::uint8_t> quoted,
                                       std::uint32_t destination) {
  if (!isError(type) || quoted.size() < kHeaderBytes || quoted[0] != kEchoRequest) return std::nullopt;
  Answer a;
  a.kind = errorKind(type);
  a.code = code;
  a.identifier = read16(&quoted[4]);
  a.sequence = read16(&quoted[6]);
  a.peer = destination;
  return a;
}

// The code is given only for unreachable errors; time exceeded has a fixed text.
std::string describeError(const Answer& answer) {
  if (answer.kind == AnswerKind::TimeExceeded) return "time to live exceeded";
  return "destination unreachable (code " + std::to_string(answer.code) + ")";
}

}  // namespace zavik::platform::posix::icmp
