/*
 * Keeps each adapter's DNS values in the simulated registry, under the Interfaces key plus the
 * adapter name. read returns NameServer and DhcpNameServer as text. writeNameServer changes only
 * NameServer. The configure calls set the machine up beforehand by writing both values.
 */
#include "platform/sim/sim_adapter_dns.h"

#include <variant>

namespace zavik::platform::sim {

namespace {

std::string keyOf(const std::string& adapter) { return kInterfacesKey + adapter; }

std::string textOf(const std::optional<RegValue>& value) {
  if (!value) return {};
  // A value that exists but is not text reads as empty, the same as a missing value.
  if (const auto* text = std::get_if<std::string>(&*value)) return *text;
  return {};
}

}  // namespace

std::optional<AdapterDnsServers> SimAdapterDns::read(const std::string& adapter) {
  const std::string key = keyOf(adapter);
  // A missing key is created here, so a read fails only when that creation fails.
  if (!registry_.keyExists(Hive::LocalMachine, key) && !registry_.createKey(Hive::LocalMachine, key))
    return std::nullopt;
  return AdapterDnsServers{textOf(registry_.readValue(Hive::LocalMachine, key, "NameServer")),
                           textOf(registry_.readValue(Hive::LocalMachine, key, "DhcpNameServer"))};
}

bool SimAdapterDns::writeNameServer(const std::string& adapter, const std::string& servers) {
  const std::string key = keyOf(adapter);
  return registry_.createKey(Hive::LocalMachine, key) &&
         registry_.writeValue(Hive::LocalMachine, key, "NameServer", servers);
}

void SimAdapterDns::configureStatic(const std::string& adapter, const std::string& servers,
                                    const std::string& dhcpServers) {
  const std::string key = keyOf(adapter);
  // Set-up ignores write failures; only writeNameServer reports them.
  registry_.createKey(Hive::LocalMachine, key);
  registry_.writeValue(Hive::LocalMachine, key, "NameServer", servers);
  registry_.writeValue(Hive::LocalMachine, key, "DhcpNameServer", dhcpServers);
}

void SimAdapterDns::configureDhcp(const std::string& adapter, const std::string& dhcpServers) {
  configureStatic(adapter, std::string(), dhcpServers);
}

std::optional<std::string> SimAdapterDns::nameServer(const std::string& adapter) const {
  const auto value = registry_.readValue(Hive::LocalMachine, keyOf(adapter), "NameServer");
  // Unlike read, an absent value gives nothing, while a non-text value gives the empty text.
  if (!value) return std::nullopt;
  return textOf(value);
}

}  // namespace zavik::platform::sim
