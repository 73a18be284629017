// The render elements' rollouts in the render-effects panel: the line element's check boxes and presets, the
// material element's selection radio buttons (no undo step for the choice already made), the controls each choice
// enables, and its presets; and renders of the demo scenes before and after a change made through a rollout.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/ini/MemIniHandler.h"
#include "core/util/ReferenceHolder.h"
#include "host/sdk/CustCtrl.h"
#include "host/win/ComboBox.h"
#include "host/win/Dialog.h"
#include "host/win/UserInput.h"
#include "lineui/elements/Kvo3LineRendElem.h"
#include "lineui/elements/Kvo3MtlRendElem.h"
#include "lineui/elements/RendElemDlgProcs.h"
#include "resources/resource.h"
#include "tests/host/win/WinPictures.h"
#include "tests/lineui/OutputRolloutFixture.h"

namespace {

namespace fs = std::filesystem;
using L = Kvo3LineRendElem;
using M = Kvo3MtlRendElem;
using outputtest::Core;

// Fixture for the element rollouts; each test shows an element with ShowEffect and then drives its
// dialog through the helpers below.
class RendElemRolloutTest : public outputtest::OutputRolloutFixture {
 protected:
  // Presets are forgotten after the base setup so that every test starts with empty preset stores.
  void SetUp() override {
    OutputRolloutFixture::SetUp();
    ForgetPresets();
  }
  // Presets are forgotten again after the base teardown so that stores and files made by one test
  // never reach the next.
  void TearDown() override {
    OutputRolloutFixture::TearDown();
    ForgetPresets();
  }
  // Clears both in-memory stores and deletes their files; the error_code overload of remove keeps
  // a missing file from throwing.
  static void ForgetPresets() {
    for (MemIniHandler* store : {lineElemPresetIni.get(), mtlElemPresetIni.get()}) {
      store->Clear();
      std::error_code ec;
      fs::remove(store->GetPath(), ec);
    }
  }
  L* NewLine() { return Keep(Make<L>(theKvo3LineRendElemDesc)); }
  M* NewMtl() { return Keep(Make<M>(theKvo3MtlRendElemDesc)); }
  template <class E>
  static HWND Dialog(E* e) {
    // Reaches the rollout window through the map of parameter block 0; every test calls ShowEffect
    // before using it.
    return e->GetParamBlock(0)->GetMap()->GetHWnd();
  }
  template <class E>
  static bool Checked(E* e, int id) {
    // Only BST_CHECKED counts, so an indeterminate button reads as unchecked.
    return IsDlgButtonChecked(Dialog(e), id) == BST_CHECKED;
  }
  template <class E>
  static bool Enabled(E* e, int id) {
    // IsWindowEnabled returns a BOOL, turned into bool here.
    return IsWindowEnabled(GetDlgItem(Dialog(e), id)) != 0;
  }
  // Saved as the user does: the name typed into the preset field, then Add.
  template <class E>
  static void AddPreset(E* e, const char* name) {
    ASSERT_TRUE(UserType(GetDlgItem(Dialog(e), IDC_PRESET_COMBO), name));
    ASSERT_TRUE(UserClickDlgItem(Dialog(e), IDC_PRESET_ADD));
  }
  // Chosen as the user does: the entry picked from the preset list.
  template <class E>
  static void ChoosePreset(E* e, const char* name) {
    ChoosePresetIn(Dialog(e), name);
  }
  // Takes a window rather than an element so that the deletion test can still pick a preset after
  // its element is gone.
  static void ChoosePresetIn(HWND dialog, const char* name) {
    HWND combo = GetDlgItem(dialog, IDC_PRESET_COMBO);
    // The list is emptied first, then the CBN_DROPDOWN notice a real drop-down would send is
    // posted to the dialog, so the index found comes from the list the dialog fills from the
    // store.
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    SendMessageA(GetParent(combo), WM_COMMAND, MAKEWPARAM(IDC_PRESET_COMBO, CBN_DROPDOWN),
                 reinterpret_cast<LPARAM>(combo));
    // A start index of -1 searches the whole list; CB_ERR, which is -1, means the name is absent
    // and fails the assertion below.
    const auto index = static_cast<int>(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                     reinterpret_cast<LPARAM>(name)));
    ASSERT_GE(index, 0) << name;
    ASSERT_TRUE(UserChooseComboItem(combo, index));
  }
};

// ---- line element ----

