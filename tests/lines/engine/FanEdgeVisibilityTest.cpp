// The edges of a fan of triangles turned about one axis, where every spot near the axis lies under most of the fan:
// the sample tests that look at the candidate buckets through the screen index (passing over the buckets out of the
// ray's depth range before their faces are looked at, and, for an object alone in the index, ending the search for
// a face of its own behind the other side of an edge at the first found) give every sample of every edge the answers
// they give when they look at every face of the buckets of a scan, alone and with another object through the fan.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "lines/engine/LineBucketIndex.h"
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

// Samples every edge of every `stride`th face of the fan (object 0) through the index, and through the scan's buckets
// in scan order and in reverse order, and compares the bits.
void ExpectIndexAnswersWhatTheScanAnswers(LineScene& scene, Counts& counts, int stride = 1) {
  const SightRaySetup rays = MakeSightRaySetup(scene);
  const LineSceneObject* fan = scene.GetObject(0);
  const std::span<const Point3> verts = fan->Instance()->CamVerts();
  const Mesh& mesh = *fan->Instance()->mesh;
  BitArray occluded[3], kept[3], outline[3];
  for (int f = 0; f < mesh.getNumFaces(); f += stride) {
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
  // nearer than the back of the fan behind the fan's edges in front of it, and hides those behind it. A fan of
  // hundreds of triangles has blocks of groups, passed over at once where their depths, outline or planes allow; one
  // of thousands has runs of blocks too, over angles narrow enough for bounds on their planes (the edges of every
  // stride-th face are sampled).
  void Check(bool through, int triangles = 160, int stride = 1) {
    ASSERT_TRUE(frame.Perspective(320, 240, 45.0f));
    Matrix3 tm;
    tm.RotateX(0.35f);
    tm.Translate(Point3(0.0f, 0.0f, -90.0f));
    frame.Add(Fan(triangles, 20.0f, 18.0f), tm, new scenetest::TwoSidedMtl);
    if (through) frame.Add(edgetest::Quad(-30.0f, -20.0f, 30.0f, -6.0f), At(0.0f, 0.0f, -90.0f));
    LineScene& scene = TheLineScene();
    ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
    if (triangles >= 512) {
      ASSERT_NE(scene.BucketIndex(), nullptr);
      EXPECT_GT(scene.BucketIndex()->KeptBlocks(), 0u);
      if (triangles >= 2048) {
        EXPECT_GT(scene.BucketIndex()->KeptRuns(), 0u);
      }
    }
    const LineScenePass pass(scene, 0.0f, nullptr);
    for (LineSceneObject& obj : scene.Objects()) ASSERT_TRUE(obj.BuildFaceBuckets() && obj.ComputeFaceNormals());
    Counts counts;
    ExpectIndexAnswersWhatTheScanAnswers(scene, counts, stride);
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

TEST_F(FanEdgeVisibilityTest, AFanOfBlocksOfGroups) {
  Check(true, 512);
}

TEST_F(FanEdgeVisibilityTest, AFanOfRunsOfBlocks) {
  Check(true, 4096, 41);
}

// `count` triangles in the plane y = 0, turned about the y axis, each with a corner near the axis: they all cover the
// spots near it, and each has a normal and first corner of its own, rounded its own way.
Mesh Star(int count, float r) {
  std::vector<Point3> corners;
  for (int i = 0; i < count; ++i) {
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(count);
    const float b = a + 2.2f;
    corners.insert(corners.end(),
                   {Point3(0.3f * std::cos(a + 3.5f), 0.0f, 0.3f * std::sin(a + 3.5f)),
                    Point3(r * std::cos(a), 0.0f, r * std::sin(a)), Point3(r * std::cos(b), 0.0f, r * std::sin(b))});
  }
  return scenetest::Triangles(corners);
}

// `count` triangles parallel to the plane y = 0, `apart` from one another, turned about the y axis; every other one
// wound the other way (its normal the other way).
Mesh Deck(int count, float r, float apart) {
  std::vector<Point3> corners;
  for (int i = 0; i < count; ++i) {
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(count);
    const float y = apart * (static_cast<float>(i) - 0.5f * static_cast<float>(count - 1));
    const Point3 b(0.3f * std::cos(a + 3.5f), y, 0.3f * std::sin(a + 3.5f));
    const Point3 c(r * std::cos(a), y, r * std::sin(a)), d(r * std::cos(a + 2.2f), y, r * std::sin(a + 2.2f));
    if (i % 2)
      corners.insert(corners.end(), {b, d, c});
    else
      corners.insert(corners.end(), {b, c, d});
  }
  return scenetest::Triangles(corners);
}

// Lines through the planes of a group of faces that overlap on screen, from behind to in front of them: the index
// passes over the group by bounds on their planes only where no face of it crosses a sample's ray, as the scan's
// faces answer each sample (samples near a plane, and between planes). A bound short of the planes' spread about the
// group's centre, or of the crossing test's rounding, would pass over faces that the scan finds crossing.
class PlaneBoundsTest : public edgetest::ObjectEdgesFixture {
 protected:
  // A line from (x, y - rise / 2, -12) to (x + 0.3, y + rise / 2, 12) in the faces' frame.
  struct Line {
    float x, y, rise;
  };
  // blocks: the faces are many enough for blocks of groups (runs: and for runs of blocks).
  void Check(const Mesh& faces, std::span<const Line> lines, bool blocks = false, bool runs = false) {
    ASSERT_TRUE(frame.Perspective(320, 240, 45.0f));
    Matrix3 tm;
    tm.RotateX(0.61f);
    tm.RotateY(0.37f);
    tm.Translate(Point3(0.3f, -0.2f, -90.0f));
    frame.Add(Mesh(faces), tm, new scenetest::TwoSidedMtl);
    // One triangle for each line (its first side).
    std::vector<Point3> corners;
    for (const Line& l : lines)
      corners.insert(corners.end(), {Point3(l.x, l.y - 0.5f * l.rise, -12.0f),
                                     Point3(l.x + 0.3f, l.y + 0.5f * l.rise, 12.0f), Point3(l.x, -5.0f, 0.0f)});
    frame.Add(scenetest::Triangles(corners), tm);
    LineScene& scene = TheLineScene();
    ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
    const LineScenePass pass(scene, 0.0f, nullptr);
    for (LineSceneObject& obj : scene.Objects()) ASSERT_TRUE(obj.BuildFaceBuckets() && obj.ComputeFaceNormals());
    const SightRaySetup rays = MakeSightRaySetup(scene);
    const LineSceneObject* edges = scene.GetObject(1);
    const std::span<const Point3> verts = edges->Instance()->CamVerts();
    const Mesh& mesh = *edges->Instance()->mesh;
    int hidden = 0, seen = 0;
    for (int f = 0; f < mesh.getNumFaces(); ++f) {
      const Point3 p = verts[mesh.faces()[f].v[0]], q = verts[mesh.faces()[f].v[1]];
      const Point2 s = scene.Project(p), e = scene.Project(q);
      const EdgeOwners owners{f, -1, edges, edges};
      SegmentCandidates indexed, scanned;
      CollectCandidateBuckets(scene, s, e, indexed, nullptr);
      ASSERT_NE(indexed.index, nullptr);
      scanned.query = indexed.query;
      scene.ScanOverlappingBuckets(scanned.query, scanned.scanned);
      BitArray occluded[2], kept[2];
      const int n = SampleVisibility(scene, rays, s, e, p, q, indexed, occluded[0], kept[0], owners, nullptr, nullptr);
      ASSERT_EQ(n, SampleVisibility(scene, rays, s, e, p, q, scanned, occluded[1], kept[1], owners, nullptr, nullptr));
      for (int i = 0; i < n; ++i) EXPECT_EQ(occluded[0][i], occluded[1][i]) << "line " << f << " sample " << i;
      hidden += occluded[1].NumberSet();
      seen += n - occluded[1].NumberSet();
    }
    // The lines do pass through the planes: both answers occur.
    EXPECT_GT(hidden, 50);
    EXPECT_GT(seen, 50);
    if (blocks) {
      ASSERT_NE(scene.BucketIndex(), nullptr);
      EXPECT_GT(scene.BucketIndex()->KeptBlocks(), 0u);
      if (runs) {
        EXPECT_GT(scene.BucketIndex()->KeptRuns(), 0u);
      }
    }
  }
};

// One plane, lines through it at slants so slight that a few samples of each lie within the crossing test's rounding
// of it, where each face hides them or not by how its own floats round. The lines meet it at y about
// -1.27e-3 + 4e-5 x: the samples are pulled towards the eye (found by trying).
TEST_F(PlaneBoundsTest, SamplesWithinRoundingOfManyFacesPlane) {
  std::vector<Line> lines;
  for (const auto& [x, rise] : {std::pair{-3.0f, 2e-3f},
                                {-2.0f, 1e-3f},
                                {-1.0f, 6e-4f},
                                {0.0f, 4e-4f},
                                {1.0f, 3e-4f},
                                {2.0f, 6e-4f},
                                {3.0f, -6e-4f}})
    lines.push_back(Line{x, -1.27e-3f + 4e-5f * x, rise});
  Check(Star(32, 30.0f), lines);
}

// The same for blocks of groups of such faces, passed over by the bounds of all their planes.
TEST_F(PlaneBoundsTest, SamplesWithinRoundingOfBlocksPlane) {
  std::vector<Line> lines;
  for (const auto& [x, rise] : {std::pair{-3.0f, 2e-3f}, {-1.0f, 6e-4f}, {1.0f, 3e-4f}, {3.0f, -6e-4f}})
    lines.push_back(Line{x, -1.27e-3f + 4e-5f * x, rise});
  Check(Star(512, 30.0f), lines, true);
}

// The same for runs of blocks, passed over by the bounds of the planes of all their faces.
TEST_F(PlaneBoundsTest, SamplesWithinRoundingOfRunsPlane) {
  std::vector<Line> lines;
  for (const auto& [x, rise] : {std::pair{-3.0f, 2e-3f}, {-1.0f, 6e-4f}, {1.0f, 3e-4f}, {3.0f, -6e-4f}})
    lines.push_back(Line{x, -1.27e-3f + 4e-5f * x, rise});
  Check(Star(2048, 30.0f), lines, true, true);
}

// Parallel planes a hundredth apart, wound both ways: lines through all of them, whose samples between the planes lie
// within the group's spread about its centre.
TEST_F(PlaneBoundsTest, SamplesBetweenParallelPlanes) {
  const Line lines[] = {{-3.0f, 0.0f, 0.4f}, {-1.0f, 0.05f, 0.3f}, {1.0f, -0.05f, 0.3f}, {3.0f, 0.0f, -0.4f}};
  Check(Deck(32, 30.0f, 0.01f), lines);
}

// The same through blocks of groups: the planes of a block lie farther apart than a group's, and its bounds hold them.
TEST_F(PlaneBoundsTest, SamplesBetweenParallelPlanesOfBlocks) {
  const Line lines[] = {{-3.0f, 0.0f, 1.6f}, {-1.0f, 0.05f, 1.4f}, {1.0f, -0.05f, 1.4f}, {3.0f, 0.0f, -1.6f}};
  Check(Deck(512, 30.0f, 0.002f), lines, true);
}

// And through runs of blocks, whose planes lie farther apart again.
TEST_F(PlaneBoundsTest, SamplesBetweenParallelPlanesOfRuns) {
  const Line lines[] = {{-3.0f, 0.0f, 1.6f}, {-1.0f, 0.05f, 1.4f}, {1.0f, -0.05f, 1.4f}, {3.0f, 0.0f, -1.6f}};
  Check(Deck(2048, 30.0f, 0.0005f), lines, true, true);
}

// A group of faces over one another is passed over where the point lies outside its outline: bounds, across a few
// directions, on where the point-in-triangle test can take any of its faces. Asked at the fan's corners and along its
// sides (moved by a few float steps either way, where the test answers by rounding), across its base, and anywhere
// over it, the index still gives every face whose polygon holds the point, as the scan's buckets do: an outline that
// left out one face of a group, or took a side's direction the wrong way, would lose the faces under such points. And
// every face it gives as holding the point already (which the tests then take untested) must hold it.
class OutlineTest : public edgetest::ObjectEdgesFixture {
 protected:
  // The fan turned by tilt about x (0: seen from the side, its axis upright; more: from nearer its axis), asked at
  // points about every stride-th face.
  void Check(float tilt, int triangles, int stride = 1) {
    ASSERT_TRUE(frame.Perspective(320, 240, 45.0f));
    Matrix3 tm;
    tm.RotateX(tilt);
    tm.RotateY(0.2f);
    tm.Translate(Point3(1.5f, -0.5f, -90.0f));
    frame.Add(Fan(triangles, 20.0f, 18.0f), tm, new scenetest::TwoSidedMtl);
    LineScene& scene = TheLineScene();
    ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
    const LineBucketIndex* index = scene.BucketIndex();
    ASSERT_NE(index, nullptr);
    // A fan of hundreds of triangles has blocks of groups, passed over where the point lies outside their outline.
    if (triangles >= 512) {
      EXPECT_GT(index->KeptBlocks(), 0u);
      if (triangles >= 2048) {
        EXPECT_GT(index->KeptRuns(), 0u);
      }
    }
    const LineSceneObject& fan = *scene.GetObject(0);
    std::vector<const FaceBucket*> buckets;
    scene.ScanOverlappingBuckets(FBox2(Point2(-1e6f, -1e6f), Point2(1e6f, 1e6f)), buckets);
    // (face, whether its polygon holds m) for each face given.
    auto holding = [&](const FaceBucket& b, std::uint32_t faces, const Point2& m, std::vector<int>& out) {
      for (; faces != 0; faces &= faces - 1) {
        const int f = b.firstFace + std::countr_zero(faces);
        const Point2* p = fan.ClippedPolygons().data() + fan.PolygonStarts()[static_cast<std::size_t>(f)];
        if (PointInTriangle2D(m, p[0], p[1], p[2]) ||
            (ClippedPointCount(fan.FaceFlags()[static_cast<std::size_t>(f)]) == 4 &&
             PointInTriangle2D(m, p[0], p[2], p[3])))
          out.push_back(f);
      }
    };
    std::mt19937 rng(static_cast<unsigned>(triangles));
    std::uniform_real_distribution<float> along(-0.2f, 1.2f), anywhere(0.0f, 1.0f);
    std::vector<int> fast, plain, held;
    long answered = 0, points = 0;
    auto ask = [&](const Point2& m) {
      plain.clear();
      for (const FaceBucket* b : buckets)
        if (b->screenBox.Contains(m)) holding(*b, b->maskingFaces, m, plain);
      fast.clear();
      // The faces said to hold m already are taken without a test of their own: each must be given, and hold it.
      held.clear();
      int saidToHold = 0;
      index->ForEntriesAt(m, [&](const FaceBucket& b, std::uint32_t faces, std::uint32_t inside) {
        if (b.screenBox.Contains(m)) holding(b, faces, m, fast);
        holding(b, inside & faces, m, held);
        saidToHold += std::popcount(inside);
        return false;
      });
      ASSERT_EQ(static_cast<int>(held.size()), saidToHold) << "point (" << m.x << ", " << m.y << ")";
      std::sort(fast.begin(), fast.end());
      std::sort(plain.begin(), plain.end());
      ASSERT_EQ(fast, plain) << "point (" << m.x << ", " << m.y << ")";
      answered += static_cast<long>(plain.size());
      ++points;
    };
    const int faces = fan.Instance()->mesh->getNumFaces();
    for (int f = 0; f < faces; f += stride) {
      const Point2* p = fan.ClippedPolygons().data() + fan.PolygonStarts()[static_cast<std::size_t>(f)];
      for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 6; ++i) {
          Point2 m = i == 0 ? p[k] : p[k] + (p[(k + 1) % 3] - p[k]) * along(rng);
          for (int step = static_cast<int>(rng() % 9) - 4; step != 0; step += step > 0 ? -1 : 1) {
            m.x = std::nextafter(m.x, step > 0 ? INFINITY : -INFINITY);
            m.y = std::nextafter(m.y, rng() % 2 ? INFINITY : -INFINITY);
          }
          ask(m);
          if (HasFatalFailure()) return;
        }
      }
    }
    for (int i = 0; i < 4000 && !HasFatalFailure(); ++i)
      ask(Point2(anywhere(rng) * static_cast<float>(scene.GetWidth()),
                 anywhere(rng) * static_cast<float>(scene.GetHeight())));
    EXPECT_GT(answered, points);  // most points lie under faces
  }
};

TEST_F(OutlineTest, AFanSeenFromAbove) {
  Check(1.2f, 160);
}

TEST_F(OutlineTest, AFanSeenFromALittleAbove) {
  Check(0.35f, 320);
}

TEST_F(OutlineTest, AFanSeenFromTheSide) {
  Check(0.03f, 96);
}

TEST_F(OutlineTest, BlocksOfAFanSeenFromALittleAbove) {
  Check(0.35f, 1024);
}

TEST_F(OutlineTest, RunsOfBlocksOfAFanSeenFromALittleAbove) {
  Check(0.35f, 4096, 7);
}

// One index built over a fan with blocks of groups beside a small fan, built again over the small fan alone (too few
// groups for a block), and cleared: built again, it walks its groups as an index that never had blocks would, and
// gives every face of the small fan that the scan of its buckets gives; cleared, it answers nothing.
TEST_F(OutlineTest, AnIndexClearedAndBuiltAgainWithoutBlocks) {
  ASSERT_TRUE(frame.Perspective(320, 240, 45.0f));
  Matrix3 tm;
  tm.RotateX(0.35f);
  tm.RotateY(0.2f);
  tm.Translate(Point3(1.5f, -0.5f, -90.0f));
  frame.Add(Fan(1024, 20.0f, 18.0f), tm, new scenetest::TwoSidedMtl);
  tm.Translate(Point3(4.0f, 1.0f, 0.0f));
  frame.Add(Fan(64, 20.0f, 18.0f), tm, new scenetest::TwoSidedMtl);
  LineScene& scene = TheLineScene();
  ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
  const std::span<LineSceneObject> objects = scene.Objects();
  ASSERT_EQ(objects.size(), 2u);
  LineBucketIndex index;
  ASSERT_TRUE(index.Build(objects, scene.GetWidth(), scene.GetHeight()));
  EXPECT_GT(index.KeptBlocks(), 0u);
  const LineSceneObject& small = objects[1];
  const Point2* polygons = small.ClippedPolygons().data();
  const std::int32_t* starts = small.PolygonStarts().data();
  const int faces = small.Instance()->mesh->getNumFaces();
  // Points at the small fan's corners, on its sides and anywhere over the image.
  std::vector<Point2> points;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> along(0.0f, 1.0f);
  for (int f = 0; f < faces; ++f) {
    const Point2* p = polygons + starts[f];
    for (int k = 0; k < 3; ++k) points.insert(points.end(), {p[k], p[k] + (p[(k + 1) % 3] - p[k]) * along(rng)});
  }
  for (int i = 0; i < 2000; ++i)
    points.push_back(Point2(along(rng) * static_cast<float>(scene.GetWidth()),
                            along(rng) * static_cast<float>(scene.GetHeight())));

  objects[0].skip = true;
  ASSERT_TRUE(index.Build(objects, scene.GetWidth(), scene.GetHeight()));
  objects[0].skip = false;
  EXPECT_EQ(index.KeptBlocks(), 0u);
  auto holding = [&](const FaceBucket& b, std::uint32_t mask, const Point2& m, std::vector<int>& out) {
    for (; mask != 0; mask &= mask - 1) {
      const int f = b.firstFace + std::countr_zero(mask);
      const Point2* p = polygons + starts[f];
      if (PointInTriangle2D(m, p[0], p[1], p[2])) out.push_back(f);
    }
  };
  std::vector<int> fast, plain;
  long answered = 0;
  for (const Point2& m : points) {
    plain.clear();
    for (const FaceBucket& b : small.Buckets())
      if (b.screenBox.Contains(m)) holding(b, b.maskingFaces, m, plain);
    fast.clear();
    index.ForEntriesAt(m, [&](const FaceBucket& b, std::uint32_t mask) {
      EXPECT_EQ(b.owner, &small);
      if (b.screenBox.Contains(m)) holding(b, mask, m, fast);
      return false;
    });
    std::sort(fast.begin(), fast.end());
    std::sort(plain.begin(), plain.end());
    ASSERT_EQ(fast, plain) << "point (" << m.x << ", " << m.y << ")";
    answered += static_cast<long>(plain.size());
  }
  EXPECT_GT(answered, static_cast<long>(faces));

  index.Clear();
  for (const Point2& m : points) {
    bool visited = false;
    index.ForEntriesAt(m, [&](const FaceBucket&, std::uint32_t) { return visited = true; });
    ASSERT_FALSE(visited) << "point (" << m.x << ", " << m.y << ")";
  }
}

}  // namespace

