// Line effects through a merge, rendered with the real Korvo3.dlt: the demo's part (a ring with red lines, a
// line-merge helper) saved and merged into the demo scene (a pillar with blue lines), with each way the scene's
// calls choose. The ring's red lines show when its line effect came along, as a new line effect or as line sets of
// the scene's own, and nowhere when it was not merged; the pillar's blue lines show every time.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/app/SceneMerge.h"
#include "host/sdk/ChunkIO.h"
#include "tests/plugin/FreshHost.h"

namespace {

std::string SceneText(const char* name) {
  std::ifstream in(std::string(KORVO3_SOURCE_DIR) + "/scenes/" + name);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Pixels whose colour leans to one channel as the line colours do: red (0) or blue (2).
int Tinted(const freshhost::Picture& p, int channel) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const unsigned char* c = p.At(x, y);
      const int other = channel == 0 ? std::max(c[1], c[2]) : std::max(c[0], c[1]);
      if (c[channel] > 120 && c[channel] > other + 80) ++n;
    }
  return n;
}

TEST(LineMergeRenderDeathTest, TheMergedSceneShowsTheLinesOfTheChosenWay) {
  freshhost::InFreshHost([](HostCore& core, ClassDirectory& directory) {
    constexpr int kWidth = 320, kHeight = 240;
    RenderSettings settings;
    std::string error;
    core.GetScene().Reset();
    ASSERT_TRUE(LoadSceneDescriptionText(SceneText("linemerge-part.json"), "part", "", directory, core.GetScene(),
                                         settings, &error))
        << error;
    MemorySink part;
    ASSERT_TRUE(core.GetScene().Save(part, &error)) << error;

    struct Case {
      int way;
      int lineEffects;
      bool red;
    };
    for (const Case c : {Case{0, 2, true}, Case{1, 1, true}, Case{2, 1, false}}) {
      SCOPED_TRACE(c.way);
      nlohmann::json scene = nlohmann::json::parse(SceneText("linemerge.json"));
      scene["calls"][0]["args"][0] = c.way;
      scene["effects"][0]["params"]["lineSizeType"] = 0;  // the demo's widths in the small picture
      core.GetScene().Reset();
      ASSERT_TRUE(LoadSceneDescriptionText(scene.dump(), "scene", "", directory, core.GetScene(), settings, &error))
          << error;
      MemorySource source(part.Bytes());
      ASSERT_TRUE(MergeSceneFile(core, source, MergeOptions(), &error)) << error;
      EXPECT_EQ(core.NumEffects(), c.lineEffects);
      EXPECT_EQ(core.GetINodeByName("Merger"), nullptr) << "the helper's node goes after the merge";
      ASSERT_NE(core.GetINodeByName("Ring"), nullptr);

      settings.width = kWidth;
      settings.height = kHeight;
      settings.samples = 1;
      std::vector<freshhost::Picture> frames;
      RoadOptions options;
      options.sink = [&](int, const Bitmap& bm, std::string*) {
        frames.push_back(freshhost::ToPicture(bm));
        return true;
      };
      RenderRoad road(core);
      ASSERT_TRUE(road.Run(settings, options, &error)) << error;
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_GT(Tinted(frames[0], 2), 200) << "the pillar's blue lines";
      if (c.red)
        EXPECT_GT(Tinted(frames[0], 0), 200) << "the ring's red lines";
      else
        EXPECT_EQ(Tinted(frames[0], 0), 0) << "no red lines without the ring's line effect";
    }
  });
}

// The part is a scene of its own too (the demo renders it alone before merging it): it brings the lamp it needs, or
// its toon ring shows in its darkest zone only. The lamp is the scene's own namesake, which a merge that skips
// clashing nodes leaves out, so the merged scene keeps its own lighting.
TEST(LineMergeRenderDeathTest, ThePartAloneShowsItsRingLit) {
  freshhost::InFreshHost([](HostCore& core, ClassDirectory& directory) {
    const std::vector<freshhost::Picture> frames =
        freshhost::RenderSceneText(core, directory, SceneText("linemerge-part.json"), 320, 240, 1);
    ASSERT_EQ(frames.size(), 1u);
    const freshhost::Picture& p = frames[0];
    int covered = 0, lit = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        if (!p.covered[static_cast<std::size_t>(y) * p.width + x]) continue;
        ++covered;
        const unsigned char* c = p.At(x, y);
        if (c[0] > 100 && c[1] > 100 && c[2] > 100) ++lit;
      }
    ASSERT_GT(covered, 1000) << "the ring is in the picture";
    EXPECT_GT(lit, covered / 3) << "most of the ring lies in its lighter zones";
  });
}

}  // namespace
