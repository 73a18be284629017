/*
 * Grows, tests and transforms boxes; each treats an empty box as holding nothing, whichever corner
 * values it carries.
 */
#include "host/sdk/Box3.h"

#include <algorithm>

Box3& Box3::operator+=(const Point3& p) {
  if (IsEmpty()) {
    // Growing from the default corners instead would keep (1, 1, 1) and (-1, -1, -1) in the
    // bounds.
    pmin = pmax = p;
    return *this;
  }
  pmin = Point3(std::min(pmin.x, p.x), std::min(pmin.y, p.y), std::min(pmin.z, p.z));
  pmax = Point3(std::max(pmax.x, p.x), std::max(pmax.y, p.y), std::max(pmax.z, p.z));
  return *this;
}

Box3& Box3::operator+=(const Box3& b) {
  if (b.IsEmpty()) return *this;
  *this += b.pmin;
  return *this += b.pmax;
}

bool Box3::Contains(const Point3& p) const {
  return p.x >= pmin.x && p.x <= pmax.x && p.y >= pmin.y && p.y <= pmax.y && p.z >= pmin.z && p.z <= pmax.z;
}

bool Box3::Intersects(const Box3& b) const {
  if (IsEmpty() || b.IsEmpty()) return false;
  return pmin.x <= b.pmax.x && b.pmin.x <= pmax.x && pmin.y <= b.pmax.y && b.pmin.y <= pmax.y && pmin.z <= b.pmax.z &&
         b.pmin.z <= pmax.z;
}

Point3 Box3::Corner(int i) const {
  // Corner(5) is (pmax.x, pmin.y, pmax.z): bits 0 and 2 are set.
  return Point3(i & 1 ? pmax.x : pmin.x, i & 2 ? pmax.y : pmin.y, i & 4 ? pmax.z : pmin.z);
}

Box3 TransformBox(const Box3& b, const Matrix3& m) {
  Box3 r;
  if (b.IsEmpty()) return r;
  // Under rotation the transformed corners can fall anywhere, so the result is rebuilt from all
  // eight; it may be looser than the rotated box itself.
  for (int i = 0; i < 8; ++i) r += m.PointTransform(b.Corner(i));
  return r;
}
