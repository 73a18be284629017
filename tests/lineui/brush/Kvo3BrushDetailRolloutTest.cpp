// The six brush-detail rollouts driven through their controls: the enabled states by tip type, stroke style and the
// distortion switch; the radio groups under undo; Copy and Paste by clipboard type (the curve-only pastes from the
// other reductions and the stroke texture's included); Make Default for new details, also after a restart; the
// presets (a stroke preset's keys, one undo step, a rendered stroke before and after); the colour range showing the
// brush's colour; and a picture of each rollout.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "core/ini/IniSerializers.h"
#include "host/sdk/CheckerMap.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/ICurveCtl.h"
#include "host/win/ComboBox.h"
#include "host/win/Paint.h"
#include "host/win/Timer.h"
#include "material/stroke/Kvo3Stroke.h"
#include "tests/host/win/WinPictures.h"
#include "tests/lineui/brush/BrushRolloutFixture.h"

namespace brushrollouttest {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Texmap* NewChecker() {
  return static_cast<Texmap*>(GetCOREInterface()->CreateInstance(TEXMAP_CLASS_ID, CHECKER_MAP_CLASS_ID));
}

// Lets the previews' refresh timers run, so the panes show what the values say.
void SettlePreviews() {
  PumpMessages();  // the rollouts' own updates restart the timers
  AdvanceTimerClock(BrushPreviewDlgProc::kIdleDelay + 10);
  PumpMessages();
}

// Each case picks a tip type through the combo as a user would and expects exactly one undo step.
// The combo's row index equals the stored type value, which is why CB_GETCURSEL is compared with
// the D::kTip constants directly.
TEST_F(BrushRolloutTest, TheTipTypeEnablesTheBasicControlsAndTheStrokeTypeButtons) {
  Kvo3BrushDetail* d = NewDetail();
  OpenDetail(d);
  HWND basic = DetailDialog(d, D::kBasicBlock);
  HWND stroke = DetailDialog(d, D::kStrokeBlock);
  HWND combo = GetDlgItem(basic, IDC_BRUSHDETAIL_TYPE);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), D::kTipSimple) << "a new detail's tip is Simple";
  // Three groups by which types enable them: dotGrid only for Multiple, shape for Normal and
  // Multiple, always for every type.
  const ParamID dotGrid[] = {D::kSize, D::kSizeRnd, D::kAnti, D::kHSpace, D::kHSpaceRnd, D::kVSpace, D::kVSpaceRnd};
  const ParamID shape[] = {D::kGroove, D::kGrooveNum, D::kDampStart, D::kDampEnd, D::kMapOpacity, D::kMapEnable};
  const ParamID always[] = {D::kStretch, D::kStretchRnd, D::kAngle, D::kAngleRnd};
  struct Case {
    int type;
    bool dotGrid, shape, strokeTypes;
  };
  const Case cases[] = {
      {D::kTipNormal, false, true, true},
      {D::kTipMultiple, true, true, true},
      {D::kTipSimple, false, false, false},
  };
  // The cases run Normal, Multiple, Simple in that order, so the combo ends on Simple. The undo
  // below therefore lands on Multiple.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const int before = Steps();
    // A wrong row or a failed selection stops this case, since the checks after it would read
    // stale states.
    ASSERT_TRUE(UserChooseComboItem(combo, c.type));
    EXPECT_EQ(d->GetParamBlock(D::kBasicBlock)->GetInt(D::kType, 0), c.type);
    EXPECT_EQ(Steps(), before + 1);
    for (ParamID id : dotGrid) EXPECT_EQ(ParamEnabled(d, D::kBasicBlock, id), c.dotGrid) << id;
    for (ParamID id : shape) EXPECT_EQ(ParamEnabled(d, D::kBasicBlock, id), c.shape) << id;
    for (ParamID id : always) EXPECT_TRUE(ParamEnabled(d, D::kBasicBlock, id)) << id;
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(basic, IDC_BRUSHDETAIL_MAP)) != 0, c.shape);
    for (int id : {IDC_BRUSHDETAIL_TYPE_NORMAL, IDC_BRUSHDETAIL_TYPE_RAKE, IDC_BRUSHDETAIL_TYPE_RANDOM})
      EXPECT_EQ(IsWindowEnabled(GetDlgItem(stroke, id)) != 0, c.strokeTypes) << id;
  }
  // The combo already shows Simple here, so neither this choice nor the one at 80 records a step.
  // The last recorded step stays the loop's Multiple to Simple.
  ASSERT_TRUE(UserChooseComboItem(combo, D::kTipSimple));
  const int before = Steps();
  ASSERT_TRUE(UserChooseComboItem(combo, D::kTipSimple));
  EXPECT_EQ(Steps(), before) << "the type already set records nothing";
  // Undo goes back to Multiple: combo and enabled states follow.
  ASSERT_TRUE(theHold.Undo());
  // The undo reverses the loop's last step, Multiple to Simple. The combo and the dot-grid
  // controls must follow the restored value without any user action.
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), D::kTipMultiple);
  EXPECT_TRUE(ParamEnabled(d, D::kBasicBlock, D::kHSpace));
  // The type 3 the combo does not offer shapes and enables as Normal; the combo shows no row.
  d->GetParamBlock(D::kBasicBlock)->SetValue(D::kType, 0, 3);
  // A value with no row leaves the combo with no selection, so CB_GETCURSEL gives CB_ERR.
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_FALSE(ParamEnabled(d, D::kBasicBlock, D::kHSpace));
  EXPECT_TRUE(ParamEnabled(d, D::kBasicBlock, D::kGroove));
}

