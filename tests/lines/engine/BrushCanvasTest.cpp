// The brush canvas: its filter weights, the tip ellipse, flat and stamped spans (areas, joints, self-overlap, Rake
// rotation, a tile per stamp, wide stamps passing over what is covered, sums of repeated additions), depth damping
// through the line scene and the along-stroke curves, the blur of the literal two-key reading, the reduction to
// pixels and the 8-bit export.

#include "lines/engine/BrushCanvas.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <vector>

#include "core/util/WorkerPool.h"
#include "host/sdk/ICurve.h"
#include "lines/engine/BrushTileCache.h"
#include "lines/engine/Kvo3BrushDrawParams.h"
#include "lines/engine/LatticeNoise.h"
#include "tests/lines/LinesFixture.h"
#include "tests/lines/engine/LineSceneFixture.h"

namespace linestest {
namespace {

constexpr int kOutline = 2;
constexpr int kSmoothing = 16;

// A record for a flat (Simple) tip of the given size, black, alpha 1.
Kvo3BrushDrawParams FlatRecord(float size) {
  Kvo3BrushDrawParams p;
  p.tipType = Kvo3BrushDetail::kTipSimple;
  p.strokeSize = size;
  p.alpha = 1.0f;
  return p;
}

// The canvas layer's coverage summed over the samples of columns [x0, x1) (pixels), in square pixels.
float CoveredArea(const BrushCanvas& canvas, int x0, int x1) {
  const int n = canvas.OverSampling();
  double sum = 0.0;
  for (int y = 0; y < canvas.SampleHeight(); ++y)
    for (int x = x0 * n; x < x1 * n; ++x) sum += canvas.CoverageAt(x, y);
  return static_cast<float>(sum / (n * n));
}

TEST(BrushCanvasTest, AllocationSetsTheEdgeRampSubSampleWeightsAndBlur) {
  struct Case {
    int n;
    float aa;
    float k;      // edge factor
    int blurR;    // blur half-size in samples
    float blurr;  // blur radius in samples
  } cases[] = {
      {1, 0.0f, FLT_MAX, 0, 0.0f}, {1, 0.5f, 2.0f, 0, 0.0f},  {2, 1.0f, 0.5f, 0, 0.0f},
      {2, 1.5f, 0.5f, 1, 1.0f},    {4, 2.0f, 0.25f, 4, 4.0f}, {0, 1.0f, 1.0f, 0, 0.0f},  // 0 counts as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " aa " << c.aa);
    BrushCanvas canvas;
    ASSERT_TRUE(canvas.Allocate(10, 7, c.n, c.aa));
    const int n = std::max(c.n, 1);
    EXPECT_EQ(canvas.SampleWidth(), 10 * n);
    EXPECT_EQ(canvas.SampleHeight(), 7 * n);
    EXPECT_EQ(canvas.EdgeFactor(), c.k);
    EXPECT_EQ(canvas.BlurHalfSize(), c.blurR);
    EXPECT_FLOAT_EQ(canvas.BlurRadius(), c.blurr);
    float sum = 0.0f;
    for (int sy = 0; sy < n; ++sy)
      for (int sx = 0; sx < n; ++sx) sum += canvas.SubSampleWeight(sx, sy);
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    if (n == 1) {
      EXPECT_EQ(canvas.SubSampleWeight(0, 0), 1.0f);
    }
    if (n == 4) {
      EXPECT_GT(canvas.SubSampleWeight(1, 1), canvas.SubSampleWeight(0, 0)) << "the centre weighs most";
    }
    if (c.blurR > 0) {
      float total = 0.0f;
      for (int dy = -c.blurR; dy <= c.blurR; ++dy)
        for (int dx = -c.blurR; dx <= c.blurR; ++dx) total += canvas.BlurWeight(dx, dy);
      EXPECT_NEAR(total, 1.0f, 1e-5f);
      // Gaussian in the distance over the radius: one sample over at radius 4 keeps exp(-1/16) = 0.9394131 of the
      // centre's weight, the radius itself e^-1, the corner of the square (4, 4) e^-2.
      if (c.blurR == 4) {
        EXPECT_NEAR(canvas.BlurWeight(1, 0) / canvas.BlurWeight(0, 0), 0.9394131f, 1e-6f);
        EXPECT_NEAR(canvas.BlurWeight(0, 4) / canvas.BlurWeight(0, 0), 0.3678794f, 1e-6f);
        EXPECT_NEAR(canvas.BlurWeight(4, 4) / canvas.BlurWeight(0, 0), 0.1353353f, 1e-6f);
      }
    }
  }
  BrushCanvas refused;
  EXPECT_FALSE(refused.Allocate(0, 10, 1, 1.0f));
  EXPECT_FALSE(refused.Allocate(1 << 20, 1 << 20, 4, 1.0f));
  EXPECT_EQ(refused.SampleWidth(), 0);
}

TEST(BrushCanvasTest, EllipseCoverageTable) {
  struct Case {
    const char* what;
    float u, v, r, k, sx, sy, want;
  } cases[] = {
      {"strip: inside the ramp", 2.5f, 0.0f, 3.0f, 1.0f, 1.0f, 1.0f, 0.5f},
      {"strip: full inside", 1.0f, 0.0f, 3.0f, 1.0f, 1.0f, 1.0f, 1.0f},
      {"strip: on the rim", -3.0f, 0.0f, 3.0f, 1.0f, 1.0f, 1.0f, 0.0f},
      {"disc: ramp of slope k", 0.0f, 2.75f, 3.0f, 2.0f, 1.0f, 1.0f, 0.5f},
      {"disc: hard edge", 0.0f, 2.99f, 3.0f, FLT_MAX, 1.0f, 1.0f, 1.0f},
      {"disc: outside", 2.2f, 2.2f, 3.0f, 1.0f, 1.0f, 1.0f, 0.0f},
      // Squeezed to a third along u: 0.9 along u is 2.7 in the unit frame, 0.3 from the rim there, which is 0.1
      // on screen.
      {"ellipse: ramp measured on screen", 0.9f, 0.0f, 3.0f, 2.0f, 1.0f / 3.0f, 1.0f, 0.2f},
      {"ellipse: outside along the short axis", 1.1f, 0.0f, 3.0f, 1.0f, 1.0f / 3.0f, 1.0f, 0.0f},
      {"ellipse: inside along the long axis", 0.0f, 2.5f, 3.0f, 1.0f, 1.0f / 3.0f, 1.0f, 0.5f},
      {"ellipse: its centre", 0.0f, 0.0f, 0.25f, 1.0f, 0.5f, 1.0f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(EllipseCoverage(c.u, c.v, c.r, c.k, c.sx, c.sy), c.want, 1e-5f);
  }
}

// A straight flat span covers its length times its width: strokeSize + 1 pixels across (the rim's ramp moves half
// its width in and half out), whatever the edge ramp, oversampling or direction.
TEST(BrushCanvasTest, AFlatSpanCoversItsLengthTimesItsWidth) {
  struct Case {
    int n;
    float aa;
    float angle;  // degrees
  } cases[] = {{1, 1.0f, 0.0f},  {2, 1.0f, 0.0f},  {4, 0.5f, 0.0f}, {1, 0.0f, 0.0f},
               {2, 1.0f, 30.0f}, {3, 0.7f, 63.0f}, {2, 0.0f, 90.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " aa " << c.aa << " angle " << c.angle);
    BrushCanvas canvas;
    ASSERT_TRUE(canvas.Allocate(200, 200, c.n, c.aa));
    Kvo3BrushDrawParams rec = FlatRecord(4.0f);
    const float a = c.angle * 0.017453292f, len = 120.0f;
    // Off the sample grid's centres, so that a hard edge does not fall exactly on a row of samples.
    const Point2 mid(100.3f, 100.27f);
    const SpanPoint p0{mid.x - 0.5f * len * std::cos(a), mid.y - 0.5f * len * std::sin(a), -5.0f, 0.0f};
    const SpanPoint p1{mid.x + 0.5f * len * std::cos(a), mid.y + 0.5f * len * std::sin(a), -5.0f, 1.0f};
    canvas.BeginStroke(Point2(std::cos(a), std::sin(a)));
    canvas.RasterizeFlatSpan(p0, p1, kOutline, rec);
    canvas.FinishStroke(1.0f);
    // Everything but the round caps: a disc of the same width.
    const float width = 5.0f;
    const float caps = 3.14159265f * 0.25f * width * width;
    EXPECT_NEAR(CoveredArea(canvas, 0, 200) - caps, len * width, 0.01f * len * width);
  }
}

TEST(BrushCanvasTest, SpansOfOneStrokeJoinWithoutDoubleAndKeepTheLargestCoverage) {
  BrushCanvas canvas;
  ASSERT_TRUE(canvas.Allocate(60, 60, 2, 1.0f));
  Kvo3BrushDrawParams rec = FlatRecord(3.0f);
  rec.color = Color(1.0f, 0.0f, 0.0f);
  // A loop: right, down, left, then up across its own start.
  const SpanPoint pts[] = {
      {10, 20, -1, 0}, {40, 20, -1, 0.25f}, {40, 40, -1, 0.5f}, {20, 40, -1, 0.75f}, {20, 10, -1, 1}};
  canvas.BeginStroke(Point2(1.0f, 0.0f));
  for (int i = 0; i < 4; ++i) canvas.RasterizeFlatSpan(pts[i], pts[i + 1], kOutline, rec);
  canvas.FinishStroke(0.6f);
  // Where the stroke crosses itself it is no darker than anywhere else on it.
  EXPECT_FLOAT_EQ(canvas.CoverageAt(2 * 20, 2 * 20), 0.6f);
  EXPECT_FLOAT_EQ(canvas.CoverageAt(2 * 30, 2 * 20), 0.6f);
  EXPECT_FLOAT_EQ(canvas.CoverageAt(2 * 40, 2 * 30), 0.6f);
  EXPECT_EQ(canvas.CoverageAt(2 * 30, 2 * 30), 0.0f);
  // One fragment per key at a sample, whose colour stays the brush's.
  const std::int32_t head = canvas.CanvasLayer().Head(2 * 20, 2 * 20);
  const StrokeFragment* f = canvas.CanvasLayer().Get(head);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->next, -1);
  EXPECT_FLOAT_EQ(f->colorSum[0] / f->weight, 1.0f);
  EXPECT_EQ(f->colorSum[1], 0.0f);

  // A second stroke over the first merges by the larger coverage and the coverage-weighted colour.
  rec.color = Color(0.0f, 0.0f, 1.0f);
  canvas.BeginStroke(Point2(0.0f, 1.0f));
  canvas.RasterizeFlatSpan({30, 5, -1, 0}, {30, 55, -1, 1}, kOutline, rec);
  canvas.FinishStroke(1.0f);
  const StrokeFragment* g = canvas.CanvasLayer().Get(canvas.CanvasLayer().Head(2 * 30, 2 * 20));
  EXPECT_FLOAT_EQ(g->coverage, 1.0f);
  EXPECT_NEAR(g->colorSum[0] / g->weight, 0.6f / 1.6f, 1e-5f);
  EXPECT_NEAR(g->colorSum[2] / g->weight, 1.0f / 1.6f, 1e-5f);
  // Another key keeps a fragment of its own.
  canvas.BeginStroke(Point2(1.0f, 0.0f));
  canvas.RasterizeFlatSpan({5, 20, -1, 0}, {55, 20, -1, 1}, kSmoothing, rec);
  canvas.FinishStroke(1.0f);
  const StrokeFragment* h = canvas.CanvasLayer().Get(canvas.CanvasLayer().Head(2 * 30, 2 * 20));
  EXPECT_EQ(h->key, kSmoothing);
  EXPECT_EQ(canvas.CanvasLayer().Get(h->next)->key, kOutline);

  // A span of no length draws nothing.
  BrushCanvas empty;
  ASSERT_TRUE(empty.Allocate(20, 20, 1, 1.0f));
  empty.BeginStroke(Point2(1.0f, 0.0f));
  empty.RasterizeFlatSpan({10, 10, -1, 0}, {10, 10, -1, 1}, kOutline, rec);
  empty.RasterizeStampSpan({10, 10, -1, 0}, {10, 10, -1, 1}, kOutline, rec);
  empty.FinishStroke(1.0f);
  EXPECT_TRUE(empty.CanvasLayer().Empty());
}

class BrushStampTest : public LinesFixture {
 protected:
  void SetUp() override {
    LinesFixture::SetUp();
    ASSERT_TRUE(tiles.Init());
    ASSERT_TRUE(noise.Init(1));
  }
  // A stamp record for detail d (updated for time 0), with its first tile selected as drawing does per stroke.
  Kvo3BrushDrawParams StampRecord(Kvo3BrushDetail* d, float size, int strokeType = kStrokeNormal) {
    Kvo3BrushDrawParams p;
    p.tip = d->TipAt(0);
    p.tipType = Kvo3BrushDetail::kTipNormal;
    p.strokeType = strokeType;
    p.strokeSize = size;
    p.alpha = 1.0f;
    p.tileCache = &tiles;
    p.detail = d;
    p.noise = &noise;
    tiles.Select(d, 0);
    return p;
  }
  Kvo3BrushDetail* Detail(float stretch = 0.0f) {
    Kvo3BrushDetail* d = NewDetail();
    IParamBlock2* b = d->GetParamBlock(Kvo3BrushDetail::kBasicBlock);
    EXPECT_TRUE(b->SetValue(Kvo3BrushDetail::kType, 0, 0));
    EXPECT_TRUE(b->SetValue(Kvo3BrushDetail::kStretch, 0, stretch));
    return d;
  }
  // The width of the drawn mark along a line of samples through (x, y) in direction (dx, dy): covered samples.
  static int Across(const BrushCanvas& c, int x, int y, int dx, int dy) {
    int n = 0;
    for (int i = -40; i <= 40; ++i) n += c.CoverageAt(x + i * dx, y + i * dy) > 0.5f;
    return n;
  }
  BrushTileCache tiles;
  LatticeNoise noise;
};

TEST_F(BrushStampTest, StampsOfANormalDiscCoverTheSpanLikeTheFlatTip) {
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    BrushCanvas canvas;
    ASSERT_TRUE(canvas.Allocate(200, 60, n, 1.0f));
    Kvo3BrushDrawParams rec = StampRecord(Detail(), 8.0f);
    canvas.BeginStroke(Point2(1.0f, 0.0f));
    canvas.RasterizeStampSpan({40, 30, -1, 0}, {160, 30, -1, 1}, kOutline, rec);
    canvas.FinishStroke(1.0f);
    // Away from the ends: about 9 pixels across (the tile's bilinear rim takes a little off).
    const float area = CoveredArea(canvas, 60, 140);
    EXPECT_NEAR(area / 80.0f, 9.0f, 0.35f);
  }
}

TEST_F(BrushStampTest, RakeStrokesTurnTheTipAndFillTheirCorners) {
  // A tip squeezed across u (a thin vertical bar on screen), its stroke starting to the right.
  for (int type : {kStrokeNormal, kStrokeRake}) {
    SCOPED_TRACE(type);
    BrushCanvas canvas;
    ASSERT_TRUE(canvas.Allocate(100, 100, 1, 1.0f));
    Kvo3BrushDrawParams rec = StampRecord(Detail(100.0f), 20.0f, type);
    canvas.BeginStroke(Point2(1.0f, 0.0f));
    canvas.RasterizeStampSpan({20, 20, -1, 0}, {60, 20, -1, 0.5f}, kOutline, rec);
    canvas.RasterizeStampSpan({60, 20, -1, 0.5f}, {60, 80, -1, 1}, kOutline, rec);
    canvas.FinishStroke(1.0f);
    const int acrossFirst = Across(canvas, 40, 20, 0, 1);
    const int acrossSecond = Across(canvas, 60, 50, 1, 0);
    if (type == kStrokeNormal) {
      // The bar keeps its orientation: tall across the first span, thin across the second.
      EXPECT_GT(acrossFirst, 15);
      EXPECT_LT(acrossSecond, 10);
    } else {
      // The bar turns with the stroke: tall across both.
      EXPECT_GT(acrossFirst, 15);
      EXPECT_GT(acrossSecond, 15);
      // The corner's outside, towards the start's upper right, is filled by turned stamps.
      EXPECT_GT(canvas.CoverageAt(66, 14), 0.0f);
    }
  }
}

TEST_F(BrushStampTest, RandomStrokesTakeATileForEveryStampAndType3DrawsTheUnjitteredTip) {
  Kvo3BrushDetail* d = Detail();
  d->GetParamBlock(Kvo3BrushDetail::kBasicBlock)->SetValue(Kvo3BrushDetail::kAngleRnd, 0, 360.0f);
  BrushCanvas canvas;
  ASSERT_TRUE(canvas.Allocate(300, 40, 1, 1.0f));
  Kvo3BrushDrawParams rec = StampRecord(d, 6.0f, kStrokeRandom);
  canvas.BeginStroke(Point2(1.0f, 0.0f));
  canvas.RasterizeStampSpan({10, 20, -1, 0}, {290, 20, -1, 1}, kOutline, rec);
  canvas.FinishStroke(1.0f);
  int used = 0;
  for (int s = 0; s < BrushTileCache::kTileCount; ++s) used += tiles.SlotDetail(s) == d;
  EXPECT_GT(used, 8) << "stamps along 280 pixels choose among many tiles";

  // A type that selects no tile per stroke draws stamp 0's tile of its own detail, not the tile the last brush
  // left current.
  Kvo3BrushDetail* d3 = Detail();
  Kvo3BrushDrawParams three = rec;
  three.strokeType = kStrokeNormal;
  three.tipType = 3;
  three.detail = d3;
  three.tip = d3->TipAt(0);
  BrushCanvas other;
  ASSERT_TRUE(other.Allocate(40, 40, 1, 1.0f));
  other.BeginStroke(Point2(1.0f, 0.0f));
  other.RasterizeStampSpan({10, 20, -1, 0}, {30, 20, -1, 1}, kOutline, three);
  other.FinishStroke(1.0f);
  EXPECT_GT(other.CoverageAt(20, 20), 0.9f);
  EXPECT_EQ(tiles.SlotDetail(tiles.CurrentSlot()), d3);
  EXPECT_EQ(tiles.SlotIndex(tiles.CurrentSlot()), 0);
}

// Every canvas sample's fragments, in list order: key, coverage, depth and weight equal bit for bit, and with
// colours the colour sums too. Reports the first sample that differs and how many do.
void ExpectSameCanvas(BrushCanvas& a, BrushCanvas& b, bool colours = false) {
  int differ = 0;
  for (int y = 0; y < a.SampleHeight(); ++y) {
    for (int x = 0; x < a.SampleWidth(); ++x) {
      std::int32_t i = a.CanvasLayer().Head(x, y), j = b.CanvasLayer().Head(x, y);
      for (; i >= 0 && j >= 0;) {
        const StrokeFragment& f = *a.CanvasLayer().Get(i);
        const StrokeFragment& g = *b.CanvasLayer().Get(j);
        if (f.key != g.key || f.coverage != g.coverage || f.depth != g.depth || f.weight != g.weight) break;
        if (colours && (std::bit_cast<std::uint32_t>(f.colorSum[0]) != std::bit_cast<std::uint32_t>(g.colorSum[0]) ||
                        std::bit_cast<std::uint32_t>(f.colorSum[1]) != std::bit_cast<std::uint32_t>(g.colorSum[1]) ||
                        std::bit_cast<std::uint32_t>(f.colorSum[2]) != std::bit_cast<std::uint32_t>(g.colorSum[2])))
          break;
        i = f.next;
        j = g.next;
      }
      if (i < 0 && j < 0) continue;
      if (differ++ == 0) {
        ADD_FAILURE() << "sample (" << x << ", " << y << ") differs first";
        for (PixelFragmentBuffer<StrokeFragment>* layer : {&a.CanvasLayer(), &b.CanvasLayer()}) {
          for (std::int32_t k = layer->Head(x, y); k >= 0; k = layer->Get(k)->next) {
            const StrokeFragment& f = *layer->Get(k);
            ADD_FAILURE() << "  key " << f.key << " coverage " << f.coverage << " depth " << f.depth << " weight "
                          << f.weight << " colour sums " << f.colorSum[0] << " " << f.colorSum[1] << " "
                          << f.colorSum[2];
          }
          ADD_FAILURE() << "  --";
        }
      }
    }
  }
  EXPECT_EQ(differ, 0);
}

// A wide stroke begun as black passes over what its earlier stamps already cover fully, and one of another colour
// counts its passes where it gives its whole alpha. The reference lays every sample of every stamp: a coloured
// stroke must match it bit for bit in coverage, depth, weight and colour sums, a black one in all but the weights'
// colour (which colour does not change), on one thread and on eight.
// Depths run nearer and farther along the strokes, so that stamps tie the coverage they pass over at a nearer depth
// as well as a farther one; curves raise and lower the alpha along a stroke (smoothly, or in flat stretches whose
// stamps count until the next change), and a stroke may change its colour from span to span. Stamps that do not
// count (alpha changing at every stamp, soft rims) defer their rows: keys crossing, many stamps over one row and
// counts left from flat stretches check that every sample still takes its additions in order.
TEST_F(BrushStampTest, WideStrokesLayWhatEveryStampLays) {
  ICurve hump;  // 0.2 at both ends, 1 in the middle
  hump.SetPoints(0, {CurvePoint(Point2(0, 0.2f)), CurvePoint(Point2(0.5f, 1)), CurvePoint(Point2(1, 0.2f))});
  ICurve step;  // 0.5 up to the middle, then 1
  step.SetPoints(0, {CurvePoint(Point2(0, 0.5f)), CurvePoint(Point2(0.5f, 0.5f)), CurvePoint(Point2(0.55f, 1)),
                     CurvePoint(Point2(1, 1))});
  ICurve stairs;  // 1, down to 0.6, back to 1, down to 0.8: flat stretches at several levels, each after a ramp
  stairs.SetPoints(0, {CurvePoint(Point2(0, 1)), CurvePoint(Point2(0.2f, 1)), CurvePoint(Point2(0.25f, 0.6f)),
                       CurvePoint(Point2(0.45f, 0.6f)), CurvePoint(Point2(0.5f, 1)), CurvePoint(Point2(0.7f, 1)),
                       CurvePoint(Point2(0.72f, 0.8f)), CurvePoint(Point2(1, 0.8f))});
  struct Case {
    const char* name;
    std::vector<std::vector<SpanPoint>> strokes;  // each a polyline: x, y, z, u
    std::vector<int> keys = {};                   // per span of the first stroke (kOutline when empty)
    int n = 2;
    float edge = 1.0f;
    int tipType = Kvo3BrushDetail::kTipNormal;
    int strokeType = kStrokeNormal;
    float angleRnd = 0.0f;
    ICurve* alpha = nullptr;  // along the stroke
    float size = 30.0f;
    float dampStart = 100.0f;  // below 100: a soft rim inside the disc, so that fewer texels are full
    bool recolour = false;     // the first stroke's spans after its first in another colour
    float narrowFirst = 0.0f;  // above 0: the first stroke's first span at this size, in another colour
    std::vector<Color> spanColours = {};  // per span of the first stroke, in turn (none: the stroke's colour)
    std::size_t budget = 0;               // above 0: the bytes a band's deferred ops may hold
  };
  const Color red(0.9f, 0.1f, 0.3f), pale(0.5f, 0.75f, 0.2f);
  const std::vector<Case> cases = {
      {.name = "farther along", .strokes = {{{20, 60, -5, 0}, {140, 63, -9, 1}}}},
      {.name = "nearer along", .strokes = {{{20, 60, -9, 0}, {140, 57, -5, 1}}}},
      {.name = "nearer, then back over itself", .strokes = {{{20, 20, -9, 0}, {130, 100, -6, 0.5f}, {30, 90, -4, 1}}}},
      {.name = "Rake corner",
       .strokes = {{{30, 30, -5, 0}, {110, 30, -6, 0.5f}, {110, 100, -4, 1}}},
       .strokeType = kStrokeRake},
      {.name = "a turned tile per stamp",
       .strokes = {{{20, 60, -9, 0}, {140, 60, -5, 1}}},
       .strokeType = kStrokeRandom,
       .angleRnd = 360.0f},
      {.name = "Multiple tip",
       .strokes = {{{20, 60, -9, 0}, {140, 60, -5, 1}}},
       .tipType = Kvo3BrushDetail::kTipMultiple},
      {.name = "alpha up and down", .strokes = {{{20, 50, -9, 0}, {140, 70, -5, 1}}}, .alpha = &hump},
      {.name = "alpha up, back over itself farther",
       .strokes = {{{20, 60, -9, 0}, {140, 60, -5, 0.5f}, {20, 64, -8, 1}}},
       .alpha = &step},
      {.name = "keys crossing",
       .strokes = {{{20, 60, -5, 0}, {140, 60, -7, 0.4f}, {80, 10, -8, 0.7f}, {60, 110, -9, 1}}},
       .keys = {kOutline, kSmoothing, kOutline}},
      {.name = "keys crossing, nearer",
       .strokes = {{{20, 60, -9, 0}, {140, 60, -7, 0.4f}, {80, 10, -6, 0.7f}, {60, 110, -5, 1}}},
       .keys = {kOutline, kSmoothing, kOutline}},
      {.name = "narrow, nearer along", .strokes = {{{20, 60, -9, 0}, {140, 57, -5, 1}}}, .size = 8.0f},
      {.name = "soft rim, nearer along and back",
       .strokes = {{{20, 60, -9, 0}, {140, 57, -5, 0.5f}, {30, 62, -3, 1}}},
       .dampStart = 40.0f},
      {.name = "hard edge, a sample a pixel", .strokes = {{{20, 60, -9, 0}, {140, 61, -5, 1}}}, .n = 1, .edge = 0.0f},
      {.name = "off the grid",
       .strokes = {{{-30, -20, -5, 0}, {100, 50, -8, 0.5f}, {200, 140, -4, 1}}},
       .n = 3,
       .edge = 0.5f},
      {.name = "two strokes", .strokes = {{{20, 60, -9, 0}, {140, 60, -5, 1}}, {{80, 0, -7, 0}, {90, 120, -3, 1}}}},
      {.name = "another colour back over itself",
       .strokes = {{{20, 60, -5, 0}, {140, 60, -5, 0.5f}, {20, 66, -5, 1}}},
       .recolour = true},
      {.name = "narrow in another colour, then wide back over it",
       .strokes = {{{20, 60, -5, 0}, {140, 60, -5, 0.5f}, {20, 62, -5, 1}}},
       .narrowFirst = 4.0f},
      {.name = "wide, back and forth",
       .strokes = {{{10, 60, -5, 0}, {150, 60, -5, 0.3f}, {10, 61, -5, 0.6f}, {150, 62, -5, 1}}},
       .size = 90.0f},

      {.name = "alpha in flat stretches at several levels, back over itself",
       .strokes = {{{20, 60, -9, 0}, {140, 60, -5, 0.5f}, {20, 63, -7, 1}}},
       .alpha = &stairs},
      {.name = "alpha in flat stretches, a sample a pixel, wide",
       .strokes = {{{10, 60, -5, 0}, {150, 62, -5, 0.5f}, {10, 60, -5, 1}}},
       .n = 1,
       .alpha = &stairs,
       .size = 70.0f},
      {.name = "a colour per span, back and forth",
       .strokes = {{{10, 60, -5, 0}, {60, 60, -5, 0.15f}, {110, 61, -5, 0.3f}, {150, 62, -5, 0.45f},
                    {100, 60, -5, 0.6f}, {50, 62, -5, 0.75f}, {10, 61, -5, 1}}},
       .spanColours = {red, red, pale, red, pale}},
      {.name = "a colour per short span, nearer, with keys",
       .strokes = {{{20, 60, -9, 0}, {35, 60, -8.5f, 0.1f}, {50, 61, -8, 0.2f}, {65, 60, -7.5f, 0.3f},
                    {80, 61, -7, 0.4f}, {95, 60, -6.5f, 0.5f}, {110, 61, -6, 0.6f}, {125, 60, -5.5f, 0.7f},
                    {30, 64, -5, 1}}},
       .keys = {kOutline, kOutline, kOutline, kSmoothing, kOutline},
       .spanColours = {red, pale}},
      {.name = "alpha up and down, keys crossing, nearer",
       .strokes = {{{20, 60, -9, 0}, {140, 60, -7, 0.4f}, {80, 10, -6, 0.7f}, {60, 110, -5, 1}}},
       .keys = {kOutline, kSmoothing, kOutline},
       .alpha = &hump},
      {.name = "alpha up and down, wide, back and forth",
       .strokes = {{{10, 60, -5, 0}, {150, 60, -5, 0.3f}, {10, 61, -5, 0.6f}, {150, 62, -5, 1}}},
       .alpha = &hump,
       .size = 90.0f},
      {.name = "soft rim, alpha up and down, a sample a pixel, back over itself",
       .strokes = {{{20, 60, -9, 0}, {140, 57, -5, 0.5f}, {30, 62, -3, 1}}},
       .n = 1,
       .alpha = &hump,
       .size = 70.0f,
       .dampStart = 40.0f},
      {.name = "soft rim, a colour per span",
       .strokes = {{{10, 60, -5, 0}, {80, 60, -5, 0.25f}, {150, 62, -5, 0.5f}, {80, 60, -5, 0.75f},
                    {10, 61, -5, 1}}},
       .dampStart = 40.0f,
       .spanColours = {red, pale, red}},
      {.name = "a colour per span under an alpha in flat stretches",
       .strokes = {{{10, 60, -5, 0}, {80, 60, -5, 0.25f}, {150, 62, -5, 0.5f}, {80, 60, -5, 0.75f},
                    {10, 61, -5, 1}}},
       .alpha = &stairs,
       .size = 60.0f,
       .spanColours = {red, pale, red}},
      // Soft stamps tie the coverage their rows hold at a farther depth, which must not take it.
      {.name = "soft rim, farther along and back",
       .strokes = {{{20, 60, -5, 0}, {140, 57, -9, 0.5f}, {30, 62, -11, 1}}},
       .dampStart = 40.0f},
      // A small budget works rows in (and frees them) in the middle of stamps, in the order of what they hold.
      {.name = "soft rim, nearer along and back, a small budget",
       .strokes = {{{20, 60, -9, 0}, {140, 57, -5, 0.5f}, {30, 62, -3, 1}}},
       .dampStart = 40.0f,
       .budget = 8192},
      {.name = "alpha up and down, keys crossing, nearer, a small budget",
       .strokes = {{{20, 60, -9, 0}, {140, 60, -7, 0.4f}, {80, 10, -6, 0.7f}, {60, 110, -5, 1}}},
       .keys = {kOutline, kSmoothing, kOutline},
       .alpha = &hump,
       .budget = 40000},
      {.name = "soft rim, alpha up and down, wide, back and forth, a small budget",
       .strokes = {{{10, 60, -5, 0}, {150, 60, -5, 0.3f}, {10, 61, -5, 0.6f}, {150, 62, -5, 1}}},
       .alpha = &hump,
       .size = 90.0f,
       .dampStart = 40.0f,
       .budget = 20000},
  };
  WorkerPool eight(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kvo3BrushDetail* d = Detail();
    IParamBlock2* b = d->GetParamBlock(Kvo3BrushDetail::kBasicBlock);
    ASSERT_TRUE(b->SetValue(Kvo3BrushDetail::kType, 0, c.tipType));
    ASSERT_TRUE(b->SetValue(Kvo3BrushDetail::kAngleRnd, 0, c.angleRnd));
    ASSERT_TRUE(b->SetValue(Kvo3BrushDetail::kDampStart, 0, c.dampStart));
    auto draw = [&](BrushCanvas& canvas, Color color, WorkerPool* workers, bool passing) {
      ASSERT_TRUE(canvas.Allocate(160, 120, c.n, c.edge));
      canvas.SetWorkers(workers);
      canvas.SetPassing(passing);
      if (c.budget > 0) canvas.SetOpBudget(c.budget);
      Kvo3BrushDrawParams rec = StampRecord(d, c.size, c.strokeType);
      rec.color = color;
      rec.alphaDampCurve = c.alpha;
      for (std::size_t s = 0; s < c.strokes.size(); ++s) {
        const std::vector<SpanPoint>& p = c.strokes[s];
        canvas.BeginStroke(Normalize(Point2(p[1].x - p[0].x, p[1].y - p[0].y)), canvas.StampsBlack(rec));
        for (std::size_t k = 0; k + 1 < p.size(); ++k) {
          const bool narrow = c.narrowFirst > 0.0f && s == 0 && k == 0;
          if ((c.recolour && s == 0 && k == 1) || narrow) rec.color = Color(0.9f, 0.1f, 0.3f);
          if (c.narrowFirst > 0.0f && s == 0 && k == 1) rec.color = color;
          if (!c.spanColours.empty() && s == 0) rec.color = c.spanColours[k % c.spanColours.size()];
          rec.strokeSize = narrow ? c.narrowFirst : c.size;
          canvas.RasterizeStampSpan(p[k], p[k + 1], s == 0 && k < c.keys.size() ? c.keys[k] : kOutline, rec);
        }
        rec.color = color;
        canvas.FinishStroke(s == 0 ? 1.0f : 0.7f);
      }
      canvas.Flush();
    };
    // An orange: red at 1 and blue at a power of two (whose sums stay the weight scaled), green no power of two,
    // so that every rounding of its sums counts.
    const Color orange(1.0f, 165.0f / 255.0f, 0.125f);
    BrushCanvas reference;
    draw(reference, orange, nullptr, false);
    for (WorkerPool* workers : {static_cast<WorkerPool*>(nullptr), &eight}) {
      SCOPED_TRACE(workers ? "eight threads" : "one thread");
      BrushCanvas coloured, black;
      draw(coloured, orange, workers, true);
      ExpectSameCanvas(coloured, reference, true);
      if (c.recolour || !c.spanColours.empty()) continue;
      draw(black, Color(0.0f, 0.0f, 0.0f), workers, true);
      ExpectSameCanvas(black, reference);
    }
  }
}

// The rows' deferred ops hold no more than the budget per band, once a stamp's row is laid (what is over it is
// worked in and freed), and nothing once the layer is resolved; without a small budget they hold more, so the
// budget is what keeps them down here.
TEST_F(BrushStampTest, DeferredOpsKeepToTheBudgetAndGoWithTheLayer) {
  ICurve hump;
  hump.SetPoints(0, {CurvePoint(Point2(0, 0.2f)), CurvePoint(Point2(0.5f, 1)), CurvePoint(Point2(1, 0.2f))});
  Kvo3BrushDetail* d = Detail();
  ASSERT_TRUE(d->GetParamBlock(Kvo3BrushDetail::kBasicBlock)->SetValue(Kvo3BrushDetail::kDampStart, 0, 40.0f));
  const std::vector<SpanPoint> stroke = {{10, 60, -5, 0}, {150, 60, -5, 0.3f}, {10, 61, -5, 0.6f}, {150, 62, -5, 1}};
  const std::size_t small = 16384;
  std::size_t most[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    BrushCanvas canvas;
    ASSERT_TRUE(canvas.Allocate(160, 120, 2, 1.0f));
    if (k == 1) canvas.SetOpBudget(small);
    Kvo3BrushDrawParams rec = StampRecord(d, 70.0f);
    rec.color = Color(1.0f, 0.6f, 0.1f);
    rec.alphaDampCurve = &hump;
    canvas.BeginStroke(Point2(1.0f, 0.0f));
    for (std::size_t i = 0; i + 1 < stroke.size(); ++i) {
      canvas.RasterizeStampSpan(stroke[i], stroke[i + 1], kOutline, rec);
      most[k] = std::max(most[k], canvas.HeldOpBytes());
    }
    canvas.FinishStroke(1.0f);
    EXPECT_GT(canvas.HeldOpBytes(), 0u) << "the lists are kept from stroke to stroke";
    PixelFragmentBuffer<LayerFragment> store;
    ASSERT_TRUE(store.Allocate(160, 120));
    canvas.ResolveLayer(store, 0);
    EXPECT_EQ(canvas.HeldOpBytes(), 0u);
  }
  const std::size_t bands = 240 / 16;
  EXPECT_LE(most[1], small * bands);
  EXPECT_GT(most[0], small * bands);
}

// k float additions of v, whatever the sums' binades, ties to even and stalls: the same bits as one by one.
TEST(BrushCanvasTest, RepeatedSumsAreTheSumsOneByOne) {
  const float u = 0x1p-23f;  // the spacing of floats in [1, 2)
  const float values[] = {165.0f / 255.0f, 0.1f,       1.0f,        1.5f * u,    0.5f * u, 2.5f * u, 0.3f * u,
                          3.0e-39f,        FLT_MIN,    1.0e-3f,     0.0f,        -0.0f,    -0.25f,   7.0e37f};
  const float starts[] = {0.0f, -0.0f, 1.0f, 0x1.000002p0f, 1.9999999f, 0.7f, 3.0e-39f, 16777215.0f, 1.0e37f};
  const std::uint32_t counts[] = {0, 1, 2, 7, 8, 9, 100, 1000, 65535, 300000};
  for (float v : values) {
    for (float s : starts) {
      for (std::uint32_t k : counts) {
        float one = s;
        for (std::uint32_t i = 0; i < k; ++i) one += v;
        const float sum = RepeatedSum(s, v, k);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(sum), std::bit_cast<std::uint32_t>(one))
            << "s " << s << " v " << v << " k " << k << ": " << sum << " instead of " << one;
      }
    }
  }
}

