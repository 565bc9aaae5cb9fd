#pragma once
// What pppd tells about a dial: its output lines (nodetach, logging to the
// pipe the backend reads) and its exit status. Pure functions.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zavik::platform::posix {

// The dial state a line moves the dial to, with what it carries.
struct PppdLine {
  enum class Kind {
    None,           // nothing the dial's state depends on
    PortOpened,     // "Using interface ppp0": the unit exists
    Authenticating, // "Connect: ppp0 <--> /dev/pts/3": the channel is up, LCP and authentication run
    Authenticated,  // "... authentication succeeded"
    AuthFailed,     // "... authentication failed" (pppd then exits 19)
    LocalAddress,   // "local  IP address 10.0.0.2": projected, the client address known
    RemoteAddress,  // "remote IP address 10.0.0.1": IPCP done, the link is up
  };
  Kind kind = Kind::None;
  std::string interfaceName;  // PortOpened
  std::uint32_t address = 0;  // Local/RemoteAddress, network order
};
PppdLine parsePppdLine(std::string_view line);

// Hands each whole line of what arrived in `buffer` to fn and keeps the
// rest; with `all` (the stream ended) the rest too. A line that grows past
// 4096 bytes is handed over cut there.
template <class Fn>
void takeLines(std::string& buffer, bool all, Fn fn) {
  for (;;) {
    const std::size_t nl = buffer.find('\n');
    if (nl == std::string::npos) break;
    fn(std::string_view(buffer).substr(0, nl));
    buffer.erase(0, nl + 1);
  }
  if (all || buffer.size() > 4096) {
    if (!buffer.empty()) fn(std::string_view(buffer));
    buffer.clear();
  }
}

// The dial state for a projected link (the client address known, IPCP not done).
inline constexpr int kDialProjected = 18;

// pppd's exit statuses (pppd(8) EXIT STATUS) and the dial error codes they
// end a dial with. After the link was up every end is a dropped link
// (kDialDisconnected); a status not in the table counts as 619.
struct PppdExitRow {
  int status;
  int dialError;            // while dialling
  std::string_view meaning;
};
std::span<const PppdExitRow> pppdExitTable();
// The code a dial ends with when pppd exits with `status`; `signalled`: it
// was killed by a signal instead.
int dialEndForPppdExit(int status, bool signalled, bool wasUp);

}  // namespace zavik::platform::posix
