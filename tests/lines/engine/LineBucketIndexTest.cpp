// The screen index of the faces of the buckets answers exactly what a scan of every object and every bucket answers
// (the same faces, each once, in an order of its own):
// on random scenes (both projections, objects across the near limit, behind the camera, off the image, skipped,
// slivers and faces seen edge-on) and random query boxes (segments, points, boxes larger than the image, outside it,
// reversed, not numbers), at points on and around the faces' corners and edges, where the point-in-triangle test
// rounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "host/app/HostCore.h"
#include "host/app/MeshGenerators.h"
#include "lines/engine/LineCheckAbort.h"
#include "lines/engine/LineScene.h"
#include "tests/lines/engine/LineSceneFixture.h"

namespace {

using scenetest::Frame;
using scenetest::Triangles;

class Random {
 public:
  explicit Random(unsigned seed) : gen_(seed) {}
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen_); }
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
  bool Chance(float p) { return Uniform(0.0f, 1.0f) < p; }

 private:
  std::mt19937 gen_;
};

Mesh RandomSoup(Random& rnd, float size) {
  std::vector<Point3> corners;
  const int faces = rnd.Int(1, 150);
  for (int f = 0; f < faces; ++f) {
    const Point3 c(rnd.Uniform(-size, size), rnd.Uniform(-size, size), rnd.Uniform(-size, size));
    Point3 v[3];
    for (Point3& p : v) p = c + Point3(rnd.Uniform(-3.0f, 3.0f), rnd.Uniform(-3.0f, 3.0f), rnd.Uniform(-3.0f, 3.0f));
    if (rnd.Chance(0.15f))  // a sliver
      v[2] = v[0] + (v[1] - v[0]) * rnd.Uniform(0.0f, 1.0f) +
             Point3(rnd.Uniform(-0.05f, 0.05f), rnd.Uniform(-0.05f, 0.05f), rnd.Uniform(-0.05f, 0.05f));
    corners.insert(corners.end(), {v[0], v[1], v[2]});
  }
  return Triangles(corners);
}

void BuildRandomScene(Random& rnd, Frame& frame) {
  const int width = rnd.Int(16, 400), height = rnd.Int(16, 300);
  if (rnd.Chance(0.5f)) {
    ASSERT_TRUE(frame.Perspective(width, height, rnd.Uniform(20.0f, 120.0f), rnd.Uniform(0.0f, 2.0f),
                                  rnd.Chance(0.5f) ? 1.0e30f : rnd.Uniform(50.0f, 400.0f)));
  } else {
    ASSERT_TRUE(frame.Parallel(width, height, rnd.Uniform(0.05f, 0.5f), rnd.Uniform(0.0f, 2.0f),
                               rnd.Chance(0.5f) ? 1.0e30f : rnd.Uniform(50.0f, 400.0f)));
  }
  const int objects = rnd.Int(1, 6);
  for (int i = 0; i < objects; ++i) {
    Matrix3 tm;
    tm.RotateX(rnd.Uniform(-3.0f, 3.0f));
    tm.RotateY(rnd.Uniform(-3.0f, 3.0f));
    // Mostly in front; some across the camera's plane, some behind it, some far off to the side.
    tm.Translate(Point3(rnd.Uniform(-60.0f, 60.0f), rnd.Uniform(-60.0f, 60.0f), rnd.Uniform(-250.0f, 20.0f)));
    Mesh mesh;
    if (rnd.Chance(0.3f)) {
      BuildSphereMesh(mesh, rnd.Uniform(2.0f, 30.0f), rnd.Int(6, 40));
    } else {
      mesh = RandomSoup(rnd, rnd.Uniform(2.0f, 40.0f));
    }
    frame.Add(mesh, tm, nullptr, rnd.Chance(0.8f));
  }
}

