// The renderer on tiny scenes whose pictures are known in closed form: the standard material's exact value under
// a head-on light, a sphere's silhouette, where points land on the screen, animation over frames, what the shade
// context answers, and the same picture for any number of threads.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "host/app/Renderer.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/Notify.h"
#include "host/sdk/ShadeContext.h"

namespace {

// Used both for the circle area in the silhouette test and for turning degrees into radians.
constexpr double kPi = std::numbers::pi;

// An orthographic camera at z = 100 looking down -Z, one scene unit per pixel on a size x size image.
std::string OrthoScene(int size, const std::string& nodes, const std::string& extra = "") {
  // The extra text is spliced inside the "render" object, so it must begin with a comma; the node
  // list is appended after the camera's node, so it must be one or more comma-joined JSON objects
  // with no leading comma. The camera's width equals the image size, which gives one scene unit
  // per pixel.
  return R"({"render": {"width": )" + std::to_string(size) + R"(, "height": )" + std::to_string(size) + extra +
         R"(}, "nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera", "params": {"width": )" +
         std::to_string(size) + R"(}}, "position": [0, 0, 100]}, )" + nodes + "]}";
}

TEST_F(RenderFixture, PlaneUnderAHeadOnLightHasTheStandardMaterialsExactValue) {
  struct Case {
    const char* name;
    std::string light;
    std::string material;
    Color expected;
  };
  const Color kd(0.6f, 0.4f, 0.2f);
  const Color ambient(0.1f, 0.1f, 0.1f);
  // Light colour times intensity: (0.8, 0.4, 0.2). With kd (0.6, 0.4, 0.2), kd * light is (0.48,
  // 0.16, 0.04) and kd * ambient is (0.06, 0.04, 0.02), so a head-on light should give (0.54, 0.2,
  // 0.06).
  const Color light = Color(1.0f, 0.5f, 0.25f) * 0.8f;
  const std::string mtl = R"(, "material": {"class": "StdMat", "params": {"diffuse": [0.6, 0.4, 0.2]}})";
  // The 60 degree case expects half the direct term (cos 60 = 0.5). A light from behind or a light
  // that is off leaves only the ambient term. With no material, the expected values are those of a
  // grey of 0.5.
  const Case cases[] = {
      {"directional along -Z",
       R"({"name": "L", "object": {"class": "DirectionalLight", "params": {"color": [1, 0.5, 0.25], "intensity": 0.8}}})",
       mtl, kd * ambient + kd * light},
      {"omni straight above the pixel",
       R"({"name": "L", "object": {"class": "OmniLight", "params": {"color": [1, 0.5, 0.25], "intensity": 0.8}},
           "position": [0, 0, 30]})",
       mtl, kd * ambient + kd * light},
      {"directional at 60 degrees", R"({"name": "L", "object": {"class": "DirectionalLight",
           "params": {"color": [1, 0.5, 0.25], "intensity": 0.8}}, "rotation": [60, 0, 0]})",
       mtl, kd * ambient + kd * light * 0.5f},
      {"directional from behind", R"({"name": "L", "object": {"class": "DirectionalLight",
           "params": {"color": [1, 0.5, 0.25], "intensity": 0.8}}, "rotation": [180, 0, 0]})",
       mtl, kd * ambient},
      {"light switched off", R"({"name": "L", "object": {"class": "DirectionalLight",
           "params": {"color": [1, 0.5, 0.25], "intensity": 0.8, "on": false}}})",
       mtl, kd * ambient},
      {"no material: the default standard material",
       R"({"name": "L", "object": {"class": "DirectionalLight", "params": {"color": [1, 0.5, 0.25], "intensity": 0.8}}})",
       "", Color(0.5f, 0.5f, 0.5f) * ambient + Color(0.5f, 0.5f, 0.5f) * light},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ambient comes in through the render block; the ground plane is far larger than the 9 x 9
    // view, so every pixel sees it.
    Load(OrthoScene(9, c.light + R"(, {"name": "Ground", "object": {"class": "Plane",
         "params": {"width": 200, "length": 200}})" + c.material + "}",
                    R"(, "ambient": [0.1, 0.1, 0.1])"));
    const std::vector<Bitmap> frames = Render();
    ASSERT_EQ(frames.size(), 1u);
    // Expected and rendered values are compared in 16-bit channels, so a tolerance of one count
    // absorbs rounding in the float-to-integer conversion.
    const Color64 want = Bitmap::ToColor64(AColor(c.expected, 1.0f));
    const Color64 got = frames[0].GetPixel(4, 4);  // the pixel on the view axis
    EXPECT_NEAR(got.r, want.r, 1);
    EXPECT_NEAR(got.g, want.g, 1);
    EXPECT_NEAR(got.b, want.b, 1);
    EXPECT_EQ(got.a, 65535);
  }
}