TEST_F(BrushRolloutTest, TheStrokeRadiosSetTheirParametersAndTheStyleEnablesLengthAndSpacing) {
  Kvo3BrushDetail* d = NewDetail();
  d->GetParamBlock(D::kBasicBlock)->SetValue(D::kType, 0, D::kTipNormal);  // a Simple tip has no stroke types
  OpenDetail(d);
  HWND stroke = DetailDialog(d, D::kStrokeBlock);
  // The stroke rollout is scrolled into the column's view before its buttons are clicked.
  ScrollTo(stroke);
  IParamBlock2* pb = d->GetParamBlock(D::kStrokeBlock);
  // The dash controls are disabled only for style 0 (Full). They are on for Dashed (1) at 125 and
  // for the unlisted style 2 at 137.
  const ParamID dash[] = {D::kStrokeLength, D::kStrokeLengthRnd, D::kStrokeSpacing, D::kStrokeSpaceingRnd};
  for (ParamID id : dash) EXPECT_FALSE(ParamEnabled(d, D::kStrokeBlock, id)) << "Full: " << id;
  EXPECT_TRUE(ParamEnabled(d, D::kStrokeBlock, D::kStrokeOvershoot));
  // A new detail's loop direction is 1, and the left radio stands for 1. Clicking the right radio
  // below stores 0.
  EXPECT_EQ(IsDlgButtonChecked(stroke, IDC_BRUSHDETAIL_LOOP_LEFT), 1u) << "loop direction 1 by default";

  struct Case {
    int button;
    ParamID id;
    int value;
  };
  // Dashed comes first so the dash controls are on by the check at 125. The type radios run Rake
  // then Random, leaving type 2 for the outside change at 128 to reset.
  const Case cases[] = {
      {IDC_BRUSHDETAIL_STYLE_DASHED, D::kStrokeStyle, 1},
      {IDC_BRUSHDETAIL_TYPE_RAKE, D::kStrokeType, 1},
      {IDC_BRUSHDETAIL_TYPE_RANDOM, D::kStrokeType, 2},
      {IDC_BRUSHDETAIL_LOOP_RIGHT, D::kStrokeLoopDirection, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    const int before = Steps();
    // The first click must store the radio's value and add one step. The second click on the same
    // radio must add none.
    ASSERT_TRUE(UserClickDlgItem(stroke, c.button));
    EXPECT_EQ(pb->GetInt(c.id, 0), c.value);
    EXPECT_EQ(Steps(), before + 1);
    ASSERT_TRUE(UserClickDlgItem(stroke, c.button));
    EXPECT_EQ(Steps(), before + 1) << "a radio already on records nothing";
  }
  for (ParamID id : dash) EXPECT_TRUE(ParamEnabled(d, D::kStrokeBlock, id)) << "Dashed: " << id;
  // A change from elsewhere moves the radios; undo of the style disables the lengths again.
  pb->SetValue(D::kStrokeType, 0, 0);
  // The direct SetValue above, made outside any dialog, must move the type radios from Random back
  // to Normal.
  EXPECT_EQ(IsDlgButtonChecked(stroke, IDC_BRUSHDETAIL_TYPE_NORMAL), 1u);
  EXPECT_EQ(IsDlgButtonChecked(stroke, IDC_BRUSHDETAIL_TYPE_RANDOM), 0u);
  while (pb->GetInt(D::kStrokeStyle, 0) == 1) ASSERT_TRUE(theHold.Undo());
  // The undo loop above reverses the later clicks first, the loop direction and the two type
  // radios, until the Dashed click itself is undone. The Full radio then comes back on.
  EXPECT_EQ(IsDlgButtonChecked(stroke, IDC_BRUSHDETAIL_STYLE_FULL), 1u);
  EXPECT_FALSE(ParamEnabled(d, D::kStrokeBlock, D::kStrokeLength));
  // The style 2 no button offers: no button on, lengths editable.
  pb->SetValue(D::kStrokeStyle, 0, 2);
  EXPECT_EQ(IsDlgButtonChecked(stroke, IDC_BRUSHDETAIL_STYLE_FULL), 0u);
  EXPECT_EQ(IsDlgButtonChecked(stroke, IDC_BRUSHDETAIL_STYLE_DASHED), 0u);
  EXPECT_TRUE(ParamEnabled(d, D::kStrokeBlock, D::kStrokeLength));
}

TEST_F(BrushRolloutTest, TheDistortionSwitchEnablesEveryOtherDistortionControl) {
  Kvo3BrushDetail* d = NewDetail();
  OpenDetail(d);
  HWND noise = DetailDialog(d, D::kNoiseBlock);
  ScrollTo(noise);
  const ParamID others[] = {D::kNoiseMapOpacity, D::kNoiseMapEnable,    D::kNoiseAmp,   D::kNoiseAmpRandom,
                            D::kNoisePeriod,     D::kNoisePeriodRandom, D::kNoisePhase, D::kNoisePhaseRandom};
  // The sequence is off, on, off. It checks the starting state, switching on, and switching back
  // off with the same control.
  for (bool on : {false, true, false}) {
    SCOPED_TRACE(on);
    // Click only when the stored switch differs from the wanted state. The first pass clicks only
    // if a new detail starts with distortion on.
    if ((d->GetParamBlock(D::kNoiseBlock)->GetInt(D::kNoiseEnable, 0) != 0) != on) {
      ASSERT_TRUE(UserClickDlgItem(noise, 1102));
    }
    EXPECT_EQ(d->GetParamBlock(D::kNoiseBlock)->GetInt(D::kNoiseEnable, 0), on ? 1 : 0);
    // The switch itself stays enabled in both states. Otherwise it could not be turned back on.
    EXPECT_TRUE(ParamEnabled(d, D::kNoiseBlock, D::kNoiseEnable));
    for (ParamID id : others) EXPECT_EQ(ParamEnabled(d, D::kNoiseBlock, id), on) << id;
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(noise, IDC_BRUSHDETAIL_NOISE_MAP)) != 0, on);
  }
}

