// Evaluation of the standard coordinates generator: where its mappings, transform and tiling put a shading point,
// what its sampler receives, slopes, the bump basis and the channels it asks for.
#include "host/sdk/StdUVGen.h"

#include "tests/host/sdk/MapTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using maptest::MapTestContext;

constexpr float kHalfPi = 1.57079633f;

// Remembers every lookup; its value is a linear ramp r(u, v) = base + slopeU u + slopeV v in r, g and b.
class RecordingSampler : public MapSampler {
 public:
  struct Call {
    ShadeContext* sc;
    float u, v, du, dv;
    bool filtered;
    int iu, iv;
  };
  AColor Sample(ShadeContext& sc, float u, float v) override { return Record(sc, u, v, 0, 0, false); }
  AColor SampleFilter(ShadeContext& sc, float u, float v, float du, float dv) override {
    return Record(sc, u, v, du, dv, true);
  }
  void SetTileNumbers(int iu, int iv) override {
    iu_ = iu;
    iv_ = iv;
  }

  float base = 0.0f, slopeU = 0.0f, slopeV = 0.0f;
  std::vector<Call> calls;

 private:
  AColor Record(ShadeContext& sc, float u, float v, float du, float dv, bool filtered) {
    calls.push_back({&sc, u, v, du, dv, filtered, iu_, iv_});
    const float r = base + slopeU * u + slopeV * v;
    return AColor(r, r, r, 1.0f);
  }
  int iu_ = 0, iv_ = 0;
};

StdUVGen* ScreenGen() {
  auto* g = new StdUVGen;
  g->InitSlotType(kMapSlotEnvironment);
  g->SetCoordMapping(kUVMapScreenEnv);
  return g;
}

TEST(UVGenEvalTest, ScreenMappingGivesTheScreenUVAndPassesTheCallersContext) {
  StdUVGen* g = ScreenGen();
  MapTestContext sc;
  sc.screenUV = Point2(0.3f, 0.8f);
  sc.screenDUV = Point2(0.01f, 0.02f);
  Point2 uv, duv;
  g->GetUV(sc, uv, duv);
  EXPECT_EQ(uv, Point2(0.3f, 0.8f));
  EXPECT_EQ(duv, Point2(0.01f, 0.02f));

  RecordingSampler s;
  s.base = 0.25f;
  const AColor c = g->EvalUVMap(sc, &s, TRUE);
  ASSERT_EQ(s.calls.size(), 1u);
  EXPECT_EQ(s.calls[0].sc, &sc) << "the sampler gets the caller's own context";
  EXPECT_EQ(s.calls[0].u, 0.3f);
  EXPECT_EQ(s.calls[0].v, 0.8f);
  EXPECT_EQ(s.calls[0].du, 0.01f);
  EXPECT_EQ(s.calls[0].dv, 0.02f);
  EXPECT_TRUE(s.calls[0].filtered);
  EXPECT_EQ(c, AColor(0.25f, 0.25f, 0.25f, 1.0f));

  // Unfiltered when the caller or the context says so; blur scales the footprint and blur offset adds to it.
  sc.filterMaps = FALSE;
  g->EvalUVMap(sc, &s, TRUE);
  sc.filterMaps = TRUE;
  g->EvalUVMapMono(sc, &s, FALSE);
  ASSERT_EQ(s.calls.size(), 3u);
  EXPECT_FALSE(s.calls[1].filtered);
  EXPECT_FALSE(s.calls[2].filtered);
  g->SetBlur(2.0f, 0);
  g->SetBlurOffs(0.5f, 0);
  g->GetUV(sc, uv, duv);
  EXPECT_FLOAT_EQ(duv.x, 0.52f);
  EXPECT_FLOAT_EQ(duv.y, 0.54f);
  delete g;
}

