// Object edges record the map coordinates of each run's two ends when the instance's brushes have maps: the run's
// uvwIndex names a record whose values are the map coordinates of the run's ends on its face.

#include <gtest/gtest.h>

#include "lines/Kvo3Brush.h"
#include "lines/engine/UVWInstance.h"
#include "tests/lines/engine/ObjectEdgesFixture.h"

namespace {

using scenetest::At;

using edgetest::Channel1Map;

class ObjectEdgesUVWTest : public edgetest::ObjectEdgesFixture {};

TEST_F(ObjectEdgesUVWTest, OutlineRunsRecordTheMapCoordinatesOfTheirEnds) {
  ASSERT_TRUE(frame.Perspective(200, 200, 45.0f));
  frame.Add(edgetest::MappedQuad(-5.0f, -5.0f, 5.0f, 5.0f), At(0.0f, 0.0f, -40.0f));
  for (bool maps : {false, true}) {
    SCOPED_TRACE(maps ? "colour map" : "no map");
    Kvo3Lineset* set = SetOf({0});
    if (maps) set->GetBrush(0, 0)->SetSubTexmap(1, new Channel1Map);
    const std::vector<edgetest::Seg> segs = Extract(NewLine({set}));
    ASSERT_FALSE(segs.empty());
    UVWInstance* uvw = renderer.GetUVWInstance(0);
    ASSERT_NE(uvw, nullptr);
    EXPECT_EQ(uvw->HasStore(), maps);
    RenderInstance& inst = *frame.instances[0];
    for (const edgetest::Seg& s : segs) {
      if (!maps) {
        EXPECT_EQ(s.s.uvwIndex, -1);
        continue;
      }
      const Point3* rec = uvw->Record(s.s.uvwIndex);
      ASSERT_NE(rec, nullptr);
      const Point3 start = inst.camToObj.PointTransform(TheLineScene().Unproject(s.s.start, s.s.startDepth));
      const Point3 end = inst.camToObj.PointTransform(TheLineScene().Unproject(s.s.end, s.s.endDepth));
      // Slot 0 is channel 1, slot 1 the normal (the quad faces the camera).
      EXPECT_NEAR(rec[0].x, start.x * 0.1f, 1e-3f);
      EXPECT_NEAR(rec[0].y, start.y * 0.1f, 1e-3f);
      EXPECT_NEAR(rec[2].x, end.x * 0.1f, 1e-3f);
      EXPECT_NEAR(rec[2].y, end.y * 0.1f, 1e-3f);
      EXPECT_NEAR(rec[1].z, 1.0f, 1e-4f);
    }
  }
}

}  // namespace
