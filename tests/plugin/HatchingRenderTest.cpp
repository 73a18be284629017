// Hatching through the real Korvo3.dlt: scenes/hatching.json, two spheres of one toon material whose dark zone
// carries two stroke textures (cross-hatching); the material re-seeds its strokes every second frame, and with move
// detection only for objects that move. The left sphere stands still; the right one spins about its axis by a
// multiple of its segment angle, so its picture changes only where its strokes do.
//
// KORVO3_UPDATE_GOLDEN=1 rewrites the golden image (tests/plugin/golden/hatching.ppm) from the render and fails the
// case.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/plugin/FreshHost.h"
#include "tests/GoldenUpdate.h"

namespace {

using freshhost::InFreshHost;
using freshhost::Picture;
using freshhost::RenderSceneText;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

struct Variant {
  bool strokes = true;
  bool moveDetect = true;
  bool zoneAntialias = true;
  int lastFrame = 2;
};

std::string SceneText(const Variant& v) {
  std::ifstream in(KORVO3_SOURCE_DIR "/scenes/hatching.json");
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json doc = nlohmann::json::parse(text.str());
  nlohmann::json& ink = doc["materials"][0];
  ink["params"]["rndMoveDetect"] = v.moveDetect;
  ink["params"]["extMaterial.zoneAntiEnable"] = v.zoneAntialias;
  if (!v.strokes) ink.erase("calls");
  doc["render"]["frames"] = {0, v.lastFrame};
  return doc.dump();
}

// Pixels that differ between two pictures, in the left and the right half.
struct Diff {
  int left = 0;
  int right = 0;
};
Diff Compare(const Picture& a, const Picture& b) {
  Diff d;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned char* p = a.At(x, y);
      const unsigned char* q = b.At(x, y);
      if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++(x < a.width / 2 ? d.left : d.right);
    }
  return d;
}

TEST(HatchingRenderDeathTest, StrokesShowOnlyInsideTheDarkZone) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    // Hard zone borders, so every pixel of the plain picture is one zone colour.
    const auto plain = RenderSceneText(core, directory, SceneText({false, true, false, 0}), kWidth, kHeight);
    const auto hatched = RenderSceneText(core, directory, SceneText({true, true, false, 0}), kWidth, kHeight);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(hatched.size(), 1u);
    // The dark zone's colour (0.24, 0.28, 0.5) in 8 bits.
    auto isDarkZone = [](const unsigned char* p) { return p[0] == 61 && p[1] == 71 && p[2] == 128; };
    int dark = 0, changed = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const unsigned char* p = plain[0].At(x, y);
        const unsigned char* q = hatched[0].At(x, y);
        const bool differs = p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
        dark += isDarkZone(p) ? 1 : 0;
        changed += differs ? 1 : 0;
        outside += differs && !isDarkZone(p) ? 1 : 0;
      }
    EXPECT_GT(dark, 1500);
    EXPECT_EQ(outside, 0) << "strokes outside the dark zone";
    // Strokes cover much of the zone but leave gaps between them.
    EXPECT_GT(changed, dark / 3);
    EXPECT_LT(changed, dark);
  });
}

TEST(HatchingRenderDeathTest, StrokesReseedEverySecondFrameAndWithMoveDetectionOnlyOnMovingObjects) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    const auto detect = RenderSceneText(core, directory, SceneText({true, true, true, 2}), kWidth, kHeight);
    ASSERT_EQ(detect.size(), 3u);
    EXPECT_TRUE(detect[0] == detect[1]) << "frames 0 and 1 share a frame step";
    const Diff moved = Compare(detect[0], detect[2]);
    EXPECT_EQ(moved.left, 0) << "the still sphere keeps its pattern";
    EXPECT_GT(moved.right, 300) << "the spinning sphere's pattern changes";

    const auto always = RenderSceneText(core, directory, SceneText({true, false, true, 2}), kWidth, kHeight);
    ASSERT_EQ(always.size(), 3u);
    EXPECT_TRUE(always[0] == always[1]);
    EXPECT_TRUE(always[0] == detect[0]) << "both start from frame step 0";
    const Diff every = Compare(always[0], always[2]);
    EXPECT_GT(every.left, 300);
    EXPECT_GT(every.right, 300);
  });
}

TEST(HatchingRenderDeathTest, PictureIsTheSameOnEveryThreadCountAndMatchesTheGoldenImage) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    const std::string text = SceneText({true, true, true, 0});
    const auto one = RenderSceneText(core, directory, text, kWidth, kHeight, 1);
    const auto eight = RenderSceneText(core, directory, text, kWidth, kHeight, 8);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(eight.size(), 1u);
    EXPECT_TRUE(one[0] == eight[0]) << "1 and 8 threads differ";

    const std::filesystem::path golden = std::filesystem::path(KORVO3_SOURCE_DIR) / "tests/plugin/golden/hatching.ppm";
    UpdateGoldenIfAsked(golden, [&] { freshhost::WritePpm(golden, one[0]); });
    Picture expected;
    ASSERT_TRUE(freshhost::ReadPpm(golden, kWidth, kHeight, expected)) << golden;
    // Floating-point differences between compilers may move a stroke edge by a pixel; a regression moves far more.
    int off = 0;
    for (size_t i = 0; i < expected.rgb.size(); ++i)
      if (std::abs(int(expected.rgb[i]) - int(one[0].rgb[i])) > 3) ++off;
    EXPECT_LE(off, static_cast<int>(expected.rgb.size() / 50)) << "channels off the golden image";
  });
}

}  // namespace
