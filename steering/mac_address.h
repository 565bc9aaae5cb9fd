#pragma once
// The physical address the registration reports for the machine: that of
// the adapter which carries the default route, found through the text rows
// as the rest of the client reads the system tables.
#include <string>

#include "platform/ip_tables.h"

namespace zavik::steering {

// The next hop of the first route row (the route table is ordered by
// destination, so a default route comes first), then the first adapter
// detail row whose first gateway is that next hop: its physical address
// ("XX-XX-XX-XX-XX-XX", upper-case hexadecimal), blanks removed. Empty when
// no adapter matches, and when the first row names no gateway at all (no
// route, an unreadable table, a next hop of 0.0.0.0): every adapter without
// a gateway would match that, and its address is not the default route's.
std::string getmacaddr(platform::IpTables& tables);

}  // namespace zavik::steering
