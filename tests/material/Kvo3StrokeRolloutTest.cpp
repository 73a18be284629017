// The stroke texture's rollouts in the material editor: the origin radio buttons and Z reduction spinners and when
// they are enabled, the blend-mode combo, presets that carry every block, both damp curves and the coordinates in
// one undo step, Make Default of the reduction and colour-range rollouts, re-targeting to another stroke, and a
// stroke deleted while its rollouts are open.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/ini/IniSerializers.h"
#include "core/ui/CurveClipboard.h"
#include "core/util/ReferenceHolder.h"
#include "core/util/SuspendScopes.h"
#include "host/app/HostPanels.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "host/sdk/ParamDlg.h"
#include "host/sdk/StdUVGen.h"
#include "host/win/ComboBox.h"
#include "host/win/UserInput.h"
#include "host/win/Windows.h"
#include "material/stroke/Kvo3StrokeDlgProcs.h"
#include "resources/resource.h"
#include "tests/core/TestEnvironment.h"
#include "tests/host/win/WinPictures.h"
#include "tests/material/StrokeFixture.h"

namespace {

using stroketest::StrokeIniGuard;
using K = Kvo3Stroke;

// Unchecked cast: it holds only while the stroke's generator really is a StdUVGen, so it is never
// called while Swatch has its FakeUVGen in that slot.
StdUVGen* Std(Kvo3Stroke* s) { return static_cast<StdUVGen*>(s->GetTheUVGen()); }

// Each case gets its own material editor under the host's main window, and the preset store is
// emptied at both ends so no case sees another's presets.
class Kvo3StrokeRolloutTest : public stroketest::StrokeFixture {
 protected:
  void SetUp() override {
    // The clipboard outlives cases: what an earlier one copied must not count as this one's objects.
    CopyToCurveClipboard(kClipboardEmpty, nullptr, nullptr);
    StrokeFixture::SetUp();
    strokePresetIni->Clear();
    // The editor is built last, once the base fixture and the emptied preset store are in place.
    editor = std::make_unique<MtlEditor>(*GetCOREInterface(), TestClassDirectory(), GetCOREInterface()->GetMAXHWnd());
  }
  void TearDown() override {
    // The editor goes first and its pending window messages are drained before the presets are
    // cleared and the base fixture is torn down.
    editor.reset();
    PumpMessages();
    strokePresetIni->Clear();
    StrokeFixture::TearDown();
  }

  void Show(Kvo3Stroke* s) {
    // ASSERT_TRUE in a void helper returns only from Show, so a failed open does not by itself
    // stop the calling case; the pump lets the rollouts finish building before a case reads their
    // windows.
    ASSERT_TRUE(editor->Open(s));
    PumpMessages();
  }
  // Scrolls the editor's column to the bottom, where the reduction and colour-range rollouts are, as a user must
  // before clicking there.
  void ScrollDown() {
    IRollupWindow* r = GetIRollup(editor->GetRollupWindow());
    ASSERT_NE(r, nullptr);
    // Scrolling by the whole content height puts the last rollouts in view whatever the panels'
    // sizes.
    r->SetScrollPos(r->GetContentHeight());
    // Every GetIRollup here is paired with ReleaseIRollup before messages are pumped.
    ReleaseIRollup(r);
    PumpMessages();
  }
  // A block's rollout window is the window of its first parameter map; the map is dereferenced
  // without a check, so these helpers are only for strokes shown in the editor.
  static HWND Dialog(Kvo3Stroke* s, BlockID b) { return s->GetParamBlock(b)->GetMap(0)->GetHWnd(); }
  static HWND Item(Kvo3Stroke* s, BlockID b, int id) { return GetDlgItem(Dialog(s, b), id); }
  static Kvo3StrokeBasicDlgProc* BasicProc(Kvo3Stroke* s) {
    // Null when the basic block's dialog proc is of some other type.
    return dynamic_cast<Kvo3StrokeBasicDlgProc*>(s->GetParamBlock(K::kBasicBlock)->GetMap(0)->GetUserDlgProc());
  }
  static int Origin(Kvo3Stroke* s) { return s->GetParamBlock(K::kCoordExtBlock)->GetInt(K::kOrigin, 0); }

