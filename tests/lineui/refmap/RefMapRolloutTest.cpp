// The reflection map's rollouts in the material editor: the blend-mode combo (one undo step per new choice, none for
// the mode already set, and following the block), the colour range over the line colour with Make Default into
// "korvo3_refmap.ini", and a render of the mirror demo before and after a change made through a rollout.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/ini/IniHandler.h"
#include "core/util/ReferenceHolder.h"
#include "host/app/HostCore.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mtl.h"
#include "host/win/ComboBox.h"
#include "host/win/Dialog.h"
#include "host/win/Paint.h"
#include "host/win/UserInput.h"
#include "lineui/refmap/Kvo3RefMap.h"
#include "lineui/refmap/Kvo3RefMapDlgProcs.h"
#include "resources/resource.h"
#include "tests/host/win/WinPictures.h"
#include "tests/lineui/OutputRolloutFixture.h"
#include "tests/lineui/refmap/RefMapFixture.h"

namespace {

namespace fs = std::filesystem;
using R = Kvo3RefMap;
using outputtest::Core;

// Fixture for the reflection map's rollouts: the helpers below read the block's value and the
// dialog's combo separately, so each test can check that one follows the other.
class RefMapRolloutTest : public outputtest::OutputRolloutFixture {
 protected:
  // Keep holds the map for the whole case, so its rollouts can stay open across the test's steps.
  R* NewMap() { return Keep(Make<R>(theKvo3RefMapDesc)); }
  static HWND Dialog(R* m, BlockID b) { return m->GetParamBlockByID(b)->GetMap()->GetHWnd(); }
  static int Blend(R* m) { return m->GetParamBlockByID(R::kBasicBlock)->GetInt(R::kBlendType, 0); }
  static int Shown(R* m) {
    // The combo's selected index is read straight from the dialog (CB_ERR, that is -1, when
    // nothing is selected), and the tests compare it with the blend type as if index and mode were
    // the same number.
    return static_cast<int>(SendDlgItemMessageA(Dialog(m, R::kBasicBlock), IDC_REFMAP_BLEND, CB_GETCURSEL, 0, 0));
  }
};

TEST_F(RefMapRolloutTest, TheMapShowsBasicSettingsAndColorRange) {
  R* m = NewMap();
  ShowMap(m);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Basic Settings", "Color Range"}));
  // The combo offers 16 blend modes, and a new map starts on mode 0.
  EXPECT_EQ(SendDlgItemMessageA(Dialog(m, R::kBasicBlock), IDC_REFMAP_BLEND, CB_GETCOUNT, 0, 0), 16);
  EXPECT_EQ(Shown(m), 0);
  SavePicture(Picture(), "refmap-rollouts.png");
}

TEST_F(RefMapRolloutTest, TheBlendComboMakesAnUndoStepOnlyForANewMode) {
  R* m = NewMap();
  ShowMap(m);
  HWND combo = GetDlgItem(Dialog(m, R::kBasicBlock), IDC_REFMAP_BLEND);
  // The baseline step count, taken before any choice, so each later comparison counts only the
  // steps this test adds.
  const int steps = Steps();
  ASSERT_TRUE(UserChooseComboItem(combo, 0));
  EXPECT_EQ(Steps(), steps) << "the mode already set records nothing";
  ASSERT_TRUE(UserChooseComboItem(combo, 6));
  EXPECT_EQ(Blend(m), 6);
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(std::string(theHold.UndoLabel(0).data()), "Param Change");
  ASSERT_TRUE(UserChooseComboItem(combo, 6));
  EXPECT_EQ(Steps(), steps + 1) << "re-selecting it records nothing either";

  // Undoing the one recorded step brings the block back to mode 0; the combo must follow without
  // any user input.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Blend(m), 0);
  EXPECT_EQ(Shown(m), 0) << "the combo follows the undo";
  // A direct SetValue on the block, bypassing the dialog, still has to update the combo's
  // selection.
  m->GetParamBlockByID(R::kBasicBlock)->SetValue(R::kBlendType, 0, 11);
  EXPECT_EQ(Shown(m), 11) << "and a script";

  // Another map in the same rollouts: the combo shows its mode.
  R* other = NewMap();
  // The mode is set before ShowMap, so the combo has to take its selection from this map's block,
  // not from the previous map's.
  other->GetParamBlockByID(R::kBasicBlock)->SetValue(R::kBlendType, 0, 3);
  ShowMap(other);
  EXPECT_EQ(Shown(other), 3);
}

// The preview's colour at its centre.
COLORREF PreviewCentre(HWND dialog) {
  HWND preview = GetDlgItem(dialog, IDC_COLOR_RANGE_PREVIEW);
  // Pending paint messages are pumped first, so the capture shows the preview after its latest
  // repaint.
  PumpMessages();
  const PixelImage picture = CaptureWindow(preview);
  // The pixels are stored row by row, so the centre is row height/2 times width plus width/2; for
  // a 40 x 20 capture that is 10 * 40 + 20 = 420.
  return ColorRefFromPixel(picture.pixels[static_cast<std::size_t>(picture.height / 2 * picture.width + picture.width / 2)]);
}

TEST_F(RefMapRolloutTest, TheColorRangePreviewShowsTheReplacementColour) {
  R* m = NewMap();
  ShowMap(m);
  HWND range = Dialog(m, R::kColorModBlock);
  EXPECT_EQ(PreviewCentre(range), RGB(0, 0, 0));
  m->GetParamBlockByID(R::kBasicBlock)->SetValue(R::kColorReplaceColor, 0, Color(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(PreviewCentre(range), RGB(255, 0, 0)) << "a new line colour repaints the preview";
  m->GetParamBlockByID(R::kColorModBlock)->SetValue(R::kColorModR, 0, 60.0f);
  // A red range of 60 spreads the colours, so the centre is no longer pure red.
  EXPECT_NE(PreviewCentre(range), RGB(255, 0, 0)) << "a range scatters it";
  SavePicture(Picture(), "refmap-rollouts-red-range.png");
}

TEST_F(RefMapRolloutTest, MakeDefaultStoresTheRangeForNewMapsAndTheNextStart) {
  // The guard clears the ini and restores the colour-range defaults afterwards, because Make
  // Default and the simulated restart below both overwrite them.
  refmaptest::RefMapIniGuard guard;
  R* m = NewMap();
  // This map exists before Make Default, so it shows that stored defaults reach only maps made
  // afterwards.
  R* existing = NewMap();
  ShowMap(m);
  IParamBlock2* mod = m->GetParamBlockByID(R::kColorModBlock);
  ASSERT_TRUE(UserClickDlgItem(Dialog(m, R::kColorModBlock), IDC_COLOR_RANGE_HSV));
  mod->SetValue(R::kColorModG, 0, 35.0f);
  mod->SetValue(R::kColorModEnable, 0, 1);
  const int steps = Steps();
  ASSERT_TRUE(UserClickDlgItem(Dialog(m, R::kColorModBlock), IDC_MAKE_DEFAULT));
  // Make Default writes the defaults but records no undo step.
  EXPECT_EQ(Steps(), steps) << "defaults are no edit of the map";

  RefMapIniHandler file;
  EXPECT_EQ(std::string(file.GetPath()), std::string(GetSettingsFolder()) + kFileRefMapIni);
  char text[64] = "";
  file.Read("RefMapColorRange", "colorModType", text, sizeof text);
  EXPECT_STREQ(text, "1");
  file.Read("RefMapColorRange", "colorModG", text, sizeof text);
  // The float is stored as text with six decimals.
  EXPECT_STREQ(text, "35.000000");
  file.Read("RefMapColorRange", "colorModEnable", text, sizeof text);
  EXPECT_STREQ(text, "1");

  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    R* made = NewMap();
    IParamBlock2* b = made->GetParamBlockByID(R::kColorModBlock);
    EXPECT_EQ(b->GetInt(R::kColorModType, 0), 1);
    EXPECT_FLOAT_EQ(b->GetFloat(R::kColorModG, 0), 35.0f);
    EXPECT_EQ(b->GetInt(R::kColorModEnable, 0), 1);
  };
  check("at once");
  EXPECT_FLOAT_EQ(existing->GetParamBlockByID(R::kColorModBlock)->GetFloat(R::kColorModG, 0), 0.0f);
  // The next start: the compiled defaults, then the file.
  ParamBlockDesc2* d = theKvo3RefMapBlockDescs[1].get();
  // Resetting these three defaults stands in for a fresh start, so the next check can pass only if
  // LoadRefMapIniDefaults reads the values back from the file.
  d->GetParamDef(R::kColorModType)->def.i = 0;
  d->GetParamDef(R::kColorModG)->def.f = 0.0f;
  d->GetParamDef(R::kColorModEnable)->def.i = 0;
  LoadRefMapIniDefaults();
  check("after a restart");
}

TEST_F(RefMapRolloutTest, AMapDeletedWhileItsRolloutsAreOpenLeavesNothingDangling) {
  auto* doomed = Make<R>(theKvo3RefMapDesc);
  auto holder = std::make_unique<ReferenceHolder>();
  holder->SetSingle(doomed);
  ShowMap(doomed);
  HWND basic = Dialog(doomed, R::kBasicBlock);
  HWND range = Dialog(doomed, R::kColorModBlock);
  // The holder kept the only reference shown here, so resetting it deletes the map while its
  // dialogs stay open.
  holder.reset();  // the map and its blocks are gone
  PumpMessages();
  // What a user may still do before the editor notices: nothing reaches the deleted map.
  UserChooseComboItem(GetDlgItem(basic, IDC_REFMAP_BLEND), 2);
  UserClickDlgItem(range, IDC_COLOR_RANGE_HSV);
  UserClickDlgItem(range, IDC_MAKE_DEFAULT);
  // A time change makes the open rollouts refresh against their map; the case passes only if
  // nothing here crashes and a new map still gets both rollouts.
  GetCOREInterface()->SetTime(GetCOREInterface()->GetTime() + 160);
  PumpMessages();
  ShowMap(NewMap());
  EXPECT_EQ(Titles().size(), 2u);
}

// The first reflection map of the scene's materials.
R* SceneRefMap() {
  // The search is depth first from the scene's material objects and the nodes' materials, walking
  // each one's sub-texmaps. It returns the first Kvo3RefMap it pops, or null when there is none.
  std::vector<MtlBase*> todo;
  Scene& scene = Core().GetScene();
  for (int i = 0; i < scene.NumObjects(); ++i) {
    if (auto* m = dynamic_cast<MtlBase*>(scene.GetObject(i))) todo.push_back(m);
  }
  std::vector<INode*> nodes;
  CollectTree(Core().GetRootNode(), nodes);
  for (INode* n : nodes) {
    if (n->GetMtl()) todo.push_back(n->GetMtl());
  }
  while (!todo.empty()) {
    MtlBase* m = todo.back();
    todo.pop_back();
    if (auto* r = dynamic_cast<R*>(m)) return r;
    for (int i = 0; i < m->NumSubTexmaps(); ++i) {
      if (Texmap* t = m->GetSubTexmap(i)) todo.push_back(t);
    }
  }
  return nullptr;
}

TEST_F(RefMapRolloutTest, ReplaceColorSwitchedOffInTheRolloutChangesTheMirrorsLines) {
  std::ifstream in(fs::path(KORVO3_SOURCE_DIR) / "scenes" / "refmap-mirror.json");
  // nlohmann::json::parse throws on a missing or malformed file, which fails the case.
  nlohmann::json doc = nlohmann::json::parse(in);
  doc["render"]["width"] = 192;
  doc["render"]["height"] = 144;
  doc["render"]["samples"] = 1;
  // Line sizes in pixels, as in the mirror tests.
  doc["effects"][0]["params"]["lineSizeType"] = 0;
  LoadScene(doc.dump());
  R* map = SceneRefMap();
  ASSERT_NE(map, nullptr);

  const outputtest::Rendered before = Render();
  ShowMap(map);
  // The click goes through the dialog, so it records the undo step that is undone further down.
  ASSERT_TRUE(UserClickDlgItem(Dialog(map, R::kBasicBlock), 1161));
  EXPECT_EQ(map->GetParamBlockByID(R::kBasicBlock)->GetInt(R::kColorReplaceEnable, 0), 0);
  const outputtest::Rendered after = Render();
  outputtest::SaveRender(before.frame, "refmap-mirror-before.png");
  outputtest::SaveRender(after.frame, "refmap-mirror-after-replace-off.png");

  // The light lines in the mirror turn into the brushes' black: darker pixels in the lower half (the floor), and
  // nothing changes above it.
  int darker = 0, above = 0;
  const Bitmap& a = after.frame;
  const Bitmap& b = before.frame;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      const AColor ca = a.GetColor(x, y), cb = b.GetColor(x, y);
      const float drop = (cb.r + cb.g + cb.b) - (ca.r + ca.g + ca.b);
      // The top third of the frame must not change at all. Anywhere in the frame, a pixel counts
      // as darker when its r+g+b sum drops by more than 0.3; for example, grey 0.6 turning black
      // drops 1.8.
      if (y < a.Height() / 3) above += drop != 0.0f;
      darker += drop > 0.3f;
    }
  }
  EXPECT_GT(darker, 40);
  EXPECT_EQ(above, 0);

  // Undo reverts the dialog click, and the render must then match the first one in every pixel.
  ASSERT_TRUE(theHold.Undo());
  const outputtest::Rendered undone = Render();
  int same = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) same += undone.frame.GetPixel(x, y) == b.GetPixel(x, y);
  EXPECT_EQ(same, b.Width() * b.Height()) << "undo brings the lines back as they were";
}

}  // namespace