FBox2 RandomQuery(Random& rnd, int width, int height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  switch (rnd.Int(0, 9)) {
    case 0:  // a box larger than the image
      return FBox2(Point2(-w, -h), Point2(2.0f * w, 2.0f * h));
    case 1: {  // outside the image
      const Point2 p(rnd.Uniform(-3.0f * w, -0.1f * w), rnd.Uniform(-h, 2.0f * h));
      return FBox2(p, p + Point2(rnd.Uniform(0.0f, 30.0f), rnd.Uniform(0.0f, 30.0f)));
    }
    case 2: {  // corners reversed
      const Point2 p(rnd.Uniform(0.0f, w), rnd.Uniform(0.0f, h));
      return FBox2(p, p - Point2(rnd.Uniform(0.0f, 40.0f), rnd.Uniform(0.0f, 40.0f)));
    }
    case 3: {  // not a number in one coordinate
      FBox2 b(Point2(rnd.Uniform(0.0f, w), rnd.Uniform(0.0f, h)), Point2(w, h));
      b.pmax.y = std::numeric_limits<float>::quiet_NaN();
      return b;
    }
    case 4: {  // a point
      const Point2 p(rnd.Uniform(0.0f, w), rnd.Uniform(0.0f, h));
      return FBox2(p, p);
    }
    default: {  // the box of a short screen segment, as the visibility tests ask
      const Point2 a(rnd.Uniform(-10.0f, w + 10.0f), rnd.Uniform(-10.0f, h + 10.0f));
      const Point2 b = a + Point2(rnd.Uniform(-25.0f, 25.0f), rnd.Uniform(-25.0f, 25.0f));
      return FBox2(Point2(std::min(a.x, b.x), std::min(a.y, b.y)), Point2(std::max(a.x, b.x), std::max(a.y, b.y)));
    }
  }
}

// The faces whose polygon holds m among the given ones of bucket: (bucket, face).
void FacesAt(const FaceBucket& b, std::uint32_t faces, const Point2& m, std::vector<std::pair<const FaceBucket*, int>>& out) {
  const LineSceneObject& obj = *b.owner;
  for (int k = 0; k < 32; ++k) {
    if (!((faces >> k) & 1u)) continue;
    const std::size_t f = static_cast<std::size_t>(b.firstFace + k);
    const Point2* p = obj.ClippedPolygons().data() + obj.PolygonStarts()[f];
    if (PointInTriangle2D(m, p[0], p[1], p[2]) ||
        (ClippedPointCount(obj.FaceFlags()[f]) == 4 && PointInTriangle2D(m, p[0], p[2], p[3])))
      out.emplace_back(&b, b.firstFace + k);
  }
}

// The faces the index says hold m already (which the visibility tests then take without testing again) are among
// those it answers, and are triangles that hold m by the test itself.
void ExpectInsideHoldsPoint(const FaceBucket& b, std::uint32_t faces, std::uint32_t inside, const Point2& m) {
  EXPECT_EQ(inside & ~faces, 0u) << "inside is a part of faces";
  const LineSceneObject& obj = *b.owner;
  for (int k = 0; k < 32; ++k) {
    if (!((inside >> k) & 1u)) continue;
    const std::size_t f = static_cast<std::size_t>(b.firstFace + k);
    const Point2* p = obj.ClippedPolygons().data() + obj.PolygonStarts()[f];
    EXPECT_EQ(ClippedPointCount(obj.FaceFlags()[f]), 3) << "face " << f;
    EXPECT_TRUE(PointInTriangle2D(m, p[0], p[1], p[2])) << "face " << f << " at (" << m.x << ", " << m.y << ")";
  }
}

// Points where the answer is hard: the corners of faces, points along their edges, and those nudged by a few units
// of the last place; or anywhere in and around the query.
// The index answers in an order of its own: its answers are compared with the scan's as sets, with no face given
// twice.
std::vector<std::pair<const FaceBucket*, int>> Sorted(std::vector<std::pair<const FaceBucket*, int>> faces) {
  std::sort(faces.begin(), faces.end());
  return faces;
}

