// The Morton-key sort on keys in no order (the faces or edges of a mesh whose order says nothing about where they lie
// on screen), for as many keys as the index groups and the object-edge pass samples on a 250k-face mesh, and for the
// larger meshes whose sorts the workers share; one thread and eight. cpu_ms is the process's CPU time per sort, which
// shows what threads spend beyond one.
#include <benchmark/benchmark.h>

#include <ctime>
#include <random>
#include <vector>

#include "core/util/WorkerPool.h"
#include "lines/engine/MortonOrder.h"

namespace {

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

void SortRandomKeys(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto bits = static_cast<unsigned>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  std::mt19937 gen(3);
  std::uniform_int_distribution<std::uint32_t> key(0, (1u << (2 * bits)) - 1u);
  std::vector<std::uint32_t> keys(count);
  for (std::uint32_t& k : keys) k = key(gen);
  WorkerPool pool(threads);
  std::vector<std::uint32_t> order, scratch;
  SortByMortonKey(keys, bits, order, scratch, &pool);  // starts the workers
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) {
    SortByMortonKey(keys, bits, order, scratch, &pool);
    benchmark::DoNotOptimize(order.data());
  }
  state.counters["cpu_ms"] = (ProcessCpuMs() - cpu0) / static_cast<double>(state.iterations());
}

}  // namespace

// Masking faces of the index (11 bits an axis) and object-edge entries (10 bits an axis).
BENCHMARK(SortRandomKeys)
    ->ArgNames({"keys", "bits", "threads"})
    ->Args({100000, 11, 1})
    ->Args({100000, 11, 8})
    ->Args({150000, 10, 1})
    ->Args({150000, 10, 8})
    ->Args({750000, 10, 1})
    ->Args({750000, 10, 8})
    ->Args({2000000, 10, 1})
    ->Args({2000000, 10, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
