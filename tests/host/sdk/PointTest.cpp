/*
 * Tests the Point2, Point3, Point4 and IPoint2 value types: arithmetic operators and compound
 * assignment, indexing that clamps indices past either end, dot and cross products and lengths,
 * normalizing of zero, tiny, denormal and huge inputs, and comparison within a tolerance. Cases
 * use exact equality where every value is exactly representable as a float, and ExpectNear where
 * rounding enters.
 */
#include "host/sdk/Point.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Equals only returns a bool, so the message prints both points to show which components differ;
// the default tolerance is 1e-6 per component.
void ExpectNear(const Point3& expected, const Point3& actual, float eps = 1e-6f) {
  EXPECT_TRUE(actual.Equals(expected, eps)) << "expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                            << ") got (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

TEST(PointTest, Point3Arithmetic) {
  const Point3 a(1.0f, 2.0f, 3.0f), b(4.0f, -5.0f, 0.5f);
  EXPECT_EQ(a + b, Point3(5.0f, -3.0f, 3.5f));
  EXPECT_EQ(a - b, Point3(-3.0f, 7.0f, 2.5f));
  EXPECT_EQ(-a, Point3(-1.0f, -2.0f, -3.0f));
  EXPECT_EQ(a * 2.0f, Point3(2.0f, 4.0f, 6.0f));
  EXPECT_EQ(2.0f * a, Point3(2.0f, 4.0f, 6.0f));
  // Exact equality holds here because halving these floats is exact, e.g. 0.5 / 2 gives exactly
  // 0.25.
  EXPECT_EQ(b / 2.0f, Point3(2.0f, -2.5f, 0.25f));

  Point3 c = a;
  c += b;
  EXPECT_EQ(c, a + b);
  c -= b;
  EXPECT_EQ(c, a);
  c *= -1.0f;
  EXPECT_EQ(c, -a);
  EXPECT_NE(a, Point3(1.0f, 2.0f, 3.5f));
}

TEST(PointTest, OtherPointArithmetic) {
  EXPECT_EQ(Point2(1.0f, 2.0f) + Point2(3.0f, 4.0f) * 2.0f, Point2(7.0f, 10.0f));
  EXPECT_EQ(-Point2(1.0f, -2.0f), Point2(-1.0f, 2.0f));
  EXPECT_EQ(Point4(1.0f, 2.0f, 3.0f, 4.0f) - Point4(4.0f, 3.0f, 2.0f, 1.0f), Point4(-3.0f, -1.0f, 1.0f, 3.0f));
  EXPECT_EQ(0.5f * Point4(2.0f, 4.0f, 6.0f, 8.0f), Point4(1.0f, 2.0f, 3.0f, 4.0f));

  IPoint2 p(3, -4);
  p += IPoint2(1, 1);
  EXPECT_EQ(p, IPoint2(4, -3));
  EXPECT_EQ(p * 2, IPoint2(8, -6));
  EXPECT_EQ(2 * p - IPoint2(8, 0), IPoint2(0, -6));
  // Integer division truncates toward zero, so 7 / 2 is 3 and -7 / 2 is -3, not -4.
  EXPECT_EQ(IPoint2(7, -7) / 2, IPoint2(3, -3));
  EXPECT_EQ(-p, IPoint2(-4, 3));
}

TEST(PointTest, IndexReadsAndWritesComponentsAndClampsBadIndices) {
  Point3 p(1.0f, 2.0f, 3.0f);
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[1], 2.0f);
  EXPECT_EQ(p[2], 3.0f);
  p[1] = 9.0f;
  EXPECT_EQ(p, Point3(1.0f, 9.0f, 3.0f));
  // An index below 0 reads the first component and one past the end reads the last: p[-1] gives x
  // and p[3] gives z.
  EXPECT_EQ(p[-1], 1.0f);
  EXPECT_EQ(p[3], 3.0f);

  const Point4 q(1.0f, 2.0f, 3.0f, 4.0f);
  EXPECT_EQ(q[3], 4.0f);
  // Index 7 on a four-component point clamps to w, the last component.
  EXPECT_EQ(q[7], 4.0f);
  IPoint2 ip(5, 6);
  ip[0] = 1;
  EXPECT_EQ(ip, IPoint2(1, 6));
  EXPECT_EQ(Point2(1.0f, 2.0f)[1], 2.0f);
}

