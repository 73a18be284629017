// The "Advanced Settings" rollout in the material editor: its controls stay enabled, the blend-mode combos follow
// the block both ways, the highlight-shape editor lives in its frame, and a highlight-shape preset saved and loaded
// changes the shaded highlight.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/ui/ZqPolygonCtrl.h"
#include "core/ui/ZqPolygonCtrlDlgProc.h"
#include "host/app/HostPanels.h"
#include "host/sdk/Hold.h"
#include "host/win/UserInput.h"
#include "host/win/Windows.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlEx.h"
#include "material/Kvo3MtlExDlgProc.h"
#include "resources/resource.h"
#include "tests/core/TestEnvironment.h"
#include "tests/host/sdk/ShadeFixtures.h"
#include "tests/host/win/WinPictures.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace {

using shadetest::TestDirectionalLight;
using shadetest::TestShadeContext;

// Fixture that opens a Kvo3MtlEx in a material editor. The preset store is cleared before and
// after each test, so presets saved in one test do not reach another.
class Kvo3MtlExRolloutTest : public kvo3mtltest::Kvo3MtlFixture {
 protected:
  void SetUp() override {
    Kvo3MtlFixture::SetUp();
    theHiDesignPresetStore->Clear();
    editor = std::make_unique<MtlEditor>(*GetCOREInterface(), TestClassDirectory(), GetCOREInterface()->GetMAXHWnd());
  }
  void TearDown() override {
    // The editor is torn down first, so its rollout and highlight-shape editor close before the
    // presets are cleared and the base fixture cleans up.
    editor.reset();
    theHiDesignPresetStore->Clear();
    Kvo3MtlFixture::TearDown();
  }

  // Sub-material 1 of the toon material is cast without a check, so that slot is assumed to hold
  // the extended material.
  Kvo3MtlEx* Ex(Kvo3Mtl* m) { return static_cast<Kvo3MtlEx*>(m->GetSubMtl(1)); }
  // After opening, the rollout dialog is taken from map 0 of block 0. Item and ComboIndex look up
  // their controls in that window.
  void Show(Kvo3MtlEx* ex) {
    ASSERT_TRUE(editor->Open(ex));
    ASSERT_NE(ex->GetParamBlock(0)->GetMap(0), nullptr);
    dialog = ex->GetParamBlock(0)->GetMap(0)->GetHWnd();
  }
  HWND Item(int id) { return GetDlgItem(dialog, id); }
  // CB_GETCURSEL returns the selected index, or CB_ERR (−1) when nothing is selected.
  int ComboIndex(int id) { return static_cast<int>(SendMessageA(Item(id), CB_GETCURSEL, 0, 0)); }
  // A start index of −1 searches the whole list. The call returns CB_ERR when no item matches the
  // name exactly.
  int PresetIndex(const std::string& name) {
    return static_cast<int>(SendMessageA(Item(IDC_PRESET_COMBO), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(name.c_str())));
  }

  std::unique_ptr<MtlEditor> editor;
  HWND dialog = nullptr;
};

TEST_F(Kvo3MtlExRolloutTest, ControlsStayEnabledAndTheEditorFillsTheFrame) {
  Kvo3Mtl* m = NewMtl();
  Kvo3MtlEx* ex = Ex(m);
  Show(ex);
  IParamBlock2* pb = ex->GetParamBlock(0);
  // Whatever the switches hold, nothing is greyed.
  for (int on : {0, 1}) {
    // All three switches are set to 0 and then to 1. Each listed control must stay enabled in both
    // states.
    pb->SetValue(Kvo3MtlEx::kHiDesignEnable, 0, on);
    pb->SetValue(Kvo3MtlEx::kSblendEnable, 0, on);
    pb->SetValue(Kvo3MtlEx::kLightcolEnable, 0, on);
    for (int id : {1047, 1049, IDC_MTLEX_SBLEND_BLEND, IDC_MTLEX_LIGHTCOL_BLEND, 1031, 1039, IDC_PRESET_COMBO})
      EXPECT_TRUE(IsWindowEnabled(Item(id))) << id << " with switches " << on;
  }
  ZqPolygonCtrl* polygon = ex->GetPolygon();
  ASSERT_NE(polygon->editorMap, nullptr);
  HWND frame = Item(IDC_HIDESIGN_FRAME);
  // The highlight-shape editor's window must be a child of the frame control, not of the dialog
  // itself.
  EXPECT_EQ(GetParent(polygon->editorMap->GetHWnd()), frame);
  // Painting is forced before the capture so the saved picture shows the finished rollout.
  UpdateWindow(editor->Column().Window());
  SavePicture(CaptureWindow(editor->Column().Window()), "advanced-settings-rollout.png");
  // Closing the rollout takes the editor with it.
  editor->Close();
  EXPECT_EQ(polygon->editorMap, nullptr);
}