// The plane bounds against the crossing test itself (DotProd of the normal with the ray's two points and with the
// first corner, compared exactly), for one face and points within a few float steps of its plane, where that test
// answers by rounding: a group is passed over only where the test takes none of its faces, and is passed over once a
// point lies clear of the plane by some thousandths of a percent of its magnitudes.
TEST(PlanesMissRayTest, PassesOverNoFaceTheCrossingTestTakesAndFacesClearOfIt) {
  std::mt19937 rng(14);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  auto random = [&](float size) { return Point3(unit(rng), unit(rng), unit(rng)) * size; };
  int passed = 0, crossing = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const float size = std::ldexp(1.0f, trial % 24 - 8);
    const Point3 n = Normalize(random(1.0f));
    const Point3 v0 = random(size);
    GroupPlanes g;
    g.center = v0;
    g.normal = n;
    g.spread = 0.0f;
    g.offset = 0.0f;
    g.scale = 1.0f + 1e-6f;
    g.reach = Length(v0) * (1.0f + 1e-6f);
    // The eye, and a start far behind it (a view without depth limits).
    const Point3 eye = trial % 2 ? Point3() : random(1.0e30f);
    // A point on the plane, moved off it along the normal by a few float steps of its magnitude (a far one now and
    // then).
    Point3 u = random(2.0f * size);
    u = u - n * DotProd(u, n);
    const Point3 q = v0 + u;
    const float step = std::ldexp(Length(q) + Length(v0), -23);
    const float off = trial % 8 == 7 ? (trial % 16 == 7 ? 1e-3f : -1e-3f) * (Length(q) + Length(v0))
                                     : step * static_cast<float>(trial % 13 - 6);
    const Point3 pa = q + n * off;
    const float ka = DotProd(n, pa), kb = DotProd(n, eye), plane = DotProd(n, v0);
    const bool crosses = (ka > plane && kb < plane) || (ka < plane && kb > plane);
    crossing += crosses;
    if (!PlanesMissRay(g, pa, eye)) {
      // Only a point near the plane, or beyond it from the eye, is left to the faces.
      EXPECT_TRUE(crosses || std::fabs(DotProd(n, pa - v0)) < 1e-5f * (Length(pa) + Length(v0))) << "trial " << trial;
      continue;
    }
    ++passed;
    EXPECT_FALSE(crosses) << "trial " << trial << ": passed over a face the crossing test takes";
  }
  EXPECT_GT(crossing, 400);
  EXPECT_GT(passed, 400);
}

