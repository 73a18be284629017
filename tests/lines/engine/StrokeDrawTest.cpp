// Drawing a draw brush's welded strokes: marks where the segments lie, antialiased and the same on every run;
// seeds made of the line set's seed, the side and the edge kind; repeats and optional repeats; the options; the
// kind bytes that order the marks; overshoot, offsets along the normals, dashes, waves and the distortion map;
// Line Functions colours per segment; the vector path; and inputs that must not crash or hang.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/util/WorkerPool.h"
#include "host/sdk/ConstantMap.h"
#include "host/sdk/Effect.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/ICurveCtl.h"
#include "lines/engine/BrushCanvas.h"
#include "lines/engine/BrushTileCache.h"
#include "lines/engine/FragmentBuffer.h"
#include "lines/engine/LatticeNoise.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineVectorSink.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlLine.h"
#include "tests/lines/engine/LineEngineFixture.h"
#include "tests/lines/engine/LineSceneFixture.h"

namespace enginetest {
namespace {

using D = Kvo3BrushDetail;
constexpr int kW = 200;
constexpr int kH = 120;

// What a vector sink was told, one line per call.
class RecordingSink : public LineVectorSink {
 public:
  void BeginLinesetLayer(Kvo3Lineset*, int hidden) override { calls.push_back("layer " + std::to_string(hidden)); }
  void BeginStyledPath(float width, float r, float g, float b, int dashed, float on, float off) override {
    char text[160];
    std::snprintf(text, sizeof(text), "path %.2f %.2f %.2f %.2f %d %.1f %.1f", width, r, g, b, dashed, on, off);
    calls.push_back(text);
  }
  void AddSegment(float x1, float y1, float x2, float y2) override {
    char text[120];
    std::snprintf(text, sizeof(text), "seg %.1f %.1f %.1f %.1f", x1, y1, x2, y2);
    calls.push_back(text);
  }
  void EndStyledPath() override { calls.push_back("end"); }
  void DropPendingRecord() override { calls.push_back("drop"); }
  std::vector<std::string> calls;
};

class CountingAbort : public CheckAbortCallback {
 public:
  explicit CountingAbort(int abortAt) : abortAt_(abortAt) {}
  BOOL Check() override { return ++checks >= abortAt_; }
  BOOL Progress(int, int) override { return FALSE; }
  void SetTitle(const char*) override {}
  int checks = 0;

 private:
  int abortAt_;
};

class StrokeDrawTest : public LineEngineFixture {
 protected:
  void SetUp() override {
    LineEngineFixture::SetUp();
    set = NewLineset();
    HandFrame frame;
    frame.Add(nullptr, nullptr);
    ASSERT_EQ(renderer.Extract(NewLine({set, NewLineset()}), 0, &frame.context, nullptr, nullptr), 1);
    ASSERT_EQ(record.Build(&renderer, 0, 0), 1);
    db = &record.drawBrushes[0];
    brush = set->GetBrush(0, 0);
    ASSERT_EQ(db->LiveBrush(), brush);
    detail = brush->GetBrushDetail();
    ASSERT_NE(detail, nullptr);
  }
  void TearDown() override {
    record.Clear();
    renderer.Clear();
    LineEngineFixture::TearDown();
  }


 public:  // for the cases of the tables
  void Brush(ParamID id, float v) { brush->GetParamBlock(0)->SetValue(id, 0, v); }
  void Detail(BlockID block, ParamID id, float v) { detail->GetParamBlock(block)->SetValue(id, 0, v); }
  void DetailInt(BlockID block, ParamID id, int v) { detail->GetParamBlock(block)->SetValue(id, 0, v); }


 protected:
  void Seg(Point2 a, Point2 b, int kind = 1, std::uint16_t mtlLine = kNoMtlLineIndex) {
    LineSegment s;
    s.kind = KindBit(kind);
    s.mtlLineIndex = mtlLine;
    s.start = a;
    s.end = b;
    s.startDepth = s.endDepth = -10.0f;
    s.instance = s.otherInstance = 0;
    ASSERT_TRUE(db->AppendSegment(s));
  }
  // A polyline of segments, one after the other.
  void Path(const std::vector<Point2>& p, int kind = 1) {
    for (std::size_t k = 0; k + 1 < p.size(); ++k) Seg(p[k], p[k + 1], kind);
  }

  // Welds (once) and draws the draw brush into a fresh bitmap with the options; every layer lands in it.
  // Layers are resolved and composited on workers when there are any.
  Bitmap Draw(const LineRenderOptions& options = LineRenderOptions(), std::uint16_t seed = 0,
              const DrawInstances& instances = {}, CheckAbortCallback* abort = nullptr) {
    if (db->WeldCacheStale()) {
      EXPECT_TRUE(db->Weld(0, nullptr, 1.0f));
    }
    BrushCanvas canvas;
    EXPECT_TRUE(canvas.Allocate(kW, kH, overSampling, antiAliasSize));
    canvas.SetLineScene(scene);
    canvas.SetWorkers(workers);
    fragments.Free();
    EXPECT_TRUE(fragments.Allocate(kW, kH));
    fragments.SetWorkers(workers);
    BrushTileCache tiles;
    EXPECT_TRUE(tiles.Init());
    LatticeNoise noise;
    noise.SetOrigin(Point2(kW / 2.0f, kH / 2.0f));
    fragments.Reset();
    EXPECT_TRUE(db->Draw(canvas, &fragments, instances, seed, cellSize, noise, tiles, 0, options, abort));
    Bitmap bm(kW, kH);
    fragments.Composite(bm);
    return bm;
  }
  static float Alpha(const Bitmap& bm, int x, int y) { return bm.GetColor(x, y).a; }
  // The coverage-weighted row of the line's centre in column x (-1 when the column is empty).
  static float CentreY(const Bitmap& bm, int x) {
    float sum = 0.0f, weight = 0.0f;
    for (int y = 0; y < bm.Height(); ++y) {
      sum += Alpha(bm, x, y) * (y + 0.5f);
      weight += Alpha(bm, x, y);
    }
    return weight > 0.0f ? sum / weight : -1.0f;
  }
  static float CentreX(const Bitmap& bm, int y) {
    float sum = 0.0f, weight = 0.0f;
    for (int x = 0; x < bm.Width(); ++x) {
      sum += Alpha(bm, x, y) * (x + 0.5f);
      weight += Alpha(bm, x, y);
    }
    return weight > 0.0f ? sum / weight : -1.0f;
  }
  static double Total(const Bitmap& bm) {
    double t = 0.0;
    for (int y = 0; y < bm.Height(); ++y)
      for (int x = 0; x < bm.Width(); ++x) t += Alpha(bm, x, y);
    return t;
  }
  static bool Same(const Bitmap& a, const Bitmap& b) {
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x)
        if (!(a.GetPixel(x, y) == b.GetPixel(x, y))) return false;
    return true;
  }

