// The picture and its lines agree, through the real Korvo3.dlt: the host shows a face from its back only where its
// material is two-sided, and the line renderer finds edges on exactly those faces; an orthographic view without
// clipping sees the whole view axis in both; a box cut open by the near clip shows what lies behind it in both;
// an OBJ mesh smoothed by angle gets its creases as smoothing-group edges.
//
// Every scene draws its visible lines red and, where asked, its hidden lines blue, over surfaces whose colours are
// none of those (self-illuminated, so that lighting does not matter).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/plugin/FreshHost.h"

namespace {

using freshhost::InFreshHost;
using freshhost::Picture;
using nlohmann::json;

constexpr int kWidth = 320, kHeight = 240;

bool IsRed(const unsigned char* c) {
  return c[0] > 150 && c[1] < 90 && c[2] < 90;
}
bool IsBlue(const unsigned char* c) {
  return c[2] > 150 && c[0] < 90 && c[1] < 90;
}
// Near a colour given in 0..1, within a margin for antialiased rims.
bool Near(const unsigned char* c, float r, float g, float b) {
  return std::abs(c[0] - r * 255.0f) < 20.0f && std::abs(c[1] - g * 255.0f) < 20.0f &&
         std::abs(c[2] - b * 255.0f) < 20.0f;
}

int Count(const Picture& p, bool (*test)(const unsigned char*)) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) n += test(p.At(x, y)) ? 1 : 0;
  return n;
}

// Whether any pixel within radius r of (x, y) passes test.
bool AnyNear(const Picture& p, float x, float y, int r, bool (*test)(const unsigned char*)) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int px = static_cast<int>(std::floor(x)) + dx, py = static_cast<int>(std::floor(y)) + dy;
      if (px >= 0 && py >= 0 && px < p.width && py < p.height && test(p.At(px, py))) return true;
    }
  return false;
}

// A self-illuminated standard material of colour rgb.
json Flat(const char* name, float r, float g, float b, bool twoSided) {
  return {{"name", name},
          {"class", "StdMat"},
          {"params", {{"diffuse", {r, g, b}}, {"selfIllumAmount", 1.0}, {"twoSided", twoSided}}}};
}

// One line set over objects: visible lines red and 2 pixels wide, hidden lines (when asked) blue.
json Lines(const std::vector<std::string>& objects, bool hidden, json extra = json::object()) {
  json params = {{"objects", objects}, {"sub[10].size", 2}, {"sub[10].color", {1, 0, 0}}};
  if (hidden) {
    for (const char* kind : {"Outline", "Object", "Isect", "Smooth", "MatID"})
      params[std::string("edge") + kind + "Invisible"] = true;
    params["sub[21].size"] = 2;
    params["sub[21].color"] = {0, 0, 1};
  }
  params.update(extra);
  return json::array(
      {{{"class", "Korvo3_Line"},
        {"params", {{"lineSizeType", 0}}},
        {"calls",
         json::array({{{"interface", "Kvo3Line"},
                       {"function", "setLineset"},
                       {"args", json::array({json::array({{{"class", "Korvo3_LineSet"}, {"params", params}}})})}}})}}});
}

Picture RenderOne(HostCore& core, ClassDirectory& directory, const json& scene) {
  const std::vector<Picture> frames = freshhost::RenderSceneText(core, directory, scene.dump(), kWidth, kHeight, 3);
  EXPECT_EQ(frames.size(), 1u);
  return frames.empty() ? Picture() : frames[0];
}

bool IsGreen(const unsigned char* c) {
  return Near(c, 0.1f, 0.8f, 0.1f);
}
bool IsWall(const unsigned char* c) {
  return Near(c, 0.7f, 0.7f, 0.3f);
}

