/*
 * Tests the affine Matrix3 used by the host SDK. Rows 0 to 2 hold the linear part and row 3 holds
 * the translation. Points are row vectors multiplied on the left, so a product applies its left
 * operand first. Each incremental step (Translate, RotateX/Y/Z, Scale) acts after whatever the
 * matrix already does. Inverse returns the identity when the matrix cannot be inverted.
 */
#include "host/sdk/Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2.0f;

// Compares the points within eps and, on failure, prints both points, since Point3 has no printer
// of its own for gtest.
void ExpectNear(const Point3& expected, const Point3& actual, float eps = 1e-5f) {
  EXPECT_TRUE(actual.Equals(expected, eps)) << "expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                            << ") got (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

TEST(Matrix3Test, DefaultIsIdentityAndRowsAreChecked) {
  Matrix3 m;
  EXPECT_EQ(m.GetRow(0), Point3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(m.GetRow(1), Point3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(m.GetRow(2), Point3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(m.GetTrans(), Point3());

  // Row 3 and the translation are the same storage, so a write through either one reads back
  // through the other.
  m.SetRow(3, Point3(7.0f, 8.0f, 9.0f));
  EXPECT_EQ(m.GetTrans(), Point3(7.0f, 8.0f, 9.0f));
  m.SetTrans(Point3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(m.GetRow(3), Point3(1.0f, 2.0f, 3.0f));

  const Matrix3 before = m;
  // Writes to a row outside 0..3 are dropped, and reads from one return the zero point. The matrix
  // stays exactly equal, with tolerance 0.
  m.SetRow(-1, Point3(5.0f, 5.0f, 5.0f));
  m.SetRow(4, Point3(5.0f, 5.0f, 5.0f));
  EXPECT_TRUE(m.Equals(before, 0.0f));
  EXPECT_EQ(m.GetRow(-1), Point3());
  EXPECT_EQ(m.GetRow(4), Point3());

  m.IdentityMatrix();
  EXPECT_TRUE(m.Equals(Matrix3(), 0.0f));
}

TEST(Matrix3Test, RotationsArePositiveRightHanded) {
  struct Case {
    const char* name;
    void (Matrix3::*rotate)(float);
    Point3 in;
    Point3 expected;
  };
  // A positive quarter turn moves each axis toward the next in the cycle X→Y→Z→X, and the axis of
  // rotation is left unchanged.
  const Case cases[] = {
      {"X turns +Y to +Z", &Matrix3::RotateX, {0, 1, 0}, {0, 0, 1}},
      {"X turns +Z to -Y", &Matrix3::RotateX, {0, 0, 1}, {0, -1, 0}},
      {"Y turns +Z to +X", &Matrix3::RotateY, {0, 0, 1}, {1, 0, 0}},
      {"Y turns +X to -Z", &Matrix3::RotateY, {1, 0, 0}, {0, 0, -1}},
      {"Z turns +X to +Y", &Matrix3::RotateZ, {1, 0, 0}, {0, 1, 0}},
      {"Z turns +Y to -X", &Matrix3::RotateZ, {0, 1, 0}, {-1, 0, 0}},
      {"axis is fixed", &Matrix3::RotateZ, {0, 0, 2}, {0, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix3 m;
    (m.*c.rotate)(kQuarterTurn);
    ExpectNear(c.expected, m.PointTransform(c.in));
  }

  Matrix3 m;
  // +Y turned by 30 degrees about X lands at (0, cos 30°, sin 30°) = (0, √3/2, 0.5).
  m.RotateX(std::numbers::pi_v<float> / 6.0f);  // 30 degrees
  ExpectNear(Point3(0.0f, std::sqrt(3.0f) / 2.0f, 0.5f), m.PointTransform(Point3(0.0f, 1.0f, 0.0f)));
}

TEST(Matrix3Test, StepsApplyInCallOrder) {
  // Translate then rotate: the rotation also turns the translation.
  Matrix3 m;
  m.Translate(Point3(1.0f, 2.0f, 3.0f));
  // The existing translation (1,2,3) is turned too, since (x,y)→(-y,x) gives (-2,1,3). The point
  // (1,0,0) turns to (0,1,0), then moves to (-2,2,3).
  m.RotateZ(kQuarterTurn);
  ExpectNear(Point3(-2.0f, 1.0f, 3.0f), m.GetTrans());
  ExpectNear(Point3(-2.0f, 2.0f, 3.0f), m.PointTransform(Point3(1.0f, 0.0f, 0.0f)));

  // Rotate then translate: the translation stays as given.
  Matrix3 n;
  n.RotateZ(kQuarterTurn);
  n.Translate(Point3(1.0f, 2.0f, 3.0f));
  // The point (1,0,0) turns to (0,1,0), then the untouched (1,2,3) is added, giving (1,3,3).
  ExpectNear(Point3(1.0f, 3.0f, 3.0f), n.PointTransform(Point3(1.0f, 0.0f, 0.0f)));

  Matrix3 scaleFirst;
  scaleFirst.Scale(Point3(2.0f, 3.0f, 4.0f));
  scaleFirst.Translate(Point3(1.0f, 1.0f, 1.0f));
  // (1,1,1) is scaled to (2,3,4), then shifted by (1,1,1) to (3,4,5).
  EXPECT_EQ(scaleFirst.PointTransform(Point3(1.0f, 1.0f, 1.0f)), Point3(3.0f, 4.0f, 5.0f));

  Matrix3 translateFirst;
  translateFirst.Translate(Point3(1.0f, 1.0f, 1.0f));
  translateFirst.Scale(Point3(2.0f, 3.0f, 4.0f));
  // Scaling afterward also scales the translation: (1,1,1) becomes (2,3,4), and the point (2,2,2)
  // becomes (4,6,8).
  EXPECT_EQ(translateFirst.GetTrans(), Point3(2.0f, 3.0f, 4.0f));
  EXPECT_EQ(translateFirst.PointTransform(Point3(1.0f, 1.0f, 1.0f)), Point3(4.0f, 6.0f, 8.0f));
}

TEST(Matrix3Test, ProductTransformsByLeftOperandFirst) {
  Matrix3 a;
  a.Translate(Point3(1.0f, 0.0f, 0.0f));
  Matrix3 b;
  b.RotateZ(kQuarterTurn);

  const Point3 origin;
  // a*b moves the origin to (1,0,0) and then turns it to (0,1,0). b*a turns the origin, which
  // stays put, and then moves it to (1,0,0).
  ExpectNear(Point3(0.0f, 1.0f, 0.0f), (a * b).PointTransform(origin));
  ExpectNear(Point3(1.0f, 0.0f, 0.0f), (b * a).PointTransform(origin));

  // A product of general matrices agrees with transforming in two steps.
  const Matrix3 c(Point3(1, 2, 0), Point3(0, 1, 3), Point3(2, 0, 1), Point3(4, 5, 6));
  const Matrix3 d(Point3(0, 1, 1), Point3(1, 0, 2), Point3(3, 1, 0), Point3(-1, 2, -3));
  const Point3 p(1.0f, -2.0f, 0.5f);
  // p*c = 1*(1,2,0) - 2*(0,1,3) + 0.5*(2,0,1) + (4,5,6) = (6, 5, 0.5);
  // then *d = 6*(0,1,1) + 5*(1,0,2) + 0.5*(3,1,0) + (-1,2,-3) = (5.5, 8.5, 13).
  EXPECT_EQ(c.PointTransform(p), Point3(6.0f, 5.0f, 0.5f));
  EXPECT_EQ((c * d).PointTransform(p), Point3(5.5f, 8.5f, 13.0f));
  // p * M is the same transform as M.PointTransform(p).
  EXPECT_EQ(p * (c * d), Point3(5.5f, 8.5f, 13.0f));

  Matrix3 e = c;
  e *= d;
  EXPECT_TRUE(e.Equals(c * d, 0.0f));
}

TEST(Matrix3Test, VectorTransformIgnoresTranslation) {
  // The vector (1,1,1) picks up the sum of rows 0 to 2, (2,-1,3). The point also adds row 3,
  // giving (12,19,33).
  const Matrix3 m(Point3(2, 0, 0), Point3(0, 0, 3), Point3(0, -1, 0), Point3(10, 20, 30));
  EXPECT_EQ(m.VectorTransform(Point3(1.0f, 1.0f, 1.0f)), Point3(2.0f, -1.0f, 3.0f));
  EXPECT_EQ(m.PointTransform(Point3(1.0f, 1.0f, 1.0f)), Point3(12.0f, 19.0f, 33.0f));
  EXPECT_EQ(m.VectorTransform(Point3()), Point3());
}

TEST(Matrix3Test, InverseOfScaleAndTranslationByHand) {
  Matrix3 m;
  m.Scale(Point3(2.0f, 4.0f, 8.0f));
  // The forward map is q = p·(2,4,8) + (2,4,8), so the inverse is p = q/(2,4,8) - (1,1,1).
  m.Translate(Point3(2.0f, 4.0f, 8.0f));
  const Matrix3 expected(Point3(0.5f, 0, 0), Point3(0, 0.25f, 0), Point3(0, 0, 0.125f), Point3(-1, -1, -1));
  EXPECT_TRUE(Inverse(m).Equals(expected, 1e-7f));
}

TEST(Matrix3Test, InverseRoundTripsAGeneralAffineMatrix) {
  Matrix3 m;
  m.Scale(Point3(2.0f, 0.5f, -3.0f));
  m.RotateX(0.3f);
  m.RotateY(-1.1f);
  m.RotateZ(2.0f);
  m.Translate(Point3(4.0f, -7.0f, 0.25f));
  // With the shear, the inverse can't be a transpose of the rotation combined with reciprocal
  // scales, so the general inversion is exercised.
  m.SetRow(1, m.GetRow(1) + m.GetRow(0) * 0.7f);  // add a shear so the 3x3 part is not orthogonal

  const Matrix3 inv = Inverse(m);
  EXPECT_TRUE((m * inv).Equals(Matrix3(), 1e-5f));
  EXPECT_TRUE((inv * m).Equals(Matrix3(), 1e-5f));
  const Point3 p(1.5f, -2.0f, 3.25f);
  ExpectNear(p, inv.PointTransform(m.PointTransform(p)));
  // Inverting twice compounds rounding, so this check uses a looser tolerance than the products
  // above.
  EXPECT_TRUE(Inverse(inv).Equals(m, 1e-4f));
}

TEST(Matrix3Test, SingularMatrixInvertsToIdentity) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Matrix3 m;
  };
  // Rows 0 to 2 are linearly dependent here: row 2 equals row 0 plus row 1.
  const Case cases[] = {
      {"zero row", Matrix3(Point3(1, 2, 3), Point3(0, 0, 0), Point3(0, 0, 1), Point3(5, 5, 5))},
      {"dependent rows", Matrix3(Point3(1, 2, 3), Point3(4, 5, 6), Point3(5, 7, 9), Point3(1, 0, 0))},
      {"flattened by scale",
       [] {
         Matrix3 m;
         // A zero scale flattens Y, which leaves the linear part singular.
         m.Scale(Point3(1.0f, 0.0f, 1.0f));
         return m;
       }()},
      {"NaN element", Matrix3(Point3(nan, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Inverse(c.m).Equals(Matrix3(), 0.0f));
  }
}

}  // namespace
