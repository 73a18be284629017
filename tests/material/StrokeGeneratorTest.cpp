// The stroke pattern: the random generator and its seed tables, the way from a coordinate to stroke space, the
// capsule profile of one stroke, the cells around a point (checked against a brute-force sum over a wide block of
// cells), colour jitter, determinism, and inputs far outside the usual range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "host/sdk/Noise.h"
#include "host/sdk/RenderGlobalContext.h"
#include "host/sdk/RenderInstance.h"
#include "host/sdk/StdUVGen.h"
#include "material/stroke/StrokeRandom.h"
#include "tests/material/StrokeFixture.h"

namespace {

using shadetest::ColorNear;
using shadetest::TestConstantMap;
using shadetest::TestShadeContext;
using K = Kvo3Stroke;

constexpr float kPi = 3.14159265358979f;

// The table index of a cell number as worked out by hand: n + 65536 for negative n, its magnitude, its low 16 bits.
std::uint32_t Index(int n) {
  std::int64_t m = n;
  if (m < 0) m += 65536;
  if (m < 0) m = -m;
  return static_cast<std::uint32_t>(m & 0xFFFF);
}

std::uint32_t CellSeed(int j, int i, int frameStep) {
  const std::uint32_t ta = StrokeTableA(Index(j));
  return ((ta + 1u) * StrokeTableB(Index(i)) + StrokeTableA(static_cast<std::uint32_t>(frameStep) & 0xFFFFu) + ta) &
         0xFFFFu;
}

std::uint32_t Step(std::uint32_t x) {
  return (2061u * x + 7u) % 65536u;
}

bool SameBits(const AColor& a, const AColor& b) {
  return std::memcmp(&a, &b, sizeof(AColor)) == 0;
}

bool Finite(const AColor& c) {
  return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

class StrokeGeneratorTest : public stroketest::StrokeFixture {
 protected:
  // Every randomness of the pattern on.
  void AllRandom(Kvo3Stroke* s) {
    SetBasic(s, K::kLength, 30);
    SetBasic(s, K::kLengthRnd, 80);
    SetBasic(s, K::kWidth, 4);
    SetBasic(s, K::kWidthRnd, 70);
    SetBasic(s, K::kAnti, 60);
    SetBasic(s, K::kHRnd, 100);
    SetBasic(s, K::kVRnd, 100);
    SetBasic(s, K::kAngle, 25);
    SetBasic(s, K::kAngleRnd, 120);
    SetBasic(s, K::kBend, 30);
    Set(s, K::kCoordExtBlock, K::kRandomU, 0.4f);
    Set(s, K::kCoordExtBlock, K::kRandomV, 0.3f);
    SetInt(s, K::kDampSizeBlock, K::kDampEnable, 1);
    Set(s, K::kDampSizeBlock, K::kDampRandom, 60);
    SetInt(s, K::kDampAlphaBlock, K::kDampEnable, 1);
    Set(s, K::kDampAlphaBlock, K::kDampRandom, 40);
    Set(s, K::kColorModBlock, K::kColorModR, 40);
    Set(s, K::kColorModBlock, K::kColorModG, 20);
    Set(s, K::kColorModBlock, K::kColorModB, 30);
    SetColor(s, Color(0.4f, 0.5f, 0.6f));
  }

  TestShadeContext sc;
};

TEST_F(StrokeGeneratorTest, SeedTablesAndCellSeedsHaveTheirWorkedOutValues) {
  NewStroke();  // the first stroke made fills the tables
  ASSERT_TRUE(StrokeSeedTablesFilled());
  const std::uint32_t ta[] = {13319, 56418, 16641, 21780, 61963};
  const std::uint32_t tb[] = {31786, 40489, 20508, 61811, 56030};
  for (std::uint32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(StrokeTableA(k), ta[k]) << k;
    EXPECT_EQ(StrokeTableB(k), tb[k]) << k;
  }
  // The generator has full period: the last entries are the starting values again.
  EXPECT_EQ(StrokeTableA(65535), 1024u);
  EXPECT_EQ(StrokeTableB(65535), 55535u);

  // Cell (0, 0) at frame step 0: low 16 bits of 13320 x 31786 + 2 x 13319.
  EXPECT_EQ(CellSeed(0, 0, 0), 53598u);
  const std::uint32_t chain[] = {37325, 53104, 2231, 10578, 43313, 8068, 47547};
  std::uint32_t s = 53598;
  for (std::uint32_t expected : chain) {
    s = StrokeRandomStep(s);
    EXPECT_EQ(s, expected);
  }
  EXPECT_EQ(StrokeRandomStep(53598 + 900), Step(54498));
  EXPECT_EQ(StrokeRandomStep(0xFFFFFFFFu), Step(65535)) << "any unsigned argument counts modulo 65536";

  struct IndexCase {
    int n;
    std::uint32_t index;
  };
  const IndexCase indices[] = {{0, 0},
                               {5, 5},
                               {65537, 1},
                               {-1, 65535},
                               {-65536, 0},
                               {-70000, 4464},
                               {-131073, 1},
                               {std::numeric_limits<int>::min(), 0},
                               {std::numeric_limits<int>::max(), 65535}};
  for (const IndexCase& c : indices) EXPECT_EQ(StrokeTableIndex(c.n), c.index) << c.n;
}

TEST_F(StrokeGeneratorTest, PatternPointCentresFlipsTurnsBendsScalesAndShifts) {
  struct Case {
    const char* name;
    float angle, bend, randomU, randomV;
    float u, v;
    int step;
    float scale;
    float X, Y;
  };
  // 480 (u - 0.5, 0.5 - v) before the turn; the bend adds (480 x')^2 bend 1e-4 to Y; the shift at step n moves
  // by (TA[n+1] / 65536 - 0.5) randomU (-2) and (TA[n+2] / 65536 - 0.5) randomV (-2).
  const Case cases[] = {
      {"centre", 0, 0, 0, 0, 0.5f, 0.5f, 0, 1, 0, 0},
      {"off centre", 0, 0, 0, 0, 0.6f, 0.7f, 0, 1, 48, -96},
      {"turned a quarter", 90, 0, 0, 0, 0.6f, 0.7f, 0, 1, 96, 48},
      {"bent", 0, 50, 0, 0, 0.6f, 0.5f, 0, 1, 48, 11.52f},
      {"bent after the turn", 90, 50, 0, 0, 0.5f, 0.6f, 0, 1, 48, 11.52f},
      {"bent and scaled", 0, 50, 0, 0, 0.6f, 0.5f, 0, 2, 96, 23.04f},
      {"scaled", 0, 0, 0, 0, 0.6f, 0.7f, 0, 0.5f, 24, -48},
      {"shifted at step 0", 0, 0, 0.5f, 0.25f, 0.5f, 0.5f, 0, 1, -173.2177734f, 59.0588379f},
      {"shifted at step 1", 0, 0, 0.5f, 0.25f, 0.5f, 0.5f, 1, 1, 118.1176758f, 40.2392578f},
      {"shifted at step 65536", 0, 0, 0.5f, 0.25f, 0.5f, 0.5f, 65536, 1, -173.2177734f, 59.0588379f},
  };
  Kvo3Stroke* s = NewStroke();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBasic(s, K::kAngle, c.angle);
    SetBasic(s, K::kBend, c.bend);
    Set(s, K::kCoordExtBlock, K::kRandomU, c.randomU);
    Set(s, K::kCoordExtBlock, K::kRandomV, c.randomV);
    Updated(s);
    const Point2 p = s->PatternPoint(sc, c.u, c.v, c.step, c.scale);
    EXPECT_NEAR(p.x, c.X, 2e-3f);
    EXPECT_NEAR(p.y, c.Y, 2e-3f);
  }
}

TEST_F(StrokeGeneratorTest, EnvironmentCoordinatesAreMadeSquareByTheImageAspect) {
  struct Case {
    const char* name;
    bool global;
    int slot;
    float pixelAspect;
    float X;
  };
  // u = 0.65 of a 640 x 480 image: 0.15 of its width is 0.2 of its height, 96 units.
  const Case cases[] = {
      {"environment", true, kMapSlotEnvironment, 1.0f, 96},
      {"wide pixels", true, kMapSlotEnvironment, 2.0f, 192},
      {"texture slot", true, kMapSlotTexture, 1.0f, 72},
      {"no global context", false, kMapSlotEnvironment, 1.0f, 72},
  };
  Kvo3Stroke* s = NewStroke();
  auto* uv = dynamic_cast<StdUVGen*>(s->GetTheUVGen());
  ASSERT_NE(uv, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderGlobalContext gc;
    gc.devWidth = 640;
    gc.devHeight = 480;
    gc.devAspect = c.pixelAspect;
    sc.globContext = c.global ? &gc : nullptr;
    uv->InitSlotType(c.slot);
    Updated(s);
    const Point2 p = s->PatternPoint(sc, 0.65f, 0.4f, 0, 1.0f);
    EXPECT_NEAR(p.x, c.X, 1e-3f);
    EXPECT_NEAR(p.y, 48.0f, 1e-3f);
  }
  sc.globContext = nullptr;
}

// A frame of 640 x 480 pixels with one render instance (node id 0) whose pivot is at `pivot` in camera space.
struct OneInstanceFrame {
  explicit OneInstanceFrame(TestShadeContext& sc, Point3 pivot, bool parallel) {
    if (parallel)
      EXPECT_TRUE(gc.SetParallel(640, 480, 1.0f));  // xscale 1.6, yscale -1.6
    else
      EXPECT_TRUE(gc.SetPerspective(640, 480, kPi / 2));  // xscale -320, yscale 320
    inst.objToCam.SetTrans(pivot);
    inst.nodeID = 0;
    list[0] = &inst;
    gc.SetRenderInstances(list);
    sc.globContext = &gc;
    sc.nodeID = 0;
  }
  RenderGlobalContext gc;
  RenderInstance inst;
  RenderInstance* list[1] = {};
};

TEST_F(StrokeGeneratorTest, OriginOneCentresThePatternOnThePivotAndScalesItByItsDepth) {
  Kvo3Stroke* s = NewStroke();
  SetInt(s, K::kCoordExtBlock, K::kOrigin, 1);

  {
    SCOPED_TRACE("centre");
    // Parallel view: the pivot (50, 30) lands on pixel (400, 192), screen coordinates (0.625, 0.6).
    OneInstanceFrame frame(sc, Point3(50.0f, 30.0f, -500.0f), true);
    Updated(s);
    Point2 p = s->PatternPoint(sc, 0.625f, 0.6f, 0, 1.0f);
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.y, 0.0f, 1e-3f);
    p = s->PatternPoint(sc, 0.655f, 0.65f, 0, 1.0f);
    EXPECT_NEAR(p.x, 19.2f, 1e-3f);  // 0.03 of the width is 0.04 of the height
    EXPECT_NEAR(p.y, -24.0f, 1e-3f);
    sc.inMtlEditor = TRUE;
    p = s->PatternPoint(sc, 0.625f, 0.6f, 0, 1.0f);
    EXPECT_NEAR(p.x, 80.0f, 1e-3f) << "the material editor keeps the frame's centre";
    EXPECT_NEAR(p.y, -48.0f, 1e-3f);
    sc.inMtlEditor = FALSE;
  }

