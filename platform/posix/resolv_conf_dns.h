#pragma once
// The adapter-DNS port on Linux systems without systemd-resolved: the
// resolver's file (/etc/resolv.conf, or another path: tests use the file
// "ip netns exec" mounts for a namespace, /etc/netns/<ns>/resolv.conf).
//
// The file is machine-wide, so every adapter reads the same servers: the
// nameserver lines, comma-separated; there is no DHCP list of its own.
//
// writeNameServer replaces the nameserver lines (the new ones where the
// first old one stood, else at the end) and keeps every other line: search,
// options, comments. Before the first write the file's bytes are kept;
// writing the original list back, or the empty list (the machine's own
// servers), or restoreOriginal() puts exactly those bytes back. A file that
// another program rewrote in between (a DHCP renewal) is left as it is: the
// newer file is the machine's own.
//
// Writes are atomic: a temporary file beside the target with the target's
// mode and owner, synced, renamed over it, the folder synced. A symbolic
// link (resolvconf, NetworkManager) is written through: the file it points
// to is replaced and the link stays, so the tool that owns the link keeps
// finding its file. A file that is a mount point (a container's bind-mounted
// resolv.conf) cannot be renamed over: it is rewritten in place instead.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/adapter_dns.h"

namespace zavik::platform::posix {

// The servers of the nameserver lines, comma-separated.
std::string nameServersOf(std::string_view text);
// The text with its nameserver lines replaced by one line per server.
std::string withNameServers(std::string_view text, const std::vector<std::string>& servers);

class ResolvConfDns : public AdapterDns {
 public:
  explicit ResolvConfDns(std::string path = "/etc/resolv.conf");

  std::optional<AdapterDnsServers> read(const std::string& adapter) override;
  // servers: IPv4 or IPv6 addresses separated by commas or blanks, an IPv6
  // one with its interface where the file names it so ("fe80::1%wlp2s0"):
  // any list read from the file can be written back. Anything else is
  // refused (false, file unchanged).
  bool writeNameServer(const std::string& adapter, const std::string& servers) override;

  // Puts the file back as it was before the first write (see above); true
  // when there is nothing to put back.
  bool restoreOriginal();
  // The file's bytes before the first write, while a write is outstanding.
  const std::optional<std::string>& originalText() const { return original_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::optional<std::string> original_;  // before the first write
  std::string written_;                  // what the last write left there
};

}  // namespace zavik::platform::posix