  Kvo3Lineset* set = nullptr;
  Kvo3Brush* brush = nullptr;
  Kvo3BrushDetail* detail = nullptr;
  LineRenderer renderer;
  LinesetRecord record;
  Kvo3DrawBrush* db = nullptr;
  FragmentBuffer fragments;
  LineScene* scene = nullptr;
  int overSampling = 2;
  float antiAliasSize = 1.0f;
  float cellSize = 10.0f;
  WorkerPool* workers = nullptr;
};

TEST_F(StrokeDrawTest, ASegmentIsDrawnWhereItLiesAntialiasedAndTheSameOnEveryRun) {
  Brush(Kvo3Brush::kSize, 3.0f);
  Seg({40, 60.5f}, {160, 60.5f});
  const Bitmap bm = Draw();
  EXPECT_NEAR(Alpha(bm, 100, 60), 1.0f, 1e-3f) << "the middle of the line is covered";
  EXPECT_EQ(Alpha(bm, 100, 55), 0.0f) << "nothing beyond the tip's radius";
  float ramp = 0.0f;  // a pixel on the rim, partly covered
  for (int y = 55; y < 60; ++y)
    if (Alpha(bm, 100, y) > 0.05f && Alpha(bm, 100, y) < 0.95f) ramp = Alpha(bm, 100, y);
  EXPECT_GT(ramp, 0.0f) << "the rim is antialiased";
  EXPECT_NEAR(CentreY(bm, 100), 60.5f, 0.05f);
  EXPECT_EQ(Alpha(bm, 30, 60), 0.0f);
  EXPECT_EQ(bm.GetPixel(100, 60), (Color64{0, 0, 0, 65535})) << "the brush's black";
  EXPECT_TRUE(Same(bm, Draw())) << "a second draw gives the same pixels";
}

// s = seed + 10000 x side + 3 x edge kind (16 bits): the same s draws the same marks, another one other marks.
TEST_F(StrokeDrawTest, TheSeedComposesTheLineSetsSeedTheSideAndTheEdgeKind) {
  Detail(D::kStrokeBlock, D::kStrokeSizeRnd, 100.0f);
  Detail(D::kStrokeBlock, D::kStrokeOffsetYRnd, 4.0f);
  Brush(Kvo3Brush::kSize, 3.0f);
  for (int k = 0; k < 8; ++k) Seg({10.0f + 23.0f * k, 20.0f + 9.0f * k}, {25.0f + 23.0f * k, 30.0f + 9.0f * k});
  ASSERT_EQ(db->side, 0);
  ASSERT_EQ(db->edgeKind, 1);
  const Bitmap kind1 = Draw(LineRenderOptions(), 3);
  db->edgeKind = 2;
  EXPECT_TRUE(Same(kind1, Draw(LineRenderOptions(), 0))) << "3 more on the seed is one edge kind less";
  EXPECT_FALSE(Same(kind1, Draw(LineRenderOptions(), 3))) << "another kind, other randoms";
  db->side = 1;
  db->edgeKind = 1;
  EXPECT_TRUE(Same(kind1, Draw(LineRenderOptions(), static_cast<std::uint16_t>(3 - 10000 + 65536))))
      << "the side adds 10000, modulo 65536";
}

TEST_F(StrokeDrawTest, OptionalRepeatsDrawAboutHalfTheStrokesAndTheSameOnesWhileTheyStayInPlace) {
  DetailInt(D::kStrokeBlock, D::kStrokeMultiple, 2);
  DetailInt(D::kStrokeBlock, D::kStrokeMultipleRnd, 1);
  // 60 short strokes, each in a box of its own, further apart than the cells of their randoms.
  cellSize = 4.0f;
  for (int k = 0; k < 60; ++k) {
    const float x = 4.0f + 16.0f * (k % 12), y = 6.0f + 22.0f * (k / 12);
    Seg({x, y}, {x + 8.0f, y + 6.0f});
  }
  auto layerStrokes = [&](int layer) {
    std::set<int> drawn;
    PixelFragmentBuffer<LayerFragment>& store = fragments.Store();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (std::int32_t i = store.Head(x, y); i >= 0; i = store.Get(i)->next)
          if (store.Get(i)->layer == layer) drawn.insert((y / 22) * 12 + x / 16);
    return drawn;
  };
  Draw();
  ASSERT_EQ(fragments.NumLayers(), 3) << "two repeats and one optional repeat, one layer each";
  EXPECT_EQ(layerStrokes(0).size(), 60u);
  EXPECT_EQ(layerStrokes(1).size(), 60u);
  const std::set<int> optional = layerStrokes(2);
  EXPECT_GT(optional.size(), 15u);
  EXPECT_LT(optional.size(), 45u);
  Draw();
  EXPECT_EQ(layerStrokes(2), optional) << "the same strokes on the next frame";
}

TEST_F(StrokeDrawTest, AStrokeNoLongerThanTheMinimumLengthIsNotDrawn) {
  Detail(D::kStrokeBlock, D::kStrokeMinimumLength, 10.0f);
  Seg({20, 30.5f}, {30, 30.5f});  // exactly 10
  Seg({20, 80.5f}, {30.5f, 80.5f});
  const Bitmap bm = Draw();
  EXPECT_EQ(Alpha(bm, 25, 30), 0.0f);
  EXPECT_GT(Alpha(bm, 25, 80), 0.5f);
}

// What the options of a draw change, on a vertical line at x = 100 drawn 5 pixels to the right.
TEST_F(StrokeDrawTest, OptionsMirrorScaleOverrideTheBlendAndReplaceTheColour) {
  Brush(Kvo3Brush::kSize, 2.0f);
  Detail(D::kStrokeBlock, D::kStrokeOffsetX, 5.0f);
  Seg({100, 20}, {100, 100});
  struct Case {
    const char* name;
    void (*set)(LineRenderOptions&);
    float centreX;
    float alpha;   // at the centre
    float width;   // the coverage of row 60 summed: the line's width
    float red;     // of the colour at the centre
  };
  const Case cases[] = {
      {"defaults", [](LineRenderOptions&) {}, 105.0f, 1.0f, 3.0f, 0.0f},
      {"mirror negates the horizontal offset", [](LineRenderOptions& o) { o.mirror = 1; }, 95.0f, 1.0f, 3.0f, 0.0f},
      {"size scale 2 doubles size and offset", [](LineRenderOptions& o) { o.sizeScale = 2.0f; }, 110.0f, 1.0f, 5.0f,
       0.0f},
      {"blend override sets the alpha",
       [](LineRenderOptions& o) {
         o.blendOverride = 1;
         o.blendAlpha = 0.5f;
       },
       105.0f, 0.5f, 0.0f, 0.0f},
      {"colour replacement halfway to red, once",
       [](LineRenderOptions& o) {
         o.colorReplace = 1;
         o.replaceColor[0] = 1.0f;
         o.replaceAmount = 0.5f;
       },
       105.0f, 1.0f, 3.0f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineRenderOptions o;
    c.set(o);
    const Bitmap bm = Draw(o);
    EXPECT_NEAR(CentreX(bm, 60), c.centreX, 0.1f);
    const int x = static_cast<int>(c.centreX);
    EXPECT_NEAR(Alpha(bm, x, 60), c.alpha, 0.01f);
    if (c.width > 0.0f) {
      float width = 0.0f;
      for (int px = 0; px < kW; ++px) width += Alpha(bm, px, 60);
      EXPECT_NEAR(width, c.width, 0.1f);
    }
    EXPECT_NEAR(bm.GetColor(x, 60).r / bm.GetColor(x, 60).a, c.red, 0.01f);
  }
}

// Outlines and object lines share kind byte 2; an intersection line takes it only inside a stroke with an outline.
TEST_F(StrokeDrawTest, KindBytesRankObjectLinesWithOutlinesAndIntersectionsOnlyInsideOutlinedStrokes) {
  Seg({10, 20}, {60, 20}, 2);   // object
  Seg({10, 50}, {60, 50}, 3);   // intersection alone
  Seg({10, 80}, {60, 80}, 3);   // intersection, then an outline in the same stroke
  Seg({60, 80}, {110, 80}, 1);
  Seg({10, 110}, {60, 110}, 4);  // smoothing
  Draw();
  auto keyAt = [&](int x, int y) {
    const std::int32_t head = fragments.Store().Head(x, y);
    return head < 0 ? -1 : fragments.Store().Get(head)->key;
  };
  EXPECT_EQ(keyAt(35, 20), 2);
  EXPECT_EQ(keyAt(35, 50), 8);
  EXPECT_EQ(keyAt(35, 80), 2);
  EXPECT_EQ(keyAt(85, 80), 2);
  EXPECT_EQ(keyAt(35, 110), 16);
}

TEST_F(StrokeDrawTest, OvershootExtendsBothEndsAlongTheStroke) {
  Brush(Kvo3Brush::kSize, 2.0f);
  Detail(D::kStrokeBlock, D::kStrokeOvershoot, 10.0f);
  Seg({50, 60}, {150, 60});
  const Bitmap bm = Draw();
  EXPECT_GT(Alpha(bm, 42, 60), 0.9f);
  EXPECT_GT(Alpha(bm, 157, 60), 0.9f);
  EXPECT_EQ(Alpha(bm, 35, 60), 0.0f);
  EXPECT_EQ(Alpha(bm, 165, 60), 0.0f);
}

// A normal offset moves every side of a closed stroke the same way, outwards or inwards, whichever way it runs. At a
// corner the offset follows the corner's bisector, so a side between two corners of a square moves by the offset
// times cos 45 degrees; the side where the loop starts keeps the full offset at its start.
TEST_F(StrokeDrawTest, ANormalOffsetMovesEverySideOfALoopTheSameWay) {
  Brush(Kvo3Brush::kSize, 2.0f);
  Detail(D::kStrokeBlock, D::kStrokeNormalOffset, 4.0f);
  for (bool clockwise : {true, false}) {
    SCOPED_TRACE(clockwise);
    db->Clear();
    ASSERT_TRUE(db->Init(&record, 0, 1, 0));
    std::vector<Point2> square = {{60, 20}, {140, 20}, {140, 100}, {60, 100}, {60, 20}};
    if (!clockwise) std::reverse(square.begin(), square.end());
    Path(square);
    const Bitmap bm = Draw();
    // Row 60 crosses the left and right sides: their centres.
    float l = 0.0f, lw = 0.0f, r = 0.0f, rw = 0.0f;
    for (int x = 0; x < kW; ++x) {
      const float a = Alpha(bm, x, 60);
      (x < 100 ? l : r) += a * (x + 0.5f);
      (x < 100 ? lw : rw) += a;
    }
    const float leftShift = 60.0f - l / lw, rightShift = r / rw - 140.0f;  // outwards positive
    const float cornerShift = 4.0f * 0.70710678f;
    for (float shift : {leftShift, rightShift}) {
      EXPECT_GE(std::fabs(shift), cornerShift - 0.1f);
      EXPECT_LE(std::fabs(shift), 4.0f);
    }
    EXPECT_GT(leftShift * rightShift, 0.0f) << "both sides move out, or both in";
    EXPECT_NEAR(std::min(std::fabs(leftShift), std::fabs(rightShift)), cornerShift, 0.1f);
  }
}

// Dashes of 5 on and 5 off along a straight 100-pixel stroke cut into segments of odd lengths.
TEST_F(StrokeDrawTest, DashesRunOnAcrossSegmentsAtTheirLengthAndSpacing) {
  Brush(Kvo3Brush::kSize, 1.0f);
  DetailInt(D::kStrokeBlock, D::kStrokeStyle, 1);
  Detail(D::kStrokeBlock, D::kStrokeLength, 5.0f);
  Detail(D::kStrokeBlock, D::kStrokeSpacing, 5.0f);
  Path({{50, 60.5f}, {63, 60.5f}, {90, 60.5f}, {150, 60.5f}});
  const Bitmap bm = Draw();
  std::vector<int> starts, lengths;
  bool on = false;
  for (int x = 40; x < 160; ++x) {
    const bool now = Alpha(bm, x, 60) >= 0.5f;
    if (now && !on) {
      starts.push_back(x);
      lengths.push_back(0);
    }
    if (now) ++lengths.back();
    on = now;
  }
  EXPECT_GE(starts.size(), 9u);
  EXPECT_LE(starts.size(), 11u);
  EXPECT_EQ(starts.front(), 50) << "the first dash starts with the stroke";
  for (std::size_t k = 1; k < starts.size(); ++k) EXPECT_NEAR(starts[k] - starts[k - 1], 10, 1) << k;
  for (std::size_t k = 0; k + 1 < lengths.size(); ++k) EXPECT_NEAR(lengths[k], 6, 1) << k;
}

TEST_F(StrokeDrawTest, AWaveSwingsTheStrokeByItsAmplitudeContinuouslyAcrossJoints) {
  Brush(Kvo3Brush::kSize, 1.0f);
  DetailInt(D::kNoiseBlock, D::kNoiseEnable, 1);
  Detail(D::kNoiseBlock, D::kNoiseAmp, 5.0f);
  Detail(D::kNoiseBlock, D::kNoisePeriod, 50.0f);
  Path({{20, 60}, {97, 60}, {180, 60}});
  const Bitmap bm = Draw();
  float most = 0.0f, previous = CentreY(bm, 25);
  for (int x = 25; x < 175; ++x) {
    const float y = CentreY(bm, x);
    ASSERT_GE(y, 0.0f) << x;
    most = std::max(most, std::fabs(y - 60.0f));
    EXPECT_LT(std::fabs(y - previous), 1.0f) << "no jump at x = " << x;
    previous = y;
  }
  EXPECT_NEAR(most, 5.0f, 0.6f);
}

// The distortion map moves the stroke along its normal by the map's value times its opacity, read through the line
// scene's shade context.
TEST_F(StrokeDrawTest, TheDistortionMapMovesTheStrokeAlongItsNormal) {
  scenetest::Frame view;
  ASSERT_TRUE(view.Parallel(kW, kH, 1.0f));
  LineScene lineScene;
  ASSERT_TRUE(lineScene.Setup(view.Finish(), 0, 0));
  scene = &lineScene;
  auto* map = static_cast<Texmap*>(GetConstantMapDesc()->Create(FALSE));
  map->GetParamBlock(0)->SetValue(ConstantMap::kColor, 0, Color(0.5f, 0.5f, 0.5f));
  detail->SetSubTexmap(1, map);
  DetailInt(D::kNoiseBlock, D::kNoiseEnable, 1);
  Detail(D::kNoiseBlock, D::kNoiseAmp, 0.0f);
  Detail(D::kNoiseBlock, D::kNoiseMapOpacity, 8.0f);
  Brush(Kvo3Brush::kSize, 1.0f);
  Seg({30, 60}, {170, 60});
  const Bitmap bm = Draw();
  // The stroke runs to the right; its normal (d.y, -d.x) points up the screen.
  EXPECT_NEAR(CentreY(bm, 100), 60.0f - 4.0f, 0.1f);
  scene = nullptr;
}

// A Line Functions material recolours the segments of its faces only; the next segment has the brush's colour.
TEST_F(StrokeDrawTest, LineFunctionsRecolourTheirSegmentsOnly) {
  Kvo3Mtl* toon = NewMtl();
  auto* lf = dynamic_cast<Kvo3MtlLine*>(toon->GetSubMtl(2));
  ASSERT_NE(lf, nullptr);
  lf->GetParamBlock(0)->SetValue(Kvo3MtlLine::kReplaceEnableOutline, 0, 1);
  lf->GetParamBlock(0)->SetValue(Kvo3MtlLine::kReplaceColorOutline, 0, Color(0.0f, 1.0f, 0.0f));
  lf->GetParamBlock(0)->SetValue(Kvo3MtlLine::kReplaceAmountOutline, 0, 100.0f);
  RenderInstance inst;
  inst.mtl = toon;
  PartialRenderParamInstance overrides;
  ASSERT_EQ(overrides.Initialize(&inst), 1);
  overrides.Update(0);
  const std::uint16_t index = overrides.GetMtlLineIndex(0);
  ASSERT_NE(index, kNoMtlLineIndex);
  Brush(Kvo3Brush::kSize, 2.0f);
  brush->GetParamBlock(0)->SetValue(Kvo3Brush::kColor, 0, Color(1.0f, 0.0f, 0.0f));
  Seg({20, 60}, {100, 60}, 1, index);
  Seg({100, 60}, {180, 60}, 1);
  const Bitmap bm = Draw(LineRenderOptions(), 0, DrawInstances{nullptr, &overrides, 1});
  EXPECT_EQ(bm.GetPixel(50, 60), (Color64{0, 65535, 0, 65535}));
  EXPECT_EQ(bm.GetPixel(150, 60), (Color64{65535, 0, 0, 65535}));
}

// A stroke is begun as black only when all its segments draw black. With a Line Functions colour on one segment of
// a wide stamped stroke, the black stamps keep their whole weight in the colour where the two mix: the picture is
// the one a brush a hair off black draws, whose stamps never pass over anything.
TEST_F(StrokeDrawTest, AWideStrokePartlyRecolouredByLineFunctionsDrawsAsIfNotBlack) {
  Kvo3Mtl* toon = NewMtl();
  auto* lf = dynamic_cast<Kvo3MtlLine*>(toon->GetSubMtl(2));
  ASSERT_NE(lf, nullptr);
  lf->GetParamBlock(0)->SetValue(Kvo3MtlLine::kReplaceEnableOutline, 0, 1);
  lf->GetParamBlock(0)->SetValue(Kvo3MtlLine::kReplaceColorOutline, 0, Color(0.0f, 1.0f, 0.0f));
  lf->GetParamBlock(0)->SetValue(Kvo3MtlLine::kReplaceAmountOutline, 0, 100.0f);
  RenderInstance inst;
  inst.mtl = toon;
  PartialRenderParamInstance overrides;
  ASSERT_EQ(overrides.Initialize(&inst), 1);
  overrides.Update(0);
  const std::uint16_t index = overrides.GetMtlLineIndex(0);
  ASSERT_NE(index, kNoMtlLineIndex);
  DetailInt(D::kBasicBlock, D::kType, D::kTipNormal);
  Brush(Kvo3Brush::kSize, 30.0f);
  // Whichever end a stroke is walked from, one of these two has its black segment first.
  Seg({20, 30}, {100, 30}, 1, index);
  Seg({100, 30}, {180, 30}, 1);
  Seg({20, 90}, {100, 90}, 1);
  Seg({100, 90}, {180, 90}, 1, index);
  const Bitmap black = Draw(LineRenderOptions(), 0, DrawInstances{nullptr, &overrides, 1});
  brush->GetParamBlock(0)->SetValue(Kvo3Brush::kColor, 0, Color(0.0f, 0.0f, 1.0e-30f));
  const Bitmap offBlack = Draw(LineRenderOptions(), 0, DrawInstances{nullptr, &overrides, 1});
  int differ = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) differ += !(black.GetPixel(x, y) == offBlack.GetPixel(x, y));
  EXPECT_EQ(differ, 0);
  // Where the two colours meet they mix.
  for (int y : {30, 90}) {
    EXPECT_GT(black.GetPixel(100, y).g, 6000) << y;
    EXPECT_LT(black.GetPixel(100, y).g, 60000) << y;
  }
}

// Size and colour maps on the marks, read through the line scene's shade context. The size map scales the tip's
// radius by clamp((value - 1) x amount + 1, 0, 1), so it never grows: a 2-pixel brush has a radius of 2 pixels
// (diameter size + edge + 1) and a cross-section of 2 r - 1 = 3 pixels with a 1-pixel ramp, 1 at half the radius and
// 2 at three quarters. The colour is the brush's, mixed towards the colour map by its opacity, then towards the
// replacement colour, then shifted by the stroke's colour range.
TEST_F(StrokeDrawTest, SizeAndColourMapsShrinkTheTipAndColourItBeforeTheReplacementAndTheShift) {
  scenetest::Frame view;
  ASSERT_TRUE(view.Parallel(kW, kH, 1.0f));
  LineScene lineScene;
  ASSERT_TRUE(lineScene.Setup(view.Finish(), 0, 0));
  scene = &lineScene;
  auto constant = [](Color c) {
    auto* map = static_cast<Texmap*>(GetConstantMapDesc()->Create(FALSE));
    map->GetParamBlock(0)->SetValue(ConstantMap::kColor, 0, c);
    return map;
  };
  Brush(Kvo3Brush::kSize, 2.0f);
  Seg({40, 60.5f}, {160, 60.5f});
  auto width = [](const Bitmap& bm) {
    float w = 0.0f;
    for (int y = 0; y < kH; ++y) w += Alpha(bm, 100, y);
    return w;
  };
  ASSERT_NEAR(width(Draw()), 3.0f, 0.1f);

  struct Case {
    float value;   // the map's mono value
    float amount;  // percent
    float width;
  };
  const Case cases[] = {{0.5f, 100, 1.0f}, {0.5f, 50, 2.0f}, {2.0f, 100, 3.0f}, {0.0f, 100, 0.0f}};
  brush->GetParamBlock(0)->SetValue(Kvo3Brush::kSizeMapEnable, 0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << ", amount " << c.amount);
    brush->SetSubTexmap(2, constant(Color(c.value, c.value, c.value)));
    Brush(Kvo3Brush::kSizeMapAmount, c.amount);
    EXPECT_NEAR(width(Draw()), c.width, 0.1f);
  }
  brush->GetParamBlock(0)->SetValue(Kvo3Brush::kSizeMapEnable, 0, 0);