  struct Case {
    const char* name;
    float start, end, depth;
    bool editor;
    float factor;
  };
  const Case cases[] = {
      {"start equals end", 100, 100, 500, false, 1},   {"beyond the start", 100, 1000, 500, false, 5},
      {"beyond the end", 100, 300, 500, false, 3},     {"nearer than the start", 100, 1000, 50, false, 1},
      {"reversed, between", 1000, 100, 500, false, 2}, {"reversed, nearer than the end", 1000, 100, 50, false, 10},
      {"material editor", 100, 1000, 500, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneInstanceFrame frame(sc, Point3(0.0f, 0.0f, -c.depth), false);
    sc.inMtlEditor = c.editor ? TRUE : FALSE;
    Set(s, K::kCoordExtBlock, K::kZScaleStart, c.start);
    Set(s, K::kCoordExtBlock, K::kZScaleEnd, c.end);
    Updated(s);
    // The pivot is on the view axis, so the centre stays in the middle; 0.03 of the width is 19.2 units.
    const Point2 p = s->PatternPoint(sc, 0.53f, 0.5f, 0, 1.0f);
    EXPECT_NEAR(p.x, 19.2f * c.factor, 2e-4f * c.factor * 19.2f);
    EXPECT_NEAR(p.y, 0.0f, 1e-3f);
  }
  sc.inMtlEditor = FALSE;
  sc.globContext = nullptr;
}

TEST_F(StrokeGeneratorTest, SurfaceOffsetMovesThePatternWithThePointOnTheObject) {
  Kvo3Stroke* s = NewStroke();
  sc.pObj = Point3(2.0f, 3.0f, 48.0f);  // object space = camera space in the fixture
  struct Case {
    const char* name;
    bool parallel;
    float radsq, surface;
    float X, Y;
  };
  // e = o.z surface 0.01 / (480 R), R = 10 (times P.z = -10 in perspective); x -= o.x xscale e, y -= o.y yscale e.
  const Case cases[] = {
      {"parallel", true, 100, 100, -15.36f, 23.04f},
      {"perspective", false, 100, 100, -307.2f, 460.8f},
      {"no surface", true, 100, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneInstanceFrame frame(sc, Point3(0.0f, 0.0f, -500.0f), c.parallel);
    frame.inst.radsq = c.radsq;
    SetBasic(s, K::kSurface, c.surface);
    Updated(s);
    const Point2 p = s->PatternPoint(sc, 0.5f, 0.5f, 0, 1.0f);
    EXPECT_NEAR(p.x, c.X, 0.02f);
    EXPECT_NEAR(p.y, c.Y, 0.02f);
  }
  sc.globContext = nullptr;
}

TEST_F(StrokeGeneratorTest, OneStrokeIsACapsuleWithASoftEdge) {
  struct Case {
    const char* name;
    float length, anti;
    float t, n;  // along and across the stroke from its centre
    float coverage;
  };
  // Width 5, no randomness. Dots: half-width 5 (k w), opaque to 0.9 of it with strokeAnti 0, one half at 0.95.
  // Length 20: a core of +-10 and round caps reaching 15.
  const float softest = 0.34745345f;  // strokeAnti 1000: F = -8.1 / 5.05, J = -F / (1 - F) at the centre
  const Case cases[] = {
      {"dot centre", 0, 0, 0, 0, 1},
      {"dot core edge", 0, 0, 0, 4.5f, 1},
      {"dot half", 0, 0, 0, 4.75f, 0.5f},
      {"dot half, diagonal", 0, 0, 2.85f, 3.8f, 0.5f},
      {"dot beyond", 0, 0, 0, 5.01f, 0},
      {"soft dot centre", 0, 100, 0, 0, 1},
      {"soft dot half", 0, 100, 0, 4.375f, 0.5f},
      {"soft dot beyond", 0, 100, 0, 8.8f, 0},
      {"softest dot centre", 0, 1000, 0, 0, softest},
      {"softest dot beyond", 0, 1000, 0, 42.6f, 0},
      {"core", 20, 0, -9, 4.5f, 1},
      {"core half", 20, 0, 0, 4.75f, 0.5f},
      {"cap inside", 20, 0, 13.5f, 0, 1},
      {"cap half", 20, 0, 14.75f, 0, 0.5f},
      {"other cap half", 20, 0, -14.75f, 0, 0.5f},
      {"past the cap", 20, 0, 15.5f, 0, 0},
      {"cap corner", 20, 0, 14, 4, 0},
  };
  Kvo3Stroke* s = NewStroke();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBasic(s, K::kLength, c.length);
    SetBasic(s, K::kAnti, c.anti);
    const StrokeSettings& st = Updated(s);
    const Point2 centre(st.cellW * 0.5f, st.cellH * 0.5f);
    EXPECT_NEAR(s->StrokeCoverage(0, Point2(centre.x + c.t, centre.y + c.n), 0, 0, 12345), c.coverage, 1e-3f);
  }
}

TEST_F(StrokeGeneratorTest, DampCurvesNarrowAndFadeTheStrokeAlongItsLength) {
  struct Case {
    const char* name;
    int size, alpha;
    float t;
    float coverage;
  };
  // A dot of half-width 5 without noise: the curve is read at (t / 5 + 1) / 2, and the default curve falls from 1
  // to 0 along it. Size damping scales the half-width and the soft-edge start by the curve's value; alpha damping
  // scales the coverage.
  const Case cases[] = {
      {"no damping", 0, 0, 1, 1},
      {"size, wide end", 1, 0, -2.5f, 1},         // half-width 3.75, distance 2.5
      {"size, narrow end", 1, 0, 2.5f, 0},        // half-width 1.25, distance 2.5
      {"size, soft edge", 1, 0, 1, 0.84533691f},  // half-width 2, soft from 0.36, distance 0.5 of it
      {"alpha", 0, 1, 1, 0.4f},
      {"alpha, near the start", 0, 1, -4, 0.9f},
  };
  Kvo3Stroke* s = NewStroke();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetInt(s, K::kDampSizeBlock, K::kDampEnable, c.size);
    SetInt(s, K::kDampAlphaBlock, K::kDampEnable, c.alpha);
    Updated(s);
    EXPECT_NEAR(s->StrokeCoverage(0, Point2(10.0f + c.t, 10.0f), 0, 0, 777), c.coverage, 1e-4f);
  }
}

