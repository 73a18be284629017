// The perspective deformation's geometry. The strongest checks do not reuse the table's own formulas: a deformed
// point seen through the real camera is compared with the original seen through a pinhole camera of the band's
// lens (computed here, in double precision), the twist with a plain rotation of the picture, the shift with a line,
// and the blend's curve parameter with a bisection root finder.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "host/sdk/MNMesh.h"
#include "tests/modifiers/PerspectiveFixture.h"

namespace persptest {
namespace {

constexpr double kTan225 = 0.41421356237309503;  // tan 22.5 degrees: half the 45-degree camera's frame per depth

class PerspectiveTableTest : public PerspectiveFixture {
 protected:
  PerspectiveTable Table(const std::vector<SwitchPointRecord>& records, float cameraFov = 45.0f, float falloff = 0.0f,
                         float originX = 0.0f, float originY = 0.0f) {
    INode* camera = AddCamera(cameraFov);
    PerspectiveTable table;
    table.Build(0, records, camera, falloff, originX, originY);
    return table;
  }
};

// Points spread over the view, in front of the first switch point, inside later bands and beyond the last one.
std::vector<Point3> Samples(std::initializer_list<float> depths) {
  std::vector<Point3> points;
  for (float depth : depths)
    for (float x : {-30.0f, 0.5f, 12.0f})
      for (float y : {-7.0f, 20.0f}) points.push_back(Point3(x, y, -depth));
  return points;
}

TEST_F(PerspectiveTableTest, NothingToBuildFromLeavesTheTableEmptyAndMeshesAlone) {
  struct Case {
    const char* name;
    std::function<INode*()> camera;
    std::vector<SwitchPointRecord> records;
  };
  const std::vector<Case> cases = {
      {"no switch points", [this] { return AddCamera(); }, {}},
      {"no camera node", [] { return nullptr; }, {Band(100, 90)}},
      {"a node that is not a camera", [this] { return AddNode("Box", new TriObject); }, {Band(100, 90)}},
      {"a camera that cannot report its view",
       [this] {
         TestCamera* cam = nullptr;
         INode* node = AddCamera(45.0f, &cam);
         cam->fails = true;
         return node;
       },
       {Band(100, 90)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PerspectiveTable table;
    table.Build(0, c.records, c.camera(), 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(table.rows.empty());
    Mesh mesh = Quad(50.0f);
    const Mesh before = mesh;
    table.DeformMesh(mesh, 0.5f);
    for (int i = 0; i < mesh.getNumVerts(); ++i) EXPECT_EQ(mesh.getVert(i), before.getVert(i));
    EXPECT_EQ(table.MapPoint(Point3(3, 4, -50), 0.5f), Point3(3, 4, -50));
    Core().GetScene().Reset();
  }
}

TEST_F(PerspectiveTableTest, TheDefaultSwitchPointOnACameraOfItsOwnFovChangesNothing) {
  PerspectiveTable table = Table({Band(100, 45)});
  for (const Point3& p : Samples({0.5f, 40, 100, 250}))
    EXPECT_TRUE(Near(table.MapPoint(p, 0.0f), p, 1e-4f * (1.0f + Length(p))));
}

TEST_F(PerspectiveTableTest, OneBandLooksLikeAPinholeOfItsOwnFov) {
  PerspectiveTable table = Table({Band(100, 90)});
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_FLOAT_EQ(table.rows[0].depth, 100.0f);
  EXPECT_FLOAT_EQ(table.rows[0].halfSize, 100.0f);
  EXPECT_FLOAT_EQ(table.rows[1].depth, 200.0f);
  EXPECT_FLOAT_EQ(table.rows[1].halfSize, 200.0f);
  EXPECT_NEAR(table.MapPoint(Point3(10, 0, -50), 0.0f).x, 4.1421356f, 1e-5f);
  EXPECT_NEAR(table.MapPoint(Point3(10, 0, -300), 0.0f).x, 4.1421356f, 1e-5f);  // beyond the extrapolation row

  for (const Point3& p : Samples({3, 50, 100, 150, 199, 600})) {
    const Point3 q = table.MapPoint(p, 0.0f);
    EXPECT_EQ(q.z, p.z);
    const Screen seen = Pinhole(q, 45.0), wanted = Pinhole(p, 90.0);
    EXPECT_NEAR(seen.x, wanted.x, 1e-5) << "depth " << -p.z;
    EXPECT_NEAR(seen.y, wanted.y, 1e-5) << "depth " << -p.z;
  }
}

TEST_F(PerspectiveTableTest, ALaterBandLooksLikeAPinholeOfItsFovWhoseFrameMeetsTheBandBefore) {
  // The second band's frame grows by tan 15 per unit of depth from the first band's frame at 100: a 30-degree
  // pinhole whose eye sits where that frame would shrink to nothing.
  PerspectiveTable table = Table({Band(100, 90), Band(150, 30)});
  const double eye = 100.0 - 100.0 / std::tan(15.0 * kPi / 180.0);
  for (const Point3& p : Samples({101, 170, 250, 400, 900})) {
    const Screen seen = Pinhole(table.MapPoint(p, 0.0f), 45.0), wanted = Pinhole(p, 30.0, eye);
    EXPECT_NEAR(seen.x, wanted.x, 2e-5) << "depth " << -p.z;
    EXPECT_NEAR(seen.y, wanted.y, 2e-5) << "depth " << -p.z;
  }
}

TEST_F(PerspectiveTableTest, AnOrthographicBandKeepsWhatItShowsTheSameSize) {
  SwitchPointRecord first = Band(100, 90);
  SwitchPointRecord later = Band(150, 45);
  later.ortho = 1;
  SwitchPointRecord orthoFirst = Band(100, 90);
  orthoFirst.ortho = 1;
  struct Case {
    const char* name;
    std::vector<SwitchPointRecord> records;
    std::vector<float> depths;
  };
  for (const Case& c : {Case{"a later band", {first, later}, {101, 140, 200, 250, 500}},
                        Case{"the first band", {orthoFirst}, {1, 30, 100, 400}}}) {
    SCOPED_TRACE(c.name);
    PerspectiveTable table = Table(c.records);
    // A 10-unit wide square seen through the real camera: the same width on the screen wherever it stands.
    for (float depth : c.depths) {
      const Screen left = Pinhole(table.MapPoint(Point3(-5, 0, -depth), 0.0f), 45.0);
      const Screen right = Pinhole(table.MapPoint(Point3(5, 0, -depth), 0.0f), 45.0);
      EXPECT_NEAR(right.x - left.x, 10.0 / 100.0, 1e-5) << "depth " << depth;
    }
  }
}

TEST_F(PerspectiveTableTest, TwistTurnsThePictureBackwardsByItsAngle) {
  SwitchPointRecord r = Band(100, 45);
  r.twist = 30.0f;
  PerspectiveTable table = Table({r});
  for (const Point3& p : Samples({20, 100, 300})) {
    const Screen seen = Pinhole(table.MapPoint(p, 0.0f), 45.0), plain = Pinhole(p, 45.0);
    EXPECT_NEAR(std::hypot(seen.x, seen.y), std::hypot(plain.x, plain.y), 1e-5);
    double turn = std::atan2(seen.y, seen.x) - std::atan2(plain.y, plain.x);
    turn = std::remainder(turn, 2.0 * kPi);
    EXPECT_NEAR(turn * 180.0 / kPi, -30.0, 1e-3) << "depth " << -p.z;
  }
}

TEST_F(PerspectiveTableTest, OffsetsShiftByTheirShareOfTheDepthTravelled) {
  SwitchPointRecord r = Band(100, 45);
  r.offsetHorizontal = 10.0f;
  r.offsetVartical = -20.0f;
  {
    SCOPED_TRACE("from the camera on, and on beyond the last switch point");
    PerspectiveTable table = Table({r});
    for (float depth : {30.0f, 100.0f, 150.0f, 350.0f}) {
      const Point3 p(2, 3, -depth);
      const Point3 q = table.MapPoint(p, 0.0f);
      EXPECT_NEAR(q.x - p.x, 0.1f * depth, 1e-4f * depth) << depth;
      EXPECT_NEAR(q.y - p.y, -0.2f * depth, 1e-4f * depth) << depth;
    }
  }
  {
    SCOPED_TRACE("a shift at the camera fades into the first switch point's");
    Core().GetScene().Reset();
    PerspectiveTable table = Table({r}, 45.0f, 0.0f, 5.0f, 0.0f);
    for (float depth : {0.0f, 40.0f, 100.0f}) {
      const Point3 p(2, 3, -depth);
      const float shift = 5.0f + (-10.0f - 5.0f) * depth / 100.0f;
      EXPECT_NEAR(table.MapPoint(p, 0.0f).x - p.x, -shift, 1e-4f) << depth;
    }
    // Behind the camera the shift carries on along the same line; the point's depth stays.
    const Point3 behind = table.MapPoint(Point3(3, 4, 20), 0.0f);
    EXPECT_NEAR(behind.x, 3.0f - (5.0f + 0.15f * 20.0f), 1e-4f);
    EXPECT_NEAR(behind.y, 4.0f + 0.2f * 20.0f, 1e-4f);
    EXPECT_EQ(behind.z, 20.0f);
  }
}

TEST_F(PerspectiveTableTest, FalloffBendsTheLensThroughASwitchPointWithoutAKink) {
  PerspectiveTable table = Table({Band(100, 45), Band(100, 90)}, 45.0f, 1.0f);
  ASSERT_EQ(table.rows.size(), 3u);
  const float rows[3][2] = {{100, 41.42136f}, {200, 141.42136f}, {300, 241.42136f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(table.rows[static_cast<size_t>(i)].depth, rows[i][0], 1e-3f);
    EXPECT_NEAR(table.rows[static_cast<size_t>(i)].halfSize, rows[i][1], 1e-3f);
  }

  // The worked values: x = 10 at depth 90 (a symmetric blend), 120 (past the switch point) and 150 (no blend).
  const Point3 at90 = table.MapPoint(Point3(10, 0, -90), 0.0f);
  EXPECT_NEAR(at90.x, 8.883299f, 1e-4f);
  EXPECT_NEAR(table.Interpolate(0, 0.9f).halfSize, 41.96551f, 1e-3f);
  EXPECT_NEAR(table.Interpolate(1, 0.2f).halfSize, 64.05740f, 1e-3f);
  EXPECT_NEAR(table.Interpolate(1, 0.5f).halfSize, 91.42136f, 1e-3f);

  // The blend is a quadratic curve through the controls A, P1, B; its parameter at a depth comes from bisection
  // here and must give the half size the table gives. Bands of unequal length make the curve lopsided.
  PerspectiveTable lopsided = Table({Band(100, 45), Band(50, 90), Band(120, 20)}, 45.0f, 0.8f);
  ASSERT_EQ(lopsided.rows.size(), 4u);
  const double h = 0.4;
  auto bezier = [](double a, double p1, double b, double q) {
    return (1 - q) * (1 - q) * a + 2 * q * (1 - q) * p1 + q * q * b;
  };
  int blended = 0;
  for (float depth = 5.0f; depth < 380.0f; depth += 7.0f) {
    SCOPED_TRACE(depth);
    int band = 0;
    while (band < 3 && depth > lopsided.rows[static_cast<size_t>(band)].depth) ++band;
    const double d0 = band == 0 ? 0.0 : lopsided.rows[static_cast<size_t>(band - 1)].depth;
    const double x = (depth - d0) / (lopsided.rows[static_cast<size_t>(band)].depth - d0);
    const SwitchRow r = lopsided.Interpolate(band, static_cast<float>(x));
    EXPECT_NEAR(r.depth, depth, 1e-3f);
    for (int centre = 0; centre < 3; ++centre) {
      const SwitchRow p1 = lopsided.rows[static_cast<size_t>(centre)];
      const SwitchRow p0 = centre == 0 ? lopsided.origin : lopsided.rows[static_cast<size_t>(centre - 1)];
      const SwitchRow p2 = lopsided.rows[static_cast<size_t>(centre + 1)];
      const double aDepth = p1.depth + (p0.depth - p1.depth) * h, bDepth = p1.depth + (p2.depth - p1.depth) * h;
      if (depth <= aDepth || depth >= bDepth) continue;
      double lo = 0, hi = 1;
      for (int k = 0; k < 60; ++k) {
        const double mid = (lo + hi) / 2;
        (bezier(aDepth, p1.depth, bDepth, mid) < depth ? lo : hi) = mid;
      }
      const double half = bezier(p1.halfSize + (p0.halfSize - p1.halfSize) * h, p1.halfSize,
                                 p1.halfSize + (p2.halfSize - p1.halfSize) * h, lo);
      EXPECT_NEAR(r.halfSize, half, 2e-3);
      ++blended;
    }
  }
  EXPECT_GT(blended, 10);

  // Continuous through both switch points, and without a kink: the slope on either side agrees, where without
  // falloff it jumps.
  PerspectiveTable sharp = Table({Band(100, 45), Band(100, 90)}, 45.0f, 0.0f);
  auto mapped = [](const PerspectiveTable& t, float depth) { return t.MapPoint(Point3(10, 0, -depth), 0.0f).x; };
  for (float at : {100.0f, 200.0f}) {
    SCOPED_TRACE(at);
    EXPECT_NEAR(mapped(table, at - 1e-3f), mapped(table, at + 1e-3f), 1e-4f);
    const float eps = 0.05f;
    const float left = (mapped(table, at) - mapped(table, at - eps)) / eps;
    const float right = (mapped(table, at + eps) - mapped(table, at)) / eps;
    EXPECT_NEAR(left, right, 0.002f);
    if (at == 100.0f) {
      const float sharpLeft = (mapped(sharp, at) - mapped(sharp, at - eps)) / eps;
      const float sharpRight = (mapped(sharp, at + eps) - mapped(sharp, at)) / eps;
      EXPECT_GT(std::fabs(sharpLeft - sharpRight), 0.01f);
    }
  }
  // Without falloff the lens changes linearly between two switch points.
  const SwitchRow linear = sharp.Interpolate(1, 0.3f);
  const SwitchRow expected = sharp.rows[0].Lerp(sharp.rows[1], 0.3f);
  EXPECT_FLOAT_EQ(linear.halfSize, expected.halfSize);
  EXPECT_FLOAT_EQ(linear.depth, expected.depth);
}

TEST_F(PerspectiveTableTest, LensDistortionMovesRadiiBetweenFixedEnds) {
  PerspectiveTable table = Table({Band(100, 45)});
  const float depth = 50.0f;
  const float half = static_cast<float>(kTan225) * depth;
  // The relative radius a point leaves with, for a point at relative radius v (radius v * half * sqrt 2).
  auto radius = [&](float v, float lens) {
    const Point3 q = table.MapPoint(Point3(v * half * std::sqrt(2.0f), 0.0f, -depth), lens);
    return q.x / (half * std::sqrt(2.0f));
  };
  for (float lens : {-1.0f, -0.4f, 0.0f, 0.4f, 1.0f}) {
    SCOPED_TRACE(lens);
    float before = 0.0f;
    for (int k = 1; k <= 1000; ++k) {
      const float v = static_cast<float>(k) / 1000.0f;
      const float out = radius(v, lens);
      EXPECT_GT(out, before) << v;  // monotonic
      if (lens > 0.0f && k < 1000) {
        EXPECT_GE(out, v * (1 - 1e-5f)) << v;  // barrel: outwards
      }
      if (lens < 0.0f && k < 1000) {
        EXPECT_LE(out, v * (1 + 1e-5f)) << v;  // inwards
      }
      if (lens == 0.0f) {
        EXPECT_NEAR(out, v, 1e-5f);
      }
      before = out;
    }
    EXPECT_NEAR(radius(1e-8f, lens), 0.0f, 1e-3f);  // the centre stays
    EXPECT_NEAR(radius(1.0f, lens), 1.0f, 1e-5f);   // and so does the edge: nothing beyond it moves
    EXPECT_NEAR(radius(1.3f, lens), 1.3f, 1e-5f);
  }
}

// Relative radii worked out by hand: w = sqrt v (1 - v) + v^2 for a positive lens factor, (2 - v) v^2 for a negative
// one, and the radius becomes v + |L| (w - v). At v = 0.25: 0.4375 for L = 1, 0.109375 for L = -1. Points lie 30
// degrees off the horizontal, on a band of the camera's own lens, so only the distortion moves them.
TEST_F(PerspectiveTableTest, LensDistortionGivesTheWorkedRadii) {
  PerspectiveTable table = Table({Band(100, 45)});
  const double depth = 50.0, half = kTan225 * depth;
  struct Case {
    double v, lens, radius;
  };
  const Case cases[] = {
      {0.25, 1.0, 0.4375},   {0.25, -1.0, 0.109375},     {0.25, 0.5, 0.34375},      {0.25, -0.5, 0.1796875},
      {0.5, 1.0, 0.6035534}, {0.5, -1.0, 0.375},         {0.81, 1.0, 0.8271},       {0.81, -1.0, 0.780759},
      {0.81, 0.5, 0.81855},  {0.5, 0.0, 0.5},
  };
  const double c = std::cos(kPi / 6.0), s = std::sin(kPi / 6.0);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "v " << k.v << ", lens " << k.lens);
    const double r = k.v * half * std::sqrt(2.0);
    const Point3 q = table.MapPoint(Point3(static_cast<float>(r * c), static_cast<float>(r * s),
                                           static_cast<float>(-depth)),
                                    static_cast<float>(k.lens));
    EXPECT_NEAR(std::hypot(q.x, q.y) / (half * std::sqrt(2.0)), k.radius, 1e-5);
    EXPECT_NEAR(std::atan2(q.y, q.x), kPi / 6.0, 1e-5) << "the point moves along its radius";
    EXPECT_FLOAT_EQ(q.z, static_cast<float>(-depth));
  }
}

// A 45-degree band to depth 100, then an inverted 90-degree band: from 41.42 at depth 100 the half size shrinks by 1
// per unit of depth, through 0 near 141.4, to -58.58 at 200 and -158.58 at 300 where the extrapolation row continues
// the last band by its own length. A point inside the inverted band is scaled by the camera's frame over that half
// size, which turns it over; the lens distortion there measures against the half size's magnitude.
TEST_F(PerspectiveTableTest, ALaterInvertedBandShrinksThroughZeroAndMirrors) {
  SwitchPointRecord inverted = Band(100, 90);
  inverted.invert = 1;
  PerspectiveTable table = Table({Band(100, 45), inverted});
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_NEAR(table.rows[0].halfSize, 41.421356f, 1e-4f);
  EXPECT_NEAR(table.rows[1].halfSize, -58.578644f, 1e-4f);
  EXPECT_NEAR(table.rows[2].halfSize, -158.578644f, 1e-4f);
  EXPECT_FLOAT_EQ(table.rows[2].depth, 300.0f);
  EXPECT_FLOAT_EQ(table.halfSlopeFar, -1.0f);

  struct Case {
    Point3 p;
    float lens;
    float x, y;
  };
  const Case cases[] = {
      // Depth 150, halfway: half size -8.578644, frame 62.132034; scale -7.242641.
      {{1, 2, -150}, 0.0f, -7.242641f, -14.485281f},
      // Depth 200: scale 82.842712 / -58.578644 = -sqrt 2. x 14.644661 lands at -20.710678, a quarter of the
      // way to the distortion's edge (58.578644 x sqrt 2): 1.75 times that for L = 1, 0.4375 times for L = -1.
      {{14.644661f, 0, -200}, 0.0f, -20.710678f, 0.0f},
      {{14.644661f, 0, -200}, 1.0f, -36.243687f, 0.0f},
      {{14.644661f, 0, -200}, -1.0f, -9.060922f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << -c.p.z << ", lens " << c.lens);
    const Point3 q = table.MapPoint(c.p, c.lens);
    EXPECT_NEAR(q.x, c.x, 1e-4f);
    EXPECT_NEAR(q.y, c.y, 1e-4f);
  }
}

TEST_F(PerspectiveTableTest, BandsOfNoLengthAndInvertedBands) {
  {
    SCOPED_TRACE("a range object in front of the previous switch point, a negative length");
    INode* near = AddNode("Near", new TriObject, Point3(0, 0, -50));
    SwitchPointRecord byObject = Band(0, 60);
    byObject.rangeObject = near;
    PerspectiveTable table = Table({Band(-30, 45), Band(100, 45), byObject});
    ASSERT_EQ(table.rows.size(), 4u);
    EXPECT_FLOAT_EQ(table.rows[0].depth, 0.0f);
    EXPECT_FLOAT_EQ(table.rows[1].depth, 100.0f);
    EXPECT_FLOAT_EQ(table.rows[2].depth, 100.0f);
    EXPECT_FLOAT_EQ(table.rows[3].depth, 100.0f);  // the last band had no length to continue by
  }
  {
    SCOPED_TRACE("a range object sets the band's end at its depth");
    Core().GetScene().Reset();
    INode* far = AddNode("Far", new TriObject, Point3(40, -7, -180));
    SwitchPointRecord byObject = Band(0, 60);
    byObject.rangeObject = far;
    PerspectiveTable table = Table({Band(100, 45), byObject});
    EXPECT_FLOAT_EQ(table.rows[1].depth, 180.0f);
    EXPECT_FLOAT_EQ(table.rows[2].depth, 260.0f);
  }
  {
    SCOPED_TRACE("an inverted first band shows the picture mirrored");
    Core().GetScene().Reset();
    SwitchPointRecord inverted = Band(100, 90);
    inverted.invert = 1;
    PerspectiveTable table = Table({inverted});
    for (const Point3& p : Samples({20, 80})) {
      const Screen seen = Pinhole(table.MapPoint(p, 0.0f), 45.0), wanted = Pinhole(p, 90.0);
      EXPECT_NEAR(seen.x, -wanted.x, 1e-5);
      EXPECT_NEAR(seen.y, -wanted.y, 1e-5);
    }
  }
}

TEST_F(PerspectiveTableTest, ATurnedCameraDeformsWorldVerticesInItsOwnView) {
  // The camera stands at (0, -300, 0) looking along +Y (its x axis is the world's x, its y axis the world's z).
  auto* cam = new TestCamera(45.0f);
  INode* camera = AddNode("Camera", cam, Point3(0, -300, 0));
  camera->RotationTrack().SetValue(Point3(static_cast<float>(kPi / 2), 0, 0));
  PerspectiveTable table;
  table.Build(0, {Band(100, 90)}, camera, 0.0f, 0.0f, 0.0f);
  auto view = [](const Point3& w) { return Point3(w.x, w.z, -(w.y + 300.0f)); };

  Mesh mesh;
  const std::vector<Point3> world = {{10, -250, 5}, {-40, -100, 30}, {7, 200, -60}};
  mesh.setNumVerts(3);
  for (int i = 0; i < 3; ++i) mesh.setVert(i, world[static_cast<size_t>(i)]);
  table.DeformMesh(mesh, 0.0f);
  for (int i = 0; i < 3; ++i) {
    const Screen seen = Pinhole(view(mesh.getVert(i)), 45.0), wanted = Pinhole(view(world[static_cast<size_t>(i)]), 90.0);
    EXPECT_NEAR(seen.x, wanted.x, 1e-5);
    EXPECT_NEAR(seen.y, wanted.y, 1e-5);
    EXPECT_NEAR(mesh.getVert(i).y, world[static_cast<size_t>(i)].y, 1e-3f);  // its depth stays
  }
}

// Which vertices of a quad (0..3, faces 0-1-2 and 0-2-3) move at a selection, as a bit mask.
int MovedMask(const Mesh& before, const Mesh& after) {
  int mask = 0;
  for (int i = 0; i < before.getNumVerts(); ++i)
    if (before.getVert(i) != after.getVert(i)) mask |= 1 << i;
  return mask;
}

TEST_F(PerspectiveTableTest, TriangleMeshesMoveTheVerticesOfTheirSelectionLevelOnce) {
  PerspectiveTable table = Table({Band(100, 90)});
  const Mesh plain = Quad(50.0f);
  Mesh everything = plain;
  table.DeformMesh(everything, 0.0f);
  struct Case {
    const char* name;
    DWORD level;
    std::function<void(Mesh&)> select;
    int moved;
  };
  const std::vector<Case> cases = {
      {"object", MESH_OBJECT, [](Mesh&) {}, 0xF},
      {"vertex", MESH_VERTEX, [](Mesh& m) { m.vertSel.Set(1); }, 0x2},
      {"object and vertex", MESH_OBJECT | MESH_VERTEX, [](Mesh& m) { m.vertSel.Set(1); }, 0xF},
      {"edge", MESH_EDGE, [](Mesh& m) { m.edgeSel.Set(3 * 1 + 1); }, 0xC},
      {"face", MESH_FACE, [](Mesh& m) { m.faceSel.Set(0); }, 0x7},
      {"no level counts as faces", 0, [](Mesh& m) { m.faceSel.Set(1); }, 0xD},
      {"shared vertices move once", MESH_FACE, [](Mesh& m) { m.faceSel.SetAll(); }, 0xF},
      {"edges sharing vertices", MESH_EDGE, [](Mesh& m) { m.edgeSel.SetAll(); }, 0xF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh = plain;
    mesh.selLevel = c.level;
    c.select(mesh);
    table.DeformMesh(mesh, 0.0f);
    EXPECT_EQ(MovedMask(plain, mesh), c.moved);
    for (int i = 0; i < 4; ++i) {
      if (c.moved & (1 << i)) {
        EXPECT_EQ(mesh.getVert(i), everything.getVert(i)) << i;
      }
    }
  }
}

TEST_F(PerspectiveTableTest, PolygonMeshesMoveTheVerticesOfTheirSelectionLevelOnce) {
  PerspectiveTable table = Table({Band(100, 90)});
  MNMesh plain;
  plain.SetFromTri(Quad(50.0f));
  ASSERT_EQ(plain.numv(), 4);
  auto moved = [&](const MNMesh& m) {
    int mask = 0;
    for (int i = 0; i < 4; ++i)
      if (m.P(i) != plain.P(i)) mask |= 1 << i;
    return mask;
  };
  // The edge between vertices 2 and 3.
  int edge23 = -1;
  for (int e = 0; e < plain.nume(); ++e) {
    const MNEdge* ed = plain.E(e);
    if ((ed->v1 == 2 && ed->v2 == 3) || (ed->v1 == 3 && ed->v2 == 2)) edge23 = e;
  }
  ASSERT_GE(edge23, 0);
  struct Case {
    const char* name;
    int level;
    std::function<void(MNMesh&)> select;
    int moved;
  };
  const std::vector<Case> cases = {
      {"object", MNM_SL_OBJECT, [](MNMesh&) {}, 0xF},
      {"vertex", MNM_SL_VERTEX, [](MNMesh& m) { m.V(3)->SetFlag(MN_SEL); }, 0x8},
      {"edge", MNM_SL_EDGE, [&](MNMesh& m) { m.E(edge23)->SetFlag(MN_SEL); }, 0xC},
      {"faces sharing vertices", MNM_SL_FACE,
       [](MNMesh& m) {
         for (int f = 0; f < m.numf(); ++f) m.F(f)->SetFlag(MN_SEL);
       },
       0xF},
      {"a level it does not know", 7, [](MNMesh&) {}, 0x0},
  };
  MNMesh everything = plain;
  everything.selLevel = MNM_SL_OBJECT;
  table.DeformPoly(everything, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh mesh = plain;
    mesh.selLevel = c.level;
    c.select(mesh);
    table.DeformPoly(mesh, 0.0f);
    EXPECT_EQ(moved(mesh), c.moved);
    for (int i = 0; i < 4; ++i) {
      if (c.moved & (1 << i)) {
        EXPECT_EQ(mesh.P(i), everything.P(i)) << i;
      }
    }
  }
}

TEST_F(PerspectiveTableTest, SoftSelectionWeighsEveryVertexWhateverTheLevel) {
  PerspectiveTable table = Table({Band(100, 90)});
  const Mesh plain = Quad(50.0f);
  Mesh full = plain;
  table.DeformMesh(full, 0.0f);
  Mesh mesh = plain;
  mesh.selLevel = MESH_VERTEX;  // with no vertex selected: the weights decide alone
  mesh.setVDataSupport(VDATA_SELECT);
  const float weights[4] = {0.0f, 0.5f, 1.0f, 1.5f};
  for (int i = 0; i < 4; ++i) mesh.vertexFloat(VDATA_SELECT)[i] = weights[i];
  table.DeformMesh(mesh, 0.0f);
  for (int i = 0; i < 4; ++i) {
    const Point3 want = plain.getVert(i) + (full.getVert(i) - plain.getVert(i)) * weights[i];
    EXPECT_TRUE(Near(mesh.getVert(i), want, 1e-4f)) << i;
  }

  MNMesh poly;
  poly.SetFromTri(plain);
  poly.setVDataSupport(VDATA_SELECT);
  for (int i = 0; i < 4; ++i) poly.vertexFloat(VDATA_SELECT)[i] = weights[i];
  table.DeformPoly(poly, 0.0f);
  for (int i = 0; i < 4; ++i) {
    const Point3 want = plain.getVert(i) + (full.getVert(i) - plain.getVert(i)) * weights[i];
    EXPECT_TRUE(Near(poly.P(i), want, 1e-4f)) << i;
  }
}

}  // namespace
}  // namespace persptest