TEST_F(RendElemRolloutTest, TheLineElementsRolloutBindsItsSwitchesAndBackground) {
  L* e = NewLine();
  ShowEffect(e);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Basic Parameters"}));
  IParamBlock2* b = e->GetParamBlock(0);
  // The rollout has no IDC_LINEOUT_EX_LINE control.
  EXPECT_EQ(GetDlgItem(Dialog(e), IDC_LINEOUT_EX_LINE), nullptr);
  const int steps = Steps();
  ASSERT_TRUE(UserClickDlgItem(Dialog(e), IDC_LINEOUT_VISIBLE));
  ASSERT_TRUE(UserClickDlgItem(Dialog(e), IDC_ELEM_BG_ENABLE));
  // IDC_LINEOUT_LINESET_ID1 + 7 is the check box of the eighth entry, the one read back at index 7
  // below.
  ASSERT_TRUE(UserClickDlgItem(Dialog(e), IDC_LINEOUT_LINESET_ID1 + 7));
  EXPECT_EQ(b->GetInt(L::kVisibleLineEnable, 0), 0);
  EXPECT_EQ(b->GetInt(L::kLineBackgroundColorEnable, 0), 1);
  EXPECT_EQ(b->GetInt(L::kLinesetId, 0, 7), 0);
  // Each of the three clicks is its own undo step.
  EXPECT_EQ(Steps(), steps + 3);
  SavePicture(Picture(), "line-element-rollout.png");
}

TEST_F(RendElemRolloutTest, ALineElementPresetLoadsThroughTheRolloutAsOneUndoStep) {
  L* source = NewLine();
  IParamBlock2* s = source->GetParamBlock(0);
  s->SetValue(L::kHiddenLineEnable, 0, 0);
  s->SetValue(L::kLineBackgroundColorEnable, 0, 1);
  s->SetValue(L::kLineBackgroundColor, 0, Color(0.2f, 0.3f, 0.4f));
  s->SetValue(L::kOutlineEnable, 0, 0);
  s->SetValue(L::kLinesetId, 0, 0, 2);
  ShowEffect(source);
  AddPreset(source, "visible only");
  // Add stores the preset as a section named after the typed text.
  ASSERT_NE(lineElemPresetIni->FindSection("visible only", false), nullptr);
  EXPECT_TRUE(fs::exists(lineElemPresetIni->GetPath())) << "Add writes the store to its file";

  L* target = NewLine();
  IParamBlock2* t = target->GetParamBlock(0);
  // Enabled and element name are set on the target so the preset can be shown to leave them alone.
  t->SetValue(L::kEnabled, 0, 0);
  t->SetValue(L::kElementName, 0, "mine");
  ShowEffect(target);
  const int steps = Steps();
  ChoosePreset(target, "visible only");
  // All the loaded values together make one undo step.
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(t->GetInt(L::kHiddenLineEnable, 0), 0);
  EXPECT_EQ(t->GetInt(L::kOutlineEnable, 0), 0);
  EXPECT_EQ(t->GetInt(L::kLinesetId, 0, 2), 0);
  EXPECT_EQ(t->GetColor(L::kLineBackgroundColor, 0), Color(0.2f, 0.3f, 0.4f));
  EXPECT_EQ(t->GetInt(L::kEnabled, 0), 0) << "the host's element layout is no part of a preset";
  EXPECT_STREQ(t->GetStr(L::kElementName, 0), "mine");
  // The rollout shows what was loaded.
  EXPECT_FALSE(Checked(target, IDC_LINEOUT_HIDDEN));
  EXPECT_FALSE(Checked(target, IDC_LINEOUT_OUTLINE));
  EXPECT_TRUE(Checked(target, IDC_ELEM_BG_ENABLE));
  EXPECT_FALSE(Checked(target, IDC_LINEOUT_LINESET_ID1 + 2));

  // A single undo reverts every loaded value, and the rollout follows.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(t->GetInt(L::kHiddenLineEnable, 0), 1);
  EXPECT_EQ(t->GetInt(L::kLinesetId, 0, 2), 1);
  EXPECT_TRUE(Checked(target, IDC_LINEOUT_HIDDEN));
}

// ---- material element ----