// An open plane seen from below shows, and gets its outline, only when its material is two-sided or the render
// forces two sides.
TEST(PictureLinesAgreeDeathTest, AnOpenPlaneSeenFromBelowShowsWithItsOutlineOnlyWhenTwoSided) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    for (int variant : {0, 1, 2}) {
      const bool forced = variant == 2;
      const bool twoSided = variant == 1;
      SCOPED_TRACE(forced ? "two sides forced" : twoSided ? "two-sided" : "one-sided");
      const json scene = {{"render", {{"camera", "Camera"}, {"forceTwoSided", forced}}},
                          {"materials", {Flat("Green", 0.1f, 0.8f, 0.1f, twoSided)}},
                          {"nodes",
                           {{{"name", "Camera"},
                             {"object", {{"class", "PerspectiveCamera"}, {"params", {{"fov", 60}}}}},
                             {"position", {0, -30, -100}},
                             {"target", {0, 0, 0}}},
                            {{"name", "Plane"},
                             {"object", {{"class", "Plane"}, {"params", {{"width", 60}, {"length", 60}}}}},
                             {"material", "Green"}}}},
                          {"effects", Lines({"Plane"}, false)}};
      const Picture p = RenderOne(core, directory, scene);
      const int green = Count(p, IsGreen), red = Count(p, IsRed);
      if (!twoSided && !forced) {
        EXPECT_EQ(green, 0) << "the back of a one-sided plane shows";
        EXPECT_EQ(red, 0) << "lines of a plane that does not show";
        continue;
      }
      EXPECT_GT(green, 5000);
      EXPECT_GT(red, 300) << "the plane's outline";
      // The outline runs along the plane's rim: every red pixel has plane and background beside it.
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          if (IsRed(p.At(x, y))) {
            ASSERT_TRUE(AnyNear(p, x, y, 4, IsGreen)) << x << ", " << y;
            ASSERT_TRUE(AnyNear(p, x, y, 4, [](const unsigned char* c) { return c[0] + c[1] + c[2] == 0; }))
                << x << ", " << y;
          }
    }
  });
}

// A room (a box) seen from inside: its walls and the lines of its corners show only when it is two-sided.
TEST(PictureLinesAgreeDeathTest, ARoomSeenFromInsideShowsWithItsCornersOnlyWhenTwoSided) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    for (bool twoSided : {false, true}) {
      SCOPED_TRACE(twoSided ? "two-sided" : "one-sided");
      const json scene = {
          {"render", {{"camera", "Camera"}}},
          {"materials", {Flat("Wall", 0.7f, 0.7f, 0.3f, twoSided)}},
          {"nodes",
           {{{"name", "Camera"},
             {"object", {{"class", "PerspectiveCamera"}, {"params", {{"fov", 80}}}}},
             {"position", {-60, -60, 0}},
             {"target", {100, 100, -30}}},
            {{"name", "Room"},
             {"object", {{"class", "Box"}, {"params", {{"width", 200}, {"length", 200}, {"height", 100}}}}},
             {"material", "Wall"}}}},
          {"effects", Lines({"Room"}, false)}};
      const Picture p = RenderOne(core, directory, scene);
      const int wall = Count(p, IsWall), red = Count(p, IsRed);
      if (!twoSided) {
        EXPECT_EQ(wall, 0) << "the inside of a one-sided box shows";
        EXPECT_EQ(red, 0) << "lines of walls that do not show";
        continue;
      }
      EXPECT_GT(wall + red, kWidth * kHeight * 95 / 100) << "the walls fill the view";
      // The far corner where two walls meet the floor lies ahead: three corner lines meet there.
      EXPECT_GT(red, 400) << "the room's corners";
    }
  });
}

