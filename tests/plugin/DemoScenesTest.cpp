// The demo scenes through the real Korvo3.dlt: every scene of scenes/ (whatever the folder holds when the test
// runs, so a new scene is covered the day it lands) loads, asks for a picture a user looks at (at least 640 x 480,
// antialiased), and renders its first frame; here at a small size and one sample, to keep the test quick.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/plugin/FreshHost.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> DemoScenes() {
  std::vector<fs::path> scenes;
  for (const auto& entry : fs::directory_iterator(fs::path(KORVO3_SOURCE_DIR) / "scenes"))
    if (entry.is_regular_file() && entry.path().extension() == ".json") scenes.push_back(entry.path());
  std::sort(scenes.begin(), scenes.end());
  return scenes;
}

TEST(DemoScenesDeathTest, EverySceneLoadsAsksForADemoPictureAndRenders) {
  const std::vector<fs::path> scenes = DemoScenes();
  ASSERT_FALSE(scenes.empty());
  char pattern[] = "/tmp/korvo3-demo-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path scratch = pattern;
  freshhost::InFreshHost([&](HostCore& core, ClassDirectory& directory) {
    for (const fs::path& path : scenes) {
      SCOPED_TRACE(path.filename().string());
      RenderSettings settings;
      std::string error;
      core.GetScene().Reset();
      if (!LoadSceneDescription(path.string(), directory, core.GetScene(), settings, &error)) {
        ADD_FAILURE() << error;
        continue;
      }
      EXPECT_GE(settings.width, 640) << "the demo renders the scene's own size";
      EXPECT_GE(settings.height, 480);
      EXPECT_GE(settings.samples, 2) << "toon silhouettes need antialiasing";

      settings.height = std::max(1, 96 * settings.height / settings.width);
      settings.width = 96;
      settings.samples = 1;
      settings.lastFrame = settings.firstFrame;
      std::vector<freshhost::Picture> frames;
      RoadOptions options;
      options.threads = 2;
      options.outputFolder = scratch.string();  // files that scenes' effects write go there
      options.sink = [&](int, const Bitmap& bm, std::string*) {
        frames.push_back(freshhost::ToPicture(bm));
        return true;
      };
      options.elementSink = [](int, IRenderElement*, int, const Bitmap&, std::string*) { return true; };
      RenderRoad road(core);
      EXPECT_TRUE(road.Run(settings, options, &error)) << error;
      ASSERT_EQ(frames.size(), 1u);

      // Something is in the picture, and not in one flat colour.
      const freshhost::Picture& p = frames[0];
      const auto covered = std::count(p.covered.begin(), p.covered.end(), true);
      EXPECT_GT(covered, static_cast<long>(p.covered.size() / 20));
      std::set<std::tuple<int, int, int>> colours;
      for (size_t i = 0; i < p.covered.size(); ++i)
        if (p.covered[i]) colours.emplace(p.rgb[i * 3], p.rgb[i * 3 + 1], p.rgb[i * 3 + 2]);
      EXPECT_GT(colours.size(), 2u);
    }
  });
  fs::remove_all(scratch);
}

}  // namespace
