// The perspective deformation end to end, through the real Korvo3.dlt: boxes at several depths, deformed by a
// single 60-degree band on a 45-degree camera, render with the silhouettes of the same boxes seen plainly by a
// 60-degree camera (within a pixel, toon-shaded, one sample per pixel). The plain 45-degree view shows how far
// apart the two views would be without the deformation.

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