// The same for the bounds of planes about one axis, which bound how far a face's plane strays from the group's by the
// point's distance from the axis and its place along it: faces turned about a random axis by up to `turn`, with
// first corners anywhere in their planes, and points within a few float steps of one face's plane (near the axis
// too, where every plane passes close), or clear of all of them. A group is passed over only where the crossing test
// takes none of its faces; with the axis kept, points near the axis and off the faces' planes are passed over that
// the bounds without it leave to the faces.
TEST(PlanesMissRayTest, PlanesAboutOneAxisPassOverNoFaceTheCrossingTestTakes) {
  std::mt19937 rng(19);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  auto random = [&](float size) { return Point3(unit(rng), unit(rng), unit(rng)) * size; };
  int passed = 0, passedWithoutAxis = 0, crossing = 0, asked = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const float size = std::ldexp(1.0f, trial % 16 - 4);
    const float turn = trial % 3 == 0 ? 0.4f : trial % 3 == 1 ? 0.02f : 1e-4f;
    const Point3 axis = Normalize(random(1.0f));
    const Point3 across = Normalize(CrossProd(axis, random(1.0f)));
    const Point3 centre = random(size);
    // The faces: normal turned about the axis, first corner in the face's plane (which holds the axis); now and then
    // one face alone, whose bounds are its own plane's, left open by the test's rounding alone; or two turned either
    // way by the same angle, the bounds about the axis then as tight as they get for each (points on either plane far
    // across the axis lie within the test's rounding of them).
    const int kFaces = trial % 4 == 0 ? 1 : trial % 4 == 1 ? 2 : 24;
    Point3 normals[24], corners[24];
    for (int k = 0; k < kFaces; ++k) {
      const float a = kFaces == 2 ? (k == 0 ? 0.5f : -0.5f) * turn : turn * unit(rng);
      const Point3 n = Normalize(across * std::cos(a) + CrossProd(axis, across) * std::sin(a));
      normals[k] = k % 2 ? -n : n;
      const Point3 inPlane = CrossProd(n, axis);
      corners[k] = centre + axis * (size * unit(rng)) + inPlane * (size * unit(rng));
    }
    // Bounds as a group keeps them, in double from the floats and rounded up a little.
    double gx = 0.0, gy = 0.0, gz = 0.0, scale = 0.0, reach = 0.0;
    for (int k = 0; k < kFaces; ++k) {
      const double sign = DotProd(normals[k], normals[0]) < 0.0f ? -1.0 : 1.0;
      gx += sign * normals[k].x;
      gy += sign * normals[k].y;
      gz += sign * normals[k].z;
      scale = std::max(scale, double(Length(normals[k])));
      reach = std::max(reach, double(Length(corners[k])));
    }
    const double glen = std::sqrt(gx * gx + gy * gy + gz * gz);
    GroupPlanes g;
    g.normal = Point3(float(gx / glen), float(gy / glen), float(gz / glen));
    g.center = centre;
    double spread = 0.0, offset = 0.0, tilt = 0.0;
    for (int k = 0; k < kFaces; ++k) {
      const double sign = DotProd(normals[k], g.normal) < 0.0f ? -1.0 : 1.0;
      const double dx = sign * normals[k].x - g.normal.x, dy = sign * normals[k].y - g.normal.y,
                   dz = sign * normals[k].z - g.normal.z;
      spread = std::max(spread, std::sqrt(dx * dx + dy * dy + dz * dz));
      offset = std::max(offset, std::fabs(double(normals[k].x) * (double(corners[k].x) - centre.x) +
                                          double(normals[k].y) * (double(corners[k].y) - centre.y) +
                                          double(normals[k].z) * (double(corners[k].z) - centre.z)));
      tilt = std::max(tilt, std::fabs(dx * axis.x + dy * axis.y + dz * axis.z));
    }
    auto up = [](double v) { return float(v * (1.0 + 1e-6) + 1e-30); };
    g.spread = up(spread);
    g.offset = up(offset);
    g.scale = up(scale);
    g.reach = up(reach);
    GroupPlanes plain = g;
    g.axis = axis;
    g.tilt = up(tilt);
    for (int i = 0; i < 40; ++i) {
      // A point near one face's plane (near the axis now and then), moved off it by a few float steps; or anywhere.
      const int k = static_cast<int>(rng() % kFaces);
      const Point3 n = normals[k];
      Point3 q;
      if (i % 4 == 3) {
        q = centre + random(3.0f * size);
      } else {
        const Point3 inPlane = CrossProd(n, axis);
        const float out = i % 4 == 0 ? 1e-3f : 1.0f;
        q = corners[k] + axis * (size * unit(rng)) + inPlane * (out * size * unit(rng));
        q = q - n * (DotProd(n, q - corners[k]) / DotProd(n, n));
        const float step = std::ldexp(Length(q) + Length(corners[k]), -23);
        q = q + n * (step * static_cast<float>(static_cast<int>(rng() % 13) - 6));
      }
      // The start of the ray: a far eye, or one near the group.
      const Point3 eye = i % 2 ? random(1.0e4f * size) : centre + random(4.0f * size);
      bool crosses = false;
      for (int f = 0; f < kFaces; ++f) {
        const float ka = DotProd(normals[f], q), kb = DotProd(normals[f], eye), plane = DotProd(normals[f], corners[f]);
        crosses = crosses || (ka > plane && kb < plane) || (ka < plane && kb > plane);
      }
      ++asked;
      crossing += crosses;
      if (PlanesMissRay(g, q, eye)) {
        ++passed;
        EXPECT_FALSE(crosses) << "trial " << trial << " point " << i << ": passed over a face the crossing test takes";
      }
      passedWithoutAxis += PlanesMissRay(plain, q, eye);
    }
  }
  EXPECT_GT(crossing, asked / 10);
  EXPECT_GT(passed, asked / 10);
  // Near the axis (a tenth of the points) the axis tells what the distance from the centre does not.
  EXPECT_GT(passed, passedWithoutAxis + asked / 200);
}

