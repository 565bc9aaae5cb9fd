#pragma once
// The messages between the client and zavik-helper, the privileged service
// that makes the client's machine changes (docs/HELPER.md). Pure encoding and
// decoding: no sockets here, so every decoder is tested and fuzzed on bytes.
//
// On the stream each message is a frame: a 4-byte big-endian payload length,
// then the payload. A payload is
//   u8 kind (1 request, 2 reply, 3 event) | u16 op | u32 id | the op's fields
// with integers big-endian, a text as u16 length and its bytes, a route as
// its fourteen u32 fields, a list as u32 count and its items. A reply
// carries its request's op and id, then u8 status: 0 done (the op's result
// fields follow) or 1 refused (i32 code for the port's error path, text
// reason). Decoding is strict: every byte is used exactly once, booleans are
// 0 or 1, flags have no unknown bits, limits hold; anything else does not
// decode. So an encoded message decodes to itself, and a decoded one encodes
// to the very bytes it came from.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialup.h"
#include "platform/ip_tables.h"

namespace zavik::platform::posix::protocol {

inline constexpr std::uint16_t kVersion = 1;
// One payload at most: 20 000 routes of 56 bytes fit with room to spare.
inline constexpr std::size_t kMaxPayloadBytes = 2u << 20;
inline constexpr std::size_t kMaxRoutes = 20000;
inline constexpr std::size_t kMaxTextBytes = 4096;
inline constexpr std::size_t kFrameHeaderBytes = 4;
// Where the helper listens (systemd's zavik-helper.socket).
inline constexpr const char* kDefaultSocketPath = "/run/zavik/helper.sock";

enum class Kind : std::uint8_t { Request = 1, Reply = 2, Event = 3 };

enum class Op : std::uint16_t {
  Hello = 1,             // version -> version, the caller's uid and the helper's
  CreateRoutes = 10,     // routes -> one result code per route
  DeleteRoutes = 11,     // routes -> one result code per route
  BlockIpv6 = 12,        // -> code (IpTables::blockIpv6)
  UnblockIpv6 = 13,      // -> code (IpTables::unblockIpv6)
  ReadDns = 20,          // adapter -> found, name server, DHCP name server
  WriteDns = 21,         // adapter, servers -> (done or refused)
  DnsSettings = 22,      // adapter (may be empty) -> by link, settings key (AdapterDns)
  WriteEntry = 30,       // name, entry -> code
  StoreCredentials = 31, // name, user name, password -> code
  LoadDialParams = 32,   // name -> code, name, user name, password
  ValidateName = 33,     // name -> code
  ReadEntry = 34,        // name -> code, entry
  DeleteEntry = 35,      // name -> code
  Dial = 36,             // name, user name, password -> code, handle
  QueryState = 37,       // handle -> state
  HangUp = 38,           // handle, wait in ms, report state -> code
  ActiveConnection = 39, // -> found, handle, name
  ClientAddress = 40,    // handle -> found, address
  Traffic = 41,          // handle -> bytes sent, bytes received
  ResetTraffic = 42,     // handle -> (done)
  DialState = 100,       // event: the dial-up's latest state changed
};
bool knownRequestOp(std::uint16_t op);
std::string_view opName(Op op);

// Every field a request can carry; which ones travel depends on the op.
struct Request {
  Op op = Op::Hello;
  std::uint32_t id = 0;
  std::uint16_t version = 0;           // Hello
  std::vector<RouteRecord> routes;     // CreateRoutes, DeleteRoutes
  std::string adapter;                 // ReadDns, WriteDns
  std::string servers;                 // WriteDns
  std::string name;                    // the entry ops, Dial
  PhonebookEntry entry;                // WriteEntry
  std::string userName, password;      // StoreCredentials, Dial
  std::uint64_t handle = 0;            // QueryState .. ResetTraffic
  std::int32_t waitMs = 0;             // HangUp
  bool reportState = false;            // HangUp
  bool operator==(const Request&) const = default;
};

enum class Status : std::uint8_t { Done = 0, Refused = 1 };

struct Reply {
  Op op = Op::Hello;
  std::uint32_t id = 0;
  Status status = Status::Done;
  std::int32_t code = 0;               // Refused: what the port reports; else the op's result code
  std::string reason;                  // Refused: why, for the log and the user
  std::uint16_t version = 0;           // Hello
  std::uint32_t callerUid = 0;         // Hello: the uid the kernel gave for the caller
  std::uint32_t helperUid = 0;         // Hello: the uid the helper runs under
  std::vector<std::int32_t> results;   // CreateRoutes, DeleteRoutes
  bool found = false;                  // ReadDns, ActiveConnection, ClientAddress; DnsSettings: lookups go by link
  std::string settingsKey;             // DnsSettings
  std::string nameServer, dhcpNameServer;  // ReadDns
  std::string name, userName, password;    // LoadDialParams (name also ActiveConnection)
  PhonebookEntry entry;                // ReadEntry
  std::uint64_t handle = 0;            // Dial, ActiveConnection
  std::int32_t state = 0;              // QueryState
  std::uint32_t address = 0;           // ClientAddress
  TrafficCounters traffic;             // Traffic
  bool operator==(const Reply&) const = default;
};

// Unsolicited, helper to client: the dial-up's latest connection state.
struct Event {
  Op op = Op::DialState;
  std::uint32_t id = 0;
  std::int32_t state = 0;
  bool operator==(const Event&) const = default;
};

// A reply of refusal to `request`, with the port's code and the reason.
Reply refusal(const Request& request, std::int32_t code, std::string reason);

std::string encode(const Request& request);
std::string encode(const Reply& reply);
std::string encode(const Event& event);

// The payload's kind, or nothing for an empty payload or an unknown kind.
std::optional<Kind> kindOf(std::string_view payload);
// Nothing when the payload is not exactly one well-formed message of that
// kind; `why` then says what was wrong (for the log).
std::optional<Request> decodeRequest(std::string_view payload, std::string* why = nullptr);
std::optional<Reply> decodeReply(std::string_view payload, std::string* why = nullptr);
std::optional<Event> decodeEvent(std::string_view payload, std::string* why = nullptr);

// The frame of a payload: its length, then the payload.
std::string frame(std::string_view payload);

// Collects bytes as they arrive and hands out whole payloads. A frame that
// announces more than kMaxPayloadBytes (or less than the smallest message)
// breaks the stream: nothing more is handed out.
class FrameReader {
 public:
  explicit FrameReader(std::size_t maxPayload = kMaxPayloadBytes) : max_(maxPayload) {}
  void append(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole payload, if one has arrived.
  std::optional<std::string> next();
  bool broken() const { return broken_; }
  // Bytes of an unfinished frame held.
  std::size_t pending() const { return buffer_.size() - offset_; }

 private:
  std::size_t max_;
  std::string buffer_;
  std::size_t offset_ = 0;
  bool broken_ = false;
};

}  // namespace zavik::platform::posix::protocol