  // Red, half way to the map's blue: (0.5, 0, 0.5); half way to the replacement's green: (0.25, 0.5, 0.25); then
  // the stroke's green shift. The shift is the stroke's own random: the same stroke drawn in the plain colour
  // (0.25, 0.5, 0.25) without map and replacement shows it.
  Brush(Kvo3Brush::kSize, 3.0f);
  Detail(D::kColorModBlock, D::kColorModG, 20.0f);
  brush->GetParamBlock(0)->SetValue(Kvo3Brush::kColor, 0, Color(0.25f, 0.5f, 0.25f));
  const std::uint16_t seed = 4;  // the line set's seed: one that shifts this stroke's green by about 0.2
  const AColor plain = Draw(LineRenderOptions(), seed).GetColor(100, 60);
  ASSERT_GT(std::fabs(plain.g - 0.5f), 0.03f) << "a shift large enough to tell where it was applied";
  EXPECT_NEAR(plain.r, 0.25f, 1e-4f);

  brush->GetParamBlock(0)->SetValue(Kvo3Brush::kColor, 0, Color(1, 0, 0));
  brush->SetSubTexmap(1, constant(Color(0, 0, 1)));
  brush->GetParamBlock(0)->SetValue(Kvo3Brush::kColorMapEnable, 0, 1);
  Brush(Kvo3Brush::kColorMapOpacity, 50.0f);
  LineRenderOptions o;
  o.colorReplace = 1;
  o.replaceColor[1] = 1.0f;
  o.replaceAmount = 0.5f;
  const AColor mapped = Draw(o, seed).GetColor(100, 60);
  EXPECT_NEAR(mapped.a, 1.0f, 1e-4f);
  EXPECT_NEAR(mapped.r, 0.25f, 1e-4f);
  EXPECT_NEAR(mapped.g, plain.g, 1e-4f);
  EXPECT_NEAR(mapped.b, 0.25f, 1e-4f);
  scene = nullptr;
}

