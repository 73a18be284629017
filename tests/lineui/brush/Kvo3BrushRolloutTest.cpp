// The brush rollout, in the editor window and inside a line set: the blend combo under undo, the two map buttons
// with the browser (a choice is one step, a cancel none), the size map's "M", the detail's mirrored spinners, the
// "Brush Details" button of each kind, and the line-set child map's placement and owner.
#include <gtest/gtest.h>

#include "host/sdk/ICurveCtl.h"
#include "host/win/ComboBox.h"
#include "host/win/Paint.h"
#include "host/win/Timer.h"
#include "lines/Kvo3Lineset.h"
#include "tests/host/win/WinPictures.h"
#include "tests/lineui/brush/BrushRolloutFixture.h"

namespace brushrollouttest {
namespace {

std::string ButtonText(HWND button) {
  char text[256] = "";
  // A window that is not a custom button gives an empty string. The 256-byte buffer holds the text
  // GetText writes.
  if (ICustButton* b = GetICustButton(button)) {
    b->GetText(text, sizeof text);
    ReleaseICustButton(b);
  }
  return text;
}

float SpinnerValue(HWND dialog, int id) {
  ISpinnerControl* s = GetISpinner(GetDlgItem(dialog, id));
  // -12345 stands for no spinner, so a missing control fails the value checks instead of being
  // read.
  const float v = s ? s->GetFVal() : -12345.0f;
  ReleaseISpinner(s);
  return v;
}

Kvo3BrushDlgProc* ProcOf(IParamMap2* map) {
  // Null when the map's dialog proc is not a Kvo3BrushDlgProc.
  return dynamic_cast<Kvo3BrushDlgProc*>(map->GetUserDlgProc());
}

TEST_F(BrushRolloutTest, TheBlendComboSetsBlendAsOneStepAndFollowsTheBlock) {
  Kvo3Brush* brush = NewBrush();
  HWND dlg = OpenBrush(brush)->GetHWnd();
  HWND combo = GetDlgItem(dlg, IDC_BRUSH_BLEND);
  // The blend combo offers 16 modes, and row index equals the stored blend value. A new brush
  // starts at 0.
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 16);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
  const int before = Steps();
  ASSERT_TRUE(UserChooseComboItem(combo, 5));
  EXPECT_EQ(brush->GetParamBlock(0)->GetInt(B::kBlend, 0), 5);
  EXPECT_EQ(Steps(), before + 1);
  ASSERT_TRUE(UserChooseComboItem(combo, 5));
  EXPECT_EQ(Steps(), before + 1) << "the mode already set records nothing";
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0) << "undo moves the combo back";
  // A direct change to the block must move the combo without any click.
  brush->GetParamBlock(0)->SetValue(B::kBlend, 0, 9);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 9);
}

TEST_F(BrushRolloutTest, MapButtonsBrowseAsOneStepAndACancelChangesNothing) {
  Kvo3Brush* brush = NewBrush();
  HWND dlg = OpenBrush(brush)->GetHWnd();
  BrowseChoice answer;
  // The stub stands in for the user at the map browser. It checks the request's options and
  // returns the answer set by the loop. For kClass it picks the first class offered.
  Core().SetBrowseUser([&](const BrowseRequest& r) {
    EXPECT_TRUE(r.offersNone);
    EXPECT_EQ(r.flags, 6u) << "maps only, with None";
    BrowseChoice c = answer;
    if (c.kind == BrowseChoice::kClass) c.cd = r.classes.at(0);
    return c;
  });
  struct Case {
    int button;
    int subTexmap;
  };
  // The colour map button owns sub-texmap 1 and the size map button sub-texmap 2.
  for (const Case& c : {Case{IDC_BRUSH_COLOR_MAP, 1}, Case{IDC_BRUSH_SIZE_MAP, 2}}) {
    SCOPED_TRACE(c.button);
    const int before = Steps();
    answer.kind = BrowseChoice::kCancel;
    // Cancel comes first, so the step count before it covers both the cancel (no step) and the
    // choice (one step).
    ASSERT_TRUE(UserClickDlgItem(dlg, c.button));
    EXPECT_EQ(brush->GetSubTexmap(c.subTexmap), nullptr);
    EXPECT_EQ(Steps(), before) << "a cancelled browser leaves no undo step";
    answer.kind = BrowseChoice::kClass;
    ASSERT_TRUE(UserClickDlgItem(dlg, c.button));
    ASSERT_NE(brush->GetSubTexmap(c.subTexmap), nullptr);
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_STREQ(theHold.UndoLabel(0).data(), "Param Change");
  }
  const std::string colorName = brush->GetSubTexmap(1)->GetName().data();
  EXPECT_EQ(ButtonText(GetDlgItem(dlg, IDC_BRUSH_COLOR_MAP)), colorName);
  // A chosen colour map names its button, while the size map's button shows only "M".
  EXPECT_EQ(ButtonText(GetDlgItem(dlg, IDC_BRUSH_SIZE_MAP)), "M") << "the size map's button is marked, not named";
  SavePicture(CaptureWindow(host->column.Window()), "brush-rollout-with-maps.png");

  // Choosing None clears the size map and its mark as one step, which the undo below reverses.
  answer.kind = BrowseChoice::kNone;
  ASSERT_TRUE(UserClickDlgItem(dlg, IDC_BRUSH_SIZE_MAP));
  EXPECT_EQ(brush->GetSubTexmap(2), nullptr);
  EXPECT_EQ(ButtonText(GetDlgItem(dlg, IDC_BRUSH_SIZE_MAP)), "");
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(ButtonText(GetDlgItem(dlg, IDC_BRUSH_SIZE_MAP)), "M") << "undo puts the map and its mark back";
}