TEST_F(RenderFixture, SphereSilhouetteCoversPiRSquaredPixels) {
  struct Case {
    const char* name;
    std::string camera;
    double radiusPx;
  };
  // Perspective: a sphere of radius 30 at distance 200 subtends asin(0.15); the focal length in pixels is
  // 50 / tan(20 degrees).
  const double focal = 50.0 / std::tan(20.0 * kPi / 180.0);
  // Orthographic: 100 units over 100 pixels, so the radius is 30 pixels. Perspective: focal is
  // about 137.4 pixels and tan(asin(0.15)) is about 0.1517, so the radius is about 20.8 pixels.
  const Case cases[] = {
      {"orthographic", R"({"class": "OrthographicCamera", "params": {"width": 100}})", 30.0},
      {"perspective", R"({"class": "PerspectiveCamera", "params": {"fov": 40}})",
       focal * std::tan(std::asin(30.0 / 200.0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(R"({"render": {"width": 100, "height": 100, "samples": 4},
             "nodes": [{"name": "Cam", "object": )" + c.camera + R"(, "position": [0, 0, 200]},
                       {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 30, "segments": 96}}}]})");
    const std::vector<Bitmap> frames = Render();
    ASSERT_EQ(frames.size(), 1u);
    const Coverage cov = Measure(frames[0]);
    // The radius is recovered from the alpha-summed area as sqrt(area / pi). Half a pixel allows
    // for the 96-segment tessellation and the edge sampling. The sphere sits on the view axis, so
    // its coverage centre must be the image centre.
    EXPECT_NEAR(std::sqrt(cov.area / kPi), c.radiusPx, 0.5) << "area " << cov.area;
    EXPECT_NEAR(cov.x, 50.0, 0.05);
    EXPECT_NEAR(cov.y, 50.0, 0.05);
  }
}

TEST_F(RenderFixture, APointRightOfAndAboveTheAxisLandsRightAndUp) {
  for (const char* camera : {"PerspectiveCamera", "OrthographicCamera"}) {
    SCOPED_TRACE(camera);
    Load(R"({"render": {"width": 120, "height": 80, "samples": 4},
             "nodes": [{"name": "Cam", "object": {"class": ")" + std::string(camera) + R"("}},
                       {"name": "Dot", "object": {"class": "Sphere", "params": {"radius": 2, "segments": 32}},
                        "position": [20, 10, -100]}]})");
    const std::vector<Bitmap> frames = Render();
    ASSERT_EQ(frames.size(), 1u);
    const Coverage cov = Measure(frames[0]);
    ASSERT_GT(cov.area, 0.0);
    // The dot's position is given without a camera transform in the scene, and the test maps it
    // with MapCamToScreen. Screen y grows downward, so "up" means y below the centre row 40, and
    // "right" means x past the centre column 60 of the 120 x 80 image.
    const Point2 expected = road.Frame().Context().MapCamToScreen(Point3(20, 10, -100));
    EXPECT_GT(expected.x, 60.0f);
    EXPECT_LT(expected.y, 40.0f);
    EXPECT_NEAR(cov.x, expected.x, 0.3);
    EXPECT_NEAR(cov.y, expected.y, 0.3);
  }
}

// Green where the camera sees the front of a face, red where it sees the back.
class FacingMtl : public Mtl {
 public:
  // Red marks a back face and green a front face. Blue overrides both when either the shading or
  // the geometric normal has a positive dot product with V, which the assertions below report as a
  // normal turned away from the viewer.
  void Shade(ShadeContext& sc) override {
    sc.out.c = sc.backFace ? Color(1, 0, 0) : Color(0, 1, 0);
    if (DotProd(sc.Normal(), sc.V()) > 0.0f || DotProd(sc.GNormal(), sc.V()) > 0.0f) sc.out.c = Color(0, 0, 1);
  }
};