// A stroke begun without the word that it is black drops no stamp's weight: a colour laid over black, or black over
// a colour, mixes by every stamp's weight, as it does where the black is not quite black.
TEST_F(BrushStampTest, AStrokeNotBegunAsBlackLaysEveryStamp) {
  const Color blue(0.0f, 0.0f, 1.0f), black(0.0f, 0.0f, 0.0f), nearlyBlack(0.0f, 0.0f, 1.0e-30f);
  Kvo3BrushDetail* d = Detail();
  for (bool blackFirst : {true, false}) {
    SCOPED_TRACE(blackFirst ? "black, then blue" : "blue, then black");
    auto draw = [&](BrushCanvas& canvas, Color dark) {
      ASSERT_TRUE(canvas.Allocate(160, 80, 2, 1.0f));
      Kvo3BrushDrawParams rec = StampRecord(d, 30.0f);
      canvas.BeginStroke(Point2(1.0f, 0.0f));
      rec.color = blackFirst ? dark : blue;
      canvas.RasterizeStampSpan({20, 40, -5, 0}, {140, 40, -5, 0.5f}, kOutline, rec);
      rec.color = blackFirst ? blue : dark;
      canvas.RasterizeStampSpan({140, 40, -5, 0.5f}, {20, 42, -5, 1}, kOutline, rec);
      canvas.FinishStroke(1.0f);
    };
    BrushCanvas a, b;
    draw(a, black);
    draw(b, nearlyBlack);
    ExpectSameCanvas(a, b);
    const StrokeFragment* f = a.CanvasLayer().Get(a.CanvasLayer().Head(160, 80));
    ASSERT_NE(f, nullptr);
    const StrokeFragment* g = b.CanvasLayer().Get(b.CanvasLayer().Head(160, 80));
    EXPECT_FLOAT_EQ(f->colorSum[2] / f->weight, g->colorSum[2] / g->weight);
    EXPECT_GT(f->colorSum[2] / f->weight, 0.2f);
    EXPECT_LT(f->colorSum[2] / f->weight, 0.8f);
  }
}

