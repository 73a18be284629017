// The stand-in host's frame build (RenderFrame::Build: every node's pipeline evaluated into its mesh, the render
// instances with their normals, the lights and the ray scene) on the benchmark scenes, and the stages it is made
// of. "first" builds a frame that has seen no frame before (a new RenderFrame each time, made outside the timing);
// "second" builds the same frame again at the same time, as the next frame of a render whose meshes did not change;
// "camera-moved" builds it again with the camera a little elsewhere each time (the meshes still unchanged).
// The stage benchmarks take lumpy-250k's first frame apart: the mesh the node's pipeline gives, the corner normals
// (NormalSpec's builder) and a render instance's derivation (face normals, corner normals, camera space), each on
// one thread and on every core, what a kept instance derives again when the camera moved, and the ray scene.
//
// "knots-1m/road" and "lumpy-250k/road" render one whole frame through the render road (build, shading, the line
// effect), each with a new road and so a first frame build, and report the process's peak resident memory in the
// counter peak-MB: run one alone (--benchmark_filter=knots-1m/road) to read the peak of its frames rather than of
// every benchmark before it. The first of these frames in a process is timed apart (first-ms, first-cpu-ms).
//
// Times are wall-clock with the CPU time of the whole process beside them: on a loaded machine a stage whose wall
// time is far above its CPU time (or, threaded, whose CPU time is far above wall time x threads) was waiting.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchScenes.h"
#include "host/app/RayScene.h"
#include "host/app/RenderRoad.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/Object.h"
#include "host/sdk/ParallelFor.h"
#include "host/sdk/RenderInstance.h"

namespace {

BenchHost* gHost = nullptr;
std::string gLoaded;

FrameSetup Setup() {
  FrameSetup setup;
  setup.width = gHost->settings.width;
  setup.height = gHost->settings.height;
  setup.camera = gHost->settings.camera;
  return setup;
}

// Makes scene the host's scene, rendering it once (bench-out/frame-<scene>.png) when it was not loaded yet.
void Use(const std::string& scene) {
  if (gLoaded == scene) return;
  if (scene == "lumpy-250k") {
    LoadLumpyScene(*gHost, 640, 480);
  } else {
    LoadKnotsScene(*gHost, scene == "knots-1m" ? 1000000 : 250000, 640, 480);
  }
  RenderFrame frame;
  BuildAndRenderFrame(*gHost, frame, "frame-" + scene);
  gLoaded = scene;
}

void Build(RenderFrame& frame, const FrameSetup& setup) {
  std::string error;
  if (!frame.Build(gHost->core.GetScene().RootNode(), setup, &error)) {
    std::fprintf(stderr, "frame build: %s\n", error.c_str());
    std::abort();
  }
}

int Triangles(const RenderFrame& frame) {
  int n = 0;
  for (int i = 0; i < frame.NumInstances(); ++i) n += frame.Instance(i)->NumFaces();
  return n;
}

void BM_FirstFrame(benchmark::State& state, const std::string& scene) {
  Use(scene);
  const FrameSetup setup = Setup();
  int triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto frame = std::make_unique<RenderFrame>();
    state.ResumeTiming();
    Build(*frame, setup);
    state.PauseTiming();
    triangles = Triangles(*frame);
    frame.reset();
    state.ResumeTiming();
  }
  state.counters["triangles"] = triangles;
}

void BM_SecondFrame(benchmark::State& state, const std::string& scene) {
  Use(scene);
  const FrameSetup setup = Setup();
  RenderFrame frame;
  Build(frame, setup);
  for (auto _ : state) Build(frame, setup);
  state.counters["triangles"] = Triangles(frame);
}

INode* Camera() {
  return gHost->core.GetINodeByName(gHost->settings.camera.c_str());
}

void BM_CameraMoved(benchmark::State& state, const std::string& scene) {
  Use(scene);
  const FrameSetup setup = Setup();
  INode* camera = Camera();
  if (!camera) std::abort();
  Interval ignored = FOREVER;
  const Point3 home = camera->PositionTrack().Eval(0, ignored);
  RenderFrame frame;
  Build(frame, setup);
  int step = 0;
  for (auto _ : state) {
    camera->PositionTrack().SetValue(home + Point3(0.01f * static_cast<float>(++step % 7), 0.0f, 0.0f));
    camera->InvalidateTM();
    Build(frame, setup);
  }
  camera->PositionTrack().SetValue(home);
  camera->InvalidateTM();
  state.counters["triangles"] = Triangles(frame);
}

// ---- lumpy-250k's first frame, stage by stage ----

GeomObject* LumpyObject() {
  INode* node = gHost->core.GetINodeByName("Lumpy");
  auto* geom = node ? dynamic_cast<GeomObject*>(node->EvalWorldState(0).obj) : nullptr;
  if (!geom) std::abort();
  return geom;
}

void LumpyMesh(Mesh& mesh) {
  Interval valid = FOREVER;
  if (!LumpyObject()->EvalMesh(0, mesh, valid, nullptr)) std::abort();
}

void BM_StageEvalMesh(benchmark::State& state) {
  Use("lumpy-250k");
  Mesh mesh;
  for (auto _ : state) {
    LumpyMesh(mesh);
    benchmark::DoNotOptimize(mesh.getNumFaces());
  }
}

