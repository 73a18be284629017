// Parameter maps bound to a block: what the user does with a control reaches the block as one undo step, what
// changes in the block shows in the controls, and disabled controls take nothing.

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "host/sdk/CustCtrl.h"
#include "host/win/Controls.h"
#include "host/win/Input.h"
#include "host/win/Paint.h"
#include "host/win/UserInput.h"
#include "host/win/WindowState.h"

using namespace uitest;

namespace {

// Reads the value through the spinner interface and gives -1 when the window yields none; the
// release call runs either way, so the caller never holds the interface.
float SpinnerValue(HWND spinner) {
  ISpinnerControl* s = GetISpinner(spinner);
  const float v = s ? s->GetFVal() : -1.0f;
  ReleaseISpinner(s);
  return v;
}

// A custom button answers through its interface; any other window is asked as a standard button
// with BM_GETCHECK, so the same helper serves check boxes, radio buttons and the table's entries.
bool Checked(HWND button) {
  if (ICustButton* b = GetICustButton(button)) {
    const bool on = b->IsChecked() != FALSE;
    ReleaseICustButton(b);
    return on;
  }
  return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

}  // namespace

// The drag runs from y 5 to y -15, 20 pixels upwards, so 20 x 0.5 = 10 is added to the starting
// 10, giving 20. Press, moves and release together add a single step, and undoing it restores both
// the block and the spinner.
TEST_F(UiTest, SpinnerDragIsOneUndoStepFromPressToRelease) {
  HWND spin = Control(pAmount);
  ASSERT_NE(spin, nullptr);
  const int before = Steps();
  // Each pixel upwards is one scale step (0.5).
  UserDrag(spin, POINT{3, 5}, POINT{3, -15}, 10);
  EXPECT_FLOAT_EQ(mtl->block->GetFloat(pAmount), 20.0f);
  EXPECT_EQ(Steps(), before + 1);
  // The edit field paired with the spinner shows the new value with three decimals.
  EXPECT_EQ(Text(GetDlgItem(Map()->GetHWnd(), kAmountEdit)), "20.000");
  ASSERT_TRUE(theHold.Undo());
  EXPECT_FLOAT_EQ(mtl->block->GetFloat(pAmount), 10.0f);
  EXPECT_FLOAT_EQ(SpinnerValue(spin), 10.0f) << "undo shows in the spinner";
}

// Moving from y 5 to y -5 is 10 pixels up, 5 at 0.5 a pixel, so the value reads 15 mid-drag; the
// right button cancels, the value returns to 10, and the release that follows records nothing.
TEST_F(UiTest, RightClickDuringADragPutsTheValueBackWithoutAStep) {
  HWND spin = Control(pAmount);
  const int before = Steps();
  UserMouse(spin, WM_LBUTTONDOWN, 3, 5);
  UserMouse(spin, WM_MOUSEMOVE, 3, -5);
  EXPECT_FLOAT_EQ(mtl->block->GetFloat(pAmount), 15.0f) << "the drag changes the value as it goes";
  UserMouse(spin, WM_RBUTTONDOWN, 3, -5);
  UserMouse(spin, WM_LBUTTONUP, 3, -5);
  EXPECT_FLOAT_EQ(mtl->block->GetFloat(pAmount), 10.0f);
  EXPECT_FLOAT_EQ(SpinnerValue(spin), 10.0f);
  EXPECT_EQ(Steps(), before);
}

// Three actions, three steps: 500 is clamped to 100, 60 typed into a fraction spinner is stored as
// 0.6, and a click at y 2 on the count spinner raises 3 to 4.
TEST_F(UiTest, TypedAndClickedSpinnerValuesAreStepsOfTheirOwnWithinTheRange) {
  const int before = Steps();
  ASSERT_TRUE(UserSetSpinner(Control(pAmount), 500.0f));
  EXPECT_FLOAT_EQ(mtl->block->GetFloat(pAmount), 100.0f) << "held to the parameter's range";
  ASSERT_TRUE(UserSetSpinner(Control(pBlend), 60.0f));
  EXPECT_FLOAT_EQ(mtl->block->GetFloat(pBlend), 0.6f) << "a fraction is typed as a percentage";
  UserClick(Control(pCount), 3, 2);  // the upper half steps up by one
  EXPECT_EQ(mtl->block->GetInt(pCount), 4);
  EXPECT_EQ(Steps(), before + 3);
  // Text that is no number changes nothing and the field shows the value again.
  HWND edit = GetDlgItem(Map()->GetHWnd(), kAmountEdit);
  // The typed text is committed with Return; the value stays at the 100 set above, the field is
  // rewritten from it and no step is added.
  ASSERT_TRUE(UserType(edit, "abc"));
  UserPressKey(VK_RETURN);
  EXPECT_FLOAT_EQ(mtl->block->GetFloat(pAmount), 100.0f);
  EXPECT_EQ(Text(edit), "100.000");
  EXPECT_EQ(Steps(), before + 3);
}

TEST_F(UiTest, EachControlKindSetsItsParameterAsOneStep) {
  // The colour picker is replaced by a function that always answers pure green without a dialog,
  // so the swatch case has a known result; it is reset at the end so later tests get the normal
  // picker.
  SetColorPickerUser([](HWND, COLORREF, COLORREF* chosen) {
    *chosen = RGB(0, 255, 0);
    return true;
  });
  struct Case {
    const char* what;
    void (*act)(UiTest&, HWND dialog);
    bool (*check)(IParamBlock2*);
  };
  // Each case pairs an action with a check that must hold after the action and fail after undo, so
  // every check has to be false on the block's starting values.
  const Case cases[] = {
      {"check box", [](UiTest&, HWND d) { UserClickDlgItem(d, kOnCheck); },
       [](IParamBlock2* pb) { return pb->GetInt(pOn) == 1; }},
      {"radio button", [](UiTest&, HWND d) { UserClickDlgItem(d, kMode2); },
       [](IParamBlock2* pb) { return pb->GetInt(pMode) == 2; }},
      {"colour swatch", [](UiTest&, HWND d) { UserClickDlgItem(d, kTintSwatch); },
       [](IParamBlock2* pb) { return pb->GetColor(pTint) == Color(0.0f, 1.0f, 0.0f); }},
      {"edit field", [](UiTest&, HWND d) {
         UserType(GetDlgItem(d, kLabelEdit), "second");
         UserPressKey(VK_RETURN);
       },
       [](IParamBlock2* pb) { return std::string(pb->GetStr(pLabel)) == "second"; }},
      {"table entry", [](UiTest&, HWND d) { UserClickDlgItem(d, kFlag1); },
       [](IParamBlock2* pb) { return pb->GetInt(pFlags, 0, 1) == 1 && pb->GetInt(pFlags, 0, 0) == 0; }},
  };
  // The cases share one block; because each ends with an undo, each starts from the same values as
  // the first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = Steps();
    c.act(*this, Map()->GetHWnd());
    EXPECT_TRUE(c.check(mtl->block));
    EXPECT_EQ(Steps(), before + 1);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_FALSE(c.check(mtl->block)) << "undone";
  }
  SetColorPickerUser(nullptr);
}

