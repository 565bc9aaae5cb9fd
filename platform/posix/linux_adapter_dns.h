#pragma once
// Chooses the adapter-DNS backend of this Linux machine: systemd-resolved's
// per-link settings where resolved is the system's resolver, else the
// resolver's file. resolved is the resolver where both hold:
// - /etc/resolv.conf is resolved's: a link to (or the file itself of) its
//   stub file or its own resolv.conf in its run folder, or a file whose
//   only servers are resolved's stub listeners (127.0.0.53, 127.0.0.54),
//   as its static /usr/lib/systemd/resolv.conf or a copy of the stub;
// - its name has an owner on the system bus (it runs). A resolved that runs
//   beside a resolv.conf another program owns (NetworkManager's, a static
//   file) answers no lookup the machine makes: the file is the backend.
// The bus is asked once, with a short time-out, so a machine without a
// system bus starts as fast as one with it.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/adapter_dns.h"
#include "platform/posix/resolved_dns.h"

namespace zavik::platform::posix {

inline constexpr std::chrono::milliseconds kResolvedProbeTimeout{500};

// Whether the resolver file is systemd-resolved's (above); resolvedFolder
// is resolved's run folder.
bool resolvConfIsResolveds(const std::filesystem::path& resolvConf,
                           const std::filesystem::path& resolvedFolder = "/run/systemd/resolve");

std::unique_ptr<AdapterDns> makeLinuxAdapterDns(const std::filesystem::path& resolvConf = "/etc/resolv.conf",
                                                const std::string& busAddress = systemBusAddress(),
                                                const std::filesystem::path& resolvedFolder = "/run/systemd/resolve");

}  // namespace zavik::platform::posix