TEST_F(StrokeGeneratorTest, AlphaDampingReadsTheStrokeAsSizeDampingLeftIt) {
  // Both curves on, t = 1 on the axis of the dot: size damping gives v = 0.4 (half-width 2, soft from 0.36, coverage
  // 0.84533691); alpha damping then reads its curve at (t / (0 + 2) + 1) / 2 = 0.75, the damped half-width: 0.25.
  Kvo3Stroke* s = NewStroke();
  SetInt(s, K::kDampSizeBlock, K::kDampEnable, 1);
  SetInt(s, K::kDampAlphaBlock, K::kDampEnable, 1);
  Updated(s);
  EXPECT_NEAR(s->StrokeCoverage(0, Point2(11.0f, 10.0f), 0, 0, 777), 0.84533691f * 0.25f, 1e-4f);
}

TEST_F(StrokeGeneratorTest, DampingNoiseComesFromTheSixthAndSeventhDraws) {
  // Seed 777 draws s1..s7; the size curve is read at K = (noise1(s6 + I) (1 - I^2) r + I + 1) / 2 with r = 1
  // (random 50 %), the alpha curve likewise with s7. The default curves fall straight from 1 to 0, so they read
  // 1 - K. A dot of half-width 5, t = 1 on its axis: I = 0.2 for the size curve.
  std::uint32_t draw[8] = {777};
  for (int k = 1; k < 8; ++k) draw[k] = StrokeRandomStep(draw[k - 1]);
  auto curve = [](std::uint32_t seed, float I) {
    const float K = std::clamp((noise1(static_cast<float>(seed) + I) * (1.0f - I * I) + I + 1.0f) * 0.5f, 0.0f, 1.0f);
    return 1.0f - K;
  };
  auto softEdge = [](float d, float F) {
    if (d <= F) return 1.0f;
    const float J = (d - F) / (1.0f - F);
    return 1.0f - (0.375f - (J - 0.5f) * (J - 1.5f) * (J + 0.5f)) * 1.3333334f;
  };
  const float v = curve(draw[6], 0.2f);
  ASSERT_GT(std::fabs(v - 0.4f), 0.01f) << "the noise must move the reading for this case to mean anything";
  const float h = 5.0f * v;
  const float sized = h >= 1.0f ? softEdge(1.0f / h, 0.9f * v) : 0.0f;
  const float alpha = curve(draw[7], 1.0f / h);

  Kvo3Stroke* s = NewStroke();
  SetInt(s, K::kDampSizeBlock, K::kDampEnable, 1);
  Set(s, K::kDampSizeBlock, K::kDampRandom, 50);
  Updated(s);
  EXPECT_NEAR(s->StrokeCoverage(0, Point2(11.0f, 10.0f), 0, 0, 777), sized, 2e-3f);

  SetInt(s, K::kDampAlphaBlock, K::kDampEnable, 1);
  Set(s, K::kDampAlphaBlock, K::kDampRandom, 50);
  Updated(s);
  EXPECT_NEAR(s->StrokeCoverage(0, Point2(11.0f, 10.0f), 0, 0, 777), sized * std::max(alpha, 0.0f), 2e-3f);
}

