#pragma once
// How much one client may ask of the helper: two token buckets. Work: every
// request costs one token and every route in it one more, so a client
// installing 20 000 routes one request at a time (as the route steps do)
// stays well inside it, while a loop of requests does not. Costly changes
// (a dial, a phonebook or credentials write, a DNS write, a hang-up) start
// processes or write files: a few dozen in a burst, then four a second. A
// request over either limit is refused, not queued. The time comes from the
// caller, so the limits are tested without waiting.
#include <algorithm>
#include <cstdint>

namespace zavik::helper {

class RateLimit {
 public:
  struct Bucket {
    double capacity;
    double perSecond;
  };
  static constexpr Bucket kWork{60000, 30000};
  static constexpr Bucket kCostly{40, 4};

  explicit RateLimit(Bucket work = kWork, Bucket costly = kCostly)
      : work_(work), costly_(costly), workLeft_(work.capacity), costlyLeft_(costly.capacity) {}

  // True when a request of that much work (and costly or not) may run at
  // nowMs; it then takes its tokens.
  bool admit(std::uint64_t work, bool costly, std::int64_t nowMs) {
    if (started_) {
      const double seconds = static_cast<double>(std::max<std::int64_t>(0, nowMs - lastMs_)) / 1000.0;
      workLeft_ = std::min(work_.capacity, workLeft_ + seconds * work_.perSecond);
      costlyLeft_ = std::min(costly_.capacity, costlyLeft_ + seconds * costly_.perSecond);
    }
    started_ = true;
    lastMs_ = std::max(lastMs_, nowMs);
    const double need = static_cast<double>(work);
    if (need > workLeft_ || (costly && costlyLeft_ < 1)) return false;
    workLeft_ -= need;
    if (costly) costlyLeft_ -= 1;
    return true;
  }

 private:
  Bucket work_, costly_;
  double workLeft_, costlyLeft_;
  bool started_ = false;
  std::int64_t lastMs_ = 0;
};

}  // namespace zavik::helper
