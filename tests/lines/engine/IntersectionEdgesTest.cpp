// The intersection pass: where it finds lines (crossing boxes, a sphere through a plane, a mesh crossing itself),
// where it must not (touching faces, neighbours, coplanar faces, depth limits, switched-off faces), whose brush and
// instance a line takes, and that threads and aborts leave the walk's order as it is.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <tuple>

#include "host/sdk/Effect.h"
#include "host/sdk/Mesh.h"
#include "lines/engine/IntersectionEdges.h"
#include "lines/engine/LineStages.h"
#include "lines/engine/UVWInstance.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlLine.h"
#include "tests/lines/engine/ObjectEdgesFixture.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace {

using edgetest::Seg;
using scenetest::At;
using scenetest::Radians;
using scenetest::Shuffled;
using scenetest::Triangles;
using scenetest::TwoSidedMtl;

constexpr int kIsect = 3;

TEST(SegmentCrossesTriangleTest, FindsCornersAndStrictCrossingsOfTheSlightlyGrownTriangle) {
  const Point3 tri[3] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
  const Point3 up(0, 0, 1);
  struct Case {
    const char* name;
    Point3 n, a, b;
    bool crosses;
    Point3 point;
  };
  const Case cases[] = {
      {"an end equal to a corner gives the corner", up, Point3(1, 0, 0), Point3(5, 5, 5), true, Point3(1, 0, 0)},
      {"the first corner in corner order wins", up, Point3(0, 1, 0), Point3(1, 0, 0), true, Point3(1, 0, 0)},
      {"a crossing inside", up, Point3(0.25f, 0.25f, -1), Point3(0.25f, 0.25f, 3), true, Point3(0.25f, 0.25f, 0)},
      {"an end on the plane does not cross strictly", up, Point3(0.25f, 0.25f, 0), Point3(0.25f, 0.25f, 1), false, {}},
      {"both ends on one side", up, Point3(0.25f, 0.25f, 1), Point3(0.25f, 0.25f, 2), false, {}},
      {"within the plane", up, Point3(-1, 0.5f, 0), Point3(2, 0.5f, 0), false, {}},
      // The hypotenuse x + y = 1 moves out to x + y = 1.000333 when the triangle grows by 0.1 percent.
      {"just outside an edge, inside the grown triangle", up, Point3(0.5f, 0.5001f, -1), Point3(0.5f, 0.5001f, 1), true,
       Point3(0.5f, 0.5001f, 0)},
      {"outside the grown triangle", up, Point3(0.5f, 0.5005f, -1), Point3(0.5f, 0.5005f, 1), false, {}},
      {"a normal against the corners' turn finds nothing inside",
       Point3(0, 0, -1),
       Point3(0.25f, 0.25f, -1),
       Point3(0.25f, 0.25f, 3),
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Point3 x(-7, -7, -7);
    ASSERT_EQ(SegmentCrossesTriangle(tri, c.n, c.a, c.b, x), c.crosses);
    if (c.crosses) {
      EXPECT_NEAR(x.x, c.point.x, 1e-6f);
      EXPECT_NEAR(x.y, c.point.y, 1e-6f);
      EXPECT_NEAR(x.z, c.point.z, 1e-6f);
    }
  }
}

// The points of a face pair are those of the six SegmentCrossesTriangle calls, to the bit, whenever they can make a
// line: pairs with corners shared by position (one, two, a corner repeated at another index), folded through each
// other, crossing, touching, nearly coplanar, and with coordinates that are not numbers.
TEST(FacePairPointsTest, AreTheSixCallsPointsWheneverTheyCanMakeALine) {
  std::mt19937 gen(20261214);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); };
  auto corner = [&]() { return Point3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)); };
  auto normalOf = [](const Point3 t[3]) {
    const Point3 a = t[1] - t[0], b = t[2] - t[0];
    return Normalize(Point3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x));
  };
  int lines = 0, rejected = 0;
  for (int i = 0; i < 200000; ++i) {
    Point3 t1[3] = {corner(), corner(), corner()}, t2[3] = {corner(), corner(), corner()};
    const int kind = static_cast<int>(gen() % 6);
    if (kind == 1 || kind == 2) t2[gen() % 3] = t1[gen() % 3];  // one shared corner (a fan around it)
    if (kind == 2) {  // its opposite side pushed through t1's plane, or just onto it
      const Point3 n = normalOf(t1);
      for (int k = 0; k < 3; ++k)
        if (!(t2[k] == t1[0] || t2[k] == t1[1] || t2[k] == t1[2]))
          t2[k] = t2[k] - n * (DotProd(n, t2[k] - t1[0]) * uniform(0.9f, 1.1f));
    }
    if (kind == 3) {  // two shared corners, in either order
      const int a = static_cast<int>(gen() % 3), b = (a + 1 + static_cast<int>(gen() % 2)) % 3;
      t2[0] = t1[a];
      t2[1 + static_cast<int>(gen() % 2)] = t1[b];
    }
    if (kind == 4) t1[2] = t1[0];  // a corner repeated
    if (kind == 5) t2[gen() % 3].y = std::numeric_limits<float>::quiet_NaN();
    Point3 nf = normalOf(t1), ng = normalOf(t2);
    if (gen() % 4 == 0) ng = -ng;

    Point3 expected[6];
    int count = 0;
    for (int k = 0; k < 3; ++k)
      if (SegmentCrossesTriangle(t1, nf, t2[k], t2[(k + 1) % 3], expected[count])) ++count;
    for (int k = 0; k < 3; ++k)
      if (SegmentCrossesTriangle(t2, ng, t1[k], t1[(k + 1) % 3], expected[count])) ++count;
    bool distinct = false;
    for (int k = 1; k < count; ++k) distinct = distinct || !(expected[k] == expected[0]);

    Point3 points[6];
    const int got = FacePairPoints(t1, nf, t2, ng, points);
    if (got == 0 && count != 0) {
      ASSERT_FALSE(distinct) << "a pair that gives two different points is not passed over (case " << i << ")";
      ++rejected;
      continue;
    }
    ASSERT_EQ(got, count) << "case " << i;
    ASSERT_EQ(std::memcmp(points, expected, sizeof(Point3) * static_cast<std::size_t>(count)), 0) << "case " << i;
    lines += distinct ? 1 : 0;
  }
  EXPECT_GT(lines, 1000);
  EXPECT_GT(rejected, 1000);
}

class IntersectionEdgesTest : public edgetest::ObjectEdgesFixture {
 protected:
  // A line set that draws nothing but intersections, on the visible side and, with hidden, on the hidden one too.
  Kvo3Lineset* IsectSet(std::initializer_list<int> instances, bool hidden = false) {
    Kvo3Lineset* s = SetOf(instances);
    for (int kind = 1; kind <= 6; ++kind) {
      SetKind(s, 0, kind, kind == kIsect);
      SetKind(s, 1, kind, hidden && kind == kIsect);
    }
    return s;
  }

  // A line set of that name drawing nothing but intersections, visible and hidden, over the given nodes.
  static Kvo3Lineset* NamedIsectSet(const char* name, std::initializer_list<INode*> nodes) {
    Kvo3Lineset* s = NamedLineset(name);
    for (int kind = 1; kind <= 6; ++kind) {
      SetKind(s, 0, kind, kind == kIsect);
      SetKind(s, 1, kind, kind == kIsect);
    }
    AddObjects(s, nodes);
    return s;
  }

  // The intersection segments of the last extraction.
  std::vector<Seg> IsectSegments() {
    std::vector<Seg> out;
    for (const Seg& s : Segments()) {
      if (s.kind != kIsect) continue;
      EXPECT_EQ(s.s.kind, KindBit(kIsect)) << "intersection segments carry no other bit";
      out.push_back(s);
    }
    return out;
  }
  std::vector<Seg> ExtractIsect(Kvo3Line* line, const LineRenderOptions* options = nullptr) {
    Extract(line, options);
    return IsectSegments();
  }
  // Every extraction of these tests searches for its face pairs, nothing taken from the pass before, except where a
  // test extracts through ObjectEdgesFixture::Extract to have the search of the last pass taken where it may be.
  std::vector<Seg> Extract(Kvo3Line* line, const LineRenderOptions* options = nullptr) {
    return Extract(frame, line, options);
  }
  std::vector<Seg> Extract(scenetest::Frame& f, Kvo3Line* line, const LineRenderOptions* options = nullptr) {
    DropKeptIntersectionSearch();
    return ObjectEdgesFixture::Extract(f, line, options);
  }

  static Point3 CamStart(const LineSegment& s) { return TheLineScene().Unproject(s.start, s.startDepth); }
  static Point3 CamEnd(const LineSegment& s) { return TheLineScene().Unproject(s.end, s.endDepth); }

