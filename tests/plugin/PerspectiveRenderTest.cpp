// The perspective deformation end to end, through the real Korvo3.dlt: boxes at several depths, deformed by a
// single 60-degree band on a 45-degree camera, render with the silhouettes of the same boxes seen plainly by a
// 60-degree camera (within a pixel, toon-shaded, one sample per pixel). The plain 45-degree view shows how far
// apart the two views would be without the deformation. A line effect's outlines follow a box bent by the lens
// distortion, not the box as it was.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/plugin/FreshHost.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Three boxes 150, 350 and 700 in front of a camera looking along +Y; the switch point's band ends at 300, so one
// box lies inside it and two in the band continued beyond it.
std::string Scene(int fov, bool deformed) {
  const std::string camMod =
      deformed ? R"(, "modifiers": [{"class": "Korvo3_PerspectiveCameraModifier", "id": "persp",
                     "params": {"sub[1].fov": 60, "sub[1].rangeValue": 300}}])"
               : "";
  const std::string objMod =
      deformed ? R"(, "modifiers": [{"class": "Korvo3_PerspectiveObjectModifier",
                     "params": {"cameraNode": "Camera"}, "references": {"1": "persp"}}])"
               : "";
  auto box = [&](const char* name, const char* size, const char* at, const char* turn) {
    return std::string(R"({"name": ")") + name + R"(", "object": {"class": "Box", "params": {"width": )" + size +
           R"(, "length": )" + size + R"(, "height": )" + size + R"(}}, "material": "Toon", "position": )" + at +
           R"(, "rotation": )" + turn + objMod + "}";
  };
  return std::string(R"({"render": {"width": 160, "height": 120, "samples": 1, "camera": "Camera"},
    "materials": [{"name": "Toon", "class": "Korvo3_Material", "params": {}}],
    "nodes": [
      {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": )") +
         std::to_string(fov) + R"(}}, "position": [0, -400, 0], "target": [0, 0, 0])" + camMod + R"(},
      {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [-200, -300, 200]},
      )" + box("Near", "40", "[-45, -250, -20]", "[0, 0, 30]") + ",\n" +
         box("Middle", "60", "[50, -50, 15]", "[20, 10, 0]") + ",\n" + box("Far", "110", "[-40, 300, 30]", "[0, 25, 40]") +
         "]}";
}

// Pixels whose coverage differs from the other picture's with no pixel of the same coverage around them there:
// silhouettes more than a pixel apart.
int FarApart(const freshhost::Picture& a, const freshhost::Picture& b) {
  int far = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool mine = a.covered[static_cast<size_t>(y) * kWidth + x];
      if (b.covered[static_cast<size_t>(y) * kWidth + x] == mine) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int nx = x + dx, ny = y + dy;
          near = nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight &&
                 b.covered[static_cast<size_t>(ny) * kWidth + nx] == mine;
        }
      far += near ? 0 : 1;
    }
  return far;
}

int Covered(const freshhost::Picture& p) {
  int n = 0;
  for (bool c : p.covered) n += c ? 1 : 0;
  return n;
}

TEST(PerspectiveRenderDeathTest, ABandOfSixtyDegreesLooksLikeASixtyDegreeCamera) {
  freshhost::InFreshHost([](HostCore& core, ClassDirectory& directory) {
    const auto deformed = freshhost::RenderSceneText(core, directory, Scene(45, true), kWidth, kHeight);
    const auto wide = freshhost::RenderSceneText(core, directory, Scene(60, false), kWidth, kHeight);
    const auto narrow = freshhost::RenderSceneText(core, directory, Scene(45, false), kWidth, kHeight);
    ASSERT_EQ(deformed.size(), 1u);
    ASSERT_EQ(wide.size(), 1u);
    ASSERT_EQ(narrow.size(), 1u);
    ASSERT_GT(Covered(wide[0]), 1500);
    EXPECT_EQ(FarApart(deformed[0], wide[0]), 0);
    EXPECT_EQ(FarApart(wide[0], deformed[0]), 0);
    // Without the deformation the 45-degree camera sees the boxes larger: far more than a pixel apart.
    EXPECT_GT(FarApart(narrow[0], wide[0]), 500);
  });
}

