// A heavy frame's way to a vector file: the file output fills an image with styled paths of chained segments, then
// optimises it and writes it. Measured per frame of 2000 paths of 50 segments (100000 segments), for both writers.
#include "host/sdk/ChunkIO.h"
#include "lineui/fileout/AIEPSImage.h"
#include "lineui/fileout/EPSImage.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kPaths = 2000, kSegmentsPerPath = 50;

void Draw(VectorImage& image) {
  image.tolerance = 0.01f;
  image.SetBoundingBox(0, 0, 1920, 1080);
  image.Translate(0, 1080);
  image.Scale(1, -1);
  if (!image.SupportsLayers()) image.Clip(0, 0, 1920, 1080);
  image.SetLineJoin(1);
  image.SetLineCap(1);
  for (int p = 0; p < kPaths; ++p) {
    if (p % 500 == 0 && image.SupportsLayers()) {
      image.BeginLayer("Lineset");
      image.Clip(0, 0, 1920, 1080);
    }
    image.SetLineWidth(1.0f + static_cast<float>(p % 3));
    image.SetRGBColor(0, 0, static_cast<float>(p % 2));
    image.SetSolid();
    image.NewPath();
    float x = static_cast<float>(p % 1900), y = static_cast<float>(p % 1000);
    for (int s = 0; s < kSegmentsPerPath; ++s) {
      const float nx = x + 0.37f, ny = y + 0.21f * static_cast<float>(s % 5);
      image.Segment(x, y, nx, ny);
      x = nx;
      y = ny;
    }
    image.Stroke();
  }
}

template <class Image>
void BM_VectorFrame(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto image = std::make_unique<Image>();
    Draw(*image);
    image->Optimize();
    MemorySink sink;
    if (!image->Write(sink)) {
      state.SkipWithError("Write failed");
      break;
    }
    bytes = sink.Bytes().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kPaths * kSegmentsPerPath);
  state.counters["fileBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_VectorFrame<EPSImage>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorFrame<AIEPSImage>)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