  std::unique_ptr<MtlEditor> editor;
};

// The six titles are compared as one ordered list, so a missing, extra or reordered rollout fails;
// the coordinates dialog must exist while the editor is open and be cleared once it closes.
TEST_F(Kvo3StrokeRolloutTest, TheStrokeShowsTheCoordinatesRolloutAndItsFiveOwn) {
  Kvo3Stroke* s = NewStroke();
  Show(s);
  IRollupWindow* r = GetIRollup(editor->GetRollupWindow());
  ASSERT_NE(r, nullptr);
  std::vector<std::string> titles;
  for (int i = 0; i < r->GetNumPanels(); ++i) titles.push_back(r->GetPanelTitle(i));
  ReleaseIRollup(r);
  EXPECT_EQ(titles, (std::vector<std::string>{"Coordinates", "Coordinates Extension", "Stroke", "Size Reduction",
                                               "Alpha Reduction", "Color Range"}));
  EXPECT_NE(StrokeCoordinatesDialog(), nullptr);
  // The picture is written for inspection only; nothing asserts on its pixels.
  SavePicture(CaptureWindow(editor->Column().Window()), "stroke-rollouts.png");
  editor->Close();
  EXPECT_EQ(StrokeCoordinatesDialog(), nullptr) << "a closed rollout is nobody's coordinates dialog";
}

TEST_F(Kvo3StrokeRolloutTest, OriginButtonsAndZReductionAreEnabledBySlotAndOrigin) {
  Kvo3Stroke* s = NewStroke();
  Show(s);
  struct Case {
    int slot, origin;
    bool radios, zScale;
  };
  // The radios depend only on the slot being an environment slot, while the Z reduction controls
  // also need origin 1, so only the last row enables them.
  const Case cases[] = {
      {kMapSlotTexture, 0, false, false},
      {kMapSlotTexture, 1, false, false},
      {kMapSlotEnvironment, 0, true, false},
      {kMapSlotEnvironment, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " origin " << c.origin);
    // The order matters: each change alone must bring the rollout up to date.
    Std(s)->InitSlotType(c.slot);
    SetInt(s, K::kCoordExtBlock, K::kOrigin, c.origin);
    EXPECT_EQ(IsWindowEnabled(Item(s, K::kCoordExtBlock, IDC_STROKE_ORIGIN_SCREEN)) != 0, c.radios);
    EXPECT_EQ(IsWindowEnabled(Item(s, K::kCoordExtBlock, IDC_STROKE_ORIGIN_OBJECT)) != 0, c.radios);
    // IsDlgButtonChecked returns an unsigned code, hence 1u and 0u; for each origin exactly one of
    // the two radios is checked.
    EXPECT_EQ(IsDlgButtonChecked(Dialog(s, K::kCoordExtBlock), IDC_STROKE_ORIGIN_OBJECT), c.origin ? 1u : 0u);
    EXPECT_EQ(IsDlgButtonChecked(Dialog(s, K::kCoordExtBlock), IDC_STROKE_ORIGIN_SCREEN), c.origin ? 0u : 1u);
    // These four items follow the zScale column, so they are enabled only in the environment-slot,
    // origin-1 row.
    for (int id : {1017, 1018, 1020, 1021}) EXPECT_EQ(IsWindowEnabled(Item(s, K::kCoordExtBlock, id)) != 0, c.zScale) << id;
  }
  // Switching back to a texture slot disables them again.
  Std(s)->InitSlotType(kMapSlotTexture);
  // Origin is still 1 from the last row, so these show that the slot change alone disabled the
  // radios and the Z reduction items.
  EXPECT_FALSE(IsWindowEnabled(Item(s, K::kCoordExtBlock, IDC_STROKE_ORIGIN_OBJECT)));
  EXPECT_FALSE(IsWindowEnabled(Item(s, K::kCoordExtBlock, 1017)));
}

TEST_F(Kvo3StrokeRolloutTest, ClickingObjectCenterIsOneUndoStepAndUndoMovesTheButtonsBack) {
  Kvo3Stroke* s = NewStroke();  // a new stroke has an environment slot
  Show(s);
  // Steps are counted from here, so only the clicks below are measured.
  const int before = theHold.NumUndoSteps();
  ASSERT_TRUE(UserClickDlgItem(Dialog(s, K::kCoordExtBlock), IDC_STROKE_ORIGIN_OBJECT));
  // A new stroke starts at origin 0 with the screen radio checked, so this click changes the value
  // and, with the environment slot, enables the Z reduction items.
  EXPECT_EQ(Origin(s), 1);
  EXPECT_EQ(theHold.NumUndoSteps(), before + 1);
  EXPECT_TRUE(IsWindowEnabled(Item(s, K::kCoordExtBlock, 1017)));
  ASSERT_TRUE(UserClickDlgItem(Dialog(s, K::kCoordExtBlock), IDC_STROKE_ORIGIN_OBJECT));
  EXPECT_EQ(theHold.NumUndoSteps(), before + 1) << "the origin already set records nothing";

  // Undo must restore both the parameter and the rollout: the screen radio checked again and the Z
  // reduction items disabled.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(Origin(s), 0);
  EXPECT_EQ(IsDlgButtonChecked(Dialog(s, K::kCoordExtBlock), IDC_STROKE_ORIGIN_SCREEN), 1u);
  EXPECT_EQ(IsDlgButtonChecked(Dialog(s, K::kCoordExtBlock), IDC_STROKE_ORIGIN_OBJECT), 0u);
  EXPECT_FALSE(IsWindowEnabled(Item(s, K::kCoordExtBlock, 1017)));
}

TEST_F(Kvo3StrokeRolloutTest, TheBlendComboSetsTheModeUnderUndoAndFollowsTheBlock) {
  Kvo3Stroke* s = NewStroke();
  Show(s);
  HWND combo = Item(s, K::kBasicBlock, IDC_STROKE_BLEND);
  // Sixteen blend modes are listed, and the checks below take an item's index to be the block's
  // blend value.
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 16);
  const int before = theHold.NumUndoSteps();
  ASSERT_TRUE(UserChooseComboItem(combo, 5));
  EXPECT_EQ(s->GetParamBlock(K::kBasicBlock)->GetInt(K::kBlend, 0), 5);
  EXPECT_EQ(theHold.NumUndoSteps(), before + 1);
  ASSERT_TRUE(UserChooseComboItem(combo, 5));
  EXPECT_EQ(theHold.NumUndoSteps(), before + 1) << "the mode already set records nothing";
  SetInt(s, K::kBasicBlock, K::kBlend, 9);
  // A value written to the block without the rollout must still move the combo's selection, here
  // to index 9.
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 9);
}

