// The host's texture maps: constant, checker, noise, environment gradient, and the free noise functions.
#include "host/sdk/CheckerMap.h"
#include "host/sdk/ConstantMap.h"
#include "host/sdk/EnvGradientMap.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Noise.h"
#include "host/sdk/NoiseMap.h"

#include "tests/host/sdk/MapTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

using maptest::MapTestContext;

class TexmapsTest : public ::testing::Test {
 protected:
  void SetUp() override { liveBefore = Animatable::LiveCount(); }
  void TearDown() override {
    theHold.Reset();
    EXPECT_EQ(Animatable::LiveCount(), liveBefore) << "objects leaked by the case";
  }
  // A context at texture coordinates (u, v) of channel 1, with a footprint of du x dv.
  static MapTestContext At(float u, float v, float du = 0.0f, float dv = 0.0f) {
    MapTestContext sc;
    sc.uvw[1] = Point3(u, v, 0.0f);
    sc.duvw[1] = Point3(du, dv, 0.0f);
    sc.dPdUVW[1] = {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)};
    return sc;
  }
  static void SetByName(HostTexmap& m, const char* name, const Color& c) {
    IParamBlock2* pb = m.GetParamBlock();
    ParamDef* def = pb->GetDesc()->FindParamByName(name);
    ASSERT_NE(def, nullptr) << name;
    ASSERT_TRUE(pb->SetValue(def->id, 0, c));
  }
  static void Update(Texmap& m) {
    Interval iv = FOREVER;
    m.Update(0, iv);
  }
  int liveBefore = 0;
};

void ExpectColor(const AColor& c, const Color& expected, float eps = 1e-6f) {
  EXPECT_NEAR(c.r, expected.r, eps);
  EXPECT_NEAR(c.g, expected.g, eps);
  EXPECT_NEAR(c.b, expected.b, eps);
}

TEST_F(TexmapsTest, ConstantMapGivesItsColourEverywhereAndFollowsChanges) {
  ConstantMap m;
  MapTestContext sc = At(0.3f, 0.9f);
  EXPECT_EQ(m.EvalColor(sc), AColor(0.5f, 0.5f, 0.5f, 1.0f));
  SetByName(m, "color", Color(0.2f, 0.4f, 0.9f));
  Update(m);
  EXPECT_EQ(m.EvalColor(sc), AColor(0.2f, 0.4f, 0.9f, 1.0f));
  EXPECT_FLOAT_EQ(m.EvalMono(sc), 0.5f);
  EXPECT_EQ(m.EvalNormalPerturb(sc), Point3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(m.GetTheUVGen(), nullptr);
}

TEST_F(TexmapsTest, CheckerValuesAtKnownCoordinates) {
  CheckerMap m;
  SetByName(m, "color1", Color(1.0f, 0.0f, 0.0f));
  SetByName(m, "color2", Color(0.0f, 0.0f, 1.0f));
  Update(m);
  struct Case {
    float u, v;
    Color expected;
  };
  const Color red(1, 0, 0), blue(0, 0, 1);
  const Case cases[] = {
      {0.25f, 0.25f, red},   {0.75f, 0.25f, blue}, {0.25f, 0.75f, blue},
      {0.75f, 0.75f, red},   {1.25f, 0.25f, red},  // the next tile repeats the board
      {-0.25f, 0.25f, blue},                       // and so does the one before
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.u << ", " << c.v);
    MapTestContext sc = At(c.u, c.v);
    ExpectColor(m.EvalColor(sc), c.expected);
  }

  // With two tiles per unit the squares halve.
  static_cast<StdUVGen*>(m.GetTheUVGen())->SetUScl(2.0f, 0);
  static_cast<StdUVGen*>(m.GetTheUVGen())->SetVScl(2.0f, 0);
  Update(m);
  MapTestContext sc = At(0.625f, 0.375f);  // map (0.75, 0.25)
  ExpectColor(m.EvalColor(sc), blue);
}