TEST_F(BrushRolloutTest, PasteTakesOnlyItsOwnTypeAndACurveFromTheOtherReductions) {
  Kvo3BrushDetail* src = NewDetail();
  // The two checker maps give src's map references something a paste can clone. Clipboard type 1
  // carries sub-texmap 0 and type 3 the distortion map.
  src->SetSubTexmap(0, NewChecker());
  src->SetSubTexmap(1, NewChecker());
  Kvo3BrushDetail* dst = NewDetail();
  OpenDetail(src);
  OpenDetail(dst);
  // The stroke material supplies clipboard types 6 and 7, copied from its own size and alpha
  // reduction blocks and curves. The detail rollouts have no Copy button for these.
  auto* stroke = Keep(static_cast<Kvo3Stroke*>(static_cast<ReferenceTarget*>(theKvo3StrokeDesc->Create(FALSE))));

  // The colour range block is left out, so every paste below targets one of these five rollouts.
  const BlockID rollouts[] = {D::kBasicBlock, D::kStrokeBlock, D::kNoiseBlock, D::kDampSizeBlock, D::kDampAlphaBlock};
  // The references of dst a paste of clipboard type `type` into rollout r replaces.
  auto expected = [](int type, BlockID r) {
    // Example: type 4 into the size reduction rollout (r == 3) gives {3, kSizeCurveRef}. Type 4
    // into the alpha one gives only {kAlphaCurveRef}, the curve without the block. Types 6 and 7
    // give a curve into either reduction rollout. Types 1 to 3 give nothing outside their own
    // rollout.
    std::set<int> refs;
    if (type == r + 1) refs.insert(r);
    if (type == 1 && r == D::kBasicBlock) refs.insert(D::kMapRef);
    if (type == 3 && r == D::kNoiseBlock) refs.insert(D::kNoiseMapRef);
    const bool curveType = type >= 4 && type <= 7;
    if (curveType && r == D::kDampSizeBlock) refs.insert(D::kSizeCurveRef);
    if (curveType && r == D::kDampAlphaBlock) refs.insert(D::kAlphaCurveRef);
    return refs;
  };
  for (int type = 1; type <= 7; ++type) {
    // Types 1 to 5 come from the Copy button of rollout type - 1. This relies on the block IDs
    // running 0 to 4 in clipboard-type order.
    if (type <= 5) {
      HWND from = DetailDialog(src, static_cast<BlockID>(type - 1));
      ScrollTo(from);
      ASSERT_TRUE(UserClickDlgItem(from, IDC_COPY));
    } else {
      // kClipboardStrokeDampSize picks the stroke's size reduction block and curve; the other type
      // picks the alpha ones.
      const bool size = type == kClipboardStrokeDampSize;
      CopyToCurveClipboard(type,
                           stroke->GetParamBlockByID(size ? Kvo3Stroke::kDampSizeBlock : Kvo3Stroke::kDampAlphaBlock),
                           stroke->GetReference(size ? Kvo3Stroke::kSizeCurveRef : Kvo3Stroke::kAlphaCurveRef));
    }
    // Each paste below depends on this clipboard type, so a wrong type ends the test here.
    ASSERT_EQ(GetCurveClipboardType(), type);
    for (BlockID r : rollouts) {
      SCOPED_TRACE(testing::Message() << "clipboard type " << type << " into rollout " << r);
      // dst's references are taken before each paste. Comparing pointers afterwards shows exactly
      // which ones the paste replaced.
      ReferenceTarget* before[D::kNumRefs];
      for (int i = 0; i < D::kNumRefs; ++i) before[i] = dst->GetReference(i);
      const int steps = Steps();
      HWND to = DetailDialog(dst, r);
      ScrollTo(to);
      ASSERT_TRUE(UserClickDlgItem(to, IDC_PASTE));
      std::set<int> changed;
      for (int i = 0; i < D::kNumRefs; ++i) {
        if (dst->GetReference(i) != before[i]) changed.insert(i);
      }
      const std::set<int> want = expected(type, r);
      EXPECT_EQ(changed, want);
      // A paste the rollout refuses must leave no undo step. Any accepted paste makes exactly one,
      // however many references it replaces.
      EXPECT_EQ(Steps(), steps + (want.empty() ? 0 : 1));
      // Pointer inequality with src shows the pasted block or map was cloned, not shared.
      for (int i : changed) EXPECT_NE(dst->GetReference(i), src->GetReference(i)) << "a paste is a clone";
    }
  }
  // What a paste brought is the source's: a pasted distortion block holds its values.
  src->GetParamBlock(D::kNoiseBlock)->SetValue(D::kNoiseAmp, 0, 42.0f);
  // The amplitude of 42 is set just before the copy, so the pasted block can only have it if it
  // holds src's values at copy time.
  ScrollTo(DetailDialog(src, D::kNoiseBlock));
  ASSERT_TRUE(UserClickDlgItem(DetailDialog(src, D::kNoiseBlock), IDC_COPY));
  ScrollTo(DetailDialog(dst, D::kNoiseBlock));
  ASSERT_TRUE(UserClickDlgItem(DetailDialog(dst, D::kNoiseBlock), IDC_PASTE));
  EXPECT_FLOAT_EQ(dst->GetParamBlock(D::kNoiseBlock)->GetFloat(D::kNoiseAmp, 0), 42.0f);
  ASSERT_TRUE(theHold.Undo());
  // Undo puts back dst's distortion block from before this paste. It holds the amplitude of 5 from
  // earlier.
  EXPECT_FLOAT_EQ(dst->GetParamBlock(D::kNoiseBlock)->GetFloat(D::kNoiseAmp, 0), 5.0f);
}

