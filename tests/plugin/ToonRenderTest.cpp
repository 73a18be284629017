// Toon pictures through the real Korvo3.dlt: scenes/toon.json (two default toon spheres under one omni light, the
// left one with zone antialiasing off) rendered at one sample per pixel. Each sphere shows the four grey bands of the
// default gradation as its dominant levels; the left one has nothing between them, the right one (antialiasing on,
// the default) values between them at the borders. The picture is the same for 1 and 8 threads and matches the
// golden image within a small tolerance.
//
// KORVO3_UPDATE_GOLDEN=1 rewrites the golden image (tests/plugin/golden/toon.ppm) from the render and fails the case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/app/ClassDirectory.h"
#include "host/app/HostClasses.h"
#include "host/app/HostCore.h"
#include "host/app/PluginLoader.h"
#include "host/app/RenderRoad.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/Bitmap.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/RenderElement.h"
#include "tests/plugin/FreshHost.h"
#include "tests/GoldenUpdate.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 80;
constexpr int kHeight = 60;

// 8-bit RGB rows, top to bottom.
using Rgb8 = std::vector<unsigned char>;

// Which pixels a surface covers, from the last render.
std::vector<bool> covered;

Rgb8 ToRgb8(const Bitmap& bm) {
  freshhost::Picture p = freshhost::ToPicture(bm);
  covered = std::move(p.covered);
  return std::move(p.rgb);
}

// The grey levels of the covered pixels of one half of the picture, with their pixel counts.
std::map<int, int> GreyLevels(const Rgb8& pixels, bool rightHalf) {
  std::map<int, int> levels;
  for (int y = 0; y < kHeight; ++y)
    for (int x = rightHalf ? kWidth / 2 : 0; x < (rightHalf ? kWidth : kWidth / 2); ++x) {
      const size_t i = static_cast<size_t>(y) * kWidth + x;
      if (covered[i]) ++levels[pixels[i * 3]];
    }
  return levels;
}

// Pixels whose level lies more than 2 away from every level holding at least share of the pixels: the values
// between the bands.
int BetweenBands(const std::map<int, int>& levels, double share) {
  int total = 0;
  for (const auto& [v, n] : levels) total += n;
  int between = 0;
  for (const auto& [v, n] : levels) {
    bool nearBand = false;
    for (const auto& [w, m] : levels)
      if (m >= share * total && std::abs(v - w) <= 2) nearBand = true;
    if (!nearBand) between += n;
  }
  return between;
}

// Levels holding at least share of the pixels counted.
int DominantLevels(const std::map<int, int>& levels, double share) {
  int total = 0;
  for (const auto& [v, n] : levels) total += n;
  int dominant = 0;
  for (const auto& [v, n] : levels)
    if (n >= share * total) ++dominant;
  return dominant;
}

Rgb8 RenderToon(HostCore& core, ClassDirectory& directory, int threads, const char* scene = "toon.json",
                bool shadows = true, Rgb8* element = nullptr) {
  RenderSettings settings;
  std::string error;
  Rgb8 result;
  core.GetScene().Reset();
  const std::string path = std::string(KORVO3_SOURCE_DIR "/scenes/") + scene;
  if (!LoadSceneDescription(path, directory, core.GetScene(), settings, &error)) {
    ADD_FAILURE() << error;
    return result;
  }
  settings.width = kWidth;
  settings.height = kHeight;
  settings.samples = 1;
  settings.shadows = settings.shadows && shadows;
  RoadOptions options;
  options.threads = threads;
  options.sink = [&](int, const Bitmap& bm, std::string*) {
    result = ToRgb8(bm);
    return true;
  };
  options.elementSink = [&](int, IRenderElement*, int index, const Bitmap& bm, std::string*) {
    if (element && index == 0) *element = ToRgb8(bm);
    return true;
  };
  RenderRoad road(core);
  EXPECT_TRUE(road.Run(settings, options, &error)) << error;
  return result;
}

// The pixels painted in the floor's shadow-blend colour (blue) rather than a grey zone.
int ShadowBlendPixels(const Rgb8& pixels) {
  int n = 0;
  for (size_t i = 0; i + 2 < pixels.size(); i += 3)
    if (pixels[i + 2] > 150 && pixels[i] < 100) ++n;
  return n;
}

using freshhost::InFreshHost;

TEST(ToonRenderDeathTest, DefaultToonSpheresShowFourBandsSoftOnlyWithZoneAntialiasAndMatchTheGoldenImage) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    const Rgb8 one = RenderToon(core, directory, 1);
    const Rgb8 eight = RenderToon(core, directory, 8);
    EXPECT_EQ(one.size(), static_cast<size_t>(kWidth) * kHeight * 3);
    EXPECT_TRUE(one == eight) << "1 and 8 threads differ";

    const auto hard = GreyLevels(one, false);
    const auto softLevels = GreyLevels(one, true);
    EXPECT_EQ(DominantLevels(hard, 0.03), 4);
    EXPECT_EQ(BetweenBands(hard, 0.03), 0) << "hard borders leave no value between the bands";
    EXPECT_EQ(DominantLevels(softLevels, 0.03), 4);
    EXPECT_GT(BetweenBands(softLevels, 0.03), 20) << "soft borders put values between the bands";

    const fs::path golden = fs::path(KORVO3_SOURCE_DIR) / "tests/plugin/golden/toon.ppm";
    UpdateGoldenIfAsked(golden, [&] { freshhost::WritePpm(golden, {kWidth, kHeight, one, {}}); });
    freshhost::Picture stored;
    ASSERT_TRUE(freshhost::ReadPpm(golden, kWidth, kHeight, stored)) << golden;
    const Rgb8& expected = stored.rgb;
    // A band border may move by a pixel between compilers; a regression changes far more.
    int off = 0;
    for (size_t i = 0; i < expected.size() && i < one.size(); ++i)
      if (std::abs(int(expected[i]) - int(one[i])) > 3) ++off;
    EXPECT_LE(off, static_cast<int>(expected.size() / 100)) << "channels off the golden image";
  });
}

