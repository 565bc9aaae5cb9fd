// Reading ICMP packets as they come from the sockets: what matches a request,
// and that no packet, however short or malformed, is read past its end.
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "platform/posix/icmp_packet.h"

namespace zavik {
namespace {

namespace icmp = platform::posix::icmp;
using Bytes = std::vector<std::uint8_t>;

// The second test address, used as the sender of errors and the destination of replies. Like
// kTarget, it is copied into headers byte for byte with no byte-order conversion.
constexpr std::uint32_t kTarget = 0x0a02000a;  // as stored, like in_addr
constexpr std::uint32_t kRouter = 0x0100000a;

// Builds a bare IPv4 header. It holds the version, the header length in 32-bit words, the TTL, the
// ICMP protocol and both addresses; total length and checksum stay zero. Callers pass option
// lengths that are multiples of 4 (0, 4 or 8) so the length field is exact: 8 option bytes make 28
// bytes and a first byte of 0x47.
Bytes ipv4Header(std::uint32_t from, std::uint32_t to, std::size_t optionBytes = 0) {
  Bytes h(20 + optionBytes, 0);
  h[0] = static_cast<std::uint8_t>(0x40 | (h.size() / 4));
  h[8] = 64;
  h[9] = IPPROTO_ICMP;
  std::memcpy(&h[12], &from, 4);
  std::memcpy(&h[16], &to, 4);
  return h;
}

// Takes a by value and appends to that copy, so callers can nest concat calls without changing
// their own vectors.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Sums big-endian 16-bit words, pads an odd last byte as a high byte, and folds carries back in.
// For example, 0xffff + 0x0001 = 0x10000 folds to 0x0001. It does not take the complement, so a
// correct ICMP checksum yields 0xffff.
std::uint16_t sum16(const Bytes& b) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) sum += static_cast<std::uint32_t>((b[i] << 8) | b[i + 1]);
  if (b.size() % 2) sum += static_cast<std::uint32_t>(b.back() << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(sum);
}

TEST(IcmpPacket, RequestsCarryTheirNumbersTagAndAValidChecksum) {
  // Payload 0 and 3 are shorter than the 8-byte tag. 8 fits it exactly, 57 gives an odd length for
  // the checksum, and 1472 is a large payload.
  for (std::size_t payload : {0, 3, 8, 57, 1472}) {
    SCOPED_TRACE(payload);
    const Bytes r = icmp::echoRequest(0xbeef, 0x0102, 0x1122334455667788ull, payload);
    ASSERT_EQ(r.size(), 8 + payload);
    EXPECT_EQ(r[0], icmp::kEchoRequest);
    // Bytes 4 and 5 hold the identifier and bytes 6 and 7 the sequence, both big-endian.
    EXPECT_EQ(r[4], 0xbe);
    EXPECT_EQ(r[5], 0xef);
    EXPECT_EQ(r[6], 0x01);
    EXPECT_EQ(r[7], 0x02);
    EXPECT_EQ(sum16(r), 0xffff);  // the checksum makes the ones' complement sum all ones
    const Bytes tag = icmp::tagBytes(0x1122334455667788ull, payload);
    ASSERT_EQ(tag.size(), std::min<std::size_t>(payload, 8));
    EXPECT_TRUE(std::equal(tag.begin(), tag.end(), r.begin() + 8));
  }
}

TEST(IcmpPacket, RawRepliesAndErrorsNameTheRequestTheyAnswer) {
  Bytes reply = icmp::echoRequest(0x1234, 77, 42, 16);
  reply[0] = icmp::kEchoReply;
  // The 8 option bytes make the IP header 28 bytes, so the parser has to use the header length to
  // find the ICMP header.
  const auto r = icmp::parseRaw(concat(ipv4Header(kTarget, kRouter, 8), reply));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, icmp::AnswerKind::Reply);
  EXPECT_EQ(r->identifier, 0x1234);
  EXPECT_EQ(r->sequence, 77);
  EXPECT_EQ(r->peer, kTarget);
  EXPECT_EQ(r->payload.size(), 16u);

  // An error quotes the request's IP header (here with options) and 8 bytes.
  const Bytes request = icmp::echoRequest(0x1234, 78, 42, 56);
  // The quoted request went from kRouter to kTarget; its header carries 4 option bytes, so it is
  // 24 bytes long.
  const Bytes quoted = concat(ipv4Header(kRouter, kTarget, 4), Bytes(request.begin(), request.begin() + 8));
  for (auto [type, kind] : {std::pair{icmp::kDestUnreachable, icmp::AnswerKind::Unreachable},
                            std::pair{icmp::kTimeExceeded, icmp::AnswerKind::TimeExceeded}}) {
    SCOPED_TRACE(int(type));
    // The ICMP error header is type, code 13, a zero checksum and four unused bytes, followed by
    // the quote.
    const Bytes error = concat(ipv4Header(kRouter, kRouter), concat(Bytes{type, 13, 0, 0, 0, 0, 0, 0}, quoted));
    const auto e = icmp::parseRaw(error);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, kind);
    EXPECT_EQ(e->code, 13);
    EXPECT_EQ(e->sequence, 78);
    EXPECT_EQ(e->peer, kTarget) << "an error names the request's destination, not its sender";
  }
}