  // Whether the segments, their screen ends merged within 1e-3 pixel, form exactly one closed loop.
  static bool FormOneClosedLoop(const std::vector<Seg>& segs) {
    std::vector<Point2> points;
    auto id = [&](const Point2& p) {
      for (std::size_t i = 0; i < points.size(); ++i)
        if (Length(points[i] - p) < 1e-3f) return i;
      points.push_back(p);
      return points.size() - 1;
    };
    std::vector<std::pair<std::size_t, std::size_t>> edges;
    for (const Seg& s : segs) edges.emplace_back(id(s.s.start), id(s.s.end));
    std::vector<int> degree(points.size(), 0);
    for (const auto& [a, b] : edges) {
      if (a == b) return false;
      ++degree[a];
      ++degree[b];
    }
    for (int d : degree)
      if (d != 2) return false;

    // Walk the loop from the first point: it must visit every point.
    std::vector<bool> seen(points.size(), false);
    std::size_t at = edges.empty() ? 0 : edges[0].first, visited = 0;
    while (!points.empty() && !seen[at]) {
      seen[at] = true;
      ++visited;
      for (const auto& [a, b] : edges) {
        if (a == at && !seen[b]) {
          at = b;
          break;
        }
        if (b == at && !seen[a]) {
          at = a;
          break;
        }
      }
    }
    return !points.empty() && visited == points.size();
  }
};

// Turned about y by degrees, then moved to depth z in front of the camera.
Matrix3 TurnedY(float degrees, float z) {
  Matrix3 m;
  m.RotateY(Radians(degrees));
  m.SetTrans(Point3(0.0f, 0.0f, z));
  return m;
}

// How far p lies from the surface of the box of half-size h placed by tm (0 on it, negative inside).
float BoxSurfaceDistance(const Point3& p, const Matrix3& tm, float h) {
  const Point3 local = Inverse(tm).PointTransform(p);
  return std::max({std::fabs(local.x) - h, std::fabs(local.y) - h, std::fabs(local.z) - h});
}

// Where the edges of box a (half-size ha, placed by ta) pass through the faces of box b, in double precision.
std::vector<Point3> EdgeCrossings(const Matrix3& ta, float ha, const Matrix3& tb, float hb) {
  std::vector<Point3> out;
  const Matrix3 toB = ta * Inverse(tb);
  for (int i = 0; i < 8; ++i) {
    for (int bit = 1; bit < 8; bit <<= 1) {
      if (i & bit) continue;
      auto corner = [&](int k) { return Point3(k & 1 ? ha : -ha, k & 2 ? ha : -ha, k & 4 ? ha : -ha); };
      const Point3 p = toB.PointTransform(corner(i)), q = toB.PointTransform(corner(i | bit));
      for (int axis = 0; axis < 3; ++axis) {
        for (double plane : {-double(hb), double(hb)}) {
          const double pa = p[axis], qa = q[axis];
          if ((pa - plane) * (qa - plane) >= 0.0) continue;
          const double t = (plane - pa) / (qa - pa);
          double x[3];
          for (int k = 0; k < 3; ++k) x[k] = p[k] + t * (double(q[k]) - p[k]);
          bool inside = true;
          for (int k = 0; k < 3; ++k)
            if (k != axis && std::fabs(x[k]) > hb) inside = false;
          if (inside) out.push_back(tb.PointTransform(Point3(float(x[0]), float(x[1]), float(x[2]))));
        }
      }
    }
  }
  return out;
}

TEST_F(IntersectionEdgesTest, TwoCrossingBoxesGiveOneClosedLoopOnBothSurfaces) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  Matrix3 ta;
  ta.RotateZ(Radians(20.0f));
  ta.RotateX(Radians(30.0f));
  ta.SetTrans(Point3(-2.0f, 0.5f, -50.0f));
  Matrix3 tb;
  tb.RotateY(Radians(35.0f));
  tb.RotateZ(Radians(-15.0f));
  tb.SetTrans(Point3(5.0f, 2.0f, -48.0f));
  // Two sided, so that the loop's runs behind the boxes are found too; they go to the hidden side.
  frame.Add(edgetest::BoxMesh(10.0f), ta, new TwoSidedMtl);
  frame.Add(edgetest::BoxMesh(8.0f), tb, new TwoSidedMtl);
  const std::vector<Seg> segs = ExtractIsect(NewLine({IsectSet({0, 1}, true)}));
  Picture("isect-boxes");
  ASSERT_GE(segs.size(), 6u);
  EXPECT_TRUE(FormOneClosedLoop(segs));
  int sides[2] = {0, 0};
  for (const Seg& s : segs) {
    ++sides[s.side];
    for (const Point3& p : {CamStart(s.s), CamEnd(s.s)}) {
      EXPECT_NEAR(BoxSurfaceDistance(p, ta, 5.0f), 0.0f, 1e-4f);
      EXPECT_NEAR(BoxSurfaceDistance(p, tb, 4.0f), 0.0f, 1e-4f);
    }
  }
  EXPECT_GT(sides[0], 0);
  EXPECT_GT(sides[1], 0);
  // Every place where an edge of one box passes through a face of the other is a corner of the loop.
  std::vector<Point3> corners = EdgeCrossings(ta, 5.0f, tb, 4.0f);
  const std::vector<Point3> other = EdgeCrossings(tb, 4.0f, ta, 5.0f);
  corners.insert(corners.end(), other.begin(), other.end());
  ASSERT_GE(corners.size(), 3u);
  for (const Point3& c : corners) {
    float nearest = 1e30f;
    for (const Seg& s : segs) nearest = std::min({nearest, Length(CamStart(s.s) - c), Length(CamEnd(s.s) - c)});
    EXPECT_LT(nearest, 1e-4f) << "corner " << c.x << ", " << c.y << ", " << c.z;
  }
}

TEST_F(IntersectionEdgesTest, ASphereThroughAPlaneGivesACircleOfTheCrossingRadius) {
  // A ground plane at world z = 0 seen from above and in front; a sphere of radius 12 whose centre lies 5 below it.
  frame.camToWorld.RotateX(std::atan2(0.8f, 0.6f));  // looking at the origin
  frame.camToWorld.SetTrans(Point3(0.0f, -60.0f, 45.0f));
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  Mesh plane;
  BuildPlaneMesh(plane, 80.0f, 80.0f, 4, 4);
  frame.Add(plane, Matrix3(), new TwoSidedMtl);
  frame.Add(edgetest::SphereMesh(12.0f, 96), At(0.0f, 0.0f, -5.0f), new TwoSidedMtl);
  const std::vector<Seg> segs = ExtractIsect(NewLine({IsectSet({0, 1}, true)}));
  Picture("isect-sphere-plane");
  ASSERT_FALSE(segs.empty());
  EXPECT_TRUE(FormOneClosedLoop(segs));
  const Matrix3 camToWorld = frame.camToWorld;
  const float radius = std::sqrt(12.0f * 12.0f - 5.0f * 5.0f);
  float length = 0.0f;
  int sides[2] = {0, 0};
  for (const Seg& s : segs) {
    ++sides[s.side];
    const Point3 a = camToWorld.PointTransform(CamStart(s.s)), b = camToWorld.PointTransform(CamEnd(s.s));
    for (const Point3& p : {a, b}) {
      EXPECT_NEAR(p.z, 0.0f, 1e-4f);
      // The sphere's flat faces lie inside its true surface by at most 12 (1 - cos(360 / 96 / 2 degrees)).
      EXPECT_NEAR(Length(Point3(p.x, p.y, 0.0f)), radius, 0.01f * radius);
    }
    length += Length(b - a);
  }
  const float circle = 2.0f * std::numbers::pi_v<float> * radius;
  EXPECT_NEAR(length, circle, 0.01f * circle);
  // The near half is seen; the far half runs behind the sphere.
  EXPECT_GT(sides[0], 0);
  EXPECT_GT(sides[1], 0);
}