TEST(ToonRenderDeathTest, ShadowBlendPaintsTheShadowColourOnlyWhereTheSphereShadowsTheFloor) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    const Rgb8 lit = RenderToon(core, directory, 1, "toon-shadow.json");
    const Rgb8 unshadowed = RenderToon(core, directory, 1, "toon-shadow.json", false);
    // The sphere's shadow on the floor covers some 150 of the 80 x 60 pixels; without shadows there is none,
    // and no other surface (the sphere's own dark side included) takes the colour.
    EXPECT_GT(ShadowBlendPixels(lit), 60);
    EXPECT_EQ(ShadowBlendPixels(unshadowed), 0);
    EXPECT_TRUE(RenderToon(core, directory, 8, "toon-shadow.json") == lit) << "1 and 8 threads differ";
  });
}

// The ball's shadow-blend colour (red) in a picture.
int RedPixels(const freshhost::Picture& p) {
  int n = 0;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
    if (p.rgb[i] > 150 && p.rgb[i + 1] < 100 && p.rgb[i + 2] < 100) ++n;
  return n;
}

TEST(ToonRenderDeathTest, ShadowBlendOnASphereShowsOnlyTheShadowOfAnotherObject) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    // The ball of toon-shadow.json blends its shadows in red; the bead above it throws a small shadow on its lit
    // side. Without the bead no red remains: the ball's dark side faces away from the light, which is no shadow,
    // and the ball's coarse facets do not shadow its lit side.
    std::ifstream in(KORVO3_SOURCE_DIR "/scenes/toon-shadow.json");
    nlohmann::json doc = nlohmann::json::parse(in);
    const auto withBead = freshhost::RenderSceneText(core, directory, doc.dump(), 160, 120);
    auto& nodes = doc["nodes"];
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
      if ((*it)["name"] == "Blocker") {
        nodes.erase(it);
        break;
      }
    }
    const auto withoutBead = freshhost::RenderSceneText(core, directory, doc.dump(), 160, 120);
    ASSERT_EQ(withBead.size(), 1u);
    ASSERT_EQ(withoutBead.size(), 1u);
    EXPECT_GT(RedPixels(withBead[0]), 20);
    EXPECT_EQ(RedPixels(withoutBead[0]), 0);
  });
}

TEST(ToonRenderDeathTest, MaterialRenderElementTakesOnlyItsObject) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    // The element selects object id 2, the right sphere: the left sphere leaves it empty, the right one
    // shows its toon bands there as in the frame.
    Rgb8 element;
    const Rgb8 frame = RenderToon(core, directory, 1, "toon-element.json", true, &element);
    ASSERT_EQ(element.size(), frame.size());
    int leftLit = 0;
    int rightLit = 0;
    int rightSame = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const size_t i = (static_cast<size_t>(y) * kWidth + x) * 3;
        const bool lit = element[i] + element[i + 1] + element[i + 2] > 0;
        if (x < kWidth / 2) {
          leftLit += lit ? 1 : 0;
        } else if (lit) {
          ++rightLit;
          rightSame += std::abs(int(element[i]) - int(frame[i])) <= 1 ? 1 : 0;
        }
      }
    EXPECT_EQ(leftLit, 0);
    EXPECT_GT(rightLit, 300);
    EXPECT_GT(rightSame, rightLit * 9 / 10);
  });
}

// The material element reads its settings once per frame, when the frame starts: a setting changed after one frame
// of a render shows in the next. After frame 0 the element's object ID changes from 2 (the right sphere) to 1 (the
// left one), after frame 1 back to 2.
TEST(ToonRenderDeathTest, MaterialRenderElementTakesASettingChangedBetweenFramesAtTheNextFrame) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    RenderSettings settings;
    std::string error;
    core.GetScene().Reset();
    ASSERT_TRUE(LoadSceneDescription(KORVO3_SOURCE_DIR "/scenes/toon-element.json", directory, core.GetScene(),
                                     settings, &error))
        << error;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.samples = 1;
    settings.firstFrame = 0;
    settings.lastFrame = 2;
    std::vector<Rgb8> elements;
    RoadOptions options;
    options.threads = 1;
    options.sink = [](int, const Bitmap&, std::string*) { return true; };
    options.elementSink = [&](int frame, IRenderElement* element, int index, const Bitmap& bm, std::string*) {
      if (index != 0) return true;
      elements.push_back(ToRgb8(bm));
      IParamBlock2* b = element->GetParamBlock(0);
      const ParamID objId = 6;
      if (b) b->SetValue(objId, 0, frame == 0 ? 1 : 2);
      return true;
    };
    RenderRoad road(core);
    ASSERT_TRUE(road.Run(settings, options, &error)) << error;
    ASSERT_EQ(elements.size(), 3u);
    const bool rightShown[3] = {true, false, true};
    for (int f = 0; f < 3; ++f) {
      int left = 0, right = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const size_t i = (static_cast<size_t>(y) * kWidth + x) * 3;
          if (elements[f][i] + elements[f][i + 1] + elements[f][i + 2] > 0) ++(x < kWidth / 2 ? left : right);
        }
      EXPECT_EQ(left > 300, !rightShown[f]) << "frame " << f;
      EXPECT_EQ(right > 300, rightShown[f]) << "frame " << f;
      EXPECT_EQ(std::min(left, right), 0) << "frame " << f;
    }
  });
}

}  // namespace
