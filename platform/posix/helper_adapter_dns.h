#pragma once
// The adapter-DNS port of a client whose machine changes zavik-helper
// makes: reads and writes are requests to the helper, which writes only IP
// address literals, only on the local adapter or the client's links, and
// puts back the value it read itself before its first write. A refusal or
// a helper that cannot be asked reads as a write the system refused (the
// old value stays); the reason is logged.
#include <optional>
#include <string>

#include "platform/adapter_dns.h"
#include "platform/log.h"
#include "platform/posix/helper_client.h"

namespace zavik::platform::posix {

class HelperAdapterDns : public AdapterDns {
 public:
  HelperAdapterDns(HelperClient& helper, Log* log) : helper_(helper), log_(log) {}

  std::optional<AdapterDnsServers> read(const std::string& adapter) override;
  bool writeNameServer(const std::string& adapter, const std::string& servers) override;
  // The helper's backend answers both (asked once for the first; a helper
  // that cannot be asked reads as resolv.conf's: false, the adapter name).
  bool routesLookupsByLink() const override;
  std::string settingsKey(const std::string& adapter) override;

 private:
  std::optional<protocol::Reply> settings(const std::string& adapter) const;

  HelperClient& helper_;
  Log* log_;
  mutable std::optional<bool> byLink_;
};

}  // namespace zavik::platform::posix