TEST_F(BrushRolloutTest, TheStretchAndAngleSpinnersMirrorTheDetail) {
  Kvo3Brush* brush = NewBrush();
  IParamBlock2* tip = brush->GetBrushDetail()->GetParamBlock(D::kBasicBlock);
  tip->SetValue(D::kAngle, 0, 30.0f);
  HWND dlg = OpenBrush(brush)->GetHWnd();
  EXPECT_FLOAT_EQ(SpinnerValue(dlg, IDC_BRUSH_ANGLE_SPIN), 30.0f);
  ISpinnerControl* stretch = GetISpinner(GetDlgItem(dlg, IDC_BRUSH_STRETCH_SPIN));
  ASSERT_NE(stretch, nullptr);
  // The stretch spinner takes its limits from the detail's parameter, -100 to 100, not from the
  // brush block.
  EXPECT_FLOAT_EQ(stretch->GetFMin(), -100.0f) << "the detail's range";
  EXPECT_FLOAT_EQ(stretch->GetFMax(), 100.0f);
  const int before = Steps();
  // Passing TRUE as the user-notify flag makes the spinner report the change the way a drag or
  // typed value would.
  stretch->SetValue(-40.0f, TRUE);  // as the user sets it
  ReleaseISpinner(stretch);
  EXPECT_FLOAT_EQ(tip->GetFloat(D::kStretch, 0), -40.0f);
  // The spinner writes straight into the detail's block without its own hold, so no step is
  // recorded.
  EXPECT_EQ(Steps(), before) << "the mirrored spinners write without an undo step of their own";

  // An edit of the detail elsewhere shows at once, a key at the time with brackets.
  tip->SetValue(D::kAngle, 0, 75.0f);
  EXPECT_FLOAT_EQ(SpinnerValue(dlg, IDC_BRUSH_ANGLE_SPIN), 75.0f);
  // A key at the current interface time makes the angle animated there. The spinner must show its
  // key brackets and the keyed value, 80.
  tip->SetKey(D::kAngle, GetCOREInterfaceTime(), 80.0f);
  ISpinnerControl* angle = GetISpinner(GetDlgItem(dlg, IDC_BRUSH_ANGLE_SPIN));
  EXPECT_TRUE(angle->GetKeyBrackets());
  EXPECT_FLOAT_EQ(angle->GetFVal(), 80.0f);
  ReleaseISpinner(angle);

  // Another detail in the brush: the spinners show it; no detail: they are off.
  Kvo3BrushDetail* other = NewDetail();
  // The replacement detail's stretch of 12 differs from the old detail's -40. The spinner shows 12
  // only if it follows the new reference.
  other->GetParamBlock(D::kBasicBlock)->SetValue(D::kStretch, 0, 12.0f);
  brush->ReplaceReference(B::kDetailRef, other);
  EXPECT_FLOAT_EQ(SpinnerValue(dlg, IDC_BRUSH_STRETCH_SPIN), 12.0f);
  brush->ReplaceReference(B::kDetailRef, nullptr);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_BRUSH_STRETCH_SPIN)));
}