void BM_StageCornerNormals(benchmark::State& state) {
  Use("lumpy-250k");
  SetBuildThreads(static_cast<int>(state.range(0)));
  Mesh mesh;
  LumpyMesh(mesh);
  std::vector<Point3> normals;
  for (auto _ : state) {
    mesh.computeCornerNormals(normals);
    benchmark::DoNotOptimize(normals.data());
  }
  SetBuildThreads(0);
}

void BM_StageInstance(benchmark::State& state) {
  Use("lumpy-250k");
  SetBuildThreads(static_cast<int>(state.range(0)));
  Mesh mesh;
  LumpyMesh(mesh);
  RenderFrame frame;
  Build(frame, Setup());
  const Matrix3 worldToCam = frame.Context().worldToCam;
  for (auto _ : state) {
    RenderInstance inst;
    inst.mesh = &mesh;
    inst.Update(worldToCam);
    benchmark::DoNotOptimize(inst.NumFaces());
  }
  SetBuildThreads(0);
}

// What a kept instance does when the camera moved: its camera-space vertices, face normals and distinct normals.
void BM_StageView(benchmark::State& state) {
  Use("lumpy-250k");
  SetBuildThreads(static_cast<int>(state.range(0)));
  Mesh mesh;
  LumpyMesh(mesh);
  RenderFrame frame;
  Build(frame, Setup());
  Matrix3 cameras[2] = {frame.Context().worldToCam, frame.Context().worldToCam};
  cameras[1].Translate(Point3(0.01f, 0.0f, 0.0f));
  RenderInstance inst;
  inst.mesh = &mesh;
  inst.Update(cameras[0]);
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(inst.UpdateView(cameras[++i % 2]));
  SetBuildThreads(0);
}

void BM_StageRayScene(benchmark::State& state) {
  Use("lumpy-250k");
  RenderFrame frame;
  Build(frame, Setup());
  std::vector<RenderInstance*> instances;
  for (int i = 0; i < frame.NumInstances(); ++i) instances.push_back(frame.Instance(i));
  RayScene rays;
  for (auto _ : state) {
    std::string error;
    if (!rays.Build(instances, &error)) std::abort();
  }
}

// ---- one whole frame through the render road, for its time and peak memory ----

double Milliseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_Road(benchmark::State& state, const std::string& scene) {
  Use(scene);
  RenderSettings settings = gHost->settings;
  RoadOptions options;
  int frames = 0;
  options.sink = [&](int, const Bitmap& bitmap, std::string* why) {
    ++frames;
    return bitmap.WritePngFile("bench-out/road-" + scene + ".png", 8, why);  // the frame with its lines
  };
  auto frame = [&] {
    RenderRoad road(gHost->core);
    std::string error;
    if (!road.Run(settings, options, &error)) {
      std::fprintf(stderr, "road: %s\n", error.c_str());
      std::abort();
    }
  };
  // The first frame of a process through the road also makes what the line effect keeps from frame to frame (its
  // scene's per-object arrays, the screen index's storage) and so costs more than the next ones. It is timed apart,
  // in first-ms and first-cpu-ms, so that the timed frames are alike however many of them the library chooses to
  // run (it runs one frame alone when that frame takes half a second or more, and else several).
  static std::map<std::string, std::pair<double, double>> first;
  if (!first.count(scene)) {
    const double wall = Milliseconds(CLOCK_MONOTONIC), cpu = Milliseconds(CLOCK_PROCESS_CPUTIME_ID);
    frame();
    first[scene] = {Milliseconds(CLOCK_MONOTONIC) - wall, Milliseconds(CLOCK_PROCESS_CPUTIME_ID) - cpu};
  }
  for (auto _ : state) frame();
  if (frames == 0) std::abort();
  state.counters["first-ms"] = first[scene].first;
  state.counters["first-cpu-ms"] = first[scene].second;
  state.counters["peak-MB"] = PeakRssMegabytes();
}

template <class Fn>
benchmark::internal::Benchmark* Register(const std::string& name, Fn fn) {
  return benchmark::RegisterBenchmark(name.c_str(), fn)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MeasureProcessCPUTime();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BenchHost host;
  gHost = &host;
  for (const std::string scene : {"lumpy-250k", "knots-250k", "knots-1m"}) {
    Register(scene + "/first", [scene](benchmark::State& s) { BM_FirstFrame(s, scene); });
    Register(scene + "/second", [scene](benchmark::State& s) { BM_SecondFrame(s, scene); });
    Register(scene + "/camera-moved", [scene](benchmark::State& s) { BM_CameraMoved(s, scene); });
  }
  Register("lumpy-250k/stage/eval-mesh", BM_StageEvalMesh);
  // Argument: the builders' threads (0: one per core).
  Register("lumpy-250k/stage/corner-normals", BM_StageCornerNormals)->ArgName("threads")->Arg(1)->Arg(0);
  Register("lumpy-250k/stage/instance", BM_StageInstance)->ArgName("threads")->Arg(1)->Arg(0);
  Register("lumpy-250k/stage/view", BM_StageView)->ArgName("threads")->Arg(1)->Arg(0);
  Register("lumpy-250k/stage/ray-scene", BM_StageRayScene);
  Register("lumpy-250k/road", [](benchmark::State& s) { BM_Road(s, "lumpy-250k"); });
  Register("knots-1m/road", [](benchmark::State& s) { BM_Road(s, "knots-1m"); });
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
