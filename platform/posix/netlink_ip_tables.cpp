/*
 * Reads and changes the kernel's IPv4 tables over an rtnetlink socket, turning its routes,
 * addresses, neighbours and links into the record rows the rest of the client uses.
 * NetlinkIpTables opens one Socket lazily in load(), then dumps or sends through it, each request
 * taking the next sequence number. Reads dump addresses before routes, because a direct route's
 * next hop is rendered as its interface's address. Writes go out as batches in which only the last
 * request asks for an acknowledgement, and errno values are mapped to the port's error codes;
 * creations the kernel calls unreachable are retried once as on-link routes to known neighbours.
 * IPv6 is only blocked or unblocked as a whole, with two unreachable half routes.
 */
#include "platform/posix/netlink_ip_tables.h"

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/if_arp.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "platform/posix/netlink_route_description.h"

namespace zavik::platform::posix {
namespace {

// Error codes the public calls return, chosen by portErrorFromErrno from the kernel's errno; 0
// stays success.
constexpr int kErrorAlreadyExists = 5010;
constexpr int kErrorNotFound = 1168;
constexpr int kErrorInvalidParameter = 87;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorNotEnoughMemory = 8;
constexpr int kErrorTimeout = 1460;
constexpr int kErrorGeneralFailure = 31;

// Route type values of a RouteRecord, set by recordOf from the kernel route's type and gateway.
constexpr std::uint32_t kTypeInvalid = 2, kTypeDirect = 3, kTypeIndirect = 4;
// Neighbour types of an ArpEntry, derived from the neighbour state by arpTypeOf.
constexpr std::uint32_t kArpInvalid = 2, kArpDynamic = 3, kArpStatic = 4;
// Fills the metric slots a kernel route has no value for; a record whose first metric has this
// value makes putRouteRequest leave out the priority.
constexpr std::uint32_t kMetricUnused = 0xFFFFFFFFu;
constexpr std::size_t kReceiveBufferSize = 64 * 1024;  // above the kernel's largest dump message
constexpr std::size_t kMaxRouteMessage = 128;           // header, rtmsg and four attributes
// A dump interrupted by a table change is run at most this often; the last attempt's rows are kept
// even if it was interrupted too.
constexpr int kDumpAttempts = 3;

std::uint32_t hostOrder(std::uint32_t networkOrder) { return ntohl(networkOrder); }

// A prefix length as a mask in network order: 24 gives 0xFFFFFFFF << 8 = 0xFFFFFF00, i.e.
// 255.255.255.0. Zero is handled apart because shifting a 32-bit value by 32 is undefined; lengths
// above 32 count as 32.
std::uint32_t maskOfPrefix(unsigned prefix) {
  return prefix == 0 ? 0 : htonl(0xFFFFFFFFu << (32 - std::min(prefix, 32u)));
}

// The prefix length of a mask, or -1 when the mask is not a prefix.
int prefixOfMask(std::uint32_t mask) {
  const std::uint32_t m = hostOrder(mask);
  const std::uint32_t inverted = ~m;
  if ((inverted & (inverted + 1)) != 0) return -1;
  return std::popcount(m);
}

// Attribute tables filled with mnl_attr_parse; entries whose payload is too
// short for their type stay empty, so bad input never reads out of bounds.
template <int Max>
struct Attributes {
  // Indexed by attribute type; null where the message has none of that type.
  const nlattr* at[Max + 1] = {};
  const nlattr* operator[](int type) const { return at[type]; }
  // Reads a four-byte attribute, or otherwise when it is absent or shorter; addresses come back in
  // network order, as the kernel sent them.
  std::uint32_t u32(int type, std::uint32_t otherwise = 0) const {
    return at[type] && mnl_attr_get_payload_len(at[type]) >= 4 ? mnl_attr_get_u32(at[type]) : otherwise;
  }
  std::uint8_t u8(int type, std::uint8_t otherwise = 0) const {
    return at[type] && mnl_attr_get_payload_len(at[type]) >= 1 ? mnl_attr_get_u8(at[type]) : otherwise;
  }
  // strnlen stops at the payload end, so a name without its terminating zero still ends in bounds.
  std::string text(int type) const {
    if (!at[type]) return {};
    const char* p = static_cast<const char*>(mnl_attr_get_payload(at[type]));
    const std::size_t n = mnl_attr_get_payload_len(at[type]);
    return std::string(p, strnlen(p, n));
  }
  // Raw payload, such as a link-layer address, of whatever length the kernel sent.
  std::string bytes(int type) const {
    if (!at[type]) return {};
    return std::string(static_cast<const char*>(mnl_attr_get_payload(at[type])), mnl_attr_get_payload_len(at[type]));
  }
};

template <int Max>
int collectAttribute(const nlattr* attr, void* data) {
  // Types above Max are dropped rather than written past the table.
  const int type = mnl_attr_get_type(attr);
  if (type >= 0 && type <= Max) static_cast<Attributes<Max>*>(data)->at[type] = attr;
  return MNL_CB_OK;
}

template <int Max>
Attributes<Max> parseAttributes(const nlmsghdr* nlh, std::size_t headerSize) {
  Attributes<Max> a;
  // Only a message long enough for its family header is parsed; a shorter one leaves every
  // attribute empty.
  if (nlh->nlmsg_len >= NLMSG_HDRLEN + MNL_ALIGN(headerSize)) mnl_attr_parse(nlh, headerSize, collectAttribute<Max>, &a);
  return a;
}

// A route of the main table as the kernel gives it, one per next hop.
struct KernelRoute {
  // All addresses are in network order as the kernel sends them; priority is the route's metric, 0
  // when absent.
  std::uint32_t destination = 0;
  unsigned prefix = 0;
  std::uint32_t gateway = 0;
  std::uint32_t ifIndex = 0;
  std::uint32_t preferredSource = 0;
  std::uint32_t priority = 0;
  std::uint8_t protocol = 0;
  std::uint8_t type = 0;
};

// An IPv4 address of an interface; permanent is false when the kernel does not mark it
// IFA_F_PERMANENT, which adapters() reads as DHCP.
struct KernelAddress {
  std::uint32_t ifIndex = 0;
  std::uint32_t address = 0;
  unsigned prefix = 0;
  std::uint32_t broadcast = 0;
  bool permanent = true;
};

// Appends the IPv4 routes of the main table found in one RTM_NEWROUTE message; cloned cache
// entries, other families and other tables add nothing.
void parseRoute(const nlmsghdr* nlh, std::vector<KernelRoute>& out) {
  if (nlh->nlmsg_type != RTM_NEWROUTE || nlh->nlmsg_len < NLMSG_HDRLEN + sizeof(rtmsg)) return;
  const auto* rtm = static_cast<const rtmsg*>(mnl_nlmsg_get_payload(nlh));
  if (rtm->rtm_family != AF_INET || (rtm->rtm_flags & RTM_F_CLONED)) return;
  const auto a = parseAttributes<RTA_MAX>(nlh, sizeof(rtmsg));
  // RTA_TABLE carries the full table id; rtm_table is the fallback when the attribute is absent.
  if (a.u32(RTA_TABLE, rtm->rtm_table) != RT_TABLE_MAIN) return;
  KernelRoute r;
  r.destination = a.u32(RTA_DST);
  r.prefix = std::min<unsigned>(rtm->rtm_dst_len, 32);
  r.priority = a.u32(RTA_PRIORITY);
  r.preferredSource = a.u32(RTA_PREFSRC);
  r.protocol = rtm->rtm_protocol;
  r.type = rtm->rtm_type;
  // A multipath route becomes one KernelRoute per next hop, each with the shared destination,
  // prefix and priority but its own interface and gateway.
  if (const nlattr* mp = a[RTA_MULTIPATH]) {
    // Next hops follow each other, each an rtnexthop with its own attributes.
    const auto* p = static_cast<const unsigned char*>(mnl_attr_get_payload(mp));
    std::size_t left = mnl_attr_get_payload_len(mp);
    while (left >= sizeof(rtnexthop)) {
      rtnexthop nh;
      // memcpy rather than a cast, since a hop inside the payload need not be aligned.
      std::memcpy(&nh, p, sizeof nh);
      // A length below the header or past what is left ends the walk, so a malformed hop never
      // reads outside the attribute.
      if (nh.rtnh_len < sizeof(rtnexthop) || nh.rtnh_len > left) break;
      KernelRoute hop = r;
      hop.ifIndex = static_cast<std::uint32_t>(nh.rtnh_ifindex);
      // The hop's own attributes follow its header; only RTA_GATEWAY is taken, other types are
      // stepped over.
      for (std::size_t off = RTNH_ALIGN(sizeof(rtnexthop)); off + sizeof(nlattr) <= nh.rtnh_len;) {
        nlattr attr;
        std::memcpy(&attr, p + off, sizeof attr);
        if (attr.nla_len < sizeof(nlattr) || off + attr.nla_len > nh.rtnh_len) break;
        if ((attr.nla_type & NLA_TYPE_MASK) == RTA_GATEWAY && attr.nla_len >= sizeof(nlattr) + 4)
          std::memcpy(&hop.gateway, p + off + sizeof(nlattr), 4);
        off += NLA_ALIGN(attr.nla_len);
      }
      out.push_back(hop);
      // Clamped to left so the remaining count cannot wrap below zero when padding runs past the
      // payload.
      const std::size_t step = std::min<std::size_t>(RTNH_ALIGN(nh.rtnh_len), left);
      p += step;
      left -= step;
    }
    return;
  }
  // Single-path route: gateway and interface come straight from the route's attributes; a missing
  // gateway stays 0, an on-link route.
  r.gateway = a.u32(RTA_GATEWAY);
  r.ifIndex = a.u32(RTA_OIF);
  out.push_back(r);
}

void parseAddress(const nlmsghdr* nlh, std::vector<KernelAddress>& out) {
  // Appends one IPv4 interface address; other families and messages with neither address attribute
  // add nothing.
  if (nlh->nlmsg_type != RTM_NEWADDR || nlh->nlmsg_len < NLMSG_HDRLEN + sizeof(ifaddrmsg)) return;
  const auto* ifa = static_cast<const ifaddrmsg*>(mnl_nlmsg_get_payload(nlh));
  if (ifa->ifa_family != AF_INET) return;
  const auto a = parseAttributes<IFA_MAX>(nlh, sizeof(ifaddrmsg));
  if (!a[IFA_LOCAL] && !a[IFA_ADDRESS]) return;
  KernelAddress k;
  k.ifIndex = ifa->ifa_index;
  // IFA_LOCAL is the interface's own address; IFA_ADDRESS is used only without it, since on a
  // point-to-point link IFA_ADDRESS is the peer.
  k.address = a[IFA_LOCAL] ? a.u32(IFA_LOCAL) : a.u32(IFA_ADDRESS);
  k.prefix = std::min<unsigned>(ifa->ifa_prefixlen, 32);
  k.broadcast = a.u32(IFA_BROADCAST);
  // IFA_FLAGS holds the full flag word; the 8-bit ifa_flags is the fallback.
  k.permanent = (a.u32(IFA_FLAGS, ifa->ifa_flags) & IFA_F_PERMANENT) != 0;
  out.push_back(k);
}

// Groups ARPHRD link types into the few names Adapter.typeName takes; every other type is OTHER.
std::string typeNameOf(unsigned short arpType) {
  switch (arpType) {
    case ARPHRD_ETHER: return "ETHER";
    case ARPHRD_LOOPBACK: return "LOOPBACK";
    case ARPHRD_PPP: return "PPP";
    case ARPHRD_NONE:
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE: return "TUNNEL";
    default: return "OTHER";
  }
}

// Maps the operational state; for an unknown or unlisted one it falls back on the interface flags,
// Up only when both IFF_UP and IFF_RUNNING are set.
std::string statusOf(std::uint8_t operState, unsigned flags) {
  switch (operState) {
    case IF_OPER_UP: return "Up";
    case IF_OPER_DOWN: return "Down";
    case IF_OPER_DORMANT: return "Dormant";
    case IF_OPER_TESTING: return "Testing";
    case IF_OPER_NOTPRESENT: return "NotPresent";
    case IF_OPER_LOWERLAYERDOWN: return "LowerLayerDown";
    default: return (flags & IFF_UP) && (flags & IFF_RUNNING) ? "Up" : "Unknown";
  }
}

// Permanent or no-ARP entries read as static, incomplete or failed ones as invalid, and every
// other state, such as reachable or stale, as dynamic.
std::uint32_t arpTypeOf(std::uint16_t state) {
  if (state & (NUD_PERMANENT | NUD_NOARP)) return kArpStatic;
  if (state & (NUD_INCOMPLETE | NUD_FAILED)) return kArpInvalid;
  return kArpDynamic;
}

// The rtnetlink protocol a record asks for: a machine protocol as read, or
// the client's own.
bool protocolOfRecord(const RouteRecord& r, std::uint8_t& protocol) {
  // A record below the machine base is the client's own and is written with its protocol; a
  // machine record carries the kernel protocol offset by the base, so base + 4 is written as
  // protocol 4.
  if (r.protocol < kMachineProtocolBase) {
    protocol = kZavikRouteProtocol;
    return true;
  }
  // An offset above 255 does not fit rtm_protocol, so such a record cannot be written.
  if (r.protocol - kMachineProtocolBase > 0xFF) return false;
  protocol = static_cast<std::uint8_t>(r.protocol - kMachineProtocolBase);
  return true;
}

// Inverse of protocolOfRecord for rows read back: the client's protocol reads as
// kOwnRecordProtocol, any other as base + protocol.
std::uint32_t recordProtocolOf(std::uint8_t protocol) {
  return protocol == kZavikRouteProtocol ? kOwnRecordProtocol : kMachineProtocolBase + protocol;
}

}  // namespace

// Maps an errno value to the port's error codes: EEXIST gives kErrorAlreadyExists, the not-found
// group (ESRCH, ENOENT, ENETUNREACH and the like) kErrorNotFound, and anything unlisted, such as
// EIO, kErrorGeneralFailure.
int portErrorFromErrno(int error) {
  switch (error) {
    case 0: return 0;
    case EEXIST: return kErrorAlreadyExists;
    case ESRCH:
    case ENOENT:
    case ENODEV:
    case ENETUNREACH:
    case EHOSTUNREACH: return kErrorNotFound;
    case EINVAL:
    case ERANGE:
    case EAFNOSUPPORT:
    case EOPNOTSUPP: return kErrorInvalidParameter;
    case EPERM:
    case EACCES: return kErrorAccessDenied;
    case ENOMEM:
    case ENOBUFS: return kErrorNotEnoughMemory;
    case EAGAIN:
    case ETIMEDOUT: return kErrorTimeout;
    default: return kErrorGeneralFailure;
  }
}

// One rtnetlink socket and the state every request shares: the receive buffer, the last sequence
// number used and how many messages a batch may hold.
struct NetlinkIpTables::Socket {
  mnl_socket* nl = nullptr;
  unsigned portId = 0;
  // The last sequence number handed out; each request takes the next one.
  std::uint32_t sequence = 0;
  // Used until open() reads the granted receive buffer size.
  std::size_t batchSize = 16;
  std::vector<char> buffer = std::vector<char>(kReceiveBufferSize);