TEST(BrushCanvasTest, AlongStrokeCurvesShapeSizeAndAlpha) {
  ICurve hump;  // 0 at both ends, 1 in the middle
  hump.SetPoints(0, {CurvePoint(Point2(0, 0)), CurvePoint(Point2(0.5f, 1)), CurvePoint(Point2(1, 0))});
  for (bool size : {true, false}) {
    SCOPED_TRACE(size ? "size" : "alpha");
    BrushCanvas canvas;
    ASSERT_TRUE(canvas.Allocate(120, 40, 1, 1.0f));
    Kvo3BrushDrawParams rec = FlatRecord(10.0f);
    (size ? rec.sizeDampCurve : rec.alphaDampCurve) = &hump;
    canvas.BeginStroke(Point2(1.0f, 0.0f));
    canvas.RasterizeFlatSpan({10, 20, -1, 0}, {110, 20, -1, 1}, kOutline, rec);
    canvas.FinishStroke(1.0f);
    if (size) {
      int mid = 0, quarter = 0, end = 0;
      for (int y = 0; y < 40; ++y) {
        mid += canvas.CoverageAt(60, y) > 0.5f;
        quarter += canvas.CoverageAt(35, y) > 0.5f;
        end += canvas.CoverageAt(11, y) > 0.5f;
      }
      EXPECT_GE(mid, 10);
      EXPECT_NEAR(quarter, 6, 1);
      EXPECT_LE(end, 1);
    } else {
      EXPECT_NEAR(canvas.CoverageAt(60, 20), 1.0f, 0.02f);
      EXPECT_NEAR(canvas.CoverageAt(35, 20), 0.5f, 0.02f);
      EXPECT_LT(canvas.CoverageAt(11, 20), 0.05f);
    }
  }
}

