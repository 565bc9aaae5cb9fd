#pragma once
// Mode selection and the repair of the dial-up service for mode 2 (L2TP
// without IPsec). The IPsec setting "ProhibitIpSec" under the dial-up
// service's parameters takes effect only once the service restarts, so the
// first mode-2 dial on a machine writes it and restarts the services: it
// ends the shared service host process they run in and starts six services
// again, pausing between them while the window keeps processing messages.
#include <cstdint>
#include <string>

#include "session/context.h"

namespace zavik::engine {

class DialUpRepair {
 public:
  explicit DialUpRepair(Context& ctx) : ctx_(ctx) {}

  // The mode-2 prerequisite of a connect. True: go on with the dial. False:
  // the attempt must end (the user has been told; the caller disconnects).
  bool prepareModeTwo();
  // Writes "ProhibitIpSec" and restarts the dial-up services; returns after
  // about 16 s when it found the service host, at once otherwise.
  void restartrasservices();
  void setprohibitipsec();
  // Another process's command line; empty when it cannot be read.
  std::string getcmdline(std::uint32_t pid);

  // The mode buttons' label handlers.
  void rb_pptpClick();
  void rb_lp2pClick();

 private:
  Context& ctx_;
};

}  // namespace zavik::engine
