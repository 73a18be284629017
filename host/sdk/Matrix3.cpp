/*
 * Implements the row-vector affine transform: a point is p.x * row0 + p.y * row1 + p.z * row2 +
 * row3, and a direction skips row3. operator* composes by pushing each of this matrix's rows
 * through b, so every edit that post-multiplies (the rotations) applies after the transform the
 * matrix already holds. Inverse inverts the 3x3 part by cofactors in double and then solves for
 * the translation. NormalTransform reuses the cofactor rows, divided by the determinant.
 */
#include "host/sdk/Matrix3.h"

#include <cmath>

void Matrix3::IdentityMatrix() {
  rows_[0] = {1.0f, 0.0f, 0.0f};
  rows_[1] = {0.0f, 1.0f, 0.0f};
  rows_[2] = {0.0f, 0.0f, 1.0f};
  rows_[3] = {0.0f, 0.0f, 0.0f};
}

Point3 Matrix3::GetRow(int i) const {
  return i >= 0 && i < 4 ? rows_[i] : Point3();
}

void Matrix3::SetRow(int i, const Point3& p) {
  if (i >= 0 && i < 4) rows_[i] = p;
}

void Matrix3::Translate(const Point3& p) {
  rows_[3] += p;
}

void Matrix3::Scale(const Point3& s) {
  // Every row is scaled, row 3 included, which is M * diag(s): a translation of (2, 0, 0) scaled
  // by (3, 1, 1) becomes (6, 0, 0).
  for (Point3& r : rows_) r = {r.x * s.x, r.y * s.y, r.z * s.z};
}

void Matrix3::RotateX(float angle) {
  // Row 1 of the step is (0, c, s), so at angle pi/2 the point (0, 1, 0) maps to (0, 0, 1): +Y
  // turns toward +Z.
  const float c = std::cos(angle), s = std::sin(angle);
  *this *= Matrix3({1.0f, 0.0f, 0.0f}, {0.0f, c, s}, {0.0f, -s, c}, {});
}

void Matrix3::RotateY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *this *= Matrix3({c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}, {});
}

void Matrix3::RotateZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *this *= Matrix3({c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}, {});
}

Matrix3 Matrix3::operator*(const Matrix3& b) const {
  // Row i of A * B is row i of A carried through B. Rows 0..2 are directions and ignore B's
  // translation. Row 3 is a point and picks it up.
  return {b.VectorTransform(rows_[0]), b.VectorTransform(rows_[1]), b.VectorTransform(rows_[2]),
          b.PointTransform(rows_[3])};
}

Point3 Matrix3::PointTransform(const Point3& p) const {
  return VectorTransform(p) + rows_[3];
}

Point3 Matrix3::VectorTransform(const Point3& v) const {
  return rows_[0] * v.x + rows_[1] * v.y + rows_[2] * v.z;
}

bool Matrix3::Equals(const Matrix3& other, float eps) const {
  for (int i = 0; i < 4; ++i) {
    if (!rows_[i].Equals(other.rows_[i], eps)) return false;
  }
  return true;
}

Matrix3 Inverse(const Matrix3& m) {
  // Adjugate over determinant, in double so that well-conditioned matrices invert to float precision.
  double a[3][3];
  for (int i = 0; i < 3; ++i) {
    const Point3 r = m.GetRow(i);
    a[i][0] = r.x;
    a[i][1] = r.y;
    a[i][2] = r.z;
  }
  // These are the cofactors of row 0. det is the expansion along that row; for the identity, c00 =
  // 1 and det = 1.
  const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  // Only an exact zero stops here. A determinant so small that the inverse overflows float is
  // caught by the isfinite check below.
  if (det == 0.0) return Matrix3();

  const double k = 1.0 / det;
  // Entry [i][j] is the cofactor of a[j][i] times 1/det (the transposed cofactors), so column 0
  // reuses c00, c01 and c02.
  double inv[3][3] = {
      {c00 * k, (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k, (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k},
      {c01 * k, (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k, (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k},
      {c02 * k, (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k, (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k},
  };

  Matrix3 r;
  for (int i = 0; i < 3; ++i) {
    const Point3 row(static_cast<float>(inv[i][0]), static_cast<float>(inv[i][1]), static_cast<float>(inv[i][2]));
    if (!std::isfinite(row.x) || !std::isfinite(row.y) || !std::isfinite(row.z)) return Matrix3();
    r.SetRow(i, row);
  }
  // The inverse maps p * M back to p, so its translation undoes M's translation seen through the inverse 3x3.
  r.SetTrans(-r.VectorTransform(m.GetTrans()));
  return r;
}

Matrix3 NormalTransform(const Matrix3& m, float* det) {
  const Point3 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2);
  const Point3 c0 = CrossProd(r1, r2), c1 = CrossProd(r2, r0), c2 = CrossProd(r0, r1);
  const float d = DotProd(r0, c0);
  if (det) *det = d;
  // Falls back to 1 when d is zero or 1/d overflows. For a uniform scale of 2, c0 = (4, 0, 0) and
  // d = 8, so row 0 becomes (0.5, 0, 0).
  const float scale = d != 0.0f && std::isfinite(1.0f / d) ? 1.0f / d : 1.0f;
  return Matrix3(c0 * scale, c1 * scale, c2 * scale, Point3());
}
