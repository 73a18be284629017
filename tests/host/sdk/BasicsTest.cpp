/*
 * Checks the SDK's basic value types through their public calls: interval intersection, emptiness
 * and membership, the global ticks-per-frame pair, the bounds-checked Tab container and CStr
 * formatting. The frame-rate test changes process-wide state and sets 30 again at its end, so
 * tests that run after it see the rate it found.
 */
#include <gtest/gtest.h>

#include "host/sdk/CStr.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Tab.h"

namespace {

TEST(IntervalTest, IntersectionContainmentAndEmptiness) {
  struct Case {
    Interval a, b, expected;
  };
  // Each case is checked in both orders, so every row also asserts that & is symmetric; [0,10] &
  // [10,20] shares only tick 10 and gives [10,10], not NEVER.
  const Case cases[] = {
      {FOREVER, Interval(0, 10), Interval(0, 10)},
      {Interval(0, 10), Interval(5, 20), Interval(5, 10)},
      {Interval(0, 10), Interval(10, 20), Interval(10, 10)},
      {Interval(0, 10), Interval(11, 20), NEVER},
      {NEVER, FOREVER, NEVER},
      {Interval(), Interval(0, 0), NEVER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.a.Start() << "," << c.a.End() << "] & [" << c.b.Start() << ","
                                    << c.b.End() << "]");
    EXPECT_TRUE((c.a & c.b) == c.expected);
    EXPECT_TRUE((c.b & c.a) == c.expected);
  }
  EXPECT_TRUE(Interval().Empty());
  EXPECT_TRUE(NEVER.Empty());
  EXPECT_FALSE(NEVER.InInterval(0));
  EXPECT_TRUE(FOREVER.InInterval(TIME_NegInfinity));
  EXPECT_TRUE(FOREVER.InInterval(TIME_PosInfinity));
  EXPECT_TRUE(Interval(0, 10).InInterval(10));
  EXPECT_FALSE(Interval(0, 10).InInterval(11));
  EXPECT_TRUE(Interval(0, 10).InInterval(Interval(2, 3)));
  EXPECT_FALSE(Interval(0, 10).InInterval(Interval(2, 13)));
  // A start after its end is empty, and any empty interval compares equal to NEVER.
  EXPECT_TRUE(Interval(5, 1) == NEVER) << "all empty intervals are equal";
}

TEST(IntervalTest, TicksAndFrameRate) {
  // 4800 ticks a second at 30 frames gives 4800 / 30 = 160 ticks a frame; at 25 frames it is 4800
  // / 25 = 192.
  EXPECT_EQ(TIME_TICKSPERSEC, 4800);
  EXPECT_EQ(GetFrameRate(), 30);
  EXPECT_EQ(GetTicksPerFrame(), 160);
  // A rate that does not divide 4800 is refused, and the old rate of 30 stays in force.
  SetFrameRate(7);  // does not divide 4800
  EXPECT_EQ(GetFrameRate(), 30);
  SetFrameRate(25);
  EXPECT_EQ(GetTicksPerFrame(), 192);
  SetFrameRate(30);
}

TEST(TabTest, InsertDeleteAndCheckedIndices) {
  Tab<int> t;
  const int three[] = {1, 2, 3};
  EXPECT_EQ(t.Append(3, three), 0);
  const int nine = 9;
  EXPECT_EQ(t.Insert(1, 1, &nine), 1);
  EXPECT_EQ(t.Insert(5, 1, &nine), -1) << "past the end";
  EXPECT_EQ(t.Insert(-1, 1, &nine), -1);
  ASSERT_EQ(t.Count(), 4);
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[1], 9);
  EXPECT_EQ(t[3], 3);
  // Delete returns the count left: removing from index 2 with 10 asked for clips to the 2 entries
  // there, leaving 2, and at index 5 nothing is removed, so it is still 2.
  EXPECT_EQ(t.Delete(2, 10), 2) << "clipped to the table";
  EXPECT_EQ(t.Delete(5, 1), 2);
  EXPECT_EQ(t.Addr(2), nullptr);
  EXPECT_EQ(t.Addr(-1), nullptr);
  EXPECT_EQ(t.Find(9), 1);
  // Growing from 2 to 4 zero-fills the new entries; a negative count empties the table.
  t.SetCount(4);
  EXPECT_EQ(t[3], 0) << "new entries are zeroed";
  t.SetCount(-3);
  EXPECT_EQ(t.Count(), 0);
}

TEST(CStrTest, FormatsAndCompares) {
  CStr s;
  EXPECT_TRUE(s.isNull());
  // printf returns the length of the formatted text, 8 for "zone_007".
  EXPECT_EQ(s.printf("%s_%03d", "zone", 7), 8);
  EXPECT_STREQ(s, "zone_007");
  EXPECT_TRUE(CStr(nullptr) == "");
  s.Resize(4);
  EXPECT_STREQ(s, "zone");
}

}  // namespace
