/*
 * Forwards adapter-DNS reads and writes to the helper as protocol requests through helper_.call. A
 * refused reply is logged via logRefusal and becomes an empty result or false. settings() is the
 * shared request behind both routesLookupsByLink and settingsKey.
 */
#include "platform/posix/helper_adapter_dns.h"

#include "platform/posix/helper_ip_tables.h"

namespace zavik::platform::posix {

namespace {
constexpr int kCallMs = 5000;
}  // namespace

std::optional<AdapterDnsServers> HelperAdapterDns::read(const std::string& adapter) {
  protocol::Request q;
  q.op = protocol::Op::ReadDns;
  q.adapter = adapter;
  const auto reply = helper_.call(std::move(q), kCallMs);
  if (!reply) return std::nullopt;
  if (reply->status == protocol::Status::Refused) {
    logRefusal(log_, *reply);
    return std::nullopt;
  }
  // A reply that finds no value for the adapter reads the same as a failed call.
  if (!reply->found) return std::nullopt;
  return AdapterDnsServers{reply->nameServer, reply->dhcpNameServer};
}

std::optional<protocol::Reply> HelperAdapterDns::settings(const std::string& adapter) const {
  protocol::Request q;
  q.op = protocol::Op::DnsSettings;
  q.adapter = adapter;
  auto reply = helper_.call(std::move(q), kCallMs);
  if (reply && reply->status == protocol::Status::Refused) {
    logRefusal(log_, *reply);
    return std::nullopt;
  }
  return reply;
}

bool HelperAdapterDns::routesLookupsByLink() const {
  if (!byLink_)
    if (const auto reply = settings({})) byLink_ = reply->found;
  return byLink_.value_or(false);
}

std::string HelperAdapterDns::settingsKey(const std::string& adapter) {
  const auto reply = settings(adapter);
  // Falls back to the adapter name itself.
  return reply ? reply->settingsKey : adapter;
}

bool HelperAdapterDns::writeNameServer(const std::string& adapter, const std::string& servers) {
  protocol::Request q;
  q.op = protocol::Op::WriteDns;
  q.adapter = adapter;
  q.servers = servers;
  const auto reply = helper_.call(std::move(q), kCallMs);
  if (!reply) return false;
  if (reply->status == protocol::Status::Refused) {
    logRefusal(log_, *reply);
    return false;
  }
  // A reply that is not refused still counts as a failed write unless its code is 0.
  return reply->code == 0;
}

}  // namespace zavik::platform::posix