TEST_F(TexmapsTest, FilteredCheckerAveragesTheFootprintAndBumpsAtEdges) {
  CheckerMap m;  // black and white
  // A footprint of 0.2 centred on the edge at u = 0.5 covers both squares equally.
  MapTestContext edge = At(0.5f, 0.25f, 0.2f, 0.0f);
  ExpectColor(m.EvalColor(edge), Color(0.5f, 0.5f, 0.5f));
  // A quarter of the footprint reaches across: a quarter white.
  MapTestContext nearEdge = At(0.45f, 0.25f, 0.2f, 0.0f);
  ExpectColor(m.EvalColor(nearEdge), Color(0.25f, 0.25f, 0.25f), 1e-5f);
  // Without filtering the context gets the square it is in.
  edge.filterMaps = FALSE;
  MapTestContext inside = At(0.45f, 0.25f, 0.2f, 0.0f);
  inside.filterMaps = FALSE;
  ExpectColor(m.EvalColor(inside), Color(0.0f, 0.0f, 0.0f));

  // Across the edge the mono value climbs from 0 to 1 over the footprint: the bump leans along +u with slope 5
  // (one unit of brightness over 0.2 of u), and nothing along v.
  MapTestContext bump = At(0.5f, 0.25f, 0.2f, 0.0f);
  const Point3 d = m.EvalNormalPerturb(bump);
  EXPECT_NEAR(d.x, 5.0f, 1e-3f);
  EXPECT_NEAR(d.y, 0.0f, 1e-6f);
  MapTestContext flat = At(0.25f, 0.25f, 0.01f, 0.01f);
  EXPECT_EQ(m.EvalNormalPerturb(flat), Point3(0.0f, 0.0f, 0.0f)) << "inside a square the board is flat";
}

TEST_F(TexmapsTest, CheckerSubMapsReplaceTheirColourAndAreRequiredAndCloned) {
  auto* m = new CheckerMap;
  auto* sub = new ConstantMap;
  SetByName(*sub, "color", Color(0.1f, 0.7f, 0.3f));
  m->SetSubTexmap(1, sub);
  ASSERT_EQ(m->GetSubTexmap(1), sub);
  Update(*m);
  MapTestContext second = At(0.75f, 0.25f);
  ExpectColor(m->EvalColor(second), Color(0.1f, 0.7f, 0.3f));
  MapTestContext first = At(0.25f, 0.25f);
  ExpectColor(m->EvalColor(first), Color(0.0f, 0.0f, 0.0f));

  // The board's channel and the sub-map's (when it has coordinates) are both asked for.
  auto* inner = new CheckerMap;
  static_cast<StdUVGen*>(inner->GetTheUVGen())->SetMapChannel(4);
  m->SetSubTexmap(0, inner);
  BitArray map(100), bump(100);
  m->MappingsRequired(0, map, bump);
  EXPECT_TRUE(map[1]);
  EXPECT_TRUE(map[4]);
  EXPECT_EQ(map.NumberSet(), 2);

  auto* copy = static_cast<CheckerMap*>(CloneRefHierarchy(m));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetSubTexmap(1), nullptr);
  EXPECT_NE(copy->GetSubTexmap(1), sub) << "a clone has its own sub-maps";
  EXPECT_NE(copy->GetTheUVGen(), m->GetTheUVGen());
  Update(*copy);
  ExpectColor(copy->EvalColor(second), Color(0.1f, 0.7f, 0.3f));
  copy->DeleteMe();
  m->DeleteMe();
}