TEST_F(BrushRolloutTest, MakeDefaultWritesItsSectionsAndNewDetailsStartFromThemAlsoAfterARestart) {
  // The guard's Restart at 279 gives the second round of checks.
  DetailDefaultsGuard defaults;
  Kvo3BrushDetail* d = NewDetail();
  Kvo3BrushDetail* existing = NewDetail();
  struct Case {
    BlockID block;
    ParamID id;
    float value;
    // One or two INI section headers each rollout's Make Default must write; nullptr marks an
    // unused slot.
    const char* sections[2];
  };
  const Case cases[] = {
      {D::kBasicBlock, D::kAngle, 33.0f, {"[BrushDetailBasic]", nullptr}},
      {D::kStrokeBlock, D::kStrokeLength, 44.0f, {"[BrushDetailStroke]", nullptr}},
      {D::kNoiseBlock, D::kNoiseAmp, 55.0f, {"[BrushDetailNoise]", nullptr}},
      {D::kDampSizeBlock, D::kDampEnable, 1.0f, {"[BrushDetailDampSize]", "[BrushDetailDampSizeCurve]"}},
      {D::kDampAlphaBlock, D::kDampEnable, 1.0f, {"[BrushDetailDampAlpha]", "[BrushDetailDampAlphaCureve]"}},
      {D::kColorModBlock, D::kColorModG, 66.0f, {"[BrushDetailColorRange]", nullptr}},
  };
  // Reads float parameters directly and widens int switches to float, so one table of float values
  // covers both kinds.
  auto read = [](Kvo3BrushDetail* x, const Case& c) {
    IParamBlock2* pb = x->GetParamBlock(c.block);
    return pb->GetParameterType(c.id) == TYPE_FLOAT ? pb->GetFloat(c.id, 0) : static_cast<float>(pb->GetInt(c.id, 0));
  };
  for (const Case& c : cases) {
    IParamBlock2* pb = d->GetParamBlock(c.block);
    // Values are stored in the parameter's own type, so the enable switches get the int 1, not
    // 1.0f.
    if (pb->GetParameterType(c.id) == TYPE_FLOAT) {
      pb->SetValue(c.id, 0, c.value);
    } else {
      pb->SetValue(c.id, 0, static_cast<int>(c.value));
    }
  }
  // Point 1 of the alpha curve is moved to 0.25. The size curve is left alone, so the check at 275
  // can tell the two curves' saved data apart.
  ICurve* alpha = d->AlphaCurveCtl()->GetControlCurve(0);
  CurvePoint mid = alpha->GetPoint(0, 1);
  mid.p.y = 0.25f;
  alpha->SetPoint(0, 1, &mid, FALSE, TRUE);
  OpenDetail(d);
  const int steps = Steps();
  // Make Default is clicked in each of the six rollouts after d's values are set. Each click saves
  // the values d holds at that moment.
  for (const Case& c : cases) {
    ScrollTo(DetailDialog(d, c.block));
    ASSERT_TRUE(UserClickDlgItem(DetailDialog(d, c.block), IDC_MAKE_DEFAULT));
  }
  EXPECT_EQ(Steps(), steps) << "Make Default is no edit of the scene";
  const std::string ini = ReadFile(BrushIniPath());
  for (const Case& c : cases) {
    for (const char* section : c.sections) {
      if (section) {
        EXPECT_NE(ini.find(section), std::string::npos) << section;
      }
    }
  }
  // Each call makes a fresh detail, so only the saved defaults can explain its values.
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    Kvo3BrushDetail* made = NewDetail();
    for (const Case& c : cases) EXPECT_FLOAT_EQ(read(made, c), c.value) << c.sections[0];
    EXPECT_FLOAT_EQ(made->AlphaCurveCtl()->GetControlCurve(0)->GetPoint(0, 1).p.y, 0.25f);
    EXPECT_FLOAT_EQ(made->SizeCurveCtl()->GetControlCurve(0)->GetPoint(0, 1).p.y, 1.0f) << "the size hump";
  };
  check("same session");
  // Details made before Make Default keep their old values; the defaults apply only to new ones.
  for (const Case& c : cases) EXPECT_NE(read(existing, c), c.value) << "an existing detail keeps " << c.sections[0];
  defaults.Restart();
  check("after a restart");
}

