// The ICMP readers on raw bytes: an answer's payload lies inside the packet,
// its kind follows the ICMP type, and a request we built, answered by a
// peer, reads back with its identifier, sequence and tag.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "platform/posix/icmp_packet.h"

namespace {

using namespace zavik::platform::posix::icmp;

// The fuzz bytes are read three ways: whole, as a raw IPv4 packet for parseRaw; as a peer address,
// an ICMP type and code and the remaining datagram bytes for parseDatagramReply and
// parseQueuedError; and as parameters for an echo request that is turned into a reply and wrapped
// in a minimal IPv4 header. checkAnswer holds the rule shared by every answer: a reply's payload
// is a tail of the bytes it was read from, while an error answer carries no payload and has a
// non-empty description.
void checkAnswer(const std::optional<Answer>& a, std::span<const std::uint8_t> packet) {
  if (!a) return;
  if (a->kind == AnswerKind::Reply) {
    FUZZ_CHECK(a->payload.data() >= packet.data());
    FUZZ_CHECK(a->payload.data() + a->payload.size() == packet.data() + packet.size());
  } else {
    FUZZ_CHECK(a->payload.empty());
    FUZZ_CHECK(!describeError(*a).empty());
  }
}

// A minimal IPv4 header (no options) from `from` carrying the ICMP bytes.
std::vector<std::uint8_t> inIpv4(const std::vector<std::uint8_t>& icmp, std::uint32_t from) {
  std::vector<std::uint8_t> packet(20, 0);
  // 0x45 is IP version 4 with a header length of 5 words (20 bytes), and byte 9 set to 1 names
  // ICMP as the protocol.
  packet[0] = 0x45;
  packet[9] = 1;
  // Copies `from` in the order its bytes lie in memory, so the later check that the answer's peer
  // equals `from` requires parseRaw to read the address back the same way.
  std::copy_n(reinterpret_cast<const std::uint8_t*>(&from), 4, packet.begin() + 12);
  packet.insert(packet.end(), icmp.begin(), icmp.end());
  return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> whole(data, size);
  const std::optional<Answer> raw = parseRaw(whole);
  checkAnswer(raw, whole);
  // The low four bits of the first byte count the header in 4-byte words, so 0x45 puts the ICMP
  // type at offset 20.
  if (raw && raw->kind == AnswerKind::Reply) FUZZ_CHECK(size >= 28 && data[(data[0] & 15) * 4] == kEchoReply);
  if (raw && raw->kind != AnswerKind::Reply) {
    const std::uint8_t type = data[(data[0] & 15) * 4];
    FUZZ_CHECK((type == kTimeExceeded) == (raw->kind == AnswerKind::TimeExceeded));
    FUZZ_CHECK(type == kDestUnreachable || type == kTimeExceeded);
  }

  // A fresh provider over the same bytes: these values overlap the bytes already parsed as a raw
  // packet.
  FuzzedDataProvider in(data, size);
  const std::uint32_t from = in.ConsumeIntegral<std::uint32_t>();
  const std::uint8_t type = in.ConsumeIntegral<std::uint8_t>();
  const std::uint8_t code = in.ConsumeIntegral<std::uint8_t>();
  const std::vector<std::uint8_t> rest = in.ConsumeRemainingBytes<std::uint8_t>();
  const auto datagram = parseDatagramReply(rest, from);
  checkAnswer(datagram, rest);
  if (datagram) FUZZ_CHECK(datagram->peer == from && rest[0] == kEchoReply);
  const auto queued = parseQueuedError(type, code, rest, from);
  checkAnswer(queued, rest);
  if (queued) FUZZ_CHECK(queued->peer == from && queued->code == code && queued->kind != AnswerKind::Reply);

  // Our own request, answered: found again by identifier, sequence and tag.
  FuzzedDataProvider params(data, size);
  const auto id = params.ConsumeIntegral<std::uint16_t>();
  const auto seq = params.ConsumeIntegral<std::uint16_t>();
  const auto tag = params.ConsumeIntegral<std::uint64_t>();
  // Capped at 1500, so the request stays a single Ethernet-sized datagram.
  const std::size_t payload = params.ConsumeIntegralInRange<std::size_t>(0, 1500);
  std::vector<std::uint8_t> request = echoRequest(id, seq, tag, payload);
  FUZZ_CHECK(request.size() == kHeaderBytes + payload && request[0] == kEchoRequest);
  // Only the type byte changes, so the identifier, sequence and tag bytes the request carried are
  // what the reply must give back.
  request[0] = kEchoReply;
  const std::vector<std::uint8_t> reply = inIpv4(request, from);
  const auto answer = parseRaw(reply);
  FUZZ_CHECK(answer && answer->kind == AnswerKind::Reply && answer->identifier == id && answer->sequence == seq &&
             answer->peer == from);
  // The tag bytes must open the reply's payload.
  const std::vector<std::uint8_t> tagged = tagBytes(tag, payload);
  FUZZ_CHECK(answer->payload.size() == payload &&
             std::equal(tagged.begin(), tagged.end(), answer->payload.begin()));
  return 0;
}