// Every random of a stroke: twelve equal strokes, one per box, drawn alike without the random and each its own way
// with it; drawn again, and drawn alone, each stroke looks as it did.
TEST_F(StrokeDrawTest, EveryStrokeRandomDiffersBetweenStrokesAndRepeatsForTheSameStroke) {
  using Set = void (*)(StrokeDrawTest&);
  struct Case {
    const char* name;
    Set base;    // the settings the random varies
    Set random;  // the random itself
  };
  const Case cases[] = {
      {"size", [](StrokeDrawTest&) {}, [](StrokeDrawTest& t) { t.Detail(D::kStrokeBlock, D::kStrokeSizeRnd, 80); }},
      {"colour range RGB", [](StrokeDrawTest&) {},
       [](StrokeDrawTest& t) {
         t.Detail(D::kColorModBlock, D::kColorModR, 40);
         t.Detail(D::kColorModBlock, D::kColorModG, 40);
         t.Detail(D::kColorModBlock, D::kColorModB, 40);
       }},
      {"colour range HSV", [](StrokeDrawTest& t) { t.DetailInt(D::kColorModBlock, D::kColorModType, 1); },
       [](StrokeDrawTest& t) {
         t.Detail(D::kColorModBlock, D::kColorModR, 40);
         t.Detail(D::kColorModBlock, D::kColorModG, 40);
         t.Detail(D::kColorModBlock, D::kColorModB, 40);
       }},
      {"offsets", [](StrokeDrawTest&) {},
       [](StrokeDrawTest& t) {
         t.Detail(D::kStrokeBlock, D::kStrokeOffsetXRnd, 4);
         t.Detail(D::kStrokeBlock, D::kStrokeOffsetYRnd, 4);
       }},
      {"normal offset", [](StrokeDrawTest&) {},
       [](StrokeDrawTest& t) { t.Detail(D::kStrokeBlock, D::kStrokeNormalOffsetRnd, 4); }},
      {"overshoot", [](StrokeDrawTest& t) { t.Detail(D::kStrokeBlock, D::kStrokeOvershoot, 6); },
       [](StrokeDrawTest& t) { t.Detail(D::kStrokeBlock, D::kStrokeOvershootRnd, 100); }},
      {"wave phase",
       [](StrokeDrawTest& t) {
         t.DetailInt(D::kNoiseBlock, D::kNoiseEnable, 1);
         t.Detail(D::kNoiseBlock, D::kNoiseAmp, 3);
       },
       [](StrokeDrawTest& t) { t.Detail(D::kNoiseBlock, D::kNoisePhaseRandom, 100); }},
      {"wave amplitude",
       [](StrokeDrawTest& t) {
         t.DetailInt(D::kNoiseBlock, D::kNoiseEnable, 1);
         t.Detail(D::kNoiseBlock, D::kNoiseAmp, 3);
       },
       [](StrokeDrawTest& t) { t.Detail(D::kNoiseBlock, D::kNoiseAmpRandom, 100); }},
      {"wave period",
       [](StrokeDrawTest& t) {
         t.DetailInt(D::kNoiseBlock, D::kNoiseEnable, 1);
         t.Detail(D::kNoiseBlock, D::kNoiseAmp, 3);
       },
       [](StrokeDrawTest& t) { t.Detail(D::kNoiseBlock, D::kNoisePeriodRandom, 100); }},
      {"dash length",
       [](StrokeDrawTest& t) {
         t.DetailInt(D::kStrokeBlock, D::kStrokeStyle, 1);
         t.Detail(D::kStrokeBlock, D::kStrokeLength, 4);
         t.Detail(D::kStrokeBlock, D::kStrokeSpacing, 3);
       },
       [](StrokeDrawTest& t) { t.Detail(D::kStrokeBlock, D::kStrokeLengthRnd, 100); }},
      {"dash spacing",
       [](StrokeDrawTest& t) {
         t.DetailInt(D::kStrokeBlock, D::kStrokeStyle, 1);
         t.Detail(D::kStrokeBlock, D::kStrokeLength, 4);
         t.Detail(D::kStrokeBlock, D::kStrokeSpacing, 3);
       },
       [](StrokeDrawTest& t) { t.Detail(D::kStrokeBlock, D::kStrokeSpaceingRnd, 100); }},
      {"tip angle", [](StrokeDrawTest& t) { t.Detail(D::kBasicBlock, D::kStretch, 60); },
       [](StrokeDrawTest& t) { t.Detail(D::kBasicBlock, D::kAngleRnd, 180); }},
      {"tip stretch",
       [](StrokeDrawTest& t) {
         t.Detail(D::kBasicBlock, D::kStretch, 60);
         t.Detail(D::kBasicBlock, D::kAngle, 90);  // the stretch narrows the tip across the stroke
       },
       [](StrokeDrawTest& t) { t.Detail(D::kBasicBlock, D::kStretchRnd, 100); }},
  };
  // Strokes 24 pixels long, 48 apart across and 40 down: the randoms' cells (10 pixels, and half the wave period
  // of 20) differ from stroke to stroke. A box of 48 x 36 pixels around each holds all of its marks.
  auto origin = [](int k) { return Point2(14.0f + 48.0f * (k % 4), 20.5f + 40.0f * (k / 4)); };
  auto box = [&](const Bitmap& bm, int k) {
    const Point2 o = origin(k);
    std::vector<float> v;
    for (int y = static_cast<int>(o.y) - 18; y < static_cast<int>(o.y) + 18; ++y)
      for (int x = static_cast<int>(o.x) - 12; x < static_cast<int>(o.x) + 36; ++x) {
        const AColor c = bm.GetColor(x, y);
        for (float f : {c.r, c.g, c.b, c.a}) v.push_back(f);
      }
    return v;
  };
  auto apart = [](const std::vector<float>& a, const std::vector<float>& b) {
    float most = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::fabs(a[i] - b[i]));
    return most;
  };
  auto strokes = [&](std::initializer_list<int> which) {
    db->Clear();
    ASSERT_TRUE(db->Init(&record, 0, 1, 0));
    for (int k : which) Seg(origin(k), origin(k) + Point2(24, 0));
  };
  const std::initializer_list<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    brush->SetSubTexmap(0, NewDetail());
    detail = brush->GetBrushDetail();
    Brush(Kvo3Brush::kSize, 3.0f);
    brush->GetParamBlock(0)->SetValue(Kvo3Brush::kColor, 0, Color(0.6f, 0.4f, 0.3f));
    Detail(D::kNoiseBlock, D::kNoisePeriod, 20);
    c.base(*this);
    strokes(all);
    const Bitmap alike = Draw();
    for (int k = 1; k < 12; ++k) EXPECT_LT(apart(box(alike, k), box(alike, 0)), 0.02f) << "without the random, " << k;

    c.random(*this);
    const Bitmap each = Draw();
    int differ = 0;
    for (int k = 1; k < 12; ++k) differ += apart(box(each, k), box(each, 0)) > 0.1f;
    EXPECT_GE(differ, 8) << "strokes that differ from the first";
    EXPECT_TRUE(Same(each, Draw())) << "drawn again";
    strokes({5});
    const Bitmap alone = Draw();
    EXPECT_LT(apart(box(alone, 5), box(each, 5)), 0.02f) << "drawn alone";
  }
}