// Mode 0 is the radio that is on at the start, so clicking it again changes nothing and adds no
// step.
TEST_F(UiTest, ChoosingTheRadioThatIsOnRecordsNothing) {
  const int before = Steps();
  UserClickDlgItem(Map()->GetHWnd(), kMode0);
  EXPECT_EQ(Steps(), before);
}

// Values set straight on the block at time 0, with no user input, must reach every kind of
// control: the blend of 0.5 shows as 50 on its spinner, and setting entry 0 of the flags table
// checks only the first of its buttons.
TEST_F(UiTest, BlockChangesShowInTheControls) {
  IParamBlock2* pb = mtl->block;
  HWND dialog = Map()->GetHWnd();
  pb->SetValue(pAmount, 0, 42.5f);
  pb->SetValue(pBlend, 0, 0.5f);
  pb->SetValue(pOn, 0, 1);
  pb->SetValue(pMode, 0, 1);
  pb->SetValue(pTint, 0, Color(0.0f, 0.0f, 1.0f));
  pb->SetValue(pLabel, 0, "third");
  pb->SetValue(pFlags, 0, 1, 0);
  INode* teapot = core.AddNode("Teapot", nullptr);
  pb->SetValue(pTarget, 0, teapot);
  EXPECT_EQ(Text(GetDlgItem(dialog, kAmountEdit)), "42.500");
  EXPECT_FLOAT_EQ(SpinnerValue(Control(pBlend)), 50.0f);
  EXPECT_TRUE(Checked(Control(pOn)));
  EXPECT_TRUE(Checked(GetDlgItem(dialog, kMode1)));
  EXPECT_FALSE(Checked(GetDlgItem(dialog, kMode0)));
  IColorSwatch* swatch = GetIColorSwatch(Control(pTint));
  ASSERT_NE(swatch, nullptr);
  EXPECT_EQ(swatch->GetColor(), RGB(0, 0, 255));
  ReleaseIColorSwatch(swatch);
  EXPECT_EQ(Text(GetDlgItem(dialog, kLabelEdit)), "third");
  EXPECT_TRUE(Checked(Control(pFlags, 0)));
  EXPECT_FALSE(Checked(Control(pFlags, 1)));
  EXPECT_EQ(Text(Control(pTarget)), "Teapot");
  // A key at the map's time puts brackets on the spinner.
  ISpinnerControl* spin = GetISpinner(Control(pAmount));
  // No key exists yet, so the spinner starts without brackets.
  EXPECT_FALSE(spin->GetKeyBrackets());
  pb->SetKey(pAmount, 0, 7.0f);
  EXPECT_TRUE(spin->GetKeyBrackets());
  ReleaseISpinner(spin);
}

