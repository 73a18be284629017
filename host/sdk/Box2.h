#pragma once
// Box2: an integer rectangle in window pixels; FBox2: a floating-point rectangle in screen space.
//
// An integer rectangle in window pixels, laid out like a Windows RECT (left, top, right, bottom).
//
// Unlike a RECT, the box includes its edges: a point with left <= x <= right and top <= y <= bottom is inside, so
// the box (0,0)-(0,0) holds the single pixel (0,0). Width() and Height() are the plain differences right - left
// and bottom - top, as for a RECT; the box therefore spans Width() + 1 pixel columns and Height() + 1 rows.
// A box is empty when left > right or top > bottom; it then contains nothing.

#include "host/sdk/Point.h"

class Box2 {
 public:
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;

  Box2() = default;  // empty
  Box2(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  // a is the top-left corner, b the bottom-right one.
  Box2(const IPoint2& a, const IPoint2& b) : left(a.x), top(a.y), right(b.x), bottom(b.y) {}

  bool IsEmpty() const { return left > right || top > bottom; }
  void SetEmpty() { *this = Box2(); }
  bool Contains(const IPoint2& p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }

  // Swaps the edges where needed so that left <= right and top <= bottom (a box dragged up or left).
  void Rectify();

  // Grows the box to include p; an empty box becomes the single-pixel box at p.
  Box2& operator+=(const IPoint2& p);

  bool operator==(const Box2& b) const = default;
};

// An axis-aligned rectangle of floats (screen bounds of projected geometry). Empty when pmin exceeds pmax in x or
// y; the default box is empty. It includes its edges, so two boxes that only touch overlap.
class FBox2 {
 public:
  Point2 pmin{1.0f, 1.0f};
  Point2 pmax{-1.0f, -1.0f};

  FBox2() = default;  // empty
  FBox2(const Point2& lo, const Point2& hi) : pmin(lo), pmax(hi) {}

  void Init() { *this = FBox2(); }
  bool IsEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y; }
  bool Contains(const Point2& p) const { return p.x >= pmin.x && p.x <= pmax.x && p.y >= pmin.y && p.y <= pmax.y; }
  // False when either box is empty.
  bool Overlaps(const FBox2& b) const {
    return !IsEmpty() && !b.IsEmpty() && pmin.x <= b.pmax.x && b.pmin.x <= pmax.x && pmin.y <= b.pmax.y &&
           b.pmin.y <= pmax.y;
  }

  // Grows the box to hold p (an empty box becomes the point) or b (an empty b changes nothing).
  FBox2& operator+=(const Point2& p);
  FBox2& operator+=(const FBox2& b);

  bool operator==(const FBox2& b) const = default;
};
