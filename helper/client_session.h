#pragma once
// One connected client of the helper: its requests, checked and carried out
// on the machine's ports, and the ledger of what it changed and has not
// taken back. The ledger is what the client may undo (only routes the
// helper created for it, only the default routes it saved, only the DNS
// values it saved, only its own phonebook entries and dials), and what the
// helper undoes itself when the client goes away without doing so
// (undoAll): killed, crashed, logged out.
//
// Every change the helper makes that the kernel's table does not record by
// itself is written to the helper's undo journal before it is made, and
// struck off once it is undone, so a helper that dies is undone at its next
// start (recovery.h).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "helper/rate_limit.h"
#include "helper/request_rules.h"
#include "helper/undo_journal.h"
#include "platform/adapter_dns.h"
#include "platform/dialup.h"
#include "platform/ip_tables.h"
#include "platform/log.h"
#include "platform/posix/helper_protocol.h"

namespace zavik::helper {

// The machine as the helper changes it, and its clock (milliseconds, any
// origin): the view of the machine is read again after a second, the rate
// limit refills with it.
struct MachinePorts {
  platform::IpTables& tables;
  platform::AdapterDns& dns;
  platform::DialUp& dialup;
  UndoJournal& journal;
  platform::Log& log;
  std::function<std::int64_t()> nowMs;
};

// Who is asking, as the kernel said (SO_PEERCRED).
struct Peer {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::int32_t pid = 0;
  std::string describe() const;  // "uid 1000 pid 4242"
};

// Codes the refusals report through the ports' error paths.
inline constexpr std::int32_t kRefusedAccess = 5;         // routes, DNS: access denied
inline constexpr std::int32_t kRefusedParameter = 87;     // dial-up: an invalid parameter
inline constexpr std::int32_t kNotFound = 1168;           // a route that is not there

class ClientSession {
 public:
  ClientSession(MachinePorts ports, Peer peer);
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // Carries out one request, or refuses it (too much at once, or a value
  // the rules do not take); the reply says which.
  platform::posix::protocol::Reply handle(const platform::posix::protocol::Request& request);

  // Undoes what the client left: routes deleted, default routes put back,
  // DNS values written back, the IPv6 block taken away, entries deleted,
  // links hung up (waiting at most hangUpWaitMs, then killed). Each step is
  // logged.
  void undoAll(const std::string& why, int hangUpWaitMs = 1500);
  bool holdsChanges() const;
  const Peer& peer() const { return peer_; }

 private:
  using Reply = platform::posix::protocol::Reply;
  using Request = platform::posix::protocol::Request;
  using RouteKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;
  struct Saved {
    std::string value;
    std::uint64_t journalId = 0;
  };
  struct DeletedRoute {
    platform::RouteRecord route;  // as the helper read it
    std::string description;      // the system's own description of it
    std::uint64_t journalId = 0;
  };

  static RouteKey keyOf(const platform::RouteRecord& r) { return {r.destination, r.mask, r.nextHop, r.ifIndex}; }
  const MachineView& view(bool fresh);
  Reply createRoutes(const Request& request);
  Reply deleteRoutes(const Request& request);
  Reply ipv6(const Request& request);
  Reply readDns(const Request& request);
  Reply writeDns(const Request& request);
  Reply entryRequest(const Request& request);
  Reply dialRequest(const Request& request);
  std::string refuseWhy(const Request& request);
  bool ownsEntry(const std::string& name) const;
  bool ownsDial(platform::DialHandle handle) const { return dials_.contains(handle); }
  int deleteOwnEntry(const std::string& name);
  bool putBack(const DeletedRoute& saved);

  MachinePorts m_;
  Peer peer_;
  RateLimit rate_;
  MachineView view_;
  std::int64_t viewAtMs_ = 0;
  bool viewRead_ = false;
  std::map<RouteKey, platform::RouteRecord> ownRoutes_;  // created for the client
  std::vector<DeletedRoute> deletedRoutes_;              // the lock's, newest last
  std::vector<std::pair<std::string, Saved>> dns_;       // adapter and its value before, oldest first
  std::map<std::string, std::uint64_t> entries_;         // case-folded name -> journal id
  std::set<platform::DialHandle> dials_;
  std::optional<std::uint64_t> ipv6Block_;               // the block's journal id while the client holds it
};

}  // namespace zavik::helper