TEST_F(StrokeGeneratorTest, ARandomStrokeTakesItsPlaceAngleWidthAndLengthFromTheSeed) {
  // Seed 53598 (cell (0, 0), step 0), s1..s5 = 37325, 53104, 2231, 10578, 43313: centre (20.6456, 16.2061),
  // angle -0.7246 rad, r = -0.3386 (half-width 3.307, a thin stroke that fades), half core 11.609.
  Kvo3Stroke* s = NewStroke();
  SetBasic(s, K::kLength, 20);
  SetBasic(s, K::kHRnd, 100);
  SetBasic(s, K::kVRnd, 100);
  SetBasic(s, K::kAngleRnd, 90);
  SetBasic(s, K::kWidthRnd, 50);
  SetBasic(s, K::kLengthRnd, 50);
  Updated(s);
  struct Case {
    float x, y, coverage;
  };
  const Case cases[] = {
      {20.6456184f, 16.2060547f, 1},           // centre
      {26.9646499f, 14.5871501f, 0.7096032f},  // half-way along, 0.9 of the half-width across: faded
      {32.2241894f, 7.2811412f, 0.2914050f},   // in the cap
      {10.9059200f, 25.7114478f, 1},           // the other cap
      {32.6625967f, 7.7763774f, 0},            // beside the cap
      {22.9472567f, 18.8060447f, 0},           // 1.05 half-widths across
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(s->StrokeCoverage(0, Point2(c.x, c.y), 0, 0, 53598), c.coverage, 1e-4f) << c.x << ", " << c.y;
  }
}