  // Closes the socket only if open() got one, including after a failed bind.
  ~Socket() {
    if (nl) mnl_socket_close(nl);
  }

  // 0, or the errno value: the socket could not be opened.
  int open() {
    nl = mnl_socket_open2(NETLINK_ROUTE, SOCK_CLOEXEC);
    // On a failed bind the errno value is returned with nl still open; the destructor closes it.
    if (!nl) return errno;
    if (mnl_socket_bind(nl, 0, MNL_SOCKET_AUTOPID) < 0) return errno;
    portId = mnl_socket_get_portid(nl);
    const int fd = mnl_socket_get_fd(nl);
    // Every answer is local and immediate; the time-out only guards against
    // a kernel that never answers.
    timeval timeout{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Error acknowledgements without the request quoted in them.
    int on = 1;
    setsockopt(fd, SOL_NETLINK, NETLINK_CAP_ACK, &on, sizeof on);
    // The acknowledgements of a batch wait in the receive queue until the
    // batch is read back; the batch is sized to what the queue holds.
    int wanted = 4 << 20;
    // SO_RCVBUFFORCE can exceed the system limit but needs CAP_NET_ADMIN; without it SO_RCVBUF is
    // capped at the limit.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) != 0)
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
    int granted = 0;
    socklen_t len = sizeof granted;
    // One message per 4 KiB of queue, between 16 and 1024: Linux reports twice the size set, so a
    // forced 4 MiB reads as 8 MiB, 2048, clamped to 1024; a reported 212992 bytes gives 52.
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &len) == 0)
      batchSize = std::clamp<std::size_t>(static_cast<std::size_t>(granted) / 4096, 16, 1024);
    return 0;
  }

