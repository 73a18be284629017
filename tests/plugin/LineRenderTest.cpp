// Lines in rendered frames through the real Korvo3.dlt: the demo scenes of lines (toon objects with outlines,
// creases and grey hidden lines; an orthographic view; dashed, wavy and tapered brushes) against golden images, the
// same for 1 and 8 threads and on a second run; hidden lines that stay hidden; a still object whose lines hold while
// another object turns; and seeds that count still frames from the first frame of a render.
//
// KORVO3_UPDATE_GOLDEN=1 rewrites the golden images (tests/plugin/golden/lines-*.ppm) from the renders and fails the
// case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/plugin/FreshHost.h"
#include "tests/GoldenUpdate.h"

namespace {

namespace fs = std::filesystem;
using freshhost::InFreshHost;
using freshhost::Picture;

std::string SceneText(const char* name) {
  std::ifstream in(fs::path(KORVO3_SOURCE_DIR) / "scenes" / name);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(text.empty()) << name;
  return text;
}

Picture RenderOne(HostCore& core, ClassDirectory& directory, const std::string& text, int width, int height,
                  int threads) {
  const std::vector<Picture> frames = freshhost::RenderSceneText(core, directory, text, width, height, threads);
  EXPECT_EQ(frames.size(), 1u);
  return frames.empty() ? Picture() : frames[0];
}

TEST(LineRenderDeathTest, LineScenesMatchTheirGoldenImagesForAnyThreadCountAndOnEveryRun) {
  constexpr int kWidth = 256, kHeight = 192;
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    for (const char* name : {"lines-toon", "lines-ortho", "lines-brushes"}) {
      SCOPED_TRACE(name);
      // Absolute line sizes, so that the small picture keeps the demo's line widths.
      nlohmann::json doc = nlohmann::json::parse(SceneText((std::string(name) + ".json").c_str()));
      doc["effects"][0]["params"]["lineSizeType"] = 0;
      const std::string text = doc.dump();
      const Picture one = RenderOne(core, directory, text, kWidth, kHeight, 1);
      EXPECT_TRUE(one == RenderOne(core, directory, text, kWidth, kHeight, 8)) << "1 and 8 threads differ";
      EXPECT_TRUE(one == RenderOne(core, directory, text, kWidth, kHeight, 1)) << "a second run differs";

      const fs::path golden = fs::path(KORVO3_SOURCE_DIR) / "tests/plugin/golden" / (std::string(name) + ".ppm");
      UpdateGoldenIfAsked(golden, [&] { freshhost::WritePpm(golden, one); });
      Picture stored;
      ASSERT_TRUE(freshhost::ReadPpm(golden, kWidth, kHeight, stored)) << golden;
      // A line's rim may move by a fraction of a pixel between compilers; a regression moves whole lines.
      int off = 0;
      for (size_t i = 0; i < stored.rgb.size() && i < one.rgb.size(); ++i)
        if (std::abs(int(stored.rgb[i]) - int(one.rgb[i])) > 8) ++off;
      EXPECT_LE(off, static_cast<int>(stored.rgb.size() / 500)) << "channels off the golden image";
    }
  });
}

// A toon sphere behind a blue box that covers part of it; the sphere's line set draws red lines, on the hidden side
// too when asked.
std::string OccludedSphere(bool hiddenSide) {
  nlohmann::json doc = nlohmann::json::parse(R"({
    "render": {"width": 640, "height": 480, "samples": 2, "camera": "Camera", "ambient": [0.2, 0.2, 0.2]},
    "materials": [{"name": "Toon", "class": "Korvo3_Material"},
                  {"name": "Blue", "class": "StdMat", "params": {"diffuse": [0.1, 0.2, 0.9]}}],
    "nodes": [
      {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 45}},
       "position": [0, -200, 40], "target": [0, 0, 30]},
      {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [-100, -200, 150]},
      {"name": "Ball", "object": {"class": "Sphere", "params": {"radius": 35, "segments": 48}},
       "material": "Toon", "position": [-15, 40, 30]},
      {"name": "Block", "object": {"class": "Box", "params": {"width": 40, "length": 20, "height": 50}},
       "material": "Blue", "position": [20, -30, 5], "rotation": [0, 0, 15]}],
    "effects": [{"class": "Korvo3_Line", "params": {"lineSizeType": 0},
      "calls": [{"interface": "Kvo3Line", "function": "setLineset", "args": [[
        {"class": "Korvo3_LineSet", "params": {"objects": ["Ball"],
            "sub[10].size": 2, "sub[10].color": [1, 0, 0], "sub[21].size": 2, "sub[21].color": [1, 0, 0]}}]]}]}]})");
  doc["effects"][0]["calls"][0]["args"][0][0]["params"]["edgeOutlineInvisible"] = hiddenSide;
  return doc.dump();
}