TEST_F(StrokeGeneratorTest, WidthOneHundredFillsEveryPointWithTheBaseColour) {
  Kvo3Stroke* s = NewStroke();
  SetBasic(s, K::kWidth, 100);
  SetBasic(s, K::kHSpace, 100);
  SetColor(s, Color(0.2f, 0.4f, 0.6f));
  Updated(s);
  for (Point2 p : {Point2(0, 0), Point2(-1234.5f, 77.0f), Point2(1e7f, -3e6f)}) {
    const AColor c = s->SampleCells(0, sc, p, 5);
    EXPECT_TRUE(ColorNear(Color(c.r, c.g, c.b), Color(0.2f, 0.4f, 0.6f)));
    EXPECT_EQ(c.a, 1.0f);
  }

  // A map at opacity 50 lies over the base colour by its alpha: c0 (1 - 0.8 x 0.5) + m 0.5.
  auto* map = new TestConstantMap(AColor(0.8f, 0.4f, 0.0f, 0.8f));
  s->SetSubTexmap(0, map);
  SetBasic(s, K::kMapOpacity, 50);
  Updated(s);
  AColor c = s->SampleCells(0, sc, Point2(3, 4), 0);
  EXPECT_TRUE(ColorNear(Color(c.r, c.g, c.b), Color(0.52f, 0.44f, 0.36f)));
  EXPECT_EQ(c.a, 1.0f);
  EXPECT_GT(map->evals, 0);

  SetInt(s, K::kBasicBlock, K::kMapEnable, 0);
  Updated(s);
  c = s->SampleCells(0, sc, Point2(3, 4), 0);
  EXPECT_TRUE(ColorNear(Color(c.r, c.g, c.b), Color(0.2f, 0.4f, 0.6f)));
}

