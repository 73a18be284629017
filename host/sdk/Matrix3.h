#pragma once
// The host's affine transform: four rows of three floats. Rows 0..2 hold the rotation and scale, row 3 the
// translation. Points are row vectors multiplied on the left, p' = p * M, so
//   PointTransform(p) = p.x * row0 + p.y * row1 + p.z * row2 + row3,
// and A * B transforms by A first, then by B.
//
// Translate, Scale and RotateX/Y/Z post-multiply (M = M * T): the new step applies after what M already does,
// so it also acts on M's translation. Rotations are right-handed in radians: a positive angle about X turns +Y
// toward +Z, about Y turns +Z toward +X, about Z turns +X toward +Y.

#include "host/sdk/Point.h"

class Matrix3 {
 public:
  Matrix3() { IdentityMatrix(); }
  Matrix3(const Point3& row0, const Point3& row1, const Point3& row2, const Point3& row3)
      : rows_{row0, row1, row2, row3} {}

  void IdentityMatrix();

  // i in 0..3. Out of range, GetRow gives a zero Point3 and SetRow does nothing.
  Point3 GetRow(int i) const;
  void SetRow(int i, const Point3& p);
  Point3 GetTrans() const { return rows_[3]; }
  void SetTrans(const Point3& p) { rows_[3] = p; }

  void Translate(const Point3& p);
  void Scale(const Point3& s);
  void RotateX(float angle);
  void RotateY(float angle);
  void RotateZ(float angle);

  Matrix3 operator*(const Matrix3& b) const;
  Matrix3& operator*=(const Matrix3& b) { return *this = *this * b; }

  Point3 PointTransform(const Point3& p) const;
  Point3 VectorTransform(const Point3& v) const;  // rows 0..2 only: directions ignore translation

  // True when every element differs from other's by at most eps.
  bool Equals(const Matrix3& other, float eps) const;

 private:
  Point3 rows_[4];
};

// General affine inverse, so Inverse(m) * m is the identity. A singular matrix (determinant of its 3x3 part is
// zero, or whose inverse is not finite in float) has no inverse; the identity is returned for it.
Matrix3 Inverse(const Matrix3& m);

// The matrix that takes normals along with m: the inverse transpose of m's 3x3 part (no translation), so a normal
// still points out of the surface whatever m's scale or handedness. The cofactor rows (r1 x r2, r2 x r0, r0 x r1)
// over the determinant, which is returned in *det when det is not null (its sign is m's parity); for a singular m
// the cofactor rows themselves.
Matrix3 NormalTransform(const Matrix3& m, float* det = nullptr);

inline Point3 operator*(const Point3& p, const Matrix3& m) {
  return m.PointTransform(p);
}
