// The line pipeline of one frame, stage by stage, on the benchmark scenes: the line scene's set-up,
// extraction (records, object edges and their visibility), welding (every draw brush rebuilt, as the first weld of
// a frame does), drawing (strokes to brush marks, layers, compositing into the frame), and the whole of it as a
// frame runs it, on every core and on one; and the object-edge pass (with the per-object work and the screen index
// it builds) and the intersection pass alone, inside extraction. Every scene's line set
// draws intersections (its default brushes). lumpy-250k, lumpy-250k-shuffled (its faces and vertices in random
// order) and bunny (when Debian's glmark2-data is installed) at 640 x 480 and 1920 x 1080; knots-250k, knots-1m and
// knots-250k-shuffled.
// After the draw and whole-pipeline runs the program prints digests of the line data (segments, strokes, links) and
// of the lines drawn, so that a change of speed that changes a result shows, and so that a shuffled mesh can be
// compared with its ordered self. Every stage also reports the CPU time of the whole process per iteration
// ("cpu_ms", every thread), which tells the work apart from the wait on a loaded machine, and the intersection
// stages the CPU time of the pass on the calling thread ("pass_cpu_ms": all of it on one thread), beside that of the
// whole extraction around it in the same iterations ("extract_cpu_ms") and the pass's share of it in percent
// ("pass_share_pct"); on one thread ("-1-thread" stages) these are the whole of each, whatever the load. Every stage
// drops what the intersection pass keeps for the next pass before each extraction, as a frame of a new view does,
// except the "-warm" intersection stages, which time a pass after one of the same view (its search taken from the
// pass before).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "bench/BenchScenes.h"
#include "host/sdk/Bitmap.h"
#include "lines/Kvo3Line.h"
#include "lines/engine/IntersectionEdges.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineStages.h"
#include "lines/engine/ObjectEdges.h"

