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
  if (!reply->found) return std::nullopt;
  return AdapterDnsServers{reply->nameServer, reply->dhcpNameServer};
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
  return reply->code == 0;
}

}  // namespace zavik::platform::posix