TEST_F(RenderFixture, CamerasSeeTheFrontFacesOfABoxAlsoThroughAMirroringTransform) {
  for (const char* camera : {"PerspectiveCamera", "OrthographicCamera"}) {
    // A scale of -1 on x mirrors the box and reverses the winding of its faces; the front faces
    // must still read as front for both camera kinds.
    for (const char* scale : {"[1, 1, 1]", "[-1, 1, 1]"}) {
      SCOPED_TRACE(std::string(camera) + " scale " + scale);
      Load(R"({"render": {"width": 64, "height": 64},
               "nodes": [{"name": "Cam", "object": {"class": ")" + std::string(camera) + R"("},
                          "position": [60, -80, 50], "target": [0, 0, 0]},
                         {"name": "Box", "object": {"class": "Box", "params": {"width": 30, "length": 20, "height": 25}},
                          "rotation": [15, 25, 35], "scale": )" + scale + "}]}");
      // The material is set after Load and before Render, so it replaces whatever the loader gave
      // the node.
      Node("Box")->SetMtl(new FacingMtl);
      const std::vector<Bitmap> frames = Render();
      ASSERT_EQ(frames.size(), 1u);
      int green = 0;
      for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
          const Color64 p = frames[0].GetPixel(x, y);
          if (p.a == 0) continue;
          ASSERT_EQ(p.r, 0) << "a back face at " << x << ", " << y;
          ASSERT_EQ(p.b, 0) << "a normal turned away from the viewer at " << x << ", " << y;
          ++green;
        }
      }
      // Requiring more than 200 covered pixels makes sure the box was actually seen, so the zero
      // checks above cannot pass on an empty image.
      EXPECT_GT(green, 200);
    }
  }
}

TEST_F(RenderFixture, AMovingAndAStillSphereOverThreeFrames) {
  Load(OrthoScene(100, R"(
      {"name": "Mover", "object": {"class": "Sphere", "params": {"radius": 10, "segments": 48}},
       "keys": {"position": [[0, [-30, -20, 0]], [2, [10, -20, 0]]]}},
      {"name": "Still", "object": {"class": "Sphere", "params": {"radius": 10, "segments": 48}},
       "position": [0, 25, 0]})",
                  R"(, "frames": [0, 2], "samples": 2)"));
  // Frames 0 to 2 give three bitmaps. The mover's key at frame 2 is at x 10 and its key at frame 0
  // is at x -30; the expected centres, screen x 20, 40 and 60, put it midway at frame 1.
  const std::vector<Bitmap> frames = Render();
  ASSERT_EQ(frames.size(), 3u);
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    // The mover's rows (below the middle) and the still sphere's (above it) apart.
    const Coverage mover = Measure(frames[static_cast<std::size_t>(f)], 55, 100);
    // Screen x is 50 plus world x, and world y -20 lands on row 50 + 20 = 70. Rows 55 to 100 hold
    // only the mover, whose disc spans rows 60 to 80.
    EXPECT_NEAR(mover.x, 50.0 - 30.0 + 20.0 * f, 0.05);
    EXPECT_NEAR(mover.y, 70.0, 0.05);
    // Rows 0 to 44 hold only the still sphere (world y 25, rows 15 to 35), so they must match
    // frame 0 exactly in every frame.
    for (int y = 0; y < 45; ++y) {
      for (int x = 0; x < 100; ++x) ASSERT_EQ(frames[static_cast<std::size_t>(f)].GetPixel(x, y), frames[0].GetPixel(x, y));
    }
  }
  // A radius-10 disc covers about 314 pixels, so more than 300 shows the still sphere really is in
  // those rows.
  EXPECT_GT(Measure(frames[0], 0, 45).area, 300.0);
}

