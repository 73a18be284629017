#include "host/sdk/Point.h"

#include <algorithm>
#include <cmath>

namespace {

// Dividing by the largest component first keeps the squared length inside float range, so vectors near the
// underflow or overflow limits normalise instead of collapsing to zero or infinity.
template <typename P>
P NormalizeScaled(const P& p, float largest) {
  if (largest == 0.0f) return P();
  const P q = p / largest;
  return q / std::sqrt(DotProd(q, q));
}

}  // namespace

bool Point2::Equals(const Point2& p, float eps) const {
  return std::fabs(x - p.x) <= eps && std::fabs(y - p.y) <= eps;
}

bool Point3::Equals(const Point3& p, float eps) const {
  return std::fabs(x - p.x) <= eps && std::fabs(y - p.y) <= eps && std::fabs(z - p.z) <= eps;
}

Point3 CrossProd(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(const Point2& p) {
  return std::sqrt(LengthSquared(p));
}
float Length(const Point3& p) {
  return std::sqrt(LengthSquared(p));
}
float Length(const Point4& p) {
  return std::sqrt(LengthSquared(p));
}

Point2 Normalize(const Point2& p) {
  return NormalizeScaled(p, std::max(std::fabs(p.x), std::fabs(p.y)));
}

Point3 Normalize(const Point3& p) {
  return NormalizeScaled(p, std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}));
}

Point4 Normalize(const Point4& p) {
  return NormalizeScaled(p, std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z), std::fabs(p.w)}));
}
