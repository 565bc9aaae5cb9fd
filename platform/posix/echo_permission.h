#pragma once
// Whether this process may send ICMP echo requests, which the latency tests
// need. An ordinary user may where net.ipv4.ping_group_range holds one of
// its groups (ICMP datagram sockets; desktop distributions allow every
// group); root, or a process with CAP_NET_RAW, always may (raw sockets).
#include <string>

namespace zavik::platform::posix {

// Empty when an ICMP datagram or raw socket can be opened here; else why
// not, naming the sysctl, its value and the user's group, and how to allow
// it (for the log and the status bar).
std::string echoPermissionProblem();

}  // namespace zavik::platform::posix
