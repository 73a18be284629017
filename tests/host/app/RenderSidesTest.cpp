// Which side of a face the renderer sees, and how far along the view axis: a face of a one-sided material is seen
// from its front only, by camera rays, by rays continued behind transparent surfaces and by shadow rays (for a
// shadow, the front is the side the light sees); a render setting forces two sides. An orthographic view without
// clipping sees the whole view axis, behind the camera too.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/app/RenderFixture.h"

namespace {

std::string OrthoScene(int size, const std::string& nodes, const std::string& extra = "",
                       const std::string& camera = "") {
  return R"({"render": {"width": )" + std::to_string(size) + R"(, "height": )" + std::to_string(size) + extra +
         R"(}, "nodes": [{"name": "Cam", "object": {"class": "OrthographicCamera", "params": {"width": )" +
         std::to_string(size) + camera + R"(}}, "position": [0, 0, 100]}, )" + nodes + "]}";
}

std::string Material(bool twoSided, const std::string& more = "") {
  return std::string(R"(, "material": {"class": "StdMat", "params": {"twoSided": )") + (twoSided ? "true" : "false") +
         more + "}}";
}

TEST_F(RenderFixture, TheBackOfAFaceShowsOnlyWhenItsMaterialIsTwoSidedOrTheRenderForcesIt) {
  struct Case {
    const char* name;
    bool facingAway;
    bool twoSided;
    bool forced;
    double area;
  };
  const Case cases[] = {
      {"front, one-sided", false, false, false, 100.0},
      {"back, one-sided", true, false, false, 0.0},
      {"back, two-sided", true, true, false, 100.0},
      {"back, one-sided, two sides forced", true, false, true, 100.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core.GetScene().Reset();
    Load(OrthoScene(10,
                    std::string(R"({"name": "P", "object": {"class": "Plane", "params": {"width": 20, "length": 20}},
                                    "rotation": )") +
                        (c.facingAway ? "[180, 0, 0]" : "[0, 0, 0]") + Material(c.twoSided) + "}",
                    c.forced ? R"(, "forceTwoSided": true)" : ""));
    const std::vector<Bitmap> frames = Render();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NEAR(Measure(frames[0]).area, c.area, 1e-6);
  }
}

// A half-transparent sphere: the ray continued behind its front meets the back of its far side, which counts only
// when the material is two-sided (a quarter of the background then shows instead of a half).
TEST_F(RenderFixture, ARayContinuedBehindATransparentSurfacePassesTheBackOfOneSidedFaces) {
  for (bool twoSided : {false, true}) {
    SCOPED_TRACE(twoSided ? "two-sided" : "one-sided");
    core.GetScene().Reset();
    Load(OrthoScene(9, R"({"name": "S", "object": {"class": "Sphere", "params": {"radius": 4, "segments": 32}})" +
                           Material(twoSided, R"(, "opacity": 0.5)") + "}"));
    const std::vector<Bitmap> frames = Render();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NEAR(frames[0].GetColor(4, 4).a, twoSided ? 0.75f : 0.5f, 1e-3f);
  }
}

// A plate over the ground under a light straight above: it shades the ground below it when the light sees its
// front, or when it is two-sided; the back of a one-sided plate lets the light through.
TEST_F(RenderFixture, AOneSidedFaceCastsAShadowOnlyWhereTheLightSeesItsFront) {
  struct Case {
    const char* name;
    bool facingAway;  // from the light
    bool twoSided;
    bool shadow;
  };
  const Case cases[] = {
      {"facing the light", false, false, true},
      {"facing away, one-sided", true, false, false},
      {"facing away, two-sided", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core.GetScene().Reset();
    Load(OrthoScene(
        9,
        std::string(
            R"({"name": "L", "object": {"class": "OmniLight", "params": {"castShadows": true}}, "position": [0, 0, 90]},
                       {"name": "Ground", "object": {"class": "Plane", "params": {"width": 200, "length": 200}}},
                       {"name": "Plate", "object": {"class": "Plane", "params": {"width": 4, "length": 4}},
                        "position": [0, 0, 40], "rotation": )") +
            (c.facingAway ? "[180, 0, 0]" : "[0, 0, 0]") + Material(c.twoSided) + R"(, "cameraVisible": false})"));
    const std::vector<Bitmap> frames = Render();
    ASSERT_EQ(frames.size(), 1u);
    const float under = frames[0].GetColor(4, 4).r;   // the ground under the plate
    const float beside = frames[0].GetColor(0, 0).r;  // the ground in the light
    ASSERT_GT(beside, 0.1f);
    if (c.shadow)
      EXPECT_LT(under, 0.01f);
    else
      EXPECT_NEAR(under, beside, 0.05f);
  }
}

// The camera stands at z = 100 looking down; a plate at z = 150 lies behind it. Without clipping (the far clip at its
// default, 1e30) the view sees the plate over the box below; with a far clip it sees the box only. The same for
// any thread count.
TEST_F(RenderFixture, AnOrthographicViewWithoutClippingSeesTheWholeViewAxis) {
  for (bool clipped : {false, true}) {
    SCOPED_TRACE(clipped ? "far clip 1000" : "no clipping");
    core.GetScene().Reset();
    Load(OrthoScene(20,
                    R"({"name": "Box", "object": {"class": "Box", "params": {"width": 10, "length": 10, "height": 10}},
                        "material": {"class": "StdMat", "params": {"diffuse": [0, 0, 1], "selfIllumAmount": 1}}},
                       {"name": "Plate", "object": {"class": "Plane", "params": {"width": 4, "length": 4}},
                        "position": [0, 0, 150],
                        "material": {"class": "StdMat", "params": {"diffuse": [1, 0, 0], "selfIllumAmount": 1}}})",
                    "", clipped ? R"(, "farClip": 1000)" : ""));
    const std::vector<Bitmap> one = Render(1);
    const std::vector<Bitmap> eight = Render(8);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(eight.size(), 1u);
    EXPECT_EQ(one[0].GetColor(10, 10).r, clipped ? 0.0f : 1.0f) << "the plate in the middle";
    EXPECT_EQ(one[0].GetColor(10, 10).b, clipped ? 1.0f : 0.0f) << "the box in the middle";
    EXPECT_NEAR(Measure(one[0]).area, 100.0, 1e-6) << "the box's top, the plate inside it";
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_TRUE(one[0].GetPixel(x, y) == eight[0].GetPixel(x, y)) << x << ", " << y;
  }
}

}  // namespace