TEST_F(IntersectionEdgesTest, FacesThatOnlyTouchGiveNoLine) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  struct Case {
    const char* name;
    std::vector<Point3> a, b;
    bool line;
  };
  // A triangle in the plane z = -40 facing the camera, and another stood on it in various ways.
  const std::vector<Point3> base = {Point3(-10, -10, -40), Point3(10, -10, -40), Point3(0, 10, -40)};
  const Case cases[] = {
      {"coplanar and overlapping", base, {Point3(-5, -5, -40), Point3(8, -6, -40), Point3(1, 6, -40)}, false},
      {"a corner resting inside the other", base, {Point3(1, 0, -40), Point3(4, 3, -30), Point3(-3, 2, -32)}, false},
      {"a corner on a shared corner", base, {Point3(10, -10, -40), Point3(15, -3, -30), Point3(14, -12, -33)}, false},
      // The grown triangle reaches past the corner: the crossings found there make a line far shorter than a pixel.
      {"a corner a hair beside a corner",
       base,
       {Point3(9.99999f, -10, -40), Point3(15, -3, -30), Point3(14, -12, -33)},
       false},
      {"the same corner pushed through", base, {Point3(1, 0, -41), Point3(4, 3, -30), Point3(-3, 2, -32)}, true},
      // Two edges of the lower triangle cross the upper one's plane on its resting edge: two points, no line.
      {"an edge resting across the other", base, {Point3(-20, 2, -40), Point3(20, 2, -40), Point3(0, 2, -30)}, false},
      {"the same edge pushed through", base, {Point3(-20, 2, -41), Point3(20, 2, -41), Point3(0, 2, -30)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame.Add(Triangles(c.a), Matrix3(), new TwoSidedMtl);
    frame.Add(Triangles(c.b), Matrix3(), new TwoSidedMtl);
    const std::vector<Seg> segs = ExtractIsect(NewLine({IsectSet({0, 1}, true)}));
    EXPECT_EQ(!segs.empty(), c.line);
    renderer.Clear();
    frame.instances.clear();
    frame.meshes.clear();
    while (frame.root->NumberOfChildren() > 0) frame.root->GetChildNode(0)->DeleteMe();
  }
}

// A box on a floor of 20-unit squares, turned so that grid lines and diagonals cross some of its sides and not
// others. Resting on the floor it only touches it: no line on any side. Sunk a little, it passes through the floor
// along one loop round all four sides.
TEST_F(IntersectionEdgesTest, ABoxRestingOnAFloorGivesNoLineAndASunkenOneALoopRoundItsFourSides) {
  frame.camToWorld.RotateX(std::atan2(0.8f, 0.6f));  // looking at the origin
  frame.camToWorld.SetTrans(Point3(0.0f, -60.0f, 45.0f));
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  for (const float sunk : {0.0f, 0.5f}) {
    SCOPED_TRACE(sunk);
    Mesh floor;
    BuildPlaneMesh(floor, 80.0f, 80.0f, 4, 4);
    frame.Add(floor, Matrix3(), new TwoSidedMtl);
    Matrix3 tm;
    tm.RotateZ(Radians(20.0f));
    tm.SetTrans(Point3(3.0f, 2.0f, 5.0f - sunk));
    frame.Add(edgetest::BoxMesh(10.0f), tm, new TwoSidedMtl);
    const std::vector<Seg> segs = ExtractIsect(NewLine({IsectSet({0, 1}, true)}));
    if (sunk == 0.0f) {
      EXPECT_TRUE(segs.empty()) << segs.size() << " segments where the box rests";
    } else {
      EXPECT_TRUE(FormOneClosedLoop(segs));
      // Which sides of the box (in its own x and y) the loop runs along.
      std::set<int> sides;
      const Matrix3 toBox = frame.camToWorld * Inverse(tm);
      for (const Seg& seg : segs) {
        const Point3 mid = toBox.PointTransform((CamStart(seg.s) + CamEnd(seg.s)) * 0.5f);
        EXPECT_NEAR(mid.z, sunk - 5.0f, 1e-3f);
        sides.insert(std::fabs(mid.x) > std::fabs(mid.y) ? (mid.x > 0 ? 0 : 1) : (mid.y > 0 ? 2 : 3));
      }
      EXPECT_EQ(sides.size(), 4u);
    }
    renderer.Clear();
    frame.instances.clear();
    frame.meshes.clear();
    while (frame.root->NumberOfChildren() > 0) frame.root->GetChildNode(0)->DeleteMe();
  }
}

TEST_F(IntersectionEdgesTest, AMeshCrossingItselfGivesLinesExceptBetweenNeighboursSharingAnEdge) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  // Face 0 lies in z = -40. Face 1 shares only its corner 0 and passes through face 0 along the line from that
  // corner to (1.5, 1.5, -40). Face 2 shares face 0's edge 0-1 and folds away from it.
  Mesh m;
  const Point3 v[] = {Point3(0, 0, -40), Point3(4, 0, -40), Point3(0, 4, -40),
                      Point3(2, 1, -38), Point3(1, 2, -42), Point3(2, -1, -37)};
  m.setNumVerts(6);
  for (int i = 0; i < 6; ++i) m.setVert(i, v[i]);
  m.setNumFaces(3);
  Face f0, f1, f2;
  f0.setVerts(0, 1, 2);
  f1.setVerts(0, 3, 4);
  f2.setVerts(1, 0, 5);
  m.setFace(0, f0);
  m.setFace(1, f1);
  m.setFace(2, f2);
  frame.Add(m, Matrix3(), new TwoSidedMtl);
  const std::vector<Seg> segs = ExtractIsect(NewLine({IsectSet({0}, true)}));
  ASSERT_EQ(segs.size(), 1u) << "only faces 0 and 1 cross";
  const Point3 a = CamStart(segs[0].s), b = CamEnd(segs[0].s);
  const Point3 corner = v[0], through(1.5f, 1.5f, -40.0f);
  EXPECT_LT(std::min(Length(a - corner) + Length(b - through), Length(b - corner) + Length(a - through)), 1e-4f);
  EXPECT_EQ(segs[0].s.instance, 0);
  EXPECT_EQ(segs[0].s.otherInstance, 0);
}

// One small mesh of two strips that cross at right angles, each strip four squares long and split along their
// diagonals, so that the crossing line passes through every one of its 16 faces: all of them lie close together,
// where the walk pairs each face with the later faces of its own group, and a face left out of the pairing leaves
// at least a third of a square's width of the line out. The line is found whole, in both depth directions.
TEST_F(IntersectionEdgesTest, StripsCrossingInsideOneSmallMeshGiveTheLineThroughEveryFace) {
  for (const bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "strips swapped in the mesh" : "floor strip first");
    ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
    // The floor strip lies in z = -40, x in [-1, 1]; the wall strip in x = 0.3, z in [-41, -39]; both along y in
    // [-2, 2]. They cross along x = 0.3, z = -40.
    Mesh m;
    m.setNumVerts(20);
    m.setNumFaces(16);
    int face = 0;
    auto strip = [&](int first, auto corner) {
      for (int i = 0; i <= 4; ++i) {
        m.setVert(first + 2 * i, corner(-1.0f, static_cast<float>(i) - 2.0f));
        m.setVert(first + 2 * i + 1, corner(1.0f, static_cast<float>(i) - 2.0f));
      }
      for (int i = 0; i < 4; ++i) {
        const int v = first + 2 * i;
        Face a, b;
        a.setVerts(v, v + 1, v + 3);
        b.setVerts(v, v + 3, v + 2);
        m.setFace(face++, a);
        m.setFace(face++, b);
      }
    };
    auto floor = [](float u, float y) { return Point3(u, y, -40.0f); };
    auto wall = [](float u, float y) { return Point3(0.3f, y, -40.0f + u); };
    if (flipped) {
      strip(0, wall);
      strip(10, floor);
    } else {
      strip(0, floor);
      strip(10, wall);
    }
    frame.Add(m, Matrix3(), new TwoSidedMtl);
    const std::vector<Seg> segs = ExtractIsect(NewLine({IsectSet({0}, true)}));
    float length = 0.0f;
    for (const Seg& seg : segs) {
      const Point3 a = CamStart(seg.s), b = CamEnd(seg.s);
      for (const Point3& p : {a, b}) {
        EXPECT_NEAR(p.x, 0.3f, 1e-3f);
        EXPECT_NEAR(p.z, -40.0f, 1e-3f);
      }
      length += Length(b - a);
    }
    // Seen and hidden runs together cover the strips' length once.
    EXPECT_NEAR(length, 4.0f, 0.02f);
    renderer.Clear();
    frame.instances.clear();
    frame.meshes.clear();
    while (frame.root->NumberOfChildren() > 0) frame.root->GetChildNode(0)->DeleteMe();
  }
}

