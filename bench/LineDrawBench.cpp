// Drawing alone: the welded strokes of lumpy-250k laid as brush marks, resolved and composited into an empty frame,
// at 640 x 480 and at 1920 x 1080, on every core and on one. Extraction and welding run once, outside the timing;
// every timed draw starts from the same strokes and an empty bitmap, as a frame's draw does. "first-draw" times the
// first draw of a new renderer, which also makes its drawing buffers (a frame rendered on its own pays that).
//
// Times are wall clock; the CPU time beside them is the whole process's (every thread), so on a loaded machine the
// work a draw costs shows even when its wall time does not. The counters give the strokes drawn and the pixels their
// marks cover, so that the growth from one size to the other can be set against the growth of what is drawn. After
// each run the program prints a digest of the lines drawn: a change of speed that changes a pixel shows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchScenes.h"
#include "host/sdk/Bitmap.h"
#include "lines/Kvo3Line.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineScene.h"

namespace {

BenchHost* gHost = nullptr;

struct Size {
  const char* name;
  int width;
  int height;
};
constexpr Size kSizes[] = {{"lumpy-250k", 640, 480}, {"lumpy-250k-1080p", 1920, 1080}};

// One size's scene, extracted and welded once.
struct Prepared {
  std::unique_ptr<RenderFrame> frame;
  std::unique_ptr<LineRenderer> renderer;
  std::int64_t strokes = 0;
};

Prepared& Prepare(const Size& size) {
  static std::string current;
  static Prepared prepared;
  if (current == size.name) return prepared;
  prepared.renderer.reset();
  prepared.frame.reset();
  TheLineScene().Clear();
  LoadLumpyScene(*gHost, size.width, size.height);
  prepared.frame = std::make_unique<RenderFrame>();
  BuildAndRenderFrame(*gHost, *prepared.frame, std::string("draw-") + size.name);
  prepared.renderer = std::make_unique<LineRenderer>();
  LineRenderer& r = *prepared.renderer;
  auto* effect = dynamic_cast<Kvo3Line*>(gHost->core.GetEffect(0));
  TheLineScene().Setup(&prepared.frame->Context(), 0, 0);
  if (r.Extract(effect, 0, &prepared.frame->Context(), nullptr, nullptr) != 1 || r.Weld(0, nullptr) != 1) std::abort();
  // Drawing reads the line scene's projection for depths: it stays set up while this size is benchmarked.
  prepared.strokes = 0;
  for (int i = 0; i < r.NumRecords(); ++i)
    for (int k = 0; k < r.GetRecord(i)->drawBrushCount; ++k)
      prepared.strokes += r.GetRecord(i)->drawBrushes[static_cast<std::size_t>(k)].strokeCount;
  current = size.name;
  return prepared;
}

// FNV-1a over the bitmap's pixels, and the pixels that are not empty.
std::uint64_t Digest(const Bitmap& bm, std::int64_t& covered) {
  std::uint64_t h = 1469598103934665603ull;
  covered = 0;
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < bm.Width(); ++x) {
      const Color64 c = bm.GetPixel(x, y);
      if (c.a != 0) ++covered;
      const auto* b = reinterpret_cast<const unsigned char*>(&c);
      for (std::size_t i = 0; i < sizeof(c); ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
  return h;
}

void BM_Draw(benchmark::State& state, const Size& size, int threads) {
  Prepared& p = Prepare(size);
  TheLineScene().SetThreads(threads);
  Bitmap bm(size.width, size.height);
  for (auto _ : state) {
    state.PauseTiming();
    bm.Fill(Color64{});
    state.ResumeTiming();
    if (p.renderer->Draw(0, &bm, nullptr, nullptr) != 1) std::abort();
  }
  std::int64_t covered = 0;
  const std::uint64_t digest = Digest(bm, covered);
  state.counters["strokes"] = static_cast<double>(p.strokes);
  state.counters["pixels"] = static_cast<double>(covered);
  std::fprintf(stderr, "%s draw (%d threads): lines %016llx, %lld pixels covered\n", size.name, threads,
               static_cast<unsigned long long>(digest), static_cast<long long>(covered));
  bm.WritePngFile(std::string("bench-out/") + size.name + "-drawn.png", 8);
  TheLineScene().SetThreads(0);
}

// The first draw of a renderer, as a frame rendered alone costs it: a new renderer (extracted and welded outside the
// timing) whose drawing buffers are made by its first draw.
void BM_FirstDraw(benchmark::State& state, const Size& size) {
  Prepared& p = Prepare(size);
  auto* effect = dynamic_cast<Kvo3Line*>(gHost->core.GetEffect(0));
  Bitmap bm(size.width, size.height);
  for (auto _ : state) {
    state.PauseTiming();
    LineRenderer renderer;
    if (renderer.Extract(effect, 0, &p.frame->Context(), nullptr, nullptr) != 1 || renderer.Weld(0, nullptr) != 1)
      std::abort();
    bm.Fill(Color64{});
    state.ResumeTiming();
    if (renderer.Draw(0, &bm, nullptr, nullptr) != 1) std::abort();
    state.PauseTiming();
    renderer.Clear();
    state.ResumeTiming();
  }
  std::int64_t covered = 0;
  const std::uint64_t digest = Digest(bm, covered);
  std::fprintf(stderr, "%s first draw: lines %016llx, %lld pixels covered\n", size.name,
               static_cast<unsigned long long>(digest), static_cast<long long>(covered));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BenchHost host;
  gHost = &host;
  TheLineScene().SetThreads(0);
  for (const Size& size : kSizes) {
    for (const int threads : {0, 1}) {
      const std::string name = std::string(size.name) + (threads == 1 ? "/draw-1-thread" : "/draw");
      benchmark::RegisterBenchmark(name.c_str(), [&size, threads](benchmark::State& s) { BM_Draw(s, size, threads); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MeasureProcessCPUTime();
    }
    benchmark::RegisterBenchmark((std::string(size.name) + "/first-draw").c_str(),
                                 [&size](benchmark::State& s) { BM_FirstDraw(s, size); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Iterations(8);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TheLineScene().Clear();
  return 0;
}