TEST(BrushCanvasTest, DepthDampingMeasuresPerspectiveCorrectDepthsThroughTheLineScene) {
  scenetest::Frame frame;
  ASSERT_TRUE(frame.Perspective(100, 100, 60.0f));
  LineScene scene;
  ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));

  // A span from 2 to 18 units away. In perspective its screen middle lies at 1 / ((1/2 + 1/18) / 2) = 3.6 units,
  // not at the 10 the linear mix gives.
  const SpanPoint p0{10, 50, -2, 0}, p1{90, 50, -18, 1};
  ICurve ramp;  // size 1 near, 0 at 20 units
  ramp.SetPoints(0, {CurvePoint(Point2(0, 1)), CurvePoint(Point2(1, 0))});
  for (bool perspective : {true, false}) {
    SCOPED_TRACE(perspective ? "through the scene" : "linear");
    BrushCanvas canvas;
    ASSERT_TRUE(canvas.Allocate(100, 100, 1, 1.0f));
    if (perspective) canvas.SetLineScene(&scene);
    Kvo3BrushDrawParams rec = FlatRecord(20.0f);
    rec.depthSizeCurve = &ramp;
    rec.depthSizeMin = 0.0f;
    rec.depthSizeMax = 20.0f;
    rec.depthSizeInvRange = 1.0f / 20.0f;
    canvas.BeginStroke(Point2(1.0f, 0.0f));
    canvas.RasterizeFlatSpan(p0, p1, kOutline, rec);
    canvas.FinishStroke(1.0f);
    const StrokeFragment* f = canvas.CanvasLayer().Get(canvas.CanvasLayer().Head(50, 50));
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->depth, perspective ? 3.6f : 10.0f, 0.15f);
    int across = 0;
    for (int y = 0; y < 100; ++y) across += canvas.CoverageAt(50, y) > 0.5f;
    // The tip is 21 pixels wide near the eye; at the middle (1 - 3.6 / 20) or (1 - 10 / 20) of that.
    EXPECT_NEAR(across, perspective ? 21.0f * 0.82f : 21.0f * 0.5f, 1.5f);
  }

  // Measured from an object: the distance to a camera-space point instead of the eye.
  BrushCanvas canvas;
  ASSERT_TRUE(canvas.Allocate(100, 100, 1, 1.0f));
  canvas.SetLineScene(&scene);
  Kvo3BrushDrawParams rec = FlatRecord(20.0f);
  rec.depthAlphaCurve = &ramp;
  rec.depthAlphaInvRange = 1.0f / 20.0f;
  rec.depthAlphaByObject = 1;
  rec.depthAlphaObjectPos = scene.Unproject(Point2(50.5f, 50.5f), -3.6f);
  canvas.BeginStroke(Point2(1.0f, 0.0f));
  canvas.RasterizeFlatSpan(p0, p1, kOutline, rec);
  canvas.FinishStroke(1.0f);
  EXPECT_NEAR(canvas.CoverageAt(50, 50), 1.0f, 0.02f) << "at the object the curve gives 1";
  EXPECT_LT(canvas.CoverageAt(88, 50), 0.6f) << "far from it less";
}