TEST_F(Kvo3MtlExRolloutTest, BlendCombosWriteOneUndoStepAndFollowScriptsAndUndo) {
  Kvo3Mtl* m = NewMtl();
  Kvo3MtlEx* ex = Ex(m);
  IParamBlock2* pb = ex->GetParamBlock(0);
  // The mode is set before Show, so the check after it proves the combo is filled from the block
  // when it opens.
  pb->SetValue(Kvo3MtlEx::kSblendBlend, 0, 3);
  Show(ex);
  EXPECT_EQ(ComboIndex(IDC_MTLEX_SBLEND_BLEND), 3);
  EXPECT_EQ(SendMessageA(Item(IDC_MTLEX_LIGHTCOL_BLEND), CB_GETCOUNT, 0, 0), 16);
  // The hold is cleared so that only the combo choices below count as undo steps.
  theHold.Reset();
  // Choosing the mode that is already set must write no undo step.
  ASSERT_TRUE(UserChooseComboItem(Item(IDC_MTLEX_SBLEND_BLEND), 3));  // the mode already set
  EXPECT_EQ(theHold.NumUndoSteps(), 0);
  ASSERT_TRUE(UserChooseComboItem(Item(IDC_MTLEX_LIGHTCOL_BLEND), 5));
  EXPECT_EQ(pb->GetInt(Kvo3MtlEx::kLightcolBlend, 0), 5);
  EXPECT_EQ(theHold.NumUndoSteps(), 1);
  ASSERT_TRUE(theHold.Undo());
  // Undo puts the lighting-colour mode back to 0, and the combo follows the block.
  EXPECT_EQ(ComboIndex(IDC_MTLEX_LIGHTCOL_BLEND), 0);
  // A value set directly on the block, as a script would, must move the combo to index 9 as well.
  pb->SetValue(Kvo3MtlEx::kLightcolBlend, 0, 9);  // a script
  EXPECT_EQ(ComboIndex(IDC_MTLEX_LIGHTCOL_BLEND), 9);
}

TEST_F(Kvo3MtlExRolloutTest, ShowingAnotherMaterialMovesTheEditorToItsOutline) {
  Kvo3MtlEx* first = Ex(NewMtl());
  Kvo3MtlEx* second = Ex(NewMtl());
  Show(first);
  ASSERT_NE(first->GetPolygon()->editorMap, nullptr);
  // Only one material's outline holds the editor at a time. Opening the second material takes the
  // editor from the first.
  Show(second);
  EXPECT_EQ(first->GetPolygon()->editorMap, nullptr);
  EXPECT_NE(second->GetPolygon()->editorMap, nullptr);
}

// A sphere seen head-on and lit from the eye, 48 x 48 pixels: which pixels the (yellow) highlight covers.
std::vector<bool> HighlightMask(Kvo3Mtl* m) {
  // The update runs before shading, so the material's cached values match the block.
  Interval valid = FOREVER;
  m->Update(0, valid);
  TestShadeContext sc;
  // The light points along +z, the same direction the sphere is seen from.
  TestDirectionalLight light(Point3(0.0f, 0.0f, 1.0f), Color(1, 1, 1), 1.0f);
  sc.AddLight(&light);
  constexpr int kSize = 48;
  std::vector<bool> mask;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Maps each pixel centre to [−1, 1], with v pointing up. For pixel (0, 0): u = 0.5/48 × 2 −
      // 1 ≈ −0.979, v ≈ +0.979.
      const float u = (x + 0.5f) / kSize * 2.0f - 1.0f, v = 1.0f - (y + 0.5f) / kSize * 2.0f;
      const float r2 = u * u + v * v;
      // Pixels outside the unit disk are off the sphere and count as not covered.
      if (r2 >= 1.0f) {
        mask.push_back(false);
        continue;
      }
      // The normal is the point on the unit sphere under the pixel, since z = √(1 − u² − v²).
      sc.SetNormal(Point3(u, v, std::sqrt(1.0f - r2)));
      sc.ResetOutput(0);
      m->Shade(sc);
      // The highlight colour is yellow, so a covered pixel has strong red (> 0.5) and almost no
      // blue (< 0.1).
      mask.push_back(sc.out.c.b < 0.1f && sc.out.c.r > 0.5f);
    }
  }
  return mask;
}

