// The edges of a fan of triangles turned about one axis, where every spot near the axis lies under most of the fan:
// the sample tests that look at the candidate buckets through the screen index (passing over the buckets out of the
// ray's depth range before their faces are looked at, and, for an object alone in the index, ending the search for
// a face of its own behind the other side of an edge at the first found) give every sample of every edge the answers
// they give when they look at every face of the buckets of a scan, alone and with another object through the fan.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "lines/engine/LineScene.h"
#include "lines/engine/LineSceneObject.h"
#include "lines/engine/LineVisibility.h"
#include "tests/lines/engine/ObjectEdgesFixture.h"

namespace {

using scenetest::At;

// `triangles` triangles, each on vertices of its own, turned about the y axis in steps of pi / triangles.
Mesh Fan(int triangles, float r, float h) {
  std::vector<Point3> corners;
  for (int i = 0; i < triangles; ++i) {
    const float a = 0.1f + std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(triangles);
    const float c = r * std::cos(a), s = r * std::sin(a);
    corners.insert(corners.end(), {Point3(-c, -h, -s), Point3(c, -h, s), Point3(0.0f, h, 0.0f)});
  }
  return scenetest::Triangles(corners);
}

struct Counts {
  int samples = 0, hidden = 0, outline = 0;
};

// Samples every edge of the fan (object 0) through the index, and through the scan's buckets in scan order and in
// reverse order, and compares the bits.
void ExpectIndexAnswersWhatTheScanAnswers(LineScene& scene, Counts& counts) {
  const SightRaySetup rays = MakeSightRaySetup(scene);
  const LineSceneObject* fan = scene.GetObject(0);
  const std::span<const Point3> verts = fan->Instance()->CamVerts();
  const Mesh& mesh = *fan->Instance()->mesh;
  BitArray occluded[3], kept[3], outline[3];
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    for (int k = 0; k < 3; ++k) {
      const Point3 p = verts[mesh.faces()[f].v[k]], q = verts[mesh.faces()[f].v[(k + 1) % 3]];
      const Point2 s = scene.Project(p), e = scene.Project(q);
      const float length = Length(e - s);
      if (!(length > 0.0f)) continue;
      OutlineTest test;
      test.offset = Point2(e.y - s.y, s.x - e.x) * (0.01f / length);
      test.ownObject = fan;
      test.sideFlags[0] = test.sideFlags[1] = 1;
      const EdgeOwners owners{f, -1, fan, fan};
      SegmentCandidates indexed, scanned, reversed;
      CollectCandidateBuckets(scene, s, e, indexed, &test.offset);
      ASSERT_NE(indexed.index, nullptr);
      scanned.query = indexed.query;
      scene.ScanOverlappingBuckets(scanned.query, scanned.scanned);
      reversed.query = scanned.query;
      reversed.scanned.assign(scanned.scanned.rbegin(), scanned.scanned.rend());
      int n[3];
      n[0] = SampleVisibility(scene, rays, s, e, p, q, indexed, occluded[0], kept[0], owners, &test, &outline[0]);
      n[1] = SampleVisibility(scene, rays, s, e, p, q, scanned, occluded[1], kept[1], owners, &test, &outline[1]);
      n[2] = SampleVisibility(scene, rays, s, e, p, q, reversed, occluded[2], kept[2], owners, &test, &outline[2]);
      for (int w = 1; w < 3; ++w) {
        ASSERT_EQ(n[0], n[w]);
        ASSERT_EQ(occluded[0], occluded[w]) << "face " << f << " side " << k << " way " << w;
        ASSERT_EQ(kept[0], kept[w]) << "face " << f << " side " << k << " way " << w;
        ASSERT_EQ(outline[0], outline[w]) << "face " << f << " side " << k << " way " << w;
      }
      counts.samples += n[0];
      counts.hidden += occluded[0].NumberSet();
      for (int i = 0; i < n[0]; ++i) counts.outline += !occluded[0][i] && outline[0][i];
    }
  }
}

class FanEdgeVisibilityTest : public edgetest::ObjectEdgesFixture {
 protected:
  // The fan, seen from a little above, and with through a quad across its lower half through its axis, which lies
  // nearer than the back of the fan behind the fan's edges in front of it, and hides those behind it.
  void Check(bool through) {
    ASSERT_TRUE(frame.Perspective(320, 240, 45.0f));
    Matrix3 tm;
    tm.RotateX(0.35f);
    tm.Translate(Point3(0.0f, 0.0f, -90.0f));
    frame.Add(Fan(160, 20.0f, 18.0f), tm, new scenetest::TwoSidedMtl);
    if (through) frame.Add(edgetest::Quad(-30.0f, -20.0f, 30.0f, -6.0f), At(0.0f, 0.0f, -90.0f));
    LineScene& scene = TheLineScene();
    ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
    const LineScenePass pass(scene, 0.0f, nullptr);
    for (LineSceneObject& obj : scene.Objects()) ASSERT_TRUE(obj.BuildFaceBuckets() && obj.ComputeFaceNormals());
    Counts counts;
    ExpectIndexAnswersWhatTheScanAnswers(scene, counts);
    // Both sides of every answer occur: hidden and seen samples, outlines and object lines.
    EXPECT_GT(counts.hidden, counts.samples / 10);
    EXPECT_LT(counts.hidden, counts.samples * 9 / 10);
    EXPECT_GT(counts.outline, 0);
    EXPECT_LT(counts.outline, counts.samples - counts.hidden);
  }
};

TEST_F(FanEdgeVisibilityTest, TheIndexAnswersWhatTheScanAnswersForEverySample) {
  Check(false);
}

TEST_F(FanEdgeVisibilityTest, WithAnotherObjectThroughTheFan) {
  Check(true);
}

}  // namespace