  // Reads the next datagram into buffer: its length, or -errno.
  long receive() {
    const ssize_t n = mnl_socket_recvfrom(nl, buffer.data(), buffer.size());
    // A negative errno keeps length and error in one value; callers negate it back.
    return n < 0 ? -errno : n;
  }

  // Sends one dump request and hands every answer to onMessage; restarts
  // (after reset) when the kernel says the table changed during the dump.
  // 0 or the errno value.
  int dump(std::uint16_t type, std::size_t headerSize, const std::function<void()>& reset,
           const std::function<void(const nlmsghdr*)>& onMessage, unsigned char addressFamily = AF_INET) {
    // Each attempt starts from reset(), so the rows of an interrupted attempt are discarded rather
    // than doubled.
    for (int attempt = 1;; ++attempt) {
      reset();
      // Zeroed and wide enough for the largest family header used here, ifinfomsg's 16 bytes.
      char request[NLMSG_HDRLEN + 64] = {};
      nlmsghdr* nlh = mnl_nlmsg_put_header(request);
      nlh->nlmsg_type = type;
      nlh->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
      nlh->nlmsg_seq = ++sequence;
      // Every request header starts with the address family.
      auto* family = static_cast<unsigned char*>(mnl_nlmsg_put_extra_header(nlh, headerSize));
      *family = addressFamily;
      if (mnl_socket_sendto(nl, nlh, nlh->nlmsg_len) < 0) return errno;
      bool interrupted = false;
      int error = 0;
      for (bool done = false; !done;) {
        const long n = receive();
        // EAGAIN here is the one-second receive time-out, reported as ETIMEDOUT.
        if (n < 0) return -n == EAGAIN ? ETIMEDOUT : static_cast<int>(-n);
        int left = static_cast<int>(n);
        for (auto* m = reinterpret_cast<const nlmsghdr*>(buffer.data()); mnl_nlmsg_ok(m, left);
             m = mnl_nlmsg_next(m, &left)) {
          if (m->nlmsg_seq != nlh->nlmsg_seq) continue;  // a late answer to something else
          // Remembered across every part of the dump and acted on only once NLMSG_DONE or an error
          // ends it.
          if (m->nlmsg_flags & NLM_F_DUMP_INTR) interrupted = true;
          if (m->nlmsg_type == NLMSG_DONE) {
            done = true;
          } else if (m->nlmsg_type == NLMSG_ERROR) {
            // An error message ends the dump; its negated error code becomes the errno returned.
            if (m->nlmsg_len >= NLMSG_HDRLEN + sizeof(nlmsgerr))
              error = -static_cast<const nlmsgerr*>(mnl_nlmsg_get_payload(m))->error;
            done = true;
          } else {
            onMessage(m);
          }
        }
      }
      if (error != 0) return error;
      // Repeats while the kernel flagged a change, up to kDumpAttempts; after that the last rows
      // stand.
      if (!interrupted || attempt == kDumpAttempts) return 0;
    }
  }