TEST_F(Kvo3MtlExRolloutTest, APresetSavedAndLoadedReshapesTheHighlightInOneUndoStep) {
  Kvo3Mtl* m = NewMtl();
  IParamBlock2* basic = m->GetParamBlock(Kvo3Mtl::kBasicBlock);
  // Highlight level, size and sharpness are set and the highlight colour is yellow, so
  // HighlightMask can tell the highlight apart.
  basic->SetValue(Kvo3Mtl::kHiLevel, 0, 80);
  basic->SetValue(Kvo3Mtl::kHiGross, 0, 60);
  basic->SetValue(Kvo3Mtl::kHiSharp, 0, 100);
  basic->SetValue(Kvo3Mtl::kHiColor, 0, Color(1.0f, 1.0f, 0.0f));
  Kvo3MtlEx* ex = Ex(m);
  IParamBlock2* pb = ex->GetParamBlock(0);
  // Zone antialiasing is turned off and highlight design turned on, so the outline alone shapes
  // the highlight.
  pb->SetValue(Kvo3MtlEx::kZoneAntiEnable, 0, 0);
  pb->SetValue(Kvo3MtlEx::kHiDesignEnable, 0, 1);
  Show(ex);
  ZqPolygonCtrl* polygon = ex->GetPolygon();

  // A triangle saved as "Tri", then the outline back to the hexagon.
  polygon->GetParamBlock(0)->SetValue(ZqPolygonCtrl::kPolyNodeResetNum, 0, 3);
  // With the reset count at 3, the Reset button rebuilds the outline as a triangle.
  ASSERT_TRUE(UserClickDlgItem(polygon->editorMap->GetHWnd(), IDC_POLY_RESET));
  ASSERT_EQ(polygon->NumNodes(), 3);
  const std::vector<bool> triangle = HighlightMask(m);
  // Typing "Tri" into the combo and pressing Add saves the triangle outline as a preset.
  ASSERT_TRUE(UserType(Item(IDC_PRESET_COMBO), "Tri"));
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_PRESET_ADD));
  polygon->InitRegularPolygon(6);
  pb->SetValue(Kvo3MtlEx::kHiDesignAmount, 0, 90.0f);
  const std::vector<bool> before = HighlightMask(m);
  const int covered = static_cast<int>(std::count(before.begin(), before.end(), true));
  // More than 20 covered pixels proves the hexagon's highlight is there before the preset is
  // loaded.
  ASSERT_GT(covered, 20) << "the highlight shows";

  // The hold is cleared so that loading the preset is the only undo step.
  theHold.Reset();
  ASSERT_TRUE(UserChooseComboItem(Item(IDC_PRESET_COMBO), PresetIndex("Tri")));
  EXPECT_EQ(polygon->NumNodes(), 3);
  EXPECT_EQ(theHold.NumUndoSteps(), 1);
  // The amount stays at 90: the preset replaces only the outline.
  EXPECT_FLOAT_EQ(pb->GetFloat(Kvo3MtlEx::kHiDesignAmount, 0), 90.0f) << "a preset holds the outline only";
  const std::vector<bool> after = HighlightMask(m);
  EXPECT_NE(after, before) << "the preset reshaped the highlight";
  // At amount 100 the loaded triangle must give the same mask that was taken right after the
  // triangle was built.
  pb->SetValue(Kvo3MtlEx::kHiDesignAmount, 0, 100.0f);
  EXPECT_EQ(HighlightMask(m), triangle) << "the loaded outline shades as the one saved";
  // One undo brings back the six-node hexagon.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(polygon->NumNodes(), 6);
}

}  // namespace
