#pragma once
// The ICMP echo of tests: outcomes scripted per host, answered at once (no
// real waiting), every request recorded. Thread-safe: the batch latency test
// calls it from its pool threads.
//
// A host's script is a sequence of outcomes taken one per echo; the last one
// repeats. A host without script gets the default outcome (a time-out).
// hold() keeps echoes in flight until release(), so a test can pause or
// refill meanwhile: echo() waits inside the call, startEcho() returns and
// its completion is called by release(), on the releasing thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/icmp_echo.h"

namespace zavik::platform::sim {

class SimIcmpEcho : public IcmpEcho {
 public:
  struct Outcome {
    EchoStatus status = EchoStatus::TimedOut;
    int roundTripMs = 0;  // for replies; no-reply outcomes report the wait

    static Outcome reply(int ms) { return {EchoStatus::Reply, ms}; }
    static Outcome timeout() { return {EchoStatus::TimedOut, 0}; }
    static Outcome unreachable() { return {EchoStatus::Unreachable, 0}; }
    static Outcome unresolved() { return {EchoStatus::Unresolved, 0}; }
    static Outcome noService() { return {EchoStatus::NoService, 0}; }
  };

  EchoResult echo(const EchoRequest& request) override;
  void startEcho(const EchoRequest& request, EchoDone done) override;

  void script(const std::string& host, std::vector<Outcome> sequence);
  void always(const std::string& host, Outcome outcome) { script(host, {outcome}); }
  void setDefault(Outcome outcome);

  void hold();
  void release();

  // Recorded requests, in the order they arrived.
  std::vector<EchoRequest> requests() const;
  std::size_t count(const std::string& host) const;
  std::size_t inFlight() const;
  std::size_t maxInFlight() const;
  // Waits until at least n echoes are inside the call (for hold()); false
  // when that did not happen within limit.
  bool waitInFlight(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  struct Script {
    std::vector<Outcome> sequence;
    std::size_t next = 0;
  };
  struct Parked {
    EchoResult result;
    EchoDone done;
  };
  Outcome take(const std::string& host);
  Outcome enter(const EchoRequest& request);
  static EchoResult result(const Outcome& o, const EchoRequest& request);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, Script> scripts_;
  Outcome default_ = Outcome::timeout();
  std::vector<EchoRequest> requests_;
  bool held_ = false;
  std::vector<Parked> parked_;  // started while held
  std::size_t inFlight_ = 0;
  std::size_t maxInFlight_ = 0;
};

}  // namespace zavik::platform::sim
