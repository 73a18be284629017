// The fragment buffer: layers pushed from the canvas, kinds composited in their order, repeats of one draw brush
// sharing their colour, every blend mode of the brush's list, and a picture of brush marks drawn through it all.

#include "lines/engine/FragmentBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <vector>

#include "core/util/BlendColor.h"
#include "lines/engine/BrushCanvas.h"
#include "lines/engine/BrushTileCache.h"
#include "lines/engine/Kvo3BrushDrawParams.h"
#include "lines/engine/LatticeNoise.h"
#include "tests/lines/LinesFixture.h"

namespace linestest {
namespace {

constexpr int kOutline = 2;
constexpr int kSmoothing = 16;

// One sample of colour c and coverage a at pixel (x, y) of a canvas without oversampling, as one layer.
void PushSample(FragmentBuffer& fb, BrushCanvas& canvas, int x, int y, Color c, float a, float depth, int key,
                const std::int32_t* blend) {
  canvas.ResetSpans();
  canvas.AddSample(x, y, c, a, depth, key);
  canvas.FinishStroke(1.0f);
  fb.PushLayer(canvas, blend);
}

AColor Pixel(const Bitmap& bm, int x, int y) {
  return bm.GetColor(x, y);
}

// The per-cell lists over a sparse grid: cells on both sides of a chunk's edge and in different lanes keep their
// own lists, newest first; clearing a row empties just that row; a reset empties everything and the
// memory it keeps serves the next fragments; indices no fragment has give nothing.
TEST(FragmentBufferTest, PixelListsStayApartAcrossChunksAndLanesAndEmptyOnReset) {
  PixelFragmentBuffer<LayerFragment> buffer;
  ASSERT_TRUE(buffer.Allocate(300, 200));
  ASSERT_GT(buffer.Lanes(), 1);
  const int lane = buffer.LaneRows();
  const int xs[] = {0, 63, 64, 127, 128, 299};
  const int ys[] = {0, lane - 1, lane, 199};
  auto fill = [&] {
    for (const int y : ys)
      for (const int x : xs)
        for (int k = 0; k < 2; ++k) {
          LayerFragment f;
          f.key = 1000 * y + x;
          f.layer = k;
          ASSERT_NE(buffer.Append(x, y, f), nullptr);
        }
  };
  fill();
  EXPECT_EQ(buffer.Count(), 48);
  EXPECT_EQ(buffer.DirtyXMin(), 0);
  EXPECT_EQ(buffer.DirtyXMax(), 299);
  EXPECT_EQ(buffer.DirtyYMin(), 0);
  EXPECT_EQ(buffer.DirtyYMax(), 199);
  for (const int y : ys)
    for (const int x : xs) {
      const LayerFragment* newest = buffer.Get(buffer.Head(x, y));
      ASSERT_NE(newest, nullptr);
      EXPECT_EQ(newest->key, 1000 * y + x);
      EXPECT_EQ(newest->layer, 1);
      const LayerFragment* oldest = buffer.Get(newest->next);
      ASSERT_NE(oldest, nullptr);
      EXPECT_EQ(oldest->layer, 0);
      EXPECT_EQ(oldest->next, -1);
    }
  EXPECT_EQ(buffer.Head(62, 0), -1);
  EXPECT_EQ(buffer.Head(65, lane), -1);
  EXPECT_EQ(buffer.Head(300, 0), -1) << "outside the grid";
  EXPECT_EQ(buffer.Get(-1), nullptr);
  EXPECT_EQ(buffer.Get(buffer.Head(0, 0) + 100), nullptr) << "beyond the lane's fragments";

  std::vector<int> marked;
  buffer.ForMarkedInRow(lane, [&](int x) { marked.push_back(x); });
  EXPECT_EQ(marked, std::vector<int>(std::begin(xs), std::end(xs)));

  marked.clear();
  buffer.ForMarkedInRange(lane - 1, 63, 128, [&](int x) { marked.push_back(x); });
  EXPECT_EQ(marked, (std::vector<int>{63, 64, 127, 128}));

  buffer.ClearCells(lane, 0, 299);
  for (const int x : xs) EXPECT_EQ(buffer.Head(x, lane), -1);
  marked.clear();
  buffer.ForMarkedInRow(lane, [&](int x) { marked.push_back(x); });
  EXPECT_TRUE(marked.empty());
  EXPECT_GE(buffer.Head(64, lane - 1), 0) << "the row above keeps its lists";

  buffer.Reset();
  EXPECT_TRUE(buffer.Empty());
  EXPECT_GT(buffer.DirtyXMin(), buffer.DirtyXMax());
  for (const int y : ys)
    for (const int x : xs) EXPECT_EQ(buffer.Head(x, y), -1);
  fill();
  EXPECT_EQ(buffer.Count(), 48);
  EXPECT_EQ(buffer.Get(buffer.Head(299, 199))->key, 199299);
}

TEST(FragmentBufferTest, KindsCompositeInTheirOrderWhateverTheirDepth) {
  BrushCanvas canvas;
  ASSERT_TRUE(canvas.Allocate(4, 4, 1, 1.0f));
  FragmentBuffer fb;
  ASSERT_TRUE(fb.Allocate(4, 4));
  const std::int32_t normal = 0, other = 0;  // two draw brushes
  for (bool outlineNearer : {true, false}) {
    SCOPED_TRACE(outlineNearer);
    fb.Reset();
    // Smoothing pushed last and nearer or farther: the outline still ends on top.
    PushSample(fb, canvas, 1, 1, Color(1, 0, 0), 1.0f, outlineNearer ? 1.0f : 9.0f, kOutline, &normal);
    PushSample(fb, canvas, 1, 1, Color(0, 0, 1), 1.0f, 5.0f, kSmoothing, &other);
    EXPECT_EQ(fb.NumLayers(), 2);
    Bitmap bm(4, 4);
    fb.Composite(bm);
    EXPECT_EQ(bm.GetPixel(1, 1), (Color64{65535, 0, 0, 65535}));
    EXPECT_EQ(bm.GetPixel(0, 0), (Color64{0, 0, 0, 0})) << "pixels without fragments keep their value";
  }
  // Within a kind the nearer line ends on top.
  fb.Reset();
  PushSample(fb, canvas, 2, 2, Color(1, 0, 0), 1.0f, 2.0f, kSmoothing, &normal);
  PushSample(fb, canvas, 2, 2, Color(0, 1, 0), 1.0f, 8.0f, kSmoothing, &normal);
  Bitmap bm(4, 4);
  fb.Composite(bm);
  // Both layers share the reference of one blend mode here, so they share one averaged colour.
  EXPECT_EQ(bm.GetPixel(2, 2), (Color64{32767, 32767, 0, 65535}));
  fb.Reset();
  PushSample(fb, canvas, 2, 2, Color(1, 0, 0), 1.0f, 2.0f, kSmoothing, &normal);
  PushSample(fb, canvas, 2, 2, Color(0, 1, 0), 1.0f, 8.0f, kSmoothing, &other);
  fb.Composite(bm);
  EXPECT_EQ(bm.GetPixel(2, 2), (Color64{65535, 0, 0, 65535}));
}

// Two repeats of one draw brush: two layers, each covering with its own coverage, in one colour averaged over both.
TEST(FragmentBufferTest, RepeatsOfOneDrawBrushShareTheirAveragedColour) {
  BrushCanvas canvas;
  ASSERT_TRUE(canvas.Allocate(4, 4, 1, 1.0f));
  FragmentBuffer fb;
  ASSERT_TRUE(fb.Allocate(4, 4));
  const std::int32_t brush = 0;
  PushSample(fb, canvas, 0, 0, Color(1, 0, 0), 0.5f, 1.0f, kOutline, &brush);
  PushSample(fb, canvas, 0, 0, Color(0, 0, 1), 0.5f, 1.0f, kOutline, &brush);
  Bitmap bm(4, 4);
  bm.Fill(Color64{0, 65535, 0, 65535});
  fb.Composite(bm);
  // Colour (0.5, 0, 0.5) laid twice at 0.5 over green: green keeps a quarter.
  const AColor c = Pixel(bm, 0, 0);
  EXPECT_NEAR(c.r, 0.375f, 1e-4f);
  EXPECT_NEAR(c.g, 0.25f, 1e-4f);
  EXPECT_NEAR(c.b, 0.375f, 1e-4f);
  EXPECT_NEAR(c.a, 1.0f, 1e-4f);
}

TEST(FragmentBufferTest, CompositesThroughEveryBlendModeOfTheBrushList) {
  // The brush list's order: Hard Light (57) comes before Soft Light (56).
  const std::int32_t ids[16] = {50, 51, 52, 53, 54, 55, 57, 56, 58, 59, 60, 61, 62, 63, 64, 65};
  const Color base(0.2f, 0.6f, 0.8f), top(0.9f, 0.3f, 0.5f);
  const float a = 0.75f, baseAlpha = 0.5f;
  BrushCanvas canvas;
  ASSERT_TRUE(canvas.Allocate(16, 1, 1, 1.0f));
  FragmentBuffer fb;
  ASSERT_TRUE(fb.Allocate(16, 1));
  std::int32_t modes[16];
  Bitmap bm(16, 1);
  bm.Fill(Bitmap::ToColor64(AColor(base, baseAlpha)));
  const AColor stored = bm.GetColor(0, 0);
  for (int i = 0; i < 16; ++i) {
    modes[i] = i;
    PushSample(fb, canvas, i, 0, top, a, 1.0f, kOutline, &modes[i]);
  }
  fb.Composite(bm);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    Color b(stored.r, stored.g, stored.b), blended = b;
    BlendColor(blended, top, ids[i]);
    Color want = b + (blended - b) * a;
    want.ClampMinMax();
    const AColor got = Pixel(bm, i, 0);
    EXPECT_NEAR(got.r, want.r, 2.0f / 65535.0f);
    EXPECT_NEAR(got.g, want.g, 2.0f / 65535.0f);
    EXPECT_NEAR(got.b, want.b, 2.0f / 65535.0f);
    EXPECT_NEAR(got.a, stored.a * (1.0f - a) + a, 2.0f / 65535.0f);
  }
  // Hard and Soft Light really differ here, so a swapped table would show.
  Color hard(stored.r, stored.g, stored.b), soft = hard;
  BlendColor(hard, top, kBlendHardLight);
  BlendColor(soft, top, kBlendSoftLight);
  EXPECT_GT(std::fabs(hard.r - soft.r) + std::fabs(hard.g - soft.g) + std::fabs(hard.b - soft.b), 0.05f);
}

class BrushMarksTest : public LinesFixture {};

// A picture of marks of the three tip types, drawn as a line pipeline would, for a person to look at.
TEST_F(BrushMarksTest, MarksOfEveryTipTypeReachThePicture) {
  const int w = 240, h = 150;
  BrushCanvas canvas;
  ASSERT_TRUE(canvas.Allocate(w, h, 2, 1.0f));
  FragmentBuffer fb;
  ASSERT_TRUE(fb.Allocate(w, h));
  BrushTileCache tiles;
  ASSERT_TRUE(tiles.Init());
  LatticeNoise noise;
  ASSERT_TRUE(noise.Init(5));
  Bitmap bm(w, h);
  bm.Fill(Color64{62000, 60000, 56000, 65535});

  struct Mark {
    int type, strokeType;
    float size, stretch;
    Color color;
    std::int32_t blend;
  };
  const Mark marks[] = {
      {Kvo3BrushDetail::kTipSimple, kStrokeNormal, 3.0f, 0.0f, Color(0.1f, 0.1f, 0.1f), 0},
      {Kvo3BrushDetail::kTipSimple, kStrokeNormal, 10.0f, 60.0f, Color(0.6f, 0.1f, 0.1f), 0},
      {Kvo3BrushDetail::kTipNormal, kStrokeNormal, 14.0f, 0.0f, Color(0.1f, 0.3f, 0.6f), 3},
      {Kvo3BrushDetail::kTipNormal, kStrokeRake, 16.0f, 0.0f, Color(0.1f, 0.5f, 0.2f), 0},
      {Kvo3BrushDetail::kTipMultiple, kStrokeRandom, 18.0f, 0.0f, Color(0.3f, 0.1f, 0.5f), 0},
  };
  fb.Reset();
  int row = 0;
  for (const Mark& m : marks) {
    Kvo3BrushDetail* d = NewDetail();
    IParamBlock2* b = d->GetParamBlock(Kvo3BrushDetail::kBasicBlock);
    b->SetValue(Kvo3BrushDetail::kType, 0, m.type);
    b->SetValue(Kvo3BrushDetail::kStretch, 0, m.type == Kvo3BrushDetail::kTipNormal ? 70.0f : 0.0f);
    b->SetValue(Kvo3BrushDetail::kDampStart, 0, 40.0f);
    b->SetValue(Kvo3BrushDetail::kAngleRnd, 0, 60.0f);
    Kvo3BrushDrawParams rec;
    rec.tip = d->TipAt(0);
    rec.tipType = m.type;
    rec.strokeType = m.strokeType;
    rec.strokeSize = m.size;
    rec.strokeStretch = m.stretch;
    rec.strokeAngleCos = std::cos(0.5f);
    rec.strokeAngleSin = std::sin(0.5f);
    rec.color = m.color;
    rec.tileCache = &tiles;
    rec.detail = d;
    rec.noise = &noise;
    tiles.Select(d, 0);
    canvas.ResetSpans();
    // A wave across the picture, then back in a hook.
    const float y = 20.0f + 28.0f * static_cast<float>(row++);
    SpanPoint prev{15.0f, y, -1.0f, 0.0f};
    canvas.BeginStroke(Point2(1.0f, 0.0f));
    for (int i = 1; i <= 20; ++i) {
      const float t = static_cast<float>(i) / 20.0f;
      const SpanPoint next{15.0f + 200.0f * t, y + 7.0f * std::sin(t * 9.0f), -1.0f, t};
      if (m.type == Kvo3BrushDetail::kTipSimple) {
        canvas.RasterizeFlatSpan(prev, next, kOutline, rec);
      } else {
        canvas.RasterizeStampSpan(prev, next, kOutline, rec);
      }
      prev = next;
    }
    canvas.FinishStroke(0.9f);
    fb.PushLayer(canvas, &m.blend);
  }
  fb.Composite(bm);
  const std::filesystem::path dir = std::filesystem::path(KORVO3_PICTURE_DIR) / "raster";
  std::filesystem::create_directories(dir);
  std::string error;
  EXPECT_TRUE(bm.WritePngFile((dir / "brush-marks.png").string(), 8, &error)) << error;
  // Every mark left ink on its row, and the paper between rows stayed as it was.
  for (int r = 0; r < 5; ++r) {
    int inked = 0;
    for (int x = 0; x < w; ++x) {
      bool ink = false;
      for (int y = 20 + 28 * r - 10; y <= 20 + 28 * r + 10; ++y) ink = ink || bm.GetColor(x, y).Intens() < 0.7f;
      inked += ink;
    }
    EXPECT_GT(inked, 180) << r;
  }
  EXPECT_EQ(bm.GetPixel(230, 5), (Color64{62000, 60000, 56000, 65535}));
}

}  // namespace
}  // namespace linestest