TEST_F(IntersectionEdgesTest, ALineRunsWithTheSeenSideOfTheFaceSeenMoreEdgeOnToItsLeft) {
  // A wall in the plane x = 0 stands through a ground plane at z = 0. The camera looks at it from in front and
  // above, a little to one side, so that the wall is seen nearly edge-on: the wall owns the line at its foot, and
  // the side of it that the camera sees decides which way the line runs up or down the screen.
  struct Case {
    const char* name;
    float cameraX;
    bool mirrored;
    bool runsDown;
  };
  const Case cases[] = {
      {"the wall's front, facing +x, seen from +x", 8.0f, false, true},
      {"the same wall mirrored into itself", 8.0f, true, true},
      {"its back seen from -x", -8.0f, false, false},
      {"the mirrored wall's back", -8.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenetest::Frame f;
    f.camToWorld.RotateX(std::atan2(0.8f, 0.6f));
    f.camToWorld.SetTrans(Point3(c.cameraX, -60.0f, 45.0f));
    ASSERT_TRUE(f.Perspective(640, 480, 45.0f));
    Mesh ground;
    BuildPlaneMesh(ground, 60.0f, 60.0f, 1, 1);
    f.Add(ground, Matrix3());
    Matrix3 wall;
    if (c.mirrored) wall.Scale(Point3(-1.0f, 1.0f, 1.0f));
    wall.RotateY(Radians(90.0f));  // facing +x
    f.Add(edgetest::Quad(-10, -25, 10, 25), wall, new TwoSidedMtl);
    Kvo3Lineset* set = NamedLineset("walls");
    for (int kind = 1; kind <= 6; ++kind) SetKind(set, 0, kind, kind == kIsect);
    AddObjects(set, {f.instances[0]->node, f.instances[1]->node});
    Extract(f, NewLine({set}));
    const std::vector<Seg> segs = IsectSegments();
    ASSERT_FALSE(segs.empty());
    for (const Seg& s : segs) {
      EXPECT_EQ(s.s.end.y > s.s.start.y, c.runsDown);
      EXPECT_EQ(s.s.instance, 1);
      EXPECT_EQ(s.s.otherInstance, 0);
    }
    renderer.Clear();
  }
}

TEST_F(IntersectionEdgesTest, TheBrushIsTheLowerSetThatDrawsIntersectionsAndTheOwnerTheLowerSet) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  // Two quads crossing, both facing the camera a little.
  frame.Add(edgetest::Quad(-6, -6, 6, 6), TurnedY(60.0f, -40.0f));
  frame.Add(edgetest::Quad(-6, -6, 6, 6), TurnedY(-60.0f, -40.0f));
  struct Case {
    const char* name;
    bool firstSetDraws;  // the line set of object 0 (index 0) draws intersections
    bool secondInASet;   // object 1 is in line set 1, which draws intersections
    int record, instance, otherInstance;
  };
  const Case cases[] = {
      {"both draw: the lower set's brush, its object owns the line", true, true, 0, 0, 1},
      {"only the higher draws: its brush, the lower set's object still owns the line", false, true, 1, 0, 1},
      {"the other object in no set: the first object's", true, false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kvo3Lineset* first = IsectSet({0});
    SetKind(first, 0, kIsect, c.firstSetDraws);
    Kvo3Lineset* second = c.secondInASet ? IsectSet({1}) : IsectSet({});
    const std::vector<Seg> segs = ExtractIsect(NewLine({first, second}));
    ASSERT_FALSE(segs.empty());
    for (const Seg& s : segs) {
      EXPECT_EQ(s.record, c.record);
      EXPECT_EQ(s.s.instance, c.instance);
      EXPECT_EQ(s.s.otherInstance, c.otherInstance);
    }
    renderer.Clear();
  }
}

TEST_F(IntersectionEdgesTest, TheOwnersFaceGivesTheLineItsLineFunctionsIndexAndMapCoordinates) {
  // Two squares crossing along the camera's y axis. Square A's faces have material ID 1 of [plain, red toon],
  // square B's ID 0 of [blue toon, plain]; the toon materials' Line Functions turn intersections fully red or
  // blue. Channel 1 of A is its object-space position / 10, that of B the same moved by (0.5, 0.25, 0).
  const Color red(1.0f, 0.0f, 0.0f), blue(0.0f, 0.0f, 1.0f);
  Kvo3Mtl* toon[2] = {NewMtl(), NewMtl()};
  for (int i = 0; i < 2; ++i) {
    IParamBlock2* lf = toon[i]->GetSubMtl(2)->GetParamBlock(0);
    const auto k = static_cast<ParamID>(kIsect - 1);
    lf->SetValue(static_cast<ParamID>(Kvo3MtlLine::kReplaceEnableOutline + k), 0, 1);
    lf->SetValue(static_cast<ParamID>(Kvo3MtlLine::kReplaceColorOutline + k), 0, i == 0 ? red : blue);
    lf->SetValue(static_cast<ParamID>(Kvo3MtlLine::kReplaceAmountOutline + k), 0, 100.0f);
  }
  const Point3 offsetB(0.5f, 0.25f, 0.0f);
  struct Case {
    const char* name;
    int setA, setB;      // line-set index of each square; -1 none
    float turnA, turnB;  // degrees about y
    int owner;           // 0 A, 1 B
  };
  const Case cases[] = {
      {"A in the lower set", 0, 1, 60.0f, -60.0f, 0},
      {"B in the lower set", 1, 0, 60.0f, -60.0f, 1},
      {"B in no set", 0, -1, 60.0f, -60.0f, 0},
      {"A in no set", -1, 0, 60.0f, -60.0f, 1},
      {"one set: A seen more edge-on", 0, 0, 70.0f, -30.0f, 0},
      {"one set: B seen more edge-on", 0, 0, 30.0f, -70.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenetest::Frame f;
    ASSERT_TRUE(f.Perspective(640, 480, 45.0f));
    Mesh a = edgetest::MappedQuad(-6.0f, -6.0f, 6.0f, 6.0f);
    Mesh b = edgetest::MappedQuad(-6.0f, -6.0f, 6.0f, 6.0f, offsetB);
    for (int face = 0; face < 2; ++face) {
      a.setFaceMtlIndex(face, 1);
      b.setFaceMtlIndex(face, 0);
    }
    auto* multiA = new MultiMtl(2);
    multiA->SetSubMtl(0, Material("plain A"));
    multiA->SetSubMtl(1, toon[0]);
    auto* multiB = new MultiMtl(2);
    multiB->SetSubMtl(0, toon[1]);
    multiB->SetSubMtl(1, Material("plain B"));
    f.Add(a, TurnedY(c.turnA, -40.0f), multiA);
    f.Add(b, TurnedY(c.turnB, -40.0f), multiB);
    Kvo3Lineset* sets[2] = {NamedLineset("first"), NamedLineset("second")};
    for (Kvo3Lineset* s : sets) {
      for (int kind = 1; kind <= 6; ++kind) {
        SetKind(s, 0, kind, kind == kIsect);
        SetKind(s, 1, kind, false);
      }
      s->GetBrush(0, 0)->SetSubTexmap(1, new edgetest::Channel1Map);
    }
    if (c.setA >= 0) AddObjects(sets[c.setA], {f.instances[0]->node});
    if (c.setB >= 0) AddObjects(sets[c.setB], {f.instances[1]->node});
    Extract(f, NewLine({sets[0], sets[1]}));
    const std::vector<Seg> segs = IsectSegments();
    ASSERT_FALSE(segs.empty());
    float length = 0.0f;
    for (const Seg& s : segs) {
      length += s.Len();
      EXPECT_EQ(s.s.instance, c.owner);
      EXPECT_EQ(s.s.otherInstance, 1 - c.owner);
      EXPECT_EQ(s.s.mtlLineIndex, c.owner == 0 ? 1 : 0);
      PartialRenderParamInstance* overrides = renderer.GetOverrides(s.s.instance);
      ASSERT_NE(overrides, nullptr);
      overrides->Update(0);
      Color got(1.0f, 1.0f, 1.0f);
      overrides->ApplyColorOverride(got, s.s.mtlLineIndex, kIsect);
      EXPECT_EQ(got, c.owner == 0 ? red : blue);

      // The map coordinates of both ends are the owner's, at the line's ends on its square.
      UVWInstance* uvw = renderer.GetUVWInstance(c.owner);
      ASSERT_NE(uvw, nullptr);
      const Point3* rec = uvw->Record(s.s.uvwIndex);
      const int slot = uvw->SlotOfChannel(1);
      if (!rec || slot < 0) {
        ADD_FAILURE() << "no map coordinates of channel 1 in record " << s.s.uvwIndex;
        continue;
      }
      const RenderInstance& inst = *f.instances[static_cast<std::size_t>(c.owner)];
      const Point3 shift = c.owner == 0 ? Point3() : offsetB;
      const Point3 ends[2] = {CamStart(s.s), CamEnd(s.s)};
      for (int e = 0; e < 2; ++e) {
        const Point3 expected = inst.camToObj.PointTransform(ends[e]) * 0.1f + shift;
        const Point3& got = rec[e * uvw->ChannelCount() + slot];
        EXPECT_NEAR(got.x, expected.x, 1e-3f);
        EXPECT_NEAR(got.y, expected.y, 1e-3f);
      }
    }
    // The line runs the squares' whole height, from y = -6 to 6 on the axis.
    const float height = Length(TheLineScene().Project(Point3(0.0f, -6.0f, -40.0f)) -
                                TheLineScene().Project(Point3(0.0f, 6.0f, -40.0f)));
    EXPECT_NEAR(length, height, 0.05f);
    renderer.Clear();
  }
}

TEST_F(IntersectionEdgesTest, SwitchedOffFacesSkippedKindsExclusionAndDepthLimitsLeaveNoLine) {
  // Two quads crossing along a line that runs from 5 to 45 units in front of the camera; the near clip lies at 15.
  ASSERT_TRUE(frame.Perspective(640, 480, 90.0f, 15.0f));
  Matrix3 ta;
  ta.RotateX(Radians(-80.0f));
  ta.SetTrans(Point3(0.0f, 0.0f, -25.0f));
  Matrix3 tb;
  tb.RotateX(Radians(-80.0f));
  tb.RotateZ(Radians(90.0f));
  tb.SetTrans(Point3(0.0f, 0.0f, -25.0f));
  frame.Add(edgetest::Quad(-4, -20, 4, 20), ta, new TwoSidedMtl);
  frame.Add(edgetest::Quad(-4, -20, 4, 20), tb, new TwoSidedMtl);

  const std::vector<Seg> cut = ExtractIsect(NewLine({IsectSet({0, 1}, true)}));
  ASSERT_FALSE(cut.empty());
  bool reachesLimit = false;
  for (const Seg& s : cut) {
    EXPECT_LE(s.s.startDepth, -15.0f + 1e-3f);
    EXPECT_LE(s.s.endDepth, -15.0f + 1e-3f);
    reachesLimit = reachesLimit || std::fabs(s.s.startDepth + 15.0f) < 1e-3f || std::fabs(s.s.endDepth + 15.0f) < 1e-3f;
  }
  EXPECT_TRUE(reachesLimit);
  renderer.Clear();

  LineRenderOptions options;
  options.skipExtractKind[kIsect] = 1;
  EXPECT_TRUE(ExtractIsect(NewLine({IsectSet({0, 1}, true)}), &options).empty());
  renderer.Clear();
  options = LineRenderOptions();
  options.excludedInstance = 1;
  EXPECT_TRUE(ExtractIsect(NewLine({IsectSet({0, 1}, true)}), &options).empty());
  renderer.Clear();

  // A Line Functions material that switches intersections off takes its faces out of every pair.
  Kvo3MtlLine* off = kvo3mtltest::NewMtlLine();
  off->GetParamBlockByID(Kvo3MtlLine::kBasicBlock)->SetValue(Kvo3MtlLine::kIsectDisable, 0, 1);
  frame.instances[0]->node->SetMtl(off);
  frame.instances[0]->mtl = off;
  EXPECT_TRUE(ExtractIsect(NewLine({IsectSet({0, 1}, true)})).empty());
}

TEST_F(IntersectionEdgesTest, ALineWhollyNearerThanTheNearLimitGivesNothing) {
  // Two wide quads crossing along a line 20 units in front of the camera; their far sides reach 46 units.
  frame.Add(edgetest::Quad(-30, -3, 30, 3), TurnedY(60.0f, -20.0f), new TwoSidedMtl);
  frame.Add(edgetest::Quad(-30, -3, 30, 3), TurnedY(-60.0f, -20.0f), new TwoSidedMtl);
  for (float nearClip : {10.0f, 30.0f}) {
    SCOPED_TRACE(nearClip);
    ASSERT_TRUE(frame.Perspective(640, 480, 90.0f, nearClip));
    EXPECT_EQ(ExtractIsect(NewLine({IsectSet({0, 1}, true)})).empty(), nearClip > 20.0f);
    renderer.Clear();
  }
}

// Asks to abort once progress has been reported a given number of times; keeps the titles.
class AbortAfterProgress : public CheckAbortCallback {
 public:
  explicit AbortAfterProgress(int reports) : left_(reports) {}
  BOOL Check() override { return left_ <= 0; }
  BOOL Progress(int done, int total) override {
    last = done;
    lastTotal = total;
    --left_;
    return Check();
  }
  void SetTitle(const char* title) override { titles.push_back(title); }
  std::vector<std::string> titles;
  int last = 0;
  int lastTotal = 0;

 private:
  int left_;
};

// Two linked rings, each crossing itself where it is pinched: lines between the rings and within each. With
// shuffled, the rings' faces and vertices come in a random order; segments and sides of each ring as given.
void AddLinkedRings(scenetest::Frame& f, bool shuffled = false, int segments = 120, int sides = 60) {
  Mesh ring;
  BuildTorusMesh(ring, 10.0f, 3.0f, segments, sides);
  // Pinch one side of the ring through itself.
  for (int i = 0; i < ring.getNumVerts(); ++i) {
    Point3 p = ring.getVert(i);
    if (p.x > 8.0f) p.y *= -0.5f + 0.2f * (p.x - 8.0f);
    ring.setVert(i, p);
  }
  Matrix3 a;
  a.RotateX(Radians(70.0f));
  a.SetTrans(Point3(-6.0f, 0.0f, -70.0f));
  Matrix3 b;
  b.RotateX(Radians(-20.0f));
  b.RotateZ(Radians(30.0f));
  b.SetTrans(Point3(6.0f, 0.0f, -72.0f));
  f.Add(shuffled ? Shuffled(ring, 7) : ring, a, new TwoSidedMtl);
  f.Add(shuffled ? Shuffled(ring, 8) : ring, b, new TwoSidedMtl);
}

TEST_F(IntersectionEdgesTest, SegmentsAreTheSameForOneAndEightThreadsAndAnAbortKeepsAPrefixOfThem) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  AddLinkedRings(frame);
  Kvo3Line* line = NewLine({IsectSet({0, 1}, true)});
  TheLineScene().SetThreads(1);
  const std::vector<Seg> one = ExtractIsect(line);
  renderer.Clear();
  TheLineScene().SetThreads(8);
  const std::vector<Seg> eight = ExtractIsect(line);
  Picture("isect-rings");
  ASSERT_GT(one.size(), 200u);
  std::map<int, int> perInstance;
  for (const Seg& s : one) ++perInstance[s.s.instance * 2 + s.s.otherInstance];
  EXPECT_GT(perInstance[0], 0) << "ring 0 with itself";
  EXPECT_GT(perInstance[1], 0) << "ring 0 with ring 1";
  EXPECT_GT(perInstance[3], 0) << "ring 1 with itself";
  ASSERT_EQ(one.size(), eight.size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    ASSERT_EQ(std::memcmp(&one[i].s, &eight[i].s, sizeof(LineSegment)), 0) << "segment " << i;
    ASSERT_EQ(one[i].side, eight[i].side);
  }
  renderer.Clear();

  // Stopped at the third progress report, the pass has appended exactly what the walk found before it.
  DropKeptIntersectionSearch();
  RenderGlobalContext* rgc = frame.Finish();
  ASSERT_TRUE(TheLineScene().Setup(rgc, 0, 0));
  AbortAfterProgress abort(3);
  ASSERT_EQ(renderer.Extract(line, 0, rgc, &abort, nullptr), 1);
  EXPECT_EQ(abort.last, 3);
  ASSERT_FALSE(abort.titles.empty());
  EXPECT_EQ(abort.titles.back(), "Detection of Intersecting Edges (1/3)");
  const std::vector<Seg> cut = IsectSegments();
  ASSERT_GT(cut.size(), 0u);
  ASSERT_LT(cut.size(), one.size());
  // Per draw brush, the aborted pass's segments are the first ones of the whole pass.
  for (int side = 0; side < 2; ++side) {
    std::vector<LineSegment> whole, part;
    for (const Seg& s : one)
      if (s.side == side) whole.push_back(s.s);
    for (const Seg& s : cut)
      if (s.side == side) part.push_back(s.s);
    ASSERT_LE(part.size(), whole.size());
    for (std::size_t i = 0; i < part.size(); ++i)
      ASSERT_EQ(std::memcmp(&part[i], &whole[i], sizeof(LineSegment)), 0) << "side " << side << " segment " << i;
  }
}

// Whether two extractions gave the same segments, bit for bit, in the same order.
bool SameSegments(const std::vector<Seg>& x, const std::vector<Seg>& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i].side != y[i].side || std::memcmp(&x[i].s, &y[i].s, sizeof(LineSegment)) != 0) return false;
  return true;
}

