// Allocation of fixed-size records from a ChunkPool, as the line engine fills its paged arrays each frame: one
// initial block, grow size equal to the block size, 64 reserved slots, and a rewind (Init with the same sizes)
// between frames, so steady state allocates no blocks at all.
#include "core/util/ChunkPool.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

template <std::uint32_t kRecordSize>
void BM_ChunkPoolFixedRecords(benchmark::State& state) {
  const auto records = static_cast<std::uint32_t>(state.range(0));
  const std::uint32_t blockSize = kRecordSize * 1024;
  ChunkPool pool;
  for (auto _ : state) {
    if (!pool.Init(blockSize, 1, blockSize, 64)) {
      state.SkipWithError("Init failed");
      break;
    }
    for (std::uint32_t i = 0; i < records; ++i) {
      void* record = pool.Alloc(kRecordSize);
      benchmark::DoNotOptimize(record);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * records);
}

// A fresh pool per frame: the cost of getting the blocks from the heap as well.
void BM_ChunkPoolFreshPerFrame(benchmark::State& state) {
  const auto records = static_cast<std::uint32_t>(state.range(0));
  constexpr std::uint32_t kRecordSize = 64;
  for (auto _ : state) {
    ChunkPool pool;
    pool.Init(kRecordSize * 1024, 1, kRecordSize * 1024, 64);
    for (std::uint32_t i = 0; i < records; ++i) benchmark::DoNotOptimize(pool.Alloc(kRecordSize));
  }
  state.SetItemsProcessed(state.iterations() * records);
}

BENCHMARK_TEMPLATE(BM_ChunkPoolFixedRecords, 24)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK_TEMPLATE(BM_ChunkPoolFixedRecords, 64)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK(BM_ChunkPoolFreshPerFrame)->Arg(1 << 16);

}  // namespace

BENCHMARK_MAIN();