// The largest distance (pixels) from a line pixel (coverage at least one half, the line red) inside the box's
// silhouette to the nearest pixel outside it; lines measured against the same frame rendered without lines.
float DeepestLineInsideTheBox(const Picture& lines, const Picture& plain, int* linePixels) {
  auto box = [&](int x, int y) {
    const unsigned char* p = plain.At(x, y);
    return p[2] > p[0] + 40 && p[2] > p[1] + 40;
  };
  float deepest = 0.0f;
  *linePixels = 0;
  for (int y = 0; y < lines.height; ++y)
    for (int x = 0; x < lines.width; ++x) {
      const unsigned char* c = lines.At(x, y);
      const unsigned char* b = plain.At(x, y);
      // C = B + (L - B) a with L pure red: a from the channel where L and B differ most.
      float most = 0.0f, a = 0.0f;
      const float red[3] = {255.0f, 0.0f, 0.0f};
      for (int k = 0; k < 3; ++k) {
        const float span = std::fabs(red[k] - b[k]);
        if (span > most) {
          most = span;
          a = std::fabs(float(c[k]) - float(b[k])) / span;
        }
      }
      if (a < 0.5f) continue;
      ++*linePixels;
      if (!box(x, y)) continue;
      float nearest = 1e9f;
      for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
          const int px = x + dx, py = y + dy;
          if (px < 0 || py < 0 || px >= lines.width || py >= lines.height || box(px, py)) continue;
          nearest = std::min(nearest, std::sqrt(float(dx * dx + dy * dy)));
        }
      deepest = std::max(deepest, nearest);
    }
  return deepest;
}

TEST(LineRenderDeathTest, HiddenLinesStayHiddenBehindTheObjectInFront) {
  constexpr int kWidth = 320, kHeight = 240;
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    nlohmann::json plainDoc = nlohmann::json::parse(OccludedSphere(false));
    plainDoc.erase("effects");
    const Picture plain = RenderOne(core, directory, plainDoc.dump(), kWidth, kHeight, 2);
    int boxPixels = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) boxPixels += plain.At(x, y)[2] > plain.At(x, y)[0] + 40;
    ASSERT_GT(boxPixels, 2000) << "the box stands in the picture";

    int linePixels = 0;
    const Picture visible = RenderOne(core, directory, OccludedSphere(false), kWidth, kHeight, 2);
    EXPECT_LE(DeepestLineInsideTheBox(visible, plain, &linePixels), 1.5f);
    EXPECT_GT(linePixels, 300) << "the sphere's outline is drawn where it shows";

    // The same outline with its hidden side drawn runs deep behind the box: the measure sees hidden lines.
    const Picture hidden = RenderOne(core, directory, OccludedSphere(true), kWidth, kHeight, 2);
    EXPECT_GT(DeepestLineInsideTheBox(hidden, plain, &linePixels), 4.0f);
  });
}

