/*
 * Reads and sets one network link's DNS servers through systemd-resolved over D-Bus with sd-bus.
 * Address text is parsed into family and raw bytes and formatted back. Reads fetch the link
 * object's DNS property; writes call the resolve1 Manager's SetLinkDNS, SetLinkDomains and
 * SetLinkDefaultRoute for the link's interface index. Before the first write to a link, its
 * servers, domains and default-route flag are saved in before_, so writing those servers again, or
 * a failed first write, restores the link. An empty list reverts the link with RevertLink. The bus
 * connection is opened on first use and reopened when dropped, and each failure leaves its reason
 * in lastError_.
 */
#include "platform/posix/resolved_dns.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zavik::platform::posix {
namespace {

constexpr const char* kResolveService = "org.freedesktop.resolve1";
constexpr const char* kResolvePath = "/org/freedesktop/resolve1";
constexpr const char* kManagerInterface = "org.freedesktop.resolve1.Manager";
constexpr const char* kLinkInterface = "org.freedesktop.resolve1.Link";

using Message = BusMessage;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Returns the address as raw bytes in network order, 4 for IPv4 and 16 for IPv6. IPv4 is tried
// first.
std::optional<LinkDnsServer> serverOf(const std::string& text) {
  in6_addr v6{};
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&v4);
    return LinkDnsServer{AF_INET, {bytes, bytes + sizeof v4}};
  }
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&v6);
    return LinkDnsServer{AF_INET6, {bytes, bytes + sizeof v6}};
  }
  return std::nullopt;
}

// Calls a method with the time-out; the reply, or nothing with the error.
Message call(sd_bus* bus, sd_bus_message* request, std::string& error) {
  return callMethod(bus, request, kResolvedCallTimeout, error);
}

Message newCall(sd_bus* bus, const char* service, const char* path, const char* interface, const char* member) {
  return newMethodCall(bus, service, path, interface, member);
}

// Reads an a(iay) array at the message's position.
std::optional<std::vector<LinkDnsServer>> readServers(sd_bus_message* m) {
  // The reply is read in order: the array, then each (iay) struct. enter_container returning 0
  // means the array has no more elements.
  if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(iay)") < 0) return std::nullopt;
  std::vector<LinkDnsServer> servers;
  for (;;) {
    const int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, "iay");
    if (r < 0) return std::nullopt;
    if (r == 0) break;
    std::int32_t family = 0;
    const void* data = nullptr;
    std::size_t size = 0;
    if (sd_bus_message_read(m, "i", &family) < 0 || sd_bus_message_read_array(m, 'y', &data, &size) < 0 ||
        sd_bus_message_exit_container(m) < 0)
      return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // A zero size gives an empty address without reading data.
    servers.push_back({family, size ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>{}});
  }
  if (sd_bus_message_exit_container(m) < 0) return std::nullopt;
  return servers;
}

// Builds the a(iay) argument that SetLinkDNS takes, in the same layout readServers reads. Any
// failing append returns false, so callManager refuses to send a half-built request.
bool appendServers(sd_bus_message* m, const std::vector<LinkDnsServer>& servers) {
  if (sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "(iay)") < 0) return false;
  for (const auto& s : servers) {
    if (sd_bus_message_open_container(m, SD_BUS_TYPE_STRUCT, "iay") < 0 ||
        sd_bus_message_append(m, "i", s.family) < 0 ||
        sd_bus_message_append_array(m, 'y', s.address.data(), s.address.size()) < 0 ||
        sd_bus_message_close_container(m) < 0)
      return false;
  }
  return sd_bus_message_close_container(m) >= 0;
}

}  // namespace

std::optional<std::vector<LinkDnsServer>> linkDnsServersOf(std::string_view list) {
  std::vector<LinkDnsServer> servers;
  std::string piece;
  for (std::size_t i = 0; i <= list.size(); ++i) {
    const char c = i < list.size() ? list[i] : ',';
    if (c == ',' || isBlank(c)) {
      if (piece.empty()) continue;
      auto server = serverOf(piece);
      if (!server) return std::nullopt;
      servers.push_back(std::move(*server));
      piece.clear();
    } else {
      piece += c;
    }
  }
  return servers;
}

std::string nameServerListOf(const std::vector<LinkDnsServer>& servers) {
  std::string out;
  for (const auto& s : servers) {
    char text[INET6_ADDRSTRLEN] = {};
    // Entries whose size does not match their family, or that inet_ntop cannot format, are dropped
    // without failing the read.
    const bool v4 = s.family == AF_INET && s.address.size() == sizeof(in_addr);
    const bool v6 = s.family == AF_INET6 && s.address.size() == sizeof(in6_addr);
    if ((!v4 && !v6) || !inet_ntop(s.family, s.address.data(), text, sizeof text)) continue;
    out += (out.empty() ? "" : ",") + std::string(text);
  }
  return out;
}