  // Sends the messages in one go and reads the answers: results[i] := the
  // errno of message i. A message may ask for an answer only when it fails
  // (no NLM_F_ACK); the last one always gets one. The kernel handles a batch
  // in order and answers each message before the next, so once the last
  // message's answer is in, a message without an answer succeeded.
  void exchange(const std::vector<char>& batch, std::uint32_t firstSequence, std::size_t count,
                std::vector<int>& results) {
    // -1 marks a message whose outcome is not yet known.
    std::fill(results.begin(), results.end(), -1);
    if (count == 0) return;
    // A failed send gives every message that send's errno.
    if (mnl_socket_sendto(nl, batch.data(), batch.size()) < 0) {
      std::fill(results.begin(), results.end(), errno);
      return;
    }
    bool overrun = false;
    // Reading stops once the last message is answered; earlier answers arrive before it because
    // the kernel handles the batch in order.
    while (results[count - 1] < 0) {
      const long n = receive();
      if (n < 0) {
        // A time-out: whatever is still open has no known outcome.
        const int error = -n == EAGAIN ? ETIMEDOUT : static_cast<int>(-n);
        // ENOBUFS on a netlink socket means the receive queue overflowed and answers were dropped;
        // reading goes on for the last answer and the loss is recorded.
        if (error == ENOBUFS) {
          overrun = true;
          continue;
        }
        for (int& r : results)
          if (r < 0) r = error;
        return;
      }
      int left = static_cast<int>(n);
      for (auto* m = reinterpret_cast<const nlmsghdr*>(buffer.data()); mnl_nlmsg_ok(m, left);
           m = mnl_nlmsg_next(m, &left)) {
        // Unsigned arithmetic: an answer to a sequence before first wraps to a huge index and,
        // like one past the batch, is skipped; a repeated answer to an index already known is
        // ignored too.
        const std::uint32_t index = m->nlmsg_seq - firstSequence;
        if (m->nlmsg_type != NLMSG_ERROR || index >= count || results[index] >= 0) continue;
        if (m->nlmsg_len < NLMSG_HDRLEN + sizeof(nlmsgerr)) continue;
        // Error code 0 is the acknowledgement of success, so the result becomes 0.
        results[index] = -static_cast<const nlmsgerr*>(mnl_nlmsg_get_payload(m))->error;
      }
    }
    // Answers lost to a full queue: a message without one may have failed.
    for (int& r : results)
      if (r < 0) r = overrun ? ENOBUFS : 0;
  }

  // Asks the kernel for its route to one address (RTM_GETROUTE without
  // dump): 0 and the answer's next hop in `out`, or the errno value.
  int lookup(std::uint32_t destination, KernelRoute& out) {
    // Header, rtmsg and the one RTA_DST attribute (4 bytes plus its 4-byte header), zeroed.
    char request[NLMSG_HDRLEN + MNL_ALIGN(sizeof(rtmsg)) + 16] = {};
    nlmsghdr* nlh = mnl_nlmsg_put_header(request);
    nlh->nlmsg_type = RTM_GETROUTE;
    nlh->nlmsg_flags = NLM_F_REQUEST;
    nlh->nlmsg_seq = ++sequence;
    auto* rtm = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(nlh, sizeof(rtmsg)));
    rtm->rtm_family = AF_INET;
    // A /32 destination asks for the route the kernel would use for this single address.
    rtm->rtm_dst_len = 32;
    mnl_attr_put_u32(nlh, RTA_DST, destination);
    if (mnl_socket_sendto(nl, nlh, nlh->nlmsg_len) < 0) return errno;
    for (;;) {
      const long n = receive();
      if (n < 0) return -n == EAGAIN ? ETIMEDOUT : static_cast<int>(-n);
      int left = static_cast<int>(n);
      for (auto* m = reinterpret_cast<const nlmsghdr*>(buffer.data()); mnl_nlmsg_ok(m, left);
           m = mnl_nlmsg_next(m, &left)) {
        if (m->nlmsg_seq != nlh->nlmsg_seq) continue;  // a late answer to something else
        if (m->nlmsg_type == NLMSG_ERROR) {
          const int error = m->nlmsg_len >= NLMSG_HDRLEN + sizeof(nlmsgerr)
                                ? -static_cast<const nlmsgerr*>(mnl_nlmsg_get_payload(m))->error
                                : EPROTO;
          return error != 0 ? error : EPROTO;  // an acknowledgement without the answer
        }
        // Any other reply to this sequence is not a route answer and ends the lookup with EPROTO.
        if (m->nlmsg_type != RTM_NEWROUTE || m->nlmsg_len < NLMSG_HDRLEN + sizeof(rtmsg)) return EPROTO;
        // The answer is the route cache's view (cloned, any table): read
        // directly rather than as a table row.
        const auto* answer = static_cast<const rtmsg*>(mnl_nlmsg_get_payload(m));
        const auto a = parseAttributes<RTA_MAX>(m, sizeof(rtmsg));
        // The answer's protocol and priority are not kept; only type, gateway, interface and
        // preferred source are.
        out = {};
        out.destination = destination;
        out.prefix = 32;
        out.type = answer->rtm_type;
        out.gateway = a.u32(RTA_GATEWAY);
        out.ifIndex = a.u32(RTA_OIF);
        out.preferredSource = a.u32(RTA_PREFSRC);
        return 0;
      }
    }
  }

  // Sends one route request (rtmsg and attributes) and waits for its
  // acknowledgement: the errno value, 0 on success.
  int sendRoute(std::uint16_t type, std::uint16_t flags, const std::string& request) {
    // Room for the header and the padded request; resized afterwards to the message's exact
    // length.
    std::vector<char> message(NLMSG_HDRLEN + MNL_ALIGN(request.size()));
    nlmsghdr* nlh = mnl_nlmsg_put_header(message.data());
    nlh->nlmsg_type = type;
    // Always acknowledged, so the single-message exchange ends on this message's own answer.
    nlh->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | flags;
    nlh->nlmsg_seq = ++sequence;
    std::memcpy(mnl_nlmsg_put_extra_header(nlh, request.size()), request.data(), request.size());
    message.resize(nlh->nlmsg_len);
    std::vector<int> result(1, -1);
    exchange(message, nlh->nlmsg_seq, 1, result);
    return result[0];
  }

  // reset clears the rows on every attempt of the dump, so a restarted dump does not repeat them.
  int readRoutes(std::vector<KernelRoute>& out) {
    return dump(RTM_GETROUTE, sizeof(rtmsg), [&] { out.clear(); },
                [&](const nlmsghdr* m) { parseRoute(m, out); });
  }
  int readAddresses(std::vector<KernelAddress>& out) {
    return dump(RTM_GETADDR, sizeof(ifaddrmsg), [&] { out.clear(); },
                [&](const nlmsghdr* m) { parseAddress(m, out); });
  }
};