TEST_F(RendElemRolloutTest, TheSelectionRadioButtonsSetTheModeOnceAndEnableTheControlsOfTheChoice) {
  M* e = NewMtl();
  ShowEffect(e);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Basic Parameters"}));
  IParamBlock2* b = e->GetParamBlock(0);
  auto check = [&](bool byMaterial) {
    SCOPED_TRACE(byMaterial ? "material ID" : "object ID");
    EXPECT_EQ(Checked(e, IDC_MTLELEM_BY_MATERIAL), byMaterial);
    EXPECT_EQ(Checked(e, IDC_MTLELEM_BY_OBJECT), !byMaterial);
    // Control IDs 1180, 1181, 1198, 1199 and 1200 are enabled only by material ID.
    for (int id : {1180, 1181, 1198, 1199, 1200}) EXPECT_EQ(Enabled(e, id), byMaterial) << id;
    // Control IDs 1182, 1183, 1191, 1196 and 1197 are enabled only by object ID.
    for (int id : {1182, 1183, 1191, 1196, 1197}) EXPECT_EQ(Enabled(e, id), !byMaterial) << id;
  };
  check(true);
  SavePicture(Picture(), "material-element-rollout.png");

  const int steps = Steps();
  // Clicking the radio button already chosen must record no step.
  ASSERT_TRUE(UserClickDlgItem(Dialog(e), IDC_MTLELEM_BY_MATERIAL));
  EXPECT_EQ(Steps(), steps) << "the choice already made records nothing";
  ASSERT_TRUE(UserClickDlgItem(Dialog(e), IDC_MTLELEM_BY_OBJECT));
  EXPECT_EQ(b->GetInt(M::kSelectType, 0), 1);
  EXPECT_EQ(Steps(), steps + 1);
  // The newest undo step carries the label "Param Change".
  EXPECT_EQ(std::string(theHold.UndoLabel(0).data()), "Param Change");
  check(false);
  // A second click on the now chosen button adds no step either.
  ASSERT_TRUE(UserClickDlgItem(Dialog(e), IDC_MTLELEM_BY_OBJECT));
  EXPECT_EQ(Steps(), steps + 1);
  SavePicture(Picture(), "material-element-rollout-object-id.png");

  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(b->GetInt(M::kSelectType, 0), 0);
  check(true);
  // A script's change shows too.
  b->SetValue(M::kSelectType, 0, 1);
  check(false);
}

TEST_F(RendElemRolloutTest, AnAlphaZoneIdDisablesAlphaStrokeAndZoneMap) {
  M* e = NewMtl();
  IParamBlock2* b = e->GetParamBlock(0);
  // All eight alpha zone entries start off, so controls 1213 and 1208 start enabled.
  for (int k = 0; k < 8; ++k) b->SetValue(M::kAlphaZoneId, 0, 0, k);
  ShowEffect(e);
  EXPECT_TRUE(Enabled(e, 1213));
  EXPECT_TRUE(Enabled(e, 1208));
  // Button 1194 toggles entry index 2 from 0 to 1.
  ASSERT_TRUE(UserClickDlgItem(Dialog(e), 1194));  // alpha zone ID 3
  EXPECT_EQ(b->GetInt(M::kAlphaZoneId, 0, 2), 1);
  EXPECT_FALSE(Enabled(e, 1213));
  EXPECT_FALSE(Enabled(e, 1208));
  EXPECT_TRUE(Enabled(e, 1190)) << "alpha highlight stays";
  // A second click toggles the entry back and enables both controls again.
  ASSERT_TRUE(UserClickDlgItem(Dialog(e), 1194));
  EXPECT_TRUE(Enabled(e, 1213));
  EXPECT_TRUE(Enabled(e, 1208));
}

TEST_F(RendElemRolloutTest, AMaterialElementPresetCarriesTheSelectionAndTheRolloutFollows) {
  M* source = NewMtl();
  IParamBlock2* s = source->GetParamBlock(0);
  // Object selection, object 7, alpha stroke off and colour zone index 4 off all differ from a new
  // element.
  s->SetValue(M::kSelectType, 0, 1);
  s->SetValue(M::kObjId, 0, 7);
  s->SetValue(M::kAlphaStroke, 0, 0);
  s->SetValue(M::kColorZoneId, 0, 0, 4);
  ShowEffect(source);
  AddPreset(source, "object 7");
  ASSERT_NE(mtlElemPresetIni->FindSection("object 7", false), nullptr);

  M* target = NewMtl();
  IParamBlock2* t = target->GetParamBlock(0);
  // Filter is turned off on the target only, to show the preset leaves it as it was.
  t->SetValue(M::kFilterOn, 0, 0);
  ShowEffect(target);
  const int steps = Steps();
  ChoosePreset(target, "object 7");
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(t->GetInt(M::kSelectType, 0), 1);
  EXPECT_EQ(t->GetInt(M::kObjId, 0), 7);
  EXPECT_EQ(t->GetInt(M::kAlphaStroke, 0), 0);
  EXPECT_EQ(t->GetInt(M::kColorZoneId, 0, 4), 0);
  EXPECT_EQ(t->GetInt(M::kFilterOn, 0), 0);
  // The element name stays the new element's own, not the source's.
  EXPECT_STREQ(t->GetStr(M::kElementName, 0), "Korvo 3 Material");
  EXPECT_TRUE(Checked(target, IDC_MTLELEM_BY_OBJECT));
  EXPECT_TRUE(Enabled(target, 1182));
  EXPECT_FALSE(Enabled(target, 1180));
  // After the load, control 1213 shows unchecked.
  EXPECT_FALSE(Checked(target, 1213));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(t->GetInt(M::kSelectType, 0), 0);
  EXPECT_TRUE(Checked(target, IDC_MTLELEM_BY_MATERIAL));
}