ResolvedDns::ResolvedDns(std::string busAddress) : address_(std::move(busAddress)) {}

BusConnection* ResolvedDns::connection() {
  // A connection the bus dropped (resolved or the bus restarted) is opened anew.
  if (!bus_ || !bus_->isOpen()) bus_ = BusConnection::open(address_, kResolvedCallTimeout);
  // The error is set only here, when the open fails; callers that get nullptr simply return false
  // and rely on this message.
  if (!bus_) lastError_ = "no D-Bus system bus at " + address_;
  return bus_ ? &*bus_ : nullptr;
}

// Returns false so callers can end with return fail(...).
bool ResolvedDns::fail(std::string why) {
  lastError_ = std::move(why);
  return false;
}

namespace {

// The link object's property, entered into its variant; nothing (and the
// error) when it cannot be read.
Message linkProperty(sd_bus* bus, std::int32_t index, const char* property, const char* signature,
                     std::string& error) {
  char* path = nullptr;
  // The index is encoded as an object path under .../link. sd_bus_path_encode allocates that path,
  // so it is held for free.
  if (sd_bus_path_encode("/org/freedesktop/resolve1/link", std::to_string(index).c_str(), &path) < 0) return nullptr;
  const std::unique_ptr<char, decltype(&std::free)> pathHolder(path, &std::free);
  auto request = newCall(bus, kResolveService, path, "org.freedesktop.DBus.Properties", "Get");
  if (!request || sd_bus_message_append(request.get(), "ss", kLinkInterface, property) < 0) return nullptr;
  auto reply = call(bus, request.get(), error);
  if (!reply) return nullptr;
  // On success the reply is returned positioned inside the variant, so the caller reads the value
  // directly with the given signature.
  if (sd_bus_message_enter_container(reply.get(), SD_BUS_TYPE_VARIANT, signature) < 0) {
    error = std::string("the ") + property + " property is not an " + signature;
    return nullptr;
  }
  return reply;
}

std::optional<std::vector<LinkDomain>> readDomains(sd_bus_message* m) {
  if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(sb)") < 0) return std::nullopt;
  std::vector<LinkDomain> domains;
  for (;;) {
    const char* domain = nullptr;
    int routingOnly = 0;
    // Each element is read as a whole (sb) struct. The string points into the message, so it is
    // copied into the LinkDomain.
    const int r = sd_bus_message_read(m, "(sb)", &domain, &routingOnly);
    if (r < 0) return std::nullopt;
    if (r == 0) break;
    domains.push_back({domain ? domain : "", routingOnly != 0});
  }
  if (sd_bus_message_exit_container(m) < 0) return std::nullopt;
  return domains;
}

bool appendDomains(sd_bus_message* m, const std::vector<LinkDomain>& domains) {
  if (sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "(sb)") < 0) return false;
  for (const auto& d : domains)
    if (sd_bus_message_append(m, "(sb)", d.domain.c_str(), static_cast<int>(d.routingOnly)) < 0) return false;
  return sd_bus_message_close_container(m) >= 0;
}

}  // namespace

std::string ResolvedDns::settingsKey(const std::string& adapter) {
  // The key pairs the name with its current index, e.g. eth0#2, so a link that comes back under a
  // new index gets a new key. An unknown name gives an empty key.
  const unsigned index = if_nametoindex(adapter.c_str());
  return index == 0 ? std::string() : adapter + "#" + std::to_string(index);
}

std::optional<AdapterDnsServers> ResolvedDns::read(const std::string& adapter) {
  // Clearing lastError_ first keeps an error from an earlier call from being reported for this
  // one.
  lastError_.clear();
  const unsigned index = if_nametoindex(adapter.c_str());
  if (index == 0) {
    fail("no link named " + adapter);
    return std::nullopt;
  }
  BusConnection* bus = connection();
  if (!bus) return std::nullopt;
  auto reply = linkProperty(bus->get(), static_cast<std::int32_t>(index), "DNS", "a(iay)", lastError_);
  if (!reply) return std::nullopt;
  const auto servers = readServers(reply.get());
  if (!servers) {
    fail("the DNS property of " + adapter + " cannot be read");
    return std::nullopt;
  }
  return AdapterDnsServers{nameServerListOf(*servers), ""};
}

