// The line scene's view maths: depth limits from the view parameters, projection both ways, perspective-correct
// depth along a screen segment, clipping to the window, and the point-in-triangle rule; what set-up leaves for
// drawing (the shade context's camera part, the view kept after clearing); and the spatial order of a mesh's faces
// that it keeps from frame to frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "lines/engine/LineScene.h"
#include "tests/lines/engine/LineSceneFixture.h"

namespace {

using scenetest::Frame;

TEST(LineSceneGeometry, DepthLimitsFollowTheViewParameters) {
  struct Case {
    const char* name;
    bool parallel;
    bool viewParams;
    float nearClip, farClip;
    float nearZ, farZ;
  };
  const Case cases[] = {
      {"perspective, near clip nearer than 0.1", false, true, 0.05f, 1.0e30f, -0.1f, -1.0e30f},
      {"perspective, both clips", false, true, 10.0f, 1000.0f, -10.0f, -1000.0f},
      {"parallel, far clip exactly 1e30: no limits", true, true, 5.0f, 1.0e30f, 1.0e30f, -1.0e30f},
      {"parallel, far clip 500", true, true, 0.0f, 500.0f, -0.1f, -500.0f},
      {"far clip nearer than the near clip leaves the far limit open", false, true, 10.0f, 5.0f, -10.0f, -1.0e30f},
      {"no view parameters", false, false, 10.0f, 1000.0f, -0.1f, -1.0e30f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame;
    ASSERT_TRUE(c.parallel ? frame.Parallel(64, 48, 1.0f, c.nearClip, c.farClip)
                           : frame.Perspective(64, 48, 60.0f, c.nearClip, c.farClip));
    if (!c.viewParams) frame.rgc.ClearViewParams();
    LineScene scene;
    ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
    EXPECT_EQ(scene.NearZ(), c.nearZ);
    EXPECT_EQ(scene.FarZ(), c.farZ);
    EXPECT_EQ(scene.GetViewParams() != nullptr, c.viewParams);
  }
}

TEST(LineSceneGeometry, ProjectAndUnprojectInBothViews) {
  Frame persp;
  ASSERT_TRUE(persp.Perspective(640, 480, 90.0f));  // xscale -320, yscale 320, centre (320, 240)
  LineScene scene;
  ASSERT_TRUE(scene.Setup(persp.Finish(), 0, 0));
  // Right of and above the axis lands right of and above the centre.
  Point2 s = scene.Project(Point3(1.0f, 1.0f, -10.0f));
  EXPECT_NEAR(s.x, 352.0f, 1e-3f);
  EXPECT_NEAR(s.y, 208.0f, 1e-3f);
  // In the camera's plane 1 / z counts as 1e6.
  s = scene.Project(Point3(1e-6f, 0.0f, 0.0f));
  EXPECT_NEAR(s.x, 320.0f - 320.0f, 1e-2f);
  for (const Point3& p : {Point3(3.0f, -2.0f, -7.0f), Point3(-40.0f, 25.0f, -300.0f), Point3(0.5f, 0.25f, -0.2f)}) {
    const Point3 back = scene.Unproject(scene.Project(p), p.z);
    EXPECT_NEAR(back.x, p.x, 1e-3f * std::fabs(p.z));
    EXPECT_NEAR(back.y, p.y, 1e-3f * std::fabs(p.z));
    EXPECT_EQ(back.z, p.z);
  }
  // A depth of exactly 0 is taken as 1e-6.
  const Point3 atZero = scene.Unproject(Point2(352.0f, 208.0f), 0.0f);
  EXPECT_FLOAT_EQ(atZero.z, 1e-6f);
  EXPECT_NEAR(atZero.x, -0.1f * 1e-6f, 1e-9f);

  Frame ortho;
  ASSERT_TRUE(ortho.Parallel(640, 480, 1.0f));  // xscale 1.6, yscale -1.6
  ASSERT_TRUE(scene.Setup(ortho.Finish(), 0, 0));
  s = scene.Project(Point3(10.0f, 10.0f, -5.0f));
  EXPECT_FLOAT_EQ(s.x, 336.0f);
  EXPECT_FLOAT_EQ(s.y, 224.0f);
  const Point3 back = scene.Unproject(s, -123.0f);
  EXPECT_FLOAT_EQ(back.x, 10.0f);
  EXPECT_FLOAT_EQ(back.y, 10.0f);
  EXPECT_EQ(back.z, -123.0f);
}

TEST(LineSceneGeometry, DepthAlongAScreenSegment) {
  struct Case {
    const char* name;
    bool parallel;
    float z0, z1, t;
    float fraction, depth;
  };
  const Case cases[] = {
      {"perspective middle", false, -1.0f, -3.0f, 0.5f, 0.25f, -1.5f},
      {"perspective quarter", false, -2.0f, -4.0f, 0.25f, 1.0f / 7.0f, -16.0f / 7.0f},
      {"before the start", false, -1.0f, -3.0f, -0.5f, 0.0f, -1.0f},
      {"past the end", false, -1.0f, -3.0f, 1.5f, 1.0f, -3.0f},
      {"zero denominator", false, 1.0f, -1.0f, 0.5f, 0.0f, 0.0f},
      {"parallel is linear", true, -1.0f, -3.0f, 0.25f, 0.25f, -1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame;
    ASSERT_TRUE(c.parallel ? frame.Parallel(64, 48, 1.0f) : frame.Perspective(64, 48, 60.0f));
    LineScene scene;
    ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
    EXPECT_NEAR(scene.DepthFraction(c.z0, c.z1, c.t), c.fraction, 1e-6f);
    EXPECT_NEAR(scene.DepthAt(c.z0, c.z1, c.t), c.depth, 1e-6f);
  }
}

TEST(LineSceneGeometry, ClipToWindowKeepsCameraPointsOnTheClippedScreenPoints) {
  Frame frame;
  ASSERT_TRUE(frame.Perspective(200, 100, 90.0f));
  LineScene scene;
  ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
  scene.SetWindow(20.0f, 10.0f, 180.0f, 90.0f);

  struct Case {
    const char* name;
    Point3 p0, p1;  // camera space; the screen ends are their projections
    bool kept;
  };
  const Case cases[] = {
      {"inside", Point3(-1.0f, 0.5f, -10.0f), Point3(2.0f, -1.0f, -20.0f), true},
      {"wholly left", Point3(-20.0f, 0.0f, -10.0f), Point3(-30.0f, 2.0f, -12.0f), false},
      {"wholly below", Point3(0.0f, -9.0f, -10.0f), Point3(3.0f, -9.5f, -10.0f), false},
      {"leaves on the right, depth changing", Point3(0.0f, 0.0f, -2.0f), Point3(50.0f, 1.0f, -60.0f), true},
      {"crosses both sides", Point3(-20.0f, 0.2f, -4.0f), Point3(60.0f, -0.2f, -40.0f), true},
      {"passes a corner outside", Point3(-9.5f, -3.0f, -10.0f), Point3(-7.0f, -5.0f, -10.0f), false},
      {"enters from the top", Point3(0.0f, 10.0f, -5.0f), Point3(0.5f, 0.0f, -15.0f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Point2 s0in = scene.Project(c.p0), s1in = scene.Project(c.p1);
    Point2 s0 = s0in, s1 = s1in;
    Point3 p0 = c.p0, p1 = c.p1;
    ASSERT_EQ(scene.ClipToWindow(s0, s1, p0, p1), c.kept);
    if (!c.kept) continue;
    const float* w = scene.Window();
    for (const Point2& s : {s0, s1}) {
      EXPECT_GE(s.x, w[0] - 1e-3f);
      EXPECT_LE(s.x, w[2] + 1e-3f);
      EXPECT_GE(s.y, w[1] - 1e-3f);
      EXPECT_LE(s.y, w[3] + 1e-3f);
    }
    // The camera ends still project onto the screen ends: they moved perspective-correctly, not by the screen
    // fraction (which would put them off the screen points whenever the depth changes).
    for (const auto& [s, p] : {std::pair(s0, p0), std::pair(s1, p1)}) {
      const Point2 q = scene.Project(p);
      EXPECT_NEAR(q.x, s.x, 2e-3f);
      EXPECT_NEAR(q.y, s.y, 2e-3f);
    }
    if (std::string(c.name) == "inside") {
      EXPECT_EQ(s0, s0in);
      EXPECT_EQ(s1, s1in);
      EXPECT_EQ(p0, c.p0);
      EXPECT_EQ(p1, c.p1);
    }
  }
  scene.EndPass();
  EXPECT_EQ(scene.Window()[2], 200.0f);
  EXPECT_EQ(scene.Window()[3], 100.0f);
}

TEST(LineSceneGeometry, PointInTriangleCountsAnEdgeForOneWindingOnly) {
  const Point2 a(0.0f, 0.0f), b(10.0f, 0.0f), c(0.0f, 10.0f);
  struct Case {
    const char* name;
    Point2 p;
    bool either;  // inside for both windings, or outside for both
    bool inside;
  };
  const Case cases[] = {
      {"inside", Point2(2.0f, 3.0f), true, true},
      {"outside", Point2(8.0f, 8.0f), true, false},
      {"beyond a corner", Point2(-1.0f, -1.0f), true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(PointInTriangle2D(k.p, a, b, c), k.inside);
    EXPECT_EQ(PointInTriangle2D(k.p, a, c, b), k.inside);
  }
  // On edge (a, b): the area of that edge is 0, which only the "all at most zero" side accepts.
  const Point2 onEdge(5.0f, 0.0f);
  EXPECT_NE(PointInTriangle2D(onEdge, a, b, c), PointInTriangle2D(onEdge, a, c, b));
}

TEST(LineSceneGeometry, SetupPrimesTheShadeContextAndClearKeepsTheView) {
  Frame frame;
  frame.camToWorld = scenetest::At(5.0f, 6.0f, 7.0f);
  ASSERT_TRUE(frame.Parallel(640, 480, 2.0f, 1.0f, 900.0f));
  LineScene scene;
  SCLine3D& sc = scene.GetShadeContext();
  sc.out.c = Color(1.0f, 1.0f, 1.0f);
  ASSERT_TRUE(scene.Setup(frame.Finish(), 160, 1));
  EXPECT_EQ(scene.GetTime(), 160);
  EXPECT_FLOAT_EQ(sc.PixelSizeX(), 1.0f / 640.0f);
  EXPECT_FLOAT_EQ(sc.PixelSizeY(), 1.0f / 480.0f);
  EXPECT_EQ(sc.ProjType(), 1);
  EXPECT_EQ(sc.DUVW(1), Point3(1.0f / 640.0f, 1.0f / 480.0f, 0.0f));
  EXPECT_EQ(sc.DP(), Point3(1.0f / 640.0f, 1.0f / 480.0f, 0.0f));
  EXPECT_EQ(sc.V(), Point3(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(sc.PointTo(Point3(1.0f, 2.0f, 3.0f), REF_WORLD), Point3(6.0f, 8.0f, 10.0f));
  EXPECT_EQ(sc.PointFrom(Point3(6.0f, 8.0f, 10.0f), REF_WORLD), Point3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(sc.VectorTo(Point3(1.0f, 2.0f, 3.0f), REF_WORLD), Point3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(sc.PointTo(Point3(1.0f, 2.0f, 3.0f), REF_OBJECT), Point3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(sc.out.c, Color());

  scene.Clear();
  EXPECT_EQ(scene.NumObjects(), 0);
  EXPECT_EQ(scene.GetWidth(), 640);
  EXPECT_EQ(scene.GetHeight(), 480);
  ASSERT_NE(scene.GetViewParams(), nullptr);
  EXPECT_FLOAT_EQ(scene.GetViewParams()->farClip, 900.0f);
  EXPECT_EQ(scene.FarZ(), -900.0f);
}

// A heightfield whose faces come in random order: the scene's face order is a permutation of them with its places
// as inverse, in which the next face lies a few faces' widths away where the mesh's own order jumps across the
// field; it is kept while set-ups hold the mesh, and made again, for every face, once the mesh has another count.
// Faces whose corners are not vertices or not numbers take a place all the same.
TEST(LineSceneGeometry, AMeshInNoSpatialOrderGetsItsFacesInAKeptSpatialOrder) {
  constexpr int n = 48;  // vertices per side, one unit apart
  Mesh m;
  m.setNumVerts(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      m.setVert(i * n + j, Point3(static_cast<float>(j), static_cast<float>(i), 0.5f * std::sin(0.3f * float(i + j))));
  std::vector<Face> faces;
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j + 1 < n; ++j) {
      const DWORD a = static_cast<DWORD>(i * n + j), b = a + 1, c = a + n + 1, d = a + n;
      Face f, g;
      f.setVerts(a, b, c);
      g.setVerts(a, c, d);
      faces.push_back(f);
      faces.push_back(g);
    }
  std::mt19937 gen(11);
  for (std::size_t i = faces.size(); i > 1; --i) std::swap(faces[i - 1], faces[gen() % i]);
  m.setNumFaces(static_cast<int>(faces.size()));
  for (std::size_t f = 0; f < faces.size(); ++f) m.setFace(static_cast<int>(f), faces[f]);

  Frame frame;
  ASSERT_TRUE(frame.Perspective(640, 480, 45.0f));
  frame.Add(m, scenetest::At(0.0f, 0.0f, -100.0f));
  LineScene scene;
  ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
  Mesh& mesh = *frame.meshes[0];

  // The mean distance from each face's centre to the next one's, faces taken in `order`.
  auto meanJump = [&mesh](std::span<const std::uint32_t> order) {
    auto centre = [&mesh](std::uint32_t f) {
      const Face& face = mesh.faces()[f];
      return (mesh.getVert(static_cast<int>(face.v[0])) + mesh.getVert(static_cast<int>(face.v[1])) +
              mesh.getVert(static_cast<int>(face.v[2]))) / 3.0f;
    };
    double sum = 0.0;
    for (std::size_t i = 1; i < order.size(); ++i) sum += Length(centre(order[i]) - centre(order[i - 1]));
    return sum / static_cast<double>(order.size() - 1);
  };
  auto expectPermutation = [](const LineScene::FaceOrder& o, std::size_t count) {
    ASSERT_EQ(o.order.size(), count);
    ASSERT_EQ(o.place.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_LT(o.order[i], count);
      ASSERT_EQ(o.place[o.order[i]], i) << "place " << i;
    }
  };

  const LineScene::FaceOrder first = scene.SpatialFaceOrder(mesh);
  expectPermutation(first, faces.size());
  std::vector<std::uint32_t> meshOrder(faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f) meshOrder[f] = static_cast<std::uint32_t>(f);
  const double spatial = meanJump(first.order), given = meanJump(meshOrder);
  EXPECT_LT(spatial, 3.0) << "faces one unit wide";
  EXPECT_GT(given, 10.0 * spatial);

  // Kept over a new set-up that holds the mesh, and over clearing.
  scene.Clear();
  ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
  const LineScene::FaceOrder again = scene.SpatialFaceOrder(mesh);
  EXPECT_EQ(again.order.data(), first.order.data());
  EXPECT_EQ(again.place.data(), first.place.data());

  // The mesh changed in place to fewer faces, one of them with a corner that is not a vertex and one with a corner
  // that is not a number.
  const std::size_t fewer = faces.size() - 101;
  mesh.setNumFaces(static_cast<int>(fewer));
  Face outside;
  outside.setVerts(0, 1, static_cast<DWORD>(n * n + 5));
  mesh.setFace(3, outside);
  mesh.setVert(static_cast<int>(mesh.faces()[7].v[0]), Point3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f));
  ASSERT_TRUE(scene.Setup(frame.Finish(), 0, 0));
  expectPermutation(scene.SpatialFaceOrder(mesh), fewer);
}

}  // namespace