namespace {

BenchHost* gHost = nullptr;
RenderFrame* gFrame = nullptr;
std::string gScene;

Kvo3Line* Effect() {
  return dynamic_cast<Kvo3Line*>(gHost->core.GetEffect(0));
}

void MarkWeldsStale(LineRenderer& r) {
  for (int i = 0; i < r.NumRecords(); ++i)
    for (int k = 0; k < r.GetRecord(i)->drawBrushCount; ++k)
      r.GetRecord(i)->drawBrushes[static_cast<std::size_t>(k)].weldCache[0] = Kvo3DrawBrush::kStaleWeldCache;
}

// FNV-1a over bytes: the digests printed after each stage show at a glance whether a change of speed changed what
// the stage gives.
struct Digest {
  std::uint64_t h = 1469598103934665603ull;
  void Add(const void* data, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
};

// What extraction and welding gave: every draw brush's segments, strokes and segment links, in record order.
std::uint64_t LineDataDigest(LineRenderer& r) {
  Digest d;
  for (int i = 0; i < r.NumRecords(); ++i) {
    for (int k = 0; k < r.GetRecord(i)->drawBrushCount; ++k) {
      Kvo3DrawBrush& db = r.GetRecord(i)->drawBrushes[static_cast<std::size_t>(k)];
      for (std::uint32_t s = 0; s < db.NumSegments(); ++s) d.Add(db.GetSegment(s), sizeof(LineSegment));
      d.Add(db.strokes.data(), db.strokes.size() * sizeof(WeldedStroke));
      d.Add(db.nextSegment.data(), db.nextSegment.size() * sizeof(std::uint32_t));
    }
  }
  return d.h;
}

// The lines of one more Draw, into an empty bitmap of bm's size (the timed draws pile up in bm).
std::uint64_t LinesDigest(LineRenderer& r, const Bitmap& bm) {
  Bitmap fresh(bm.Width(), bm.Height());
  if (r.Draw(0, &fresh, nullptr, nullptr) != 1) std::abort();
  Digest d;
  for (int y = 0; y < fresh.Height(); ++y)
    for (int x = 0; x < fresh.Width(); ++x) {
      const Color64 c = fresh.GetPixel(x, y);
      d.Add(&c, sizeof(c));
    }
  return d.h;
}

// Prints the digests of what the renderer holds after a stage's runs.
void PrintDigests(const char* stage, LineRenderer& r, const Bitmap& bm) {
  std::fprintf(stderr, "%s/%s: line data %016llx, lines %016llx\n", gScene.c_str(), stage,
               static_cast<unsigned long long>(LineDataDigest(r)), static_cast<unsigned long long>(LinesDigest(r, bm)));
}

std::int64_t Strokes(LineRenderer& r) {
  std::int64_t n = 0;
  for (int i = 0; i < r.NumRecords(); ++i)
    for (int k = 0; k < r.GetRecord(i)->drawBrushCount; ++k) n += r.GetRecord(i)->drawBrushes[static_cast<std::size_t>(k)].strokeCount;
  return n;
}

void Extract(LineRenderer& renderer) {
  TheLineScene().Setup(&gFrame->Context(), 0, 0);
  if (renderer.Extract(Effect(), 0, &gFrame->Context(), nullptr, nullptr) != 1) std::abort();
  TheLineScene().Clear();
}

void BM_Setup(benchmark::State& state) {
  for (auto _ : state) TheLineScene().Setup(&gFrame->Context(), 0, 0);
  TheLineScene().Clear();
}

void BM_Extract(benchmark::State& state) {
  LineRenderer renderer;
  for (auto _ : state) {
    state.PauseTiming();
    DropKeptIntersectionSearch();
    TheLineScene().Setup(&gFrame->Context(), 0, 0);
    state.ResumeTiming();
    if (renderer.Extract(Effect(), 0, &gFrame->Context(), nullptr, nullptr) != 1) std::abort();
  }
  TheLineScene().Clear();
}

void BM_Weld(benchmark::State& state) {
  LineRenderer renderer;
  Extract(renderer);
  for (auto _ : state) {
    MarkWeldsStale(renderer);
    renderer.Weld(0, nullptr);
  }
  state.counters["strokes"] = static_cast<double>(Strokes(renderer));
}

void BM_Draw(benchmark::State& state) {
  LineRenderer renderer;
  Extract(renderer);
  renderer.Weld(0, nullptr);
  Bitmap bm(gFrame->Context().devWidth, gFrame->Context().devHeight);
  for (auto _ : state) {
    if (renderer.Draw(0, &bm, nullptr, nullptr) != 1) std::abort();
  }
  state.counters["strokes"] = static_cast<double>(Strokes(renderer));
  PrintDigests("draw", renderer, bm);
  bm.WritePngFile("bench-out/" + gScene + "-lines.png", 8);  // what was timed: the lines alone
}

void BM_Pipeline(benchmark::State& state) {
  LineRenderer renderer;
  Bitmap bm(gFrame->Context().devWidth, gFrame->Context().devHeight);
  for (auto _ : state) {
    state.PauseTiming();
    DropKeptIntersectionSearch();
    state.ResumeTiming();
    Extract(renderer);
    renderer.Weld(0, nullptr);
    if (renderer.Draw(0, &bm, nullptr, nullptr) != 1) std::abort();
  }
  PrintDigests("pipeline", renderer, bm);
}

// The engine's own stages, with the object-edge and intersection passes timed.
class TimedStages : public LineStages {
 public:
  void ExtractObjectEdges(const LineExtractionPass& pass) override {
    const auto start = std::chrono::steady_clock::now();
    ::ExtractObjectEdges(pass);
    objectSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  void ExtractIntersectionEdges(const LineExtractionPass& pass) override {
    const double cpu = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    ::ExtractIntersectionEdges(pass);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    threadCpuSeconds += ThreadCpuSeconds() - cpu;
  }
  static double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1.0e-9 * static_cast<double>(t.tv_nsec);
  }
  double objectSeconds = 0.0;  // the object-edge pass, with the per-object work and the screen index it builds
  double seconds = 0.0;
  double threadCpuSeconds = 0.0;  // on the calling thread: the whole pass when it runs on one thread
};

// Extraction as a frame runs it, with only its intersection pass timed; warm: after a pass of the same view.
void TimeIntersections(benchmark::State& state, bool warm) {
  TimedStages stages;
  LineStages::Install(&stages);
  LineRenderer renderer;
  DropKeptIntersectionSearch();
  if (warm) {
    TheLineScene().Setup(&gFrame->Context(), 0, 0);
    if (renderer.Extract(Effect(), 0, &gFrame->Context(), nullptr, nullptr) != 1) std::abort();
    stages.threadCpuSeconds = 0.0;
  }
  double extractCpuSeconds = 0.0;
  for (auto _ : state) {
    if (!warm) DropKeptIntersectionSearch();
    TheLineScene().Setup(&gFrame->Context(), 0, 0);
    const double cpu = TimedStages::ThreadCpuSeconds();
    if (renderer.Extract(Effect(), 0, &gFrame->Context(), nullptr, nullptr) != 1) std::abort();
    extractCpuSeconds += TimedStages::ThreadCpuSeconds() - cpu;
    state.SetIterationTime(stages.seconds);
  }
  state.counters["pass_cpu_ms"] =
      benchmark::Counter(1000.0 * stages.threadCpuSeconds, benchmark::Counter::kAvgIterations);
  state.counters["extract_cpu_ms"] =
      benchmark::Counter(1000.0 * extractCpuSeconds, benchmark::Counter::kAvgIterations);
  state.counters["pass_share_pct"] =
      extractCpuSeconds > 0.0 ? 100.0 * stages.threadCpuSeconds / extractCpuSeconds : 0.0;
  LineStages::Install(nullptr);
  TheLineScene().Clear();
  DropKeptIntersectionSearch();
}

void BM_Intersections(benchmark::State& state) {
  TimeIntersections(state, false);
}

void BM_IntersectionsWarm(benchmark::State& state) {
  TimeIntersections(state, true);
}

// Extraction as a frame runs it, with only its object-edge pass timed: the per-object work (projection, face flags
// and normals, buckets), the screen index, the edge table and every edge's visibility.
void BM_ObjectEdges(benchmark::State& state) {
  TimedStages stages;
  LineStages::Install(&stages);
  LineRenderer renderer;
  for (auto _ : state) {
    DropKeptIntersectionSearch();
    TheLineScene().Setup(&gFrame->Context(), 0, 0);
    if (renderer.Extract(Effect(), 0, &gFrame->Context(), nullptr, nullptr) != 1) std::abort();
    state.SetIterationTime(stages.objectSeconds);
  }
  LineStages::Install(nullptr);
  TheLineScene().Clear();
}

void BM_IntersectionsOneThread(benchmark::State& state) {
  TheLineScene().SetThreads(1);
  BM_Intersections(state);
  TheLineScene().SetThreads(0);
}

void BM_IntersectionsWarmOneThread(benchmark::State& state) {
  TheLineScene().SetThreads(1);
  BM_IntersectionsWarm(state);
  TheLineScene().SetThreads(0);
}

// A benchmark scene at one image size.
struct SceneSpec {
  std::string name;  // as the benchmarks are named
  std::string model;  // "lumpy-250k", "lumpy-250k-shuffled", "bunny", "knots" or "knots-shuffled"
  int width;
  int height;
  int triangles = 0;  // knots: about this many
};

// Makes scene (with its frame) the one the stages run on, loading it the first time a stage of it runs; false when
// it cannot be had.
bool Use(const SceneSpec& scene) {
  static std::unique_ptr<RenderFrame> frame;
  if (gScene == scene.name) return gFrame != nullptr;
  gScene = scene.name;
  gFrame = nullptr;
  frame.reset();
  TheLineScene().Clear();
  if (scene.model == "bunny") {
    if (!LoadBunnyScene(*gHost, scene.width, scene.height)) return false;
  } else if (scene.model == "knots" || scene.model == "knots-shuffled") {
    LoadKnotsScene(*gHost, scene.triangles, scene.width, scene.height, scene.model == "knots-shuffled");
  } else {
    LoadLumpyScene(*gHost, scene.width, scene.height, scene.model == "lumpy-250k-shuffled");
  }
  frame = std::make_unique<RenderFrame>();
  BuildAndRenderFrame(*gHost, *frame, "lines-" + scene.name);
  gFrame = frame.get();
  return true;
}

// The whole pipeline with every stage on the calling thread alone: the work a frame costs, whatever the load of
// the machine.
void BM_PipelineOneThread(benchmark::State& state) {
  TheLineScene().SetThreads(1);
  BM_Pipeline(state);
  TheLineScene().SetThreads(0);
}

void RegisterStages(const SceneSpec& scene) {
  const std::pair<const char*, void (*)(benchmark::State&)> stages[] = {
      {"setup", BM_Setup}, {"extract", BM_Extract}, {"weld", BM_Weld},
      {"draw", BM_Draw},   {"pipeline", BM_Pipeline}, {"pipeline-1-thread", BM_PipelineOneThread},
      {"object-edges", BM_ObjectEdges},     {"intersections", BM_Intersections},
      {"intersections-1-thread", BM_IntersectionsOneThread},
      {"intersections-warm", BM_IntersectionsWarm},
      {"intersections-warm-1-thread", BM_IntersectionsWarmOneThread}};
  for (const auto& [name, fn] : stages) {
    auto* b = benchmark::RegisterBenchmark((scene.name + "/" + name).c_str(),
                                           [scene, fn](benchmark::State& state) {
                                             if (!Use(scene)) {
                                               state.SkipWithError("the scene's model is not installed (glmark2-data)");
                                               return;
                                             }
                                             const double cpu = ProcessCpuSeconds();
                                             fn(state);
                                             state.counters["cpu_ms"] = benchmark::Counter(
                                                 1000.0 * (ProcessCpuSeconds() - cpu), benchmark::Counter::kAvgIterations);
                                           });
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
    if (fn == BM_ObjectEdges || fn == BM_Intersections || fn == BM_IntersectionsOneThread ||
        fn == BM_IntersectionsWarm || fn == BM_IntersectionsWarmOneThread)
      b->UseManualTime();
    else
      b->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BenchHost host;
  gHost = &host;
  TheLineScene().SetThreads(0);
  RegisterStages({"lumpy-250k", "lumpy-250k", 640, 480});
  RegisterStages({"lumpy-250k-1080p", "lumpy-250k", 1920, 1080});
  RegisterStages({"lumpy-250k-shuffled", "lumpy-250k-shuffled", 640, 480});
  RegisterStages({"lumpy-250k-shuffled-1080p", "lumpy-250k-shuffled", 1920, 1080});
  RegisterStages({"bunny", "bunny", 640, 480});
  RegisterStages({"bunny-1080p", "bunny", 1920, 1080});
  RegisterStages({"knots-250k", "knots", 640, 480, 250000});
  RegisterStages({"knots-1m", "knots", 640, 480, 1000000});
  RegisterStages({"knots-250k-shuffled", "knots-shuffled", 640, 480, 250000});
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TheLineScene().Clear();
  return 0;
}
