// Extraction of lumpy-250k at 640 x 480 with and without map coordinates along the lines: the line renderer's
// extraction of the scene's line effect (records, UVW instances, the edge passes), first with default brushes (no
// map, so no UVW store), then with a checker colour map on the line set's brush, which makes every edge run record
// channel 1 and the vertex normal at both of its ends. Both in one run, so the machine's load hits them alike.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/BenchScenes.h"
#include "host/sdk/CheckerMap.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineScene.h"

namespace {

BenchHost* gHost = nullptr;
RenderFrame* gFrame = nullptr;

Kvo3Line* Effect() {
  return dynamic_cast<Kvo3Line*>(gHost->core.GetEffect(0));
}

// Puts a checker map (or none) into the colour-map slot of every brush of the effect's first line set.
void SetColourMaps(bool on) {
  Kvo3Lineset* set = Effect() ? Effect()->GetLineset(0) : nullptr;
  if (!set) std::abort();
  for (int side = 0; side < 2; ++side) {
    for (int slot = 0; slot < Kvo3Lineset::kSlotsPerSide; ++slot) {
      Kvo3Brush* brush = set->GetBrush(side, slot);
      if (!brush) continue;
      Texmap* map = on ? dynamic_cast<Texmap*>(static_cast<ReferenceTarget*>(GetCheckerMapDesc()->Create(FALSE))) : nullptr;
      brush->SetSubTexmap(1, map);
    }
  }
}

std::uint32_t Records(LineRenderer& r) {
  std::uint32_t n = 0;
  for (int i = 0; i < r.NumInstances(); ++i) n += r.GetUVWInstance(i)->RecordCount();
  return n;
}

void BM_ExtractMapCoordinates(benchmark::State& state) {
  const bool maps = state.range(0) != 0;
  SetColourMaps(maps);
  LineScene& scene = TheLineScene();
  scene.SetThreads(0);
  LineRenderer renderer;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Setup(&gFrame->Context(), 0, 0);
    state.ResumeTiming();
    if (renderer.Extract(Effect(), 0, &gFrame->Context(), nullptr, nullptr) != 1) std::abort();
  }
  state.counters["uvw records"] = Records(renderer);
  scene.Clear();
  SetColourMaps(false);
}
BENCHMARK(BM_ExtractMapCoordinates)
    ->ArgName("maps")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  BenchHost host;
  LoadLumpyScene(host, 640, 480);
  RenderFrame frame;
  BuildAndRenderFrame(host, frame, "lumpy-250k");
  gHost = &host;
  gFrame = &frame;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TheLineScene().Clear();
  return 0;
}