namespace {

template <class Row>
TableRead<Row> failedRead(int error) {
  TableRead<Row> read;
  read.error = portErrorFromErrno(error);
  read.errorText = std::string("netlink: ") + std::strerror(error);
  return read;
}

// The address an on-link route through an interface reads as its next hop.
std::uint32_t ownAddressOf(const std::vector<KernelAddress>& addresses, std::uint32_t ifIndex) {
  // The first address listed for the interface in dump order, 0 when it has none.
  for (const auto& a : addresses)
    if (a.ifIndex == ifIndex) return a.address;
  return 0;
}

// True only for an address of this interface; the same address on another interface does not
// count.
bool isOwnAddress(const std::vector<KernelAddress>& addresses, std::uint32_t ifIndex, std::uint32_t address) {
  return std::any_of(addresses.begin(), addresses.end(),
                     [&](const KernelAddress& a) { return a.ifIndex == ifIndex && a.address == address; });
}

// Renders one kernel next hop as a record: non-unicast routes (local, broadcast, unreachable) are
// invalid, a hop with a gateway is indirect through it, and an on-link hop is direct, with its
// preferred source, else its interface's first address, as next hop.
RouteRecord recordOf(const KernelRoute& k, const std::vector<KernelAddress>& addresses) {
  RouteRecord r;
  r.destination = k.destination;
  r.mask = maskOfPrefix(k.prefix);
  r.ifIndex = k.ifIndex;
  if (k.type != RTN_UNICAST) {
    r.type = kTypeInvalid;
  } else if (k.gateway != 0) {
    r.type = kTypeIndirect;
    r.nextHop = k.gateway;
  } else {
    r.type = kTypeDirect;
    r.nextHop = k.preferredSource != 0 ? k.preferredSource : ownAddressOf(addresses, k.ifIndex);
  }
  r.protocol = recordProtocolOf(k.protocol);
  // Only the first metric carries the route's priority; the other four are unused.
  r.metric = {k.priority, kMetricUnused, kMetricUnused, kMetricUnused, kMetricUnused};
  return r;
}

void sortRoutes(std::vector<RouteRecord>& rows) {
  std::sort(rows.begin(), rows.end(), [](const RouteRecord& a, const RouteRecord& b) {
    return std::make_tuple(hostOrder(a.destination), hostOrder(a.mask), hostOrder(a.nextHop), a.ifIndex) <
           std::make_tuple(hostOrder(b.destination), hostOrder(b.mask), hostOrder(b.nextHop), b.ifIndex);
  });
}

// Whether a record renders the kernel's route (one of its next hops).
bool rendersAs(const RouteRecord& wanted, const RouteRecord& r) {
  // Matches on what recordOf renders and a caller can know: destination, mask, next hop,
  // interface, protocol and first metric; the route type is not compared.
  return r.destination == wanted.destination && r.mask == wanted.mask && r.nextHop == wanted.nextHop &&
         r.ifIndex == wanted.ifIndex && r.protocol == wanted.protocol && r.metric[0] == wanted.metric[0];
}

// Records at or above the base stand for routes of other protocols read from the machine.
bool isMachineRecord(const RouteRecord& r) { return r.protocol >= kMachineProtocolBase; }

// Appends the request for one route to batch; false (nothing appended) when
// the record cannot be expressed.
bool putRouteRequest(std::vector<char>& batch, std::uint16_t type, std::uint32_t sequence, const RouteRecord& r,
                     const std::vector<KernelAddress>& addresses, bool gatewayOnLink = false) {
  // A mask that is not a prefix, or a protocol that cannot be written, rejects the record before
  // anything is appended.
  const int prefix = prefixOfMask(r.mask);
  std::uint8_t protocol = 0;
  if (prefix < 0 || !protocolOfRecord(r, protocol)) return false;
  // A next hop of 0 or of the interface's own address is on-link, matching how recordOf renders
  // direct routes, so a direct row read back is written without a gateway.
  const bool onLink = r.nextHop == 0 || isOwnAddress(addresses, r.ifIndex, r.nextHop);
  const std::size_t start = batch.size();
  // Reserves room for the largest message, then trims to its aligned length once the attributes
  // are in.
  batch.resize(start + kMaxRouteMessage);
  nlmsghdr* nlh = mnl_nlmsg_put_header(batch.data() + start);
  nlh->nlmsg_type = type;
  // Answered only when it fails: the batch's last message asks for an
  // acknowledgement (lastAcknowledged).
  nlh->nlmsg_flags = NLM_F_REQUEST;
  nlh->nlmsg_seq = sequence;
  auto* rtm = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(nlh, sizeof(rtmsg)));
  rtm->rtm_family = AF_INET;
  rtm->rtm_dst_len = static_cast<unsigned char>(prefix);
  rtm->rtm_table = RT_TABLE_MAIN;
  rtm->rtm_protocol = protocol;
  if (type == RTM_NEWROUTE) {
    // Create: a new route beside any other to the same destination; only an
    // identical one is refused.
    nlh->nlmsg_flags |= NLM_F_CREATE;
    rtm->rtm_type = RTN_UNICAST;
    // Link scope for a route without a gateway, universe for one through a gateway.
    rtm->rtm_scope = onLink ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE;
    // On the retry pass a gateway outside the interface's networks is declared reachable on the
    // link, which the kernel otherwise refuses with ENETUNREACH.
    if (!onLink && gatewayOnLink) rtm->rtm_flags |= RTNH_F_ONLINK;
    if (r.metric[0] != kMetricUnused) mnl_attr_put_u32(nlh, RTA_PRIORITY, r.metric[0]);
  } else {
    // Delete: any scope and type, but only the route of this protocol.
    rtm->rtm_scope = RT_SCOPE_NOWHERE;
  }
  // A default route, prefix 0, has no RTA_DST.
  if (prefix > 0) mnl_attr_put_u32(nlh, RTA_DST, r.destination);
  if (r.ifIndex != 0) mnl_attr_put_u32(nlh, RTA_OIF, r.ifIndex);
  // Only an off-link next hop is sent as the gateway.
  if (!onLink) mnl_attr_put_u32(nlh, RTA_GATEWAY, r.nextHop);
  // Aligned so the batch's next message starts on a netlink boundary.
  batch.resize(start + MNL_ALIGN(nlh->nlmsg_len));
  return true;
}

}  // namespace

// The interface addresses read once per changeRoutes call and shared by its batches and the
// on-link retry.
struct NetlinkIpTables::Addresses {
  std::vector<KernelAddress> list;
};

// Defined here, where Socket is complete, so the unique_ptr member can destroy it.
NetlinkIpTables::NetlinkIpTables() = default;
NetlinkIpTables::~NetlinkIpTables() = default;

// Opens the socket once: the first call's outcome, success or failure, is kept and returned by
// every later call without retrying.
bool NetlinkIpTables::load() {
  if (loaded_) return available_;
  loaded_ = true;
  socket_ = std::make_unique<Socket>();
  available_ = socket_->open() == 0;
  if (!available_) socket_.reset();
  return available_;
}