TEST_F(RenderFixture, OneAndEightThreadsGiveIdenticalPngBytes) {
  Load(R"({"render": {"width": 96, "height": 64, "samples": 2, "ambient": [0.1, 0.1, 0.1]},
           "materials": [{"name": "Shiny", "class": "StdMat",
                          "params": {"diffuse": [0.2, 0.4, 0.9], "specularLevel": 1, "glossiness": 0.5}}],
           "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera"}, "position": [0, -120, 60],
                      "target": [0, 0, 0]},
                     {"name": "Sun", "object": {"class": "DirectionalLight"}, "position": [-50, -50, 100],
                      "target": [0, 0, 0]},
                     {"name": "Lamp", "object": {"class": "OmniLight", "params": {"intensity": 0.4}},
                      "position": [60, -40, 40]},
                     {"name": "Floor", "object": {"class": "Plane", "params": {"width": 200, "length": 200}}},
                     {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 20}}, "material": "Shiny",
                      "position": [-15, 0, 20]},
                     {"name": "Ring", "object": {"class": "Torus"}, "material": "Shiny", "position": [25, 10, 15],
                      "rotation": [60, 0, 0]}]})");
  std::vector<std::vector<std::uint8_t>> png;
  for (int threads : {1, 8}) {
    const std::vector<Bitmap> frames = Render(threads);
    ASSERT_EQ(frames.size(), 1u);
    MemorySink sink;
    // Each frame is written as a 16-bit PNG into memory, so the comparison covers every byte of
    // the encoded image, not just a sampled colour.
    ASSERT_TRUE(frames[0].WritePng(sink, 16));
    png.push_back(sink.Bytes());
    EXPECT_GT(Measure(frames[0]).area, 3000.0);
  }
  EXPECT_TRUE(png[0] == png[1]);
}

// Two planes in the same place: the one whose node comes first in the scene wins every pixel.
TEST_F(RenderFixture, EqualHitDistancesGoToTheLowerInstance) {
  for (bool redFirst : {true, false}) {
    SCOPED_TRACE(redFirst ? "red first" : "green first");
    // The two planes are split differently (widthSegs versus lengthSegs), so their face numbering
    // differs and only the instance order can settle each tie. Self-illumination at 1 makes each
    // colour come out as the full 65535 in its channel.
    const std::string red = R"({"name": "Red", "object": {"class": "Plane", "params": {"widthSegs": 3}},
        "material": {"class": "StdMat", "params": {"diffuse": [1, 0, 0], "selfIllumAmount": 1}}})";
    const std::string green = R"({"name": "Green", "object": {"class": "Plane", "params": {"lengthSegs": 3}},
        "material": {"class": "StdMat", "params": {"diffuse": [0, 1, 0], "selfIllumAmount": 1}}})";
    Load(OrthoScene(16, redFirst ? red + ", " + green : green + ", " + red));
    const std::vector<Bitmap> frames = Render();
    ASSERT_EQ(frames.size(), 1u);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const Color64 p = frames[0].GetPixel(x, y);
        ASSERT_EQ(p.r, redFirst ? 65535 : 0) << x << ", " << y;
        ASSERT_EQ(p.g, redFirst ? 0 : 65535) << x << ", " << y;
      }
    }
  }
}

// Records what the shade context answers at each pixel (one sample per pixel).
class ProbeMtl : public Mtl {
 public:
  struct Sample {
    bool hit = false;
    Point3 p, pObj, dp, uvw, duvw, dP[3], n, world;
    Point2 uv, duv;
    IPoint2 pixel;
    float curve = 0.0f;
    int nodeID = -1;
    TimeValue time = -1;
  };
  // There is one Sample per pixel, indexed by y * width + x. Each pixel writes only its own entry,
  // which relies on a single sample per pixel.
  explicit ProbeMtl(int width, int height) : width_(width), samples(static_cast<std::size_t>(width * height)) {}
  void Shade(ShadeContext& sc) override {
    const IPoint2 px = sc.ScreenCoord();
    Sample& s = samples[static_cast<std::size_t>(px.y * width_ + px.x)];
    s.hit = true;
    s.p = sc.P();
    s.pObj = sc.PObj();
    s.dp = sc.DP();
    s.uvw = sc.UVW(1);
    s.duvw = sc.DUVW(1);
    sc.DPdUVW(s.dP, 1);
    sc.ScreenUV(s.uv, s.duv);
    s.pixel = px;
    s.curve = sc.Curve();
    s.nodeID = sc.NodeID();
    s.time = sc.CurTime();
    s.n = sc.Normal();
    // P is in camera space; PointTo with REF_WORLD gives the world point, checked against the
    // plane's own transform below.
    s.world = sc.PointTo(sc.P(), REF_WORLD);
    sc.out.c = Color(1, 1, 1);
  }
  Sample& At(int x, int y) { return samples[static_cast<std::size_t>(y * width_ + x)]; }

