// The toon material in the material editor: its four rollouts in order, "Basic Parameters" with its blend-mode
// combo, enable rules, button captions and small map buttons, and the zone rollout handed to another material
// shown in the same rollouts.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/app/HostPanels.h"
#include "host/sdk/CustCtrl.h"
#include "host/win/ComboBox.h"
#include "host/win/CommCtrl.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "host/win/UserInput.h"
#include "host/win/WindowState.h"
#include "material/Kvo3MtlDlgProc.h"
#include "material/Kvo3ZoneDlgProc.h"
#include "resources/resource.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace kvo3mtltest {
namespace {

// Each test opens its own materials in the fixture's material editor.
class Kvo3MtlRolloutsTest : public Kvo3MtlFixture {
 protected:
  void SetUp() override {
    Kvo3MtlFixture::SetUp();
    editor = std::make_unique<MtlEditor>(*GetCOREInterface(), TestClassDirectory(), GetCOREInterface()->GetMAXHWnd());
  }
  // The editor is destroyed before messages are pumped, so the messages its windows post while
  // closing are handled before fixture teardown.
  void TearDown() override {
    editor.reset();
    PumpMessages();
    Kvo3MtlFixture::TearDown();
  }

  // Reads the panel titles from the editor column's rollup; each GetIRollup is paired with
  // ReleaseIRollup.
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    IRollupWindow* r = GetIRollup(editor->Column().Rollup());
    for (int i = 0; i < r->GetNumPanels(); ++i) titles.push_back(r->GetPanelTitle(i));
    ReleaseIRollup(r);
    return titles;
  }
  bool PanelOpen(int index) {
    IRollupWindow* r = GetIRollup(editor->Column().Rollup());
    const bool open = r->IsPanelOpen(index);
    ReleaseIRollup(r);
    return open;
  }
  // The basic rollout is map 0 of the block at kBasicBlockRef, and Item finds controls in its
  // window.
  static IParamMap2* Basic(Kvo3Mtl* m) { return m->GetParamBlock(Kvo3Mtl::kBasicBlockRef)->GetMap(0); }
  static HWND Item(Kvo3Mtl* m, int id) { return GetDlgItem(Basic(m)->GetHWnd(), id); }
  // Gives "(no button)" for a window that is not a custom button, so the comparison fails with a
  // readable value.
  static std::string ButtonText(HWND w) {
    ICustButton* b = GetICustButton(w);
    std::string text = b ? b->GetText() : "(no button)";
    if (b) ReleaseICustButton(b);
    return text;
  }

  std::unique_ptr<MtlEditor> editor;
};

TEST_F(Kvo3MtlRolloutsTest, FourRolloutsInOrderAndTheVersionPanelClosed) {
  Kvo3Mtl* m = NewMtl();
  // Two zones, from 0 to 50 and from 50 to 100, so that a zone rollout exists.
  GiveZones(m, {{0, 50}, {50, 100}});
  ASSERT_TRUE(editor->Open(m));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Basic Parameters", "Gradations", "Zone", "Version"}));
  // Panel 3 is Version and stays closed; panel 0, Basic Parameters, is open.
  EXPECT_FALSE(PanelOpen(3));
  EXPECT_TRUE(PanelOpen(0));
  IRollupWindow* r = GetIRollup(editor->Column().Rollup());
  char text[32] = "";
  // The version text is read from the closed panel's dialog.
  GetDlgItemTextA(r->GetPanelDlg(3), IDC_VERSION_TEXT, text, sizeof text);
  ReleaseIRollup(r);
  EXPECT_STREQ(text, "Version 3.0");
  // The sub-material buttons name their slots, not the sub-materials.
  EXPECT_EQ(ButtonText(Item(m, 1052)), "Advanced");
  EXPECT_EQ(ButtonText(Item(m, 1053)), "Line Functions");
  EXPECT_NE(dynamic_cast<Kvo3MtlDlgProc*>(Basic(m)->GetUserDlgProc()), nullptr);

  // Without zones, or with an empty selected entry, there is no zone rollout.
  Kvo3Mtl* bare = NewMtl();
  // An empty zone tab leaves no zone rollout.
  Tab<ReferenceTarget*> none;
  bare->setZone(none);
  ASSERT_TRUE(editor->Open(bare));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Basic Parameters", "Gradations", "Version"}));
  Kvo3Mtl* holey = NewMtl();
  // The null first entry is the selected one, which is why the Zone panel is missing here too.
  Tab<ReferenceTarget*> gap = TabOf({nullptr, NewZone(50, 100)});
  holey->setZone(gap);
  ASSERT_EQ(holey->getZoneSelected(), 0);
  ASSERT_TRUE(editor->Open(holey));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Basic Parameters", "Gradations", "Version"}));
}

