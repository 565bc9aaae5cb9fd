#pragma once
// The hosts built into the client. Each may be overridden from the
// environment (for the demo and the tests) with a host or host:port; without
// a port the service's fixed port applies.
//   ZAVIK_CHECK_SERVER         check server             (port 8000)
//   ZAVIK_FALLBACK_SERVER      fallback server          (port 7000)
//   ZAVIK_BANNER_SERVER        banner server            (port 8000)
//   ZAVIK_REGISTRATION_SERVER  registration server      (port 8000)
//   ZAVIK_TOPUP_SITE           self-service top-up site (an address)
#include <functional>
#include <string>

namespace zavik::service {

struct ServiceHosts {
  // Each is host:port.
  std::string checkserver = "check.zavik-vpn.net:8000";
  std::string fallbackserver = "backup.zavik-vpn.net:7000";
  std::string bannerserver = "www.zavik-vpn.net:8000";
  std::string registrationserver = "reg.zavik-vpn.net:8000";
  std::string topupsite = "http://pay.zavik-vpn.net/";

  // Built-in hosts with the overrides that getenv (the process environment,
  // given by the composition root) names; a null answer means no override.
  static ServiceHosts fromEnvironment(const std::function<const char*(const char*)>& getenv);
  // Every host pointing at one address (the demo service): "127.0.0.1:PORT".
  static ServiceHosts allAt(const std::string& hostport);
};

// host unchanged when it carries a port, else host + ":" + port.
std::string withPort(const std::string& host, int port);

}  // namespace zavik::service
