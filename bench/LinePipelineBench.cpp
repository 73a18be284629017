// The line pipeline of one frame, stage by stage, on the benchmark scenes at 640 x 480: the line scene's set-up,
// extraction (records, object edges and their visibility), welding (every draw brush rebuilt, as the first weld of
// a frame does), drawing (strokes to brush marks, layers, compositing into the frame), and the whole of it as a
// frame runs it. lumpy-250k always; bunny when Debian's glmark2-data is installed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "bench/BenchScenes.h"
#include "host/sdk/Bitmap.h"
#include "lines/Kvo3Line.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineScene.h"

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
  bm.WritePngFile("bench-out/" + gScene + "-lines.png", 8);  // what was timed: the lines alone
}

void BM_Pipeline(benchmark::State& state) {
  LineRenderer renderer;
  Bitmap bm(gFrame->Context().devWidth, gFrame->Context().devHeight);
  for (auto _ : state) {
    Extract(renderer);
    renderer.Weld(0, nullptr);
    if (renderer.Draw(0, &bm, nullptr, nullptr) != 1) std::abort();
  }
}

// Makes scene (with its frame) the one the stages run on, loading it the first time a stage of it runs; false when
// it cannot be had.
bool Use(const std::string& scene) {
  static std::unique_ptr<RenderFrame> frame;
  if (gScene == scene) return gFrame != nullptr;
  gScene = scene;
  gFrame = nullptr;
  frame.reset();
  TheLineScene().Clear();
  if (scene == "bunny") {
    if (!LoadBunnyScene(*gHost, 640, 480)) return false;
  } else {
    LoadLumpyScene(*gHost, 640, 480);
  }
  frame = std::make_unique<RenderFrame>();
  BuildAndRenderFrame(*gHost, *frame, "lines-" + scene);
  gFrame = frame.get();
  return true;
}

void RegisterStages(const std::string& scene) {
  const std::pair<const char*, void (*)(benchmark::State&)> stages[] = {
      {"setup", BM_Setup}, {"extract", BM_Extract}, {"weld", BM_Weld}, {"draw", BM_Draw}, {"pipeline", BM_Pipeline}};
  for (const auto& [name, fn] : stages)
    benchmark::RegisterBenchmark((scene + "/" + name).c_str(),
                                 [scene, fn](benchmark::State& state) {
                                   if (!Use(scene)) {
                                     state.SkipWithError("the scene's model is not installed (glmark2-data)");
                                     return;
                                   }
                                   fn(state);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BenchHost host;
  gHost = &host;
  TheLineScene().SetThreads(0);
  RegisterStages("lumpy-250k");
  RegisterStages("bunny");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TheLineScene().Clear();
  return 0;
}
