// The Morton-key sort is a stable sort: for any number of keys, on either side of the chunk size and of the count from
// which its workers share the passes, with many equal keys, and for no pool, one thread and eight, it gives exactly
// what std::stable_sort gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "core/util/WorkerPool.h"
#include "lines/engine/MortonOrder.h"

namespace {

TEST(MortonOrder, SortIsTheStableSortOfItsKeysForAnyNumberOfThreads) {
  WorkerPool one(1), eight(8);
  std::mt19937 gen(7);
  for (const unsigned bits : {10u, 11u}) {
    // Below kMortonShareKeys the calling thread sorts alone; from it on, the threads share the passes.
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{32767}, std::size_t{32768}, std::size_t{32769},
          std::size_t{100003}, kMortonShareKeys, kMortonShareKeys + 40001}) {
      // Few distinct keys, so that equal keys come in every chunk and their order tells a stable sort apart.
      std::uniform_int_distribution<std::uint32_t> key(0, (1u << (2 * bits)) - 1u);
      std::vector<std::uint32_t> palette(64);
      for (std::uint32_t& k : palette) k = key(gen);
      std::vector<std::uint32_t> keys(count);
      for (std::uint32_t& k : keys) k = palette[gen() % palette.size()];
      std::vector<std::uint32_t> expected(count);
      std::iota(expected.begin(), expected.end(), 0u);
      std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
      for (WorkerPool* pool : {static_cast<WorkerPool*>(nullptr), &one, &eight}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << count << " keys, "
                                        << (pool ? pool->Threads() : 0) << " threads");
        std::vector<std::uint32_t> order{99u}, scratch;
        SortByMortonKey(keys, bits, order, scratch, pool);
        EXPECT_EQ(order, expected);
      }
    }
  }
}

}  // namespace
