// Faces crossing on one axis, as a fan of triangles (each on vertices of its own) turned about it gives them, seen at
// 640 x 480 with intersection lines on: every pair of faces crosses along the axis, so the lines number about the
// square of the faces and lie on a few screen segments. The line extraction should cost about what the lines do, not
// their number times the faces over each sample. Arguments: triangles, and 1 to look at the samples of lines on one
// segment once (0: line by line). The counters: process_cpu_s, the CPU time of all the line scene's threads per
// extraction; weld_cpu_s and draw_cpu_s, the same for one weld and one draw of the lines extracted; extract_rss_mb,
// weld_rss_mb and peak_rss_mb, the process's peak after the extractions, after the weld and at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchScenes.h"
#include "host/sdk/Bitmap.h"
#include "lines/Kvo3Line.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineScene.h"

namespace {

BenchHost* gHost = nullptr;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "bench_coincidentlines: %s\n", why.c_str());
  std::abort();
}

// Writes bench-out/fan<triangles>.obj (triangle i: (-40c, -40s, -30), (40c, 40s, -30), (0, 0, 40), c and s the
// cosine and sine of pi i / triangles) and loads a scene that shows it with intersection lines on.
void LoadFan(BenchHost& host, int triangles) {
  const std::filesystem::path dir = std::filesystem::absolute("bench-out");
  std::filesystem::create_directories(dir);
  const std::filesystem::path obj = dir / ("fan" + std::to_string(triangles) + ".obj");
  {
    std::ofstream out(obj);
    for (int i = 0; i < triangles; ++i) {
      const double a = 3.14159265 * i / triangles;
      char text[200];
      std::snprintf(text, sizeof(text), "v %f %f -30\nv %f %f -30\nv 0 0 40\nf %d %d %d\n", -40.0 * std::cos(a),
                    -40.0 * std::sin(a), 40.0 * std::cos(a), 40.0 * std::sin(a), 3 * i + 1, 3 * i + 2, 3 * i + 3);
      out << text;
    }
    if (!out) Fail("cannot write " + obj.string());
  }
  const std::string text = R"({"render": {"width": 640, "height": 480, "camera": "Cam"},
 "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [30, -200, 40], "target": [0, 0, 0]},
           {"name": "Mesh", "object": {"class": "ObjMesh", "params": {"file": ")" +
                           obj.string() + R"("}}}],
 "effects": [{"class": "Korvo3_Line", "calls": [{"interface": "Kvo3Line", "function": "setLineset",
      "args": [[{"class": "Korvo3_LineSet", "params": {"objects": ["Mesh"], "edgeIsectVisible": true}}]]}]}]})";
  std::string error;
  host.core.GetScene().Reset();
  if (!LoadSceneDescriptionText(text, "fan", "", host.directory, host.core.GetScene(), host.settings, &error))
    Fail(error);
}

void BM_CoincidentLinesExtract(benchmark::State& state) {
  const int triangles = static_cast<int>(state.range(0));
  LoadFan(*gHost, triangles);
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
  scene.SetGroupCoincidentLines(state.range(1) != 0);
  LineRenderer renderer;
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    if (!scene.Setup(&frame.Context(), 0, 0)) state.SkipWithError("set-up failed");
    if (renderer.Extract(effect, 0, &frame.Context(), nullptr, nullptr) != 1) state.SkipWithError("extraction failed");
  }
  const double extracted = ProcessCpuSeconds();
  const double extractedRss = PeakRssMegabytes();
  std::uint64_t segments = 0;
  for (int i = 0; i < renderer.NumRecords(); ++i)
    for (int k = 0; k < renderer.GetRecord(i)->drawBrushCount; ++k)
      segments += renderer.GetRecord(i)->drawBrushes[static_cast<std::size_t>(k)].NumSegments();
  if (renderer.Weld(0, nullptr) != 1) state.SkipWithError("weld failed");
  const double welded = ProcessCpuSeconds();
  const double weldedRss = PeakRssMegabytes();
  Bitmap bm(frame.Context().devWidth, frame.Context().devHeight);
  if (renderer.Draw(0, &bm, nullptr, nullptr) != 1) state.SkipWithError("draw failed");
  const double drawn = ProcessCpuSeconds();
  state.counters["segments"] = static_cast<double>(segments);
  state.counters["process_cpu_s"] = (extracted - cpuBefore) / static_cast<double>(state.iterations());
  state.counters["weld_cpu_s"] = welded - extracted;
  state.counters["draw_cpu_s"] = drawn - welded;
  state.counters["extract_rss_mb"] = extractedRss;
  state.counters["weld_rss_mb"] = weldedRss;
  state.counters["peak_rss_mb"] = PeakRssMegabytes();
  renderer.Clear();
  scene.Clear();
  scene.SetGroupCoincidentLines(true);
}
BENCHMARK(BM_CoincidentLinesExtract)
    ->Args({100, 1})
    ->Args({300, 1})
    ->Args({300, 0})
    ->Args({1000, 1})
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
