// MotionCache queries as the toon material and the line effect make them while a frame renders: the first query of
// each instance examines it (every vertex taken to world space and compared), later ones only read what the
// examination found, from many render threads at once.
#include "core/util/MotionCache.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/sdk/Mesh.h"

namespace {

// A frame of `count` instances, each a mesh of `verts` vertices on a line.
struct BenchFrame {
  BenchFrame(int count, int verts) : meshes(static_cast<size_t>(count)), instances(static_cast<size_t>(count)) {
    for (int i = 0; i < count; ++i) {
      meshes[i].setNumVerts(verts);
      for (int v = 0; v < verts; ++v) meshes[i].setVert(v, Point3(static_cast<float>(v), 0.5f, -0.25f));
      instances[i].mesh = &meshes[i];
      instances[i].radius = static_cast<float>(verts);
      list.push_back(&instances[i]);
    }
    context.SetRenderInstances(list);
  }
  std::vector<Mesh> meshes;
  std::vector<RenderInstance> instances;
  std::vector<RenderInstance*> list;
  RenderGlobalContext context;
};

// One frame: begin, examine every instance once, end. Items are vertices compared.
void BM_MotionCacheExamineFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int verts = static_cast<int>(state.range(1));
  BenchFrame frame(count, verts);
  MotionCache cache;
  BroadcastNotification(NOTIFY_PRE_RENDER);
  for (auto _ : state) {
    BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &frame.context);
    for (int i = 0; i < count; ++i) benchmark::DoNotOptimize(cache.StillFrameCount(i));
    BroadcastNotification(NOTIFY_POST_RENDERFRAME, &frame.context);
  }
  BroadcastNotification(NOTIFY_POST_RENDER);
  state.SetItemsProcessed(state.iterations() * count * verts);
}

// Queries of instances already examined in the frame, from several threads: the path shading takes per sample.
struct SharedCache {
  BenchFrame frame{64, 100};
  MotionCache cache;
};
std::unique_ptr<SharedCache> gShared;

void BM_MotionCacheExaminedQueries(benchmark::State& state) {
  if (state.thread_index() == 0) {
    gShared = std::make_unique<SharedCache>();
    BroadcastNotification(NOTIFY_PRE_RENDER);
    BroadcastNotification(NOTIFY_PRE_RENDERFRAME, &gShared->frame.context);
    for (int i = 0; i < 64; ++i) gShared->cache.HasMoved(i);
  }
  int i = state.thread_index();
  for (auto _ : state) {
    benchmark::DoNotOptimize(gShared->cache.StillFrameCount(i & 63));
    i += 7;
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    BroadcastNotification(NOTIFY_POST_RENDERFRAME, &gShared->frame.context);
    BroadcastNotification(NOTIFY_POST_RENDER);
    gShared.reset();
  }
}

BENCHMARK(BM_MotionCacheExamineFrame)->Args({100, 1000})->Args({10000, 8})->Args({10, 100000});
BENCHMARK(BM_MotionCacheExaminedQueries)->Threads(1)->Threads(8);

}  // namespace

BENCHMARK_MAIN();