// Addresses are read first because recordOf needs them for direct routes' next hops; either dump
// failing fails the whole read, and the rows come sorted by sortRoutes.
TableRead<RouteRecord> NetlinkIpTables::routes() {
  if (!load()) return failedRead<RouteRecord>(EAFNOSUPPORT);
  std::vector<KernelAddress> addresses;
  std::vector<KernelRoute> kernelRoutes;
  if (const int e = socket_->readAddresses(addresses)) return failedRead<RouteRecord>(e);
  if (const int e = socket_->readRoutes(kernelRoutes)) return failedRead<RouteRecord>(e);
  TableRead<RouteRecord> read;
  read.rows.reserve(kernelRoutes.size());
  for (const auto& k : kernelRoutes) read.rows.push_back(recordOf(k, addresses));
  sortRoutes(read.rows);
  return read;
}

// The kernel's own route choice for one address, as a record with protocol 0; no address list is
// read, so a direct route without a preferred source gets next hop 0.
int NetlinkIpTables::bestRoute(std::uint32_t destination, RouteRecord& route) {
  if (!load()) return portErrorFromErrno(EAFNOSUPPORT);
  KernelRoute k;
  if (const int e = socket_->lookup(destination, k)) return portErrorFromErrno(e);
  route = recordOf(k, {});
  route.protocol = 0;
  return 0;
}

// All routes filtered to the client's own protocol; a failed read passes its error through with no
// rows.
TableRead<RouteRecord> NetlinkIpTables::ownRoutes() {
  auto read = routes();
  std::erase_if(read.rows, [](const RouteRecord& r) { return r.protocol != kOwnRecordProtocol; });
  return read;
}

// Finds the main-table route message with a next hop that renders as the record and copies its
// rtmsg and attributes into payload; ESRCH when none does. Uses socket_ directly, so load() must
// have succeeded before.
int NetlinkIpTables::kernelRouteOf(const RouteRecord& route, std::string& payload) {
  std::vector<KernelAddress> addresses;
  if (const int e = socket_->readAddresses(addresses)) return e;
  std::vector<KernelRoute> hops;
  const int e = socket_->dump(
      RTM_GETROUTE, sizeof(rtmsg), [&] { payload.clear(); },
      [&](const nlmsghdr* m) {
        // Only the first match is kept; later messages of the dump are ignored.
        if (!payload.empty()) return;
        hops.clear();
        parseRoute(m, hops);
        for (const KernelRoute& hop : hops)
          if (rendersAs(route, recordOf(hop, addresses))) {
            // The whole message body, every next hop included, so a delete built from it names the
            // kernel's route exactly.
            payload.assign(static_cast<const char*>(mnl_nlmsg_get_payload(m)), m->nlmsg_len - NLMSG_HDRLEN);
            return;
          }
      });
  if (e != 0) return e;
  return payload.empty() ? ESRCH : 0;
}

// Empty when the socket cannot be opened or the route is not found.
std::string NetlinkIpTables::describeRoute(const RouteRecord& route) {
  std::string payload;
  if (!load() || kernelRouteOf(route, payload) != 0) return {};
  return routeDescriptionOf(payload);
}

// With no description this is a plain createRoute; otherwise the request is built from the
// description alone and sent acknowledged, with NLM_F_CREATE.
int NetlinkIpTables::createDescribedRoute(const RouteRecord& route, const std::string& description) {
  if (description.empty()) return createRoute(route);
  if (!load()) return portErrorFromErrno(EAFNOSUPPORT);
  const auto request = routeRequestOfDescription(description);
  // A description no request can be built from is an invalid parameter.
  if (!request) return kErrorInvalidParameter;
  return portErrorFromErrno(socket_->sendRoute(RTM_NEWROUTE, NLM_F_CREATE, *request));
}

// Deletes the machine route with the request rebuilt from its read payload; a route not found maps
// ESRCH to kErrorNotFound.
int NetlinkIpTables::deleteMachineRoute(const RouteRecord& route) {
  std::string payload;
  if (const int e = kernelRouteOf(route, payload)) return portErrorFromErrno(e);
  const auto request = routeRequestOf(payload);
  if (!request) return kErrorInvalidParameter;
  return portErrorFromErrno(socket_->sendRoute(RTM_DELROUTE, 0, *request));
}

// Single routes go through the batch path as a batch of one.
int NetlinkIpTables::createRoute(const RouteRecord& route) { return createRoutes({route}).front(); }
int NetlinkIpTables::deleteRoute(const RouteRecord& route) { return deleteRoutes({route}).front(); }

std::vector<int> NetlinkIpTables::createRoutes(const std::vector<RouteRecord>& routes) {
  return changeRoutes(RTM_NEWROUTE, routes);
}

std::vector<int> NetlinkIpTables::deleteRoutes(const std::vector<RouteRecord>& routes) {
  return changeRoutes(RTM_DELROUTE, routes);
}

