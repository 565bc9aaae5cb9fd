#include "platform/posix/linux_adapter_dns.h"

#include "platform/posix/resolv_conf_dns.h"

namespace zavik::platform::posix {

std::unique_ptr<AdapterDns> makeLinuxAdapterDns(const std::filesystem::path& resolvConf,
                                                const std::string& busAddress) {
  // The probe's deadline covers the connection and the question together.
  const auto start = std::chrono::steady_clock::now();
  if (auto bus = BusConnection::open(busAddress, kResolvedProbeTimeout)) {
    const auto left = kResolvedProbeTimeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - start);
    if (left.count() > 0 && busNameHasOwner(*bus, "org.freedesktop.resolve1", left))
      return std::make_unique<ResolvedDns>(busAddress);
  }
  return std::make_unique<ResolvConfDns>(resolvConf.string());
}

}  // namespace zavik::platform::posix