Point2 RandomPoint(Random& rnd, LineScene& scene, const FBox2& query) {
  const LineBucketIndex* index = scene.BucketIndex();
  if (index && !index->Buckets().empty() && rnd.Chance(0.7f)) {
    const FaceBucket& b = *index->Buckets()[static_cast<std::size_t>(rnd.Int(0, static_cast<int>(index->Buckets().size()) - 1))];
    const LineSceneObject& obj = *b.owner;
    const std::size_t f = static_cast<std::size_t>(b.firstFace + rnd.Int(0, b.faceCount - 1));
    if (!IsCulledFace(obj.FaceFlags()[f])) {
      const Point2* p = obj.ClippedPolygons().data() + obj.PolygonStarts()[f];
      Point2 m = p[rnd.Int(0, 2)];
      if (rnd.Chance(0.5f)) m = m + (p[rnd.Int(0, 2)] - m) * rnd.Uniform(-0.5f, 1.5f);
      for (int i = rnd.Int(0, 4); i > 0; --i) {
        m.x = std::nextafter(m.x, rnd.Chance(0.5f) ? INFINITY : -INFINITY);
        m.y = std::nextafter(m.y, rnd.Chance(0.5f) ? INFINITY : -INFINITY);
      }
      return m;
    }
  }
  const float lo = std::min(query.pmin.x, query.pmax.x), hi = std::max(query.pmin.x, query.pmax.x);
  const float top = std::min(query.pmin.y, query.pmax.y), bottom = std::max(query.pmin.y, query.pmax.y);
  if (!std::isfinite(hi - lo) || !std::isfinite(bottom - top)) return Point2(rnd.Uniform(-50.0f, 450.0f), rnd.Uniform(-50.0f, 350.0f));
  return Point2(rnd.Uniform(lo - 2.0f, hi + 2.0f), rnd.Uniform(top - 2.0f, bottom + 2.0f));
}

TEST(LineBucketIndex, AnswersWhatTheScanAnswersOnRandomScenes) {
  Random rnd(20240611);
  long answered = 0;
  for (int s = 0; s < 100; ++s) {
    SCOPED_TRACE(s);
    Frame frame;
    BuildRandomScene(rnd, frame);
    LineScene scene;
    ASSERT_TRUE(scene.Setup(frame.Finish(), 0, rnd.Int(0, 1)));
    for (LineSceneObject& obj : scene.Objects()) obj.skip = rnd.Chance(0.2f);
    const LineBucketIndex* index = scene.BucketIndex();
    ASSERT_NE(index, nullptr);
    std::vector<const FaceBucket*> scanned;
    std::vector<std::pair<const FaceBucket*, int>> fast, plain;
    for (int q = 0; q < 60; ++q) {
      const FBox2 query = RandomQuery(rnd, scene.GetWidth(), scene.GetHeight());
      scene.ScanOverlappingBuckets(query, scanned);
      for (int k = 0; k < 20; ++k) {
        const Point2 m = RandomPoint(rnd, scene, query);
        plain.clear();
        for (const FaceBucket* b : scanned)
          if (b->screenBox.Contains(m)) FacesAt(*b, b->maskingFaces, m, plain);
        fast.clear();
        index->ForEntriesAt(m, [&](const FaceBucket& b, std::uint32_t faces, std::uint32_t inside) {
          EXPECT_EQ(faces & ~b.maskingFaces, 0u) << "only faces that may mask";
          ExpectInsideHoldsPoint(b, faces, inside, m);
          if (!b.owner->skip && ScreenBoxesOverlap(query, b.owner->ScreenBox()) && ScreenBoxesOverlap(query, b.screenBox) &&
              b.screenBox.Contains(m))
            FacesAt(b, faces, m, fast);
          return false;
        });
        ASSERT_EQ(Sorted(fast), Sorted(plain))
            << "query " << q << " (" << query.pmin.x << ", " << query.pmin.y << ") - (" << query.pmax.x << ", "
            << query.pmax.y << "), point (" << m.x << ", " << m.y << ")";
        answered += static_cast<long>(plain.size());
      }
    }
  }
  EXPECT_GT(answered, 1000);  // the scenes are not empty
}

