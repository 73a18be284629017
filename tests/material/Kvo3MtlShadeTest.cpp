// The toon material's zone weights: the soft borders between zones, normalised and sharpened by the S-curve.
#include "material/Kvo3Mtl.h"

#include "tests/material/Kvo3MtlFixture.h"

namespace {

class Kvo3MtlShadeTest : public kvo3mtltest::Kvo3MtlFixture {};

TEST_F(Kvo3MtlShadeTest, ZoneWeightsFollowTheBordersAndTheSCurve) {
  Kvo3Mtl* m = NewMtl();
  GiveZones(m, {{0.0f, 40.0f}, {60.0f, 100.0f}});
  Interval valid = FOREVER;
  m->Update(0, valid);
  struct Case {
    float intensity;
    float first;
    float second;
  };
  // 0.45 lies a quarter into the gap: raw 0.75 / 0.25, sharpened to about 0.876 / 0.124.
  const Case cases[] = {{0.2f, 1.0f, 0.0f}, {0.8f, 0.0f, 1.0f}, {0.45f, 0.876f, 0.124f}, {0.5f, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    float weights[2] = {-1.0f, -1.0f};
    int ids[2] = {-1, -1};
    m->ZoneWeights(c.intensity, 0.0f, weights, ids);
    EXPECT_NEAR(weights[0], c.first, 0.002f) << c.intensity;
    EXPECT_NEAR(weights[1], c.second, 0.002f) << c.intensity;
    EXPECT_EQ(ids[0], 0);
  }
}

}  // namespace
