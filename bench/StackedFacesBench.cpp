// The line extraction (object edges, intersections and every sample's visibility) of a mesh of stacked copies of
// one triangle, as an OBJ file of "f 1 2 3" lines gives it, at 640 x 480: the cost should grow about linearly with
// the copies, as the lines drawn do, not with their square. Argument: copies. The counter process_cpu_s is the CPU
// time of all the line scene's threads per extraction; peak_rss_mb is the process's peak so far. The interleaved
// mesh follows each copy with a tiny triangle of its own elsewhere on a ring round the stack, so that no two
// buckets of faces have the same bounds.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchScenes.h"
#include "lines/Kvo3Line.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineScene.h"

namespace {

BenchHost* gHost = nullptr;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "bench_stackedfaces: %s\n", why.c_str());
  std::abort();
}

// Writes bench-out/stack<copies>.obj (or interleaved<copies>.obj) and loads a scene that shows it to a camera, with
// one line set listing it.
void LoadStack(BenchHost& host, int copies, bool interleaved) {
  const std::filesystem::path dir = std::filesystem::absolute("bench-out");
  std::filesystem::create_directories(dir);
  const std::filesystem::path obj = dir / ((interleaved ? "interleaved" : "stack") + std::to_string(copies) + ".obj");
  {
    std::ofstream out(obj);
    out << "v -40 0 -20\nv 40 0 -20\nv 0 0 40\n";
    for (int i = 0; i < copies; ++i) {
      out << "f 1 2 3\n";
      if (!interleaved) continue;
      const double a = 6.283185307179586 * i / copies, x = 70.0 * std::cos(a), z = 70.0 * std::sin(a);
      out << "v " << x << " 0 " << z << "\nv " << x + 0.5 << " 0 " << z << "\nv " << x << " 0 " << z + 0.5 << "\n";
      out << "f " << 4 + 3 * i << " " << 5 + 3 * i << " " << 6 + 3 * i << "\n";
    }
    if (!out) Fail("cannot write " + obj.string());
  }
  const std::string text = R"({"render": {"width": 640, "height": 480, "camera": "Cam"},
 "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [30, -200, 40], "target": [0, 0, 0]},
           {"name": "Mesh", "object": {"class": "ObjMesh", "params": {"file": ")" +
                           obj.string() + R"("}}}],
 "effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset",
      "args": [[{"class": "Korvo3_LineSet", "params": {"objects": ["Mesh"]}}]]}]}]})";
  std::string error;
  host.core.GetScene().Reset();
  if (!LoadSceneDescriptionText(text, "stack", "", host.directory, host.core.GetScene(), host.settings, &error))
    Fail(error);
}

void Extract(benchmark::State& state, bool interleaved) {
  const int copies = static_cast<int>(state.range(0));
  LoadStack(*gHost, copies, interleaved);
  RenderFrame frame;
  FrameSetup setup;
  setup.width = 640;
  setup.height = 480;
  setup.camera = gHost->settings.camera;
  std::string error;
  if (!frame.Build(gHost->core.GetScene().RootNode(), setup, &error)) Fail(error);
  frame.UpdateMaterials();
  auto* effect = dynamic_cast<Kvo3Line*>(gHost->core.GetEffect(0));
  if (!effect) Fail("no line effect");
  LineScene& scene = TheLineScene();
  scene.SetThreads(0);
  LineRenderer renderer;
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    if (!scene.Setup(&frame.Context(), 0, 0)) state.SkipWithError("set-up failed");
    if (renderer.Extract(effect, 0, &frame.Context(), nullptr, nullptr) != 1) state.SkipWithError("extraction failed");
  }
  std::uint64_t segments = 0;
  for (int i = 0; i < renderer.NumRecords(); ++i)
    for (int k = 0; k < renderer.GetRecord(i)->drawBrushCount; ++k)
      segments += renderer.GetRecord(i)->drawBrushes[static_cast<std::size_t>(k)].NumSegments();
  state.counters["segments"] = static_cast<double>(segments);
  state.counters["process_cpu_s"] = (ProcessCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
  state.counters["peak_rss_mb"] = PeakRssMegabytes();
  renderer.Clear();
  scene.Clear();
}

void BM_StackedFacesExtract(benchmark::State& state) {
  Extract(state, false);
}
void BM_InterleavedFacesExtract(benchmark::State& state) {
  Extract(state, true);
}
BENCHMARK(BM_StackedFacesExtract)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_InterleavedFacesExtract)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  BenchHost host;
  gHost = &host;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TheLineScene().Clear();
  return 0;
}
