// The line scene on lumpy-250k at 640 x 480: the set-up of a frame (view, limits, one object per instance, mask
// targets) plus the per-object work every extraction needs (projected vertices, face normals, face flags, face
// buckets with near-clipped polygons), and the screen index of the faces that the visibility tests query.
// Items are faces.
#include <benchmark/benchmark.h>

#include "bench/BenchScenes.h"
#include "host/sdk/RenderInstance.h"
#include "lines/engine/LineBucketIndex.h"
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

// Set-up and per-object work, then the index of the faces that the visibility tests query.
void BM_LineSceneWithBucketIndex(benchmark::State& state) {
  LineScene scene;
  for (auto _ : state) {
    SetupAndObjects(scene);
    if (!scene.BuildBucketIndex()) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * FrameFaces());
}
BENCHMARK(BM_LineSceneWithBucketIndex)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The faces under one point of a short segment, through the built index, and the same by scanning the buckets that
// overlap the segment.
void BM_PointQuery(benchmark::State& state) {
  LineScene scene;
  SetupAndObjects(scene);
  const LineBucketIndex* index = scene.BucketIndex();
  if (!index) std::abort();
  std::vector<const FaceBucket*> found;
  const bool indexed = state.range(0) != 0;
  int k = 0;
  std::uint32_t faces = 0;
  for (auto _ : state) {
    k = (k + 7919) % 100000;
    const Point2 a(170.0f + static_cast<float>(k % 300), 100.0f + static_cast<float>(k % 280));
    const Point2 m = a + Point2(3.0f, 1.5f);
    if (indexed) {
      index->ForEntriesAt(m, [&](const FaceBucket& b, std::uint32_t f) {
        if (b.screenBox.Contains(m)) faces ^= f;
        return false;
      });
    } else {
      scene.ScanOverlappingBuckets(FBox2(a, a + Point2(6.0f, 3.0f)), found);
      for (const FaceBucket* b : found)
        if (b->screenBox.Contains(m)) faces ^= b->maskingFaces;
    }
    benchmark::DoNotOptimize(faces);
  }
}
BENCHMARK(BM_PointQuery)->Arg(1)->Arg(0);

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