// A pass after one of the same view takes that pass's face pairs instead of searching; after a change of the view,
// of an object's place or of a mesh's points it must search again. Each pass, taken after a pass of the linked
// rings as first set up, gives the segments that a pass which searches gives, and each change changes them.
TEST_F(IntersectionEdgesTest, APassAfterOneOfTheSameViewGivesTheSegmentsOfASearchingPass) {
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  AddLinkedRings(frame, false, 60, 30);
  Kvo3Line* line = NewLine({IsectSet({0, 1}, true)});
  RenderInstance& ringB = *frame.instances[1];
  Mesh& meshA = *frame.meshes[0];
  const Matrix3 camera = frame.camToWorld, placeB = ringB.objToWorld;
  std::vector<Point3> pointsA;
  for (int i = 0; i < meshA.getNumVerts(); ++i) pointsA.push_back(meshA.getVert(i));
  auto setUp = [&](int change) {
    frame.camToWorld = camera;
    ringB.objToWorld = placeB;
    for (int i = 0; i < meshA.getNumVerts(); ++i) {
      Point3 p = pointsA[static_cast<std::size_t>(i)];
      // The points of ring A's pinch, where it passes through itself, moved by a little.
      if (change == 3 && p.x > 8.0f) p.y += 0.15f;
      meshA.setVert(i, p);
    }
    if (change == 1) frame.camToWorld.SetTrans(Point3(0.5f, -0.25f, 1.0f));
    if (change == 2) ringB.objToWorld.SetTrans(placeB.GetTrans() + Point3(0.3f, 0.2f, 0.0f));
    ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  };
  setUp(0);
  const std::vector<Seg> searched = Extract(line);
  ASSERT_GT(IsectSegments().size(), 100u);
  for (const int threads : {1, 8}) {
    TheLineScene().SetThreads(threads);
    EXPECT_TRUE(SameSegments(ObjectEdgesFixture::Extract(line), searched)) << threads << " threads, same view";
  }
  for (const int change : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "change " << change);
    setUp(0);
    Extract(line);
    setUp(change);
    const std::vector<Seg> after = ObjectEdgesFixture::Extract(line);
    const std::vector<Seg> own = Extract(line);
    EXPECT_TRUE(SameSegments(after, own));
    EXPECT_FALSE(SameSegments(own, searched));
  }
}

