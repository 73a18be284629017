#pragma once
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
