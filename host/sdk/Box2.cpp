/*
 * Grows boxes by points or boxes, treating an empty box as nothing, so the first point added seeds
 * it.
 */
#include "host/sdk/Box2.h"

#include <algorithm>
#include <utility>

void Box2::Rectify() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

Box2& Box2::operator+=(const IPoint2& p) {
  // Without this the default edges (0, 0, -1, -1) would stretch, and adding (5, 5) would give (0,
  // 0)-(5, 5).
  if (IsEmpty()) {
    *this = Box2(p, p);
  } else {
    left = std::min(left, p.x);
    top = std::min(top, p.y);
    right = std::max(right, p.x);
    bottom = std::max(bottom, p.y);
  }
  return *this;
}

FBox2& FBox2::operator+=(const Point2& p) {
  if (IsEmpty()) {
    pmin = pmax = p;
  } else {
    pmin = Point2(std::min(pmin.x, p.x), std::min(pmin.y, p.y));
    pmax = Point2(std::max(pmax.x, p.x), std::max(pmax.y, p.y));
  }
  return *this;
}

FBox2& FBox2::operator+=(const FBox2& b) {
  if (b.IsEmpty()) return *this;
  *this += b.pmin;
  return *this += b.pmax;
}
