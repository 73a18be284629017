// The options of one line-pipeline call: defaults, plain copies, and the kind and line-set filters as drawing reads
// them.

#include <gtest/gtest.h>

#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineVectorSink.h"

namespace {

// Checks that a default LineRenderOptions filters nothing and leaves scale, alpha and the pointer
// fields neutral, and that a copy keeps the sink and clip-plane pointers as the same addresses. It
// also checks the draw-kind and line-set filters as drawing queries them. A draw kind is skipped
// only while the gate in skipDrawKind[0] is set, and SetSkipDrawKind keeps that gate in step with
// kinds 1 to 10. Line-set IDs outside the table count as its nearest entry.
TEST(LineRenderOptionsTest, DefaultsChangeNothingAndCopiesBorrowTheirPointers) {
  const LineRenderOptions o;
  EXPECT_EQ(o.excludedInstance, -1);
  EXPECT_EQ(o.sizeScale, 1.0f);
  EXPECT_EQ(o.blendAlpha, 1.0f);
  EXPECT_EQ(o.vectorSink, nullptr);
  EXPECT_EQ(o.clipPlanes, nullptr);
  // Every bit pattern below 0x800, so bits 0 to 10 in all combinations, is tried, so no mix of
  // kinds is skipped by a default.
  for (unsigned bits = 0; bits < 0x800; ++bits) ASSERT_FALSE(o.SkipsDrawKinds(bits)) << bits;
  for (int id = 1; id <= 8; ++id) EXPECT_FALSE(o.SkipsLinesetID(id)) << id;

  LineVectorSink sink;
  const Point4 planes[2] = {{0, 0, 1, 0}, {1, 0, 0, 5}};
  LineRenderOptions a;
  a.vectorSink = &sink;
  a.clipPlanes = planes;
  a.clipPlaneCount = 2;
  a.SetSkipDrawKind(3, true);
  // The copy is checked by address only: b must point at the same sink and plane array, both of
  // which live in this scope.
  LineRenderOptions b = a;
  EXPECT_EQ(b.vectorSink, &sink);
  EXPECT_EQ(b.clipPlanes, planes);
  EXPECT_TRUE(b.SkipsDrawKinds(1u << 3));
}

TEST(LineRenderOptionsTest, DrawKindsAreSkippedOnlyThroughTheGate) {
  LineRenderOptions o;
  o.skipDrawKind[2] = 1;  // set without the gate: filters nothing
  EXPECT_FALSE(o.SkipsDrawKinds(1u << 2));

  o = LineRenderOptions();
  o.SetSkipDrawKind(2, true);
  o.SetSkipDrawKind(4, true);
  EXPECT_EQ(o.skipDrawKind[0], 1);
  struct Case {
    unsigned bits;
    bool skipped;
  };
  const Case cases[] = {
      {1u << 2, true},                // object
      {1u << 4, true},                // smoothing
      {(1u << 1) | (1u << 2), true},  // an outline that is also an object line
      {1u << 1, false},               // outline only
      {0x4000 | 0x8000, false},       // continuation bits alone
  };
  // One skipped bit is enough to skip a mixed pattern, as the outline-plus-object case shows,
  // while bits outside 1 to 10 never match.
  for (const Case& c : cases) EXPECT_EQ(o.SkipsDrawKinds(c.bits), c.skipped) << c.bits;

  o.SetSkipDrawKind(2, false);
  o.SetSkipDrawKind(4, false);
  EXPECT_EQ(o.skipDrawKind[0], 0) << "the gate follows the kinds";
  o.SetSkipDrawKind(11, true);
  o.SetSkipDrawKind(0, true);
  EXPECT_EQ(o.skipDrawKind[0], 0) << "only kinds 1 to 10 are kinds";
}

TEST(LineRenderOptionsTest, LineSetIdsOutsideTheTableCountAsTheNearestOne) {
  LineRenderOptions o;
  // Entry 2 is matched by ID 3 and not by ID 2, so IDs index the table from 1.
  o.skipLinesetID[2] = 1;
  EXPECT_TRUE(o.SkipsLinesetID(3));
  EXPECT_FALSE(o.SkipsLinesetID(2));
  // With entries 0 and 7 set, IDs 0 and -4 fall to entry 0 and ID 12 to entry 7, the last of the
  // eight entries that IDs 1 to 8 reach.
  o.skipLinesetID[0] = 1;
  o.skipLinesetID[7] = 1;
  EXPECT_TRUE(o.SkipsLinesetID(0));
  EXPECT_TRUE(o.SkipsLinesetID(-4));
  EXPECT_TRUE(o.SkipsLinesetID(12));
}

}  // namespace