// The intersection segments of a scene in mesh order and with its meshes' faces in random order, as the same
// lines: between two objects, whose roles are fixed by the objects' order, the segments are the same to the bit
// (only their order, which follows the buckets, differs). Within an object the earlier face of a crossing pair is
// its first face, which the shuffle changes, and a line computed from the other side may differ in its last bits
// and, when it is all but a point, in its direction: there each segment must have a partner whose ends lie within
// a thousandth of a pixel.
using LineKey = std::tuple<int, int, int, float, float, float, float, float, float>;

std::vector<LineKey> SortedLineKeys(const std::vector<Seg>& segs) {
  std::vector<LineKey> out;
  for (const Seg& s : segs)
    out.emplace_back(s.side, s.s.instance, s.s.otherInstance, s.s.start.x, s.s.start.y, s.s.end.x, s.s.end.y,
                     s.s.startDepth, s.s.endDepth);
  std::sort(out.begin(), out.end());
  return out;
}

// Within reach of each other instead (as lines that copy one another are, of which the pass keeps the first it
// finds, the face order deciding which), when reach is given: lines between the objects as well.
void ExpectTheSameLines(const std::vector<LineKey>& ordered, const std::vector<LineKey>& shuffled,
                        std::size_t leastAcross, std::size_t leastWithin, float reach = 0.0f) {
  auto between = [](const std::vector<LineKey>& all, bool objects) {
    std::vector<LineKey> out;
    for (const LineKey& k : all)
      if ((std::get<1>(k) != std::get<2>(k)) == objects) out.push_back(k);
    return out;
  };
  const std::vector<LineKey> across = between(ordered, true);
  ASSERT_GE(across.size(), leastAcross);
  if (reach == 0.0f) {
    EXPECT_TRUE(across == between(shuffled, true));
  }

  std::vector<LineKey> within = between(ordered, false), withinShuffled = between(shuffled, false);
  ASSERT_GE(within.size(), leastWithin);
  if (reach > 0.0f) {
    within = ordered;
    withinShuffled = shuffled;
  }
  ASSERT_EQ(within.size(), withinShuffled.size());
  const float apart = reach > 0.0f ? reach : 1e-3f;
  auto near = [apart](float ax, float ay, float bx, float by) { return std::hypot(ax - bx, ay - by) < apart; };
  std::vector<bool> used(withinShuffled.size(), false);
  for (const LineKey& a : within) {
    bool found = false;
    for (std::size_t i = 0; i < withinShuffled.size() && !found; ++i) {
      const LineKey& b = withinShuffled[i];
      if (used[i] || std::get<0>(a) != std::get<0>(b) || std::get<1>(a) != std::get<1>(b)) continue;
      const bool same = near(std::get<3>(a), std::get<4>(a), std::get<3>(b), std::get<4>(b)) &&
                        near(std::get<5>(a), std::get<6>(a), std::get<5>(b), std::get<6>(b));
      const bool reversed = near(std::get<3>(a), std::get<4>(a), std::get<5>(b), std::get<6>(b)) &&
                            near(std::get<5>(a), std::get<6>(a), std::get<3>(b), std::get<4>(b));
      found = used[i] = same || reversed;
    }
    EXPECT_TRUE(found) << "(" << std::get<3>(a) << ", " << std::get<4>(a) << ") - (" << std::get<5>(a) << ", "
                       << std::get<6>(a) << ")";
  }
}

// The same rings with their faces in random order find the same lines, every copy of a line made; made once, the
// kept copies may differ, by rounding.
TEST_F(IntersectionEdgesTest, AMeshInRandomFaceOrderGivesTheSameLines) {
  TheLineScene().SetThreads(8);
  auto lines = [this](bool shuffled) {
    scenetest::Frame f;
    EXPECT_TRUE(f.Perspective(640, 480, 45.0f));
    AddLinkedRings(f, shuffled);
    Kvo3Lineset* set = NamedIsectSet("rings", {f.instances[0]->node, f.instances[1]->node});
    Extract(f, NewLine({set}));
    std::vector<LineKey> out = SortedLineKeys(IsectSegments());
    renderer.Clear();
    return out;
  };
  TheLineScene().SetDropCopiedLines(false);
  ExpectTheSameLines(lines(false), lines(true), 51, 51);
  TheLineScene().SetDropCopiedLines(true);
  ExpectTheSameLines(lines(false), lines(true), 51, 51, 2.0f / 128.0f);
}

// The rings in random face order, extracted twice from the same frame: the first extraction asks for an order of
// their faces, and from the next set-up the pass reads the faces' corners from the copy kept for them. The lines are
// the same, bit for bit.
TEST_F(IntersectionEdgesTest, AMeshInRandomFaceOrderGivesTheSameLinesFromTheCopyOfItsCorners) {
  scenetest::Frame f;
  ASSERT_TRUE(f.Perspective(640, 480, 45.0f));
  AddLinkedRings(f, true);
  Kvo3Lineset* set = NamedIsectSet("rings", {f.instances[0]->node, f.instances[1]->node});
  Kvo3Line* line = NewLine({set});
  Extract(f, line);
  EXPECT_TRUE(TheLineScene().GetObject(0)->FaceCornersCopy().empty());
  const std::vector<Seg> fromVerts = IsectSegments();
  renderer.Clear();
  Extract(f, line);
  EXPECT_FALSE(TheLineScene().GetObject(0)->FaceCornersCopy().empty());
  EXPECT_FALSE(TheLineScene().GetObject(1)->FaceCornersCopy().empty());
  const std::vector<Seg> fromCopy = IsectSegments();
  ASSERT_GT(fromVerts.size(), 100u);
  ASSERT_EQ(fromVerts.size(), fromCopy.size());
  for (std::size_t i = 0; i < fromVerts.size(); ++i) {
    ASSERT_EQ(std::memcmp(&fromVerts[i].s, &fromCopy[i].s, sizeof(LineSegment)), 0) << "segment " << i;
    ASSERT_EQ(fromVerts[i].side, fromCopy[i].side);
  }
}

// A fan of long thin triangles through the y axis, blade i turned about it by 180 (i + turn) / blades degrees: every
// two of them cross on the axis, and each crossing copies the others.
Mesh BladeFan(int blades, float turn = 0.5f) {
  Mesh fan;
  fan.setNumVerts(3 * blades);
  fan.setNumFaces(blades);
  for (int i = 0; i < blades; ++i) {
    const float t = std::numbers::pi_v<float> * (static_cast<float>(i) + turn) / static_cast<float>(blades);
    const Point3 out(6.0f * std::cos(t), 0.0f, 6.0f * std::sin(t));
    fan.setVert(3 * i, out + Point3(0.0f, -5.0f, 0.0f));
    fan.setVert(3 * i + 1, out + Point3(0.0f, 5.0f, 0.0f));
    fan.setVert(3 * i + 2, Point3(0.0f, 0.0f, 0.0f) - out * 1.2f);
    Face face;
    face.setVerts(3 * i, 3 * i + 1, 3 * i + 2);
    fan.setFace(i, face);
  }
  return fan;
}

