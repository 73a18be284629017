// Intersection lines in a rendered frame through the real Korvo3.dlt: a ball sunk into the ground, seen from
// straight above, gets a red circle where it passes through the ground, of the radius of that crossing.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tests/plugin/FreshHost.h"

namespace {

using freshhost::InFreshHost;
using freshhost::Picture;

// A ball of radius 30 whose centre lies 10 below a ground plane at z = 0, under a camera 100 above it that looks
// straight down (60 degrees across); one line set that draws only intersections, 2 pixels wide and red.
constexpr const char* kSunkBall = R"({
  "render": {"width": 640, "height": 480, "samples": 2, "camera": "Camera", "ambient": [0.2, 0.2, 0.2]},
  "materials": [{"name": "Toon", "class": "Korvo3_Material"},
                {"name": "Ground", "class": "StdMat", "params": {"diffuse": [0.6, 0.6, 0.58]}}],
  "nodes": [
    {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 60}}, "position": [0, 0, 100]},
    {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [-60, -80, 150]},
    {"name": "Ground", "object": {"class": "Plane", "params": {"width": 200, "length": 200, "widthSegs": 4,
     "lengthSegs": 4}}, "material": "Ground"},
    {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 30, "segments": 64}}, "material": "Toon",
     "position": [0, 0, -10]}],
  "effects": [{"class": "Korvo3_Line", "params": {"lineSizeType": 0},
    "calls": [{"interface": "Kvo3Line", "function": "setLineset", "args": [[
      {"class": "Korvo3_LineSet", "params": {"objects": ["Ground", "Ball"],
          "edgeOutlineVisible": false, "edgeObjectVisible": false, "edgeSmoothVisible": false,
          "edgeMatIDVisible": false, "edgeIsectVisible": true,
          "sub[10].size": 2, "sub[10].color": [1, 0, 0]}}]]}]}]})";

TEST(IntersectionRenderDeathTest, ABallSunkIntoTheGroundGetsACircleOfItsCrossingRadius) {
  constexpr int kWidth = 320, kHeight = 240;
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    const std::vector<Picture> frames = freshhost::RenderSceneText(core, directory, kSunkBall, kWidth, kHeight, 2);
    ASSERT_EQ(frames.size(), 1u);
    const Picture& p = frames[0];
    // The crossing's radius, sqrt(30^2 - 10^2), seen 100 units away.
    const float focal = 0.5f * kWidth / std::tan(std::numbers::pi_v<float> / 6.0f);
    const float radius = focal * std::sqrt(800.0f) / 100.0f;
    constexpr int kBins = 72;
    std::vector<int> perAngle(kBins, 0);
    int red = 0;
    float nearest = 1e9f, farthest = 0.0f;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const unsigned char* c = p.At(x, y);
        if (!(c[0] > c[1] + 100 && c[0] > c[2] + 100)) continue;
        ++red;
        const float dx = x + 0.5f - 0.5f * kWidth, dy = y + 0.5f - 0.5f * kHeight;
        const float d = std::sqrt(dx * dx + dy * dy);
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
        const float angle = std::atan2(dy, dx) + std::numbers::pi_v<float>;
        ++perAngle[std::min(kBins - 1, static_cast<int>(angle / (2.0f * std::numbers::pi_v<float>) * kBins))];
      }
    }
    EXPECT_GT(red, static_cast<int>(2.0f * std::numbers::pi_v<float> * radius)) << "a closed circle of line";
    EXPECT_GT(nearest, radius - 2.5f) << "expected radius " << radius;
    EXPECT_LT(farthest, radius + 2.5f) << "expected radius " << radius;
    for (int b = 0; b < kBins; ++b) EXPECT_GT(perAngle[b], 0) << "no line at " << b * 360 / kBins << " degrees";
  });
}

}  // namespace