// Depth damping measured from an object: its node stands in world space, the marks in the camera's. The camera
// stands at (30, -20, 100) turned a quarter about its view axis (its x is the world's y, its y the world's -x),
// 60 degrees wide over 200 pixels, so a pixel at depth 20 is 20 tan 30 / 100 = 0.11547 units across. A stroke along
// the middle row at depth 20, and the alpha ramp 1 at the object to 0 at 20 units from it: at a pixel the alpha is
// 1 - distance / 20 (its four samples averaged).
TEST_F(StrokeDrawTest, DepthDampingMeasuresFromAnObjectGivenInWorldSpace) {
  scenetest::Frame view;
  view.camToWorld.SetRow(0, Point3(0, 1, 0));
  view.camToWorld.SetRow(1, Point3(-1, 0, 0));
  view.camToWorld.SetRow(2, Point3(0, 0, 1));
  view.camToWorld.SetRow(3, Point3(30, -20, 100));
  ASSERT_TRUE(view.Perspective(kW, kH, 60.0f));
  LineScene lineScene;
  ASSERT_TRUE(lineScene.Setup(view.Finish(), 0, 0));
  scene = &lineScene;
  INode* target = SceneNode("target");
  IParamBlock2* damp = set->GetParamBlock(Kvo3Lineset::kDampVisibleBlock);
  damp->SetValue(Kvo3Lineset::kZAlphaEnable, 0, 1);
  damp->SetValue(Kvo3Lineset::kZAlphaMin, 0, 0.0f);
  damp->SetValue(Kvo3Lineset::kZAlphaMax, 0, 20.0f);
  damp->SetValue(Kvo3Lineset::kZAlphaObjectEnable, 0, 1);
  damp->SetValue(Kvo3Lineset::kZAlphaObjectNode, 0, target);
  set->GetCurveCtl(1)->GetControlCurve(0)->SetPoints(0, {CurvePoint(Point2(0, 1)), CurvePoint(Point2(1, 0))});
  Brush(Kvo3Brush::kSize, 3.0f);
  LineSegment s;
  s.kind = KindBit(1);
  s.start = Point2(20, 60.5f);
  s.end = Point2(180, 60.5f);
  s.startDepth = s.endDepth = -20.0f;
  s.instance = s.otherInstance = 0;
  ASSERT_TRUE(db->AppendSegment(s));

  struct Case {
    Point3 world;  // of the object; in the camera's space in the comment
    float at40, at100, at150;
  };
  const Case cases[] = {
      {{30, -20, 80}, 0.6565f, 0.9957f, 0.7084f},        // (0, 0, -20), on the stroke's middle
      {{30, -20, 90}, 0.3934f, 0.5f, 0.4212f},           // (0, 0, -10), 10 units nearer
      {{30, -14.168762f, 80}, 0.3649f, 0.7113f, 0.9967f},  // (5.831238, 0, -20), above pixel 150
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "object at " << c.world.x << " " << c.world.y << " " << c.world.z);
    target->PositionTrack().SetValue(c.world);
    const Bitmap bm = Draw();
    EXPECT_NEAR(Alpha(bm, 40, 60), c.at40, 0.01f);
    EXPECT_NEAR(Alpha(bm, 100, 60), c.at100, 0.01f);
    EXPECT_NEAR(Alpha(bm, 150, 60), c.at150, 0.01f);
  }
  scene = nullptr;
}