// Every value a preset carries, set away from its default.
void Dress(Kvo3Stroke* s) {
  // The values span the extension, basic, both damp and colour-range blocks, both curves and the
  // generator, which are the parts SameStroke compares.
  IParamBlock2* ext = s->GetParamBlock(K::kCoordExtBlock);
  ext->SetValue(K::kRandomU, 0, 12.5f);
  ext->SetValue(K::kOrigin, 0, 1);
  ext->SetValue(K::kZScaleEnd, 0, 250.0f);
  IParamBlock2* basic = s->GetParamBlock(K::kBasicBlock);
  basic->SetValue(K::kColor, 0, Color(0.2f, 0.4f, 0.9f));
  basic->SetValue(K::kBlend, 0, 3);
  basic->SetValue(K::kWidth, 0, 2.5f);
  basic->SetValue(K::kLength, 0, 30.0f);
  basic->SetValue(K::kAngle, 0, 45.0f);
  basic->SetValue(K::kHSpace, 0, 4.0f);
  s->GetParamBlock(K::kDampSizeBlock)->SetValue(K::kDampEnable, 0, 1);
  s->GetParamBlock(K::kDampAlphaBlock)->SetValue(K::kDampRandom, 0, 40.0f);
  IParamBlock2* mod = s->GetParamBlock(K::kColorModBlock);
  mod->SetValue(K::kColorModType, 0, 1);
  mod->SetValue(K::kColorModG, 0, 60.0f);
  ICurve* size = s->SizeCurveCtl()->GetControlCurve(0);
  // The size curve gains a third point and its new middle point, index 1, is moved; the alpha
  // curve keeps two points and only its end, index 1, is lowered.
  size->SetNumPts(3);
  CurvePoint mid = size->GetPoint(0, 1);
  mid.p = Point2(0.5f, 0.8f);
  size->SetPoint(0, 1, &mid, FALSE, TRUE);
  ICurve* alpha = s->AlphaCurveCtl()->GetControlCurve(0);
  CurvePoint end = alpha->GetPoint(0, 1);
  end.p.y = 0.3f;
  alpha->SetPoint(0, 1, &end, FALSE, TRUE);
  // Offset and scale are set on the generator itself, so a preset must carry the coordinates as
  // well as the blocks.
  Std(s)->SetUOffs(0.25f, 0);
  Std(s)->SetVScl(3.0f, 0);
}

