/*
 * Builds the client's service hosts in one of two ways: the built-in values with per-variable
 * environment overrides, or every server pointed at one host:port. withPort adds each server's
 * fixed port when an override gives a bare host.
 */
#include "service/hosts.h"

#include <cstdlib>

namespace zavik::service {

std::string withPort(const std::string& host, int port) {
  // An IPv6 literal would be bracketed; the service uses names and IPv4.
  if (host.find(':') != std::string::npos) return host;
  return host + ":" + std::to_string(port);
}

ServiceHosts ServiceHosts::fromEnvironment(const std::function<const char*(const char*)>& getenv) {
  auto env = [&](const char* name) -> std::string {
    const char* v = getenv(name);
    return v ? std::string(v) : std::string();
  };
  ServiceHosts h;
  // An unset or empty variable keeps the built-in value.
  if (auto v = env("ZAVIK_CHECK_SERVER"); !v.empty()) h.checkserver = withPort(v, 8000);
  if (auto v = env("ZAVIK_FALLBACK_SERVER"); !v.empty()) h.fallbackserver = withPort(v, 7000);
  if (auto v = env("ZAVIK_BANNER_SERVER"); !v.empty()) h.bannerserver = withPort(v, 8000);
  if (auto v = env("ZAVIK_REGISTRATION_SERVER"); !v.empty()) h.registrationserver = withPort(v, 8000);
  if (auto v = env("ZAVIK_TOPUP_SITE"); !v.empty()) h.topupsite = v;
  return h;
}

ServiceHosts ServiceHosts::allAt(const std::string& hostport) {
  ServiceHosts h;
  h.checkserver = h.fallbackserver = h.bannerserver = h.registrationserver = hostport;
  h.topupsite = "http://" + hostport + "/topup.htm";
  return h;
}

}  // namespace zavik::service
