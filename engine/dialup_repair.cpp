// Placeholder until the mode-2 repair lands: mode 2 dials as it is.
#include "engine/dialup_repair.h"

namespace zavik::engine {

bool DialUpRepair::prepareModeTwo() { return true; }
void DialUpRepair::restartrasservices() {}
void DialUpRepair::setprohibitipsec() {}
std::string DialUpRepair::getcmdline(std::uint32_t) { return {}; }
void DialUpRepair::rb_pptpClick() {}
void DialUpRepair::rb_lp2pClick() {}

}  // namespace zavik::engine