template <class Fill>
bool ResolvedDns::callManager(const char* method, std::int32_t index, Fill fill) {
  BusConnection* bus = connection();
  if (!bus) return false;
  auto request = newCall(bus->get(), kResolveService, kResolvePath, kManagerInterface, method);
  // Every Manager method used here takes the link index first; fill appends the remaining
  // arguments.
  if (!request || sd_bus_message_append(request.get(), "i", index) < 0 || !fill(request.get()))
    return fail(std::string("the ") + method + " request cannot be built");
  // Success means only that a reply arrived; its contents are not read.
  return call(bus->get(), request.get(), lastError_) != nullptr;
}

std::optional<ResolvedDns::LinkState> ResolvedDns::readLink(std::int32_t index) {
  BusConnection* bus = connection();
  if (!bus) return std::nullopt;
  LinkState state;
  auto dns = linkProperty(bus->get(), index, "DNS", "a(iay)", lastError_);
  // Both properties are requested even when the first fails, and lastError_ keeps whatever
  // linkProperty reported.
  auto servers = dns ? readServers(dns.get()) : std::nullopt;
  auto domainsReply = linkProperty(bus->get(), index, "Domains", "a(sb)", lastError_);
  auto domains = domainsReply ? readDomains(domainsReply.get()) : std::nullopt;
  if (!servers || !domains) {
    if (lastError_.empty()) lastError_ = "the link's DNS settings cannot be read";
    return std::nullopt;
  }
  state.servers = std::move(*servers);
  state.domains = std::move(*domains);
  // A resolved before systemd 240 has no such flag: its links are default routes.
  std::string ignored;
  // Errors here go to a throwaway string so a missing property is not reported, and defaultRoute
  // then keeps LinkState's own default.
  if (auto flag = linkProperty(bus->get(), index, "DefaultRoute", "b", ignored)) {
    int on = 1;
    if (sd_bus_message_read(flag.get(), "b", &on) >= 0) state.defaultRoute = on != 0;
  }
  return state;
}

// Servers are set first, then domains, then the default-route flag. A failure in either of the
// first two stops there with its error.
bool ResolvedDns::setLink(std::int32_t index, const LinkState& state) {
  if (!callManager("SetLinkDNS", index, [&](sd_bus_message* m) { return appendServers(m, state.servers); }) ||
      !callManager("SetLinkDomains", index, [&](sd_bus_message* m) { return appendDomains(m, state.domains); }))
    return false;
  // The earlier error is saved so that an unknown-method failure that is ignored leaves no message
  // behind.
  const std::string before = lastError_;
  if (callManager("SetLinkDefaultRoute", index,
                  [&](sd_bus_message* m) { return sd_bus_message_append(m, "b", static_cast<int>(state.defaultRoute)) >= 0; }))
    return true;
  // Before systemd 240 the call is unknown: "~." routes every lookup alone.
  if (lastError_.find("Unknown method") != std::string::npos ||
      lastError_.find("UnknownMethod") != std::string::npos) {
    lastError_ = before;
    return true;
  }
  return false;
}

bool ResolvedDns::writeNameServer(const std::string& adapter, const std::string& servers) {
  lastError_.clear();
  const auto list = linkDnsServersOf(servers);
  if (!list) return fail("not a list of addresses: " + servers);
  // if_nametoindex returns 0 for an unknown name.
  const auto index = static_cast<std::int32_t>(if_nametoindex(adapter.c_str()));
  if (index == 0) return fail("no link named " + adapter);
  if (!connection()) return false;
  // The empty list hands the link back to resolved's own configuration and forgets any saved
  // state.
  if (list->empty()) {
    before_.erase(index);
    return callManager("RevertLink", index, [](sd_bus_message*) { return true; });
  }
  auto it = before_.find(index);
  // Only the servers are compared; the saved domains and flag are restored along with them.
  if (it != before_.end() && it->second.servers == *list) {
    // The servers from before written back: the link as it was.
    const LinkState state = it->second;
    before_.erase(it);
    return setLink(index, state);
  }
  const bool first = it == before_.end();
  // The state is saved only on the first write, so later writes with other servers still restore
  // the link as it was before any of them.
  if (first) {
    auto state = readLink(index);
    if (!state) return false;
    before_[index] = std::move(*state);
  }
  if (setLink(index, LinkState{*list, {{".", true}}, true})) return true;
  // Refused half way: not servers without their routing domain.
  const std::string why = lastError_;
  // The link is rolled back only when this call saved the state. After a later write, the saved
  // state stays for a future restore. The rollback's own result is ignored, and the first error is
  // reported.
  if (first) {
    setLink(index, before_[index]);
    before_.erase(index);
  }
  return fail(why);
}

}  // namespace zavik::platform::posix
