#pragma once
// DelayClock: the time a DelayedCall waits by. The plug-in uses Steady(); tests drive a ManualDelayClock, so that
// when a delayed call runs depends on the time they set, not on how busy the machine is.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <vector>

class DelayClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~DelayClock();
  virtual TimePoint Now() = 0;
  // Blocks the calling thread until the clock has reached deadline or stop is requested, whichever comes first.
  virtual void SleepUntil(TimePoint deadline, std::stop_token stop) = 0;

  // The machine's steady clock. It has no state, so every user may share it.
  static DelayClock& Steady();
};

// A clock that stands still until Advance moves it. Sleepers wake only when Advance reaches their deadline or their
// stop is requested.
class ManualDelayClock final : public DelayClock {
 public:
  ManualDelayClock() = default;
  ~ManualDelayClock() override;

  TimePoint Now() override;
  void SleepUntil(TimePoint deadline, std::stop_token stop) override;

  // Moves the time on; returns how many sleepers it woke (those whose deadline it reached).
  int Advance(std::chrono::milliseconds step);
  // Threads asleep on this clock whose deadline is still ahead: once a woken sleeper has gone back to sleep or
  // left, this tells a test that the sleepers have caught up with the time it set.
  int SleepersAhead();

 private:
  std::mutex mutex_;
  std::condition_variable_any moved_;
  TimePoint now_{};
  std::vector<TimePoint> deadlines_;  // one entry per sleeper
};