 private:
  int width_;

 public:
  std::vector<Sample> samples;
};

TEST_F(RenderFixture, TheShadeContextAnswersFromTheHitFace) {
  // A 100 x 100 plane, turned and moved, filling a 100 x 100 orthographic view: pixel (i, j) sees the plane's
  // point (i + 0.5 - 50, 50 - j - 0.5) and its coordinates ((i + 0.5) / 100, 1 - (j + 0.5) / 100).
  Load(R"({"render": {"width": 100, "height": 100, "frames": [3, 3]},
           "nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera", "params": {"width": 100}},
                      "position": [10, 20, 80], "rotation": [0, 0, 90]},
                     {"name": "Ground", "object": {"class": "Plane"}, "position": [10, 20, 30],
                      "rotation": [0, 0, 90]}]})");
  // Camera and plane share the same 90 degree turn about z, so camera-space x and y equal the
  // plane's object x and y. The camera at z 80 sits 50 above the plane at z 30, which gives p.z =
  // -50.
  auto* probe = new ProbeMtl(100, 100);
  Node("Ground")->SetMtl(probe);
  ASSERT_EQ(Render().size(), 1u);
  // A corner pixel, an interior one and one on the right edge.
  for (const IPoint2 px : {IPoint2(0, 0), IPoint2(37, 81), IPoint2(99, 50)}) {
    SCOPED_TRACE(std::to_string(px.x) + ", " + std::to_string(px.y));
    const ProbeMtl::Sample& s = probe->At(px.x, px.y);
    ASSERT_TRUE(s.hit);
    const float x = px.x + 0.5f - 50.0f, y = 50.0f - px.y - 0.5f;
    EXPECT_TRUE(s.p.Equals(Point3(x, y, -50), 1e-3f));
    EXPECT_TRUE(s.pObj.Equals(Point3(x, y, 0), 1e-3f));
    // Turning (x, y) by 90 degrees about z gives (-y, x), and the node adds (10, 20, 30). For
    // pixel (0, 0), x is -49.5 and y is 49.5, so the world point is (-39.5, -29.5, 30).
    EXPECT_TRUE(s.world.Equals(Point3(10 - y, 20 + x, 30), 1e-3f));
    EXPECT_TRUE(s.dp.Equals(Point3(1, 1, 0), 1e-4f));
    EXPECT_TRUE(s.uvw.Equals(Point3((px.x + 0.5f) / 100, 1 - (px.y + 0.5f) / 100, 0), 1e-5f));
    EXPECT_TRUE(s.uv.Equals(Point2(s.uvw.x, s.uvw.y), 1e-5f));
    // u and v span the plane's 100 units over 100 pixels, so they change by 0.01 per pixel and
    // dP/du and dP/dv are 100 units along x and y.
    EXPECT_TRUE(s.duvw.Equals(Point3(0.01f, 0.01f, 0), 1e-6f));
    EXPECT_TRUE(s.duv.Equals(Point2(0.01f, 0.01f), 1e-7f));
    EXPECT_TRUE(s.dP[0].Equals(Point3(100, 0, 0), 1e-2f));
    EXPECT_TRUE(s.dP[1].Equals(Point3(0, 100, 0), 1e-2f));
    EXPECT_TRUE(s.n.Equals(Point3(0, 0, 1), 1e-6f));
    EXPECT_FLOAT_EQ(s.curve, 0.0f);
    EXPECT_EQ(s.nodeID, 0);
    // The frames [3, 3] render frame 3 only, so the shade time is three frames in ticks.
    EXPECT_EQ(s.time, 3 * GetTicksPerFrame());
  }
}