// Slivers scattered over the image in no spatial order, so that every bucket spans the image and the faces are
// filed by where the rounded point-in-triangle test may hold: asked along the lines of their sides out to the
// bucket's box, where rounding may take a point far from the face, the index still answers what the scan answers.
TEST(LineBucketIndex, SliversInBucketsThatSpanTheImage) {
  Random rnd(20261214);
  long answered = 0;
  for (int s = 0; s < 20; ++s) {
    SCOPED_TRACE(s);
    Frame frame;
    ASSERT_TRUE(frame.Perspective(rnd.Int(100, 640), rnd.Int(100, 480), 50.0f));
    std::vector<Point3> corners;
    for (int f = 0; f < 400; ++f) {
      const Point3 c(rnd.Uniform(-40.0f, 40.0f), rnd.Uniform(-30.0f, 30.0f), rnd.Uniform(-120.0f, -60.0f));
      const Point3 d = Point3(rnd.Uniform(-1.0f, 1.0f), rnd.Uniform(-1.0f, 1.0f), rnd.Uniform(-1.0f, 1.0f)) *
                       rnd.Uniform(0.05f, 8.0f);
      // Thin to nearly flat across the side; some wider, so that well-shaped faces share the buckets.
      const float thin = rnd.Chance(0.8f) ? std::pow(10.0f, rnd.Uniform(-5.0f, -1.0f)) : rnd.Uniform(0.1f, 1.0f);
      const Point3 across(rnd.Uniform(-1.0f, 1.0f), rnd.Uniform(-1.0f, 1.0f), rnd.Uniform(-1.0f, 1.0f));
      corners.insert(corners.end(), {c, c + d, c + d * rnd.Uniform(0.0f, 1.0f) + across * (thin * Length(d))});
    }
    frame.Add(Triangles(corners), Matrix3(), nullptr, true);
    LineScene scene;
    ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
    const LineBucketIndex* index = scene.BucketIndex();
    ASSERT_NE(index, nullptr);
    ASSERT_FALSE(index->Buckets().empty());
    const FBox2 query(Point2(-1.0e6f, -1.0e6f), Point2(1.0e6f, 1.0e6f));
    std::vector<const FaceBucket*> scanned;
    scene.ScanOverlappingBuckets(query, scanned);
    std::vector<std::pair<const FaceBucket*, int>> fast, plain;
    for (int k = 0; k < 4000; ++k) {
      // A point on the line of a side of a face, anywhere in its bucket's box, nudged by a few units of the last place.
      const FaceBucket& b = *index->Buckets()[static_cast<std::size_t>(rnd.Int(0, static_cast<int>(index->Buckets().size()) - 1))];
      const LineSceneObject& obj = *b.owner;
      const std::size_t f = static_cast<std::size_t>(b.firstFace + rnd.Int(0, b.faceCount - 1));
      if (IsCulledFace(obj.FaceFlags()[f])) continue;
      const Point2* p = obj.ClippedPolygons().data() + obj.PolygonStarts()[f];
      const int i = rnd.Int(0, 2), j = (i + rnd.Int(1, 2)) % 3;
      const Point2 dir = p[j] - p[i];
      const float reach = std::max(b.screenBox.pmax.x - b.screenBox.pmin.x, b.screenBox.pmax.y - b.screenBox.pmin.y);
      const float len = std::max(Length(dir), 1e-6f);
      Point2 m = p[i] + dir * (rnd.Uniform(-1.0f, 1.0f) * reach / len);
      for (int n = rnd.Int(0, 6); n > 0; --n) {
        m.x = std::nextafter(m.x, rnd.Chance(0.5f) ? INFINITY : -INFINITY);
        m.y = std::nextafter(m.y, rnd.Chance(0.5f) ? INFINITY : -INFINITY);
      }
      plain.clear();
      for (const FaceBucket* sb : scanned)
        if (sb->screenBox.Contains(m)) FacesAt(*sb, sb->maskingFaces, m, plain);
      fast.clear();
      index->ForEntriesAt(m, [&](const FaceBucket& e, std::uint32_t faces, std::uint32_t inside) {
        ExpectInsideHoldsPoint(e, faces, inside, m);
        if (e.screenBox.Contains(m)) FacesAt(e, faces, m, fast);
        return false;
      });
      ASSERT_EQ(Sorted(fast), Sorted(plain)) << "point (" << m.x << ", " << m.y << ")";
      answered += static_cast<long>(plain.size());
    }
  }
  EXPECT_GT(answered, 500);  // the lines do pass through faces
}

