#pragma once
// The composition of the client: the program start with every subsystem's
// behaviour attached. Frontends and scenario tests build one of these over
// the platform of their choice.
#include <memory>

#include "app/application.h"
#include "service/hosts.h"

namespace zavik::catalogue {
class LineBrowser;
}

namespace zavik::app {

class Client {
 public:
  Client(platform::Platform& platform, service::ServiceHosts hosts);
  ~Client();

  bool start() { return app_.start(); }
  Application& app() { return app_; }
  Context& context() { return app_.context(); }
  const service::ServiceHosts& hosts() const { return hosts_; }

 private:
  StartHooks hooks();

  service::ServiceHosts hosts_;
  Application app_;
  std::unique_ptr<catalogue::LineBrowser> browser_;
};

}  // namespace zavik::app
