// Object edges with their hidden-line visibility on lumpy-250k at 640 x 480: the line renderer's extraction of the
// scene's line effect (records, per-instance tables, the object-edge pass with every sample's visibility), after
// the line scene's set-up; and the two together, as a frame runs them. Argument: the threads of the line scene
// (0: one per core, at most 8).
#include <benchmark/benchmark.h>

#include "bench/BenchScenes.h"
#include "lines/Kvo3Line.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineScene.h"

namespace {

BenchHost* gHost = nullptr;
RenderFrame* gFrame = nullptr;

Kvo3Line* Effect() {
  return dynamic_cast<Kvo3Line*>(gHost->core.GetEffect(0));
}

std::uint32_t SegmentCount(LineRenderer& r) {
  std::uint32_t n = 0;
  for (int i = 0; i < r.NumRecords(); ++i)
    for (int k = 0; k < r.GetRecord(i)->drawBrushCount; ++k) n += r.GetRecord(i)->drawBrushes[static_cast<std::size_t>(k)].NumSegments();
  return n;
}

void BM_ObjectEdgesExtract(benchmark::State& state) {
  LineScene& scene = TheLineScene();
  scene.SetThreads(static_cast<int>(state.range(0)));
  LineRenderer renderer;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Setup(&gFrame->Context(), 0, 0);
    state.ResumeTiming();
    if (renderer.Extract(Effect(), 0, &gFrame->Context(), nullptr, nullptr) != 1) std::abort();
  }
  state.counters["segments"] = SegmentCount(renderer);
  scene.Clear();
}
BENCHMARK(BM_ObjectEdgesExtract)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

void BM_SceneSetupAndObjectEdges(benchmark::State& state) {
  LineScene& scene = TheLineScene();
  scene.SetThreads(0);
  LineRenderer renderer;
  for (auto _ : state) {
    scene.Setup(&gFrame->Context(), 0, 0);
    if (renderer.Extract(Effect(), 0, &gFrame->Context(), nullptr, nullptr) != 1) std::abort();
  }
  scene.Clear();
}
BENCHMARK(BM_SceneSetupAndObjectEdges)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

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