// For the vector file, each segment and each overshoot becomes one straight path segment, whatever dashes and waves
// would do; a stroke whose segments are all skipped withdraws its path.
TEST_F(StrokeDrawTest, TheVectorSinkGetsOneStraightSegmentPerSegmentAndOvershoot) {
  Brush(Kvo3Brush::kSize, 2.0f);
  DetailInt(D::kStrokeBlock, D::kStrokeStyle, 1);
  Detail(D::kStrokeBlock, D::kStrokeLength, 6.0f);
  Detail(D::kStrokeBlock, D::kStrokeSpacing, 4.0f);
  Detail(D::kStrokeBlock, D::kStrokeOvershoot, 3.0f);
  DetailInt(D::kNoiseBlock, D::kNoiseEnable, 1);
  Path({{20, 30}, {60, 30}, {60, 50}});
  Seg({100, 90}, {150, 90}, 4);  // smoothing, skipped below
  RecordingSink sink;
  LineRenderOptions o;
  o.vectorSink = &sink;
  o.SetSkipDrawKind(4, true);
  EXPECT_TRUE(db->Weld(0, nullptr, 1.0f));
  BrushCanvas canvas;  // never drawn on
  BrushTileCache tiles;
  ASSERT_TRUE(tiles.Init());
  LatticeNoise noise;
  ASSERT_TRUE(db->Draw(canvas, nullptr, {}, 0, 10.0f, noise, tiles, 0, o, nullptr));
  std::multiset<std::string> calls(sink.calls.begin(), sink.calls.end());
  const std::multiset<std::string> want = {
      "path 2.00 0.00 0.00 0.00 1 6.0 4.0", "seg 17.0 30.0 20.0 30.0", "seg 20.0 30.0 60.0 30.0",
      "seg 60.0 30.0 60.0 50.0", "seg 60.0 50.0 60.0 53.0", "end", "path 2.00 0.00 0.00 0.00 1 6.0 4.0", "drop"};
  EXPECT_EQ(calls, want);
}

