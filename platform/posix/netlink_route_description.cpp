#include "platform/posix/netlink_route_description.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>

namespace zavik::platform::posix {
namespace {

// Far above any route of the main table (a multipath route of dozens of
// next hops); a description beyond it is refused.
constexpr std::size_t kMaxRequest = 4096;

// The next-hop flags a request may set; the kernel reports more (dead,
// link down, offloaded), which it refuses in a request.
constexpr unsigned kRequestNextHopFlags = RTNH_F_ONLINK;

bool isRouteType(unsigned char type) {
  return type == RTN_UNICAST || type == RTN_BLACKHOLE || type == RTN_UNREACHABLE || type == RTN_PROHIBIT;
}

void append(std::string& out, const void* data, std::size_t size) {
  out.append(static_cast<const char*>(data), size);
}

void pad(std::string& out) { out.append(NLA_ALIGN(out.size()) - out.size(), '\0'); }

void appendAttribute(std::string& out, std::uint16_t type, std::string_view payload) {
  nlattr a{};
  a.nla_len = static_cast<std::uint16_t>(sizeof(nlattr) + payload.size());
  a.nla_type = type;
  append(out, &a, sizeof a);
  append(out, payload.data(), payload.size());
  pad(out);
}

// Calls fn(type, payload) for every attribute of bytes; false when an
// attribute's length runs past the end (or fn refuses one).
template <class Fn>
bool forEachAttribute(std::string_view bytes, Fn fn) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < sizeof(nlattr)) return false;
    nlattr a;
    std::memcpy(&a, bytes.data() + at, sizeof a);
    if (a.nla_len < sizeof(nlattr) || a.nla_len > bytes.size() - at) return false;
    if (!fn(static_cast<std::uint16_t>(a.nla_type & NLA_TYPE_MASK),
            bytes.substr(at + sizeof(nlattr), a.nla_len - sizeof(nlattr))))
      return false;
    at += NLA_ALIGN(a.nla_len);
  }
  return true;
}

// The next hops of RTA_MULTIPATH with the flags a request may set; nothing
// when one is malformed.
std::optional<std::string> multipathRequest(std::string_view bytes) {
  constexpr std::size_t hopHeader = RTNH_ALIGN(sizeof(rtnexthop));
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < sizeof(rtnexthop)) return std::nullopt;
    rtnexthop hop;
    std::memcpy(&hop, bytes.data() + at, sizeof hop);
    if (hop.rtnh_len < hopHeader || hop.rtnh_len > bytes.size() - at) return std::nullopt;
    const std::string_view inner = bytes.substr(at + hopHeader, hop.rtnh_len - hopHeader);
    if (!forEachAttribute(inner, [](std::uint16_t, std::string_view) { return true; })) return std::nullopt;
    at += RTNH_ALIGN(hop.rtnh_len);
    hop.rtnh_flags &= kRequestNextHopFlags;
    hop.rtnh_len = static_cast<unsigned short>(hopHeader + inner.size());
    append(out, &hop, sizeof hop);
    out.append(hopHeader - sizeof hop, '\0');
    append(out, inner.data(), inner.size());
    out.append(RTNH_ALIGN(out.size()) - out.size(), '\0');
  }
  return out;
}

// The attributes that make the route, each with the size it must have (0:
// any); the rest the kernel reports and does not take.
bool keptAttribute(std::uint16_t type, std::size_t& size) {
  switch (type) {
    case RTA_DST:
    case RTA_OIF:
    case RTA_GATEWAY:
    case RTA_PRIORITY:
    case RTA_PREFSRC:
    case RTA_FLOW:
    case RTA_TABLE:
    case RTA_NH_ID: size = 4; return true;
    case RTA_METRICS:
    case RTA_MULTIPATH:
    case RTA_VIA:
    case RTA_ENCAP_TYPE:
    case RTA_ENCAP: size = 0; return true;
    default: return false;
  }
}

// With a next-hop object the route names it alone: its own next hops are
// the object's, and the kernel refuses both together.
bool describesNextHop(std::uint16_t type) {
  return type == RTA_OIF || type == RTA_GATEWAY || type == RTA_MULTIPATH || type == RTA_FLOW || type == RTA_VIA ||
         type == RTA_ENCAP_TYPE || type == RTA_ENCAP;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> routeRequestOf(std::string_view payload) {
  constexpr std::size_t header = NLMSG_ALIGN(sizeof(rtmsg));
  if (payload.size() < header || payload.size() > kMaxRequest) return std::nullopt;
  rtmsg rtm;
  std::memcpy(&rtm, payload.data(), sizeof rtm);
  if (rtm.rtm_family != AF_INET || rtm.rtm_dst_len > 32 || rtm.rtm_src_len != 0 || !isRouteType(rtm.rtm_type) ||
      (rtm.rtm_table != RT_TABLE_MAIN && rtm.rtm_table != RT_TABLE_UNSPEC))
    return std::nullopt;
  rtm.rtm_flags &= kRequestNextHopFlags;
  const std::string_view attributes = payload.substr(header);
  bool nextHopObject = false;
  if (!forEachAttribute(attributes, [&](std::uint16_t type, std::string_view) {
        nextHopObject |= type == RTA_NH_ID;
        return true;
      }))
    return std::nullopt;
  std::string out;
  append(out, &rtm, sizeof rtm);
  out.append(header - sizeof rtm, '\0');
  const bool ok = forEachAttribute(attributes, [&](std::uint16_t type, std::string_view value) {
    std::size_t size = 0;
    if (!keptAttribute(type, size) || (nextHopObject && describesNextHop(type))) return true;
    if (size != 0 && value.size() != size) return false;
    if (type == RTA_TABLE) {
      std::uint32_t table = 0;
      std::memcpy(&table, value.data(), sizeof table);
      if (table != RT_TABLE_MAIN) return false;
    }
    if (type == RTA_METRICS && !forEachAttribute(value, [](std::uint16_t, std::string_view) { return true; }))
      return false;
    if (type == RTA_MULTIPATH) {
      const auto hops = multipathRequest(value);
      if (!hops) return false;
      appendAttribute(out, type, *hops);
      return true;
    }
    appendAttribute(out, type, value);
    return true;
  });
  if (!ok || out.size() > kMaxRequest) return std::nullopt;
  return out;
}

std::string routeDescriptionOf(std::string_view payload) {
  const auto request = routeRequestOf(payload);
  if (!request) return {};
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(request->size() * 2);
  for (unsigned char c : *request) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

std::optional<std::string> routeRequestOfDescription(std::string_view description) {
  if (description.empty() || description.size() % 2 != 0 || description.size() > 2 * kMaxRequest) return std::nullopt;
  std::string bytes;
  bytes.reserve(description.size() / 2);
  for (std::size_t i = 0; i < description.size(); i += 2) {
    const int hi = hexValue(description[i]), lo = hexValue(description[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  // Checked as a dumped payload would be: only what a request may carry.
  auto request = routeRequestOf(bytes);
  if (!request || *request != bytes) return std::nullopt;
  return request;
}

}  // namespace zavik::platform::posix
