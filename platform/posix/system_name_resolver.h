#pragma once
// The system resolver (getaddrinfo), IPv4 only.
#include "platform/name_resolver.h"

namespace zavik::platform::posix {

class SystemNameResolver : public NameResolver {
 public:
  std::optional<std::string> firstIpv4(const std::string& host) override;
};

}  // namespace zavik::platform::posix
