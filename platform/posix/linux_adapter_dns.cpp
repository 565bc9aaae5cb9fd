/*
 * Picks the adapter-DNS backend by first checking whether resolv.conf belongs to systemd-resolved,
 * then asking the bus whether resolved runs. Both must hold for ResolvedDns; any other outcome
 * gives ResolvConfDns.
 */
#include "platform/posix/linux_adapter_dns.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/posix/resolv_conf_dns.h"

namespace zavik::platform::posix {
namespace {

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  // Uses the error_code overload so a missing file yields false instead of throwing.
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

bool resolvConfIsResolveds(const std::filesystem::path& resolvConf, const std::filesystem::path& resolvedFolder) {
  if (sameFile(resolvConf, resolvedFolder / "stub-resolv.conf") || sameFile(resolvConf, resolvedFolder / "resolv.conf"))
    return true;
  std::ifstream in(resolvConf, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  const std::string servers = nameServersOf(text.str());
  return servers == "127.0.0.53" || servers == "127.0.0.54" || servers == "127.0.0.53,127.0.0.54";
}

std::unique_ptr<AdapterDns> makeLinuxAdapterDns(const std::filesystem::path& resolvConf, const std::string& busAddress,
                                                const std::filesystem::path& resolvedFolder) {
  if (resolvConfIsResolveds(resolvConf, resolvedFolder)) {
    // The probe's deadline covers the connection and the question together.
    const auto start = std::chrono::steady_clock::now();
    if (auto bus = BusConnection::open(busAddress, kResolvedProbeTimeout)) {
      // For example, a bus that took 350 ms to open leaves 150 ms for the owner question; at 500
      // ms or more the bus is not asked.
      const auto left = kResolvedProbeTimeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now() - start);
      if (left.count() > 0 && busNameHasOwner(*bus, "org.freedesktop.resolve1", left))
        return std::make_unique<ResolvedDns>(busAddress);
    }
  }
  return std::make_unique<ResolvConfDns>(resolvConf.string());
}

}  // namespace zavik::platform::posix