TEST_F(RendElemRolloutTest, AnElementDeletedWhileItsRolloutIsOpenLeavesNothingDangling) {
  for (bool material : {false, true}) {
    SCOPED_TRACE(material ? "material element" : "line element");
    // Both kinds are cast to their common base so one body serves them.
    auto* doomed = material ? static_cast<BaseRenderElement*>(Make<M>(theKvo3MtlRendElemDesc))
                            : static_cast<BaseRenderElement*>(Make<L>(theKvo3LineRendElemDesc));
    // The holder keeps the element referenced while its rollout opens; resetting it below releases
    // the element.
    auto holder = std::make_unique<ReferenceHolder>();
    holder->SetSingle(doomed);
    ShowEffect(doomed);
    // The dialog handle is taken now, while the block that leads to it still exists.
    HWND dialog = doomed->GetParamBlock(0)->GetMap()->GetHWnd();
    // One preset in each store, to check later that nothing in the panel touched them.
    lineElemPresetIni->Write("kept", "outlineEnable", "0");
    mtlElemPresetIni->Write("kept", "selectType", "1");
    holder.reset();  // the element and its block are gone
    // Lets the panel handle the messages the deletion caused before any input arrives.
    PumpMessages();
    const int steps = Steps();
    // What a user may still do before the panel notices: nothing reaches the deleted element.
    UserClickDlgItem(dialog, IDC_MTLELEM_BY_OBJECT);
    UserClickDlgItem(dialog, IDC_LINEOUT_HIDDEN);
    UserType(GetDlgItem(dialog, IDC_PRESET_COMBO), "gone");
    UserClickDlgItem(dialog, IDC_PRESET_ADD);
    // The preset combo is looked up again because it may be gone.
    if (GetDlgItem(dialog, IDC_PRESET_COMBO)) ChoosePresetIn(dialog, "kept");
    PumpMessages();
    // No edit of anything was recorded, no preset was made of the gone element, the kept ones are as they were,
    // and the panel still serves a new element.
    EXPECT_EQ(Steps(), steps);
    for (MemIniHandler* store : {lineElemPresetIni.get(), mtlElemPresetIni.get()}) {
      EXPECT_EQ(store->FindSection("gone", false), nullptr);
      // Each store still holds only the "kept" section.
      EXPECT_EQ(store->GetSectionCount(), 1);
    }
    char value[8] = {};
    // Read returns 1 here and fills value with the stored text.
    EXPECT_EQ(lineElemPresetIni->Read("kept", "outlineEnable", value, sizeof value), 1);
    EXPECT_STREQ(value, "0");
    EXPECT_EQ(mtlElemPresetIni->Read("kept", "selectType", value, sizeof value), 1);
    EXPECT_STREQ(value, "1");
    effects.reset();
    // A new line element in the same panel still gets its rollout and its clicks.
    L* fresh = NewLine();
    ShowEffect(fresh);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Basic Parameters"}));
    ASSERT_TRUE(UserClickDlgItem(Dialog(fresh), IDC_LINEOUT_VISIBLE));
    EXPECT_EQ(fresh->GetParamBlock(0)->GetInt(L::kVisibleLineEnable, 0), 0);
    effects.reset();
  }
}

// ---- renders ----

nlohmann::json SceneDoc(const char* name) {
  // Every render scene is shrunk to 160 by 120 with one sample to keep the tests fast.
  std::ifstream in(fs::path(KORVO3_SOURCE_DIR) / "scenes" / name);
  nlohmann::json doc = nlohmann::json::parse(in);
  doc["render"]["width"] = 160;
  doc["render"]["height"] = 120;
  doc["render"]["samples"] = 1;
  return doc;
}