TEST_F(StrokeGeneratorTest, OverlappingStrokesMixTheirColoursAndCombineTheirCoverage) {
  // Length 50, width 5, horizontal space 4: W = 59.5, so the caps of cells (0, 0) and (1, 0) meet at x = 59.5,
  // each 0.95 of its half-width from its core. RGB ranges 100, 50, 25 % around grey scatter the two colours:
  // seeds 53598 and 11431 give (0.66049, 0.38116, 0.68653) and (0.67212, 0.95613, 0.64494).
  Kvo3Stroke* s = NewStroke();
  SetBasic(s, K::kLength, 50);
  SetBasic(s, K::kHSpace, 4);
  SetColor(s, Color(0.5f, 0.5f, 0.5f));
  Set(s, K::kColorModBlock, K::kColorModR, 100);
  Set(s, K::kColorModBlock, K::kColorModG, 50);
  Set(s, K::kColorModBlock, K::kColorModB, 25);
  ASSERT_FLOAT_EQ(Updated(s).cellW, 59.5f);
  ASSERT_EQ(CellSeed(1, 0, 0), 11431u);
  const Color first(0.66049194f, 0.38116455f, 0.68653107f);
  const Color second(0.67211914f, 0.95613098f, 0.64494324f);

  AColor c = s->SampleCells(0, sc, Point2(29.75f, 10), 0);
  EXPECT_TRUE(ColorNear(Color(c.r, c.g, c.b), first, 1e-5f));
  EXPECT_EQ(c.a, 1.0f);
  c = s->SampleCells(0, sc, Point2(89.25f, 10), 0);
  EXPECT_TRUE(ColorNear(Color(c.r, c.g, c.b), second, 1e-5f));

  c = s->SampleCells(0, sc, Point2(59.5f, 10), 0);
  EXPECT_NEAR(c.a, 0.75f, 1e-4f);
  EXPECT_TRUE(ColorNear(Color(c.r, c.g, c.b), (first + second) * 0.5f, 1e-5f));

  // Negative cells read the tables at n + 65536: cell (-1, -1) has seed 52470 and the colour
  // (0, 0.97235, 0.44965) (red clamped at 0).
  ASSERT_EQ(CellSeed(-1, -1, 0), 52470u);
  SetBasic(s, K::kLength, 0);
  SetBasic(s, K::kHSpace, 10);
  Updated(s);
  c = s->SampleCells(0, sc, Point2(-10, -10), 0);
  EXPECT_EQ(c.a, 1.0f);
  EXPECT_TRUE(ColorNear(Color(c.r, c.g, c.b), Color(0.0f, 0.97235107f, 0.44965363f), 1e-5f));
}

TEST_F(StrokeGeneratorTest, APointBeyondEveryStrokeIsTransparentBlack) {
  // Dots of half-width 5 centred at (10 + 20 j, 10 + 20 i): the grid corner (0, 0) is 14.1 from every centre.
  Kvo3Stroke* s = NewStroke();
  SetColor(s, Color(1, 1, 1));
  Updated(s);
  const AColor c = s->SampleCells(0, sc, Point2(0, 0), 0);
  EXPECT_TRUE(SameBits(c, AColor(0.0f, 0.0f, 0.0f, 0.0f)));
  EXPECT_TRUE(SameBits(s->EvalStroke(sc, 0.5f, 0.5f, 0, 1.0f), AColor(0.0f, 0.0f, 0.0f, 0.0f)));
}

TEST_F(StrokeGeneratorTest, ColourJitterIsOffWithoutRangesAndTheHueWrapsWithinHalfATurn) {
  Kvo3Stroke* s = NewStroke();
  const Color base(0.3f, 0.7f, 0.1f);
  SetColor(s, base);
  SetInt(s, K::kColorModBlock, K::kColorModType, 1);
  EXPECT_EQ(Updated(s).colorJitter, 0);
  for (int j = 0; j < 8; ++j) {
    const AColor c = s->SampleCells(0, sc, Point2(10.0f + 20.0f * static_cast<float>(j), 10), 0);
    ASSERT_EQ(c.a, 1.0f);
    EXPECT_EQ(Color(c.r, c.g, c.b), base) << "exactly the base colour, no HSV round trip";
  }

  // Hue range 100 %: each dot's hue moves by (q3 / 32768 - 1) / 2 of a turn and wraps; saturation and value stay.
  const Color magenta = HSVtoRGB(Color(0.9f, 1.0f, 1.0f));
  const float h0 = RGBtoHSV(magenta).r;
  SetColor(s, magenta);
  Set(s, K::kColorModBlock, K::kColorModR, 100);
  ASSERT_EQ(Updated(s).colorJitter, 1);
  int wrapped = 0, unwrapped = 0;
  for (int j = 0; j < 40; ++j) {
    SCOPED_TRACE(j);
    const AColor c = s->SampleCells(0, sc, Point2(10.0f + 20.0f * static_cast<float>(j), 10), 0);
    ASSERT_EQ(c.a, 1.0f);
    const std::uint32_t q1 = Step(CellSeed(j, 0, 0) + 900), q2 = Step(q1), q3 = Step(q2);
    float expected = h0 + (static_cast<float>(q3) / 32768.0f - 1.0f) * 0.5f;
    if (expected > 1.0f) {
      expected -= 1.0f;
      ++wrapped;
    } else if (expected < 0.0f) {
      expected += 1.0f;
      ++wrapped;
    } else {
      ++unwrapped;
    }
    const Color hsv = RGBtoHSV(Color(c.r, c.g, c.b));
    float diff = std::fabs(hsv.r - expected);
    diff = std::min(diff, 1.0f - diff);
    EXPECT_LT(diff, 1e-4f);
    float turn = std::fabs(hsv.r - h0);
    EXPECT_LE(std::min(turn, 1.0f - turn), 0.5f + 1e-5f);
    EXPECT_NEAR(hsv.g, 1.0f, 1e-5f);
    EXPECT_NEAR(hsv.b, 1.0f, 1e-5f);
  }
  EXPECT_GT(wrapped, 0);
  EXPECT_GT(unwrapped, 0);
}

