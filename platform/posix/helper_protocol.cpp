/*
 * Encodes requests, replies and events as big-endian binary payloads and frames each with a 4-byte
 * length. Writer and Reader expose the same method names, so the templates requestFields and
 * replyFields, and the entryFields pair, describe each message once for both directions. Reader
 * records the first failure and reads on. finish then rejects a failed read or leftover bytes,
 * giving the reason. FrameReader collects incoming bytes and hands out one whole payload at a
 * time, breaking for good on a length out of range.
 */
#include "platform/posix/helper_protocol.h"

#include <array>

namespace zavik::platform::posix::protocol {
namespace {

// Writer and Reader share one vocabulary, so each message's fields are
// described once (requestFields, replyFields) and serve both directions.
class Writer {
 public:
  void u8(const std::uint8_t& v) { out_ += static_cast<char>(v); }
  // High byte first: 0x1234 is written as 0x12 then 0x34.
  void u16(const std::uint16_t& v) {
    u8(static_cast<std::uint8_t>(v >> 8));
    u8(static_cast<std::uint8_t>(v));
  }
  void u32(const std::uint32_t& v) {
    u16(static_cast<std::uint16_t>(v >> 16));
    u16(static_cast<std::uint16_t>(v));
  }
  void u64(const std::uint64_t& v) {
    u32(static_cast<std::uint32_t>(v >> 32));
    u32(static_cast<std::uint32_t>(v));
  }
  // The two's-complement bits are written as they are: -1 becomes four 0xff bytes.
  void i32(const std::int32_t& v) { u32(static_cast<std::uint32_t>(v)); }
  void boolean(const bool& v) { u8(v ? 1 : 0); }
  // Longer texts are cut at the limit. Every text the helper takes has a
  // limit far below it, so a cut text is refused there, never taken.
  void text(const std::string& v) {
    const std::string_view t = std::string_view(v).substr(0, kMaxTextBytes);
    // A 2-byte length, then the bytes.
    u16(static_cast<std::uint16_t>(t.size()));
    out_.append(t);
  }
  void route(const RouteRecord& r) {
    // Nine fields in fixed order, then each metric; Reader::route reads them in the same order.
    for (std::uint32_t v : {r.destination, r.mask, r.policy, r.nextHop, r.ifIndex, r.type, r.protocol, r.age,
                            r.nextHopAs})
      u32(v);
    for (std::uint32_t v : r.metric) u32(v);
  }
  void routes(const std::vector<RouteRecord>& list) {
    u32(static_cast<std::uint32_t>(list.size()));
    for (const RouteRecord& r : list) route(r);
  }
  void codes(const std::vector<std::int32_t>& list) {
    u32(static_cast<std::uint32_t>(list.size()));
    for (std::int32_t v : list) i32(v);
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

class Reader {
 public:
  // size_ keeps the whole message's size for count's check.
  explicit Reader(std::string_view in) : in_(in), size_(in.size()) {}
  bool failed() const { return !why_.empty(); }
  const std::string& why() const { return why_; }
  // Only the first reason is kept.
  void fail(std::string why) {
    if (why_.empty()) why_ = std::move(why);
  }
  bool atEnd() const { return in_.empty(); }

  // Reads after a failure still run; finish discards whatever they produce.
  void u8(std::uint8_t& v) {
    v = 0;
    // At the end of the input the value stays 0, so wider reads are built from zero bytes.
    if (in_.empty()) return fail("the message ends early");
    v = static_cast<std::uint8_t>(in_.front());
    in_.remove_prefix(1);
  }
  void u16(std::uint16_t& v) {
    std::uint8_t hi = 0, lo = 0;
    u8(hi);
    u8(lo);
    v = static_cast<std::uint16_t>(hi << 8 | lo);
  }
  void u32(std::uint32_t& v) {
    std::uint16_t hi = 0, lo = 0;
    u16(hi);
    u16(lo);
    v = static_cast<std::uint32_t>(hi) << 16 | lo;
  }
  void u64(std::uint64_t& v) {
    std::uint32_t hi = 0, lo = 0;
    u32(hi);
    u32(lo);
    v = static_cast<std::uint64_t>(hi) << 32 | lo;
  }
  void i32(std::int32_t& v) {
    std::uint32_t u = 0;
    u32(u);
    v = static_cast<std::int32_t>(u);
  }
  void boolean(bool& v) {
    std::uint8_t b = 0;
    u8(b);
    // Only 0 and 1 are accepted.
    if (b > 1) fail("a yes-or-no field holds " + std::to_string(b));
    v = b == 1;
  }
  void text(std::string& v) {
    std::uint16_t n = 0;
    u16(n);
    // A text that is too long fails without being consumed.
    if (n > kMaxTextBytes) fail("a text of " + std::to_string(n) + " bytes (at most " + std::to_string(kMaxTextBytes) + ")");
    if (failed()) return;
    // Checked against the bytes still unread.
    if (n > in_.size()) return fail("the message ends early");
    v.assign(in_.substr(0, n));
    in_.remove_prefix(n);
  }
  void route(RouteRecord& r) {
    for (std::uint32_t* v : {&r.destination, &r.mask, &r.policy, &r.nextHop, &r.ifIndex, &r.type, &r.protocol, &r.age,
                             &r.nextHopAs})
      u32(*v);
    for (std::uint32_t& v : r.metric) u32(v);
  }
  // A request carries 1 .. 20 000 routes.
  void routes(std::vector<RouteRecord>& list) {
    // Each route occupies 56 bytes in the message.
    const std::size_t n = count(kMaxRoutes, 56, false);
    list.resize(n);
    for (RouteRecord& r : list) route(r);
  }
  // A reply carries 0 .. 20 000 codes.
  void codes(std::vector<std::int32_t>& list) {
    const std::size_t n = count(kMaxRoutes, 4, true);
    list.resize(n);
    for (std::int32_t& v : list) i32(v);
  }

 private:
  // A list's count, checked against the limit and against the bytes the
  // message has before anything is kept.
  std::size_t count(std::size_t max, std::size_t itemBytes, bool emptyAllowed) {
    std::uint32_t n = 0;
    u32(n);
    if (failed()) return 0;
    // With 3 routes, 3 × 56 = 168 must not exceed the whole message's size. Any shortfall that
    // remains still fails in the per-item reads.
    if (n > max) fail("a list of " + std::to_string(n) + " items (at most " + std::to_string(max) + ")");
    if (n == 0 && !emptyAllowed) fail("an empty list");
    if (!failed() && n * itemBytes > size_) fail("the message ends early");
    // 0 on failure, so resize keeps nothing.
    return failed() ? 0 : n;
  }

  std::string_view in_;
  std::size_t size_;
  std::string why_;
};

// The entry's yes-or-no properties, one bit each.
constexpr std::array kEntryFlags{
    &PhonebookEntry::previewUserPw,        &PhonebookEntry::previewPhoneNumber, &PhonebookEntry::requireDataEncryption,
    &PhonebookEntry::promoteAlternates,    &PhonebookEntry::ipEnabled,          &PhonebookEntry::headerCompression,
    &PhonebookEntry::softwareCompression,  &PhonebookEntry::remoteDefaultGateway, &PhonebookEntry::custom,
    &PhonebookEntry::requirePap,           &PhonebookEntry::requireEncryptedPassword, &PhonebookEntry::requireChap,
    &PhonebookEntry::requireMsChap,        &PhonebookEntry::requireMsChap2,
};

// Bit i holds kEntryFlags[i]: previewUserPw is bit 0 and requireMsChap2 is bit 13, 14 bits in all.
void entryFields(Writer& w, const PhonebookEntry& e) {
  w.text(e.deviceType);
  w.text(e.deviceName);
  w.text(e.localPhoneNumber);
  w.i32(e.vpnStrategy);
  w.i32(e.entryType);
  w.i32(e.encryptionType);
  std::uint32_t flags = 0;
  for (std::size_t i = 0; i < kEntryFlags.size(); ++i)
    if (e.*kEntryFlags[i]) flags |= 1u << i;
  w.u32(flags);
}

void entryFields(Reader& r, PhonebookEntry& e) {
  r.text(e.deviceType);
  r.text(e.deviceName);
  r.text(e.localPhoneNumber);
  r.i32(e.vpnStrategy);
  r.i32(e.entryType);
  r.i32(e.encryptionType);
  std::uint32_t flags = 0;
  r.u32(flags);
  // Any bit from position 14 up is refused.
  if (flags >> kEntryFlags.size()) r.fail("unknown entry flags");
  for (std::size_t i = 0; i < kEntryFlags.size(); ++i) e.*kEntryFlags[i] = (flags >> i) & 1u;
}

// The fields each request carries after its header, in order.
template <class IO, class Q>
void requestFields(IO& io, Q& q) {
  // Ops with no fields of their own send only the header.
  switch (q.op) {
    case Op::Hello: io.u16(q.version); break;
    case Op::CreateRoutes:
    case Op::DeleteRoutes: io.routes(q.routes); break;
    case Op::ReadDns:
    case Op::DnsSettings: io.text(q.adapter); break;
    case Op::WriteDns:
      io.text(q.adapter);
      io.text(q.servers);
      break;
    case Op::WriteEntry:
      io.text(q.name);
      entryFields(io, q.entry);
      break;
    case Op::StoreCredentials:
    case Op::Dial:
      io.text(q.name);
      io.text(q.userName);
      io.text(q.password);
      break;
    case Op::LoadDialParams:
    case Op::ValidateName:
    case Op::ReadEntry:
    case Op::DeleteEntry: io.text(q.name); break;
    case Op::QueryState:
    case Op::ClientAddress:
    case Op::Traffic:
    case Op::ResetTraffic: io.u64(q.handle); break;
    case Op::HangUp:
      io.u64(q.handle);
      io.i32(q.waitMs);
      io.boolean(q.reportState);
      break;
    case Op::ActiveConnection:
    case Op::BlockIpv6:
    case Op::UnblockIpv6:
    case Op::DialState: break;
  }
}

// The fields of a reply that was carried out, after its status and code.
template <class IO, class A>
void replyFields(IO& io, A& a) {
  // Used only for replies that were carried out; a refusal carries its reason instead.
  switch (a.op) {
    case Op::Hello:
      io.u16(a.version);
      io.u32(a.callerUid);
      io.u32(a.helperUid);
      break;
    case Op::CreateRoutes:
    case Op::DeleteRoutes: io.codes(a.results); break;
    case Op::ReadDns:
      io.boolean(a.found);
      io.text(a.nameServer);
      io.text(a.dhcpNameServer);
      break;
    case Op::DnsSettings:
      io.boolean(a.found);
      io.text(a.settingsKey);
      break;
    case Op::LoadDialParams:
      io.text(a.name);
      io.text(a.userName);
      io.text(a.password);
      break;
    case Op::ReadEntry: entryFields(io, a.entry); break;
    case Op::Dial: io.u64(a.handle); break;
    case Op::QueryState: io.i32(a.state); break;
    case Op::ActiveConnection:
      io.boolean(a.found);
      io.u64(a.handle);
      io.text(a.name);
      break;
    case Op::ClientAddress:
      io.boolean(a.found);
      io.u32(a.address);
      break;
    case Op::Traffic:
      io.u64(a.traffic.bytesSent);
      io.u64(a.traffic.bytesReceived);
      break;
    case Op::WriteDns:
    case Op::WriteEntry:
    case Op::StoreCredentials:
    case Op::ValidateName:
    case Op::DeleteEntry:
    case Op::HangUp:
    case Op::ResetTraffic:
    case Op::BlockIpv6:
    case Op::UnblockIpv6:
    case Op::DialState: break;
  }
}

// 1 + 2 + 4 = 7 bytes, the least FrameReader accepts.
void header(Writer& w, Kind kind, Op op, std::uint32_t id) {
  w.u8(static_cast<std::uint8_t>(kind));
  w.u16(static_cast<std::uint16_t>(op));
  w.u32(id);
}

// Reads the header; false (and the reader failed) when the kind differs.
bool readHeader(Reader& r, Kind kind, std::uint16_t& op, std::uint32_t& id) {
  std::uint8_t k = 0;
  r.u8(k);
  r.u16(op);
  r.u32(id);
  // The kind is compared only once the whole header has been read.
  if (!r.failed() && k != static_cast<std::uint8_t>(kind)) r.fail("a message of another kind");
  return !r.failed();
}

template <class T>
std::optional<T> finish(Reader& r, T&& value, std::string* why) {
  // Leftover bytes after the last field are refused.
  if (!r.failed() && !r.atEnd()) r.fail("bytes after the end of the message");
  if (r.failed()) {
    if (why) *why = r.why();
    return std::nullopt;
  }
  return std::move(value);
}

}  // namespace

bool knownRequestOp(std::uint16_t op) {
  // Accepts only op 1, 10 to 13, 20 to 22 and 30 to 42.
  return op == 1 || (op >= 10 && op <= 13) || (op >= 20 && op <= 22) || (op >= 30 && op <= 42);
}

std::string_view opName(Op op) {
  switch (op) {
    case Op::Hello: return "hello";
    case Op::CreateRoutes: return "create-routes";
    case Op::DeleteRoutes: return "delete-routes";
    case Op::BlockIpv6: return "block-ipv6";
    case Op::UnblockIpv6: return "unblock-ipv6";
    case Op::ReadDns: return "read-dns";
    case Op::WriteDns: return "write-dns";
    case Op::DnsSettings: return "dns-settings";
    case Op::WriteEntry: return "write-entry";
    case Op::StoreCredentials: return "store-credentials";
    case Op::LoadDialParams: return "load-dial-params";
    case Op::ValidateName: return "validate-name";
    case Op::ReadEntry: return "read-entry";
    case Op::DeleteEntry: return "delete-entry";
    case Op::Dial: return "dial";
    case Op::QueryState: return "query-state";
    case Op::HangUp: return "hang-up";
    case Op::ActiveConnection: return "active-connection";
    case Op::ClientAddress: return "client-address";
    case Op::Traffic: return "traffic";
    case Op::ResetTraffic: return "reset-traffic";
    case Op::DialState: return "dial-state";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

Reply refusal(const Request& request, std::int32_t code, std::string reason) {
  Reply reply;
  // The request's op and id are copied so the client can match the refusal to its pending call.
  reply.op = request.op;
  reply.id = request.id;
  reply.status = Status::Refused;
  reply.code = code;
  reply.reason = std::move(reason);
  return reply;
}

std::string encode(const Request& q) {
  Writer w;
  header(w, Kind::Request, q.op, q.id);
  requestFields(w, q);
  return w.take();
}

std::optional<Request> decodeRequest(std::string_view payload, std::string* why) {
  Reader r(payload);
  Request q;
  std::uint16_t op = 0;
  // An unknown op is refused before it is cast to Op, so the field switches never see it.
  if (readHeader(r, Kind::Request, op, q.id) && !knownRequestOp(op)) r.fail("an unknown request " + std::to_string(op));
  if (!r.failed()) {
    q.op = static_cast<Op>(op);
    requestFields(r, q);
  }
  return finish(r, std::move(q), why);
}

std::string encode(const Reply& a) {
  Writer w;
  header(w, Kind::Reply, a.op, a.id);
  w.u8(static_cast<std::uint8_t>(a.status));
  w.i32(a.code);
  if (a.status == Status::Refused)
    w.text(a.reason);
  else
    replyFields(w, a);
  return w.take();
}

std::optional<Reply> decodeReply(std::string_view payload, std::string* why) {
  Reader r(payload);
  Reply a;
  std::uint16_t op = 0;
  std::uint8_t status = 0;
  if (readHeader(r, Kind::Reply, op, a.id) && !knownRequestOp(op))
    r.fail("a reply to an unknown request " + std::to_string(op));
  // Status and code are read even after a header failure; finish discards them.
  r.u8(status);
  r.i32(a.code);
  // Only the statuses 0 and 1 are known.
  if (!r.failed() && status > 1) r.fail("an unknown status " + std::to_string(status));
  if (!r.failed()) {
    a.op = static_cast<Op>(op);
    a.status = static_cast<Status>(status);
    if (a.status == Status::Refused)
      r.text(a.reason);
    else
      replyFields(r, a);
  }
  return finish(r, std::move(a), why);
}

std::string encode(const Event& e) {
  Writer w;
  header(w, Kind::Event, e.op, e.id);
  w.i32(e.state);
  return w.take();
}

std::optional<Event> decodeEvent(std::string_view payload, std::string* why) {
  Reader r(payload);
  Event e;
  std::uint16_t op = 0;
  // DialState is the only event.
  if (readHeader(r, Kind::Event, op, e.id) && op != static_cast<std::uint16_t>(Op::DialState))
    r.fail("an unknown event " + std::to_string(op));
  r.i32(e.state);
  return finish(r, std::move(e), why);
}

std::optional<Kind> kindOf(std::string_view payload) {
  // Looks only at the first byte, accepting kinds 1 to 3; the decoders check the rest.
  if (payload.empty()) return std::nullopt;
  const auto k = static_cast<std::uint8_t>(payload.front());
  if (k < 1 || k > 3) return std::nullopt;
  return static_cast<Kind>(k);
}

std::string frame(std::string_view payload) {
  Writer w;
  // An 11-byte payload gets the prefix 00 00 00 0b.
  w.u32(static_cast<std::uint32_t>(payload.size()));
  std::string out = w.take();
  out.append(payload);
  return out;
}

std::optional<std::string> FrameReader::next() {
  // The whole 4-byte length must be present first.
  if (broken_ || pending() < kFrameHeaderBytes) return std::nullopt;
  Reader r(std::string_view(buffer_).substr(offset_, kFrameHeaderBytes));
  std::uint32_t n = 0;
  r.u32(n);
  // The smallest message is a header: kind, op and id.
  if (n > max_ || n < 7) {
    // A bad length breaks the reader for good: the buffer is dropped and no further frame is
    // handed out.
    broken_ = true;
    buffer_.clear();
    offset_ = 0;
    return std::nullopt;
  }
  // The frame is incomplete; offset_ stays put until more bytes arrive.
  if (pending() < kFrameHeaderBytes + n) return std::nullopt;
  std::string payload = buffer_.substr(offset_ + kFrameHeaderBytes, n);
  offset_ += kFrameHeaderBytes + n;
  // What was handed out goes once it is the larger part of the buffer.
  if (offset_ > buffer_.size() / 2) {
    // With a 100-byte buffer and offset_ at 60, the first 60 bytes are erased.
    buffer_.erase(0, offset_);
    offset_ = 0;
  }
  return payload;
}

}  // namespace zavik::platform::posix::protocol