TEST(PointTest, DotCrossAndLength) {
  const Point3 a(1.0f, 2.0f, 3.0f), b(4.0f, 5.0f, 6.0f);
  EXPECT_EQ(DotProd(a, b), 32.0f);
  // Traced: (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) gives (-3, 6, -3); swapping the operands flips every
  // sign.
  EXPECT_EQ(CrossProd(a, b), Point3(-3.0f, 6.0f, -3.0f));
  EXPECT_EQ(CrossProd(b, a), Point3(3.0f, -6.0f, 3.0f));

  const Point3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f);
  EXPECT_EQ(CrossProd(x, y), z);
  EXPECT_EQ(CrossProd(y, z), x);
  EXPECT_EQ(CrossProd(z, x), y);

  // 4 + 9 + 36 = 49, whose square root is exactly 7.
  EXPECT_EQ(Length(Point3(2.0f, 3.0f, 6.0f)), 7.0f);
  EXPECT_EQ(LengthSquared(Point3(2.0f, 3.0f, 6.0f)), 49.0f);
  EXPECT_EQ(Length(Point2(3.0f, -4.0f)), 5.0f);
  EXPECT_EQ(DotProd(Point2(1.0f, 2.0f), Point2(3.0f, 4.0f)), 11.0f);
  EXPECT_EQ(Length(Point4(1.0f, -1.0f, 1.0f, -1.0f)), 2.0f);
  EXPECT_EQ(DotProd(Point4(1.0f, 2.0f, 3.0f, 4.0f), Point4(1.0f, 1.0f, 1.0f, 1.0f)), 10.0f);
}

TEST(PointTest, NormalizeGivesUnitVectorsAndKeepsZeroZero) {
  const float r = std::sqrt(0.5f);
  struct Case {
    Point3 in;
    Point3 expected;
  };
  const Case cases[] = {
      {{3.0f, 4.0f, 0.0f}, {0.6f, 0.8f, 0.0f}},
      {{0.0f, 0.0f, -2.0f}, {0.0f, 0.0f, -1.0f}},
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {{1e-30f, 0.0f, -1e-30f}, {r, 0.0f, -r}},    // squared length underflows a float
      {{1e-40f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},  // denormal
      {{3e30f, 4e30f, 0.0f}, {0.6f, 0.8f, 0.0f}},  // squared length overflows a float
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "in (" << c.in.x << ", " << c.in.y << ", " << c.in.z << ")");
    ExpectNear(c.expected, Normalize(c.in));
    // FNormalize must meet every case to the same 1e-6 tolerance as Normalize.
    ExpectNear(c.expected, FNormalize(c.in));
  }

  const Point2 p2 = Normalize(Point2(0.0f, 0.0f));
  // For a zero Point2 only the absence of NaN is checked, not the resulting value.
  EXPECT_FALSE(std::isnan(p2.x) || std::isnan(p2.y));
  EXPECT_TRUE(Normalize(Point2(-5.0f, 0.0f)).Equals(Point2(-1.0f, 0.0f), 1e-6f));
  EXPECT_EQ(Normalize(Point4()), Point4());
  EXPECT_NEAR(Length(Normalize(Point4(1.0f, 2.0f, 3.0f, 4.0f))), 1.0f, 1e-6f);
}

TEST(PointTest, EqualsComparesEachComponentInclusively) {
  const Point3 p(1.0f, 2.0f, 3.0f);
  EXPECT_TRUE(p.Equals(Point3(1.5f, 2.0f, 3.0f), 0.5f));  // |d| == eps counts as equal
  EXPECT_FALSE(p.Equals(Point3(1.5f, 2.0f, 3.0f), 0.25f));
  EXPECT_FALSE(p.Equals(Point3(1.0f, 2.0f, 3.5f), 0.25f));  // only the last component is off
  EXPECT_TRUE(p.Equals(Point3(0.75f, 2.25f, 2.75f), 0.25f));
  EXPECT_TRUE(p.Equals(p, 0.0f));
  // Per component, not by distance: each is within eps though the distance is not.
  EXPECT_TRUE(p.Equals(p + Point3(0.25f, 0.25f, 0.25f), 0.25f));
}

}  // namespace