// Compares the five blocks at time 0 parameter by parameter, then the point positions of both
// curves, then U offset, V scale and mapping, and names the first difference found; tangents and
// flags of curve points are not compared.
testing::AssertionResult SameStroke(Kvo3Stroke* a, Kvo3Stroke* b) {
  for (int id = 0; id < 5; ++id) {
    IParamBlock2* pa = a->GetParamBlock(id);
    IParamBlock2* pb = b->GetParamBlock(id);
    for (int i = 0; i < pa->NumParams(); ++i) {
      const ParamID p = pa->IndextoID(i);
      const ParamDef& d = *pa->GetDesc()->GetParamDef(p);
      // Maps are skipped, so a preset need not carry the map slot.
      if (d.type == TYPE_TEXMAP) continue;
      // Every type other than colour and float is read as an int, which covers the combo and radio
      // values.
      const bool same = d.type == TYPE_RGBA ? pa->GetColor(p, 0) == pb->GetColor(p, 0)
                        : d.type == TYPE_FLOAT ? pa->GetFloat(p, 0) == pb->GetFloat(p, 0)
                                               : pa->GetInt(p, 0) == pb->GetInt(p, 0);
      if (!same) return testing::AssertionFailure() << "block " << id << " parameter " << d.intName.data();
    }
  }
  // c 0 is the size curve and c 1 the alpha curve; point counts are compared before any point so
  // the index stays in range for both.
  for (int c = 0; c < 2; ++c) {
    ICurveCtl* ca = c ? a->AlphaCurveCtl() : a->SizeCurveCtl();
    ICurveCtl* cb = c ? b->AlphaCurveCtl() : b->SizeCurveCtl();
    const auto& pa = ca->GetControlCurve(0)->Points();
    const auto& pb = cb->GetControlCurve(0)->Points();
    if (pa.size() != pb.size()) return testing::AssertionFailure() << "curve " << c << " points";
    for (std::size_t i = 0; i < pa.size(); ++i) {
      if (!(pa[i].p == pb[i].p)) return testing::AssertionFailure() << "curve " << c << " point " << i;
    }
  }
  if (Std(a)->GetUOffs(0) != Std(b)->GetUOffs(0) || Std(a)->GetVScl(0) != Std(b)->GetVScl(0) ||
      Std(a)->GetCoordMapping() != Std(b)->GetCoordMapping())
    return testing::AssertionFailure() << "coordinates";
  return testing::AssertionSuccess();
}

// The texture as a picture: 96 x 96 samples over 100 units of stroke space.
PixelImage Swatch(Kvo3Stroke* s) {
  // The FakeUVGen's u and v are set directly per pixel below; it is handed to the stroke by
  // reference and not deleted here.
  auto* uv = new stroketest::FakeUVGen;
  // Undo recording is suspended for the whole function, so the two swaps and the update add
  // nothing a later Undo could take back, and the preset test undoes right after a swatch.
  HoldSuspendedScope quiet;
  ReferenceTarget* old = s->GetTheUVGen();
  ReferenceHolder hold;  // keeps the stroke's own generator while the fake stands in for it
  hold.SetSingle(old);
  s->ReplaceReference(K::kUVGenRef, uv);
  Interval valid = FOREVER;
  // Updated under the FakeUVGen so the cached settings are current before sampling.
  s->Update(0, valid);
  PixelImage img(96, 96);
  shadetest::TestShadeContext sc;
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 96; ++x) {
      // Each pixel steps u by 1/480; rows run down in v, so the top row has the highest v, from
      // 0.6 down to 0.6 - 95/480.
      uv->u = 0.4f + x / 480.0f;
      uv->v = 0.6f - y / 480.0f;
      const AColor c = s->EvalColor(sc);  // premultiplied over white
      // Adding 1 - a composites a premultiplied channel over white, clamped to 0..255 and
      // truncated: r 0.25 with a 0.5 gives (0.25 + 0.5) x 255 = 191.25, stored as 191.
      auto ch = [&](float v) { return static_cast<int>(std::clamp((v + (1.0f - c.a)) * 255.0f, 0.0f, 255.0f)); };
      img.pixels[static_cast<std::size_t>(y * 96 + x)] = PixelFromColorRef(RGB(ch(c.r), ch(c.g), ch(c.b)));
    }
  }
  // The holder lives until the function returns, so the original generator survives while the
  // FakeUVGen holds its slot and is put back here.
  s->ReplaceReference(K::kUVGenRef, old);
  return img;
}