TEST_F(Kvo3MtlRolloutsTest, BlendComboRecordsAStepOnlyForAChange) {
  Kvo3Mtl* m = NewMtl();
  ASSERT_TRUE(editor->Open(m));
  HWND combo = Item(m, 1018);
  // 16 blend modes, with entry 0 selected at first.
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 16);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
  const int before = theHold.NumUndoSteps();
  // Choosing the entry already selected records no undo step.
  ASSERT_TRUE(UserChooseComboItem(combo, 0));
  EXPECT_EQ(theHold.NumUndoSteps(), before);
  // Choosing entry 3 sets kHiBlend to 3 as one step labelled "Param Change".
  ASSERT_TRUE(UserChooseComboItem(combo, 3));
  EXPECT_EQ(m->GetParamBlock(0)->GetInt(Kvo3Mtl::kHiBlend), 3);
  ASSERT_EQ(theHold.NumUndoSteps(), before + 1);
  EXPECT_STREQ(theHold.UndoLabel(0).data(), "Param Change");
  // Undo moves the value behind the combo's back: the combo follows.
  theHold.Undo();
  PumpMessages();
  EXPECT_EQ(m->GetParamBlock(0)->GetInt(Kvo3Mtl::kHiBlend), 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
}

TEST_F(Kvo3MtlRolloutsTest, SwitchesGreyTheirDependentControls) {
  Kvo3Mtl* m = NewMtl();
  ASSERT_TRUE(editor->Open(m));
  IParamBlock2* pb = m->GetParamBlock(0);
  struct Rule {
    ParamID sw;
    std::vector<ParamID> dependents;
  };
  const Rule rules[] = {
      {Kvo3Mtl::kHiMapchEnable, {Kvo3Mtl::kHiMapchChannel}},
      {Kvo3Mtl::kBumpEnable, {Kvo3Mtl::kBumpHiDisable}},
      {Kvo3Mtl::kRndAuto, {Kvo3Mtl::kRndInterval, Kvo3Mtl::kRndMoveDetect}},
      {Kvo3Mtl::kStrokeOnly, {Kvo3Mtl::kStrokeHiddenFace}},
  };
  for (const Rule& rule : rules) {
    // Each switch is turned on and then off; its dependents are enabled only while it is 1.
    for (int on : {1, 0}) {
      pb->SetValue(rule.sw, 0, on);
      PumpMessages();
      for (ParamID d : rule.dependents)
        EXPECT_EQ(IsWindowEnabled(Basic(m)->GetControl(d)) != FALSE, on == 1) << "switch " << rule.sw << " = " << on;
    }
  }
  // The switch of the rendered strokes also works by a click on its box.
  ASSERT_TRUE(UserClickDlgItem(Basic(m)->GetHWnd(), 1022));
  PumpMessages();
  EXPECT_TRUE(IsWindowEnabled(Item(m, 1026)));
}

