#pragma once
// The adapter-DNS port of a client whose machine changes zavik-helper
// makes: reads and writes are requests to the helper, which writes only IP
// address literals, only on the local adapter or the client's links, and
// puts back the value it read itself before its first write. A refusal or
// a helper that cannot be asked reads as a write the system refused (the
// old value stays); the reason is logged.
#include "platform/adapter_dns.h"
#include "platform/log.h"
#include "platform/posix/helper_client.h"

namespace zavik::platform::posix {

class HelperAdapterDns : public AdapterDns {
 public:
  HelperAdapterDns(HelperClient& helper, Log* log) : helper_(helper), log_(log) {}

  std::optional<AdapterDnsServers> read(const std::string& adapter) override;
  bool writeNameServer(const std::string& adapter, const std::string& servers) override;

 private:
  HelperClient& helper_;
  Log* log_;
};

}  // namespace zavik::platform::posix
