/*
 * Simulates the dial-up service: phonebook entries keyed by lower-case name, and dials that each
 * own a timer walking a list of (delay, state) pairs built from the script of the entry's phone
 * number. Every state change goes through apply, which raises or drops the VPN adapter in the IP
 * tables, records the change and updates the latest state the client reads. A hang-up marks a dial
 * released at once but may finish later on its timer. Reports from other threads are posted to the
 * loop and skipped once this object is gone.
 */
#include "platform/sim/sim_dialup.h"

#include <algorithm>
#include <cctype>

namespace zavik::platform::sim {

struct SimDialUp::Dial {
  DialHandle handle = 0;
  std::string entryName;
  Script script;
  bool other = false;     // dialled by another program
  int state = kDialOpenPort;
  // Once set, live() treats the handle as invalid even while the link is still going down.
  bool released = false;  // hung up: the handle is gone for the caller
  // The reportState flag of a hang-up that outlasted its wait, used when step finally takes the
  // link down.
  bool reportOnDown = false;
  // Loop times the link came up and went down, -1 when not yet; rawTraffic counts between them.
  std::int64_t upAt = -1;
  std::int64_t downAt = -1;
  // Raw counters at the last resetTraffic, subtracted by traffic().
  TrafficCounters base;
  std::vector<std::pair<int, int>> steps;  // (delay after the previous step, state)
  std::size_t next = 0;
  // Calls step() for this dial and is destroyed with it.
  std::unique_ptr<LoopTimer> timer;

