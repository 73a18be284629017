#include "core/util/DelayedCall.h"

#include <gtest/gtest.h>

#include "tests/core/util/Eventually.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

long long Ms(DelayClock::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The callback's user data: records when each run happened and can act during the first run.
struct Recorder {
  DelayClock* clock = nullptr;
  DelayedCall* call = nullptr;
  bool requestAgainInFirstRun = false;
  std::latch* holdFirstRun = nullptr;  // the first run waits for it

  std::atomic<int> runs{0};
  std::atomic<bool> inFirstRun{false};
  std::mutex mutex;
  std::vector<long long> runAtMs;

  static void Run(void* data) {
    auto* r = static_cast<Recorder*>(data);
    const bool first = r->runs == 0;
    {
      std::lock_guard<std::mutex> lock(r->mutex);
      r->runAtMs.push_back(Ms(r->clock->Now()));
    }
    if (first && r->requestAgainInFirstRun) r->call->Start(50, &Recorder::Run, r);
    if (first && r->holdFirstRun) {
      r->inFirstRun = true;
      r->holdFirstRun->wait();
    }
    ++r->runs;
  }
  std::vector<long long> Times() {
    std::lock_guard<std::mutex> lock(mutex);
    return runAtMs;
  }
};

class DelayedCallTest : public ::testing::Test {
 protected:
  DelayedCallTest() {
    rec.clock = &clock;
    rec.call = &call;
  }
  bool Request(int delayMs) { return call.Start(delayMs, &Recorder::Run, &rec); }
  // Moves the clock on and waits until a worker it woke has gone back to sleep or has run the callback, so that
  // whatever the test does next happens at the time it has set.
  void Advance(std::chrono::milliseconds step) {
    const int runsBefore = rec.runs;
    if (clock.Advance(step) > 0) {
      ASSERT_TRUE(Eventually([&] { return clock.SleepersAhead() == 1 || rec.runs > runsBefore; }))
          << "the worker did not settle at " << Ms(clock.Now()) << " ms";
    }
  }
  void AwaitSleepingWorker() {
    ASSERT_TRUE(Eventually([&] { return clock.SleepersAhead() == 1; })) << "no worker waits";
  }

  ManualDelayClock clock;
  Recorder rec;
  DelayedCall call{clock};
};

TEST(DelayedCall, RunsOnceBetweenTheDelayAndTwiceTheDelayAfterTheLastRequest) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, int>> requests;  // (at ms, delay ms)
    std::vector<std::pair<int, int>> runs;      // each run's window, in ms
    int endMs;
  };
  std::vector<std::pair<int, int>> burst;
  for (int t = 0; t < 1000; t += 20) burst.push_back({t, 50});
  const Case cases[] = {
      {"one request", {{0, 50}}, {{50, 50}}, 300},
      {"a request every 20 ms for a second", burst, {{980 + 50, 980 + 100}}, 1400},
      {"a longer pending wait is kept", {{0, 50}, {10, 120}, {20, 50}}, {{170, 170}}, 400},
      {"a request after the run waits anew", {{0, 50}, {70, 50}}, {{50, 50}, {120, 120}}, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualDelayClock caseClock;
    DelayedCall caseCall(caseClock);
    Recorder r;
    r.clock = &caseClock;
    size_t next = 0;
    for (int t = 0; t <= c.endMs; ++t) {
      if (t > 0) {
        const int runsBefore = r.runs;
        if (caseClock.Advance(1ms) > 0) {
          ASSERT_TRUE(Eventually([&] { return caseClock.SleepersAhead() == 1 || r.runs > runsBefore; })) << t;
        }
      }
      for (; next < c.requests.size() && c.requests[next].first == t; ++next) {
        ASSERT_TRUE(caseCall.Start(c.requests[next].second, &Recorder::Run, &r));
        ASSERT_TRUE(Eventually([&] { return caseClock.SleepersAhead() == 1; })) << t;
      }
    }
    caseCall.Stop();
    const std::vector<long long> times = r.Times();
    ASSERT_EQ(times.size(), c.runs.size());
    for (size_t i = 0; i < times.size(); ++i) {
      EXPECT_GE(times[i], c.runs[i].first) << "run " << i;
      EXPECT_LE(times[i], c.runs[i].second) << "run " << i;
    }
  }
}