// A ball sunk into the ground, its material two-sided: the whole circle where it passes through the ground is
// found, the near half visible (red), the far half behind the ball hidden (blue).
TEST(PictureLinesAgreeDeathTest, ASunkBallGetsItsWholeIntersectionCircleWithTheFarHalfHidden) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    const json scene = {
        {"render", {{"camera", "Camera"}, {"ambient", {0.3, 0.3, 0.3}}}},
        {"materials",
         {{{"name", "Toon"}, {"class", "Korvo3_Material"}, {"params", {{"basicMaterial.twoSided", true}}}},
          Flat("Ground", 0.7f, 0.7f, 0.3f, false)}},
        {"nodes",
         {{{"name", "Camera"},
           {"object", {{"class", "PerspectiveCamera"}, {"params", {{"fov", 45}}}}},
           {"position", {0, -150, 80}},
           {"target", {0, 0, 0}}},
          {{"name", "Lamp"}, {"object", {{"class", "OmniLight"}}}, {"position", {-60, -80, 150}}},
          {{"name", "Ground"},
           {"object",
            {{"class", "Plane"}, {"params", {{"width", 200}, {"length", 200}, {"widthSegs", 4}, {"lengthSegs", 4}}}}},
           {"material", "Ground"}},
          {{"name", "Ball"},
           {"object", {{"class", "Sphere"}, {"params", {{"radius", 30}, {"segments", 64}}}}},
           {"material", "Toon"},
           {"position", {0, 0, -10}}}}},
        {"effects", Lines({"Ground", "Ball"}, true,
                          {{"edgeOutlineVisible", false},
                           {"edgeObjectVisible", false},
                           {"edgeSmoothVisible", false},
                           {"edgeMatIDVisible", false},
                           {"edgeOutlineInvisible", false},
                           {"edgeObjectInvisible", false},
                           {"edgeSmoothInvisible", false},
                           {"edgeMatIDInvisible", false}})}};
    const Picture p = RenderOne(core, directory, scene);
    // The camera looks at the circle's centre, which lies in the middle of the picture.
    constexpr int kBins = 36;
    std::vector<int> redAt(kBins, 0), blueAt(kBins, 0);
    double redY = 0.0, blueY = 0.0;
    int red = 0, blue = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool r = IsRed(p.At(x, y)), b = IsBlue(p.At(x, y));
        if (!r && !b) continue;
        const float angle = std::atan2(y + 0.5f - kHeight / 2.0f, x + 0.5f - kWidth / 2.0f) + std::numbers::pi_v<float>;
        const int bin = std::min(kBins - 1, static_cast<int>(angle / (2.0f * std::numbers::pi_v<float>)*kBins));
        (r ? redAt : blueAt)[bin]++;
        (r ? redY : blueY) += y;
        (r ? red : blue)++;
      }
    ASSERT_GT(red, 100) << "the near half";
    ASSERT_GT(blue, 100) << "the far half, hidden behind the ball";
    EXPECT_GT(redY / red, kHeight / 2.0) << "the visible half lies nearer, lower in the picture";
    EXPECT_LT(blueY / blue, kHeight / 2.0) << "the hidden half lies farther, higher in the picture";
    for (int b = 0; b < kBins; ++b)
      EXPECT_GT(redAt[b] + blueAt[b], 0) << "no line at " << b * 360 / kBins << " degrees around the circle";
  });
}

bool IsYellow(const unsigned char* c) {
  return Near(c, 0.9f, 0.9f, 0.1f);
}
bool IsCyan(const unsigned char* c) {
  return Near(c, 0.1f, 0.8f, 0.8f);
}

