/*
 * Reads pppd's output lines and exit status into dial states and dial error codes. parsePppdLine
 * is called on each line takeLines hands over and returns a kind with the interface name or
 * address it carries; dialEndForPppdExit maps the exit, through the status table, to the code the
 * dial ends with.
 */
#include "platform/posix/pppd_progress.h"

#include <arpa/inet.h>

#include <array>

#include "platform/dialup.h"

namespace zavik::platform::posix {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The back also loses CR and LF, so a line ending in CRLF compares as one without it.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The first word after `prefix` when the line starts with it.
std::optional<std::string_view> wordAfter(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  std::string_view rest = trim(line.substr(prefix.size()));
  const std::size_t end = rest.find_first_of(" \t");
  return rest.substr(0, end);
}

std::uint32_t ipv4(std::string_view text) {
  if (text.size() > 15) return 0;
  const std::string copy(text);
  in_addr a{};
  return inet_pton(AF_INET, copy.c_str(), &a) == 1 ? a.s_addr : 0;
}

constexpr std::array kTable{
    PppdExitRow{0, 619, "ended at the peer's request"},
    PppdExitRow{1, 633, "fatal error (a system call failed)"},
    PppdExitRow{2, 633, "error in the options"},
    PppdExitRow{3, 633, "not run as root"},
    PppdExitRow{4, 633, "no PPP support in the kernel"},
    PppdExitRow{5, 619, "terminated by SIGINT, SIGTERM or SIGHUP"},
    PppdExitRow{6, 602, "the device could not be locked"},
    PppdExitRow{7, 633, "the device could not be opened"},
    PppdExitRow{8, 800, "the connect script failed"},
    PppdExitRow{9, 633, "the pty command (pptp) could not be run"},
    PppdExitRow{10, 720, "PPP negotiation failed"},
    PppdExitRow{11, 930, "the server failed to authenticate itself"},
    PppdExitRow{12, 619, "idle time-out"},
    PppdExitRow{13, 619, "connect time limit"},
    PppdExitRow{14, 619, "callback negotiated"},
    PppdExitRow{15, 650, "the server does not answer echo requests"},
    PppdExitRow{16, 800, "modem hangup: pptp could not reach the server, or it refused"},
    PppdExitRow{17, 619, "serial loopback detected"},
    PppdExitRow{18, 633, "the init script failed"},
    PppdExitRow{19, kDialAuthenticationFailed, "authentication to the server failed"},
};

}  // namespace

PppdLine parsePppdLine(std::string_view line) {
  line = trim(line);
  PppdLine out;
  // The first matching test wins, so a line naming both authentication results counts as
  // succeeded; an address line that does not parse stays None.
  if (auto iface = wordAfter(line, "Using interface"); iface && !iface->empty()) {
    out.kind = PppdLine::Kind::PortOpened;
    out.interfaceName = std::string(*iface);
  } else if (line.starts_with("Connect:")) {
    out.kind = PppdLine::Kind::Authenticating;
  } else if (line.find("authentication succeeded") != std::string_view::npos) {
    out.kind = PppdLine::Kind::Authenticated;
  } else if (line.find("authentication failed") != std::string_view::npos) {
    out.kind = PppdLine::Kind::AuthFailed;
  } else if (auto local = wordAfter(line, "local  IP address")) {
    if ((out.address = ipv4(*local)) != 0) out.kind = PppdLine::Kind::LocalAddress;
  } else if (auto remote = wordAfter(line, "remote IP address")) {
    if ((out.address = ipv4(*remote)) != 0) out.kind = PppdLine::Kind::RemoteAddress;
  }
  return out;
}

std::span<const PppdExitRow> pppdExitTable() { return kTable; }

int dialEndForPppdExit(int status, bool signalled, bool wasUp) {
  // After the link was up even a signal ends as kDialDisconnected; example: status 19 gives
  // kDialAuthenticationFailed while dialling but kDialDisconnected once up.
  if (wasUp) return kDialDisconnected;
  if (signalled) return 619;
  for (const auto& row : kTable)
    if (row.status == status) return row.dialError;
  return 619;
}

}  // namespace zavik::platform::posix