TEST_F(DelayedCallTest, RequestFromTheCallbackLeadsToOneMoreRun) {
  rec.requestAgainInFirstRun = true;
  ASSERT_TRUE(Request(50));
  AwaitSleepingWorker();
  Advance(50ms);
  ASSERT_EQ(rec.runs, 1);
  AwaitSleepingWorker();
  Advance(49ms);
  EXPECT_EQ(rec.runs, 1) << "not before its delay";
  Advance(1ms);
  ASSERT_TRUE(Eventually([&] { return rec.runs == 2; }));
  Advance(500ms);
  call.Stop();
  EXPECT_EQ(rec.Times(), (std::vector<long long>{50, 100}));
}

// Another thread's request waits for the running callback and must not be dropped, whether it gets the lock before
// or after the worker has decided to end.
TEST_F(DelayedCallTest, RequestWaitingForTheRunningCallbackIsNotLost) {
  std::latch release(1);
  rec.holdFirstRun = &release;
  ASSERT_TRUE(Request(50));
  AwaitSleepingWorker();
  clock.Advance(50ms);
  ASSERT_TRUE(Eventually([&] { return rec.inFirstRun.load(); }));

  std::atomic<bool> accepted{false};
  std::thread requester([&] { accepted = Request(50); });
  std::this_thread::sleep_for(20ms);  // lets the request block on the callback's lock
  release.count_down();
  requester.join();
  EXPECT_TRUE(accepted);
  AwaitSleepingWorker();
  Advance(50ms);
  ASSERT_TRUE(Eventually([&] { return rec.runs == 2; })) << "the request was dropped";
  call.Stop();
  EXPECT_EQ(rec.runs, 2);
}

TEST_F(DelayedCallTest, StopCancelsAPendingRunWithoutWaitingForIt) {
  ASSERT_TRUE(Request(50));
  AwaitSleepingWorker();
  call.Stop();  // the clock stands still: a Stop that waited for the deadline would never return
  clock.Advance(1000ms);
  EXPECT_FALSE(Request(50));
  EXPECT_EQ(rec.runs, 0);
}

TEST_F(DelayedCallTest, StopWaitsForTheRunningCallbackAndNothingRunsAfter) {
  std::latch release(1);
  rec.holdFirstRun = &release;
  rec.requestAgainInFirstRun = true;  // a further run is pending when Stop comes
  ASSERT_TRUE(Request(50));
  AwaitSleepingWorker();
  clock.Advance(50ms);
  ASSERT_TRUE(Eventually([&] { return rec.inFirstRun.load(); }));

  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    call.Stop();
    stopped = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(stopped) << "Stop returned while the callback was running";
  release.count_down();
  stopper.join();
  EXPECT_EQ(rec.runs, 1);
  clock.Advance(1000ms);
  EXPECT_EQ(rec.runs, 1);
}

// The one test on the machine's clock: it runs once, not before its delay. No upper bound: CI machines are slow.
TEST(DelayedCall, RealClockRunsOnceNotBeforeTheDelay) {
  DelayedCall call;
  Recorder rec;
  rec.clock = &DelayClock::Steady();
  const long long requestedAt = Ms(DelayClock::Steady().Now());
  ASSERT_TRUE(call.Start(50, &Recorder::Run, &rec));
  ASSERT_TRUE(Eventually([&] { return rec.runs == 1; }));
  call.Stop();
  const std::vector<long long> times = rec.Times();
  ASSERT_EQ(times.size(), 1u);
  EXPECT_GE(times[0] - requestedAt, 50);
}

}  // namespace
