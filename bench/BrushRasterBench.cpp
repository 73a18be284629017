// The brush raster: flat spans (the Simple tip swept along a span) and stamped spans (the tip tile stamped every
// half pixel) per second, at the line effect's default oversampling (2) and edge (1 pixel), on a 640 x 480 image;
// and one layer of a frame's lines resolved to pixels and composited.
//
// Spans are 20 pixels long, at angles and places that change from span to span, grouped into strokes of 64 spans
// as drawing hands them over; finishing the strokes and emptying the canvas are part of the measured work.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/LibraryStatics.h"
#include "host/app/ClassDirectory.h"
#include "host/app/HostClasses.h"
#include "host/app/HostCore.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/ICurve.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/engine/BrushCanvas.h"
#include "lines/engine/BrushTileCache.h"
#include "lines/engine/FragmentBuffer.h"
#include "lines/engine/Kvo3BrushDrawParams.h"
#include "lines/engine/LatticeNoise.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kSpansPerStroke = 64;

struct Raster {
  BrushCanvas canvas;
  BrushTileCache tiles;
  LatticeNoise noise;
  Kvo3BrushDetail* detail = nullptr;
  Kvo3BrushDrawParams rec;

  // tipType as the detail's type; strokeType for the stamps.
  Raster(int tipType, int strokeType, float size, float dampStart = 40.0f) {
    canvas.Allocate(kWidth, kHeight, 2, 1.0f);
    tiles.Init();
    noise.Init(1);
    noise.SetOrigin(Point2(kWidth * 0.5f, kHeight * 0.5f));
    detail = static_cast<Kvo3BrushDetail*>(static_cast<ReferenceTarget*>(theKvo3BrushDetailDesc->Create(FALSE)));
    detail->GetParamBlock(Kvo3BrushDetail::kBasicBlock)->SetValue(Kvo3BrushDetail::kType, 0, tipType);
    detail->GetParamBlock(Kvo3BrushDetail::kBasicBlock)->SetValue(Kvo3BrushDetail::kDampStart, 0, dampStart);
    detail->GetDrawParams(0, rec);
    rec.strokeType = strokeType;
    rec.strokeSize = size;
    rec.alpha = 1.0f;
    rec.color = Color(0.1f, 0.1f, 0.1f);
    rec.tileCache = &tiles;
    rec.detail = detail;
    rec.noise = &noise;
    tiles.Select(detail, 0);
  }
  ~Raster() { detail->DeleteThis(); }

  // Span i of a walk over the image: 20 pixels, turning a little at each joint.
  static void Span(std::int64_t i, SpanPoint& a, SpanPoint& b) {
    const float k = static_cast<float>(i % kSpansPerStroke);
    const float row = static_cast<float>((i / kSpansPerStroke) % 23);
    const float angle = 0.3f * std::sin(0.7f * k + row);
    a = SpanPoint{20.0f + 9.0f * k, 20.0f + 19.0f * row + 6.0f * std::sin(0.5f * k), -10.0f, k / kSpansPerStroke};
    b = SpanPoint{a.x + 20.0f * std::cos(angle), a.y + 20.0f * std::sin(angle), -10.0f, (k + 1) / kSpansPerStroke};
  }
};

