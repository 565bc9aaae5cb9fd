/*
 * Undoes, at start, every change the journal still holds and every route the table reports as the
 * client's own, then deletes left-over files. Journal records are walked in reverse order twice:
 * first processes only, then every other kind, and each is struck off after its one attempt,
 * whatever the outcome. Own routes are deleted between the two passes, before deleted default
 * routes are created again. Each attempt adds to undone or failed and logs one line; records
 * counts journal records only.
 */
#include "helper/start_recovery.h"

#include <sys/types.h>

#include <filesystem>
#include <vector>

#include "platform/posix/child_process.h"

namespace zavik::helper {
namespace {

constexpr std::string_view kLog = "recovery";
constexpr int kNotFound = 1168;
constexpr int kExists = 5010;

void emptyFolder(const std::string& dir, platform::Log& log) {
  if (dir.empty()) return;
  std::error_code ec;
  // The error_code overloads keep a failing folder or entry from throwing; a folder that cannot be
  // read gives no entries.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    // Only files (peer files, xl2tpd's config, pipe and pid file, logs):
    // the folder is the helper's own, nothing else is expected in it.
    if (e.is_directory(ec) && !e.is_symlink(ec)) continue;
    // A symbolic link to a folder is not skipped: is_directory follows it, is_symlink does not, so
    // the link itself is removed.
    if (std::filesystem::remove(e.path(), ec)) log.info(kLog, "left-over file removed: " + e.path().string());
  }
}

}  // namespace

StartRecovery recoverAtStart(UndoJournal& journal, platform::IpTables& tables, platform::AdapterDns& dns,
                             platform::DialUp& dialup, const LeftoverFolders& folders, platform::Log& log) {
  StartRecovery result;
  const auto live = journal.live();
  result.records = live.size();
  if (!live.empty())
    log.warning(kLog, "the helper's last run ended with " + std::to_string(live.size()) + " changes in force: undone now");
  auto outcome = [&](bool ok, const std::string& what) {
    ok ? ++result.undone : ++result.failed;
    log.write(ok ? platform::LogLevel::Info : platform::LogLevel::Error, kLog, (ok ? "" : "failed: ") + what);
  };
  // live is copied in reverse, so both passes go newest first.
  std::vector<std::pair<std::uint64_t, UndoRecord>> newestFirst(live.rbegin(), live.rend());
  // Processes first: their links (and the routes on them) go with them.
  for (const auto& [id, r] : newestFirst) {
    if (r.kind != UndoRecord::Kind::Process) continue;
    const auto end = platform::posix::endStartedProcess(
        {static_cast<pid_t>(r.pid), r.startTime, r.name}, 2000, folders.procDir);
    using platform::posix::EndOutcome;
    const char* how = end == EndOutcome::Ended    ? " ended"
                      : end == EndOutcome::Killed ? " killed"
                      : end == EndOutcome::Gone   ? " gone already"
                                                  : " gone (its pid names another process now, left alone)";
    // Every end outcome counts as undone, including the one that leaves a reused pid alone.
    outcome(true, r.name + " " + std::to_string(r.pid) + how);
    journal.strike(id);
  }
  const auto own = tables.ownRoutes();
  // deleted holds one code per row, read by the same index below; 0 or kNotFound counts as undone.
  const std::vector<int> deleted = tables.deleteRoutes(own.rows);  // one bulk call
  for (std::size_t i = 0; i < own.rows.size(); ++i) {
    const int rc = deleted[i];
    outcome(rc == 0 || rc == kNotFound, "left-over route of the client deleted");
  }
  for (const auto& [id, r] : newestFirst) {
    switch (r.kind) {
      case UndoRecord::Kind::Route: {
        // 0 or kExists counts as the route put back.
        const int rc = tables.createDescribedRoute(r.route, r.description);
        outcome(rc == 0 || rc == kExists, "default route put back (interface " + std::to_string(r.route.ifIndex) + ")");
        break;
      }
      case UndoRecord::Kind::Dns:
        // A link that went away (its pppd ended with the last run) took
        // its own settings with it (resolved's): nothing to put back.
        if (dns.settingsKey(r.adapter).empty())
          outcome(true, "DNS servers of " + r.adapter + ": its link is gone, and its settings with it");
        else
          outcome(dns.writeNameServer(r.adapter, r.servers),
                  "DNS servers of " + r.adapter + " put back: " + (r.servers.empty() ? "the machine's own" : r.servers));
        break;
      case UndoRecord::Kind::Entry: {
        const int rc = dialup.deleteEntry(platform::Phonebook::AllUsers, r.name);
        outcome(rc == 0 || rc == platform::kDialEntryNotFound, "phonebook entry " + r.name + " deleted");
        break;
      }
      case UndoRecord::Kind::Ipv6Block:
        outcome(tables.unblockIpv6() == 0, "IPv6 to the Internet unblocked");
        break;
      // Processes were ended and struck off in the first pass; continue skips the strike below.
      case UndoRecord::Kind::Process: continue;
    }
    journal.strike(id);
  }
  emptyFolder(folders.phonebook, log);
  emptyFolder(folders.run, log);
  return result;
}

}  // namespace zavik::helper