// Every input goes to a disabled control: the typed value is refused, the drag that would add 10
// does nothing, and the picker counter proves the swatch click never opens a picker. No value
// moves and no step is added.
TEST_F(UiTest, DisabledControlsIgnoreInput) {
  Map()->Enable(pAmount, FALSE);
  Map()->Enable(pOn, FALSE);
  Map()->Enable(pTint, FALSE);
  HWND dialog = Map()->GetHWnd();
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kAmountEdit))) << "the spinner's field goes with it";
  int picks = 0;
  SetColorPickerUser([&picks](HWND, COLORREF, COLORREF* chosen) {
    ++picks;
    *chosen = 0;
    return true;
  });
  const int before = Steps();
  EXPECT_FALSE(UserSetSpinner(Control(pAmount), 50.0f));
  UserDrag(Control(pAmount), POINT{3, 5}, POINT{3, -15}, 4);
  UserClickDlgItem(dialog, kOnCheck);
  UserClickDlgItem(dialog, kTintSwatch);
  EXPECT_FLOAT_EQ(mtl->block->GetFloat(pAmount), 10.0f);
  EXPECT_EQ(mtl->block->GetInt(pOn), 0);
  EXPECT_EQ(picks, 0);
  EXPECT_EQ(Steps(), before);
  // Enabling the check box again makes the same click land, so the earlier refusal came from the
  // disabled state and not from the click.
  Map()->Enable(pOn, TRUE);
  EXPECT_TRUE(UserClickDlgItem(dialog, kOnCheck));
  EXPECT_EQ(mtl->block->GetInt(pOn), 1) << "enabled again";
  SetColorPickerUser(nullptr);
}

// The browse function stands in for the browser: it records the class names offered and returns
// whatever answer holds, captured by reference so each click sees the answer set just before it. A
// cancel leaves no map and no step; choosing a class makes a map and the button shows its name;
// choosing none clears it again, so two steps.
TEST_F(UiTest, MapButtonBrowsesAndNodeButtonPicks) {
  std::vector<std::string> offered;
  BrowseChoice answer;
  core.SetBrowseUser([&](const BrowseRequest& r) {
    offered.clear();
    for (ClassDesc* cd : r.classes) offered.push_back(cd->ClassName());
    EXPECT_TRUE(r.offersNone);
    return answer;
  });
  HWND button = Control(pMap);
  const int before = Steps();
  answer.kind = BrowseChoice::kCancel;
  UserClickControl(button);
  EXPECT_EQ(mtl->block->GetTexmap(pMap), nullptr);
  EXPECT_EQ(Steps(), before) << "a cancelled browser leaves no step";
  EXPECT_EQ(offered, std::vector<std::string>{"UI Test Map"}) << "maps only";
  answer = BrowseChoice{BrowseChoice::kClass, &MapDesc()};
  UserClickControl(button);
  Texmap* map = mtl->block->GetTexmap(pMap);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(Text(button), std::string(map->GetFullName().data()));
  answer.kind = BrowseChoice::kNone;
  UserClickControl(button);
  EXPECT_EQ(mtl->block->GetTexmap(pMap), nullptr);
  EXPECT_EQ(Text(button), "None");
  EXPECT_EQ(Steps(), before + 2);

  // Clicking the node button starts a pick mode that keeps the button pressed; a pick on nothing
  // leaves the mode running, and picking the node sets the parameter, ends the mode, releases the
  // button, shows the node's name and adds the third step.
  INode* target = core.AddNode("Box01", nullptr);
  HWND pick = Control(pTarget);
  UserClickControl(pick);
  ASSERT_NE(core.GetCurPickMode(), nullptr);
  EXPECT_TRUE(Checked(pick)) << "the button stays in while the mode runs";
  EXPECT_TRUE(core.UserPick(nullptr)) << "a click on nothing";
  EXPECT_NE(core.GetCurPickMode(), nullptr) << "picks nothing and goes on";
  EXPECT_TRUE(core.UserPick(target));
  EXPECT_EQ(mtl->block->GetINode(pTarget), target);
  EXPECT_EQ(core.GetCurPickMode(), nullptr);
  EXPECT_FALSE(Checked(pick));
  EXPECT_EQ(Text(pick), "Box01");
  EXPECT_EQ(Steps(), before + 3);
  core.SetBrowseUser(nullptr);
}