// Every value a stroke preset carries, away from its default.
void DressStroke(Kvo3BrushDetail* d) {
  // Style 1 is Dashed, as the radio test shows. The amplitude, size reduction switch and colour
  // range value below are all checked again after loading at 330 to 337.
  d->GetParamBlock(D::kStrokeBlock)->SetValue(D::kStrokeStyle, 0, 1);
  d->GetParamBlock(D::kStrokeBlock)->SetValue(D::kStrokeLength, 0, 20.0f);
  d->GetParamBlock(D::kStrokeBlock)->SetValue(D::kStrokeSpacing, 0, 12.0f);
  d->GetParamBlock(D::kNoiseBlock)->SetValue(D::kNoiseEnable, 0, 1);
  d->GetParamBlock(D::kNoiseBlock)->SetValue(D::kNoiseAmp, 0, 40.0f);
  d->GetParamBlock(D::kDampSizeBlock)->SetValue(D::kDampEnable, 0, 1);
  d->GetParamBlock(D::kColorModBlock)->SetValue(D::kColorModR, 0, 30.0f);
  // Point 1 of the size curve goes to 0.6. A new detail's size curve has 1.0 there, as 275 and 360
  // expect.
  ICurve* size = d->SizeCurveCtl()->GetControlCurve(0);
  CurvePoint mid = size->GetPoint(0, 1);
  mid.p.y = 0.6f;
  size->SetPoint(0, 1, &mid, FALSE, TRUE);
}