  // Ended: dropped or hung up, or failed with an error code (states from
  // 4096 on are paused states, not errors).
  bool ended() const { return state == kDialDisconnected || (state >= 600 && state < 4096); }
};

SimDialUp::Script SimDialUp::Script::connectAfter(int ms, std::uint32_t clientAddress) {
  Script s;
  s.kind = Kind::Connect;
  s.afterMs = ms;
  s.clientAddress = clientAddress;
  return s;
}

SimDialUp::Script SimDialUp::Script::failAfter(int ms, int code) {
  Script s;
  s.kind = Kind::Fail;
  s.afterMs = ms;
  s.errorCode = code;
  return s;
}

SimDialUp::Script SimDialUp::Script::neverSettle(int progressMs) {
  Script s;
  s.kind = Kind::NeverSettle;
  s.afterMs = progressMs;
  return s;
}

SimDialUp::Script SimDialUp::Script::refuseStart(int code) {
  Script s;
  s.kind = Kind::RefuseStart;
  s.errorCode = code;
  return s;
}

SimDialUp::SimDialUp(EventLoop& loop, SimIpTables& tables, Registry& registry)
    : loop_(loop), tables_(tables), registry_(registry) {
  // ProhibitIpSec is read here once; a value written later counts only after another
  // serviceStarted().
  serviceStarted();
}

// The tables may go before this object in a fixture; the dials' timers stop
// with their owners.
SimDialUp::~SimDialUp() { *alive_ = false; }

void SimDialUp::script(const std::string& server, Script script) { scripts_[server] = std::move(script); }

void SimDialUp::installParametersKey(Registry& registry) { registry.createKey(Hive::LocalMachine, kParametersKey); }

void SimDialUp::serviceStarted() {
  const auto value = registry_.readValue(Hive::LocalMachine, kParametersKey, kProhibitIpSec);
  const auto* number = value ? std::get_if<std::uint32_t>(&*value) : nullptr;
  // Only a 32-bit number equal to 1 prohibits IPsec; a missing value, text or any other number
  // does not.
  ipSecProhibited_ = number && *number == 1;
}

std::string SimDialUp::keyOf(const std::string& name) {
  std::string key = name;
  // Lower-casing makes names case-insensitive: 'Line' and 'LINE' are one entry.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

namespace {

// Entry names as the system accepts them: not empty, at most 256
// characters, no path or wildcard characters, not starting with a dot.
bool usableName(const std::string& name) {
  if (name.empty() || name.size() > 256 || name.front() == '.') return false;
  return name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

std::uint64_t bytesAt(std::uint64_t perSecond, std::int64_t ms) {
  // Whole seconds and the rest are taken apart to keep the fraction: 6200 B/s over 2500 ms gives
  // 6200*2 + 6200*500/1000 = 15500 bytes.
  const auto whole = static_cast<std::uint64_t>(ms / 1000);
  const auto part = static_cast<std::uint64_t>(ms % 1000);
  return perSecond * whole + perSecond * part / 1000;
}

}  // namespace

int SimDialUp::writeEntry(Phonebook, const std::string& name, const PhonebookEntry& entry) {
  // The name is checked before the refusal, so an unusable name gets kDialInvalidName even while
  // writes are refused.
  if (!usableName(name)) return kDialInvalidName;
  if (refuseEntries_ != 0) return refuseEntries_;
  auto& stored = entries_[keyOf(name)];
  // The spelling of the first write is kept; a rewrite in another case replaces only the entry.
  if (stored.name.empty()) stored.name = name;
  stored.entry = entry;
  return 0;
}

int SimDialUp::storeCredentials(Phonebook, const std::string& name, const DialCredentials& credentials) {
  // A missing entry is reported ahead of a scripted refusal.
  auto it = entries_.find(keyOf(name));
  if (it == entries_.end()) return kDialEntryNotFound;
  if (refuseCredentials_ != 0) return refuseCredentials_;
  it->second.credentials = credentials;
  return 0;
}

int SimDialUp::loadDialParams(Phonebook, const std::string& name, DialParams& params) {
  auto it = entries_.find(keyOf(name));
  if (it == entries_.end()) return kDialEntryNotFound;
  params = {it->second.name, it->second.credentials.userName, it->second.credentials.password};
  return 0;
}

int SimDialUp::validateName(Phonebook, const std::string& name) {
  if (!usableName(name)) return kDialInvalidName;
  return entries_.contains(keyOf(name)) ? kDialAlreadyExists : 0;
}

int SimDialUp::deleteEntry(Phonebook, const std::string& name) {
  return entries_.erase(keyOf(name)) ? 0 : kDialEntryNotFound;
}

DialStart SimDialUp::dial(Phonebook, const DialParams& params) {
  auto it = entries_.find(keyOf(params.entryName));
  if (it == entries_.end()) return {kDialEntryNotFound, 0};
  const PhonebookEntry& entry = it->second.entry;
  // The script is looked up by the entry's phone number (the VPN server address), falling back to
  // the default.
  auto scripted = scripts_.find(entry.localPhoneNumber);
  Script s = scripted != scripts_.end() ? scripted->second : default_;
  if (s.kind == Script::Kind::RefuseStart) return {s.errorCode, 0};
  // Without IPsec switched off the L2TP negotiation fails.
  if (entry.vpnStrategy == kVpnL2tpOnly && !ipSecProhibited_ && s.kind != Script::Kind::NeverSettle) {
    s.kind = Script::Kind::Fail;
    s.errorCode = kL2tpSecurityFailed;
  }

  auto owned = std::make_unique<Dial>();
  Dial& d = *owned;
  d.handle = nextHandle_++;
  d.entryName = it->second.name;
  d.script = s;
  // The timer holds the Dial by reference; the Dial sits in a unique_ptr, so its address stays put
  // when dialsAlive_ grows.
  d.timer = std::make_unique<LoopTimer>(loop_, [this, &d] { step(d); });
  const int n = std::max(s.afterMs, 0);
  // The scripted time is split into steps. Connect after 2500 ms gives four steps of 625 ms. Fail
  // after 2200 ms gives 550, 550 and 1100. NeverSettle at 2000 ms gives 1000 and 1000, then stays
  // in kDialAuthenticate.
  const int q = n / 4;
  switch (s.kind) {
    case Script::Kind::Connect:
      d.steps = {{q, kDialConnectDevice}, {q, kDialAuthenticate}, {q, kDialAuthenticated}, {n - 3 * q, kDialConnected}};
      // The drop is one more step, timed from the moment the link came up.
      if (s.dropAfterMs) d.steps.push_back({std::max(*s.dropAfterMs, 0), kDialDisconnected});
      break;
    case Script::Kind::Fail:
      d.steps = {{q, kDialConnectDevice}, {q, kDialAuthenticate}, {n - 2 * q, s.errorCode}};
      break;
    case Script::Kind::NeverSettle:
      d.steps = {{n / 2, kDialConnectDevice}, {n - n / 2, kDialAuthenticate}};
      break;
    case Script::Kind::RefuseStart:
      break;
  }
  dialsAlive_.push_back(std::move(owned));
  records_.push_back({d.handle, entry.localPhoneNumber, params, entry, loop_.nowMs()});
  // The open-port state is applied at once, before the first timed step.
  apply(d, kDialOpenPort);
  schedule(d);
  return {0, d.handle};
}

void SimDialUp::schedule(Dial& d) {
  // No timer starts once the steps run out, so the dial keeps its last state.
  if (d.next < d.steps.size()) d.timer->startOnce(d.steps[d.next].first);
}

void SimDialUp::step(Dial& d) {
  // This path runs only from the timer hangUp restarted: hangUpMs 2000 with a 500 ms wait fires
  // 1500 ms later.
  if (d.released) {  // a hang-up that outlasted its wait ends now
    if (d.state != kDialDisconnected) apply(d, kDialDisconnected, d.reportOnDown);
    return;
  }
  if (d.next >= d.steps.size()) return;
  apply(d, d.steps[d.next++].second);
  schedule(d);
}

void SimDialUp::apply(Dial& d, int state, bool report) {
  // Adapter changes follow only the up and down edges, so a repeated connected state does not
  // raise the adapter twice.
  const bool wasUp = d.state == kDialConnected;
  d.state = state;
  const std::int64_t now = loop_.nowMs();
  if (state == kDialConnected && !wasUp) {
    d.upAt = now;
    d.downAt = -1;
    // Another program's connection never raises our adapter.
    if (!d.other) {
      tables_.raiseVpnAdapter(d.script.clientAddress);
      adapterOwner_ = d.handle;
    }
  } else if (state != kDialConnected && wasUp) {
    d.downAt = now;
    // Only the dial that raised the adapter drops it.
    if (adapterOwner_ == d.handle) {
      tables_.dropVpnAdapter();
      adapterOwner_.reset();
    }
  }
  changes_.push_back({d.handle, state, now});
  // A hang-up without reporting still records the change but leaves the latest state alone.
  if (report) latest_.store(state);
}

SimDialUp::Dial* SimDialUp::live(DialHandle handle) {
  if (handle == 0) return nullptr;
  // A released handle answers as unknown, as a closed handle does.
  for (auto& d : dialsAlive_)
    if (d->handle == handle) return d->released ? nullptr : d.get();
  return nullptr;
}

int SimDialUp::queryState(DialHandle handle) {
  Dial* d = live(handle);
  // An unknown or released handle reads as 0, and that 0 also becomes the latest state.
  const int state = d ? d->state : 0;
  latest_.store(state);
  return state;
}

int SimDialUp::hangUp(DialHandle handle, int waitMs, bool reportState) {
  Dial* d = live(handle);
  if (!d) return kDialInvalidHandle;
  d->released = true;
  d->timer->stop();
  // A dial already ended goes down at once; otherwise it takes the script's hang-up time.
  const int takes = d->ended() ? 0 : std::max(d->script.hangUpMs, 0);
  waitMs = std::max(waitMs, 0);
  if (takes <= waitMs) {
    // Polled every 50 ms: the end is seen at the next poll.
    const int seenAfter = std::min(waitMs, (takes + 49) / 50 * 50);
    if (stall_ && seenAfter > 0) stall_(seenAfter);
    if (d->state != kDialDisconnected) apply(*d, kDialDisconnected, reportState);
    return 0;
  }
  if (stall_ && waitMs > 0) stall_(waitMs);
  // The caller's wait ran out: the timer finishes the hang-up after the remaining time, and
  // kDialWaitTimedOut tells the caller the link is still going down.
  d->reportOnDown = reportState;
  d->timer->startOnce(takes - waitMs);
  return kDialWaitTimedOut;
}

std::optional<ActiveConnection> SimDialUp::activeConnection() {
  for (auto& d : dialsAlive_)
    if (!d->released && !d->ended()) return ActiveConnection{d->handle, d->entryName};
  return std::nullopt;
}

std::optional<std::uint32_t> SimDialUp::clientAddress(DialHandle handle) {
  Dial* d = live(handle);
  // Only our own dials, and only while connected, have an address.
  if (!d || d->state != kDialConnected || d->other) return std::nullopt;
  return d->script.clientAddress;
}

TrafficCounters SimDialUp::rawTraffic(const Dial& d) const {
  if (d.upAt < 0) return {};
  // A dropped link stops counting at its drop time; a live one counts up to now.
  const std::int64_t end = d.downAt >= 0 ? d.downAt : loop_.nowMs();
  const std::int64_t ms = std::max<std::int64_t>(end - d.upAt, 0);
  return {bytesAt(d.script.sentPerSecond, ms), bytesAt(d.script.receivedPerSecond, ms)};
}

TrafficCounters SimDialUp::traffic(DialHandle handle) {
  Dial* d = live(handle);
  if (!d) return {};
  const TrafficCounters raw = rawTraffic(*d);
  return {raw.bytesSent - d->base.bytesSent, raw.bytesReceived - d->base.bytesReceived};
}

void SimDialUp::resetTraffic(DialHandle handle) {
  if (Dial* d = live(handle)) d->base = rawTraffic(*d);
}

DialHandle SimDialUp::addOtherConnection(const std::string& entryName) {
  auto owned = std::make_unique<Dial>();
  Dial& d = *owned;
  d.handle = nextHandle_++;
  d.entryName = entryName;
  d.other = true;
  // It starts connected without apply, so no change is recorded and no adapter raised; its default
  // script carries no traffic.
  d.state = kDialConnected;
  d.upAt = loop_.nowMs();
  d.timer = std::make_unique<LoopTimer>(loop_, [this, &d] { step(d); });
  dialsAlive_.push_back(std::move(owned));
  return d.handle;
}

void SimDialUp::reportState(DialHandle handle, int state) {
  // The weak pointer lets the posted task see that the object is gone and do nothing.
  std::weak_ptr<bool> alive = alive_;
  loop_.post([this, alive, handle, state] {
    const auto token = alive.lock();
    if (!token || !*token) return;
    if (Dial* d = live(handle)) {
      d->timer->stop();  // what the system reports replaces the rest of the script
      // The report goes through apply as a scripted step does, so the adapter changes before the
      // state is recorded.
      apply(*d, state);
    }
  });
}

int SimDialUp::readEntry(Phonebook, const std::string& name, PhonebookEntry& entry) {
  auto it = entries_.find(keyOf(name));
  if (it == entries_.end()) return kDialEntryNotFound;
  entry = it->second.entry;
  return 0;
}

std::optional<PhonebookEntry> SimDialUp::entry(const std::string& name) const {
  auto it = entries_.find(keyOf(name));
  if (it == entries_.end()) return std::nullopt;
  return it->second.entry;
}

std::optional<DialCredentials> SimDialUp::credentials(const std::string& name) const {
  auto it = entries_.find(keyOf(name));
  if (it == entries_.end()) return std::nullopt;
  return it->second.credentials;
}

std::vector<std::string> SimDialUp::entryNames() const {
  std::vector<std::string> names;
  // Names come in lower-case key order, each in its written spelling.
  for (const auto& [key, stored] : entries_) names.push_back(stored.name);
  return names;
}

std::vector<int> SimDialUp::statesOf(DialHandle handle) const {
  std::vector<int> states;
  for (const auto& c : changes_)
    if (c.handle == handle) states.push_back(c.state);
  return states;
}

std::size_t SimDialUp::openHandles() const {
  return static_cast<std::size_t>(std::count_if(dialsAlive_.begin(), dialsAlive_.end(),
                                                [](const auto& d) { return !d->released; }));
}

bool SimDialUp::released(DialHandle handle) const {
  for (const auto& d : dialsAlive_)
    if (d->handle == handle) return d->released && d->state == kDialDisconnected;
  return false;
}

void SimDialUp::forgetHistory() {
  records_.clear();
  records_.shrink_to_fit();
  changes_.clear();
  changes_.shrink_to_fit();
  // Dials still going down keep their place, since their timers are pending.
  std::erase_if(dialsAlive_, [](const std::unique_ptr<Dial>& d) { return d->released && d->ended(); });
}

}  // namespace zavik::platform::sim