TEST_F(BrushRolloutTest, TheDetailsButtonShowsTheDetailInTheEditorAndTheBrushInALineSet) {
  // The line set creates its own brush, so the brush tested here is the one the line set refers to
  // through kBrushRef.
  auto* lineset = Keep(static_cast<Kvo3Lineset*>(static_cast<ReferenceTarget*>(theKvo3LinesetDesc->Create(FALSE))));
  auto* brush = static_cast<Kvo3Brush*>(lineset->GetReference(Kvo3Lineset::kBrushRef));
  ASSERT_NE(brush, nullptr);
  Keep(brush);  // the rollout outlives the brush's place in the line set
  IParamMap2* editor = OpenBrush(brush);
  Kvo3BrushDlgProc* editorProc = ProcOf(editor);
  EXPECT_EQ(ButtonText(GetDlgItem(editor->GetHWnd(), IDC_BRUSH_DETAILS)),
            std::string(brush->GetBrushDetail()->GetName().data()));
  // In the editor the details button takes brush details and refuses brushes.
  EXPECT_TRUE(editorProc->Accepts(NewDetail()));
  EXPECT_FALSE(editorProc->Accepts(NewBrush())) << "in the editor the button takes brush details";

  // Inside a line set: a child of the line-set rollout, moved by the offset, owned by the line set.
  IParamMap2* child = brush->CreateLinesetChildMap(editor, lineset, IPoint2(0, 40));
  // The line-set child map is created over the editor's map with a 40-pixel vertical offset. It is
  // added to maps so it is closed before its parent.
  ASSERT_NE(child, nullptr);
  maps.push_back(child);  // closed before its parent
  EXPECT_EQ(brush->GetLinesetMap(), child);
  // The line set owns the child map's dialog, while the editor's map has no owner.
  EXPECT_EQ(brush->GetLinesetDlgOwner(child), lineset);
  EXPECT_EQ(brush->GetLinesetDlgOwner(editor), nullptr);
  RECT parent{}, mine{};
  GetWindowRect(editor->GetHWnd(), &parent);
  GetWindowRect(child->GetHWnd(), &mine);
  // The vertical offset passed to CreateLinesetChildMap shows up exactly as the gap between the
  // two windows' tops.
  EXPECT_EQ(mine.top - parent.top, 40);
  auto* linesetProc = dynamic_cast<Kvo3BrushDlgProcForLineset*>(child->GetUserDlgProc());
  ASSERT_NE(linesetProc, nullptr);
  EXPECT_EQ(ButtonText(GetDlgItem(child->GetHWnd(), IDC_BRUSH_DETAILS)), std::string(brush->GetName().data()));
  EXPECT_FALSE(linesetProc->Accepts(NewDetail())) << "inside a line set the button takes brushes";
  Kvo3Brush* other = NewBrush();
  EXPECT_TRUE(linesetProc->Accepts(other));
  // Inside a line set, setting the button's object replaces the line set's brush reference, not
  // the brush's detail.
  linesetProc->SetButtonObject(0, other);
  EXPECT_EQ(lineset->GetReference(Kvo3Lineset::kBrushRef), other) << "the visible side's common brush";

  Close(child);
  // Closing the child map clears the brush's record of it, so GetLinesetMap gives null again.
  EXPECT_EQ(brush->GetLinesetMap(), nullptr) << "the brush forgets its line-set map with the rollout";
}

TEST_F(BrushRolloutTest, TheRolloutFollowsAnotherBrushAndPictures) {
  Kvo3Brush* a = NewBrush();
  Kvo3Brush* b = NewBrush();
  b->GetParamBlock(0)->SetValue(B::kBlend, 0, 3);
  b->GetParamBlock(0)->SetValue(B::kColor, 0, Color(0.9f, 0.2f, 0.1f));
  b->GetBrushDetail()->GetParamBlock(D::kBasicBlock)->SetValue(D::kStretch, 0, 50.0f);
  IParamMap2* map = OpenBrush(a);
  // The open map is moved to brush b by swapping both its parameter block and its thing. The combo
  // and spinners must then show b's values.
  map->SetParamBlock(b->GetParamBlock(0));
  map->SetThing(b);
  PumpMessages();
  EXPECT_EQ(SendDlgItemMessageA(map->GetHWnd(), IDC_BRUSH_BLEND, CB_GETCURSEL, 0, 0), 3);
  EXPECT_FLOAT_EQ(SpinnerValue(map->GetHWnd(), IDC_BRUSH_STRETCH_SPIN), 50.0f);
  // The timer clock is advanced and messages pumped so pending updates finish before the picture
  // is taken.
  AdvanceTimerClock(300);
  PumpMessages();
  SavePicture(CaptureWindow(host->column.Window()), "brush-rollout.png");
}

TEST_F(BrushRolloutTest, ABrushDeletedWhileItsRolloutIsOpenLeavesTheRolloutInert) {
  auto* doomed = static_cast<Kvo3Brush*>(static_cast<ReferenceTarget*>(theKvo3BrushDesc->Create(FALSE)));
  auto holder = std::make_unique<ReferenceHolder>();
  // The holder is the brush's only reference here, so resetting it at 606 deletes the brush and
  // its detail while the rollout stays open.
  holder->SetSingle(doomed);
  HWND dlg = OpenBrush(doomed)->GetHWnd();
  Kvo3BrushDlgProc* proc = ProcOf(maps.back());
  holder.reset();  // the brush and its detail go
  EXPECT_EQ(proc->Brush(), nullptr);
  // The browser answers with a class, so the map button would assign a map if the rollout still
  // acted on a brush.
  Core().SetBrowseUser([](const BrowseRequest& r) { return BrowseChoice{BrowseChoice::kClass, r.classes.at(0)}; });
  const int before = Steps();
  // Every control is driven after the brush is gone: blend combo, map button, spinner, an Update
  // and the timers. None may record a step or set a button object.
  UserChooseComboItem(GetDlgItem(dlg, IDC_BRUSH_BLEND), 4);
  UserClickDlgItem(dlg, IDC_BRUSH_COLOR_MAP);
  ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, IDC_BRUSH_ANGLE_SPIN));
  s->SetValue(10.0f, TRUE);
  ReleaseISpinner(s);
  proc->Update(0);
  AdvanceTimerClock(300);
  PumpMessages();
  EXPECT_EQ(Steps(), before) << "nothing to change";
  EXPECT_EQ(proc->GetButtonObject(0), nullptr);
}

}  // namespace
}  // namespace brushrollouttest