// D11, the literal reading: a blurred sample receives its neighbours' summed value; fragments of other keys take
// it too, and each received key the sample lacks becomes a fragment of its own.
TEST(BrushCanvasTest, BlurSpreadsEveryKeyIntoItsNeighbours) {
  BrushCanvas canvas;
  ASSERT_TRUE(canvas.Allocate(8, 8, 1, 2.0f));  // blur radius 1 sample, half-size 1
  ASSERT_EQ(canvas.BlurHalfSize(), 1);
  canvas.AddSample(3, 3, Color(1, 0, 0), 1.0f, 4.0f, kOutline);
  canvas.AddSample(4, 3, Color(0, 0, 1), 0.5f, 2.0f, kSmoothing);
  canvas.FinishStroke(1.0f);
  PixelFragmentBuffer<LayerFragment> store;
  ASSERT_TRUE(store.Allocate(8, 8));
  canvas.ResolveLayer(store, 3);

  const float w0 = canvas.BlurWeight(0, 0), w1 = canvas.BlurWeight(1, 0), wd = canvas.BlurWeight(1, 1);
  // The kernel is exp(-(dx^2 + dy^2) / r^2) normalised over the 3 x 3 square: 1, e^-1 at the sides and e^-2 at the
  // corners, over T = 1 + 4 e^-1 + 4 e^-2 = 3.0128588.
  EXPECT_NEAR(w0, 0.33191066f, 1e-6f);
  EXPECT_NEAR(w1, 0.12210311f, 1e-6f);
  EXPECT_NEAR(wd, 0.04491922f, 1e-6f);
  EXPECT_EQ(canvas.BlurWeight(0, -1), w1);
  EXPECT_EQ(canvas.BlurWeight(-1, 1), wd);
  auto find = [&](int x, int y, int key) -> const LayerFragment* {
    for (std::int32_t i = store.Head(x, y); i >= 0; i = store.Get(i)->next)
      if (store.Get(i)->key == key) return store.Get(i);
    return nullptr;
  };
  // (3, 3): its own outline at the centre weight plus the smoothing sample's value; and a smoothing fragment.
  const LayerFragment* own = find(3, 3, kOutline);
  ASSERT_NE(own, nullptr);
  EXPECT_NEAR(own->coverage, w0 * 1.0f + w1 * 0.5f, 1e-6f);
  EXPECT_NEAR(own->colorSum[0], w0 * 1.0f, 1e-6f);
  EXPECT_NEAR(own->colorSum[2], w1 * 0.5f, 1e-6f);
  EXPECT_EQ(own->depth, 2.0f);
  EXPECT_EQ(own->layer, 3);
  const LayerFragment* bled = find(3, 3, kSmoothing);
  ASSERT_NE(bled, nullptr);
  EXPECT_NEAR(bled->coverage, w1 * 0.5f, 1e-6f);
  // (4, 4): no fragment of its own, both keys with the sum of both neighbours' values.
  for (int key : {kOutline, kSmoothing}) {
    const LayerFragment* f = find(4, 4, key);
    ASSERT_NE(f, nullptr) << key;
    EXPECT_NEAR(f->coverage, wd * 1.0f + w1 * 0.5f, 1e-6f);
    EXPECT_EQ(f->depth, 2.0f);
  }
  EXPECT_EQ(store.Head(6, 3), -1) << "nothing beyond the blur's reach";
}

