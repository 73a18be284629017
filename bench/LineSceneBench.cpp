// The line scene on lumpy-250k at 640 x 480: the set-up of a frame (view, limits, one object per instance, mask
// targets) plus the per-object work every extraction needs (projected vertices, face normals, face flags, face
// buckets with near-clipped polygons), and the screen index of the buckets that the visibility tests query.
// Items are faces.
#include <benchmark/benchmark.h>

#include "bench/BenchScenes.h"
#include "host/sdk/RenderInstance.h"
#include "lines/engine/LineScene.h"

namespace {

BenchHost* gHost = nullptr;
RenderFrame* gFrame = nullptr;

int FrameFaces() {
  int faces = 0;
  for (int i = 0; i < gFrame->NumInstances(); ++i) faces += gFrame->Instance(i)->NumFaces();
  return faces;
}

void SetupAndObjects(LineScene& scene) {
  if (!scene.Setup(&gFrame->Context(), 0, 0)) std::abort();
  for (LineSceneObject& obj : scene.Objects()) {
    if (!obj.IsBound()) continue;
    obj.BuildFaceBuckets();  // projects the vertices and classifies the faces (and finds the normals) first
    obj.ComputeFaceNormals();
  }
}

// Argument: the threads that share the per-object loops (0: the default, one per core up to 8).
void BM_LineSceneSetupAndObjects(benchmark::State& state) {
  LineScene scene;
  scene.SetThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SetupAndObjects(scene);
    benchmark::DoNotOptimize(scene.GetObject(0)->Buckets().data());
  }
  state.SetItemsProcessed(state.iterations() * FrameFaces());
  state.counters["buckets"] = scene.GetObject(0)->NumBuckets();
}
BENCHMARK(BM_LineSceneSetupAndObjects)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Set-up and per-object work, then the index built by the first query of a pass.
void BM_LineSceneWithBucketIndex(benchmark::State& state) {
  LineScene scene;
  std::vector<const FaceBucket*> found;
  const FBox2 query(Point2(320.0f, 240.0f), Point2(330.0f, 244.0f));
  for (auto _ : state) {
    SetupAndObjects(scene);
    scene.CollectOverlappingBuckets(query, found);
    benchmark::DoNotOptimize(found.data());
  }
  state.SetItemsProcessed(state.iterations() * FrameFaces());
}
BENCHMARK(BM_LineSceneWithBucketIndex)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// One candidate query of a short segment against the built index, and the same by scanning every bucket.
void BM_BucketQuery(benchmark::State& state) {
  LineScene scene;
  SetupAndObjects(scene);
  std::vector<const FaceBucket*> found;
  const bool indexed = state.range(0) != 0;
  int k = 0;
  for (auto _ : state) {
    k = (k + 7919) % 100000;
    const Point2 a(170.0f + static_cast<float>(k % 300), 100.0f + static_cast<float>(k % 280));
    const FBox2 query(a, a + Point2(6.0f, 3.0f));
    if (indexed)
      scene.CollectOverlappingBuckets(query, found);
    else
      scene.ScanOverlappingBuckets(query, found);
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BM_BucketQuery)->Arg(1)->Arg(0);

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
  frame.Clear();
  return 0;
}
