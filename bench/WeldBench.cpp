// Welding one draw brush with the default brush detail (limit angle 90, combine length 2): the whole rebuild of
// pieces, pair passes, stages, stroke assembly and orientation, on synthetic segments shaped like the edges of a
// lumpy object at 640x480 (see tests/lines/engine/SyntheticSegments.h). Arguments: segments, threads.
#include <benchmark/benchmark.h>

#include "bench/BenchScenes.h"
#include "core/util/WorkerPool.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/engine/Kvo3DrawBrush.h"
#include "tests/lines/engine/SyntheticSegments.h"

namespace {

void BM_Weld(benchmark::State& state) {
  auto* detail = static_cast<Kvo3BrushDetail*>(static_cast<ReferenceTarget*>(theKvo3BrushDetailDesc->Create(FALSE)));
  Kvo3DrawBrush db;
  db.InitForPreview();
  db.previewDetail = detail;
  synthetic::Options o;
  o.segments = static_cast<int>(state.range(0));
  synthetic::Fill(db, o);
  WorkerPool workers(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    db.weldCache[0] = Kvo3DrawBrush::kStaleWeldCache;  // rebuild every time, as the first weld of a frame does
    if (!db.Weld(0, nullptr, 1.0f, &workers)) state.SkipWithError("weld failed");
  }
  state.counters["segments"] = static_cast<double>(db.NumSegments());
  state.counters["strokes"] = static_cast<double>(db.strokeCount);
  state.SetItemsProcessed(state.iterations() * db.NumSegments());
  db.Clear();
  detail->DeleteThis();
}
BENCHMARK(BM_Weld)->ArgsProduct({{50000, 200000}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  BenchHost host;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
