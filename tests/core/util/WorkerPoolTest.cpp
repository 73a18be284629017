// WorkerPool: every element of a loop is handled once, whatever the thread count and grain; a body's exception
// reaches the caller; loops started from inside a body or from a second thread while one runs still finish (on
// their caller's thread).
#include "core/util/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, EveryElementOnceForAnyThreadCountAndGrain) {
  struct Case {
    int threads;
    std::size_t count;
    std::size_t grain;
  };
  const Case cases[] = {{1, 1000, 7}, {8, 0, 1}, {8, 1, 1}, {8, 5, 10}, {8, 1000, 1}, {8, 100003, 64}, {3, 777, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.count << " elements, grain " << c.grain);
    WorkerPool pool(c.threads);
    std::vector<std::atomic<int>> hits(c.count);
    std::atomic<bool> rangeTooLong{false};
    for (int round = 0; round < 3; ++round) {  // the workers sleep between loops and join the next
      pool.ForRange(c.count, c.grain, [&](std::size_t begin, std::size_t end) {
        if (end - begin > c.grain || begin >= end) rangeTooLong = true;
        for (std::size_t i = begin; i < end; ++i) hits[i].fetch_add(1);
      });
    }
    EXPECT_FALSE(rangeTooLong);
    for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(hits[i].load(), 3) << "element " << i;
  }
}

TEST(WorkerPool, ForEachGivesEveryTaskItsOwnSlot) {
  WorkerPool pool(8);
  std::vector<int> slot(513, -1);
  pool.ForEach(513, [&](int task) { slot[static_cast<std::size_t>(task)] = task * 3; });
  for (int i = 0; i < 513; ++i) ASSERT_EQ(slot[static_cast<std::size_t>(i)], i * 3);
}

TEST(WorkerPool, TheFirstExceptionReachesTheCallerAndThePoolStaysUsable) {
  WorkerPool pool(8);
  EXPECT_THROW(pool.ForEach(1000,
                            [](int task) {
                              if (task == 500) throw std::runtime_error("task 500");
                            }),
               std::runtime_error);
  std::atomic<int> sum{0};
  pool.ForEach(100, [&](int task) { sum += task; });
  EXPECT_EQ(sum.load(), 4950);
}

TEST(WorkerPool, LoopsInsideABodyAndFromASecondThreadRunOnTheirCaller) {
  WorkerPool pool(4);
  std::atomic<long> inner{0};
  std::thread other([&] {
    for (int round = 0; round < 50; ++round) pool.ForEach(64, [&](int) { inner += 1; });
  });
  pool.ForEach(64, [&](int) { pool.ForEach(10, [&](int) { inner += 1; }); });
  other.join();
  EXPECT_EQ(inner.load(), 64 * 10 + 50 * 64);
}

}  // namespace