// A closed mesh with its faces in random order, as scanned and converted meshes come: every bucket spans the
// object, so each face is filed by how far the rounding of the point test can reach from it across that span, and
// the faces seen edge-on at the outline are slivers. Asked at and around corners and along sides, the index
// answers what the scan answers.
TEST(LineBucketIndex, AMeshInRandomFaceOrderAnswersWhatTheScanAnswers) {
  Random rnd(20261215);
  long answered = 0;
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    Frame frame;
    ASSERT_TRUE(frame.Perspective(rnd.Int(200, 640), rnd.Int(150, 480), rnd.Uniform(30.0f, 70.0f)));
    Mesh sphere;
    BuildSphereMesh(sphere, rnd.Uniform(10.0f, 30.0f), rnd.Int(24, 48));
    std::vector<int> order(static_cast<std::size_t>(sphere.getNumFaces()));
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    for (std::size_t i = order.size(); i > 1; --i)
      std::swap(order[i - 1], order[static_cast<std::size_t>(rnd.Int(0, static_cast<int>(i) - 1))]);
    std::vector<Point3> corners;
    for (const int f : order)
      for (int k = 0; k < 3; ++k) corners.push_back(sphere.getVert(static_cast<int>(sphere.getFace(f).getVert(k))));
    Matrix3 tm;
    tm.RotateX(rnd.Uniform(-3.0f, 3.0f));
    tm.Translate(Point3(rnd.Uniform(-5.0f, 5.0f), rnd.Uniform(-5.0f, 5.0f), rnd.Uniform(-120.0f, -70.0f)));
    frame.Add(Triangles(corners), tm, nullptr, true);
    LineScene scene;
    ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
    const LineBucketIndex* index = scene.BucketIndex();
    ASSERT_NE(index, nullptr);
    const FBox2 query(Point2(-1.0e6f, -1.0e6f), Point2(1.0e6f, 1.0e6f));
    std::vector<const FaceBucket*> scanned;
    scene.ScanOverlappingBuckets(query, scanned);
    std::vector<std::pair<const FaceBucket*, int>> fast, plain;
    for (int k = 0; k < 1500; ++k) {
      const Point2 m = RandomPoint(rnd, scene, query);
      plain.clear();
      for (const FaceBucket* b : scanned)
        if (b->screenBox.Contains(m)) FacesAt(*b, b->maskingFaces, m, plain);
      fast.clear();
      index->ForEntriesAt(m, [&](const FaceBucket& b, std::uint32_t faces) {
        if (b.screenBox.Contains(m)) FacesAt(b, faces, m, fast);
        return false;
      });
      ASSERT_EQ(Sorted(fast), Sorted(plain)) << "point (" << m.x << ", " << m.y << ")";
      answered += static_cast<long>(plain.size());
    }
  }
  EXPECT_GT(answered, 1000);
}