// The cells around p summed by brute force over a block wider than any stroke can reach: a stroke's centre lies in
// its own cell, and its capsule reaches at most (1 + lengthRnd / 100) L / 2 + (widthRnd / 100 + k) w from it.
AColor BruteForce(Kvo3Stroke* s, Point2 p, int step, float reach) {
  const StrokeSettings& st = s->Settings();
  const int j0 = static_cast<int>(std::floor((p.x - reach) / st.cellW)) - 2;
  const int j1 = static_cast<int>(std::floor((p.x + reach) / st.cellW)) + 2;
  const int i0 = static_cast<int>(std::floor((p.y - reach) / st.cellH)) - 2;
  const int i1 = static_cast<int>(std::floor((p.y + reach) / st.cellH)) + 2;
  float r = 0, g = 0, b = 0, sum = 0, keep = 1;
  for (int j = j0; j <= j1; ++j) {
    for (int i = i0; i <= i1; ++i) {
      const std::uint32_t seed = CellSeed(j, i, step);
      const float a = s->StrokeCoverage(0, p, j, i, seed);
      if (!(a > 0.0f)) continue;
      Color c = st.baseColor;
      if (st.colorJitter) {
        const std::uint32_t q1 = Step(seed + 900), q2 = Step(q1), q3 = Step(q2);
        const float dR = (static_cast<float>(q3) / 32768.0f - 1.0f) * st.colorModR;
        const float dG = (static_cast<float>(q2) / 32768.0f - 1.0f) * st.colorModG;
        const float dB = (static_cast<float>(q1) / 32768.0f - 1.0f) * st.colorModB;
        if (st.colorModType == 1) {
          Color hsv = RGBtoHSV(c);
          hsv.r += dR * 0.5f;
          hsv.g += dG;
          hsv.b += dB;
          while (hsv.r > 1.0f) hsv.r -= 1.0f;
          while (hsv.r < 0.0f) hsv.r += 1.0f;
          hsv = Color(std::clamp(hsv.r, 0.0f, 1.0f), std::clamp(hsv.g, 0.0f, 1.0f), std::clamp(hsv.b, 0.0f, 1.0f));
          c = HSVtoRGB(hsv);
        } else {
          c = Color(std::clamp(c.r + dR, 0.0f, 1.0f), std::clamp(c.g + dG, 0.0f, 1.0f),
                    std::clamp(c.b + dB, 0.0f, 1.0f));
        }
      }
      r += c.r * a;
      g += c.g * a;
      b += c.b * a;
      sum += a;
      keep *= 1.0f - a;
    }
  }
  if (sum > 0.0f && sum != 1.0f) return AColor(r / sum, g / sum, b / sum, 1.0f - keep);
  return AColor(r, g, b, 1.0f - keep);
}

TEST_F(StrokeGeneratorTest, TheCellsVisitedFindEveryStrokeThatReachesThePoint) {
  Kvo3Stroke* s = NewStroke();
  std::mt19937 rng(20240521);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  int covered = 0, overlapped = 0;
  for (int setting = 0; setting < 40; ++setting) {
    const float length = uniform(0, 1) < 0.25f ? 0.0f : uniform(0, 60);
    const float width = uniform(0.5f, 15);
    const float anti = setting % 3 == 0 ? 0.0f : setting % 3 == 1 ? uniform(0, 100) : uniform(100, 1000);
    const float widthRnd = uniform(0, 100), lengthRnd = uniform(0, 100);
    SetBasic(s, K::kLength, length);
    SetBasic(s, K::kWidth, width);
    SetBasic(s, K::kAnti, anti);
    SetBasic(s, K::kWidthRnd, widthRnd);
    SetBasic(s, K::kLengthRnd, lengthRnd);
    SetBasic(s, K::kHSpace, uniform(0, 30));
    SetBasic(s, K::kVSpace, uniform(0, 30));
    SetBasic(s, K::kHRnd, setting % 2 ? 100.0f : uniform(0, 100));
    SetBasic(s, K::kVRnd, setting % 2 ? 100.0f : uniform(0, 100));
    SetBasic(s, K::kAngleRnd, uniform(0, 180));
    SetInt(s, K::kDampSizeBlock, K::kDampEnable, setting % 4 == 1 ? 1 : 0);
    Set(s, K::kDampSizeBlock, K::kDampRandom, uniform(0, 100));
    SetInt(s, K::kDampAlphaBlock, K::kDampEnable, setting % 4 == 2 ? 1 : 0);
    Set(s, K::kDampAlphaBlock, K::kDampRandom, uniform(0, 100));
    SetInt(s, K::kColorModBlock, K::kColorModType, setting % 2);
    Set(s, K::kColorModBlock, K::kColorModR, uniform(0, 100));
    Set(s, K::kColorModBlock, K::kColorModG, uniform(0, 100));
    Set(s, K::kColorModBlock, K::kColorModB, uniform(0, 100));
    SetColor(s, Color(uniform(0, 1), uniform(0, 1), uniform(0, 1)));
    Updated(s);
    const float k = 0.75f * anti * 0.01f + 1.0f;
    const float reach = (1.0f + lengthRnd * 0.01f) * length * 0.5f + (widthRnd * 0.01f + k) * width;
    for (int n = 0; n < 40; ++n) {
      const Point2 p(uniform(-300, 300), uniform(-300, 300));
      const int step = static_cast<int>(rng() % 140000) - 70000;
      const AColor got = s->SampleCells(0, sc, p, step);
      const AColor want = BruteForce(s, p, step, reach);
      SCOPED_TRACE(testing::Message() << "setting " << setting << " point (" << p.x << ", " << p.y << ") step "
                                      << step);
      ASSERT_NEAR(got.a, want.a, 1e-5f);
      if (want.a > 1e-4f) {
        ASSERT_TRUE(ColorNear(Color(got.r, got.g, got.b), Color(want.r, want.g, want.b), 1e-4f));
      }
      covered += want.a > 0.0f ? 1 : 0;
      overlapped += want.a > 0.0f && want.a < 1.0f ? 1 : 0;
    }
  }
  EXPECT_GT(covered, 200);
  EXPECT_GT(overlapped, 50);
}