TEST_F(RenderFixture, CurveIsTheNormalsTurnPerPixel) {
  // Seen head-on, the normal of a sphere of radius 25 turns by about 1/25 radian per pixel at its centre.
  Load(OrthoScene(64, R"({"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 25, "segments": 64}}})"));
  auto* probe = new ProbeMtl(64, 64);
  Node("Ball")->SetMtl(probe);
  ASSERT_EQ(Render().size(), 1u);
  // One unit per pixel, so the normal of a radius-25 sphere turns by about 1/25 radian per pixel.
  // The off-centre pixel (8 right and 4 up of centre) gets a looser tolerance.
  EXPECT_NEAR(probe->At(32, 32).curve, 1.0 / 25.0, 0.2 / 25.0);
  EXPECT_NEAR(probe->At(40, 28).curve, 1.0 / 25.0, 0.3 / 25.0);
}

// Counts its updates and checks that no sample of a frame is shaded before the frame's update.
class UpdateProbeMtl : public Mtl {
 public:
  void Update(TimeValue t, Interval& valid) override {
    ++updates;
    updatedAt = t;
    // The material narrows the validity it reports to the single instant t.
    valid &= Interval(t, t);
  }
  void Shade(ShadeContext& sc) override {
    // Shade runs on render threads, so the stale flag is atomic, and any sample shaded at a time
    // other than the last update sets it.
    if (updatedAt != sc.CurTime()) shadedStale = true;
    sc.out.c = Color(1, 1, 1);
  }
  int updates = 0;
  TimeValue updatedAt = -1;
  std::atomic<bool> shadedStale{false};
};

struct RoadTrace {
  std::vector<int> codes;
  std::vector<void*> params;
  std::vector<bool> bitmapSet;
  // Static so it can be registered as a plain callback, with the trace passed back as self.
  // Besides the code and call parameter, it records whether a render bitmap was set at that
  // moment.
  static void Record(void* self, NotifyInfo* info) {
    auto* t = static_cast<RoadTrace*>(self);
    t->codes.push_back(info->intcode);
    t->params.push_back(info->callParam);
    t->bitmapSet.push_back(GetCOREInterface7()->GetRenderBitmap() != nullptr);
  }
};

TEST_F(RenderFixture, TheRoadNotifiesAndUpdatesInOrder) {
  Load(OrthoScene(8, R"({"name": "A", "object": {"class": "Box"}}, {"name": "B", "object": {"class": "Sphere"}},
                        {"name": "C", "object": {"class": "Plane"}})",
                  R"(, "frames": [1, 2])"));
  auto* shared = new UpdateProbeMtl;
  Node("A")->SetMtl(shared);
  Node("B")->SetMtl(shared);
  RoadTrace trace;
  for (int code : {NOTIFY_PRE_RENDER, NOTIFY_POST_RENDER, NOTIFY_PRE_RENDERFRAME, NOTIFY_POST_RENDERFRAME})
    RegisterNotification(&RoadTrace::Record, &trace, code);
  const std::vector<Bitmap> frames = Render();
  UnRegisterNotification(&RoadTrace::Record, &trace, NOTIFY_ALL_CODES);
  ASSERT_EQ(frames.size(), 2u);
  // Whole-render notifications bracket the two per-frame pairs.
  const std::vector<int> expected = {NOTIFY_PRE_RENDER, NOTIFY_PRE_RENDERFRAME, NOTIFY_POST_RENDERFRAME,
                                     NOTIFY_PRE_RENDERFRAME, NOTIFY_POST_RENDERFRAME, NOTIFY_POST_RENDER};
  EXPECT_EQ(trace.codes, expected);
  void* context = &road.Frame().Context();
  // Whole-render notifications carry no parameter; per-frame ones carry the frame's render
  // context.
  EXPECT_EQ(trace.params, (std::vector<void*>{nullptr, context, context, context, context, nullptr}));
  // The render bitmap is present only during the per-frame notifications.
  EXPECT_EQ(trace.bitmapSet, (std::vector<bool>{false, true, true, true, true, false}));
  // The camera is not a render instance, so A, B and C are instances 0 to 2 in node order.
  EXPECT_EQ(road.Frame().Context().NumRenderInstances(), 3);
  EXPECT_EQ(road.Frame().Context().GetRenderInstance(1)->node, Node("B"));
  // A and B share one material, yet it is expected to be updated once per frame, giving two
  // updates for two frames.
  EXPECT_EQ(shared->updates, 2);  // once per frame, though two nodes share it
  EXPECT_FALSE(shared->shadedStale);
}