TEST_F(StrokeDrawTest, AbortStopsBetweenStrokesAndPushesNoLayerOfTheInterruptedRepeat) {
  for (int k = 0; k < 40; ++k) Seg({5.0f * k, 10}, {5.0f * k + 3, 10});
  CountingAbort now(1);
  Draw(LineRenderOptions(), 0, {}, &now);
  EXPECT_EQ(fragments.NumLayers(), 0);
  CountingAbort later(3);  // the checks before the repeat and at strokes 0 pass; the one at stroke 16 stops
  const Bitmap bm = Draw(LineRenderOptions(), 0, {}, &later);
  EXPECT_EQ(fragments.NumLayers(), 0);
  EXPECT_EQ(Total(bm), 0.0);
}

// Answers the host's abort state, as the host's own callbacks do, and raises the host's abort at its first progress
// report, which comes before the first stroke.
class RaiseAtFirstProgress : public CheckAbortCallback {
 public:
  BOOL Check() override { return Core().CheckForRenderAbort(); }
  BOOL Progress(int, int) override {
    Core().AbortRender();
    return Check();
  }
  void SetTitle(const char*) override {}
};

TEST_F(StrokeDrawTest, TheHostsAbortStopsDrawingAfterTheStrokeInProgressNotAtTheNextReport) {
  // Fewer strokes than come between two reports; a vector sink hears of every stroke that is drawn.
  for (int k = 0; k < 4; ++k) Seg({20.0f * k, 10}, {20.0f * k + 8, 10});
  RecordingSink sink;
  LineRenderOptions o;
  o.vectorSink = &sink;
  EXPECT_TRUE(db->Weld(0, nullptr, 1.0f));
  ASSERT_EQ(db->strokeCount, 4);
  BrushCanvas canvas;
  BrushTileCache tiles;
  ASSERT_TRUE(tiles.Init());
  LatticeNoise noise;
  RaiseAtFirstProgress abort;
  ASSERT_TRUE(db->Draw(canvas, nullptr, {}, 0, 10.0f, noise, tiles, 0, o, &abort));
  EXPECT_EQ(std::count(sink.calls.begin(), sink.calls.end(), "end"), 1);
}