// One result per route, in the routes' order, 0 for success; an empty list sends nothing, and the
// address table is read once before any request.
std::vector<int> NetlinkIpTables::changeRoutes(std::uint16_t type, const std::vector<RouteRecord>& routes) {
  std::vector<int> results(routes.size(), 0);
  if (routes.empty()) return results;
  if (!load()) {
    std::fill(results.begin(), results.end(), portErrorFromErrno(EAFNOSUPPORT));
    return results;
  }
  // Whether a next hop is the interface's own address decides on-link; the
  // table is read once for the whole call.
  Addresses addresses;
  if (const int e = socket_->readAddresses(addresses.list)) {
    std::fill(results.begin(), results.end(), portErrorFromErrno(e));
    return results;
  }
  // Every route takes part in the first pass; the retry pass gets only those refused as
  // unreachable.
  std::vector<std::size_t> all(routes.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const std::vector<std::size_t> unreachable = sendRequests(type, routes, all, addresses, false, results);
  if (!unreachable.empty()) retryOnLink(routes, unreachable, addresses, results);
  return results;
}

// Sends the chosen routes in batches of at most batchSize messages and fills their results;
// returns the creations refused with ENETUNREACH on a pass without gatewayOnLink.
std::vector<std::size_t> NetlinkIpTables::sendRequests(std::uint16_t type, const std::vector<RouteRecord>& routes,
                                                       const std::vector<std::size_t>& which,
                                                       const Addresses& addresses, bool gatewayOnLink, std::vector<int>& results) {
  Socket& s = *socket_;
  std::vector<std::size_t> unreachable;
  std::vector<char> batch;
  std::vector<std::size_t> routeOfMessage;
  std::vector<int> answers;
  for (std::size_t next = 0; next < which.size();) {
    batch.clear();
    routeOfMessage.clear();
    std::size_t lastMessage = 0;
    // Messages of one batch take consecutive sequence numbers from first, so exchange can find a
    // message from its answer's sequence.
    const std::uint32_t first = s.sequence + 1;
    for (; next < which.size() && routeOfMessage.size() < s.batchSize; ++next) {
      const std::size_t route = which[next];
      // A machine route goes exactly as the kernel holds it: the whole
      // route (every next hop), of its metric.
      if (type == RTM_DELROUTE && isMachineRecord(routes[route])) {
        // Handled at once with its own dump and acknowledged request, outside the batch.
        results[route] = deleteMachineRoute(routes[route]);
        continue;
      }
      const std::size_t start = batch.size();
      // A record that cannot be expressed gets kErrorInvalidParameter and takes no sequence
      // number.
      if (!putRouteRequest(batch, type, first + static_cast<std::uint32_t>(routeOfMessage.size()), routes[route],
                           addresses.list, gatewayOnLink)) {
        results[route] = kErrorInvalidParameter;
        continue;
      }
      lastMessage = start;
      routeOfMessage.push_back(route);
    }
    // Nothing to send when every route of this chunk was handled apart.
    if (routeOfMessage.empty()) continue;
    // Only the last message asks for an acknowledgement; its answer tells exchange the whole batch
    // is done.
    reinterpret_cast<nlmsghdr*>(batch.data() + lastMessage)->nlmsg_flags |= NLM_F_ACK;
    // Advances the shared counter past the batch's sequence numbers before it is sent.
    s.sequence += static_cast<std::uint32_t>(routeOfMessage.size());
    answers.assign(routeOfMessage.size(), -1);
    s.exchange(batch, first, routeOfMessage.size(), answers);
    for (std::size_t i = 0; i < routeOfMessage.size(); ++i) {
      const std::size_t route = routeOfMessage[i];
      results[route] = portErrorFromErrno(answers[i]);
      // Only a first-pass creation is retried; its unreachable result stays unless the retry
      // overwrites it.
      if (type == RTM_NEWROUTE && !gatewayOnLink && answers[i] == ENETUNREACH) unreachable.push_back(route);
    }
  }
  return unreachable;
}

void NetlinkIpTables::retryOnLink(const std::vector<RouteRecord>& routes, const std::vector<std::size_t>& which,
                                  const Addresses& addresses, std::vector<int>& results) {
  // A gateway outside the interface's networks (the machine's own default
  // route through it is "onlink") that the interface knows as a neighbour:
  // reached on that link, as the machine reaches it. The neighbours are
  // read once for all such routes.
  std::set<std::pair<std::uint32_t, std::uint32_t>> neighbours;  // interface, address
  // A neighbour counts only when it is IPv4, has a destination and is neither incomplete nor
  // failed.
  const int e = socket_->dump(
      RTM_GETNEIGH, sizeof(ndmsg), [&] { neighbours.clear(); },
      [&](const nlmsghdr* m) {
        if (m->nlmsg_type != RTM_NEWNEIGH || m->nlmsg_len < NLMSG_HDRLEN + sizeof(ndmsg)) return;
        const auto* ndm = static_cast<const ndmsg*>(mnl_nlmsg_get_payload(m));
        const auto a = parseAttributes<NDA_MAX>(m, sizeof(ndmsg));
        if (ndm->ndm_family == AF_INET && a[NDA_DST] && arpTypeOf(ndm->ndm_state) != kArpInvalid)
          neighbours.emplace(static_cast<std::uint32_t>(ndm->ndm_ifindex), a.u32(NDA_DST));
      });
  if (e != 0) return;  // each keeps its "unreachable"
  // Only routes whose gateway is a known neighbour of the route's own interface are retried with
  // RTNH_F_ONLINK; their new results replace the unreachable ones.
  std::vector<std::size_t> known;
  for (std::size_t route : which)
    if (neighbours.contains({routes[route].ifIndex, routes[route].nextHop})) known.push_back(route);
  if (!known.empty()) sendRequests(RTM_NEWROUTE, routes, known, addresses, true, results);
}

// Adds or removes one IPv6 unreachable route for half of the address space: firstByte 0x00 gives
// ::/1 and 0x80 gives 8000::/1. Returns the raw errno value, 0 on success.
int NetlinkIpTables::changeIpv6Block(std::uint16_t type, unsigned char firstByte) {
  char message[NLMSG_HDRLEN + MNL_ALIGN(sizeof(rtmsg)) + 32] = {};
  nlmsghdr* nlh = mnl_nlmsg_put_header(message);
  nlh->nlmsg_type = type;
  // NLM_F_EXCL makes a creation fail with EEXIST when the half is already blocked.
  nlh->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | (type == RTM_NEWROUTE ? NLM_F_CREATE | NLM_F_EXCL : 0);
  nlh->nlmsg_seq = ++socket_->sequence;
  auto* rtm = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(nlh, sizeof(rtmsg)));
  rtm->rtm_family = AF_INET6;
  // Two /1 routes are more specific than any ::/0 default route, so together they win over it for
  // every IPv6 destination.
  rtm->rtm_dst_len = 1;
  rtm->rtm_table = RT_TABLE_MAIN;
  rtm->rtm_protocol = kZavikRouteProtocol;
  rtm->rtm_type = RTN_UNREACHABLE;
  // Deletion with scope nowhere matches the route in any scope.
  rtm->rtm_scope = type == RTM_NEWROUTE ? RT_SCOPE_UNIVERSE : RT_SCOPE_NOWHERE;
  unsigned char destination[16] = {firstByte};
  mnl_attr_put(nlh, RTA_DST, sizeof destination, destination);
  const std::vector<char> batch(message, message + nlh->nlmsg_len);
  std::vector<int> result(1, -1);
  socket_->exchange(batch, nlh->nlmsg_seq, 1, result);
  return result[0];
}

int NetlinkIpTables::blockIpv6() {
  if (!load()) return portErrorFromErrno(EAFNOSUPPORT);
  std::vector<unsigned char> added;
  // A half already present (EEXIST) counts as blocked but not as added, so a later failure undoes
  // only what this call added.
  for (const unsigned char half : {0x00, 0x80}) {
    const int e = changeIpv6Block(RTM_NEWROUTE, half);
    if (e == 0) added.push_back(half);
    if (e == 0 || e == EEXIST) continue;
    for (const unsigned char undo : added) changeIpv6Block(RTM_DELROUTE, undo);
    return e == EAFNOSUPPORT ? 0 : portErrorFromErrno(e);  // a kernel without IPv6 has none to block
  }
  return 0;
}

// Removes both halves; a half already gone or a kernel without IPv6 is no failure, and the first
// real failure is reported after both are tried.
int NetlinkIpTables::unblockIpv6() {
  if (!load()) return portErrorFromErrno(EAFNOSUPPORT);
  int failure = 0;
  for (const unsigned char half : {0x00, 0x80}) {
    const int e = changeIpv6Block(RTM_DELROUTE, half);
    if (e != 0 && e != ESRCH && e != ENOENT && e != EAFNOSUPPORT && failure == 0) failure = portErrorFromErrno(e);
  }
  return failure;
}

