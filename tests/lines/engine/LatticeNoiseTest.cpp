// The lattice noise: its tables and hashes against values worked out by hand from the random step, the corner
// weights of a cell, and the shaping of its random values.

#include "lines/engine/LatticeNoise.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>

namespace {

TEST(LatticeNoiseTest, TablesFollowTheRandomStepFromTheSeed) {
  struct Case {
    std::uint32_t seed;
    std::uint32_t a[3], b[3];
  } cases[] = {
      {0, {7, 14434, 60673}, {49460, 28587, 950}},
      {1234, {52913, 1796, 31547}, {6878, 19789, 21744}},
      // Only the low 16 bits of a seed count.
      {1234 + 65536, {52913, 1796, 31547}, {6878, 19789, 21744}},
  };
  LatticeNoise noise;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    ASSERT_TRUE(noise.Init(c.seed));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(noise.TableA(i), c.a[i]);
      EXPECT_EQ(noise.TableB(i), c.b[i]);
    }
  }
  // A reseed refills the same tables: the same seed gives the same values again.
  ASSERT_TRUE(noise.Init(0));
  const std::uint32_t last = noise.TableB(65535);
  ASSERT_TRUE(noise.Init(99));
  ASSERT_TRUE(noise.Init(0));
  EXPECT_EQ(noise.TableB(65535), last);
}

TEST(LatticeNoiseTest, HashesOfCellsAcrossBlocks) {
  LatticeNoise noise;
  ASSERT_TRUE(noise.Init(0));
  EXPECT_EQ(noise.Hash(0, 0), 2471u);
  EXPECT_EQ(noise.Hash(-1, 0), 14504u);
  EXPECT_EQ(noise.Hash(1, 2), 64195u);
  // Cell 65536 is offset 0 of the next block: it differs from cell 0 only by the block term.
  EXPECT_EQ(noise.Hash(65536, 0), (2471u + 255u) & 0xFFFFu);
  EXPECT_EQ(noise.Hash(0, -65536), (2471u + 127u) & 0xFFFFu);
  EXPECT_EQ(noise.Hash(0, 131072), (2471u + 2u * 19u) & 0xFFFFu);

  noise.SetOrigin(Point2(0.0f, 0.0f));
  EXPECT_EQ(noise.PixelRandom(0, 0), 0.0377044677734375f);
  // The origin moves the lattice: pixel (10, 20) with origin (9.5, 20) lies in cell (0, 0).
  noise.SetOrigin(Point2(9.5f, 20.0f));
  EXPECT_EQ(noise.PixelRandom(10, 20), 2471.0f / 65536.0f);
  EXPECT_EQ(noise.PixelRandom(9, 20), 14504.0f / 65536.0f);
}

TEST(LatticeNoiseTest, PrepareWeighsTheFourCornersOfTheCell) {
  LatticeNoise noise;
  ASSERT_TRUE(noise.Init(0));
  noise.SetOrigin(Point2(100.0f, 50.0f));
  struct Case {
    const char* what;
    Point2 p;
    float cell;
    float w[4];
    std::uint32_t h0;  // hash of corner (i, j)
  } cases[] = {
      {"on a corner", Point2(100.0f, 50.0f), 8.0f, {1, 0, 0, 0}, 2471},
      {"a quarter in", Point2(102.0f, 56.0f), 8.0f, {0.1875f, 0.0625f, 0.5625f, 0.1875f}, 2471},
      {"a cell below 1 counts as 1", Point2(100.5f, 50.0f), 0.25f, {0.5f, 0.5f, 0, 0}, 2471},
      {"left of the origin", Point2(99.0f, 50.0f), 0.0f, {1, 0, 0, 0}, 14504},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    noise.Prepare(c.p, c.cell, 1);
    const LatticeNoise::CornerSet& s = noise.Set(1);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(s.weight[k], c.w[k]) << k;
    EXPECT_EQ(s.hash[0], c.h0);
  }
}

TEST(LatticeNoiseTest, RandomValuesFromTheCornerSets) {
  LatticeNoise noise;
  ASSERT_TRUE(noise.Init(0));
  noise.Prepare(Point2(0.0f, 0.0f), 1.0f, 1);
  noise.Prepare(Point2(0.0f, 0.0f), 1.0f, 2);
  // V1(314) = 0.4688568115, V2(222) = 0.7861785889; d = 0.2550354004 > 0 gives e^2 - 1.
  EXPECT_NEAR(noise.Rand2(314, 222), -0.4450277453f, 1e-6f);
  // Rand1 shapes 2 V1 - 1 = -0.062286377: negative, so 1 - e^2.
  const float e = 1.0f - 0.062286377f;
  EXPECT_NEAR(noise.Rand1(314), 1.0f - e * e, 1e-6f);
  EXPECT_FLOAT_EQ(noise.Rand01(), (noise.Rand2(29318, 814) + 1.0f) * 0.5f);

  // Across a row of points the values stay in (-1, 1), change smoothly, and are the same on every run.
  LatticeNoise again;
  ASSERT_TRUE(again.Init(0));
  float prev = 0.0f;
  for (int i = 0; i <= 400; ++i) {
    const Point2 p(static_cast<float>(i) * 0.25f, 3.0f);
    noise.Prepare(p, 16.0f, 1);
    noise.Prepare(p + Point2(40.0f, 0.0f), 16.0f, 2);
    again.Prepare(p, 16.0f, 1);
    again.Prepare(p + Point2(40.0f, 0.0f), 16.0f, 2);
    const float r = noise.Rand2(898, 32552);
    EXPECT_EQ(r, again.Rand2(898, 32552));
    EXPECT_GT(r, -1.0f);
    EXPECT_LT(r, 1.0f);
    if (i > 0) {
      EXPECT_LT(std::fabs(r - prev), 0.2f) << i;
    }
    prev = r;
  }
}

TEST(LatticeNoiseTest, PointsFarOffScreenStayDefined) {
  LatticeNoise noise;
  ASSERT_TRUE(noise.Init(7));
  for (float x : {1.0e30f, -1.0e30f, std::numeric_limits<float>::quiet_NaN(), INFINITY}) {
    noise.Prepare(Point2(x, x), 1.0f, 1);
    noise.Prepare(Point2(x, 0.0f), 1.0f, 2);
    const float r = noise.Rand2(1, 2);
    EXPECT_TRUE(r >= -1.0f && r <= 1.0f) << x;
  }
}

}  // namespace