// A still sphere on the left and a box turning on the right, one line set with a brush whose randoms show (a wave
// of random phase, a random size).
std::string StillAndTurning(bool rndAuto, bool moveDetect, int first, int last, bool turning = true) {
  nlohmann::json doc = nlohmann::json::parse(R"({
    "render": {"width": 640, "height": 480, "samples": 2, "camera": "Camera", "ambient": [0.2, 0.2, 0.2]},
    "materials": [{"name": "Toon", "class": "Korvo3_Material"}],
    "nodes": [
      {"name": "Camera", "object": {"class": "PerspectiveCamera", "params": {"fov": 50}},
       "position": [0, -230, 110], "target": [0, 0, 25]},
      {"name": "Lamp", "object": {"class": "OmniLight"}, "position": [-150, -200, 200]},
      {"name": "Still", "object": {"class": "Sphere", "params": {"radius": 30, "segments": 32}},
       "material": "Toon", "position": [-60, 0, 30]},
      {"name": "Turning", "object": {"class": "Box", "params": {"width": 40, "length": 40, "height": 40}},
       "material": "Toon", "position": [65, 0, 25], "keys": {"rotation": [[0, [0, 0, 0]], [9, [0, 0, 80]]]}}],
    "effects": [{"class": "Korvo3_Line", "params": {"lineSizeType": 0},
      "calls": [{"interface": "Kvo3Line", "function": "setLineset", "args": [[
        {"class": "Korvo3_LineSet", "params": {"objects": ["Still", "Turning"],
            "sub[10].size": 1.5, "sub[10].detail.noiseEnable": true, "sub[10].detail.noiseAmp": 3,
            "sub[10].detail.noisePeriod": 20, "sub[10].detail.noisePhaseRandom": 100,
            "sub[10].detail.strokeSizeRnd": 60}}]]}]}]})");
  doc["render"]["frames"] = {first, last};
  doc["effects"][0]["params"]["rndAuto"] = rndAuto;
  doc["effects"][0]["params"]["rndMoveDetect"] = moveDetect;
  if (!turning) doc["nodes"][3].erase("keys");
  return doc.dump();
}

// The left half of a picture, where the still sphere stands.
std::vector<unsigned char> LeftHalf(const Picture& p) {
  std::vector<unsigned char> half;
  for (int y = 0; y < p.height; ++y) half.insert(half.end(), p.At(0, y), p.At(p.width / 2, y));
  return half;
}

TEST(LineRenderDeathTest, AStillObjectsLinesHoldWhileAnotherObjectTurnsUnlessSeedsStepEveryFrame) {
  constexpr int kWidth = 240, kHeight = 180;
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    const auto held = freshhost::RenderSceneText(core, directory, StillAndTurning(false, false, 0, 3), kWidth, kHeight, 2);
    ASSERT_EQ(held.size(), 4u);
    for (size_t f = 1; f < held.size(); ++f) {
      EXPECT_TRUE(LeftHalf(held[f]) == LeftHalf(held[0])) << "the still sphere changed in frame " << f;
      EXPECT_FALSE(held[f] == held[0]) << "the box turns in frame " << f;
    }
    const auto stepping =
        freshhost::RenderSceneText(core, directory, StillAndTurning(true, false, 0, 1), kWidth, kHeight, 2);
    ASSERT_EQ(stepping.size(), 2u);
    EXPECT_FALSE(LeftHalf(stepping[1]) == LeftHalf(stepping[0])) << "with rndAuto the pattern steps every frame";
  });
}

// With move detection the seeds count still frames from the first frame of the render, so the same frame of a scene
// where nothing moves gets another pattern when the render starts at another frame.
TEST(LineRenderDeathTest, WithMoveDetectionAFramesPatternDependsOnWhereTheRenderStarted) {
  constexpr int kWidth = 160, kHeight = 120;
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    const auto fromStart =
        freshhost::RenderSceneText(core, directory, StillAndTurning(true, true, 0, 7, false), kWidth, kHeight, 2);
    const auto fromFive =
        freshhost::RenderSceneText(core, directory, StillAndTurning(true, true, 5, 7, false), kWidth, kHeight, 2);
    ASSERT_EQ(fromStart.size(), 8u);
    ASSERT_EQ(fromFive.size(), 3u);
    EXPECT_FALSE(fromStart[7] == fromFive[2]) << "frame 7 of renders started at frames 0 and 5";
    EXPECT_TRUE(fromStart[7] == fromStart[6]) << "nothing moves: the pattern holds from frame to frame";
  });
}

}  // namespace
