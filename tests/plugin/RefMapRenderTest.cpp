// Lines in reflections through the real Korvo3.dlt: the demo scenes of a mirror floor and of a chrome ball with a
// cube map against golden images, the same for 1 and 8 threads and on a second run.
//
// KORVO3_UPDATE_GOLDEN=1 rewrites the golden images (tests/plugin/golden/refmap-*.ppm) from the renders and fails the
// case.

#include <gtest/gtest.h>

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

Picture RenderOne(HostCore& core, ClassDirectory& directory, const std::string& text, int width, int height,
                  int threads) {
  const std::vector<Picture> frames = freshhost::RenderSceneText(core, directory, text, width, height, threads);
  EXPECT_EQ(frames.size(), 1u);
  return frames.empty() ? Picture() : frames[0];
}

TEST(RefMapRenderDeathTest, ReflectionScenesMatchTheirGoldenImagesForAnyThreadCountAndOnEveryRun) {
  constexpr int kWidth = 256, kHeight = 192;
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    for (const char* name : {"refmap-mirror", "refmap-cubic"}) {
      SCOPED_TRACE(name);
      std::ifstream in(fs::path(KORVO3_SOURCE_DIR) / "scenes" / (std::string(name) + ".json"));
      nlohmann::json doc = nlohmann::json::parse(in);
      // Absolute line sizes, so that the small picture keeps the demo's line widths in the frame and the mirror;
      // smaller cube faces, in step with the small picture.
      doc["effects"][0]["params"]["lineSizeType"] = 0;
      for (auto& m : doc["materials"]) {
        if (!m["params"].contains("reflecMap")) continue;
        auto& params = m["params"]["reflecMap"]["params"];
        if (params.contains("baseMap.size")) params["baseMap.size"] = 96;
      }
      const std::string text = doc.dump();
      const Picture one = RenderOne(core, directory, text, kWidth, kHeight, 1);
      const Picture eight = RenderOne(core, directory, text, kWidth, kHeight, 8);
      EXPECT_TRUE(one == eight) << "1 and 8 threads differ";
      EXPECT_TRUE(eight == RenderOne(core, directory, text, kWidth, kHeight, 8)) << "a second run differs";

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

}  // namespace
