// The helper's message format: every request, reply and event decodes to
// itself, a message cut anywhere or with a byte too many does not decode,
// limits hold before anything is kept, and frames come out whole whatever
// pieces the bytes arrive in.
#include "platform/posix/helper_protocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace zavik::platform::posix::protocol {
namespace {

// A fixed RouteRecord in which n changes one byte of the first field and one inner field, so each
// n gives a different route.
RouteRecord someRoute(std::uint32_t n) {
  return {0x0000DA3Au + (n << 24), 0x0000FFFFu, 0, 0x0200640Au, 9, 3, 3, 0, 0, {n, 0xFFFFFFFFu, 0, 7, 0xFFFFFFFFu}};
}

// One request per op, filling only the fields that op carries; ids are size*7919+1, so each is
// distinct and non-zero: 1, 7920, 15839 and so on.
std::vector<Request> everyRequest() {
  std::vector<Request> out;
  auto add = [&](Op op, auto fill) {
    Request q;
    q.op = op;
    q.id = static_cast<std::uint32_t>(out.size() * 7919 + 1);
    fill(q);
    out.push_back(q);
  };
  add(Op::Hello, [](Request& q) { q.version = kVersion; });
  add(Op::CreateRoutes, [](Request& q) { q.routes = {someRoute(1), someRoute(2)}; });
  add(Op::DeleteRoutes, [](Request& q) { q.routes = {someRoute(3)}; });
  add(Op::ReadDns, [](Request& q) { q.adapter = "eth0"; });
  add(Op::DnsSettings, [](Request& q) { q.adapter = "ppp0"; });
  add(Op::WriteDns, [](Request& q) {
    q.adapter = "wlp2s0";
    q.servers = "8.8.8.8,2001:4860:4860::8888";
  });
  add(Op::WriteEntry, [](Request& q) {
    q.name = "1213231203";
    q.entry.localPhoneNumber = "vpn.example.net";
    q.entry.deviceName = "WAN Miniport (L2TP)";
    q.entry.vpnStrategy = kVpnL2tpOnly;
    q.entry.requireMsChap2 = true;
    q.entry.headerCompression = false;
  });
  add(Op::StoreCredentials, [](Request& q) {
    q.name = "x";
    q.userName = "radiusyun03\\用户";
    // The explicit length keeps the embedded NUL, which a plain literal would cut off; the quote,
    // hash and newline must also come back unchanged.
    q.password = std::string("p\0w\"#\n", 6);
  });
  for (Op op : {Op::LoadDialParams, Op::ValidateName, Op::ReadEntry, Op::DeleteEntry})
    add(op, [](Request& q) { q.name = "1213231203"; });
  add(Op::Dial, [](Request& q) {
    q.name = "a";
    q.userName = "u";
    q.password = "";
  });
  for (Op op : {Op::QueryState, Op::ClientAddress, Op::Traffic, Op::ResetTraffic})
    add(op, [](Request& q) { q.handle = 0x20001; });
  add(Op::HangUp, [](Request& q) {
    // A handle wider than 32 bits and a negative waitMs must keep their values through the
    // encoding.
    q.handle = 0xFFFFFFFFFFFFull;
    q.waitMs = -1;
    q.reportState = true;
  });
  add(Op::ActiveConnection, [](Request&) {});
  add(Op::BlockIpv6, [](Request&) {});
  add(Op::UnblockIpv6, [](Request&) {});
  return out;
}

TEST(HelperProtocol, EveryRequestDecodesToItselfAndNotWhenCutOrPadded) {
  for (const Request& q : everyRequest()) {
    SCOPED_TRACE(std::string(opName(q.op)));
    const std::string bytes = encode(q);
    EXPECT_EQ(kindOf(bytes), Kind::Request);
    const auto back = decodeRequest(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, q);
    // Every prefix shorter than the whole message must fail to decode, from the empty one up to
    // one byte short.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
      EXPECT_FALSE(decodeRequest(bytes.substr(0, cut))) << "cut at " << cut;
    std::string why;
    EXPECT_FALSE(decodeRequest(bytes + '\0', &why));
    EXPECT_EQ(why, "bytes after the end of the message");
    // Request bytes must not pass as a reply.
    EXPECT_FALSE(decodeReply(bytes));
  }
}

TEST(HelperProtocol, RepliesAndEventsDecodeToThemselves) {
  std::vector<Reply> replies;
  for (const Request& q : everyRequest()) {
    Reply a;
    a.op = q.op;
    a.id = q.id;
    a.code = 623;
    switch (q.op) {
      case Op::Hello: a.version = kVersion, a.callerUid = 1000, a.helperUid = 0; break;
      case Op::CreateRoutes: a.results = {0, 5010, 5}; break;
      case Op::DeleteRoutes: a.results = {}; break;
      case Op::ReadDns: a.found = true, a.nameServer = "1.1.1.1", a.dhcpNameServer = "192.168.1.1"; break;
      case Op::DnsSettings: a.found = true, a.settingsKey = "ppp0#17"; break;
      case Op::LoadDialParams: a.name = "x", a.userName = "u", a.password = "p"; break;
      case Op::ReadEntry: a.entry.localPhoneNumber = "10.0.0.1"; break;
      case Op::Dial: a.handle = 0x20001; break;
      case Op::QueryState: a.state = kDialConnected; break;
      case Op::ActiveConnection: a.found = true, a.handle = 7, a.name = "1213231203"; break;
      case Op::ClientAddress: a.found = true, a.address = 0x0200640A; break;
      case Op::Traffic: a.traffic = {5000000000ull, 1}; break;
      default: break;
    }
    replies.push_back(a);
    // Each op gets both a full reply and a refusal, so the error form is round-tripped for every
    // op.
    replies.push_back(refusal(q, 5, "route 127.0.0.1/32: loopback"));
  }
  for (const Reply& a : replies) {
    SCOPED_TRACE(std::string(opName(a.op)));
    const std::string bytes = encode(a);
    const auto back = decodeReply(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, a);
    // As with requests, every cut-short reply must fail.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) EXPECT_FALSE(decodeReply(bytes.substr(0, cut)));
  }
  Event e;
  e.state = 633;
  EXPECT_EQ(decodeEvent(encode(e)), e);
  EXPECT_FALSE(decodeEvent(encode(e) + "x"));
}

TEST(HelperProtocol, MalformedMessagesSayWhatWasWrong) {
  Request q;
  q.op = Op::HangUp;
  std::string hangUp = encode(q);
  // The last byte of a HangUp is its report flag; 2 is neither yes nor no.
  hangUp.back() = 2;  // the report flag
  Request r;
  r.op = Op::WriteEntry;
  std::string flags = encode(r);
  flags[flags.size() - 2] |= 0x40;  // a flag bit beyond the entry's fourteen
  std::string unknown = encode(q);
  unknown[2] = 99;  // op
  Request many;
  many.op = Op::CreateRoutes;
  many.routes = {someRoute(1)};
  std::string tooMany = encode(many);
  // Read high byte first, 00 00 4E 21 is 20001, one over the 20000 limit the expected text names.
  tooMany[7] = 0, tooMany[8] = 0, tooMany[9] = 0x4E, tooMany[10] = 0x21;  // 20 001
  std::string fewer = encode(many);
  // The lowest count byte becomes 2 while one route follows, so decoding runs past the end.
  fewer[10] = 2;  // two announced, one there
  Request dns;
  dns.op = Op::ReadDns;
  std::string longText = encode(dns);
  // Read high byte first, 0x10 0x01 is 4097; the text's bytes are not there, so the length must be
  // refused before any reading of them.
  longText[7] = 0x10, longText[8] = 0x01;  // a text of 4097 bytes announced
  struct Row {
    const char* what;
    std::string bytes;
    const char* why;
  };
  const Row rows[] = {
      {"a yes-or-no field of 2", hangUp, "a yes-or-no field holds 2"},
      {"unknown entry flags", flags, "unknown entry flags"},
      {"an unknown op", unknown, "an unknown request 99"},
      {"more routes than allowed", tooMany, "a list of 20001 items (at most 20000)"},
      {"fewer routes than announced", fewer, "the message ends early"},
      {"a text over its limit", longText, "a text of 4097 bytes (at most 4096)"},
      {"another kind", encode(Event{}), "a message of another kind"},
      {"nothing", "", "the message ends early"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string why;
    EXPECT_FALSE(decodeRequest(row.bytes, &why));
    EXPECT_EQ(why, row.why);
  }
}

TEST(HelperProtocol, FramesComeOutWholeInWhateverPiecesTheyArrive) {
  std::string stream;
  const auto requests = everyRequest();
  for (const Request& q : requests) stream += frame(encode(q));
  // Pieces of 1, 3 and 64 bytes and the whole stream; the inner loop drains every frame completed
  // so far, and afterwards nothing is left pending.
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{64}, stream.size()}) {
    SCOPED_TRACE(piece);
    FrameReader reader;
    std::vector<Request> out;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      reader.append(std::string_view(stream).substr(at, piece));
      while (auto payload = reader.next()) out.push_back(*decodeRequest(*payload));
    }
    EXPECT_EQ(out, requests);
    EXPECT_EQ(reader.pending(), 0u);
  }
}

TEST(HelperProtocol, AnOversizedFrameBreaksTheStream) {
  FrameReader reader;
  std::string big = frame(std::string(kMaxPayloadBytes + 1, '\x01'));
  // The first four bytes alone are enough for the reader to refuse a payload over kMaxPayloadBytes
  // and drop what it held.
  reader.append(big.substr(0, 4));
  EXPECT_FALSE(reader.next());
  EXPECT_TRUE(reader.broken());
  EXPECT_EQ(reader.pending(), 0u);  // nothing of it is kept
  // Once broken the reader stays broken: even a well-formed frame added later gives nothing.
  reader.append(frame(encode(Request{})));
  EXPECT_FALSE(reader.next());
  FrameReader tiny;
  // A two-byte payload also breaks the reader.
  tiny.append(frame("ab"));
  EXPECT_FALSE(tiny.next());
  EXPECT_TRUE(tiny.broken());
}

}  // namespace
}  // namespace zavik::platform::posix::protocol
