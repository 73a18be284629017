// Line files through the real Korvo3.dlt: the demo scene of the file output renders three frames and writes an
// Illustrator and an EPS file per frame, named by frame; Ghostscript reads every file, finds its marks inside the
// frame, and paints the lines where the renderer drew them into the frame; the line block's filters change what the
// files hold.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/lineui/fileout/PostScriptReaders.h"
#include "tests/plugin/FreshHost.h"

namespace {

namespace fs = std::filesystem;
using freshhost::InFreshHost;

constexpr int kWidth = 320, kHeight = 240;
constexpr float kStrokeWidth = 2.0f;

// The demo scene with objects that cover nothing, so that a frame's alpha is its lines alone; absolute line sizes
// of kStrokeWidth pixels, so that the frame and the files draw lines of one width.
nlohmann::json FileoutScene() {
  std::ifstream in(fs::path(KORVO3_SOURCE_DIR) / "scenes" / "lines-fileout.json");
  nlohmann::json doc = nlohmann::json::parse(in);
  doc["materials"] = nlohmann::json::parse(R"([{"name": "Toon", "class": "StdMat", "params": {"opacity": 0}}])");
  doc["effects"][0]["params"]["lineSizeType"] = 0;
  doc["effects"][0]["calls"][0]["args"][0][0]["params"]["sub[10].size"] = kStrokeWidth;
  return doc;
}

// Renders the scene's frames with its files going to `folder`; the alpha of each frame, rows from the top.
std::vector<std::vector<float>> Render(HostCore& core, ClassDirectory& directory, const nlohmann::json& doc,
                                       const fs::path& folder) {
  std::vector<std::vector<float>> alphas;
  RenderSettings settings;
  std::string error;
  core.GetScene().Reset();
  if (!LoadSceneDescriptionText(doc.dump(), "fileout", KORVO3_SOURCE_DIR "/scenes", directory, core.GetScene(),
                                settings, &error)) {
    ADD_FAILURE() << error;
    return alphas;
  }
  settings.width = kWidth;
  settings.height = kHeight;
  settings.samples = 1;
  RoadOptions options;
  options.threads = 2;
  options.outputFolder = folder.string();
  options.sink = [&](int, const Bitmap& bm, std::string*) {
    std::vector<float>& a = alphas.emplace_back();
    for (int y = 0; y < bm.Height(); ++y)
      for (int x = 0; x < bm.Width(); ++x) a.push_back(bm.GetColor(x, y).a);
    return true;
  };
  RenderRoad road(core);
  EXPECT_TRUE(road.Run(settings, options, &error)) << error;
  return alphas;
}

// Whether `mask` (kWidth x kHeight) has a set pixel within `radius` of (x, y).
bool Near(const std::vector<bool>& mask, int x, int y, float radius) {
  const int r = static_cast<int>(std::ceil(radius));
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int u = x + dx, v = y + dy;
      if (u < 0 || v < 0 || u >= kWidth || v >= kHeight || static_cast<float>(dx * dx + dy * dy) > radius * radius)
        continue;
      if (mask[static_cast<std::size_t>(v) * kWidth + u]) return true;
    }
  return false;
}

// The layer names of an Illustrator file, in file order.
std::vector<std::string> Layers(const fs::path& file) {
  std::vector<std::string> layers;
  std::istringstream lines(psreaders::ReadText(file));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 5 && line.compare(line.size() - 4, 4, ") Ln") == 0) layers.push_back(line.substr(1, line.size() - 5));
  }
  return layers;
}

// The number of subpaths (movetos) of a file.
int Subpaths(const fs::path& file) {
  std::istringstream lines(psreaders::ReadText(file));
  int n = 0;
  for (std::string line; std::getline(lines, line);) n += line.find(" m\r") != std::string::npos ? 1 : 0;
  return n;
}

