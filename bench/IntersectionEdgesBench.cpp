// The intersection pass on the knots scenes at 640 x 480: about 250 000, 500 000 and 1 000 000 triangles of tori
// passing through each other. Each iteration sets up the line scene and extracts the scene's line effect as a
// frame does; only the intersection pass is timed (the object-edge pass before it builds the scene's per-object
// caches, as it does in a frame). Arguments: triangles, and the threads of the line scene (0: one per core, at
// most 8). What a pass keeps for the next one is dropped before each iteration: every pass searches, as in a frame
// whose view or meshes changed.
//
// The fan: 1000, 4000 and 16000 triangles turned about one axis (bench/BenchScenes.h), whose every pair crosses
// along that axis, on every core (and 16000 on one), without the object-edge pass before it: the faces through one
// segment, which the pass searches through two of them that stand for the rest (some two thousand face pairs at
// 1000 triangles, where every pair would be half a million, and as many lines on one screen segment), of which the
// pass keeps a few ("face_pairs": those the search took up; "pencil_faces": the faces it searched through two of
// them). And the fan's object-edge pass alone (2000 and 8000 triangles, every
// core): each of its edges has samples under most of the fan, the seen ones looked at against the faces of the
// groups under them that the bounds of their planes and outlines on screen do not pass over.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/BenchScenes.h"
#include "lines/Kvo3Line.h"
#include "lines/engine/IntersectionEdges.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineStages.h"

namespace {

BenchHost* gHost = nullptr;

// The engine's own stages, with the intersection pass timed; the object-edge pass is left out when told (the
// intersection pass then builds the screen index it needs itself, inside its time).
class TimedStages : public LineStages {
 public:
  explicit TimedStages(bool objectEdges) : objectEdges_(objectEdges) {}
  void ExtractObjectEdges(const LineExtractionPass& pass) override {
    if (objectEdges_) LineStages::ExtractObjectEdges(pass);
  }
  void ExtractIntersectionEdges(const LineExtractionPass& pass) override {
    const auto start = std::chrono::steady_clock::now();
    ::ExtractIntersectionEdges(pass);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  double seconds = 0.0;

 private:
  bool objectEdges_;
};

std::unique_ptr<RenderFrame> gFrame;
int gLoaded = 0;

// The knots scene of the given size, loaded and rendered once when a benchmark asks for another size.
RenderFrame& KnotsFrame(int triangles) {
  if (gLoaded != triangles) {
    gFrame = std::make_unique<RenderFrame>();
    LoadKnotsScene(*gHost, triangles, 640, 480);
    BuildAndRenderFrame(*gHost, *gFrame, "knots-" + std::to_string(triangles / 1000) + "k");
    gLoaded = triangles;
  }
  return *gFrame;
}

// The fan of the given size, as KnotsFrame (negative sizes tell it apart from the knots).
RenderFrame& FanFrame(int triangles) {
  if (gLoaded != -triangles) {
    gFrame = std::make_unique<RenderFrame>();
    LoadFanScene(*gHost, triangles, 640, 480);
    BuildAndRenderFrame(*gHost, *gFrame, "fan-" + std::to_string(triangles));
    gLoaded = -triangles;
  }
  return *gFrame;
}

std::uint32_t IntersectionSegments(LineRenderer& r) {
  std::uint32_t n = 0;
  for (int i = 0; i < r.NumRecords(); ++i)
    for (int k = 0; k < r.GetRecord(i)->drawBrushCount; ++k) {
      Kvo3DrawBrush& db = r.GetRecord(i)->drawBrushes[static_cast<std::size_t>(k)];
      for (std::uint32_t s = 0; s < db.NumSegments(); ++s) n += (db.GetSegment(s)->kind & KindBit(3)) != 0;
    }
  return n;
}

void TimePass(benchmark::State& state, RenderFrame& frame, bool objectEdges);

void BM_IntersectionPass(benchmark::State& state) {
  TimePass(state, KnotsFrame(static_cast<int>(state.range(0))), true);
}
BENCHMARK(BM_IntersectionPass)
    ->ArgsProduct({{250000, 500000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The fan's own edges would cost each iteration some seconds of hidden-line tests: its object-edge pass is left out.
void BM_FanIntersectionPass(benchmark::State& state) {
  TimePass(state, FanFrame(static_cast<int>(state.range(0))), false);
}
BENCHMARK(BM_FanIntersectionPass)
    ->ArgsProduct({{1000, 4000, 16000}, {0}})
    ->Args({16000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Times the intersection pass of frame's line effect on state.range(1) threads, after the object-edge pass or not.
void TimePass(benchmark::State& state, RenderFrame& frame, bool objectEdges) {
  LineScene& scene = TheLineScene();
  scene.SetThreads(static_cast<int>(state.range(1)));
  auto* effect = dynamic_cast<Kvo3Line*>(gHost->core.GetEffect(0));
  TimedStages stages(objectEdges);
  LineStages::Install(&stages);
  LineRenderer renderer;
  for (auto _ : state) {
    DropKeptIntersectionSearch();
    scene.Setup(&frame.Context(), 0, 0);
    if (renderer.Extract(effect, 0, &frame.Context(), nullptr, nullptr) != 1) std::abort();
    state.SetIterationTime(stages.seconds);
  }
  state.counters["segments"] = IntersectionSegments(renderer);
  const IntersectionSearchCounts counts = LastIntersectionSearchCounts();
  state.counters["face_pairs"] = static_cast<double>(counts.facePairs);
  state.counters["pencil_faces"] = static_cast<double>(counts.pencilFaces);
  LineStages::Install(nullptr);
  renderer.Clear();
  scene.Clear();
  DropKeptIntersectionSearch();
}

// The object-edge pass of the fan of state.range(0) triangles on state.range(1) threads, without the intersection
// pass after it.
class TimedObjectEdges : public LineStages {
 public:
  void ExtractObjectEdges(const LineExtractionPass& pass) override {
    const auto start = std::chrono::steady_clock::now();
    LineStages::ExtractObjectEdges(pass);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  void ExtractIntersectionEdges(const LineExtractionPass&) override {}
  double seconds = 0.0;
};

void BM_FanObjectEdgePass(benchmark::State& state) {
  RenderFrame& frame = FanFrame(static_cast<int>(state.range(0)));
  LineScene& scene = TheLineScene();
  scene.SetThreads(static_cast<int>(state.range(1)));
  auto* effect = dynamic_cast<Kvo3Line*>(gHost->core.GetEffect(0));
  TimedObjectEdges stages;
  LineStages::Install(&stages);
  LineRenderer renderer;
  for (auto _ : state) {
    scene.Setup(&frame.Context(), 0, 0);
    if (renderer.Extract(effect, 0, &frame.Context(), nullptr, nullptr) != 1) std::abort();
    state.SetIterationTime(stages.seconds);
  }
  LineStages::Install(nullptr);
  renderer.Clear();
  scene.Clear();
}
BENCHMARK(BM_FanObjectEdgePass)
    ->Args({2000, 0})
    ->Args({8000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  BenchHost host;
  gHost = &host;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TheLineScene().Clear();
  gFrame.reset();
  return 0;
}