TEST_F(RenderFixture, AViewLeavesOutExcludedInstancesAndWhatLiesOutsideItsClipPlanes) {
  Load(OrthoScene(40, R"({"name": "Left", "object": {"class": "Box", "params": {"width": 10, "length": 10}},
                          "position": [-10, 0, 0]},
                         {"name": "Right", "object": {"class": "Box", "params": {"width": 10, "length": 10}},
                          "position": [10, 0, 0]},
                         {"name": "Back", "object": {"class": "Plane", "params": {"width": 40, "length": 40}},
                          "position": [0, 0, -30]})"));
  ASSERT_EQ(Render().size(), 1u);
  RenderFrame& frame = road.Frame();
  RenderOptions options;
  Bitmap bm;

  // Each step below changes one field of a copy of the frame's camera view and clears the previous
  // one, so every measure reflects a single kind of leaving out.
  RenderView view = frame.CameraView();
  view.excluded = {2};  // the back plane
  ASSERT_TRUE(Renderer::Render(frame, view, bm, options));
  // Each box top is 10 x 10, giving 200 pixels. With the left box left out as well, only the right
  // box remains, centred at screen x 20 + 10 = 30.
  EXPECT_NEAR(Measure(bm).area, 200.0, 1e-6);

  view.excluded = {0, 2};
  ASSERT_TRUE(Renderer::Render(frame, view, bm, options));
  EXPECT_NEAR(Measure(bm).area, 100.0, 1e-6);
  EXPECT_NEAR(Measure(bm).x, 30.0, 1e-6);

  // Keep x >= 0 of camera space: the left box and the back plane's left half go.
  view.excluded.clear();
  view.clipPlanes = {Point4(1, 0, 0, 0)};
  ASSERT_TRUE(Renderer::Render(frame, view, bm, options));
  // Keeping x >= 0 leaves half of the 40 x 40 back plane (800 pixels). The right box lies over
  // that half, so it adds no area.
  EXPECT_NEAR(Measure(bm).area, 800.0, 1e-6);
  EXPECT_GT(Measure(bm).x, 20.0);

  // Beyond the far clip: only the boxes (their tops 75 in front of the camera) remain.
  view.clipPlanes.clear();
  // The back plane lies 130 from the camera, beyond the clip at 100, while the box tops at 75
  // stay.
  view.farClip = 100.0f;
  ASSERT_TRUE(Renderer::Render(frame, view, bm, options));
  EXPECT_NEAR(Measure(bm).area, 200.0, 1e-6);
}

// A view through another camera of a frame (as map building renders) gives the picture that camera's own frame
// gives: geometry, normals, lights and shadows all follow it.
TEST_F(RenderFixture, AViewThroughAnotherCameraMatchesThatCamerasFrame) {
  const std::string scene = R"({"render": {"width": 64, "height": 48, "camera": "%CAM%", "ambient": [0.1, 0.1, 0.1]},
      "materials": [{"name": "M", "class": "StdMat", "params": {"diffuse": [0.8, 0.5, 0.3], "specularLevel": 1}}],
      "nodes": [{"name": "One", "object": {"class": "PerspectiveCamera"}, "position": [0, -100, 30], "target": [0, 0, 0]},
                {"name": "Two", "object": {"class": "PerspectiveCamera"}, "position": [80, -40, 60], "target": [0, 0, 5]},
                {"name": "Lamp", "object": {"class": "OmniLight", "params": {"castShadows": true}},
                 "position": [-40, -60, 50]},
                {"name": "Sun", "object": {"class": "DirectionalLight", "params": {"intensity": 0.5}},
                 "position": [0, 0, 100], "target": [10, 0, 0]},
                {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 20}}, "material": "M"},
                {"name": "Floor", "object": {"class": "Plane", "params": {"width": 300, "length": 300}},
                 "material": "M", "position": [0, 0, -20]}]})";
  auto withCamera = [&](const char* cam) {
    std::string s = scene;
    // Replaces the five characters of the placeholder with the camera's name.
    s.replace(s.find("%CAM%"), 5, cam);
    return s;
  };
  Load(withCamera("Two"));
  const std::vector<Bitmap> direct = Render();
  Load(withCamera("One"));
  ASSERT_EQ(Render().size(), 1u);
  ASSERT_EQ(direct.size(), 1u);
  RenderView view = road.Frame().CameraView();
  // The view of camera One's frame is pointed through Two's node transform at time 0, the same
  // transform Two's own frame used.
  view.context.SetCamera(Node("Two")->GetNodeTM(0));
  Bitmap throughTwo;
  ASSERT_TRUE(Renderer::Render(road.Frame(), view, throughTwo, RenderOptions()));
  double worst = 0.0, total = 0.0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const AColor a = direct[0].GetColor(x, y), b = throughTwo.GetColor(x, y);
      const double d = std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) + std::fabs(a.a - b.a);
      worst = std::max(worst, d);
      total += d;
    }
  }
  // The per-pixel difference sums all four channels; its mean over the 64 x 48 pixels must stay
  // below 1e-3, and the worst pixel is only reported.
  EXPECT_LT(total / (64 * 48), 1e-3) << "worst pixel " << worst;
  EXPECT_NEAR(Measure(throughTwo).area, Measure(direct[0]).area, 0.5);
}