// The clusters are made in the face order that the line scene keeps for each mesh, or, with that turned off, put in
// order each pass by the faces' camera-space boxes. Which face pairs are tested, and the order of the lines, do not
// depend on the clusters: with every copy of a line made, the segments are the same bit for bit, with 1 and 8
// threads, on the linked rings in mesh and in random face order (their faces more than one block of the order, which
// 8 threads share) and on a fan of faces crossing on one axis; and so they are with copies dropped, which copy is
// kept following from the lines alone.
TEST_F(IntersectionEdgesTest, TheMeshsKeptFaceOrderGivesTheSegmentsOfTheCameraSpaceOrder) {
  Matrix3 place;
  place.RotateX(Radians(25.0f));
  place.SetTrans(Point3(1.0f, 0.0f, -40.0f));
  for (const int scene : {0, 1, 2}) {
    SCOPED_TRACE(scene == 0 ? "rings" : scene == 1 ? "rings in random face order" : "fan");
    scenetest::Frame f;
    ASSERT_TRUE(f.Perspective(640, 480, 45.0f));
    if (scene < 2)
      AddLinkedRings(f, scene == 1);
    else
      f.Add(BladeFan(60), place, new TwoSidedMtl);
    Kvo3Lineset* set = NamedLineset("order");
    for (int kind = 1; kind <= 6; ++kind) {
      SetKind(set, 0, kind, kind == kIsect);
      SetKind(set, 1, kind, kind == kIsect);
    }
    if (scene < 2)
      AddObjects(set, {f.instances[0]->node, f.instances[1]->node});
    else
      AddObjects(set, {f.instances[0]->node});
    Kvo3Line* line = NewLine({set});
    auto extract = [&](bool kept, int threads) {
      SetIntersectionKeptFaceOrder(kept);
      TheLineScene().SetThreads(threads);
      // Made now, as the screen index makes it for a mesh without spatial order: the pass takes it where it is kept.
      for (const std::unique_ptr<Mesh>& mesh : f.meshes)
        EXPECT_FALSE(TheLineScene().SpatialFaceOrder(*mesh).order.empty());
      Extract(f, line);
      std::vector<Seg> out = IsectSegments();
      renderer.Clear();
      return out;
    };
    for (const bool drop : {false, true}) {
      SCOPED_TRACE(drop ? "copies dropped" : "every copy made");
      TheLineScene().SetDropCopiedLines(drop);
      const std::vector<Seg> kept = extract(true, 8);
      ASSERT_GT(kept.size(), scene < 2 ? 200u : drop ? 0u : 20u);
      EXPECT_TRUE(SameSegments(extract(true, 1), kept));
      for (const int threads : {1, 8})
        EXPECT_TRUE(SameSegments(extract(false, threads), kept)) << threads << " threads, camera-space order";
    }
    SetIntersectionKeptFaceOrder(true);
    TheLineScene().SetDropCopiedLines(true);
  }
}

// A crumpled sheet: a grid whose vertices are thrown about across and along it by more than half their spacing,
// so that faces fold over their neighbours and pass through them, often through faces with which they share only
// a corner, and thin slivers are common; a seam down the middle doubles its vertices, so that faces across it
// share corners by position only. With its copy turned across it, in mesh order and in random face order (the
// clusters' first test runs four corners at a time on copies, and each cluster with itself from each face's later
// neighbours on), the two find the same lines, with 1 and 8 threads.
TEST_F(IntersectionEdgesTest, ACrumpledSheetGivesTheSameLinesInRandomFaceOrder) {
  constexpr int kSide = 80;
  constexpr int kSeam = kSide / 2;
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> throw_(-0.6f, 0.6f);
  // Column kSeam twice: the left half's faces use the first copy, the right half's the second.
  const int columns = kSide + 2;
  auto vertex = [&](int i, int j, bool right) { return i * columns + j + (right && j >= kSeam ? 1 : 0); };
  Mesh sheet;
  sheet.setNumVerts((kSide + 1) * columns);
  for (int i = 0; i <= kSide; ++i) {
    for (int j = 0; j <= kSide; ++j) {
      const Point3 p(static_cast<float>(j) + throw_(gen), static_cast<float>(i) + throw_(gen), 1.2f * throw_(gen));
      const Point3 centred = p - Point3(kSide / 2.0f, kSide / 2.0f, 0.0f);
      if (j <= kSeam) sheet.setVert(vertex(i, j, false), centred);
      if (j >= kSeam) sheet.setVert(vertex(i, j, true), centred);
    }
  }
  sheet.setNumFaces(2 * kSide * kSide);
  int n = 0;
  for (int i = 0; i < kSide; ++i) {
    for (int j = 0; j < kSide; ++j) {
      const bool right = j >= kSeam;
      Face a, b;
      a.setVerts(vertex(i, j, right), vertex(i, j + 1, right), vertex(i + 1, j, right));
      b.setVerts(vertex(i, j + 1, right), vertex(i + 1, j + 1, right), vertex(i + 1, j, right));
      sheet.setFace(n++, a);
      sheet.setFace(n++, b);
    }
  }
  Matrix3 a;
  a.RotateX(Radians(-55.0f));
  a.SetTrans(Point3(0.0f, 0.0f, -120.0f));
  Matrix3 b;
  b.RotateY(Radians(70.0f));
  b.RotateX(Radians(-30.0f));
  b.SetTrans(Point3(5.0f, 0.0f, -125.0f));
  auto lines = [&](bool shuffled, int threads) {
    TheLineScene().SetThreads(threads);
    scenetest::Frame f;
    EXPECT_TRUE(f.Perspective(640, 480, 45.0f));
    f.Add(shuffled ? Shuffled(sheet, 5) : sheet, a, new TwoSidedMtl);
    f.Add(shuffled ? Shuffled(sheet, 6) : sheet, b, new TwoSidedMtl);
    Kvo3Lineset* set = NamedIsectSet("crumpled", {f.instances[0]->node, f.instances[1]->node});
    Extract(f, NewLine({set}));
    if (shuffled && threads == 8) Picture(f, "isect-crumpled-sheet");
    std::vector<LineKey> out = SortedLineKeys(IsectSegments());
    renderer.Clear();
    return out;
  };
  const std::vector<LineKey> ordered = lines(false, 8);
  const std::vector<LineKey> shuffled = lines(true, 8);
  ExpectTheSameLines(ordered, shuffled, 200, 500);
  EXPECT_TRUE(lines(true, 1) == shuffled);
}

// Two fans of 250 blades each on one axis, their blades between one another's: the lines between them are 62,500
// copies of one line (more than a thousand in each chunk of the search, which then puts them together as it finds
// them), whose ends differ by rounding. Which of them are kept, with what values, does not depend on the clusters
// and chunks of the search, on the order of the faces, nor on the threads: a small triangle far off, added to
// the first fan after its blades, moves the others' clusters and gives the same segments; in random face order
// the lines between the fans are the same to the bit; 1 and 8 threads give the same segments in the same order.
TEST_F(IntersectionEdgesTest, TheCopiesOfALineKeptAreTheSameWhateverTheClustersFaceOrderAndThreads) {
  Matrix3 place;
  place.RotateX(Radians(25.0f));
  place.SetTrans(Point3(1.0f, 0.0f, -40.0f));
  const Mesh fanA = BladeFan(250, 0.25f), fanB = BladeFan(250, 0.75f);
  Mesh fanAndSpeck = fanA;
  const int blades = fanA.getNumFaces();
  fanAndSpeck.setNumVerts(3 * blades + 3);
  fanAndSpeck.setNumFaces(blades + 1);
  for (int k = 0; k < 3; ++k)
    fanAndSpeck.setVert(3 * blades + k, Point3(-14.0f + 0.2f * static_cast<float>(k == 1), 9.0f,
                                               -30.0f + 0.2f * static_cast<float>(k == 2)));
  Face speck;
  speck.setVerts(3 * blades, 3 * blades + 1, 3 * blades + 2);
  fanAndSpeck.setFace(blades, speck);
  auto extract = [&](const Mesh& a, const Mesh& b, int threads) {
    TheLineScene().SetThreads(threads);
    scenetest::Frame f;
    EXPECT_TRUE(f.Perspective(640, 480, 45.0f));
    f.Add(a, place, new TwoSidedMtl);
    f.Add(b, place, new TwoSidedMtl);
    Kvo3Lineset* set = NamedIsectSet("fans", {f.instances[0]->node, f.instances[1]->node});
    Extract(f, NewLine({set}));
    std::vector<Seg> out = IsectSegments();
    renderer.Clear();
    return out;
  };
  auto across = [](const std::vector<Seg>& segs) {
    std::vector<LineKey> out;
    for (const LineKey& k : SortedLineKeys(segs))
      if (std::get<1>(k) != std::get<2>(k)) out.push_back(k);
    return out;
  };
  const std::vector<Seg> ordered = extract(fanA, fanB, 8);
  const std::vector<LineKey> reference = across(ordered);
  ASSERT_GE(reference.size(), 1u);
  EXPECT_LE(reference.size(), 16u) << "the copies are dropped";
  EXPECT_TRUE(SameSegments(extract(fanA, fanB, 1), ordered));
  EXPECT_TRUE(SameSegments(extract(fanAndSpeck, fanB, 8), ordered));
  const std::vector<Seg> shuffled = extract(Shuffled(fanA, 7), Shuffled(fanB, 8), 8);
  EXPECT_TRUE(across(shuffled) == reference);
  EXPECT_TRUE(SameSegments(extract(Shuffled(fanA, 7), Shuffled(fanB, 8), 1), shuffled));
}

