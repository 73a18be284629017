// Welding draw brushes whose stroke ends coincide by the thousand (tests/lines/engine/CoincidentSegments.h): the
// cost should grow about linearly with the ends, not with their pairs. Arguments: shape (0 stacked triangles,
// 1 segments on one axis, 2 spokes of one hub, 3 segments on one axis whose ends differ by rounding, 400 classes of
// pieces alike, 4 the same in classes of about 75 pieces, their number growing with the segments: there the work
// grows faster than the segments, with the classes each piece meets, 5 spokes of one hub in distinct directions whose
// hub ends differ by rounding, every piece a class of its own, 6 short segments side by side in nearly one
// direction, every piece a class of its own, whose ends on either side of the band are all within the weld gap of
// one another and lie along a slanted edge, 7 the same with the ends staggered at random, 8 spokes and short pieces
// into one joint, also run at 100,000 segments), segments. The counter peak_rss_mb is the process's peak so far
// (run one case per process to read a case's own peak). KORVO3_WELD_VECTOR_BITS=256 (or 128, 0) in the environment
// holds the welder's vector steps to that width, to time the narrower ones on a processor that has the wider.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>

#include "bench/BenchScenes.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/engine/Kvo3DrawBrush.h"
#include "lines/engine/StrokeWelder.h"
#include "tests/lines/engine/CoincidentSegments.h"

namespace {

void BM_WeldCoinciding(benchmark::State& state) {
  auto* detail = static_cast<Kvo3BrushDetail*>(static_cast<ReferenceTarget*>(theKvo3BrushDetailDesc->Create(FALSE)));
  Kvo3DrawBrush db;
  db.InitForPreview();
  db.previewDetail = detail;
  const int shape = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
  if (shape == 0) coincident::Stacked(db, count / 3);
  if (shape == 1) coincident::Axis(db, count);
  if (shape == 2) coincident::Star(db, count);
  if (shape == 3) coincident::NearAxis(db, count, 6, 40);
  if (shape == 4) coincident::NearAxis(db, count, 6, count / 750);
  if (shape == 5) coincident::Hub(db, count);
  if (shape == 6) coincident::Parallel(db, count);
  if (shape == 7) coincident::Parallel(db, count, true);
  if (shape == 8) coincident::Joint(db, count);
  for (auto _ : state) {
    db.weldCache[0] = Kvo3DrawBrush::kStaleWeldCache;
    if (!db.Weld(0, nullptr, 1.0f, nullptr)) state.SkipWithError("weld failed");
  }
  state.counters["strokes"] = static_cast<double>(db.strokeCount);
  state.counters["peak_rss_mb"] = PeakRssMegabytes();
  state.SetItemsProcessed(state.iterations() * db.NumSegments());
  db.Clear();
  detail->DeleteThis();
}
BENCHMARK(BM_WeldCoinciding)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {1000, 3000, 10000, 30000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  BenchHost host;
  if (const char* bits = std::getenv("KORVO3_WELD_VECTOR_BITS")) StrokeWelder::SetVectorWidth(std::atoi(bits));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