// Values no brush should give, and geometry no extraction should make: drawing goes on and ends.
TEST_F(StrokeDrawTest, UndefinedSettingsAndNonFiniteInputsNeitherCrashNorHang) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    void (*set)(StrokeDrawTest&, LineRenderOptions&);
    bool draws;  // the finite segment still leaves marks
  };
  const Case cases[] = {
      {"tip type 3 stamps the detail's own tip",
       [](StrokeDrawTest& t, LineRenderOptions&) { t.DetailInt(D::kBasicBlock, D::kType, 3); }, true},
      {"stroke type 3 and style 2",
       [](StrokeDrawTest& t, LineRenderOptions&) {
         t.DetailInt(D::kStrokeBlock, D::kStrokeType, 3);
         t.DetailInt(D::kStrokeBlock, D::kStrokeStyle, 2);
       },
       true},
      {"size scale 0 with dashes and waves leaves no period to walk",
       [](StrokeDrawTest& t, LineRenderOptions& o) {
         t.DetailInt(D::kStrokeBlock, D::kStrokeStyle, 1);
         t.DetailInt(D::kNoiseBlock, D::kNoiseEnable, 1);
         o.sizeScale = 0.0f;
       },
       false},
      {"an endless size scale",
       [](StrokeDrawTest& t, LineRenderOptions& o) {
         t.DetailInt(D::kNoiseBlock, D::kNoiseEnable, 1);
         o.sizeScale = 1.0e30f;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db->Clear();
    ASSERT_TRUE(db->Init(&record, 0, 1, 0));
    DetailInt(D::kBasicBlock, D::kType, D::kTipSimple);
    DetailInt(D::kStrokeBlock, D::kStrokeType, 0);
    DetailInt(D::kStrokeBlock, D::kStrokeStyle, 0);
    DetailInt(D::kNoiseBlock, D::kNoiseEnable, 0);
    Seg({20, 60}, {180, 60});
    Seg({nan, 10}, {50, 10});
    Seg({10, 100}, {inf, 100});
    LineRenderOptions o;
    c.set(*this, o);
    const Bitmap bm = Draw(o);
    if (c.draws) {
      EXPECT_GT(Total(bm), 50.0);
    }
  }
}

// Resolving layers and compositing share the image's rows among threads: one thread and eight give the same bits,
// over several layers of crossing strokes, oversampled or not, with and without the blur.
TEST_F(StrokeDrawTest, LayersResolveAndCompositeTheSameOnOneThreadAndOnEight) {
  Brush(Kvo3Brush::kSize, 3.0f);
  Detail(D::kStrokeBlock, D::kStrokeSizeRnd, 60.0f);
  DetailInt(D::kStrokeBlock, D::kStrokeMultiple, 2);
  DetailInt(D::kStrokeBlock, D::kStrokeMultipleRnd, 1);
  for (int k = 0; k < 24; ++k) {
    const float a = 0.27f * static_cast<float>(k);
    Seg({100.0f + 20.0f * std::cos(a), 60.0f + 20.0f * std::sin(a)},
        {100.0f + 95.0f * std::cos(a + 1.3f), 60.0f + 58.0f * std::sin(a + 1.3f)}, 1 + k % 4);
  }
  WorkerPool one(1), eight(8);
  struct Case {
    int overSampling;
    float antiAliasSize;
  };
  for (const Case c : {Case{1, 1.0f}, Case{2, 1.0f}, Case{3, 0.5f}, Case{2, 1.8f}}) {
    SCOPED_TRACE(testing::Message() << "oversampling " << c.overSampling << ", anti-alias " << c.antiAliasSize);
    overSampling = c.overSampling;
    antiAliasSize = c.antiAliasSize;
    workers = nullptr;
    const Bitmap alone = Draw();
    ASSERT_EQ(fragments.NumLayers(), 3);
    ASSERT_GT(Total(alone), 500.0);
    workers = &one;
    EXPECT_TRUE(Same(alone, Draw()));
    workers = &eight;
    EXPECT_TRUE(Same(alone, Draw()));
  }
}

// Laying the marks shares the canvas's bands of rows among threads: a web of strokes that cross and overlap in every
// band, of every tip and stroke type, with colours, sizes and offsets that vary from stroke to stroke, comes out
// bit for bit the same laid at once on the calling thread, on one worker and on eight.
TEST_F(StrokeDrawTest, MarksOfOverlappingStrokesAreTheSameLaidAtOnceOnOneThreadAndOnEight) {
  Brush(Kvo3Brush::kSize, 4.0f);
  Brush(Kvo3Brush::kAlpha, 65.0f);
  Detail(D::kStrokeBlock, D::kStrokeSizeRnd, 70.0f);
  Detail(D::kStrokeBlock, D::kStrokeOffsetXRnd, 3.0f);
  Detail(D::kColorModBlock, D::kColorModR, 60.0f);
  Detail(D::kColorModBlock, D::kColorModG, 40.0f);
  DetailInt(D::kStrokeBlock, D::kStrokeMultiple, 2);
  // Polylines across the whole picture, each crossing most of the others, in four kinds.
  for (int k = 0; k < 24; ++k) {
    const float a = 0.262f * static_cast<float>(k);
    std::vector<Point2> path;
    for (int i = 0; i <= 6; ++i) {
      const float t = static_cast<float>(i) / 6.0f;
      path.push_back({100.0f + 95.0f * std::cos(a) * (1.0f - 2.0f * t) + 8.0f * std::sin(5.0f * t + a),
                      60.0f + 56.0f * std::sin(a + 0.4f) * (1.0f - 2.0f * t) + 6.0f * std::cos(4.0f * t)});
    }
    Path(path, 1 + k % 4);
  }
  WorkerPool one(1), eight(8);
  struct Case {
    int tipType;
    int strokeType;
    int overSampling;
  };
  for (const Case c : {Case{D::kTipSimple, kStrokeNormal, 2}, Case{D::kTipSimple, kStrokeNormal, 1},
                       Case{D::kTipNormal, kStrokeNormal, 2}, Case{D::kTipNormal, kStrokeRake, 2},
                       Case{D::kTipMultiple, kStrokeRandom, 2}, Case{3, kStrokeNormal, 2}}) {
    SCOPED_TRACE(testing::Message() << "tip " << c.tipType << ", stroke type " << c.strokeType << ", oversampling "
                                    << c.overSampling);
    DetailInt(D::kBasicBlock, D::kType, c.tipType);
    DetailInt(D::kStrokeBlock, D::kStrokeType, c.strokeType);
    overSampling = c.overSampling;
    workers = nullptr;
    const Bitmap alone = Draw();
    ASSERT_GT(Total(alone), 3000.0);
    workers = &one;
    EXPECT_TRUE(Same(alone, Draw()));
    workers = &eight;
    EXPECT_TRUE(Same(alone, Draw()));
  }
}

TEST_F(StrokeDrawTest, APreviewDrawsWithItsDetailIntoTheCanvasAndNothingWithoutOne) {
  Kvo3DrawBrush preview;
  ASSERT_TRUE(preview.InitForPreview());
  LineSegment s;
  s.kind = KindBit(1);
  s.start = Point2(20, 30);
  s.end = Point2(80, 30);
  ASSERT_TRUE(preview.AppendSegment(s));
  BrushCanvas canvas;
  ASSERT_TRUE(canvas.Allocate(100, 60, 1, 1.0f));
  BrushTileCache tiles;
  ASSERT_TRUE(tiles.Init());
  LatticeNoise noise;
  EXPECT_FALSE(preview.Draw(canvas, nullptr, {}, 0, 4.0f, noise, tiles, 0, LineRenderOptions(), nullptr))
      << "neither brush nor detail";
  preview.previewDetail = detail;
  ASSERT_TRUE(preview.Weld(0, nullptr, 1.0f));
  EXPECT_TRUE(preview.Draw(canvas, nullptr, {}, 0, 4.0f, noise, tiles, 0, LineRenderOptions(), nullptr));
  EXPECT_NEAR(canvas.CoverageAt(50, 30), 1.0f, 1e-3f);
  EXPECT_NEAR(canvas.CoverageAt(50, 25), 1.0f, 1e-3f) << "a preview's brush is size 10, 12 pixels wide";
  EXPECT_EQ(canvas.CoverageAt(50, 20), 0.0f);
  preview.Clear();
}

}  // namespace
}  // namespace enginetest
