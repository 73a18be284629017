/*
 * Checks Box2, an integer box given by two corners, as the tests see it. A default or cleared box
 * is empty and holds no point, and a box with reversed edges is empty until Rectify sorts them.
 * Contains counts all four edges as inside, and adding points grows the box to take them in.
 */
#include "host/sdk/Box2.h"

#include <gtest/gtest.h>

namespace {

TEST(Box2Test, DefaultAndClearedBoxesAreEmptyAndContainNothing) {
  Box2 b;
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_FALSE(b.Contains(IPoint2(0, 0)));
  EXPECT_FALSE(b.Contains(IPoint2(0, -1)));

  b = Box2(1, 2, 3, 4);
  EXPECT_FALSE(b.IsEmpty());
  b.SetEmpty();
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_FALSE(b.Contains(IPoint2(2, 3)));

  EXPECT_TRUE(Box2(5, 0, 4, 9).IsEmpty());  // reversed horizontally
  EXPECT_TRUE(Box2(0, 5, 9, 4).IsEmpty());  // reversed vertically
}

TEST(Box2Test, ContainsIncludesAllFourEdges) {
  const Box2 b(IPoint2(10, 20), IPoint2(13, 24));
  // Width and Height are differences of edges, not counts of the points inside: 13 - 10 = 3,
  // though x from 10 to 13 covers four columns.
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Height(), 4);
  struct Case {
    IPoint2 p;
    bool inside;
  };
  const Case cases[] = {
      {{10, 20}, true}, {{13, 20}, true},  {{10, 24}, true},  {{13, 24}, true},  {{11, 22}, true},
      {{9, 22}, false}, {{14, 22}, false}, {{11, 19}, false}, {{11, 25}, false}, {{14, 25}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(b.Contains(c.p), c.inside) << "(" << c.p.x << ", " << c.p.y << ")";
  }

  // A box whose corners meet is not empty: it holds its one point yet has width 0, so emptiness
  // differs from zero width.
  const Box2 pixel(7, 7, 7, 7);
  EXPECT_FALSE(pixel.IsEmpty());
  EXPECT_TRUE(pixel.Contains(IPoint2(7, 7)));
  EXPECT_EQ(pixel.Width(), 0);
}

TEST(Box2Test, RectifyOrdersTheEdges) {
  Box2 b(5, 8, 1, 2);
  b.Rectify();
  EXPECT_EQ(b, Box2(1, 2, 5, 8));
  EXPECT_TRUE(b.Contains(IPoint2(5, 8)));

  // Only the vertical edges are reversed here, so Rectify must order one axis without disturbing
  // the other.
  Box2 half(1, 8, 5, 2);
  half.Rectify();
  EXPECT_EQ(half, Box2(1, 2, 5, 8));
}

TEST(Box2Test, AddingPointsGrowsTheBox) {
  Box2 b;
  // Adding to an empty box gives a box of just that point, not one stretched to the origin.
  b += IPoint2(4, 6);
  EXPECT_EQ(b, Box2(4, 6, 4, 6));

  b += IPoint2(1, 9);
  EXPECT_EQ(b, Box2(1, 6, 4, 9));
  b += IPoint2(8, -2);
  EXPECT_EQ(b, Box2(1, -2, 8, 9));
  b += IPoint2(3, 3);  // already inside
  EXPECT_EQ(b, Box2(1, -2, 8, 9));
}

}  // namespace
