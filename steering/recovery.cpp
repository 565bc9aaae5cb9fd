/*
 * Undoes what a dead run left behind by replaying the undo journal newest first, then deleting any
 * routes the table still lists as the client's own. recoverLeftovers parses each entry into undo
 * records and hands them to a Replay, which turns each record into a port call. Every outcome is
 * logged and counted in the caller's RecoveryResult, and each entry is struck off after its
 * replay.
 */
#include "steering/recovery.h"

#include <utility>

#include "steering/table_rows.h"
#include "steering/undo_record.h"

namespace zavik::steering {

namespace {

constexpr std::string_view kSubsystem = "recovery";
// The system's codes for "no such route" and "the route exists already".
constexpr int kNotFound = 1168;
constexpr int kAlreadyExists = 5010;

std::string describe(const platform::RouteRecord& r) {
  return delallspace(rowaddress(r.destination)) + "/" + delallspace(rowaddress(r.mask)) + " via " +
         delallspace(rowaddress(r.nextHop)) + " interface " + std::to_string(r.ifIndex);
}

// Holds the ports and the result, so both run overloads share them and the counts add up across
// all entries.
struct Replay {
  platform::IpTables& tables;
  platform::AdapterDns& dns;
  platform::Log& log;
  platform::DialUp* dialup;
  RecoveryResult& result;

  void outcome(bool ok, const std::string& what) {
    if (ok) {
      ++result.undone;
      log.info(kSubsystem, what);
    } else {
      ++result.failed;
      log.error(kSubsystem, "failed: " + what);
    }
  }

  // Deletes routes in one bulk call; each one's outcome logged.
  void deleteRoutes(const std::vector<platform::RouteRecord>& routes, const std::string& what) {
    const std::vector<int> errors = tables.deleteRoutes(routes);
    // The bulk call's codes are read as one per route, in order; a route already missing counts as
    // undone.
    for (std::size_t i = 0; i < routes.size(); ++i)
      outcome(errors[i] == 0 || errors[i] == kNotFound, what + describe(routes[i]));
  }

  // Replays one entry's records, newest first; a run of route deletions
  // (the thousands of routes of one change) goes as one bulk call.
  void run(const std::vector<UndoRecord>& records) {
    std::vector<platform::RouteRecord> routes;
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
      if (r->kind == UndoRecord::Kind::DeleteRoute) {
        routes.push_back(r->route);
        continue;
      }
      // A record that is not a deletion first flushes the buffered deletions, which keeps the
      // order newest first: records [del A, del B, create C, del D] go as delete {D}, create C,
      // delete {B, A}. std::exchange leaves the buffer empty for the next run.
      if (!routes.empty()) deleteRoutes(std::exchange(routes, {}), "route deleted: ");
      run(*r);
    }
    if (!routes.empty()) deleteRoutes(routes, "route deleted: ");
  }

  void run(const UndoRecord& record) {
    switch (record.kind) {
      case UndoRecord::Kind::DeleteRoute:
        deleteRoutes({record.route}, "route deleted: ");
        break;
      case UndoRecord::Kind::CreateRoute: {
        const int error = tables.createDescribedRoute(record.route, record.description);
        outcome(error == 0 || error == kAlreadyExists, "route put back: " + describe(record.route));
        break;
      }
      case UndoRecord::Kind::SetNameServer: {
        // A stored settings key that no longer matches the adapter's means its settings went with
        // their link, so nothing is written and the step counts as undone.
        if (!record.settings.empty() && dns.settingsKey(record.adapter) != record.settings) {
          outcome(true, "DNS settings of " + record.adapter + " gone with their link: nothing to put back");
          break;
        }
        // The value is left alone only when the record kept what was written and the adapter now
        // reads otherwise; an adapter that cannot be read falls through to the write.
        if (const auto now = record.written ? dns.read(record.adapter) : std::nullopt;
            now && now->nameServer != *record.written) {
          outcome(true, "DNS servers of " + record.adapter + " left as another program set them: " + now->nameServer);
          break;
        }
        outcome(dns.writeNameServer(record.adapter, record.value),
                "DNS servers of " + record.adapter + " put back: " +
                    (record.value.empty() ? std::string("the machine's own") : record.value));
        break;
      }
      case UndoRecord::Kind::UnblockIpv6:
        outcome(tables.unblockIpv6() == 0, "IPv6 to the Internet unblocked");
        break;
      case UndoRecord::Kind::HangUpLink: {
        // Without the dial-up port the record is skipped and counted neither way.
        if (!dialup) break;
        // Every link still listed under the entry's name goes (a bounded
        // number of rounds: a link that will not go is reported, not waited on).
        bool down = true;
        for (int round = 0; round < 4; ++round) {
          const auto active = dialup->activeConnection();
          if (!active || active->entryName != record.entry) break;
          down = dialup->hangUp(active->handle, 3000, false) == 0;
          if (!down) break;
        }
        outcome(down, "link of entry " + record.entry + " hung up");
        break;
      }
      case UndoRecord::Kind::DeleteEntry: {
        if (!dialup) break;
        const int error = dialup->deleteEntry(platform::Phonebook::AllUsers, record.entry);
        outcome(error == 0 || error == platform::kDialEntryNotFound, "phonebook entry " + record.entry + " deleted");
        break;
      }
    }
  }
};

}  // namespace

RecoveryResult recoverLeftovers(platform::Journal& journal, platform::IpTables& tables, platform::AdapterDns& dns,
                                platform::Log& log, platform::DialUp* dialup) {
  RecoveryResult result;
  Replay replay{tables, dns, log, dialup, result};
  const std::vector<platform::JournalEntry> entries = journal.entries();
  result.entries = entries.size();
  if (!entries.empty())
    log.warning(kSubsystem, "the last run ended without its teardown: " + std::to_string(entries.size()) +
                                " changes to undo");
  // Entries are replayed in the reverse of the journal's order.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (const auto records = parseUndoRecords(it->text)) {
      replay.run(*records);
    } else {
      ++result.failed;
      log.error(kSubsystem, "a journal entry does not parse; skipped");
    }
    // The entry is struck off even after a parse failure or refused steps, so the next start does
    // not retry it.
    if (!journal.strike(it->id)) log.warning(kSubsystem, "could not strike a journal entry off");
  }
  const auto own = tables.ownRoutes();
  // This deletes routes the table lists as the client's that no journal record covered; an
  // unreadable or empty list adds nothing.
  if (own.ok() && !own.rows.empty()) replay.deleteRoutes(own.rows, "left-over route deleted: ");
  return result;
}

}  // namespace zavik::steering