// An orthographic camera without clipping sees the whole view axis: a backdrop behind the camera covers the box in
// front of it in the picture, and in the lines the box is hidden while the backdrop's outline is visible.
TEST(PictureLinesAgreeDeathTest, AnOrthographicViewWithoutClippingSeesABackdropBehindTheCamera) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    for (bool clipped : {false, true}) {
      SCOPED_TRACE(clipped ? "far clip 1000" : "no clipping");
      json camera = {{"width", 100}};
      if (clipped) camera["farClip"] = 1000;
      const json scene = {
          {"render", {{"camera", "Camera"}}},
          {"materials", {Flat("Yellow", 0.9f, 0.9f, 0.1f, true), Flat("Cyan", 0.1f, 0.8f, 0.8f, false)}},
          {"nodes",
           {{{"name", "Camera"},
             {"object", {{"class", "OrthographicCamera"}, {"params", camera}}},
             {"position", {0, 0, 100}}},
            {{"name", "Backdrop"},
             {"object", {{"class", "Plane"}, {"params", {{"width", 60}, {"length", 60}}}}},
             {"material", "Yellow"},
             {"position", {0, 0, 150}}},
            {{"name", "Box"},
             {"object", {{"class", "Box"}, {"params", {{"width", 30}, {"length", 30}, {"height", 30}}}}},
             {"material", "Cyan"}}}},
          {"effects", Lines({"Backdrop", "Box"}, true)}};
      const Picture p = RenderOne(core, directory, scene);
      const float perUnit = kWidth / 100.0f;  // pixels per scene unit
      const float cx = kWidth / 2.0f, cy = kHeight / 2.0f;
      // The backdrop's rim, 30 units each way from the middle, is drawn where the backdrop shows.
      for (float t : {-20.0f, 0.0f, 20.0f}) {
        for (const auto& [x, y] : {std::pair{cx - 30 * perUnit, cy + t * perUnit},
                                   {cx + 30 * perUnit, cy + t * perUnit},
                                   {cx + t * perUnit, cy - 30 * perUnit},
                                   {cx + t * perUnit, cy + 30 * perUnit}}) {
          EXPECT_EQ(AnyNear(p, x, y, 2, IsRed), !clipped) << x << ", " << y;
          EXPECT_EQ(AnyNear(p,
                            x + (x < cx   ? 4
                                 : x > cx ? -4
                                          : 0),
                            y + (y < cy   ? 4
                                 : y > cy ? -4
                                          : 0),
                            1, IsYellow),
                    !clipped)
              << x << ", " << y;
        }
      }
      // The box, 15 units each way: covered by the backdrop (its lines hidden), or seen with visible lines.
      EXPECT_EQ(Count(p, IsCyan) > 0, clipped);
      EXPECT_EQ(AnyNear(p, cx + 15 * perUnit, cy, 2, IsBlue), !clipped);
      EXPECT_EQ(AnyNear(p, cx + 15 * perUnit, cy, 2, IsRed), clipped);
    }
  });
}

// A box cut open by the near clip: through the opening the picture shows a backdrop behind the box exactly when the
// box is one-sided (its inside, the back of its faces, does not show), and exactly then the backdrop's outline is a
// visible line; a two-sided box shows its inside, which hides the backdrop and its outline.
TEST(PictureLinesAgreeDeathTest, ABoxCutOpenByTheNearClipShowsWhatLiesBehindItExactlyWhenItsLinesDo) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    for (bool twoSided : {false, true}) {
      SCOPED_TRACE(twoSided ? "two-sided" : "one-sided");
      const json scene = {
          {"render", {{"camera", "Camera"}}},
          {"materials", {Flat("Yellow", 0.9f, 0.9f, 0.1f, true), Flat("Wall", 0.7f, 0.7f, 0.3f, twoSided)}},
          {"nodes",
           {{{"name", "Camera"},
             {"object", {{"class", "PerspectiveCamera"}, {"params", {{"fov", 60}, {"nearClip", 100}}}}},
             {"position", {0, -100, 0}},
             {"target", {0, 100, 0}}},
            {{"name", "Backdrop"},
             {"object", {{"class", "Plane"}, {"params", {{"width", 40}, {"length", 40}}}}},
             {"material", "Yellow"},
             {"position", {0, 100, 0}},
             {"rotation", {90, 0, 0}}},
            {{"name", "Box"},
             {"object", {{"class", "Box"}, {"params", {{"width", 80}, {"length", 80}, {"height", 80}}}}},
             {"material", "Wall"}}}},
          {"effects", Lines({"Backdrop", "Box"}, false)}};
      const Picture p = RenderOne(core, directory, scene);
      const float cx = kWidth / 2.0f, cy = kHeight / 2.0f;
      EXPECT_EQ(IsYellow(p.At(kWidth / 2, kHeight / 2)), !twoSided);
      EXPECT_EQ(IsWall(p.At(kWidth / 2, kHeight / 2)), twoSided);
      // The backdrop's rim, 20 units each way at 200 units from the camera.
      const float focal = 0.5f * kWidth / std::tan(std::numbers::pi_v<float> / 6.0f);
      const float rim = focal * 20.0f / 200.0f;
      for (const auto& [x, y] : {std::pair{cx - rim, cy}, {cx + rim, cy}, {cx, cy - rim}, {cx, cy + rim}})
        EXPECT_EQ(AnyNear(p, x, y, 2, IsRed), !twoSided) << x << ", " << y;
      if (twoSided) {
        // Its inside shows, and so do the lines of its far corners.
        EXPECT_GT(Count(p, IsWall), kWidth * kHeight / 2);
        EXPECT_GT(Count(p, IsRed), 200);
      } else {
        EXPECT_EQ(Count(p, IsWall), 0);
      }
    }
  });
}

