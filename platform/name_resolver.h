#pragma once
// Name-resolution port: the system's host resolver, IPv4 only. Used for the
// host route to a line server, whose catalogue address may be a name.
// Blocks the caller for as long as the system resolver takes.
#include <optional>
#include <string>

namespace zavik::platform {

class NameResolver {
 public:
  virtual ~NameResolver() = default;
  // The first IPv4 address of a host name or dotted address, as
  // "a.b.c.d"; nothing when it does not resolve (or the text is empty or
  // malformed).
  virtual std::optional<std::string> firstIpv4(const std::string& host) = 0;
};

}  // namespace zavik::platform