TEST_F(Kvo3StrokeRolloutTest, APresetCarriesEveryBlockBothCurvesAndTheCoordinatesInOneUndoStep) {
  Kvo3Stroke* source = NewStroke();
  Dress(source);
  Show(source);
  // Saved as the user does: a name in the combo's field, then Add.
  ASSERT_TRUE(UserType(Item(source, K::kBasicBlock, IDC_PRESET_COMBO), "hatch"));
  ASSERT_TRUE(UserClickDlgItem(Dialog(source, K::kBasicBlock), IDC_PRESET_ADD));
  // The Add click wrote a section named after the typed text.
  ASSERT_NE(strokePresetIni->FindSection("hatch", false), nullptr);

  Kvo3Stroke* target = NewStroke();
  // Asserting that the two differ first makes the equality after the load meaningful.
  ASSERT_FALSE(SameStroke(source, target));
  // The before picture is taken while the target still has its defaults and is not yet shown.
  const PixelImage before = Swatch(target);
  Show(target);
  const int steps = theHold.NumUndoSteps();
  // The preset is loaded through the basic rollout's proc, not by a click, and must record exactly
  // one undo step for all blocks, curves and coordinates together.
  BasicProc(target)->LoadPreset("hatch");
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
  EXPECT_TRUE(SameStroke(source, target));
  // The open rollouts show what was loaded.
  EXPECT_EQ(SendMessageA(Item(target, K::kBasicBlock, IDC_STROKE_BLEND), CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(IsDlgButtonChecked(Dialog(target, K::kCoordExtBlock), IDC_STROKE_ORIGIN_OBJECT), 1u);
  // Dress switched size damping on, and the curve control reports active once that value is
  // loaded.
  EXPECT_TRUE(target->SizeCurveCtl()->IsActive()) << "size reduction was switched on by the preset";

  const PixelImage after = Swatch(target);
  SavePicture(before, "stroke-before-preset.png");
  SavePicture(after, "stroke-after-preset.png");
  // Only a difference is required, not particular pixels.
  EXPECT_NE(before.pixels, after.pixels);

  ASSERT_TRUE(theHold.Undo());
  Kvo3Stroke* fresh = NewStroke();
  // The target after one undo is compared with a brand-new stroke, so every loaded value must be
  // back at its default.
  EXPECT_TRUE(SameStroke(fresh, target)) << "one undo takes the whole preset back";
}

TEST_F(Kvo3StrokeRolloutTest, APresetMissingKeysChangesOnlyWhatItHolds) {
  Kvo3Stroke* s = NewStroke();
  Show(s);
  // The section is written straight into the store and holds one key only.
  strokePresetIni->Write("thin", "strokeWidth", "1.5");
  SetBasic(s, K::kAngle, 30.0f);
  BasicProc(s)->LoadPreset("thin");
  EXPECT_FLOAT_EQ(s->GetParamBlock(K::kBasicBlock)->GetFloat(K::kWidth, 0), 1.5f);
  // Angle was set before the load and must survive, because the preset has no angle key.
  EXPECT_FLOAT_EQ(s->GetParamBlock(K::kBasicBlock)->GetFloat(K::kAngle, 0), 30.0f);
}

// Keeps the stroke descriptors' defaults and puts them back, so a case that makes defaults leaves none behind.
class DefaultsGuard {
 public:
  DefaultsGuard() {
    for (int b = 0; b < 5; ++b) {
      ParamBlockDesc2* d = theKvo3StrokeBlockDescs[b].get();
      // Only each definition's def value is saved, by index, for all five blocks; the descriptors
      // must keep the same parameter count and order until PutBack.
      for (int i = 0; i < d->Count(); ++i) saved_[b].push_back(d->GetParamDefByIndex(i)->def);
    }
  }
  ~DefaultsGuard() { PutBack(); }
  // As the library finds them when it starts again: compiled defaults, then the defaults file.
  void Restart() {
    PutBack();
    // Putting the compiled values back first means only what the defaults file holds can bring the
    // made defaults back.
    LoadStrokeIniDefaults();
  }

 private:
  void PutBack() {
    for (int b = 0; b < 5; ++b) {
      ParamBlockDesc2* d = theKvo3StrokeBlockDescs[b].get();
      for (int i = 0; i < d->Count(); ++i) d->GetParamDefByIndex(i)->def = saved_[b][static_cast<std::size_t>(i)];
    }
  }
  std::vector<PB2Value> saved_[5];
};

TEST_F(Kvo3StrokeRolloutTest, MakeDefaultChangesNewStrokesOnlyAndSurvivesARestart) {
  StrokeIniGuard file;
  DefaultsGuard defaults;
  Kvo3Stroke* s = NewStroke();
  // Made before Make Default, so it must keep the old values.
  Kvo3Stroke* existing = NewStroke();
  Show(s);
  Set(s, K::kDampSizeBlock, K::kDampRandom, 35.0f);
  SetInt(s, K::kDampSizeBlock, K::kDampEnable, 1);
  ICurve* curve = s->SizeCurveCtl()->GetControlCurve(0);
  CurvePoint end = curve->GetPoint(0, 1);
  end.p.y = 0.6f;
  // The size curve's end point moves from y 0 to 0.6, while the alpha curve's end is expected to
  // stay at 0.
  curve->SetPoint(0, 1, &end, FALSE, TRUE);
  Set(s, K::kColorModBlock, K::kColorModR, 20.0f);
  SetInt(s, K::kColorModBlock, K::kColorModType, 1);
  // Make Default sits on the bottom rollouts, which must be scrolled into view before a click
  // reaches them.
  ScrollDown();
  ASSERT_TRUE(UserClickDlgItem(Dialog(s, K::kDampSizeBlock), IDC_MAKE_DEFAULT));
  // Only the damp size and colour range rollouts get Make Default; damp alpha is left alone.
  ASSERT_TRUE(UserClickDlgItem(Dialog(s, K::kColorModBlock), IDC_MAKE_DEFAULT));

  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    // Each check makes a new stroke, since only strokes made after Make Default take the new
    // defaults.
    Kvo3Stroke* made = NewStroke();
    EXPECT_FLOAT_EQ(made->GetParamBlock(K::kDampSizeBlock)->GetFloat(K::kDampRandom, 0), 35.0f);
    EXPECT_EQ(made->GetParamBlock(K::kDampSizeBlock)->GetInt(K::kDampEnable, 0), 1);
    EXPECT_FLOAT_EQ(made->SizeCurveCtl()->GetControlCurve(0)->GetPoint(0, 1).p.y, 0.6f);
    EXPECT_FLOAT_EQ(made->AlphaCurveCtl()->GetControlCurve(0)->GetPoint(0, 1).p.y, 0.0f) << "alpha untouched";
    EXPECT_FLOAT_EQ(made->GetParamBlock(K::kColorModBlock)->GetFloat(K::kColorModR, 0), 20.0f);
    EXPECT_EQ(made->GetParamBlock(K::kColorModBlock)->GetInt(K::kColorModType, 0), 1);
  };
  check("same session");
  EXPECT_FLOAT_EQ(existing->GetParamBlock(K::kDampSizeBlock)->GetFloat(K::kDampRandom, 0), 0.0f);
  EXPECT_EQ(existing->GetParamBlock(K::kColorModBlock)->GetInt(K::kColorModType, 0), 0);
  EXPECT_FLOAT_EQ(existing->SizeCurveCtl()->GetControlCurve(0)->GetPoint(0, 1).p.y, 0.0f);
  // Restart wipes the in-memory defaults and reloads the file, so the second check passes only if
  // Make Default wrote the values to the defaults file.
  defaults.Restart();
  check("after a restart");
}

TEST_F(Kvo3StrokeRolloutTest, AnotherStrokeInTheSameRolloutsMovesTheCoordinatesToItsGenerator) {
  Kvo3Stroke* a = NewStroke();
  Kvo3Stroke* b = NewStroke();
  Std(b)->InitSlotType(kMapSlotTexture);
  Show(a);
  // The open rollouts are re-targeted from a to b without closing the editor.
  editor->Dialog()->SetThing(b);
  ASSERT_NE(StrokeCoordinatesDialog(), nullptr);
  // The coordinates dialog now edits b's own generator, and b's texture slot, set before showing,
  // disables the origin radios.
  EXPECT_EQ(StrokeCoordinatesDialog()->GetThing(), b->GetTheUVGen());
  EXPECT_FALSE(IsWindowEnabled(Item(b, K::kCoordExtBlock, IDC_STROKE_ORIGIN_OBJECT))) << "b's slot is a texture slot";
}

TEST_F(Kvo3StrokeRolloutTest, AStrokeDeletedWhileItsRolloutsAreOpenLeavesNothingDangling) {
  // What the user copied from another stroke before.
  Kvo3Stroke* source = NewStroke();
  // The clipboard is filled from a live stroke first, so a Copy that reached the dead rollout
  // would show up as a changed clipboard.
  CopyToCurveClipboard(kClipboardStrokeDampSize, source->GetParamBlock(K::kDampSizeBlock), nullptr);
  // Created directly and held by this holder, whose reset below is what deletes the stroke.
  auto* doomed = static_cast<Kvo3Stroke*>(static_cast<ReferenceTarget*>(theKvo3StrokeDesc->Create(FALSE)));
  auto holder = std::make_unique<ReferenceHolder>();
  holder->SetSingle(doomed);
  Show(doomed);
  // The window handles are taken while the stroke is alive, because Dialog reaches them through
  // the stroke's blocks.
  HWND ext = Dialog(doomed, K::kCoordExtBlock);
  HWND basic = Dialog(doomed, K::kBasicBlock);
  HWND damp = Dialog(doomed, K::kDampSizeBlock);
  HWND mod = Dialog(doomed, K::kColorModBlock);
  ScrollDown();
  holder.reset();  // the stroke, its blocks, generator and curves are gone
  PumpMessages();

  // What a user may still do before the editor notices: nothing reaches the deleted stroke.
  UserClickDlgItem(ext, IDC_STROKE_ORIGIN_OBJECT);
  UserChooseComboItem(GetDlgItem(basic, IDC_STROKE_BLEND), 2);
  UserClickDlgItem(damp, IDC_MAKE_DEFAULT);
  UserClickDlgItem(damp, IDC_COPY);
  UserClickDlgItem(mod, IDC_COLOR_RANGE_HSV);
  GetCOREInterface()->SetTime(GetCOREInterface()->GetTime() + 160);
  // The coordinates dialog is reloaded only if one is still reported; after the deletion there may
  // be none.
  if (ParamDlg* coords = StrokeCoordinatesDialog()) coords->ReloadDialog();
  PumpMessages();
  EXPECT_EQ(GetCurveClipboardType(), kClipboardStrokeDampSize);
  EXPECT_NE(Keep(CloneClipboardItem(0)), nullptr) << "Copy on the dead rollout emptied the clipboard";

  // Another stroke's preset load afterwards reloads only a live coordinates dialog.
  Kvo3Stroke* next = NewStroke();
  Show(next);
  // The store was emptied in SetUp, so this loads a name that holds no section.
  BasicProc(next)->LoadPreset("none");
  editor->Close();
  EXPECT_EQ(StrokeCoordinatesDialog(), nullptr);
  Kvo3Stroke* other = NewStroke();
  // A stroke without open rollouts must refuse a dialog thing.
  EXPECT_FALSE(other->SetDlgThing(nullptr));
  // The clipboard is emptied so the source's block does not stay in it past this case.
  CopyToCurveClipboard(kClipboardEmpty, nullptr, nullptr);
}

}  // namespace