TEST(UVGenEvalTest, ExplicitChannelMappingAppliesOffsetTilingAndAngle) {
  // Channel 3 holds (0.7, 0.4, 0) at the shading point; each case's answer is worked out by hand.
  struct Case {
    const char* what;
    float uOffs, vOffs, uScl, vScl, ang, wAng;
    int axis;
    Point2 expected;
  };
  const Case cases[] = {
      {"identity", 0, 0, 1, 1, 0, 0, kUVAxisXY, {0.7f, 0.4f}},
      {"offsets move the map", 0.1f, -0.2f, 1, 1, 0, 0, kUVAxisXY, {0.6f, 0.6f}},
      {"tiling repeats about the middle", 0, 0, 2, 3, 0, 0, kUVAxisXY, {0.9f, 0.2f}},
      {"a quarter turn", 0, 0, 1, 1, kHalfPi, 0, kUVAxisXY, {0.4f, 0.3f}},
      {"the W angle turns the same way", 0, 0, 1, 1, 0, kHalfPi, kUVAxisXY, {0.4f, 0.3f}},
      {"all three", 0.1f, -0.2f, 2, 3, kHalfPi, 0, kUVAxisXY, {0.7f, 0.2f}},
      {"axis YZ reads y and z", 0, 0, 1, 1, 0, 0, kUVAxisYZ, {0.4f, 0.0f}},
      {"axis ZX reads z and x", 0, 0, 1, 1, 0, 0, kUVAxisZX, {0.0f, 0.7f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StdUVGen g;
    g.SetMapChannel(3);
    g.SetUOffs(c.uOffs, 0);
    g.SetVOffs(c.vOffs, 0);
    g.SetUScl(c.uScl, 0);
    g.SetVScl(c.vScl, 0);
    g.SetAng(c.ang, 0);
    g.SetWAng(c.wAng, 0);
    g.SetAxis(c.axis);
    MapTestContext sc;
    sc.uvw[3] = Point3(0.7f, 0.4f, 0.0f);
    sc.uvw[1] = Point3(0.11f, 0.22f, 0.0f);  // another channel, which must not be read
    Point2 uv, duv;
    g.GetUV(sc, uv, duv);
    EXPECT_NEAR(uv.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(uv.y, c.expected.y, 1e-6f);
  }
}

TEST(UVGenEvalTest, FootprintFollowsTheChannelChangeThroughTheTransform) {
  StdUVGen g;
  g.SetUScl(2.0f, 0);
  g.SetVScl(3.0f, 0);
  g.SetAng(kHalfPi, 0);
  MapTestContext sc;
  sc.duvw[1] = Point3(0.01f, 0.0f, 0.0f);  // one pixel moves along u only
  Point2 uv, duv;
  g.GetUV(sc, uv, duv);
  // A quarter turn carries the change onto map v, which repeats three times.
  EXPECT_NEAR(duv.x, 0.0f, 1e-7f);
  EXPECT_NEAR(duv.y, 0.03f, 1e-7f);
}

TEST(UVGenEvalTest, TilingWrapsMirrorsOrClamps) {
  struct Case {
    int tiling;
    float m;
    float expected;
    int tile;
  };
  const Case cases[] = {
      {kUVTileU | kUVTileV, 1.25f, 0.25f, 1},
      {kUVTileU | kUVTileV, -0.25f, 0.75f, -1},
      {kUVTileU | kUVTileV, 3.5f, 0.5f, 3},
      {kUVMirrorU | kUVMirrorV, 1.25f, 0.75f, 0},
      {kUVMirrorU | kUVMirrorV, 2.25f, 0.25f, 0},
      {kUVMirrorU | kUVMirrorV, -0.25f, 0.25f, 0},
      {0, 1.25f, 1.0f, 0},
      {0, -0.5f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tiling " << c.tiling << " at " << c.m);
    StdUVGen* g = ScreenGen();
    g->SetTextureTiling(c.tiling);
    MapTestContext sc;
    sc.screenUV = Point2(c.m, c.m);
    RecordingSampler s;
    g->EvalUVMap(sc, &s, TRUE);
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_FLOAT_EQ(s.calls[0].u, c.expected);
    EXPECT_FLOAT_EQ(s.calls[0].v, c.expected);
    EXPECT_EQ(s.calls[0].iu, c.tile);
    EXPECT_EQ(s.calls[0].iv, c.tile);
    delete g;
  }
}

TEST(UVGenEvalTest, EvalDerivOfALinearRampIsItsSlope) {
  // The ramp 0.2 + 0.5 u - 0.25 v: its slope is (0.5, -0.25) in the sampler's coordinates, however the generator
  // maps the surface and whatever the footprint.
  RecordingSampler s;
  s.base = 0.2f;
  s.slopeU = 0.5f;
  s.slopeV = -0.25f;
  struct Case {
    float uScl, ang;
    Point3 duvw;
  };
  const Case cases[] = {{1, 0, Point3()}, {2, 0, Point3(0.01f, 0.01f, 0)}, {1, 0.3f, Point3(0.05f, 0, 0)}};
  for (const Case& c : cases) {
    StdUVGen g;
    g.SetUScl(c.uScl, 0);
    g.SetAng(c.ang, 0);
    MapTestContext sc;
    sc.uvw[1] = Point3(0.45f, 0.55f, 0.0f);
    sc.duvw[1] = c.duvw;
    const Point2 d = g.EvalDeriv(sc, &s, TRUE);
    EXPECT_NEAR(d.x, 0.5f, 1e-3f);
    EXPECT_NEAR(d.y, -0.25f, 1e-3f);
  }

  // A map hidden on back faces has no slope there.
  StdUVGen g;
  g.SetHideMapBackFlag(1);
  MapTestContext back;
  back.uvw[1] = Point3(0.5f, 0.5f, 0.0f);
  back.backFace = TRUE;
  EXPECT_EQ(g.EvalDeriv(back, &s, TRUE), Point2(0.0f, 0.0f));
  EXPECT_EQ(g.EvalUVMap(back, &s, TRUE), AColor(0.0f, 0.0f, 0.0f, 0.0f));
  back.backFace = FALSE;
  EXPECT_NE(g.EvalUVMapMono(back, &s, TRUE), 0.0f);
}

TEST(UVGenEvalTest, BumpBasisComesFromTheChannelOrTheScreen) {
  MapTestContext sc;
  sc.dPdUVW[2] = {Point3(2.0f, 0.0f, 0.0f), Point3(0.0f, 3.0f, 0.0f), Point3(0.0f, 0.0f, 1.0f)};
  StdUVGen g;
  g.SetMapChannel(2);
  Point3 dPdu, dPdv;
  g.GetBumpDP(sc, dPdu, dPdv);
  EXPECT_TRUE(dPdu.Equals(Point3(1.0f, 0.0f, 0.0f), 1e-6f));
  EXPECT_TRUE(dPdv.Equals(Point3(0.0f, 1.0f, 0.0f), 1e-6f));

  // Turning the map a quarter turn counter-clockwise: its u now runs along the surface's v, its v against u.
  g.SetAng(kHalfPi, 0);
  g.GetBumpDP(sc, dPdu, dPdv);
  EXPECT_TRUE(dPdu.Equals(Point3(0.0f, 1.0f, 0.0f), 1e-6f));
  EXPECT_TRUE(dPdv.Equals(Point3(-1.0f, 0.0f, 0.0f), 1e-6f));

  // A negative tiling mirrors the map, and its basis vector with it.
  g.SetAng(0.0f, 0);
  g.SetUScl(-2.0f, 0);
  g.GetBumpDP(sc, dPdu, dPdv);
  EXPECT_TRUE(dPdu.Equals(Point3(-1.0f, 0.0f, 0.0f), 1e-6f));

  StdUVGen* screen = ScreenGen();
  screen->GetBumpDP(sc, dPdu, dPdv);
  EXPECT_TRUE(dPdu.Equals(Point3(1.0f, 0.0f, 0.0f), 1e-6f)) << "screen u runs to the right";
  EXPECT_TRUE(dPdv.Equals(Point3(0.0f, 1.0f, 0.0f), 1e-6f)) << "screen v runs up";
  delete screen;
}

TEST(UVGenEvalTest, EnvironmentMappingsFollowTheWorldViewDirection) {
  // The camera looks along world +y with world z up: camera x = world x, camera y = world z, camera -z = world y.
  MapTestContext sc;
  sc.camToWorld = Matrix3(Point3(1, 0, 0), Point3(0, 0, 1), Point3(0, -1, 0), Point3(0, 0, 0));
  struct Case {
    int mapping;
    Point3 viewCam;
    Point2 expected;
  };
  const Case cases[] = {
      {kUVMapSphereEnv, Point3(0, 1, 0), {0.5f, 1.0f}},    // zenith: top row
      {kUVMapSphereEnv, Point3(0, -1, 0), {0.5f, 0.0f}},   // nadir: bottom row
      {kUVMapSphereEnv, Point3(1, 0, 0), {0.5f, 0.5f}},    // world +x on the horizon
      {kUVMapSphereEnv, Point3(0, 0, -1), {0.25f, 0.5f}},  // straight ahead, world +y
      {kUVMapCylinderEnv, Point3(0, 0, -1), {0.25f, 0.5f}},
      {kUVMapCylinderEnv, Normalize(Point3(0, 1, -1)), {0.25f, 1.0f}},  // 45 degrees up reaches the top
      {kUVMapShrinkEnv, Point3(0, 1, 0), {0.5f, 0.5f}},                 // zenith in the middle
      {kUVMapShrinkEnv, Point3(1, 0, 0), {0.75f, 0.5f}},                // horizon halfway to the rim
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mapping " << c.mapping);
    StdUVGen g;
    g.InitSlotType(kMapSlotEnvironment);
    g.SetCoordMapping(c.mapping);
    sc.view = c.viewCam;
    Point2 uv, duv;
    g.GetUV(sc, uv, duv);
    EXPECT_NEAR(uv.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(uv.y, c.expected.y, 1e-5f);
  }
}

TEST(UVGenEvalTest, NoiseShiftsCoordinatesByAtMostATenthOfItsAmount) {
  StdUVGen g;
  g.SetFlag(kUVGenNoise, 1);
  g.SetNoiseAmt(1.0f, 0);
  g.SetNoiseSize(0.3f, 0);
  g.SetNoiseLev(3, 0);
  MapTestContext sc;
  bool moved = false;
  for (int i = 0; i < 50; ++i) {
    const float u = 0.013f * static_cast<float>(i), v = 0.5f + 0.007f * static_cast<float>(i);
    sc.uvw[1] = Point3(u, v, 0.0f);
    Point2 a, b, duv;
    g.GetUV(sc, a, duv);
    g.GetUV(sc, b, duv);
    EXPECT_EQ(a, b) << "the same point maps the same way";
    EXPECT_LE(std::fabs(a.x - u), 0.1f + 1e-6f);
    EXPECT_LE(std::fabs(a.y - v), 0.1f + 1e-6f);
    moved = moved || std::fabs(a.x - u) > 1e-3f;
  }
  EXPECT_TRUE(moved);
}

TEST(UVGenEvalTest, ExplicitChannelsAreRequiredOthersAreNot) {
  StdUVGen g;
  g.SetMapChannel(5);
  BitArray map(100), bump(100);
  g.LocalMappingsRequired(0, map, bump);
  EXPECT_TRUE(map[5]);
  EXPECT_TRUE(bump[5]);
  EXPECT_EQ(map.NumberSet(), 1);

  g.SetUVWSource(kUVWSourceVertexColor);
  g.LocalMappingsRequired(0, map, bump);
  EXPECT_TRUE(map[0]);

  BitArray none(100), noneBump(100);
  g.SetCoordMapping(kUVMapScreenEnv);
  g.LocalMappingsRequired(0, none, noneBump);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_TRUE(noneBump.IsEmpty());
}

}  // namespace