TEST(BrushCanvasTest, ResolvingWeighsTheSubSamplesPerKey) {
  BrushCanvas canvas;
  ASSERT_TRUE(canvas.Allocate(4, 4, 2, 1.0f));
  canvas.AddSample(2, 2, Color(1, 0, 0), 1.0f, 7.0f, kOutline);
  canvas.AddSample(3, 3, Color(0, 1, 0), 0.5f, 5.0f, kOutline);
  canvas.AddSample(3, 2, Color(0, 0, 1), 1.0f, 1.0f, kSmoothing);
  canvas.FinishStroke(1.0f);
  PixelFragmentBuffer<LayerFragment> store;
  ASSERT_TRUE(store.Allocate(4, 4));
  canvas.ResolveLayer(store, 0);
  // Pixel (1, 1): one fragment per key; n = 2 weighs the four samples alike.
  const LayerFragment* first = store.Get(store.Head(1, 1));
  ASSERT_NE(first, nullptr);
  const LayerFragment* second = store.Get(first->next);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->next, -1);
  const LayerFragment* outline = first->key == kOutline ? first : second;
  const LayerFragment* smooth = first->key == kOutline ? second : first;
  EXPECT_FLOAT_EQ(outline->coverage, 0.25f * 1.5f);
  EXPECT_EQ(outline->depth, 7.0f) << "the depth of the largest coverage";
  EXPECT_FLOAT_EQ(outline->colorSum[0], 0.25f);
  EXPECT_FLOAT_EQ(outline->colorSum[1], 0.125f);
  EXPECT_FLOAT_EQ(smooth->coverage, 0.25f);
  EXPECT_TRUE(canvas.CanvasLayer().Head(2, 2) < 0) << "the canvas layer is used up";
}

