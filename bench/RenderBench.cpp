// The stand-in host's renderer on a 250k-triangle sphere (500 segments, 249 000 faces) under a directional light,
// filling most of a 256 x 256 view: primary-ray samples per second (ray cast, shade context, standard material)
// on one thread and on every core, and the per-frame build (mesh evaluation, render instance, Embree scene).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "host/app/HostClasses.h"
#include "host/app/HostCore.h"
#include "host/app/RenderFrame.h"
#include "host/app/Renderer.h"
#include "host/app/SceneDescription.h"

namespace {

// Parsed by LoadSceneDescriptionText in BenchHost; the camera sits 120 units out on -Y with a
// 40-degree field of view, looking at the radius-40 sphere at the origin.
constexpr const char* kScene = R"({
  "render": {"width": 256, "height": 256},
  "materials": [{"name": "M", "class": "StdMat", "params": {"diffuse": [0.7, 0.5, 0.3], "specularLevel": 0.8}}],
  "nodes": [
    {"name": "Cam", "object": {"class": "PerspectiveCamera", "params": {"fov": 40}}, "position": [0, -120, 0],
     "target": [0, 0, 0]},
    {"name": "Sun", "object": {"class": "DirectionalLight"}, "position": [-50, -80, 60], "target": [0, 0, 0]},
    {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 40, "segments": 500}}, "material": "M"}]})";

struct BenchHost {
  // Classes are registered first because the loader, given the directory, makes the scene's
  // objects from it.
  BenchHost() {
    RegisterHostClasses(directory);
    SetCOREInterface(&core);
    std::string error;
    if (!LoadSceneDescriptionText(kScene, "bench", "", directory, core.GetScene(), settings, &error)) std::abort();
    // The frame setup copies the size the scene text asks for, 256 x 256.
    setup.width = settings.width;
    setup.height = settings.height;
  }
  ~BenchHost() {
    // The scene is emptied while the global core interface still points at this core.
    core.GetScene().Reset();
    SetCOREInterface(nullptr);
  }
  // Declared before core, which is built from it; members initialize in declaration order.
  ClassDirectory directory;
  HostCore core{directory};
  RenderSettings settings;
  FrameSetup setup;
};

void BM_PrimarySamples(benchmark::State& state) {
  BenchHost host;
  RenderFrame frame;
  // Built once outside the timed loop, so only rendering is measured.
  if (!frame.Build(host.core.GetScene().RootNode(), host.setup, nullptr)) std::abort();
  frame.UpdateMaterials();
  RenderOptions options;
  options.threads = static_cast<int>(state.range(0));
  Bitmap bitmap;
  for (auto _ : state) {
    Renderer::Render(frame, frame.CameraView(), bitmap, options);
    benchmark::DoNotOptimize(bitmap.GetPixel(128, 128));
  }
  // One primary sample per pixel: 256 x 256 = 65,536 items a frame.
  state.SetItemsProcessed(state.iterations() * host.setup.width * host.setup.height);
  state.counters["triangles"] = frame.Instance(0)->NumFaces();
}
BENCHMARK(BM_PrimarySamples)->Arg(1)->Arg(static_cast<int>(std::thread::hardware_concurrency()))->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_BuildFrame(benchmark::State& state) {
  BenchHost host;
  RenderFrame frame;
  for (auto _ : state) {
    // Rebuilds into the same frame on each iteration; a failed build stops the process.
    if (!frame.Build(host.core.GetScene().RootNode(), host.setup, nullptr)) std::abort();
  }
}
BENCHMARK(BM_BuildFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