TEST(FileoutRenderDeathTest, ThreeFramesGiveAFilePerFrameAndTypeWhoseLinesLieOnTheFramesLines) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    char pattern[] = "/tmp/korvo3-fileout-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::vector<std::vector<float>> alphas = Render(core, directory, FileoutScene(), dir);
    ASSERT_EQ(alphas.size(), 3u);
    for (int f = 0; f < 3; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      const std::string base = "lines000" + std::to_string(f);
      const fs::path ai = dir / (base + ".ai"), eps = dir / (base + ".eps");
      ASSERT_TRUE(fs::exists(ai) && fs::exists(eps));
      psreaders::ExpectReadable(ai, false, kWidth, kHeight, dir);
      psreaders::ExpectReadable(eps, true, kWidth, kHeight, dir);
      EXPECT_EQ(Layers(ai), (std::vector<std::string>{"Shapeshidden", "Shapes"}));

      std::vector<bool> drawn(static_cast<std::size_t>(kWidth) * kHeight);
      for (std::size_t i = 0; i < drawn.size(); ++i) drawn[i] = alphas[f][i] >= 0.5f;
      for (const auto& [file, showpage] : {std::pair{eps, true}, std::pair{ai, false}}) {
        SCOPED_TRACE(file.filename().string());
        const psreaders::Raster page = psreaders::Render(file, showpage, kWidth, kHeight, dir);
        ASSERT_EQ(page.width, kWidth);
        std::vector<bool> inked(drawn.size());
        int inkedCount = 0, inkedFar = 0, drawnCount = 0, drawnNear = 0;
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x) inkedCount += (inked[static_cast<std::size_t>(y) * kWidth + x] = page.Inked(x, y));
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
            if (drawn[i]) {
              ++drawnCount;
              drawnNear += Near(inked, x, y, kStrokeWidth) ? 1 : 0;
            }
            if (inked[i]) inkedFar += Near(drawn, x, y, kStrokeWidth) ? 0 : 1;
          }
        EXPECT_GT(drawnCount, 1000) << "the frame shows lines";
        EXPECT_GT(inkedCount, 1000) << "the file draws lines";
        EXPECT_GE(drawnNear, drawnCount * 9 / 10) << "of " << drawnCount << " line pixels of the frame";
        EXPECT_EQ(inkedFar, 0) << "of " << inkedCount << " inked pixels of the file";
      }
    }
    fs::remove_all(dir);
  });
}

TEST(FileoutRenderDeathTest, TheLineBlockChoosesSidesKindsAndLineSetsOfTheFile) {
  InFreshHost([](HostCore& core, ClassDirectory& directory) {
    char pattern[] = "/tmp/korvo3-fileout-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    auto render = [&](const char* filters) {
      nlohmann::json doc = FileoutScene();
      doc["render"]["frames"] = nlohmann::json::array({1, 1});
      doc["effects"][1]["params"].update(nlohmann::json::parse(filters));
      doc["effects"].erase(2);
      fs::remove(dir / "lines.ai");
      Render(core, directory, doc, dir);
      EXPECT_TRUE(fs::exists(dir / "lines.ai")) << "one frame: the name as it is";
      return dir / "lines.ai";
    };
    const int all = Subpaths(render("{}"));
    EXPECT_EQ(Layers(dir / "lines.ai"), (std::vector<std::string>{"Shapeshidden", "Shapes"}));
    EXPECT_EQ(Layers(render(R"({"visibleLineEnable": false})")), (std::vector<std::string>{"Shapeshidden"}));
    EXPECT_EQ(Layers(render(R"({"hiddenLineEnable": false})")), (std::vector<std::string>{"Shapes"}));
    EXPECT_TRUE(Layers(render(R"({"linesetID": [false, true, true, true, true, true, true, true]})")).empty());
    // Outlines are every line of the ball and the ring's rims; the block's creases are object lines.
    const int noOutlines = Subpaths(render(R"({"outlineEnable": false})"));
    EXPECT_GT(noOutlines, 0);
    EXPECT_LT(noOutlines, all);
    EXPECT_EQ(Subpaths(render(R"({"exLineEnable": false})")), all);
    fs::remove_all(dir);
  });
}

}  // namespace