// A group's noted side of the origin stands for the side test of a ray start at the origin (a perspective view's
// eye, +0 or -0 in each coordinate), and for no other start: for groups about the origin or off it, with and without
// an axis, PlanesMissRay answers the same with the side noted as without it, for points on either side of the planes,
// within their bounds, or at the origin themselves; and the origin itself lies within some groups' bounds and on both
// sides of others.
TEST(PlanesMissRayTest, TheNotedSideOfTheOriginAnswersAsTheSideTestDoes) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  auto random = [&](float size) { return Point3(unit(rng), unit(rng), unit(rng)) * size; };
  int sides[3] = {0, 0, 0}, passed = 0, asked = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const float size = std::ldexp(1.0f, trial % 12 - 4);
    GroupPlanes g;
    g.normal = Normalize(random(1.0f));
    // Planes through the origin (their bounds then hold it), near it, or off it to either side.
    const float off = trial % 3 == 0 ? 0.0f : (trial % 3 == 1 ? 0.01f : 3.0f) * size * unit(rng);
    g.center = g.normal * off + CrossProd(g.normal, random(size));
    g.spread = trial % 4 == 0 ? 0.0f : 1e-3f * std::fabs(unit(rng));
    g.offset = 1e-4f * size * std::fabs(unit(rng));
    g.scale = 1.0f + 1e-6f;
    g.reach = Length(g.center) * (1.0f + 1e-6f) + 2.0f * size;
    if (trial % 2) {
      g.axis = Normalize(CrossProd(g.normal, random(1.0f)));
      g.tilt = 0.1f * g.spread;
    }
    GroupPlanes noted = g;
    NoteOriginSide(noted);
    ASSERT_NE(noted.originSide, GroupPlanes::kSideUnknown);
    ++sides[noted.originSide + 1];
    const Point3 starts[3] = {Point3(), Point3(-0.0f, 0.0f, -0.0f), g.center + random(size)};
    for (int i = 0; i < 12; ++i) {
      const Point3 start = starts[i % 3];
      // Beyond the planes on one side or the other, within their bounds, or at the origin.
      const float along = i % 4 == 0 ? 0.0f : i % 4 == 1 ? 1e-6f * size : 2.0f * size * unit(rng);
      const Point3 pa = i == 11 ? Point3() : g.center + CrossProd(g.normal, random(size)) + g.normal * along;
      const bool missed = PlanesMissRay(g, pa, start);
      ASSERT_EQ(PlanesMissRay(noted, pa, start), missed) << "trial " << trial << " point " << i;
      ++asked;
      passed += missed;
    }
  }
  EXPECT_GT(sides[0], 50);
  EXPECT_GT(sides[1], 50);
  EXPECT_GT(sides[2], 50);
  EXPECT_GT(passed, asked / 10);
  EXPECT_LT(passed, asked * 9 / 10);
}
