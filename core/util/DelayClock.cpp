/*
 * Gives DelayClock two implementations: the machine's steady clock, whose sleep is an
 * interruptible condition wait, and a manual clock whose sleepers record their deadlines in
 * deadlines_ under mutex_ and are woken through moved_ when Advance moves the time. Advance and
 * SleepersAhead count those recorded deadlines.
 */
#include "core/util/DelayClock.h"

#include <algorithm>

namespace {

class SteadyDelayClock final : public DelayClock {
 public:
  ~SteadyDelayClock() override;
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void SleepUntil(TimePoint deadline, std::stop_token stop) override {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is always false, so only the deadline or a stop request ends the wait; a
    // spurious wakeup waits again.
    wake.wait_until(lock, stop, deadline, [] { return false; });
  }
};

SteadyDelayClock::~SteadyDelayClock() = default;

}  // namespace

DelayClock::~DelayClock() = default;

DelayClock& DelayClock::Steady() {
  // Never destroyed, as the teardown of the library's statics may still read it (see ChunkAllocator::Heap).
  static SteadyDelayClock* clock = new SteadyDelayClock;
  return *clock;
}

ManualDelayClock::~ManualDelayClock() = default;

DelayClock::TimePoint ManualDelayClock::Now() {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

void ManualDelayClock::SleepUntil(TimePoint deadline, std::stop_token stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  deadlines_.push_back(deadline);
  moved_.wait(lock, stop, [&] { return now_ >= deadline; });
  // Only one matching entry is erased, so two sleepers with the same deadline each remove their
  // own.
  deadlines_.erase(std::find(deadlines_.begin(), deadlines_.end(), deadline));
}

int ManualDelayClock::Advance(std::chrono::milliseconds step) {
  std::lock_guard<std::mutex> lock(mutex_);
  const TimePoint before = now_;
  now_ += step;
  moved_.notify_all();
  // Counted under the lock, before any woken sleeper can erase its entry; from 0 a step of 10 ms
  // counts deadlines at 10 but not those at 0 or 11.
  return static_cast<int>(
      std::count_if(deadlines_.begin(), deadlines_.end(), [&](TimePoint d) { return d > before && d <= now_; }));
}

int ManualDelayClock::SleepersAhead() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(deadlines_.begin(), deadlines_.end(), [&](TimePoint d) { return d > now_; }));
}
