// Normals copied from a sphere onto a box-like hull, through the real Korvo3.dlt: scenes/normcpy.json (a toon
// sphere, the hull carrying the normal copy modifier with the sphere as its source, and the same hull without it)
// rendered at one sample per pixel. The copied hull shades like the sphere: the same four bands, each a smooth
// region; the plain hull's bands break up along its faces. The picture is the same for 1 and 8 threads and
// matches the golden image within a small tolerance.
//
// KORVO3_UPDATE_GOLDEN=1 rewrites the golden image (tests/plugin/golden/normcpy.ppm) from the render and fails the
// case.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/plugin/FreshHost.h"
#include "tests/GoldenUpdate.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 240;
constexpr int kHeight = 112;

std::string SceneText() {
  std::ifstream in(fs::path(KORVO3_SOURCE_DIR) / "scenes/normcpy.json");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The covered pixels of one third of the picture (0 sphere, 1 copied hull, 2 plain hull), by grey level.
struct Region {
  std::map<int, int> levels;
  int covered = 0;
  int islands = 0;  // covered pixels whose four neighbours are all covered and all of another level
  int regions = 0;  // connected areas of one level (four-connected)

};

Region Measure(const freshhost::Picture& p, int third) {
  Region r;
  const int x0 = third * kWidth / 3;
  const int x1 = (third + 1) * kWidth / 3;
  auto covered = [&](int x, int y) { return p.covered[static_cast<size_t>(y) * kWidth + x]; };
  for (int y = 1; y + 1 < kHeight; ++y)
    for (int x = x0 + 1; x + 1 < x1; ++x) {
      if (!covered(x, y)) continue;
      const int v = p.At(x, y)[0];
      ++r.levels[v];
      ++r.covered;
      bool island = true;
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        island = island && covered(x + dx, y + dy) && p.At(x + dx, y + dy)[0] != v;
      r.islands += island ? 1 : 0;
    }
  // Flood fill of each level's areas.
  std::vector<int> seen(static_cast<size_t>(kWidth) * kHeight, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = x0; x < x1; ++x) {
      if (!covered(x, y) || seen[static_cast<size_t>(y) * kWidth + x]) continue;
      ++r.regions;
      const int v = p.At(x, y)[0];
      std::vector<std::pair<int, int>> stack{{x, y}};
      seen[static_cast<size_t>(y) * kWidth + x] = 1;
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = cx + dx, ny = cy + dy;
          if (nx < x0 || nx >= x1 || ny < 0 || ny >= kHeight) continue;
          const size_t k = static_cast<size_t>(ny) * kWidth + nx;
          if (seen[k] || !covered(nx, ny) || p.At(nx, ny)[0] != v) continue;
          seen[k] = 1;
          stack.push_back({nx, ny});
        }
      }
    }
  return r;
}

TEST(NormalCopyRenderDeathTest, TheHullShadesLikeTheSphereItsNormalsComeFrom) {
  freshhost::InFreshHost([](HostCore& core, ClassDirectory& directory) {
    const std::string scene = SceneText();
    ASSERT_FALSE(scene.empty());
    const auto one = freshhost::RenderSceneText(core, directory, scene, kWidth, kHeight, 1);
    const auto eight = freshhost::RenderSceneText(core, directory, scene, kWidth, kHeight, 8);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(eight.size(), 1u);
    EXPECT_TRUE(one[0] == eight[0]) << "1 and 8 threads differ";

    const Region sphere = Measure(one[0], 0);
    const Region copied = Measure(one[0], 1);
    const Region plain = Measure(one[0], 2);
    ASSERT_GT(sphere.covered, 500);
    ASSERT_GT(copied.covered, sphere.covered) << "the hull is the larger shape";
    // The default gradation's four grey bands on both, each band of the copied hull no more broken up than the
    // sphere's own (its bands follow the sphere's smooth normals, not the hull's faces), without stray facets.
    EXPECT_EQ(sphere.levels.size(), 4u);
    ASSERT_EQ(copied.levels.size(), sphere.levels.size());
    for (const auto& [level, n] : sphere.levels) EXPECT_EQ(copied.levels.count(level), 1u) << level;
    EXPECT_LE(copied.regions, sphere.regions);
    EXPECT_EQ(copied.islands, 0);
    // The measure tells: the same hull with its own normals breaks its bands up along its faces.
    EXPECT_GT(plain.regions, 2 * sphere.regions);

    const fs::path golden = fs::path(KORVO3_SOURCE_DIR) / "tests/plugin/golden/normcpy.ppm";
    UpdateGoldenIfAsked(golden, [&] { freshhost::WritePpm(golden, one[0]); });
    freshhost::Picture stored;
    ASSERT_TRUE(freshhost::ReadPpm(golden, kWidth, kHeight, stored)) << golden;
    // A band border may move by a pixel between compilers; a regression changes far more.
    int off = 0;
    for (size_t i = 0; i < stored.rgb.size() && i < one[0].rgb.size(); ++i)
      if (std::abs(int(stored.rgb[i]) - int(one[0].rgb[i])) > 3) ++off;
    EXPECT_LE(off, static_cast<int>(stored.rgb.size() / 100)) << "channels off the golden image";
  });
}

}  // namespace