TEST_F(BrushRolloutTest, AStrokePresetCarriesFiveBlocksAndTwoCurvesAndChangesTheDrawnStroke) {
  Kvo3BrushDetail* src = NewDetail();
  DressStroke(src);
  Kvo3BrushDetail* dst = NewDetail();
  OpenDetail(src);
  HWND from = DetailDialog(src, D::kStrokeBlock);
  ScrollTo(from);
  // The preset's name is typed into the combo's edit field. Clicking Add then stores src's stroke
  // values under that section.
  ASSERT_TRUE(UserType(GetDlgItem(from, IDC_PRESET_COMBO), "dashed wobble"));
  ASSERT_TRUE(UserClickDlgItem(from, IDC_PRESET_ADD));
  // The keys of the five blocks and the curves, by their prefixes.
  char value[64];
  // One key from each of the five blocks plus the two curve point counts. A missing key means its
  // block or curve was not saved.
  for (const char* key : {"strokeStyle", "noiseAmp", "dampSizeEnable", "dampAlphaEnable", "colorModR", "size_curve_num",
                          "alpha_curve_num"}) {
    EXPECT_NE(lineStrokePresetIni->Read("dashed wobble", key, value, sizeof value), 0) << key;
  }
  EXPECT_EQ(lineStrokePresetIni->Read("dashed wobble", "angle", value, sizeof value), 0)
      << "the tip is the brush presets'";
  // Every map opened so far is closed, newest first, and the list emptied. Only dst's rollouts are
  // open from here.
  for (auto it = maps.rbegin(); it != maps.rend(); ++it) DestroyParamMap2(*it);
  maps.clear();

  OpenDetail(dst);
  HWND to = DetailDialog(dst, D::kStrokeBlock);
  HWND pane = GetDlgItem(to, IDC_BRUSHDETAIL_STROKE_PREVIEW);
  ScrollTo(to);
  SettlePreviews();
  // The pane is captured only after the previews settle, so the picture shows dst's default stroke
  // and not a half-finished repaint.
  const PixelImage before = CaptureWindow(pane);
  SavePicture(before, "stroke-preset-before.png");
  const int steps = Steps();
  HWND combo = GetDlgItem(to, IDC_PRESET_COMBO);
  // CBN_DROPDOWN is sent as the user opening the list would. This lets the rollout fill the combo
  // from the preset store before row 0 is chosen.
  SendMessageA(to, WM_COMMAND, MAKEWPARAM(IDC_PRESET_COMBO, CBN_DROPDOWN), reinterpret_cast<LPARAM>(combo));
  ASSERT_TRUE(UserChooseComboItem(combo, 0));
  EXPECT_EQ(Steps(), steps + 1) << "a preset loads as one undo step";
  EXPECT_EQ(dst->GetParamBlock(D::kStrokeBlock)->GetInt(D::kStrokeStyle, 0), 1);
  EXPECT_FLOAT_EQ(dst->GetParamBlock(D::kNoiseBlock)->GetFloat(D::kNoiseAmp, 0), 40.0f);
  EXPECT_FLOAT_EQ(dst->GetParamBlock(D::kColorModBlock)->GetFloat(D::kColorModR, 0), 30.0f);
  EXPECT_FLOAT_EQ(dst->SizeCurveCtl()->GetControlCurve(0)->GetPoint(0, 1).p.y, 0.6f);
  EXPECT_EQ(IsDlgButtonChecked(to, IDC_BRUSHDETAIL_STYLE_DASHED), 1u);
  // The size reduction rollout's proc must show the curve as enabled, because the preset also
  // loaded that block's enable switch.
  auto* size = dynamic_cast<CurveCapDlgProc*>(OpenBrushDetailProc(dst, D::kDampSizeBlock));
  ASSERT_NE(size, nullptr);
  EXPECT_FALSE(size->IsCurveDisabled()) << "the size reduction rollout shows the loaded, enabled curve";

  SettlePreviews();
  const PixelImage after = CaptureWindow(pane);
  SavePicture(after, "stroke-preset-after.png");
  // A dashed stroke leaves gaps: fewer columns of the pane carry ink.
  auto inkColumns = [](const PixelImage& img) {
    // A 2-pixel border is skipped. A column counts as inked if any pixel in it has a low byte
    // below 128, so light background pixels never count.
    int n = 0;
    for (int x = 2; x < img.width - 2; ++x) {
      bool ink = false;
      for (int y = 2; y < img.height - 2 && !ink; ++y) {
        const std::uint32_t p = img.pixels[static_cast<std::size_t>(y) * img.width + x];
        ink = (p & 0xFF) < 128;
      }
      n += ink;
    }
    return n;
  };
  // The dashed style leaves gaps, so fewer columns are inked after loading. At least one inked
  // column shows that something was still drawn.
  EXPECT_LT(inkColumns(after), inkColumns(before));
  EXPECT_GT(inkColumns(after), 0);

  // One undo takes back the whole preset, both the stroke style and the size curve point. This
  // matches the single step counted at 329.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(dst->GetParamBlock(D::kStrokeBlock)->GetInt(D::kStrokeStyle, 0), 0);
  EXPECT_FLOAT_EQ(dst->SizeCurveCtl()->GetControlCurve(0)->GetPoint(0, 1).p.y, 1.0f);
}