// Blades about one axis (BladeFan's), and blades through the same axis that reach less far along it, at one end or
// at the other: the line of a blade short at one end with one short at the other is shorter at both ends than any
// line of a whole blade. The faces through one segment (a pencil) are searched through two of them, the line of
// every other pair being a copy of theirs; what is kept must be what the search of every pair keeps but for which
// copy stands for a line: each segment, on each side, within 1/64 pixel (the copy rule's reach) of one of the other
// search, either way round. 1 and 8 threads give the same segments.
TEST_F(IntersectionEdgesTest, APencilsFacesSearchedThroughTwoOfThemGiveTheLinesOfTheWholeSearch) {
  constexpr int kBlades = 200, kShort = 6;
  Mesh fan = BladeFan(kBlades, 0.3f);
  fan.setNumVerts(3 * (kBlades + kShort));
  fan.setNumFaces(kBlades + kShort);
  for (int i = 0; i < kShort; ++i) {
    const float t = std::numbers::pi_v<float> * (static_cast<float>(i) + 0.6f) / static_cast<float>(kShort);
    const Point3 out(6.0f * std::cos(t), 0.0f, 6.0f * std::sin(t));
    // Through the axis from y = -2.73 to 1.09 (even blades) or from -1.09 to 2.73 (odd ones).
    const float low = i % 2 == 0 ? -5.0f : -2.0f, high = i % 2 == 0 ? 2.0f : 5.0f;
    const int v = 3 * (kBlades + i);
    fan.setVert(v, out + Point3(0.0f, low, 0.0f));
    fan.setVert(v + 1, out + Point3(0.0f, high, 0.0f));
    fan.setVert(v + 2, Point3(0.0f, 0.0f, 0.0f) - out * 1.2f);
    Face face;
    face.setVerts(v, v + 1, v + 2);
    fan.setFace(kBlades + i, face);
  }
  Matrix3 place;
  place.RotateX(Radians(25.0f));
  place.SetTrans(Point3(1.0f, 0.0f, -40.0f));
  IntersectionSearchCounts counts[2];
  auto extract = [&](bool pencils, int threads) {
    SetIntersectionPencils(pencils);
    TheLineScene().SetThreads(threads);
    scenetest::Frame f;
    EXPECT_TRUE(f.Perspective(640, 480, 45.0f));
    f.Add(fan, place, new TwoSidedMtl);
    Extract(f, NewLine({NamedIsectSet("pencil", {f.instances[0]->node})}));
    counts[pencils ? 1 : 0] = LastIntersectionSearchCounts();
    std::vector<Seg> out = IsectSegments();
    renderer.Clear();
    SetIntersectionPencils(true);
    return out;
  };
  const std::vector<Seg> pencil = extract(true, 8), whole = extract(false, 8);
  // The whole blades are the pencil; the short ones, each holding only a part of its segment, are paired with
  // every face.
  EXPECT_EQ(counts[1].pencilFaces, static_cast<std::uint64_t>(kBlades));
  EXPECT_EQ(counts[0].pencilFaces, 0u);
  EXPECT_LT(counts[1].facePairs * 5, counts[0].facePairs);
  EXPECT_TRUE(SameSegments(extract(true, 1), pencil));
  // Whole blades with whole blades, short ones with whole ones at either end, short ones with each other: at least
  // four lines, and the copies dropped.
  ASSERT_GE(whole.size(), 4u);
  EXPECT_LE(whole.size(), 40u);
  auto near = [](const Seg& x, const Seg& y) {
    if (x.side != y.side) return false;
    constexpr float kReach = 1.0f / 64.0f + 1.0e-4f;
    auto within = [&](const Point2& a, const Point2& b) {
      return std::fabs(a.x - b.x) <= kReach && std::fabs(a.y - b.y) <= kReach;
    };
    return (within(x.s.start, y.s.start) && within(x.s.end, y.s.end)) ||
           (within(x.s.start, y.s.end) && within(x.s.end, y.s.start));
  };
  for (const auto& [from, to, what] : {std::tuple(&whole, &pencil, "of the whole search"),
                                       std::tuple(&pencil, &whole, "searched through the pencil")})
    for (const Seg& s : *from)
      EXPECT_TRUE(std::any_of(to->begin(), to->end(), [&](const Seg& t) { return near(s, t); }))
          << "a segment " << what << " with no partner: side " << s.side << " (" << s.s.start.x << ", "
          << s.s.start.y << ") - (" << s.s.end.x << ", " << s.s.end.y << ")";
}

// A sheet whose profile loops through itself (x = t + 2 sin t, z = -2 cos t, drawn along y): the two layers cross
// along the straight line x = pi, z = 2 cos s, where s = 2 sin s. Everywhere else its neighbouring faces are nearly
// in one plane and are passed over without their crossing tests, but not where the layers cross. In mesh order and
// in the random order of a scan the whole line is found, and only it.
TEST_F(IntersectionEdgesTest, ASheetFoldedThroughItselfGivesItsWholeCrossingLine) {
  constexpr int kAlong = 160, kAcross = 40;
  constexpr float kHalfWidth = 4.0f;
  const float pi = std::numbers::pi_v<float>;
  Mesh sheet;
  sheet.setNumVerts((kAlong + 1) * (kAcross + 1));
  for (int i = 0; i <= kAlong; ++i) {
    const float t = pi - 2.6f + 5.2f * static_cast<float>(i) / kAlong;
    for (int j = 0; j <= kAcross; ++j) {
      const float y = -kHalfWidth + 2.0f * kHalfWidth * static_cast<float>(j) / kAcross;
      sheet.setVert(i * (kAcross + 1) + j, Point3(t + 2.0f * std::sin(t) - pi, y, -2.0f * std::cos(t)));
    }
  }
  sheet.setNumFaces(2 * kAlong * kAcross);
  int n = 0;
  for (int i = 0; i < kAlong; ++i) {
    for (int j = 0; j < kAcross; ++j) {
      const int v = i * (kAcross + 1) + j;
      Face a, b;
      a.setVerts(v, v + kAcross + 1, v + 1);
      b.setVerts(v + 1, v + kAcross + 1, v + kAcross + 2);
      sheet.setFace(n++, a);
      sheet.setFace(n++, b);
    }
  }
  double s = 2.0;
  for (int k = 0; k < 50; ++k) s -= (s - 2.0 * std::sin(s)) / (1.0 - 2.0 * std::cos(s));
  const float crossingZ = static_cast<float>(2.0 * std::cos(s));

  Matrix3 place;
  place.RotateX(Radians(-60.0f));
  place.RotateZ(Radians(20.0f));
  place.SetTrans(Point3(0.0f, 0.0f, -30.0f));
  const Matrix3 toSheet = Inverse(place);
  for (const bool shuffled : {false, true}) {
    SCOPED_TRACE(shuffled ? "random face order" : "mesh order");
    scenetest::Frame f;
    ASSERT_TRUE(f.Perspective(640, 480, 45.0f));
    f.Add(shuffled ? Shuffled(sheet, 3) : sheet, place, new TwoSidedMtl);
    Kvo3Lineset* set = NamedIsectSet("sheet", {f.instances[0]->node});
    Extract(f, NewLine({set}));
    const std::vector<Seg> segs = IsectSegments();
    if (shuffled) Picture(f, "isect-folded-sheet");
    renderer.Clear();
    ASSERT_FALSE(segs.empty());
    float length = 0.0f;
    for (const Seg& seg : segs) {
      const Point3 a = toSheet.PointTransform(CamStart(seg.s)), b = toSheet.PointTransform(CamEnd(seg.s));
      for (const Point3& p : {a, b}) {
        EXPECT_NEAR(p.x, 0.0f, 0.01f);
        EXPECT_NEAR(p.z, crossingZ, 0.01f);
      }
      length += Length(b - a);
    }
    // Seen and hidden runs together cover the sheet's width once.
    EXPECT_NEAR(length, 2.0f * kHalfWidth, 0.01f * kHalfWidth);
  }
}

}  // namespace