// The abort is asked before every pixel, so an abort stops a render within one pixel's time whatever the tile
// size and the samples: never a whole tile more.
TEST_F(RenderFixture, AnAbortStopsTheRenderWithinAPixel) {
  // The plane covers the whole 64 x 64 view, so an uninterrupted render writes alpha into every
  // pixel.
  Load(OrthoScene(64, R"({"name": "Ground", "object": {"class": "Plane", "params": {"width": 200, "length": 200}}})"));
  ASSERT_EQ(Render().size(), 1u);
  auto written = [](const Bitmap& bm) {
    int n = 0;
    for (int y = 0; y < bm.Height(); ++y)
      for (int x = 0; x < bm.Width(); ++x) n += bm.GetPixel(x, y).a != 0;
    return n;
  };
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    // Without an abort, every pixel is asked about.
    std::atomic<int> asked{0};
    RenderOptions options;
    options.threads = threads;
    options.samples = 4;
    // A limit of a million is far beyond 64 x 64 pixels, so this render is never cut short; the
    // counter only shows that the abort is asked at least once per pixel. It is atomic because
    // several threads ask.
    options.checkAbort = [&] { return ++asked > 1000000; };
    Bitmap whole;
    ASSERT_TRUE(Renderer::Render(road.Frame(), road.Frame().CameraView(), whole, options));
    EXPECT_EQ(written(whole), 64 * 64);
    EXPECT_GE(asked.load(), 64 * 64);
    // Aborted after 100 answers: no pixel is shaded after that.
    asked = 0;
    // After the 100th question every answer is yes, so at most 100 pixels can have been shaded,
    // whatever the thread count.
    options.checkAbort = [&] { return ++asked > 100; };
    Bitmap cut;
    ASSERT_TRUE(Renderer::Render(road.Frame(), road.Frame().CameraView(), cut, options));
    EXPECT_GT(written(cut), 0);
    EXPECT_LE(written(cut), 100);
  }
}

// A camera that moves keeps its target in the middle of every frame (it used to aim once, from where it stood
// before its keys, and render empty frames).
TEST_F(RenderFixture, AMovingCameraKeepsItsTargetInTheMiddle) {
  // The camera's position is keyed from (0, -100, 0) to (100, 0, 40) over frames 0 to 10, with the
  // target fixed at the ball's centre, so frames 0 to 10 give eleven bitmaps.
  Load(R"({"render": {"width": 32, "height": 24, "frames": [0, 10]},
      "nodes": [{"name": "Cam", "object": {"class": "PerspectiveCamera", "params": {"fov": 40}}, "target": [0, 0, 0],
                 "keys": {"position": [[0, [0, -100, 0]], [10, [100, 0, 40]]]}},
                {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 10}}}]})");
  const std::vector<Bitmap> frames = Render();
  ASSERT_EQ(frames.size(), 11u);
  for (int f : {0, 5, 10}) {
    SCOPED_TRACE(f);
    const Coverage c = Measure(frames[static_cast<std::size_t>(f)]);
    EXPECT_GT(c.area, 20.0);
    // The ball on the target must sit at the image centre (16, 12) at the first, middle and last
    // frame.
    EXPECT_NEAR(c.x, 16.0, 0.5);
    EXPECT_NEAR(c.y, 12.0, 0.5);
  }
}

}  // namespace