TEST_F(BrushRolloutTest, ABrushPresetLoadsTheTipAndTheComboFollows) {
  Kvo3BrushDetail* src = NewDetail();
  src->GetParamBlock(D::kBasicBlock)->SetValue(D::kType, 0, D::kTipMultiple);
  src->GetParamBlock(D::kBasicBlock)->SetValue(D::kHSpace, 0, 25.0f);
  // The store is cleared so "dots" is the only brush preset and row 0 of the combo.
  lineBrushPresetIni->Clear();
  SaveParamBlockToIni(lineBrushPresetIni.get(), "dots", src->GetParamBlock(D::kBasicBlock));
  Kvo3BrushDetail* dst = NewDetail();
  OpenDetail(dst);
  HWND basic = DetailDialog(dst, D::kBasicBlock);
  HWND combo = GetDlgItem(basic, IDC_PRESET_COMBO);
  // The dropdown notification fills the combo from the store before row 0 is chosen.
  SendMessageA(basic, WM_COMMAND, MAKEWPARAM(IDC_PRESET_COMBO, CBN_DROPDOWN), reinterpret_cast<LPARAM>(combo));
  const int steps = Steps();
  ASSERT_TRUE(UserChooseComboItem(combo, 0));
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_FLOAT_EQ(dst->GetParamBlock(D::kBasicBlock)->GetFloat(D::kHSpace, 0), 25.0f);
  // Loading the preset must also move the tip type combo to Multiple and enable the dot-grid
  // spacing.
  EXPECT_EQ(SendDlgItemMessageA(basic, IDC_BRUSHDETAIL_TYPE, CB_GETCURSEL, 0, 0), D::kTipMultiple);
  EXPECT_TRUE(ParamEnabled(dst, D::kBasicBlock, D::kHSpace));
}