TEST_F(Kvo3MtlRolloutsTest, SmallMapButtonsShowAnMAndTheMapName) {
  Kvo3Mtl* m = NewMtl();
  ASSERT_TRUE(editor->Open(m));
  std::string tip;
  // Button 1038 shows no caption while its map slot is empty.
  EXPECT_EQ(ButtonText(Item(m, 1038)), "");
  auto* map = new TestMap("Spots");
  // SetSubTexmap counts from kHiMapRef, so the slot index is the reference number minus kHiMapRef.
  m->SetSubTexmap(Kvo3Mtl::kHiLevelMapRef - Kvo3Mtl::kHiMapRef, map);
  EXPECT_EQ(ButtonText(Item(m, 1038)), "M");
  ASSERT_TRUE(GetControlTooltip(Item(m, 1038), &tip));
  // The tooltip holds the map's full name.
  EXPECT_EQ(tip, map->GetFullName().data());
  EXPECT_EQ(ButtonText(Item(m, 1039)), "");
  m->SetSubTexmap(Kvo3Mtl::kHiLevelMapRef - Kvo3Mtl::kHiMapRef, nullptr);
  EXPECT_EQ(ButtonText(Item(m, 1038)), "");
  // With the map cleared, the caption goes and the tooltip is gone or empty.
  EXPECT_TRUE(!GetControlTooltip(Item(m, 1038), &tip) || tip.empty());

  // A material that already has a glossiness map shows it as soon as its rollouts open.
  Kvo3Mtl* other = NewMtl();
  // The map is set before Open, so the caption must come from the rollout's first fill.
  other->SetSubTexmap(Kvo3Mtl::kHiGrossMapRef - Kvo3Mtl::kHiMapRef, new TestMap("Gloss"));
  ASSERT_TRUE(editor->Open(other));
  EXPECT_EQ(ButtonText(Item(other, 1039)), "M");
}

TEST_F(Kvo3MtlRolloutsTest, AnotherMaterialInTheSameRolloutsTakesOverTheZoneRollout) {
  Kvo3Mtl* first = NewMtl();
  GiveZones(first, {{0, 50}, {50, 100}});
  Kvo3Mtl* second = NewMtl();
  GiveZones(second, {{0, 20}, {20, 60}, {60, 100}});
  // Zone 1 is selected and blend mode 5 set before any rollout exists, so both must be read when
  // second is shown.
  second->SelectZone(1);  // no rollout shows it yet
  ASSERT_EQ(second->getZoneSelected(), 1);
  second->GetParamBlock(0)->SetValue(Kvo3Mtl::kHiBlend, 0, 5);
  ASSERT_TRUE(editor->Open(first));
  IParamMap2* zoneMap = first->GetZoneRollupMap();
  ASSERT_NE(zoneMap, nullptr);

  // SetThing puts second into the open rollouts. After pumping, the same zone map object moves
  // from first to second.
  editor->Dialog()->SetThing(second);
  PumpMessages();
  EXPECT_EQ(first->GetZoneRollupMap(), nullptr);
  EXPECT_EQ(second->GetZoneRollupMap(), zoneMap);
  // The moved map now edits the block of second's selected zone, index 1, not zone 0.
  EXPECT_EQ(zoneMap->GetParamBlock(), second->GetZone(1)->GetParamBlock(0));
  auto* proc = dynamic_cast<Kvo3ZoneDlgProc*>(zoneMap->GetUserDlgProc());
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(proc->Zone(), second->GetZone(1));
  // Tab control 1030 has one tab per zone of second: 3.
  EXPECT_EQ(TabCtrl_GetItemCount(GetDlgItem(zoneMap->GetHWnd(), 1030)), 3);
  // The basic rollout shows the new material, its blend mode included.
  EXPECT_EQ(dynamic_cast<Kvo3MtlDlgProc*>(Basic(second)->GetUserDlgProc())->Material(), second);
  // The combo shows second's blend mode 5.
  EXPECT_EQ(SendMessageA(Item(second, 1018), CB_GETCURSEL, 0, 0), 5);
}

}  // namespace
}  // namespace kvo3mtltest
