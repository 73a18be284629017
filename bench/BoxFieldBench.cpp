// A scene of n equal boxes on a grid (8 vertices and 12 faces each), as a scene file gives it: "read" reads the
// scene's text into the host's scene (the scene read before it is let go in the same step), "first-frame" builds the
// frame of the scene read (every node's mesh, the render instances and the ray scene). Both must grow linearly with
// n: the counter per-box, the time per box, stays about the same from 5,000 to 80,000 boxes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "bench/BenchScenes.h"

namespace {

BenchHost* gHost = nullptr;

std::string BoxesText(int n) {
  const int side = static_cast<int>(std::sqrt(static_cast<double>(n))) + 1;
  std::string text =
      "{\"render\": {\"width\": 64, \"height\": 48},\n \"nodes\": [\n  {\"name\": \"Cam\", \"object\": "
      "{\"class\": \"PerspectiveCamera\"}, \"position\": [0, -" +
      std::to_string(side * 3) + ", " + std::to_string(side * 2) + "], \"target\": [0, 0, 0]}";
  for (int i = 0; i < n; ++i) {
    text += ",\n  {\"name\": \"B" + std::to_string(i) +
            "\", \"object\": {\"class\": \"Box\", \"params\": {\"width\": 1, \"length\": 1, \"height\": 1}}, "
            "\"position\": [" +
            std::to_string((i % side) * 2 - side) + ", " + std::to_string((i / side) * 2 - side) + ", 0]}";
  }
  return text + "\n ]}\n";
}

void Read(const std::string& text) {
  std::string error;
  if (!LoadSceneDescriptionText(text, "boxes", "", gHost->directory, gHost->core.GetScene(), gHost->settings, &error)) {
    std::fprintf(stderr, "boxes: %s\n", error.c_str());
    std::abort();
  }
}

void PerBox(benchmark::State& state) {
  state.counters["per-box"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Read(benchmark::State& state) {
  const std::string text = BoxesText(static_cast<int>(state.range(0)));
  for (auto _ : state) Read(text);
  PerBox(state);
}

void BM_FirstFrame(benchmark::State& state) {
  Read(BoxesText(static_cast<int>(state.range(0))));
  FrameSetup setup;
  setup.width = gHost->settings.width;
  setup.height = gHost->settings.height;
  for (auto _ : state) {
    auto frame = std::make_unique<RenderFrame>();
    std::string error;
    if (!frame->Build(gHost->core.GetScene().RootNode(), setup, &error)) {
      std::fprintf(stderr, "boxes: %s\n", error.c_str());
      std::abort();
    }
    state.PauseTiming();
    frame.reset();
    state.ResumeTiming();
  }
  PerBox(state);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BenchHost host;
  gHost = &host;
  for (auto [name, fn] : {std::pair{"boxes/read", &BM_Read}, std::pair{"boxes/first-frame", &BM_FirstFrame}}) {
    benchmark::RegisterBenchmark(name, fn)
        ->ArgName("boxes")
        ->Arg(5000)
        ->Arg(20000)
        ->Arg(80000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
