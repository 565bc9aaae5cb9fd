/*
 * Serves one client's requests to the helper. handle applies the rate limit, answers Hello itself
 * and passes the rest to a handler per area. Each handler checks the request against what the
 * session owns and against a cached view of the machine's addresses, default gateways and the
 * client's links. A change's undo record goes to the journal before the change is made. The
 * session keeps what it changed, with the journal ids, and a change that fails or is taken back
 * strikes its record. undoAll reverts everything held when the client goes away; whatever cannot
 * be reverted stays in the journal.
 */
#include "helper/client_session.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/posix/netlink_ip_tables.h"

namespace zavik::helper {

namespace protocol = platform::posix::protocol;
using platform::RouteRecord;
using protocol::Op;

namespace {

constexpr std::string_view kLog = "helper";
// The answer when the route is already there; a put-back counts it as done.
constexpr int kRouteExists = 5010;
// How long view() serves a view from its cache.
constexpr std::int64_t kViewMaxAgeMs = 1000;
constexpr int kMaxHangUpWaitMs = 10000;

std::string fold(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string describe(const RouteRecord& r) {
  std::uint32_t bits = 0;
  // Counts set bits by clearing the lowest one each turn: a mask with 24 bits set gives "/24".
  for (std::uint32_t m = r.mask; m; m &= m - 1) ++bits;
  return dotted(r.destination) + "/" + std::to_string(bits) + " via " + dotted(r.nextHop) + " interface " +
         std::to_string(r.ifIndex);
}

// A route at or above the machine protocol base is treated as the machine's; any other route is
// treated as a client's.
bool isMachineRoute(const RouteRecord& r) { return r.protocol >= platform::posix::kMachineProtocolBase; }
bool isDefaultRoute(const RouteRecord& r) { return r.destination == 0 && r.mask == 0; }

// These ops change the machine or a link; the rate limiter is told which requests are costly.
bool costly(Op op) {
  switch (op) {
    case Op::WriteDns:
    case Op::WriteEntry:
    case Op::StoreCredentials:
    case Op::DeleteEntry:
    case Op::Dial:
    case Op::HangUp:
    case Op::BlockIpv6:
    case Op::UnblockIpv6: return true;
    default: return false;
  }
}

}  // namespace

// For example "uid 1000 pid 4242".
std::string Peer::describe() const { return "uid " + std::to_string(uid) + " pid " + std::to_string(pid); }

ClientSession::ClientSession(MachinePorts ports, Peer peer) : m_(std::move(ports)), peer_(peer) {}

// undoAll returns at once when this is false.
bool ClientSession::holdsChanges() const {
  return !ownRoutes_.empty() || !deletedRoutes_.empty() || !dns_.empty() || !entries_.empty() || !dials_.empty() ||
         ipv6Block_;
}

const MachineView& ClientSession::view(bool fresh) {
  const std::int64_t now = m_.nowMs();
  // A view read at 5000 ms is served again up to 5999 ms; at 6000 ms, or when fresh is asked, it
  // is read again. Setting viewRead_ to false forces the next call to read.
  if (viewRead_ && !fresh && now - viewAtMs_ < kViewMaxAgeMs) return view_;
  viewRead_ = true;
  viewAtMs_ = now;
  MachineView v;
  const auto addresses = m_.tables.addresses();
  for (const auto& a : addresses.rows) v.ownAddresses.push_back(a.address);
  for (const auto& r : m_.tables.routes().rows)
    if (isDefaultRoute(r)) v.localGateways.push_back({r.nextHop, r.ifIndex});
  // Default routes the lock took away still count as gateways, so their adapter stays the local
  // one while they are gone.
  for (const auto& saved : deletedRoutes_) v.localGateways.push_back({saved.route.nextHop, saved.route.ifIndex});
  for (platform::DialHandle h : dials_) {
    const auto address = m_.dialup.clientAddress(h);
    if (!address) continue;
    // A link is the interface that carries the address a dial of this client was given; a dial
    // with no address yet adds none.
    for (const auto& a : addresses.rows)
      if (a.address == *address) v.links.push_back({a.ifIndex, a.address});
  }
  // The reference returned is view_, which the next reading call replaces.
  view_ = std::move(v);
  return view_;
}

// ---- Requests ----

std::string ClientSession::refuseWhy(const Request& q) {
  // Each route adds one unit of work: a request with 3 routes costs 4.
  const std::uint64_t work = 1 + q.routes.size();
  if (!rate_.admit(work, costly(q.op), m_.nowMs())) return "too many requests: the client is over its rate limit";
  return {};
}

protocol::Reply ClientSession::handle(const Request& q) {
  if (std::string why = refuseWhy(q); !why.empty()) {
    // Route, DNS and IPv6 requests are refused with the access code.
    const std::int32_t code = q.op == Op::CreateRoutes || q.op == Op::DeleteRoutes || q.op == Op::WriteDns ||
                                      q.op == Op::BlockIpv6 || q.op == Op::UnblockIpv6
                                  ? kRefusedAccess
                                  : 633;  // dial-up: the device is busy
    return protocol::refusal(q, code, why);
  }
  switch (q.op) {
    case Op::Hello: {
      Reply a;
      a.op = q.op;
      a.id = q.id;
      a.version = protocol::kVersion;
      a.callerUid = peer_.uid;
      // The helper's effective uid is sent beside the caller's uid, as the session's peer holds
      // it.
      a.helperUid = static_cast<std::uint32_t>(::geteuid());
      return a;
    }
    case Op::CreateRoutes: return createRoutes(q);
    case Op::DeleteRoutes: return deleteRoutes(q);
    case Op::BlockIpv6:
    case Op::UnblockIpv6: return ipv6(q);
    case Op::ReadDns:
    case Op::DnsSettings: return readDns(q);
    case Op::WriteDns: return writeDns(q);
    case Op::WriteEntry:
    case Op::StoreCredentials:
    case Op::LoadDialParams:
    case Op::ValidateName:
    case Op::ReadEntry:
    case Op::DeleteEntry: return entryRequest(q);
    // Every other op, known or not, goes to dialRequest, which refuses those it does not serve.
    default: return dialRequest(q);
  }
}

// ---- Routes ----

protocol::Reply ClientSession::createRoutes(const Request& q) {
  // Every route is judged before any is made: a request is taken whole or not at all.
  std::vector<RouteRecord> wanted;
  // Runs parallel to wanted: the saved copy a machine route comes from, or null for a client's
  // route.
  std::vector<const DeletedRoute*> putBacks;
  for (std::size_t i = 0; i < q.routes.size(); ++i) {
    RouteRecord r = q.routes[i];
    const std::string at = q.routes.size() > 1 ? " (route " + std::to_string(i + 1) + ")" : "";
    if (isMachineRoute(r)) {
      // A machine route comes back only from the helper's own saved copy.
      const auto saved = std::find_if(deletedRoutes_.begin(), deletedRoutes_.end(),
                                      [&](const DeletedRoute& d) { return keyOf(d.route) == keyOf(r); });
      if (saved == deletedRoutes_.end())
        return protocol::refusal(q, kRefusedAccess,
                                 "route " + describe(r) + at + ": a machine route the helper did not take away");
      putBacks.push_back(&*saved);
      wanted.push_back(saved->route);
      continue;
    }
    putBacks.push_back(nullptr);
    r.protocol = platform::posix::kOwnRecordProtocol;  // the client's protocol, whatever was asked
    std::string why = whyNotCreate(r, view(false));
    // The cached view is tried first; only a refusal pays for a fresh read.
    if (!why.empty()) why = whyNotCreate(r, view(true));  // a link or gateway that just came up
    // One refused route refuses the whole request: with three routes and the second refused, none
    // is made.
    if (!why.empty()) return protocol::refusal(q, kRefusedAccess, "route " + describe(r) + at + ": " + why);
    wanted.push_back(r);
  }
  Reply a;
  a.op = q.op;
  a.id = q.id;
  a.results.assign(wanted.size(), 0);
  // The default routes come back from the helper's copies one by one; the
  // client's own routes go to the system in one bulk call.
  std::vector<std::uint64_t> putBackIds;
  std::vector<RouteRecord> own;
  std::vector<std::size_t> ownAt;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (!putBacks[i]) {
      own.push_back(wanted[i]);
      ownAt.push_back(i);
      continue;
    }
    // Each put-back goes singly with its saved description; kRouteExists counts as done as well as
    // 0, since the route is there either way.
    const int rc = m_.tables.createDescribedRoute(putBacks[i]->route, putBacks[i]->description);
    a.results[i] = rc;
    if (rc == 0 || rc == kRouteExists) putBackIds.push_back(putBacks[i]->journalId);
  }
  // created is indexed like own, and ownAt maps each result back to its place in the request.
  const std::vector<int> created = m_.tables.createRoutes(own);
  for (std::size_t k = 0; k < own.size(); ++k) {
    const int rc = created[k];
    a.results[ownAt[k]] = rc;
    // Only routes the system made are recorded as the client's; deleteRoutes and undoAll touch
    // only those.
    if (rc == 0) ownRoutes_[keyOf(own[k])] = own[k];
  }
  if (!putBackIds.empty()) {
    m_.journal.strikeAll(putBackIds);
    // Erased only now: putBacks holds pointers into deletedRoutes_, and erasing would move its
    // elements.
    std::erase_if(deletedRoutes_, [&](const DeletedRoute& d) {
      return std::find(putBackIds.begin(), putBackIds.end(), d.journalId) != putBackIds.end();
    });
    // The view's gateways included these saved routes, so it is read again.
    viewRead_ = false;
  }
  return a;
}

protocol::Reply ClientSession::deleteRoutes(const Request& q) {
  // Judged whole first: only the client's own routes, and the machine's
  // default routes (the local-network lock).
  for (std::size_t i = 0; i < q.routes.size(); ++i) {
    const RouteRecord& r = q.routes[i];
    // Every route is checked before any is touched.
    if (isMachineRoute(r) && !isDefaultRoute(r))
      return protocol::refusal(q, kRefusedAccess,
                               "route " + describe(r) + ": of the machine's routes only the default routes may be "
                               "deleted (the local-network lock)");
  }
  Reply a;
  a.op = q.op;
  a.id = q.id;
  // Routes skipped below keep kNotFound.
  a.results.assign(q.routes.size(), kNotFound);
  // What goes to the system, in the request's order: the client's own
  // routes as the helper made them, and the lock's default routes as the
  // helper reads them itself (each kept in the journal, every field, first).
  std::vector<RouteRecord> doomed;
  std::vector<std::size_t> doomedAt;
  std::vector<UndoRecord> records;
  std::vector<std::size_t> recordOf;  // index into doomed of each record's route
  std::optional<platform::TableRead<RouteRecord>> table;
  for (std::size_t i = 0; i < q.routes.size(); ++i) {
    const RouteRecord& r = q.routes[i];
    if (!isMachineRoute(r)) {
      const auto own = ownRoutes_.find(keyOf(r));
      if (own == ownRoutes_.end()) {
        // Not one the helper made for this client: never deleted. Gone
        // already reads the same to the client.
        m_.log.warning(kLog, peer_.describe() + ": route " + describe(r) + " is not the client's; left alone");
        continue;
      }
      // The route the helper recorded is deleted, with its own fields, not the request's copy.
      doomed.push_back(own->second);
      doomedAt.push_back(i);
      continue;
    }
    // The table is read at most once, and only when the request names a machine route.
    if (!table) table = m_.tables.routes();
    const auto found = std::find_if(table->rows.begin(), table->rows.end(), [&](const RouteRecord& t) {
      // The protocol must match as well as the key.
      return isDefaultRoute(t) && keyOf(t) == keyOf(r) && t.protocol == r.protocol;
    });
    // A default route not in the table is skipped and answers kNotFound.
    if (found == table->rows.end()) continue;
    UndoRecord record;
    record.kind = UndoRecord::Kind::Route;
    record.route = *found;
    record.description = m_.tables.describeRoute(*found);
    records.push_back(std::move(record));
    // recordOf rises with the records, so the loop below can match them in one pass.
    recordOf.push_back(doomed.size());
    doomed.push_back(*found);
    doomedAt.push_back(i);
  }
  // The lock's records with one sync; without them its routes stay.
  std::optional<std::vector<std::uint64_t>> ids = m_.journal.addAll(records);
  if (!ids) {
    // Walked from the last record back, so each erase leaves the indexes still to come valid;
    // those routes stay, with the answer set here.
    for (std::size_t k = recordOf.size(); k-- > 0;) {
      m_.log.error(kLog, "the journal cannot be written: the default route " + describe(doomed[recordOf[k]]) +
                             " stays");
      a.results[doomedAt[recordOf[k]]] = 31;
      doomed.erase(doomed.begin() + static_cast<std::ptrdiff_t>(recordOf[k]));
      doomedAt.erase(doomedAt.begin() + static_cast<std::ptrdiff_t>(recordOf[k]));
    }
    // With recordOf empty, the loop below never reads ids, which is empty on this path.
    recordOf.clear();
  }
  const std::vector<int> deleted = m_.tables.deleteRoutes(doomed);
  std::vector<std::uint64_t> failedIds;
  std::size_t nextRecord = 0;
  for (std::size_t k = 0; k < doomed.size(); ++k) {
    const int rc = deleted[k];
    a.results[doomedAt[k]] = rc;
    // This route is one of the lock's default routes, so it has an undo record.
    if (nextRecord < recordOf.size() && recordOf[nextRecord] == k) {
      const std::size_t record = nextRecord++;
      if (rc == 0) {
        // Kept with its description and journal id so createRoutes or undoAll can make it again.
        deletedRoutes_.push_back({doomed[k], records[record].description, (*ids)[record]});
        m_.log.info(kLog, peer_.describe() + ": default route " + describe(doomed[k]) + " deleted (kept to put back)");
      } else {
        // The route was not deleted, so its undo record is struck.
        failedIds.push_back((*ids)[record]);
      }
    } else if (rc == 0 || rc == kNotFound) {
      // An own route that is already gone counts as deleted and is forgotten.
      ownRoutes_.erase(keyOf(doomed[k]));
    }
  }
  if (!failedIds.empty()) m_.journal.strikeAll(failedIds);
  return a;
}

// ---- IPv6 ----

// The block is recorded before it is made; only the client that holds it
// takes it away (another's request finds nothing to take: 0).
protocol::Reply ClientSession::ipv6(const Request& q) {
  Reply a;
  a.op = q.op;
  a.id = q.id;
  if (q.op == Op::BlockIpv6) {
    // A second block by the same client answers 0 without a second record.
    if (ipv6Block_) return a;
    UndoRecord record;
    record.kind = UndoRecord::Kind::Ipv6Block;
    const auto id = m_.journal.add(record);
    if (!id) return protocol::refusal(q, kRefusedAccess, "the helper's journal cannot be written");
    // If the block fails, its record is struck and the code goes back to the client.
    a.code = m_.tables.blockIpv6();
    if (a.code == 0)
      ipv6Block_ = id;
    else
      m_.journal.strike(*id);
    return a;
  }
  // A client without a block of its own gets 0 and nothing is changed.
  if (!ipv6Block_) return a;
  a.code = m_.tables.unblockIpv6();
  // A failed unblock keeps both the block and its record, so undoAll tries again.
  if (a.code == 0) m_.journal.strike(*std::exchange(ipv6Block_, std::nullopt));
  return a;
}

// ---- DNS ----

protocol::Reply ClientSession::readDns(const Request& q) {
  Reply a;
  a.op = q.op;
  a.id = q.id;
  // Without an adapter, only the lookups-by-link answer is given; with one, the name is checked
  // first.
  if (q.op == Op::DnsSettings && q.adapter.empty()) {
    a.found = m_.dns.routesLookupsByLink();
    return a;
  }
  if (std::string why = whyNotAdapterName(q.adapter); !why.empty()) return protocol::refusal(q, kRefusedAccess, why);
  if (q.op == Op::DnsSettings) {
    a.found = m_.dns.routesLookupsByLink();
    a.settingsKey = m_.dns.settingsKey(q.adapter);
    return a;
  }
  // found stays false when the servers cannot be read.
  if (const auto servers = m_.dns.read(q.adapter)) {
    a.found = true;
    a.nameServer = servers->nameServer;
    a.dhcpNameServer = servers->dhcpNameServer;
  }
  return a;
}

protocol::Reply ClientSession::writeDns(const Request& q) {
  if (std::string why = whyNotAdapterName(q.adapter); !why.empty()) return protocol::refusal(q, kRefusedAccess, why);
  if (std::string why = whyNotDnsServers(q.servers); !why.empty()) return protocol::refusal(q, kRefusedAccess, why);
  // The helper chooses the adapters: the local one (owning a default
  // route's gateway, now or before the lock) and the client's links.
  std::optional<std::uint32_t> ifIndex;
  // The last adapter with that name sets ifIndex; no match leaves it empty, and the request is
  // refused below.
  for (const auto& adapter : m_.tables.adapters().rows)
    if (adapter.name == q.adapter) ifIndex = adapter.ifIndex;
  auto allowed = [&](const MachineView& v) {
    if (!ifIndex) return false;
    for (const auto& g : v.localGateways)
      if (g.ifIndex == *ifIndex) return true;
    for (const auto& l : v.links)
      if (l.ifIndex == *ifIndex) return true;
    return false;
  };
  // A fresh view is read only when the cached one refuses.
  if (!allowed(view(false)) && !allowed(view(true)))
    return protocol::refusal(q, kRefusedAccess,
                             "adapter " + q.adapter + " is neither the local adapter nor one of the client's links");
  Reply a;
  a.op = q.op;
  a.id = q.id;
  const auto saved = std::find_if(dns_.begin(), dns_.end(), [&](const auto& d) { return d.first == q.adapter; });
  // For an adapter this client has already written, the first original is kept; writing that
  // original back counts as taking the change back and drops the record.
  if (saved != dns_.end()) {
    const bool restore = q.servers == saved->second.value;
    a.code = m_.dns.writeNameServer(q.adapter, q.servers) ? 0 : 1;
    if (restore && a.code == 0) {
      m_.journal.strike(saved->second.journalId);
      dns_.erase(saved);
    }
    return a;
  }
  // The value before is the helper's own reading: that is what comes back.
  const auto before = m_.dns.read(q.adapter);
  if (!before)
    return protocol::refusal(q, kRefusedAccess,
                             "the DNS servers of " + q.adapter + " cannot be read, so they could not be put back");
  UndoRecord record;
  record.kind = UndoRecord::Kind::Dns;
  record.adapter = q.adapter;
  record.servers = before->nameServer;
  const auto id = m_.journal.add(record);
  if (!id) return protocol::refusal(q, kRefusedAccess, "the helper's journal cannot be written");
  if (m_.dns.writeNameServer(q.adapter, q.servers)) {
    // dns_ keeps write order, which undoAll walks backwards.
    dns_.push_back({q.adapter, {before->nameServer, *id}});
  } else {
    m_.journal.strike(*id);
    a.code = 1;
  }
  return a;
}

// ---- Phonebook entries ----

bool ClientSession::ownsEntry(const std::string& name) const { return entries_.contains(fold(name)); }

int ClientSession::deleteOwnEntry(const std::string& name) {
  const int rc = m_.dialup.deleteEntry(platform::Phonebook::AllUsers, name);
  // An entry that is already gone is forgotten too, so its record does not linger.
  if (rc == 0 || rc == platform::kDialEntryNotFound) {
    const auto it = entries_.find(fold(name));
    if (it != entries_.end()) {
      m_.journal.strike(it->second);
      entries_.erase(it);
    }
  }
  return rc;
}

protocol::Reply ClientSession::entryRequest(const Request& q) {
  using platform::Phonebook;
  Reply a;
  a.op = q.op;
  a.id = q.id;
  if (std::string why = whyNotEntryName(q.name); !why.empty()) {
    // A write under such a name is refused; for the rest a name the rules
    // do not take is no entry of the client's, as the port answers it (the
    // engine asks about an empty name before its first connect).
    if (q.op == Op::WriteEntry) return protocol::refusal(q, platform::kDialInvalidName, why);
    a.code = q.op == Op::ValidateName ? platform::kDialInvalidName : platform::kDialEntryNotFound;
    return a;
  }
  const bool own = ownsEntry(q.name);
  // Another's entry reads as absent; only writing and validating may name an entry the client does
  // not own.
  if (!own && q.op != Op::WriteEntry && q.op != Op::ValidateName) {
    a.code = platform::kDialEntryNotFound;
    return a;
  }
  switch (q.op) {
    case Op::WriteEntry: {
      if (std::string why = whyNotEntry(q.entry); !why.empty()) return protocol::refusal(q, kRefusedParameter, why);
      if (!own) {
        // A new name already in the phonebook is someone else's, and the write is refused.
        if (m_.dialup.validateName(Phonebook::AllUsers, q.name) == platform::kDialAlreadyExists)
          return protocol::refusal(q, platform::kDialAlreadyExists, "an entry of that name is not the client's");
        UndoRecord record;
        record.kind = UndoRecord::Kind::Entry;
        record.name = q.name;
        const auto id = m_.journal.add(record);
        // The record is made before the write, so the entry never exists without a record of it.
        if (!id) return protocol::refusal(q, 624, "the helper's journal cannot be written");
        entries_[fold(q.name)] = *id;
      }
      a.code = m_.dialup.writeEntry(Phonebook::AllUsers, q.name, q.entry);
      // A failed first write removes whatever was made, and the record with it; a failed rewrite
      // of an own entry keeps both.
      if (a.code != 0 && !own) deleteOwnEntry(q.name);
      return a;
    }
    case Op::StoreCredentials:
      if (std::string why = whyNotCredentials(q.userName, q.password); !why.empty())
        return protocol::refusal(q, kRefusedParameter, why);
      a.code = m_.dialup.storeCredentials(Phonebook::AllUsers, q.name, {q.userName, q.password});
      return a;
    case Op::LoadDialParams: {
      platform::DialParams params;
      a.code = m_.dialup.loadDialParams(Phonebook::AllUsers, q.name, params);
      a.name = params.entryName;
      a.userName = params.userName;
      a.password = params.password;
      return a;
    }
    case Op::ValidateName:
      // An owned name answers already-exists without asking the port.
      a.code = own ? platform::kDialAlreadyExists : m_.dialup.validateName(Phonebook::AllUsers, q.name);
      return a;
    case Op::ReadEntry: a.code = m_.dialup.readEntry(Phonebook::AllUsers, q.name, a.entry); return a;
    case Op::DeleteEntry: a.code = deleteOwnEntry(q.name); return a;
    default: return a;
  }
}

// ---- Dials and links ----

protocol::Reply ClientSession::dialRequest(const Request& q) {
  Reply a;
  a.op = q.op;
  a.id = q.id;
  auto& dialup = m_.dialup;
  switch (q.op) {
    case Op::Dial: {
      // Another's entry, or a name the rules refuse, reads as not found.
      if (!whyNotEntryName(q.name).empty() || !ownsEntry(q.name)) {
        a.code = platform::kDialEntryNotFound;
        return a;
      }
      if (std::string why = whyNotCredentials(q.userName, q.password); !why.empty())
        return protocol::refusal(q, kRefusedParameter, why);
      const auto start = dialup.dial(platform::Phonebook::AllUsers, {q.name, q.userName, q.password});
      a.code = start.error;
      a.handle = start.handle;
      // Only a dial that started is kept; every later request's handle is checked against dials_.
      if (start.ok()) dials_.insert(start.handle);
      return a;
    }
    case Op::QueryState:
      // Another's handle reads as an unknown one.
      a.state = dialup.queryState(ownsDial(q.handle) ? q.handle : 0);
      return a;
    case Op::HangUp:
      if (!ownsDial(q.handle)) {
        a.code = platform::kDialInvalidHandle;
        return a;
      }
      // The wait is clamped: 60000 ms becomes 10000, and -5 becomes 0.
      a.code = dialup.hangUp(q.handle, std::clamp(q.waitMs, 0, kMaxHangUpWaitMs), q.reportState);
      // Any other answer, failure included, forgets the handle.
      if (a.code != platform::kDialInvalidHandle) dials_.erase(q.handle);
      // The link's address may be gone, so the next view is read again.
      viewRead_ = false;
      return a;
    case Op::ActiveConnection:
      // Only this client's active connection is reported; another's leaves found false.
      if (const auto active = dialup.activeConnection(); active && ownsDial(active->handle)) {
        a.found = true;
        a.handle = active->handle;
        a.name = active->entryName;
      }
      return a;
    case Op::ClientAddress:
      if (ownsDial(q.handle))
        if (const auto address = dialup.clientAddress(q.handle)) {
          a.found = true;
          a.address = *address;
        }
      return a;
    case Op::Traffic:
      if (ownsDial(q.handle)) a.traffic = dialup.traffic(q.handle);
      return a;
    case Op::ResetTraffic:
      if (ownsDial(q.handle)) dialup.resetTraffic(q.handle);
      return a;
    default: return protocol::refusal(q, kRefusedParameter, "not a request");
  }
}

// ---- The client went away ----

bool ClientSession::putBack(const DeletedRoute& saved) {
  const int rc = m_.tables.createDescribedRoute(saved.route, saved.description);
  // kRouteExists counts as put back, since the route is there.
  const bool ok = rc == 0 || rc == kRouteExists;
  if (ok) m_.journal.strike(saved.journalId);
  return ok;
}

void ClientSession::undoAll(const std::string& why, int hangUpWaitMs) {
  if (!holdsChanges()) return;
  const std::string who = peer_.describe();
  m_.log.warning(kLog, who + " " + why + " without taking back its changes: the helper undoes them");
  std::size_t failed = 0;
  std::size_t deleted = 0;
  std::vector<RouteRecord> own;
  // Own routes go in one bulk call, in the reverse of ownRoutes_ order; a route already gone
  // (kNotFound) counts as deleted.
  for (auto it = ownRoutes_.rbegin(); it != ownRoutes_.rend(); ++it) own.push_back(it->second);
  const std::vector<int> results = m_.tables.deleteRoutes(own);
  for (std::size_t k = 0; k < own.size(); ++k) {
    const int rc = results[k];
    if (rc == 0 || rc == kNotFound)
      ++deleted;
    else
      ++failed;
  }
  if (!ownRoutes_.empty())
    m_.log.info(kLog, who + ": " + std::to_string(deleted) + " of its routes deleted (or gone with their link)");
  // Cleared whatever the results: a route that would not go is only counted and logged.
  ownRoutes_.clear();
  // Put back newest first, the reverse of the order deleteRoutes kept them in.
  for (auto it = deletedRoutes_.rbegin(); it != deletedRoutes_.rend(); ++it) {
    const bool ok = putBack(*it);
    failed += ok ? 0 : 1;
    m_.log.write(ok ? platform::LogLevel::Info : platform::LogLevel::Error, kLog,
                 who + ": default route " + describe(it->route) + (ok ? " put back" : " could not be put back"));
  }
  deletedRoutes_.clear();
  // Newest first: an adapter written after another (one resolver file for
  // both) gives back what it saw, then the older one what it saw.
  for (auto it = dns_.rbegin(); it != dns_.rend(); ++it) {
    const auto& [adapter, saved] = *it;
    // A link that went away took its own settings with it (resolved's).
    const bool ok = m_.dns.settingsKey(adapter).empty() || m_.dns.writeNameServer(adapter, saved.value);
    if (ok) m_.journal.strike(saved.journalId);
    failed += ok ? 0 : 1;
    m_.log.write(ok ? platform::LogLevel::Info : platform::LogLevel::Error, kLog,
                 who + ": DNS servers of " + adapter + (ok ? " put back" : " could not be put back"));
  }
  dns_.clear();
  if (ipv6Block_) {
    const bool ok = m_.tables.unblockIpv6() == 0;
    if (ok) m_.journal.strike(*ipv6Block_);
    failed += ok ? 0 : 1;
    m_.log.write(ok ? platform::LogLevel::Info : platform::LogLevel::Error, kLog,
                 who + (ok ? ": IPv6 to the Internet unblocked" : ": IPv6 could not be unblocked"));
    ipv6Block_.reset();
  }
  // Walks a copy, since deleteOwnEntry erases from entries_.
  for (const auto& [name, id] : std::map(entries_)) {
    const int rc = deleteOwnEntry(name);
    failed += rc == 0 || rc == platform::kDialEntryNotFound ? 0 : 1;
  }
  entries_.clear();
  for (platform::DialHandle h : dials_) {
    // Hang-ups are logged but not counted in failed.
    const int rc = m_.dialup.hangUp(h, hangUpWaitMs, false);
    m_.log.info(kLog, who + ": link " + std::to_string(h) +
                          (rc == 0 ? " hung up" : " killed after " + std::to_string(hangUpWaitMs) + " ms"));
  }
  dials_.clear();
  viewRead_ = false;
  // Changes that failed were not struck, so their journal records remain.
  if (failed > 0)
    m_.log.error(kLog, who + ": " + std::to_string(failed) + " changes could not be undone; the journal keeps those "
                                                            "it records for the next start");
}

}  // namespace zavik::helper