TEST_F(StrokeGeneratorTest, ThePatternIsDeterministicAndFollowsTheLow16BitsOfTheFrameStep) {
  Kvo3Stroke* s = NewStroke();
  AllRandom(s);
  Updated(s);
  int covered = 0, moved = 0;
  for (int a = 0; a < 20; ++a) {
    for (int b = 0; b < 20; ++b) {
      const float u = 0.3f + 0.02f * static_cast<float>(a), v = 0.3f + 0.02f * static_cast<float>(b);
      const AColor first = s->EvalStroke(sc, u, v, 0, 1.0f);
      EXPECT_TRUE(SameBits(first, s->EvalStroke(sc, u, v, 0, 1.0f)));
      EXPECT_TRUE(SameBits(first, s->EvalStroke(sc, u, v, 65536, 1.0f)));
      EXPECT_TRUE(SameBits(first, s->EvalStroke(sc, u, v, -65536, 1.0f)));
      moved += SameBits(first, s->EvalStroke(sc, u, v, 1, 1.0f)) ? 0 : 1;
      covered += first.a > 0.0f ? 1 : 0;
    }
  }
  EXPECT_GT(covered, 40);
  EXPECT_GT(moved, 40);
}

TEST_F(StrokeGeneratorTest, ExtremeCoordinatesNeitherCrashNorHang) {
  Kvo3Stroke* s = NewStroke();
  AllRandom(s);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float u, v, scale;
  };
  const Case cases[] = {{1e30f, 1e30f, 1}, {-1e30f, 1e30f, 1},  {nan, 0.5f, 1},       {0.5f, nan, 1},
                        {inf, -inf, 1},    {0.7f, 0.2f, 1e30f}, {0.7f, 0.2f, 1e-30f}, {3e4f, -2e5f, 1}};
  for (int solid = 0; solid < 2; ++solid) {
    SetBasic(s, K::kWidth, solid ? 100.0f : 4.0f);
    Updated(s);
    for (const Case& c : cases) {
      const AColor r = s->EvalStroke(sc, c.u, c.v, 3, c.scale);
      EXPECT_TRUE(Finite(r)) << c.u << ", " << c.v << ", " << c.scale;
      EXPECT_GE(r.a, 0.0f);
      EXPECT_LE(r.a, 1.0f);
    }
  }

  // Scripts write past the ranges: a stroke without width or length and negative spaces still samples.
  SetBasic(s, K::kWidth, 0);
  SetBasic(s, K::kLength, -1000);
  SetBasic(s, K::kHSpace, -50);
  SetBasic(s, K::kVSpace, -50);
  Updated(s);
  for (const Case& c : cases) EXPECT_TRUE(Finite(s->EvalStroke(sc, c.u, c.v, 3, c.scale)));
  EXPECT_TRUE(Finite(s->EvalStroke(sc, 0.6f, 0.4f, 3, 1.0f)));
  SetBasic(s, K::kLength, 30);
  SetBasic(s, K::kHSpace, 10);
  SetBasic(s, K::kVSpace, 10);

  // An object without extent and a surface offset: the offset has nothing to divide by.
  SetBasic(s, K::kWidth, 4.0f);
  SetBasic(s, K::kSurface, 150);
  SetInt(s, K::kCoordExtBlock, K::kOrigin, 1);
  Updated(s);
  for (bool parallel : {true, false}) {
    OneInstanceFrame frame(sc, Point3(0.0f, 0.0f, 0.0f), parallel);
    frame.inst.radsq = 0.0f;
    sc.pObj = Point3(1.0f, 2.0f, 3.0f);
    const Point2 p = s->PatternPoint(sc, 0.6f, 0.4f, 0, 1.0f);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << parallel;
    EXPECT_TRUE(Finite(s->EvalStroke(sc, 0.6f, 0.4f, 0, 1.0f))) << parallel;
  }
  sc.globContext = nullptr;
}

}  // namespace