TEST_F(TexmapsTest, NoiseMapIsDeterministicBoundedAndVaries) {
  NoiseMap m;
  float lo = 1.0f, hi = 0.0f;
  for (int i = 0; i < 200; ++i) {
    MapTestContext sc = At(0.037f * static_cast<float>(i), 0.011f * static_cast<float>(i));
    const float a = m.EvalMono(sc);
    EXPECT_EQ(a, m.EvalMono(sc));
    EXPECT_GE(a, 0.0f);
    EXPECT_LE(a, 1.0f);
    ExpectColor(m.EvalColor(sc), Color(a, a, a));  // black to white: the colour is the mono value
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  EXPECT_GT(hi - lo, 0.3f) << "noise that hardly changes is no noise";

  // The phase moves through the noise; the noise runs on across wrapped tiles.
  MapTestContext sc = At(0.3f, 0.6f);
  const float before = m.EvalMono(sc);
  IParamBlock2* pb = m.GetParamBlock();
  ASSERT_TRUE(pb->SetValue(pb->GetDesc()->FindParamByName("phase")->id, 0, 0.5f));
  Update(m);
  EXPECT_NE(m.EvalMono(sc), before);
  MapTestContext justBelow = At(0.99999f, 0.6f), justAbove = At(1.00001f, 0.6f);
  EXPECT_NEAR(m.EvalMono(justBelow), m.EvalMono(justAbove), 1e-3f);
}

TEST_F(TexmapsTest, EnvironmentGradientByElevation) {
  EnvGradientMap m;
  const Color top(0.2f, 0.4f, 1.0f), horizon(1.0f, 1.0f, 1.0f), bottom(0.1f, 0.1f, 0.0f);
  SetByName(m, "topColor", top);
  SetByName(m, "horizonColor", horizon);
  SetByName(m, "bottomColor", bottom);
  Update(m);
  // A camera looking along world +y with world z up.
  MapTestContext sc;
  sc.camToWorld = Matrix3(Point3(1, 0, 0), Point3(0, 0, 1), Point3(0, -1, 0), Point3(0, 0, 0));
  struct Case {
    Point3 viewCam;
    Color expected;
  };
  const Case cases[] = {
      {Point3(0, 1, 0), top},                                    // straight up
      {Point3(0, -1, 0), bottom},                                // straight down
      {Point3(0, 0, -1), horizon},                               // ahead
      {Normalize(Point3(0, 1, -1)), (top + horizon) * 0.5f},     // 45 degrees up: halfway
      {Normalize(Point3(1, -1, 0)), (bottom + horizon) * 0.5f},  // 45 degrees down
  };
  for (const Case& c : cases) {
    sc.view = c.viewCam;
    ExpectColor(m.EvalColor(sc), c.expected, 1e-5f);
  }
  // As a reflection map: the surface looks straight ahead and reflects straight up.
  sc.view = Point3(0, 0, -1);
  ExpectColor(sc.EvalEnvironMap(&m, Point3(0, 1, 0)), top);
}

TEST_F(TexmapsTest, CachedValuesFollowTheBlockAndTheCoordinates) {
  CheckerMap m;
  MapTestContext sc = At(0.25f, 0.25f);
  ExpectColor(m.EvalColor(sc), Color(0, 0, 0));
  SetByName(m, "color1", Color(0.3f, 0.3f, 0.3f));
  Interval valid = FOREVER;
  m.Update(0, valid);
  ExpectColor(m.EvalColor(sc), Color(0.3f, 0.3f, 0.3f));
  EXPECT_TRUE(valid == FOREVER);

  // An animated colour holds only at the instant between two different keys.
  IParamBlock2* pb = m.GetParamBlock();
  ASSERT_TRUE(pb->SetKey(CheckerMap::kColor1, 0, Color(0, 0, 0)));
  ASSERT_TRUE(pb->SetKey(CheckerMap::kColor1, 100, Color(1, 1, 1)));
  valid = FOREVER;
  m.Update(50, valid);
  EXPECT_TRUE(valid == Interval(50, 50));
  ExpectColor(m.EvalColor(sc), Color(0.5f, 0.5f, 0.5f));
}

TEST_F(TexmapsTest, MapsEvaluateOnSeveralThreadsAtOnceWithTheSingleThreadAnswers) {
  CheckerMap checker;
  NoiseMap noise;
  auto* sub = new NoiseMap;
  checker.SetSubTexmap(0, sub);
  Update(checker);
  Update(noise);
  auto evalAll = [&](std::vector<float>& out) {
    for (int i = 0; i < 400; ++i) {
      MapTestContext sc = At(0.0173f * static_cast<float>(i), 0.031f * static_cast<float>(i), 0.01f, 0.01f);
      out.push_back(checker.EvalColor(sc).r);
      out.push_back(noise.EvalMono(sc));
      out.push_back(checker.EvalNormalPerturb(sc).x);
    }
  };
  std::vector<float> expected;
  evalAll(expected);
  std::vector<std::vector<float>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&evalAll, &r] { evalAll(r); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

TEST(NoiseTest, NoiseIsDeterministicBoundedSmoothAndZeroOnTheLattice) {
  float lo1 = 0, hi1 = 0, lo3 = 0, hi3 = 0;
  for (int i = -500; i < 500; ++i) {
    const float x = 0.0731f * static_cast<float>(i);
    const float n1 = noise1(x), n2 = noise2(Point2(x, 0.37f * x + 1.3f)), n3 = noise3(Point3(x, -x, 0.5f * x + 0.2f));
    for (float n : {n1, n2, n3}) {
      EXPECT_GE(n, -1.0f);
      EXPECT_LE(n, 1.0f);
    }
    EXPECT_EQ(n1, noise1(x));
    EXPECT_EQ(n3, noise3(Point3(x, -x, 0.5f * x + 0.2f)));
    EXPECT_NEAR(noise1(x + 1e-3f), n1, 0.01f) << "smooth";
    lo1 = std::min(lo1, n1);
    hi1 = std::max(hi1, n1);
    lo3 = std::min(lo3, n3);
    hi3 = std::max(hi3, n3);
  }
  EXPECT_LT(lo1, -0.3f);
  EXPECT_GT(hi1, 0.3f);
  EXPECT_LT(lo3, -0.3f);
  EXPECT_GT(hi3, 0.3f);
  for (float x : {0.0f, 1.0f, -7.0f, 65535.0f}) EXPECT_EQ(noise1(x), 0.0f);
  EXPECT_EQ(noise2(Point2(3.0f, -2.0f)), 0.0f);
  EXPECT_EQ(noise3(Point3(1.0f, 2.0f, 3.0f)), 0.0f);
  EXPECT_EQ(noise1(NAN), 0.0f);
  EXPECT_EQ(noise1(INFINITY), 0.0f);
  EXPECT_EQ(noise1(1.0e30f), 0.0f);
}

}  // namespace
