#pragma once
// What zavik-helper does at its start, before it takes a client: it undoes
// what its last life left on the machine (killed, crashed, the machine
// lost power). From its own journal, newest first: the pppd and xl2tpd it
// had started are ended (each only if its pid still names a process of the
// recorded start time), the default routes it had deleted are put back with
// every field, the DNS values it had replaced are written back, its IPv6
// block is taken away, the phonebook entries it had written are deleted. Then every route carrying
// the client's route protocol is deleted (the routes it had created), and
// the phonebook and run folders are emptied: no client has anything there
// before it connects. Each record is struck off once tried, so a step the
// machine keeps refusing is not tried forever; every step is logged.
#include <cstddef>
#include <string>

#include "helper/undo_journal.h"
#include "platform/adapter_dns.h"
#include "platform/dialup.h"
#include "platform/ip_tables.h"
#include "platform/log.h"

namespace zavik::helper {

struct StartRecovery {
  std::size_t records = 0;  // journal records found
  std::size_t undone = 0;   // records and own routes undone
  std::size_t failed = 0;   // those the machine refused
};

struct LeftoverFolders {
  std::string phonebook;  // every file in it goes
  std::string run;        // every file in it goes
  std::string procDir = "/proc";
};

StartRecovery recoverAtStart(UndoJournal& journal, platform::IpTables& tables, platform::AdapterDns& dns,
                             platform::DialUp& dialup, const LeftoverFolders& folders, platform::Log& log);

}  // namespace zavik::helper