TEST_F(BrushRolloutTest, TheColorRangeShowsTheBrushColourAndEachRolloutHasAPicture) {
  Kvo3Brush* brush = NewBrush();
  Kvo3BrushDetail* d = brush->GetBrushDetail();
  // The brush, not the detail, holds the colour. The swatch's centre pixel must show it.
  brush->GetParamBlock(0)->SetValue(B::kColor, 0, Color(0.0f, 0.0f, 1.0f));
  // These three values only shape the saved pictures; the test checks nothing else about them.
  d->GetParamBlock(D::kBasicBlock)->SetValue(D::kType, 0, D::kTipNormal);
  d->GetParamBlock(D::kBasicBlock)->SetValue(D::kDampEnd, 0, 40.0f);
  d->GetParamBlock(D::kDampSizeBlock)->SetValue(D::kDampEnable, 0, 1);
  IParamMap2* brushMap = OpenBrush(brush);
  OpenDetail(d);
  HWND range = DetailDialog(d, D::kColorModBlock);
  HWND swatch = GetDlgItem(range, IDC_COLOR_RANGE_PREVIEW);
  auto centre = [&] {
    const PixelImage img = CaptureWindow(swatch);
    return img.pixels[static_cast<std::size_t>(img.height / 2) * img.width + img.width / 2];
  };
  EXPECT_EQ(centre(), PixelFromColorRef(RGB(0, 0, 255)));
  // A change to the brush colour reaches the swatch after the message pump runs.
  brush->GetParamBlock(0)->SetValue(B::kColor, 0, Color(1.0f, 0.0f, 0.0f));
  PumpMessages();
  EXPECT_EQ(centre(), PixelFromColorRef(RGB(255, 0, 0))) << "the brush's new colour";

  SettlePreviews();
  SavePicture(CaptureWindow(brushMap->GetHWnd()), "rollout-128-brush-settings.png");
  const char* names[] = {"rollout-130-brush-editor.png",    "rollout-137-stroke.png",
                         "rollout-138-distortion.png",      "rollout-139-size-reduction.png",
                         "rollout-140-alpha-reduction.png", "rollout-141-color-range.png"};
  // names has one file per detail block, indexed by BlockID, so it must hold kNumBlocks entries.
  // Each rollout is scrolled into view and settled before its capture.
  for (int b = 0; b < D::kNumBlocks; ++b) {
    HWND dlg = DetailDialog(d, static_cast<BlockID>(b));
    ScrollTo(dlg);
    SettlePreviews();
    SavePicture(CaptureWindow(dlg), names[b]);
  }
}

}  // namespace
}  // namespace brushrollouttest