// A cylinder from an OBJ file with neither normals nor smoothing groups, smoothed by angle: the rims where its
// caps meet its smooth side are creases and get lines like the host's own meshes; the smooth side gets none.
TEST(PictureLinesAgreeDeathTest, AnObjMeshSmoothedByAngleGetsItsCreasesAsLines) {
  namespace fs = std::filesystem;
  const fs::path obj = fs::temp_directory_path() / ("korvo3-cylinder-" + std::to_string(::getpid()) + ".obj");
  {
    std::ofstream out(obj);
    constexpr int kSides = 32;
    for (int z : {0, 1})
      for (int i = 0; i < kSides; ++i) {
        const double a = 2.0 * std::numbers::pi * i / kSides;
        out << "v " << 30.0 * std::cos(a) << " " << 30.0 * std::sin(a) << " " << z * 40.0 << "\n";
      }
    for (int i = 0; i < kSides; ++i) {
      const int j = (i + 1) % kSides;
      out << "f " << i + 1 << " " << j + 1 << " " << j + 1 + kSides << " " << i + 1 + kSides << "\n";
    }
    out << "f";
    for (int i = kSides; i-- > 0;) out << " " << i + 1;
    out << "\nf";
    for (int i = 0; i < kSides; ++i) out << " " << i + 1 + kSides;
    out << "\n";
  }
  InFreshHost([&obj](HostCore& core, ClassDirectory& directory) {
    const json scene = {{"render", {{"camera", "Camera"}}},
                        {"materials", {Flat("Wall", 0.7f, 0.7f, 0.3f, false)}},
                        {"nodes",
                         {{{"name", "Camera"},
                           {"object", {{"class", "OrthographicCamera"}, {"params", {{"width", 120}}}}},
                           {"position", {0, -200, 140}},
                           {"target", {0, 0, 20}}},
                          {{"name", "Can"},
                           {"object", {{"class", "ObjMesh"}, {"params", {{"file", obj.string()}}}}},
                           {"material", "Wall"}}}},
                        {"effects", Lines({"Can"}, false)}};
    const Picture p = RenderOne(core, directory, scene);
    // Down the middle of the picture: the top cap's far rim (an outline), the cap, its near rim (a crease), the
    // smooth side, the bottom's near rim (an outline). Columns of red and wall along that line.
    std::vector<int> runs;  // y of each red run's middle
    for (int y = 0; y < kHeight;) {
      if (!IsRed(p.At(kWidth / 2, y))) {
        ++y;
        continue;
      }
      const int start = y;
      while (y < kHeight && IsRed(p.At(kWidth / 2, y))) ++y;
      runs.push_back((start + y) / 2);
    }
    ASSERT_EQ(runs.size(), 3u) << "far rim, near rim (the crease) and bottom rim";
    // Between the crease and the bottom rim the smooth side shows with no line on it.
    int wall = 0;
    for (int y = runs[1] + 4; y < runs[2] - 4; ++y) wall += IsWall(p.At(kWidth / 2, y)) ? 1 : 0;
    EXPECT_GT(wall, 20);
  });
  fs::remove(obj);
}

}  // namespace
