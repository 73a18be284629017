#pragma once
// An axis-aligned box in 3-D, given by its two extreme corners. Bounds of meshes, faces and instances.
//
// A box is empty when any component of pmin exceeds that of pmax; the default box is empty and contains nothing.
// Growing an empty box by a point makes the box that holds just that point. Boxes include their faces, so a point
// on a face is inside and two boxes that only touch intersect.

#include "host/sdk/Matrix3.h"
#include "host/sdk/Point.h"

class Box3 {
 public:
  Point3 pmin{1.0f, 1.0f, 1.0f};
  Point3 pmax{-1.0f, -1.0f, -1.0f};

  Box3() = default;  // empty
  Box3(const Point3& lo, const Point3& hi) : pmin(lo), pmax(hi) {}

  void Init() { *this = Box3(); }
  bool IsEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z; }

  Box3& operator+=(const Point3& p);
  Box3& operator+=(const Box3& b);  // an empty b changes nothing

  bool Contains(const Point3& p) const;
  bool Intersects(const Box3& b) const;  // false when either box is empty

  // Centre and extent (pmax - pmin); both are meaningless for an empty box.
  Point3 Center() const { return (pmin + pmax) * 0.5f; }
  Point3 Width() const { return pmax - pmin; }
  // Corner i (0..7): bit 0 picks pmax.x, bit 1 pmax.y, bit 2 pmax.z. i outside 0..7 uses its low three bits.
  Point3 Corner(int i) const;

  bool operator==(const Box3& b) const = default;
};

// The box that holds the eight transformed corners of b (empty stays empty).
Box3 TransformBox(const Box3& b, const Matrix3& m);
