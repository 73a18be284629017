// A stroke preset chosen in the open "Stroke" rollout changes the lines a render draws: the demo scene
// scenes/lines-edges.json rendered before and after, its visible outlines cut into dashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/ini/IniSerializers.h"
#include "host/app/RenderRoad.h"
#include "host/app/SceneDescription.h"
#include "host/sdk/Bitmap.h"
#include "host/win/ComboBox.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "tests/lineui/brush/BrushRolloutFixture.h"

namespace brushrollouttest {
namespace {

class BrushPresetRenderTest : public BrushRolloutTest {
 protected:
  // Maps are destroyed newest first and before the scene is reset, since the detail rollouts
  // opened here sit on the blocks of the scene's brush. Clearing the list leaves the base TearDown
  // nothing to destroy a second time.
  void TearDown() override {
    for (auto it = maps.rbegin(); it != maps.rend(); ++it) DestroyParamMap2(*it);
    maps.clear();
    Core().GetScene().Reset();
    BrushRolloutTest::TearDown();
  }

  void LoadScene() {
    std::ifstream in(std::filesystem::path(KORVO3_SOURCE_DIR) / "scenes" / "lines-edges.json");
    nlohmann::json doc = nlohmann::json::parse(in);
    // A 320 x 240 frame with one sample keeps each of the two renders small.
    doc["render"]["width"] = 320;
    doc["render"]["height"] = 240;
    doc["render"]["samples"] = 1;
    doc["effects"][0]["params"]["lineSizeType"] = 0;  // absolute sizes: the lines keep their width at this size
    // Resetting first keeps anything an earlier load left from mixing into this scene.
    Core().GetScene().Reset();
    std::string error;
    ASSERT_TRUE(LoadSceneDescriptionText(doc.dump(), "lines-edges.json", "", TestClassDirectory(), Core().GetScene(),
                                         settings, &error))
        << error;
  }
  Bitmap Render() {
    Bitmap frame;
    RoadOptions options;
    options.threads = 2;
    // The sink copies each frame it is given into frame, so the last one delivered is returned. If
    // the run delivers none, an empty Bitmap comes back.
    options.sink = [&](int, const Bitmap& bm, std::string*) {
      frame = bm;
      return true;
    };
    std::string error;
    RenderRoad road(Core());
    EXPECT_TRUE(road.Run(settings, options, &error)) << error;
    return frame;
  }
  // Pixels that the red ink of the lines covers (the shading is grey).
  static int InkPixels(const Bitmap& bm) {
    int n = 0;
    for (int y = 0; y < bm.Height(); ++y) {
      for (int x = 0; x < bm.Width(); ++x) {
        const AColor c = bm.GetColor(x, y);
        // The comparison adds 1 or 0. The limits scale with alpha, so a pixel with a=1, r=0.9,
        // g=0.1, b=0.1 counts. A grey pixel of 0.5 in each channel fails g < 0.2.
        n += c.a > 0.5f && c.r > 0.6f * c.a && c.g < 0.2f * c.a && c.b < 0.2f * c.a;
      }
    }
    return n;
  }

  RenderSettings settings;
};

TEST_F(BrushPresetRenderTest, ADashedPresetCutsTheRenderedOutlinesIntoDashes) {
  LoadScene();
  auto* line = dynamic_cast<Kvo3Line*>(GetCOREInterface()->GetEffect(0));
  ASSERT_NE(line, nullptr);
  Kvo3Lineset* set = line->GetLineset(0);
  ASSERT_NE(set, nullptr);
  auto* brush = dynamic_cast<Kvo3Brush*>(set->GetReference(Kvo3Lineset::kBrushRef));
  ASSERT_NE(brush, nullptr);
  Kvo3BrushDetail* detail = brush->GetBrushDetail();
  ASSERT_NE(detail, nullptr);

  // Pure red ink is what lets InkPixels tell the lines from the grey shading.
  brush->GetParamBlock(0)->SetValue(B::kColor, 0, Color(1.0f, 0.0f, 0.0f));
  brush->GetParamBlock(0)->SetValue(B::kSize, 0, 2.5f);
  // The preset: dashes of 6 units with gaps of 6.
  Kvo3BrushDetail* model = NewDetail();
  model->GetParamBlock(D::kStrokeBlock)->SetValue(D::kStrokeStyle, 0, 1);
  model->GetParamBlock(D::kStrokeBlock)->SetValue(D::kStrokeLength, 0, 6.0f);
  model->GetParamBlock(D::kStrokeBlock)->SetValue(D::kStrokeSpacing, 0, 6.0f);
  // All five blocks go under the one name "dashes". SetUp emptied the stroke store, so this is its
  // only preset.
  for (BlockID b : {D::kStrokeBlock, D::kNoiseBlock, D::kDampSizeBlock, D::kDampAlphaBlock, D::kColorModBlock})
    SaveParamBlockToIni(lineStrokePresetIni.get(), "dashes", model->GetParamBlock(b));

  // This frame is rendered before any rollout is open, so it shows the scene's own unbroken
  // outlines.
  const Bitmap before = Render();
  OpenDetail(detail);
  HWND stroke = DetailDialog(detail, D::kStrokeBlock);
  ScrollTo(stroke);
  HWND combo = GetDlgItem(stroke, IDC_PRESET_COMBO);
  // The dropdown notification comes before the choice, so that item 0 can be picked.
  SendMessageA(stroke, WM_COMMAND, MAKEWPARAM(IDC_PRESET_COMBO, CBN_DROPDOWN), reinterpret_cast<LPARAM>(combo));
  ASSERT_TRUE(UserChooseComboItem(combo, 0));
  // Reading the style back from the scene's detail proves the preset reached it before the second
  // render.
  ASSERT_EQ(detail->GetParamBlock(D::kStrokeBlock)->GetInt(D::kStrokeStyle, 0), 1);
  const Bitmap after = Render();

  // The two frames are saved as pictures to look at. Only the pixel counts below decide the case.
  const std::filesystem::path dir(KORVO3_PICTURE_DIR);
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(before.WritePngFile((dir / "preset-render-before.png").string(), 8));
  EXPECT_TRUE(after.WritePngFile((dir / "preset-render-after.png").string(), 8));
  const int inkBefore = InkPixels(before), inkAfter = InkPixels(after);
  EXPECT_GT(inkBefore, 500) << "the scene draws its outlines";
  // Dashes as long as their gaps keep roughly half of the ink.
  EXPECT_LT(inkAfter, inkBefore * 3 / 4);
  EXPECT_GT(inkAfter, inkBefore / 5);
}

}  // namespace
}  // namespace brushrollouttest
