#include "platform/sim/sim_icmp_echo.h"

#include <algorithm>

namespace zavik::platform::sim {

void SimIcmpEcho::script(const std::string& host, std::vector<Outcome> sequence) {
  std::lock_guard lock(mutex_);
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
  const Outcome o = s.sequence[std::min(s.next, s.sequence.size() - 1)];
  if (s.next < s.sequence.size()) ++s.next;
  return o;
}

EchoResult SimIcmpEcho::echo(const EchoRequest& request) {
  std::unique_lock lock(mutex_);
  requests_.push_back(request);
  const Outcome o = take(request.host);
  ++inFlight_;
  maxInFlight_ = std::max(maxInFlight_, inFlight_);
  changed_.notify_all();
  changed_.wait(lock, [this] { return !held_; });
  --inFlight_;
  changed_.notify_all();
  lock.unlock();

  EchoResult r;
  r.status = o.status;
  if (o.status != EchoStatus::Unresolved) r.address = request.host;
  switch (o.status) {
    case EchoStatus::Reply:
      r.roundTripMs = o.roundTripMs;
      break;
    case EchoStatus::TimedOut:
    case EchoStatus::Unreachable:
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
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  changed_.notify_all();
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
  return changed_.wait_for(lock, limit, [&] { return inFlight_ >= n; });
}

}  // namespace zavik::platform::sim
