#pragma once
// Chooses the adapter-DNS backend of this Linux machine: systemd-resolved's
// per-link servers where resolved runs (its name has an owner on the system
// bus), else the resolver's file. Asked once, with a short time-out, so a
// machine without a system bus starts as fast as one with it.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/adapter_dns.h"
#include "platform/posix/resolved_dns.h"

namespace zavik::platform::posix {

inline constexpr std::chrono::milliseconds kResolvedProbeTimeout{500};

std::unique_ptr<AdapterDns> makeLinuxAdapterDns(const std::filesystem::path& resolvConf = "/etc/resolv.conf",
                                                const std::string& busAddress = systemBusAddress());

}  // namespace zavik::platform::posix
