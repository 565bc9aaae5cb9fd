/*
 * Serves scripted echo outcomes under one mutex, with a condition variable that wakes both held
 * echoes and waitInFlight. Each request is recorded and its outcome taken when it enters, so a
 * script changed during hold() does not affect echoes already in flight. inFlight_ rises in enter
 * and falls when an echo returns, when startEcho completes at once, or when release() hands back
 * the parked completions.
 */
#include "platform/sim/sim_icmp_echo.h"

#include <algorithm>

namespace zavik::platform::sim {

void SimIcmpEcho::script(const std::string& host, std::vector<Outcome> sequence) {
  std::lock_guard lock(mutex_);
  // An empty sequence becomes a copy of the current default, so take() always has an element; a
  // later setDefault does not change it.
  if (sequence.empty()) sequence.push_back(default_);
  scripts_[host] = Script{std::move(sequence), 0};
}

void SimIcmpEcho::setDefault(Outcome outcome) {
  std::lock_guard lock(mutex_);
  default_ = outcome;
}

SimIcmpEcho::Outcome SimIcmpEcho::take(const std::string& host) {
  auto it = scripts_.find(host);
  if (it == scripts_.end()) return default_;
  Script& s = it->second;
  // The index stops at the last element, which then repeats: for {reply(5), timeout} the third
  // take reads min(2, 1) = 1, a time-out.
  const Outcome o = s.sequence[std::min(s.next, s.sequence.size() - 1)];
  if (s.next < s.sequence.size()) ++s.next;
  return o;
}

EchoResult SimIcmpEcho::echo(const EchoRequest& request) {
  std::unique_lock lock(mutex_);
  const Outcome o = enter(request);
  // The outcome is fixed before waiting; only the return is delayed while held_ is true.
  changed_.wait(lock, [this] { return !held_; });
  --inFlight_;
  // Wakes waitInFlight callers to see the drop.
  changed_.notify_all();
  return result(o, request);
}

void SimIcmpEcho::startEcho(const EchoRequest& request, EchoDone done) {
  std::unique_lock lock(mutex_);
  const Outcome o = enter(request);
  if (held_) {
    parked_.push_back({result(o, request), std::move(done)});
    return;
  }
  --inFlight_;
  changed_.notify_all();
  // The lock is released before done runs, so a completion may call back into this object without
  // deadlocking on the non-recursive mutex.
  lock.unlock();
  done(result(o, request));
}

// Under mutex_: records a request now in flight; its outcome.
SimIcmpEcho::Outcome SimIcmpEcho::enter(const EchoRequest& request) {
  requests_.push_back(request);
  const Outcome o = take(request.host);
  ++inFlight_;
  maxInFlight_ = std::max(maxInFlight_, inFlight_);
  // Lets waitInFlight see the new count.
  changed_.notify_all();
  return o;
}

EchoResult SimIcmpEcho::result(const Outcome& o, const EchoRequest& request) {
  EchoResult r;
  r.status = o.status;
  // An unresolved host reports no address.
  if (o.status != EchoStatus::Unresolved) r.address = request.host;
  switch (o.status) {
    case EchoStatus::Reply:
      r.roundTripMs = o.roundTripMs;
      break;
    case EchoStatus::TimedOut:
    case EchoStatus::Unreachable:
      // No-reply outcomes report the requested wait as round trip, clamped at zero: a timeoutMs of
      // -1 gives 0.
      r.roundTripMs = std::max(request.timeoutMs, 0);
      r.error = "no reply (scripted)";
      break;
    case EchoStatus::Unresolved:
      r.error = "cannot resolve host (scripted)";
      break;
    case EchoStatus::NoService:
      r.error = "no ICMP service (scripted)";
      break;
  }
  return r;
}

void SimIcmpEcho::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void SimIcmpEcho::release() {
  std::vector<Parked> parked;
  {
    std::lock_guard lock(mutex_);
    held_ = false;
    parked.swap(parked_);
    // The parked echoes leave flight here, all at once, before their completions run outside the
    // lock.
    inFlight_ -= parked.size();
  }
  changed_.notify_all();
  // Delivered together, on the releasing thread, as an engine delivers a batch.
  for (Parked& p : parked) p.done(p.result);
}

std::vector<EchoRequest> SimIcmpEcho::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t SimIcmpEcho::count(const std::string& host) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(requests_.begin(), requests_.end(), [&](const EchoRequest& r) { return r.host == host; }));
}

std::size_t SimIcmpEcho::inFlight() const {
  std::lock_guard lock(mutex_);
  return inFlight_;
}

std::size_t SimIcmpEcho::maxInFlight() const {
  std::lock_guard lock(mutex_);
  return maxInFlight_;
}

bool SimIcmpEcho::waitInFlight(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Returns the predicate's final value, so a count already reached gives true at once.
  return changed_.wait_for(lock, limit, [&] { return inFlight_ >= n; });
}

}  // namespace zavik::platform::sim