// A query may pass over the groups of faces whose buckets all lie out of a camera z range: it then still answers
// every face of the buckets that meet the range (and no face that the query without it does not answer).
TEST(LineBucketIndex, AQueryPassesOverGroupsOutOfADepthRangeOnly) {
  Random rnd(20261216);
  long answered = 0, passedOver = 0;
  for (int s = 0; s < 60; ++s) {
    SCOPED_TRACE(s);
    Frame frame;
    BuildRandomScene(rnd, frame);
    LineScene scene;
    ASSERT_TRUE(scene.Setup(frame.Finish(), 0, rnd.Int(0, 1)));
    const LineBucketIndex* index = scene.BucketIndex();
    ASSERT_NE(index, nullptr);
    const FBox2 everywhere(Point2(-1.0e6f, -1.0e6f), Point2(1.0e6f, 1.0e6f));
    for (int k = 0; k < 600; ++k) {
      const Point2 m = RandomPoint(rnd, scene, everywhere);
      struct Pass {
        float za, zb;
        bool Depths(float zmin, float zmax) const { return zmin > std::max(za, zb) || zmax < std::min(za, zb); }
      };
      const Pass pass{rnd.Chance(0.2f) ? -INFINITY : rnd.Uniform(-300.0f, 30.0f), rnd.Uniform(-300.0f, 30.0f)};
      std::vector<std::pair<const FaceBucket*, int>> every, meeting, passed;
      index->ForEntriesAt(m, [&](const FaceBucket& b, std::uint32_t faces) {
        FacesAt(b, faces, m, every);
        if (!pass.Depths(b.camBox.pmin.z, b.camBox.pmax.z)) FacesAt(b, faces, m, meeting);
        return false;
      });
      index->ForEntriesAt(
          m,
          [&](const FaceBucket& b, std::uint32_t faces, std::uint32_t inside) {
            ExpectInsideHoldsPoint(b, faces, inside, m);
            FacesAt(b, faces, m, passed);
            return false;
          },
          pass);
      every = Sorted(every);
      meeting = Sorted(meeting);
      passed = Sorted(passed);
      ASSERT_TRUE(std::includes(every.begin(), every.end(), passed.begin(), passed.end()))
          << "point (" << m.x << ", " << m.y << ")";
      ASSERT_TRUE(std::includes(passed.begin(), passed.end(), meeting.begin(), meeting.end()))
          << "point (" << m.x << ", " << m.y << ")";
      answered += static_cast<long>(meeting.size());
      passedOver += static_cast<long>(every.size() - passed.size());
    }
  }
  EXPECT_GT(answered, 1000);
  EXPECT_GT(passedOver, 1000);  // the range does pass over groups
}

TEST(LineBucketIndex, ANewPassSeesItsOwnSkippedObjects) {
  Frame frame;
  ASSERT_TRUE(frame.Perspective(100, 100, 60.0f));
  for (float x : {-10.0f, 10.0f}) {
    Mesh sphere;
    BuildSphereMesh(sphere, 8.0f, 16);
    frame.Add(sphere, scenetest::At(x, 0.0f, -60.0f));
  }
  LineScene scene;
  ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
  auto owners = [&scene] {
    std::vector<int> o;
    for (const FaceBucket* b : scene.BucketIndex()->Buckets())
      if (o.empty() || o.back() != b->owner->Index()) o.push_back(b->owner->Index());
    return o;
  };
  // The one object every indexed bucket belongs to (-1: none), which spares the samples the look for other objects'
  // faces.
  auto sole = [&scene] {
    const LineSceneObject* o = scene.BucketIndex()->SoleOwner();
    return o ? o->Index() : -1;
  };
  EXPECT_EQ(sole(), -1);
  scene.EndPass();
  scene.GetObject(0)->skip = true;
  EXPECT_EQ(owners(), std::vector<int>{1});
  EXPECT_EQ(sole(), 1);
  scene.EndPass();
  scene.GetObject(1)->skip = true;
  EXPECT_EQ(owners(), std::vector<int>{0});
  EXPECT_EQ(sole(), 0);
}