// Whatever a raw socket hands over, parsing stays within the bytes and
// takes nothing that is not an answer to an echo request.
TEST(IcmpPacket, MalformedOrForeignPacketsAreNoAnswer) {
  Bytes reply = icmp::echoRequest(1, 2, 3, 8);
  reply[0] = icmp::kEchoReply;
  const Bytes good = concat(ipv4Header(kTarget, kRouter), reply);
  const Bytes request = icmp::echoRequest(1, 2, 3, 8);
  auto error = [&](Bytes inner) {
    return concat(ipv4Header(kRouter, kRouter), concat(Bytes{icmp::kDestUnreachable, 1, 0, 0, 0, 0, 0, 0}, inner));
  };
  const Bytes quotedHeader = ipv4Header(kRouter, kTarget);
  Bytes ipv6 = good;
  // 0x65 means version 6 with a header length of 5 words.
  ipv6[0] = 0x65;
  Bytes shortIhl = good;
  // A header length of 4 words is 16 bytes, shorter than a minimal IPv4 header.
  shortIhl[0] = 0x44;
  Bytes longIhl = good;
  longIhl[0] = 0x4f;  // 60 bytes of header in a 36-byte packet
  Bytes echoRequest = good;
  // With a 20-byte IP header, byte 20 is the ICMP type.
  echoRequest[20] = icmp::kEchoRequest;
  Bytes notIcmpInside = quotedHeader;
  notIcmpInside[9] = IPPROTO_UDP;
  Bytes quotedReply = request;
  quotedReply[0] = icmp::kEchoReply;
  struct Case {
    const char* what;
    Bytes packet;
  } cases[] = {
      {"empty", {}},
      {"19 bytes", Bytes(good.begin(), good.begin() + 19)},
      {"IP header only", Bytes(good.begin(), good.begin() + 20)},
      {"ICMP cut at 7 bytes", Bytes(good.begin(), good.begin() + 27)},
      {"IPv6 version", ipv6},
      {"header length under 20", shortIhl},
      {"header length past the end", longIhl},
      {"an echo request", echoRequest},
      {"error quoting nothing", error({})},
      {"error quoting a cut header", error(Bytes(quotedHeader.begin(), quotedHeader.begin() + 12))},
      {"error quoting 7 ICMP bytes", error(concat(quotedHeader, Bytes(request.begin(), request.begin() + 7)))},
      {"error quoting UDP", error(concat(notIcmpInside, Bytes(request.begin(), request.begin() + 8)))},
      {"error quoting a reply", error(concat(quotedHeader, Bytes(quotedReply.begin(), quotedReply.begin() + 8)))},
      {"redirect", concat(ipv4Header(kRouter, kRouter), Bytes{5, 1, 0, 0, 0, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(icmp::parseRaw(c.packet));
  }
  // Only the changes above make a packet fail; the unchanged packet must still parse.
  EXPECT_TRUE(icmp::parseRaw(good)) << "the unaltered packet is an answer";
}

TEST(IcmpPacket, DatagramRepliesAndQueuedErrors) {
  Bytes reply = icmp::echoRequest(9, 10, 11, 4);
  reply[0] = icmp::kEchoReply;
  // A datagram socket delivers ICMP without the IP header, so the caller supplies the peer
  // address.
  const auto r = icmp::parseDatagramReply(reply, kTarget);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sequence, 10);
  EXPECT_EQ(r->peer, kTarget);
  // Seven bytes is one short of an ICMP header.
  EXPECT_FALSE(icmp::parseDatagramReply(Bytes(reply.begin(), reply.begin() + 7), kTarget));
  EXPECT_FALSE(icmp::parseDatagramReply(icmp::echoRequest(9, 10, 11, 4), kTarget));

  const Bytes request = icmp::echoRequest(9, 12, 11, 4);
  // A queued error arrives as a type, a code and the quoted request's ICMP bytes, with no IP
  // header.
  const auto e = icmp::parseQueuedError(icmp::kTimeExceeded, 0, request, kTarget);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, icmp::AnswerKind::TimeExceeded);
  EXPECT_EQ(e->sequence, 12);
  EXPECT_EQ(icmp::describeError(*e), "time to live exceeded");
  // A quote one byte short of an ICMP header is rejected here too.
  EXPECT_FALSE(icmp::parseQueuedError(icmp::kTimeExceeded, 0, Bytes(request.begin(), request.begin() + 7), kTarget));
  EXPECT_FALSE(icmp::parseQueuedError(4, 0, request, kTarget)) << "source quench is no answer";
}

}  // namespace
}  // namespace zavik