// Alpha as a float from 0 to 1, used as how much of a pixel lines cover.
float Coverage(const Bitmap& bm, int x, int y) { return Bitmap::ToAColor(bm.GetPixel(x, y)).a; }

TEST_F(RendElemRolloutTest, HiddenLinesSwitchedOffInTheRolloutLeaveTheElementsNextImage) {
  nlohmann::json doc = SceneDoc("lines-element.json");
  // Line size type 0 gives absolute line sizes.
  doc["effects"][0]["params"]["lineSizeType"] = 0;
  // Adds an element named "all_lines" with every default, so it starts with hidden lines on.
  doc["elements"].push_back({{"class", "Korvo3_LineRenderElement"}, {"params", {{"elementName", "all_lines"}}}});
  LoadScene(doc.dump());
  L* all = nullptr;
  Scene& scene = Core().GetScene();
  // Searches the scene objects for the line element of that name; if several match, the last one
  // wins.
  for (int i = 0; i < scene.NumObjects(); ++i) {
    auto* e = dynamic_cast<L*>(scene.GetObject(i));
    if (e && std::string(e->ElementName()) == "all_lines") all = e;
  }
  ASSERT_NE(all, nullptr);

  const outputtest::Rendered before = Render();
  ShowEffect(all);
  // The click turns hidden lines off for "all_lines" only.
  ASSERT_TRUE(UserClickDlgItem(Dialog(all), IDC_LINEOUT_HIDDEN));
  const outputtest::Rendered after = Render();
  outputtest::SaveRender(before.elements.at("all_lines"), "line-element-before.png");
  outputtest::SaveRender(after.elements.at("all_lines"), "line-element-after-hidden-off.png");

  // The scene's "visible_lines" element has hidden lines off from the start: the changed element now covers
  // exactly what it covers, and before the change it covered more.
  const Bitmap& visible = after.elements.at("visible_lines");
  const Bitmap& a = after.elements.at("all_lines");
  const Bitmap& b = before.elements.at("all_lines");
  int differ = 0, more = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      // Any alpha mismatch at all counts, so after the change the two images must cover exactly
      // the same pixels.
      differ += Coverage(a, x, y) != Coverage(visible, x, y);
      // A pixel counts only when the old alpha beats the new one by over 0.25: 1.0 against 0.5
      // counts, 0.6 against 0.4 does not.
      more += Coverage(b, x, y) > Coverage(a, x, y) + 0.25f;
    }
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(more, 30) << "the hidden lines were there before";
}

TEST_F(RendElemRolloutTest, AnObjectIdTypedIntoTheRolloutMovesTheMaterialElementToThatObject) {
  LoadScene(SceneDoc("toon-element.json").dump());
  M* e = SceneObject<M>();
  ASSERT_NE(e, nullptr);
  // Pixels the element holds, in the left and the right half of the picture.
  auto halves = [](const Bitmap& bm) {
    std::pair<int, int> lit{0, 0};
    for (int y = 0; y < bm.Height(); ++y) {
      for (int x = 0; x < bm.Width(); ++x) {
        const AColor c = Bitmap::ToAColor(bm.GetPixel(x, y));
        // A pixel is lit when its colour has any non-zero channel; alpha alone does not count.
        if (c.r + c.g + c.b <= 0.0f) continue;
        (x < bm.Width() / 2 ? lit.first : lit.second)++;
      }
    }
    return lit;
  };
  const outputtest::Rendered before = Render();
  ShowEffect(e);
  // Spinner 1183 is the object ID field; typing 1.0 stores 1 in the block.
  ASSERT_TRUE(UserSetSpinner(GetDlgItem(Dialog(e), 1183), 1.0f));
  EXPECT_EQ(e->GetParamBlock(0)->GetInt(M::kObjId, 0), 1);
  const outputtest::Rendered after = Render();
  outputtest::SaveRender(before.elements.at("right"), "material-element-before.png");
  outputtest::SaveRender(after.elements.at("right"), "material-element-after-object-1.png");
  const auto was = halves(before.elements.at("right"));
  const auto now = halves(after.elements.at("right"));
  // Before the change the element held only right-half pixels; after it, only left-half ones.
  EXPECT_EQ(was.first, 0);
  EXPECT_GT(was.second, 100);
  EXPECT_GT(now.first, 100);
  EXPECT_EQ(now.second, 0);
}

}  // namespace
