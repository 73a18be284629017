// The frame time of scenes/refmap-mirror.json (640 x 480, one sample, every core) with the floor's flat mirror seen
// through the plug-in's reflection map, which draws the line effect's lines into the mirror's view, and with the
// same flat mirror in the toon material's slot directly: the difference is the map's line pass (scene set-up,
// extraction, welding and drawing for the mirror's view). Both run the whole render road of one frame: evaluation,
// the update pass, map building, shading, the frame's own line pass and the line effect.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/BenchScenes.h"
#include "host/app/RenderRoad.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Texmap.h"

namespace {

constexpr int kReflectionSlot = 4;  // the toon material's reflection map

void BM_MirrorFrame(benchmark::State& state) {
  BenchHost host;
  std::string error;
  if (!LoadSceneDescription(KORVO3_SOURCE_DIR "/scenes/refmap-mirror.json", host.directory, host.core.GetScene(),
                            host.settings, &error))
    std::abort();
  host.settings.samples = 1;
  Mtl* floor = host.core.GetINodeByName("Floor")->GetMtl();
  Texmap* refmap = floor->GetSubTexmap(kReflectionSlot);
  if (!refmap || !refmap->GetSubTexmap(0)) std::abort();
  if (state.range(0) == 0) floor->SetSubTexmap(kReflectionSlot, refmap->GetSubTexmap(0));

  RenderRoad road(host.core);
  RoadOptions options;
  options.sink = [](int, const Bitmap& bm, std::string*) {
    benchmark::DoNotOptimize(bm.GetPixel(320, 400));
    return true;
  };
  for (auto _ : state) {
    if (!road.Run(host.settings, options, &error)) std::abort();
  }
  state.SetLabel(state.range(0) ? "mirror through the reflection map (its view's lines)" : "mirror alone");
}
BENCHMARK(BM_MirrorFrame)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