// The fine grid's cells are about as wide as the indexed faces are on average, counted over every bucket whatever
// the number of threads that sum them range by range (ranges of 512 buckets: here two).
TEST(LineBucketIndex, ItsCellsAreAsWideAsTheMeanFaceForAnyNumberOfThreads) {
  Frame frame;
  ASSERT_TRUE(frame.Perspective(640, 480, 60.0f));
  for (float x : {-15.0f, 15.0f}) {
    for (float y : {-15.0f, 15.0f}) {
      Mesh sphere;
      BuildSphereMesh(sphere, 12.0f, 128);
      frame.Add(sphere, scenetest::At(x, y, -90.0f));
    }
  }
  auto* const context = frame.Finish();
  std::vector<float> widths;
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    LineScene scene;
    scene.SetThreads(threads);
    ASSERT_TRUE(scene.Setup(context, 0, 0));
    const LineBucketIndex* index = scene.BucketIndex();
    ASSERT_NE(index, nullptr);
    ASSERT_GT(index->Buckets().size(), 512u);  // more than one range
    // The mean of the larger side of the faces' boxes on screen.
    double sum = 0.0;
    long faces = 0;
    for (const FaceBucket* b : index->Buckets()) {
      for (std::uint32_t m = b->maskingFaces; m != 0; m &= m - 1) {
        const std::size_t f = static_cast<std::size_t>(b->firstFace + std::countr_zero(m));
        const Point2* p = b->owner->ClippedPolygons().data() + b->owner->PolygonStarts()[f];
        sum += std::max(std::max({p[0].x, p[1].x, p[2].x}) - std::min({p[0].x, p[1].x, p[2].x}),
                        std::max({p[0].y, p[1].y, p[2].y}) - std::min({p[0].y, p[1].y, p[2].y}));
        ++faces;
      }
    }
    ASSERT_GT(faces, 0);
    const double mean = sum / static_cast<double>(faces);
    ASSERT_GT(mean, 2.0);  // not at the grid's smallest cell, so that a lost sum shows
    // The image's width in whole cells of about that size.
    EXPECT_NEAR(index->CellWidth(), mean, 0.05 * mean);
    widths.push_back(index->CellWidth());
  }
  EXPECT_EQ(widths[0], widths[1]);
}

// The passes of one extraction share the index: a pass that skips the objects the pass before it skipped uses the
// index as it is (with the host's abort raised, a build would stop, so only a kept index is had), and one that
// skips others gets an index of its own objects. Once it is not kept, the end of a pass drops it.
TEST(LineBucketIndex, APassUsesTheIndexOfThePassBeforeOnlyWhenItSkipsTheSameObjects) {
  Frame frame;
  ASSERT_TRUE(frame.Perspective(100, 100, 60.0f));
  for (float x : {-16.0f, 0.0f, 16.0f}) {
    Mesh sphere;
    BuildSphereMesh(sphere, 6.0f, 16);
    frame.Add(sphere, scenetest::At(x, 0.0f, -60.0f));
  }
  LineScene scene;
  ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
  auto owners = [&scene] {
    std::vector<int> o;
    for (const FaceBucket* b : scene.BucketIndex()->Buckets())
      if (o.empty() || o.back() != b->owner->Index()) o.push_back(b->owner->Index());
    return o;
  };
  HostCore& core = *static_cast<HostCore*>(GetCOREInterface());
  DummyCheckAbort abort;
  struct Pass {
    const char* name;
    int excluded;
    bool kept;  // the pass before's index serves it
    std::vector<int> owners;
  };
  {
    const LineSceneSharedIndex shared(scene);
    for (const Pass& p : {Pass{"first", 0, false, {1, 2}}, Pass{"same objects", 0, true, {1, 2}},
                          Pass{"another skipped", 1, false, {0, 2}}, Pass{"all taking part", -1, false, {0, 1, 2}},
                          Pass{"all again", -1, true, {0, 1, 2}}}) {
      SCOPED_TRACE(p.name);
      LineRenderOptions options;
      options.excludedInstance = p.excluded;
      const LineScenePass pass(scene, 0.0f, &options);
      core.AbortRender();
      EXPECT_EQ(scene.BuildBucketIndex(&abort), p.kept);
      core.ClearRenderAbort();
      EXPECT_EQ(owners(), p.owners);
    }
  }
  core.AbortRender();
  EXPECT_FALSE(scene.BuildBucketIndex(&abort)) << "the index outlived the extraction";
  core.ClearRenderAbort();
}

}  // namespace