TEST(BrushCanvasTest, ExportAlpha8RoundsCoverage) {
  BrushCanvas canvas;
  ASSERT_TRUE(canvas.Allocate(3, 1, 1, 1.0f));
  canvas.AddSample(0, 0, Color(), 0.5f, 1.0f, kOutline);
  canvas.AddSample(1, 0, Color(), 0.2f, 1.0f, kOutline);
  canvas.FinishStroke(1.0f);
  std::uint8_t bytes[3] = {9, 9, 9};
  canvas.ExportAlpha8(bytes, 3, 1);
  EXPECT_EQ(bytes[0], 128);
  EXPECT_EQ(bytes[1], 51);
  EXPECT_EQ(bytes[2], 0);
}

TEST(BrushCanvasTest, ShiftColorInRgbAndHsv) {
  struct Case {
    const char* what;
    Color in;
    float shift[3];
    int mode;
    Color want;
  } cases[] = {
      {"no shift", {0.2f, 0.4f, 0.6f}, {0, 0, 0}, 1, {0.2f, 0.4f, 0.6f}},
      {"rgb, clamped", {0.2f, 0.9f, 0.5f}, {0.5f, 0.5f, -0.7f}, 0, {0.7f, 1.0f, 0.0f}},
      // Red turned by 0.75 x 0.4444 = a third of the circle: green.
      {"hsv hue", {1, 0, 0}, {0.4444444f, 0, 0}, 1, {0, 1, 0}},
      // Blue (hue 2/3) turned by 0.75 x 0.6666 = a half: past 1, back to 1/6, yellow.
      {"hsv hue wraps", {0, 0, 1}, {0.6666667f, 0, 0}, 1, {1, 1, 0}},
      {"hsv value clamped", {0.5f, 0, 0}, {0, 0, 0.9f}, 1, {1, 0, 0}},
      {"hsv saturation", {1, 0, 0}, {0, -1, 0}, 1, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Color col = c.in;
    ShiftColor(col, c.shift, c.mode);
    EXPECT_NEAR(col.r, c.want.r, 1e-4f);
    EXPECT_NEAR(col.g, c.want.g, 1e-4f);
    EXPECT_NEAR(col.b, c.want.b, 1e-4f);
  }
}

}  // namespace
}  // namespace linestest