void RunSpans(benchmark::State& state, int tipType, int strokeType) {
  Raster r(tipType, strokeType, static_cast<float>(state.range(0)));
  std::int64_t i = 0;
  for (auto _ : state) {
    if (i % kSpansPerStroke == 0) r.canvas.BeginStroke(Point2(1.0f, 0.0f));
    SpanPoint a, b;
    Raster::Span(i, a, b);
    if (tipType == Kvo3BrushDetail::kTipSimple) {
      r.canvas.RasterizeFlatSpan(a, b, 2, r.rec);
    } else {
      r.canvas.RasterizeStampSpan(a, b, 2, r.rec);
    }
    if (++i % kSpansPerStroke == 0) r.canvas.FinishStroke(1.0f);
    if (i % (kSpansPerStroke * 23) == 0) r.canvas.ResetSpans();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("spans");
}

void BM_FlatSpan(benchmark::State& state) {
  RunSpans(state, Kvo3BrushDetail::kTipSimple, kStrokeNormal);
}
void BM_StampSpan(benchmark::State& state) {
  RunSpans(state, Kvo3BrushDetail::kTipNormal, kStrokeNormal);
}
void BM_StampSpanRandomTiles(benchmark::State& state) {
  RunSpans(state, Kvo3BrushDetail::kTipMultiple, kStrokeRandom);
}

// Wide stamps (size as the first argument) in five ways (the second): 0 a colour with every sample of every stamp
// laid and its ellipse worked out, 1 the same colour passing over what the stroke covers (the same sums), 2 black, begun as black, 3 the colour
// with an alpha that rises along the stroke (every stamp's alpha its own), 4 two colours by turns, a span each; the
// tip soft from 40 % of its radius out, or only at its rim (the third: the detail's dampStart, 40 or 100).
void BM_WideStampSpan(benchmark::State& state) {
  Raster r(Kvo3BrushDetail::kTipNormal, kStrokeNormal, static_cast<float>(state.range(0)),
           static_cast<float>(state.range(2)));
  const int mode = static_cast<int>(state.range(1));
  r.canvas.SetPassing(mode != 0);
  if (mode == 2) r.rec.color = Color(0.0f, 0.0f, 0.0f);
  ICurve ramp;
  ramp.SetPoints(0, {CurvePoint(Point2(0, 0.2f)), CurvePoint(Point2(1, 1))});
  if (mode == 3) r.rec.alphaDampCurve = &ramp;
  std::int64_t i = 0;
  for (auto _ : state) {
    if (i % kSpansPerStroke == 0) r.canvas.BeginStroke(Point2(1.0f, 0.0f), mode == 2);
    if (mode == 4) r.rec.color = i % 2 == 0 ? Color(0.1f, 0.1f, 0.1f) : Color(0.8f, 0.3f, 0.2f);
    SpanPoint a, b;
    Raster::Span(i, a, b);
    r.canvas.RasterizeStampSpan(a, b, 2, r.rec);
    if (++i % kSpansPerStroke == 0) r.canvas.FinishStroke(1.0f);
    if (i % (kSpansPerStroke * 23) == 0) r.canvas.ResetSpans();
  }
  state.SetItemsProcessed(state.iterations());
  const char* const labels[] = {"spans, colour, every sample", "spans, colour", "spans, black",
                                 "spans, colour, alpha along", "spans, two colours"};
  state.SetLabel(labels[mode]);
}

// A counted pass's sums taken in: k additions of 165/255 (a colour at alpha 1) to sums from 0.3 on, as a finished
// wide stroke takes them in per sample (k the first argument).
void BM_RepeatedSum(benchmark::State& state) {
  const std::uint32_t k = static_cast<std::uint32_t>(state.range(0));
  float s = 0.3f, total = 0.0f;
  for (auto _ : state) {
    total += RepeatedSum(s, 165.0f / 255.0f, k);
    s = s < 0.9f ? s + 0.001f : 0.3f;
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("sums");
}

// One layer of 23 strokes of 64 spans (size 3, flat) resolved and composited over the frame.
void BM_ResolveAndComposite(benchmark::State& state) {
  Raster r(Kvo3BrushDetail::kTipSimple, kStrokeNormal, 3.0f);
  FragmentBuffer fb;
  fb.Allocate(kWidth, kHeight);
  Bitmap bm(kWidth, kHeight);
  const std::int32_t blend = 0;
  for (auto _ : state) {
    state.PauseTiming();
    r.canvas.ResetSpans();
    for (std::int64_t i = 0; i < kSpansPerStroke * 23; ++i) {
      if (i % kSpansPerStroke == 0) r.canvas.BeginStroke(Point2(1.0f, 0.0f));
      SpanPoint a, b;
      Raster::Span(i, a, b);
      r.canvas.RasterizeFlatSpan(a, b, 2, r.rec);
      if ((i + 1) % kSpansPerStroke == 0) r.canvas.FinishStroke(1.0f);
    }
    fb.Reset();
    state.ResumeTiming();
    fb.PushLayer(r.canvas, &blend);
    fb.Composite(bm);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("layers");
}

BENCHMARK(BM_FlatSpan)->Arg(1)->Arg(3)->Arg(10);
BENCHMARK(BM_StampSpan)->Arg(1)->Arg(3)->Arg(10);
BENCHMARK(BM_StampSpanRandomTiles)->Arg(3)->Arg(10);
BENCHMARK(BM_RepeatedSum)->Arg(8)->Arg(60)->Arg(400)->Arg(4000);
BENCHMARK(BM_WideStampSpan)->ArgsProduct({{10, 30, 100}, {0, 1, 2, 3, 4}, {40, 100}});
BENCHMARK(BM_ResolveAndComposite);

}  // namespace

int main(int argc, char** argv) {
  // Brush details need a host (their blocks and curve controls) and the library's statics.
  ClassDirectory directory;
  RegisterHostClasses(directory);
  HostCore core(directory);
  SetCOREInterface(&core);
  ConstructLibraryStatics();
  for (auto& block : theKvo3BrushDetailBlockDescs) block->SetClassDesc(theKvo3BrushDetailDesc.get());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyLibraryStatics();
  SetCOREInterface(nullptr);
  return 0;
}