namespace {

// A user procedure that counts what it is told.
class CountingProc : public ParamMap2UserDlgProc {
 public:
  // Counts dialog initialisations and updates; DeleteThis raises a counter owned by the test
  // before the object deletes itself, so the test can see the deletion without touching freed
  // memory. DlgProc returns FALSE for every message, handling none.
  explicit CountingProc(int* deleted) : deleted_(deleted) {}
  INT_PTR DlgProc(TimeValue, IParamMap2*, HWND, UINT msg, WPARAM, LPARAM) override {
    if (msg == WM_INITDIALOG) ++inits;
    return FALSE;
  }
  void Update(TimeValue) override { ++updates; }
  void DeleteThis() override {
    ++*deleted_;
    delete this;
  }
  int inits = 0;
  int updates = 0;

 private:
  int* deleted_;
};

}  // namespace

// Setting a procedure on an open map initialises it and updates it once. Five changes without
// pumping messages add no update, the pump then adds one, and a time change adds another. Closing
// the editor deletes the procedure, so proc must not be used after Close.
TEST_F(UiTest, UserProcedureIsInitialisedUpdatedOncePerBurstAndDeletedWithTheMap) {
  int deleted = 0;
  auto* proc = new CountingProc(&deleted);
  Map()->SetUserDlgProc(proc);
  EXPECT_EQ(proc->inits, 1) << "a procedure set on an open map is initialised";
  EXPECT_EQ(proc->updates, 1);
  for (int i = 0; i < 5; ++i) mtl->block->SetValue(pAmount, 0, static_cast<float>(i));
  EXPECT_EQ(proc->updates, 1) << "updates wait for the pump";
  PumpMessages();
  EXPECT_EQ(proc->updates, 2) << "one update for the burst";
  core.SetTime(160);
  PumpMessages();
  EXPECT_EQ(proc->updates, 3) << "a new time updates the rollout";
  editor->Close();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(mtl->block->GetMap(0), nullptr) << "the block forgets the map";
}

// Pointing the editor at another material moves the one map to that material's block: the first
// block loses it, the spinner shows the other's 77, and a value set through it reaches only the
// other, leaving the first at 10.
TEST_F(UiTest, MapFollowsAnotherObjectOfTheClass) {
  auto* other = new UiMtl;
  INode* node = core.AddNode("other", nullptr);
  node->SetMtl(other);
  other->block->SetValue(pAmount, 0, 77.0f);
  editor->Dialog()->SetThing(other);
  IParamMap2* map = other->block->GetMap(0);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(mtl->block->GetMap(0), nullptr);
  EXPECT_FLOAT_EQ(SpinnerValue(map->GetControl(pAmount)), 77.0f);
  ASSERT_TRUE(UserSetSpinner(map->GetControl(pAmount), 5.0f));
  EXPECT_FLOAT_EQ(other->block->GetFloat(pAmount), 5.0f);
  EXPECT_FLOAT_EQ(mtl->block->GetFloat(pAmount), 10.0f);
}