// A box of gridded sides, bent by a wide band with a strong lens distortion, blue, with red lines of 2 pixels.
std::string BentBox(bool deformed, bool lines) {
  nlohmann::json doc = nlohmann::json::parse(R"({
    "render": {"width": 640, "height": 480, "samples": 2, "camera": "Camera"},
    "materials": [{"name": "Blue", "class": "StdMat", "params": {"diffuse": [0.1, 0.2, 0.9]}}],
    "nodes": [
      {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 45}},
       "position": [0, -300, 60], "target": [0, 0, 0],
       "modifiers": [{"class": "Korvo3_PerspectiveCameraModifier", "id": "persp",
                      "params": {"lensDistortion": 80, "sub[1].fov": 70}}]},
      {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [-100, -300, 200]},
      {"name": "Box", "object": {"class": "ObjMesh", "params": {"file": "meshes/gridbox.obj"}},
       "material": "Blue", "scale": [110, 110, 110], "rotation": [0, 0, 30],
       "modifiers": [{"class": "Korvo3_PerspectiveObjectModifier", "params": {"cameraNode": "Camera"},
                      "references": {"1": "persp"}}]}],
    "effects": [{"class": "Korvo3_Line", "params": {"lineSizeType": 0},
      "calls": [{"interface": "Kvo3Line", "function": "setLineset", "args": [[
        {"class": "Korvo3_LineSet", "params": {"objects": ["Box"],
            "sub[10].size": 2, "sub[10].color": [1, 0, 0]}}]]}]}]})");
  if (!deformed) doc["nodes"][2].erase("modifiers");
  if (!lines) doc.erase("effects");
  return doc.dump();
}

// The share of a picture's silhouette pixels (covered, beside an uncovered one; the frame's edge is no silhouette)
// that have a red line pixel of the lined picture within two pixels.
double OutlinedShare(const freshhost::Picture& plain, const freshhost::Picture& lined) {
  const int w = plain.width, h = plain.height;
  auto covered = [&](int x, int y) {
    return x < 0 || y < 0 || x >= w || y >= h || plain.covered[static_cast<size_t>(y) * w + x];
  };
  auto red = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    const unsigned char* c = lined.At(x, y);
    return c[0] > 100 && c[1] < 60 && c[2] < 60;
  };
  int rim = 0, outlined = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!covered(x, y) || (covered(x - 1, y) && covered(x + 1, y) && covered(x, y - 1) && covered(x, y + 1)))
        continue;
      ++rim;
      bool near = false;
      for (int dy = -2; dy <= 2 && !near; ++dy)
        for (int dx = -2; dx <= 2 && !near; ++dx) near = red(x + dx, y + dy);
      outlined += near ? 1 : 0;

    }
  return rim > 0 ? static_cast<double>(outlined) / rim : 0.0;
}

TEST(PerspectiveRenderDeathTest, OutlinesFollowTheDeformedBox) {
  freshhost::InFreshHost([](HostCore& core, ClassDirectory& directory) {
    constexpr int kW = 240, kH = 180;
    const auto bent = freshhost::RenderSceneText(core, directory, BentBox(true, false), kW, kH, 2);
    const auto lined = freshhost::RenderSceneText(core, directory, BentBox(true, true), kW, kH, 2);
    const auto straight = freshhost::RenderSceneText(core, directory, BentBox(false, false), kW, kH, 2);
    ASSERT_EQ(bent.size(), 1u);
    ASSERT_EQ(lined.size(), 1u);
    ASSERT_EQ(straight.size(), 1u);
    ASSERT_GT(Covered(bent[0]), 2000);
    EXPECT_GT(OutlinedShare(bent[0], lined[0]), 0.97);
    // The box as it stood before the deformation has an outline elsewhere.
    EXPECT_LT(OutlinedShare(straight[0], lined[0]), 0.5);
  });
}

}  // namespace