// True when the interface has an IPv6 address of global scope that is neither still tentative nor
// failed duplicate detection; false on any dump failure.
bool NetlinkIpTables::carriesIpv6(std::uint32_t ifIndex) {
  if (!load()) return false;
  bool global = false;
  // The dump asks for IPv6 addresses only; the family is checked again per message.
  const int e = socket_->dump(
      RTM_GETADDR, sizeof(ifaddrmsg), [&] { global = false; },
      [&](const nlmsghdr* m) {
        if (m->nlmsg_type != RTM_NEWADDR || m->nlmsg_len < NLMSG_HDRLEN + sizeof(ifaddrmsg)) return;
        const auto* ifa = static_cast<const ifaddrmsg*>(mnl_nlmsg_get_payload(m));
        const auto a = parseAttributes<IFA_MAX>(m, sizeof(ifaddrmsg));
        const std::uint32_t flags = a.u32(IFA_FLAGS, ifa->ifa_flags);
        if (ifa->ifa_family == AF_INET6 && ifa->ifa_index == ifIndex && ifa->ifa_scope == RT_SCOPE_UNIVERSE &&
            !(flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED)))
          global = true;
      },
      AF_INET6);
  return e == 0 && global;
}

// IPv4 neighbour entries with their link-layer address (empty when the kernel gives none) and
// type, sorted by interface and then numerically by address.
TableRead<ArpEntry> NetlinkIpTables::arp() {
  if (!load()) return failedRead<ArpEntry>(EAFNOSUPPORT);
  TableRead<ArpEntry> read;
  const int e = socket_->dump(
      RTM_GETNEIGH, sizeof(ndmsg), [&] { read.rows.clear(); },
      [&](const nlmsghdr* m) {
        if (m->nlmsg_type != RTM_NEWNEIGH || m->nlmsg_len < NLMSG_HDRLEN + sizeof(ndmsg)) return;
        const auto* ndm = static_cast<const ndmsg*>(mnl_nlmsg_get_payload(m));
        if (ndm->ndm_family != AF_INET) return;
        const auto a = parseAttributes<NDA_MAX>(m, sizeof(ndmsg));
        // An entry without a four-byte destination is skipped.
        if (!a[NDA_DST] || mnl_attr_get_payload_len(a[NDA_DST]) < 4) return;
        read.rows.push_back({static_cast<std::uint32_t>(ndm->ndm_ifindex), a.bytes(NDA_LLADDR), a.u32(NDA_DST),
                             arpTypeOf(ndm->ndm_state)});
      });
  if (e != 0) return failedRead<ArpEntry>(e);
  std::sort(read.rows.begin(), read.rows.end(), [](const ArpEntry& a, const ArpEntry& b) {
    return std::make_pair(a.ifIndex, hostOrder(a.address)) < std::make_pair(b.ifIndex, hostOrder(b.address));
  });
  return read;
}

// One row per IPv4 address, its last field always 65535; stable_sort orders by numeric address and
// keeps the dump order of equal addresses.
TableRead<AddressEntry> NetlinkIpTables::addresses() {
  if (!load()) return failedRead<AddressEntry>(EAFNOSUPPORT);
  std::vector<KernelAddress> kernel;
  if (const int e = socket_->readAddresses(kernel)) return failedRead<AddressEntry>(e);
  TableRead<AddressEntry> read;
  for (const auto& k : kernel) read.rows.push_back({k.ifIndex, k.address, maskOfPrefix(k.prefix), k.broadcast, 65535});
  std::stable_sort(read.rows.begin(), read.rows.end(), [](const AddressEntry& a, const AddressEntry& b) {
    return hostOrder(a.address) < hostOrder(b.address);
  });
  return read;
}

// Links with their addresses, default gateway and status; addresses and routes are dumped before
// the links because each link row needs them.
TableRead<Adapter> NetlinkIpTables::adapters() {
  if (!load()) return failedRead<Adapter>(EAFNOSUPPORT);
  std::vector<KernelAddress> addresses;
  std::vector<KernelRoute> kernelRoutes;
  if (const int e = socket_->readAddresses(addresses)) return failedRead<Adapter>(e);
  if (const int e = socket_->readRoutes(kernelRoutes)) return failedRead<Adapter>(e);
  // Each link's default gateway: the one of its default route with the lowest metric.
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> gateways;  // index -> (metric, gateway)
  // For each interface the default route (prefix 0, unicast, with a gateway) of the lowest
  // priority wins: priority 100 via A and 50 via B give B. Each multipath hop counts under its own
  // interface.
  for (const auto& k : kernelRoutes) {
    if (k.prefix != 0 || k.gateway == 0 || k.type != RTN_UNICAST) continue;
    auto [it, added] = gateways.try_emplace(k.ifIndex, k.priority, k.gateway);
    if (!added && k.priority < it->second.first) it->second = {k.priority, k.gateway};
  }
  TableRead<Adapter> read;
  const int e = socket_->dump(
      RTM_GETLINK, sizeof(ifinfomsg), [&] { read.rows.clear(); },
      [&](const nlmsghdr* m) {
        if (m->nlmsg_type != RTM_NEWLINK || m->nlmsg_len < NLMSG_HDRLEN + sizeof(ifinfomsg)) return;
        const auto* ifi = static_cast<const ifinfomsg*>(mnl_nlmsg_get_payload(m));
        const auto a = parseAttributes<IFLA_MAX>(m, sizeof(ifinfomsg));
        Adapter adapter;
        adapter.ifIndex = static_cast<std::uint32_t>(ifi->ifi_index);
        // IFLA_IFNAME serves as both name and friendly name; the alias, when set, is the
        // description, else the name.
        adapter.name = a.text(IFLA_IFNAME);
        adapter.friendlyName = adapter.name;
        adapter.description = a.text(IFLA_IFALIAS);
        if (adapter.description.empty()) adapter.description = adapter.name;
        adapter.typeName = typeNameOf(ifi->ifi_type);
        adapter.physicalAddress = a.bytes(IFLA_ADDRESS);
        // Without IFLA_OPERSTATE, statusOf falls back on the flags.
        adapter.status = statusOf(a.u8(IFLA_OPERSTATE, IF_OPER_UNKNOWN), ifi->ifi_flags);
        if (auto it = gateways.find(adapter.ifIndex); it != gateways.end()) adapter.firstGateway = it->second.second;
        for (const auto& k : addresses) {
          if (k.ifIndex != adapter.ifIndex) continue;
          adapter.addresses.push_back({k.address, maskOfPrefix(k.prefix)});
          // Any address not marked permanent marks the adapter DHCP-enabled.
          if (!k.permanent) adapter.dhcpEnabled = true;
        }
        read.rows.push_back(std::move(adapter));
      });
  if (e != 0) return failedRead<Adapter>(e);
  return read;
}

}  // namespace zavik::platform::posix
