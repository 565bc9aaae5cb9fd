#pragma once
// Start-up recovery: undoes what a run of the client that died before its
// teardown (a crash, a kill) left on the machine, before anything else
// touches the tables. The undo journal's entries are replayed newest first,
// each record through the ports: the client's routes deleted, the machine's
// deleted default routes created again as they were, the adapters' DNS
// values written back. Then the routes the table itself knows as the
// client's (IpTables::ownRoutes) are deleted too. With the dial-up port, a
// link the dead run dialled is hung up and its phonebook entry deleted. A route already gone, or
// already back, counts as undone. Every step is logged; an entry is struck
// off once it was tried, so a step the machine keeps refusing is not
// retried forever.
#include <cstddef>

#include "platform/adapter_dns.h"
#include "platform/dialup.h"
#include "platform/ip_tables.h"
#include "platform/journal.h"
#include "platform/log.h"

namespace zavik::steering {

struct RecoveryResult {
  std::size_t entries = 0;  // journal entries found
  std::size_t undone = 0;   // records and own routes undone
  std::size_t failed = 0;   // records and own routes the machine refused
};

RecoveryResult recoverLeftovers(platform::Journal& journal, platform::IpTables& tables, platform::AdapterDns& dns,
                                platform::Log& log, platform::DialUp* dialup = nullptr);

}  // namespace zavik::steering
