// The toon material's "Zone" rollout: it follows the selected zone (tabs, values, position ranges), its stroke list
// with scroll bar and buttons, and Copy and Paste of stroke sets through the clipboard that a new scene empties.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/util/ReferenceHolder.h"
#include "host/app/HostPanels.h"
#include "host/app/HostUsers.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/Notify.h"
#include "host/win/CommCtrl.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "host/win/UserInput.h"
#include "host/win/WindowState.h"
#include "material/Kvo3ZoneDlgProc.h"
#include "resources/resource.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace kvo3mtltest {
namespace {

class Kvo3ZoneDlgProcTest : public Kvo3MtlFixture {
 protected:
  // The clipboard is emptied before each test so a stroke set copied by an earlier test cannot
  // enable Paste. The editor is built after the fixture's own SetUp, which it relies on for the
  // core interface and main window.
  void SetUp() override {
    Kvo3MtlFixture::SetUp();
    ClearStrokeSetClipboard();
    editor = std::make_unique<MtlEditor>(*GetCOREInterface(), TestClassDirectory(), GetCOREInterface()->GetMAXHWnd());
  }
  // The editor is destroyed first so its rollouts close while the material still exists. The
  // dialog answerer is cleared so a lambda capturing this test's locals is not called later.
  // Pending messages are pumped, and the clipboard is emptied again before the fixture's own
  // teardown.
  void TearDown() override {
    editor.reset();
    SetDialogUser(nullptr);
    PumpMessages();
    ClearStrokeSetClipboard();
    Kvo3MtlFixture::TearDown();
  }

  // One zone is made per range, and the material is opened in the editor. The EXPECTs let a failed
  // open carry on, so callers ASSERT on Rollout themselves. The scroll offset is the panel's top
  // minus the rollup's top, both in screen coordinates. For example, a panel at 340 under a rollup
  // at 100 adds 240 to the current position.
  Kvo3Mtl* Open(const Ranges& ranges) {
    Kvo3Mtl* m = NewMtl();
    GiveZones(m, ranges);
    EXPECT_TRUE(editor->Open(m));
    // Clicks reach only what the rollup column shows: scroll the rollout to its top.
    IRollupWindow* rollup = GetIRollup(editor->Column().Rollup());
    const int panel = rollup->GetPanelIndex(Rollout(m));
    EXPECT_GE(panel, 0);
    RECT top, at;
    GetWindowRect(editor->Column().Rollup(), &top);
    GetWindowRect(rollup->GetPanelWindow(panel), &at);
    rollup->SetScrollPos(rollup->GetScrollPos() + (at.top - top.top));
    ReleaseIRollup(rollup);
    return m;
  }
  // Rollout returns null when the material has no zone rollup map, which Item passes on to
  // GetDlgItem. Proc dereferences the map unchecked, so call it only once the rollout is open.
  static HWND Rollout(Kvo3Mtl* m) { return m->GetZoneRollupMap() ? m->GetZoneRollupMap()->GetHWnd() : nullptr; }
  static HWND Item(Kvo3Mtl* m, int id) { return GetDlgItem(Rollout(m), id); }
  static Kvo3ZoneDlgProc* Proc(Kvo3Mtl* m) {
    return dynamic_cast<Kvo3ZoneDlgProc*>(m->GetZoneRollupMap()->GetUserDlgProc());
  }
  // Reads at most 63 characters into a zero-filled buffer. Longer text is cut, which is enough for
  // stroke labels and counts.
  static std::string Text(HWND w) {
    char buf[64] = {};
    GetWindowTextA(w, buf, sizeof buf);
    return buf;
  }
  // Each of the five texts is followed by "|", so the result always has five separators and five
  // blank rows read "|||||".
  static std::string Labels(Kvo3Mtl* m) {
    std::string s;
    for (int id : {1029, 1031, 1036, 1037, 1038}) s += Text(Item(m, id)) + "|";
    return s;
  }
  // The change gets its own hold, so it is one undo step. Messages are then pumped so the
  // rollout's posted refresh runs before the test reads its controls.
  static void SetStrokes(Kvo3Zone* z, int n) {
    theHold.Begin();
    z->SetStrokeCount(n);
    theHold.Accept("test");
    PumpMessages();
  }

  std::unique_ptr<MtlEditor> editor;
};

TEST_F(Kvo3ZoneDlgProcTest, RolloutFollowsTheSelectedZoneAndItsNeighbours) {
  // These zones have gaps between them, so each neighbour's range limits the spinners differently.
  Kvo3Mtl* m = Open({{0, 30}, {40, 60}, {70, 100}});
  ASSERT_NE(Rollout(m), nullptr);
  HWND tabs = Item(m, 1030);
  EXPECT_EQ(TabCtrl_GetItemCount(tabs), 3);
  // Zone 0 is selected when the material opens.
  EXPECT_EQ(Proc(m)->Zone(), m->GetZone(0));
  // First zone: its start is fixed at the left end.
  EXPECT_FALSE(IsWindowEnabled(m->GetZoneRollupMap()->GetControl(Kvo3Zone::kPosMin)));
  EXPECT_TRUE(IsWindowEnabled(m->GetZoneRollupMap()->GetControl(Kvo3Zone::kPosMax)));

  // A simulated user click; the rollout updates through posted messages, hence the pump before
  // checking.
  ASSERT_TRUE(UserSelectTab(tabs, 2));
  PumpMessages();
  EXPECT_EQ(m->getZoneSelected(), 2);
  EXPECT_EQ(Proc(m)->Zone(), m->GetZone(2));
  // The rollup map is rebound to the selected zone's block, so its spinners edit that zone rather
  // than the first.
  EXPECT_EQ(m->GetZoneRollupMap()->GetParamBlock(), m->GetZone(2)->GetParamBlock(0));
  EXPECT_EQ(TabCtrl_GetCurSel(tabs), 2);
  // On the last zone the end is the fixed one, the mirror of the first zone.
  EXPECT_TRUE(IsWindowEnabled(m->GetZoneRollupMap()->GetControl(Kvo3Zone::kPosMin)));
  EXPECT_FALSE(IsWindowEnabled(m->GetZoneRollupMap()->GetControl(Kvo3Zone::kPosMax)));
  // The spinner shows the third zone's start, limited from the second zone's start upwards.
  ISpinnerControl* spin = GetISpinner(m->GetZoneRollupMap()->GetControl(Kvo3Zone::kPosMin));
  ASSERT_NE(spin, nullptr);
  // The value is 70, and the upper limit of 100 is the zone's own end.
  EXPECT_FLOAT_EQ(spin->GetFVal(), 70.0f);
  EXPECT_FLOAT_EQ(spin->GetFMin(), 40.0f);
  EXPECT_FLOAT_EQ(spin->GetFMax(), 100.0f);
  ReleaseISpinner(spin);

  // Selecting through the material rather than the tab must still move the tab and rebind the
  // dialog proc.
  ASSERT_TRUE(m->SelectZone(1));
  PumpMessages();
  EXPECT_EQ(Proc(m)->Zone(), m->GetZone(1));
  EXPECT_EQ(TabCtrl_GetCurSel(tabs), 1);
}

TEST_F(Kvo3ZoneDlgProcTest, StrokeListLayoutScrollingAndButtons) {
  Kvo3Mtl* m = Open({{0, 100}});
  Kvo3Zone* z = m->GetZone(0);
  // The stroke count to set, the five row labels expected, and whether the scroll bar, Delete and
  // Copy are enabled.
  struct Case {
    int strokes;
    std::string labels;
    bool scroll, del, copy;
  };
  // Rows list the highest numbers first. Seven and six strokes overflow the five rows and need the
  // scroll bar; five fit exactly, so it is disabled. Zero blanks every row and disables Delete and
  // Copy.
  const Case cases[] = {
      {7, "7 :|6 :|5 :|4 :|3 :|", true, true, true},
      {6, "6 :|5 :|4 :|3 :|2 :|", true, true, true},
      {5, "5 :|4 :|3 :|2 :|1 :|", false, true, true},
      {0, "|||||", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strokes);
    SetStrokes(z, c.strokes);
    EXPECT_EQ(Labels(m), c.labels);
    // This control shows the stroke count as plain digits.
    EXPECT_EQ(Text(Item(m, 1009)), std::to_string(c.strokes));
    EXPECT_EQ(IsWindowEnabled(Item(m, 1016)) != 0, c.scroll);
    EXPECT_EQ(IsWindowEnabled(Item(m, 1035)) != 0, c.del);
    EXPECT_EQ(IsWindowEnabled(Item(m, 1032)) != 0, c.copy);
    // The first row's map button shows only when at least one stroke exists.
    EXPECT_EQ(IsWindowVisible(Item(m, 1017)) != 0, c.strokes > 0);
  }

  SetStrokes(z, 7);
  // Already at the top, a line up stays clamped at 0.
  ASSERT_TRUE(UserScroll(Item(m, 1016), SB_LINEUP));
  EXPECT_EQ(z->GetFirstVisibleStroke(), 0);
  // A page down from 0 with seven strokes and five rows stops at 7 - 5 = 2, the last position. The
  // rows then show numbers 5 to 1.
  ASSERT_TRUE(UserScroll(Item(m, 1016), SB_PAGEDOWN));
  EXPECT_EQ(z->GetFirstVisibleStroke(), 2);
  EXPECT_EQ(Labels(m), "5 :|4 :|3 :|2 :|1 :|");

  // Add: one undo step; at 100 strokes Add is disabled.
  SetStrokes(z, 99);
  // The hold's put count before the click; the click must record at least one put.
  const int steps = theHold.GetGlobalPutCount();
  ASSERT_TRUE(UserClickDlgItem(Rollout(m), 1034));
  EXPECT_EQ(z->getStrokeNum(), 100);
  EXPECT_FALSE(IsWindowEnabled(Item(m, 1034)));
  EXPECT_GT(theHold.GetGlobalPutCount(), steps);
}

// Once nothing changes, an open rollout posts nothing: an update that posted the next one redid the rollout on every
// pass of the message loop (a ui script's ten-minute wait cost some forty seconds of CPU time). The list still
// follows a change made while it is open.
TEST_F(Kvo3ZoneDlgProcTest, AnOpenRolloutFallsQuiet) {
  // Seven strokes on the first zone and three on the second, so switching tabs must change the
  // rows.
  Kvo3Mtl* m = Open({{0, 50}, {50, 100}});
  SetStrokes(m->GetZone(0), 7);
  ASSERT_TRUE(UserSelectTab(Item(m, 1030), 1));
  SetStrokes(m->GetZone(1), 3);
  // Pumps at most eight passes while messages remain. A rollout that posted a new update on every
  // pass would still have one queued and fail the next check.
  for (int pass = 0; pass < 8 && NumPostedMessages() > 0; ++pass) PumpMessages();
  EXPECT_EQ(NumPostedMessages(), 0u);
  // Three strokes fill the top three rows, and the last two stay blank.
  EXPECT_EQ(Labels(m), "3 :|2 :|1 :|||");
  EXPECT_EQ(Text(Item(m, 1009)), "3");
}

TEST_F(Kvo3ZoneDlgProcTest, CheckingARowIsOneUndoStep) {
  Kvo3Mtl* m = Open({{0, 100}});
  Kvo3Zone* z = m->GetZone(0);
  SetStrokes(z, 2);
  // A new stroke starts enabled.
  ASSERT_EQ(z->GetStrokeEnable(0, 0), 1);
  ASSERT_TRUE(UserClickDlgItem(Rollout(m), 1018));  // row 0: stroke index 0, number 2
  PumpMessages();
  EXPECT_EQ(z->GetStrokeEnable(0, 0), 0);
  // Undo must restore both the stroke's flag and the checkbox that shows it.
  theHold.Undo();
  PumpMessages();
  EXPECT_EQ(z->GetStrokeEnable(0, 0), 1);
  EXPECT_EQ(IsDlgButtonChecked(Rollout(m), 1018), static_cast<UINT>(BST_CHECKED));
}

TEST_F(Kvo3ZoneDlgProcTest, PasteInstanceSharesStrokesCopyDoesNotAndNewSceneEmptiesTheClipboard) {
  Kvo3Mtl* m = Open({{0, 50}, {50, 100}});
  Kvo3Zone* from = m->GetZone(0);
  Kvo3Zone* to = m->GetZone(1);
  SetStrokes(from, 2);
  {
    theHold.Begin();
    // Value 0 at index 1 switches the second stroke off, so the paste can be seen to carry the
    // flags too.
    ZoneBlock(from)->SetValue(Kvo3Zone::kStrokeEnable, 0, 0, 1);
    theHold.Accept("test");
  }
  // Paste stays disabled until something has been copied.
  EXPECT_FALSE(IsWindowEnabled(Item(m, 1077)));
  ASSERT_TRUE(UserClickDlgItem(Rollout(m), 1032));
  EXPECT_TRUE(IsWindowEnabled(Item(m, 1077)));

  ASSERT_TRUE(m->SelectZone(1));
  PumpMessages();
  // Answer 0 picks Instance and answer 1 picks Copy in the paste dialog, then confirms with OK.
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    SetDialogUser([answer](const ModalDialog& d) {
      UserClickDlgItem(d.dialog, answer == 0 ? IDC_INSTANCE : IDC_COPY_METHOD);
      UserClickDlgItem(d.dialog, IDOK);
    });
    ASSERT_TRUE(UserClickDlgItem(Rollout(m), 1077));
    ASSERT_EQ(to->getStrokeNum(), 2);
    EXPECT_EQ(to->GetStrokeEnable(0, 0), 1);
    EXPECT_EQ(to->GetStrokeEnable(1, 0), 0);
    // An instance puts the very same stroke object in the target zone; a copy puts a different
    // one.
    EXPECT_EQ(to->getStroke(0) == from->getStroke(0), answer == 0);
    ASSERT_NE(to->getStroke(0), nullptr);
    // The whole paste is one step: undo empties the zone again.
    theHold.Undo();
    PumpMessages();
    EXPECT_EQ(to->getStrokeNum(), 0);
  }

  // Only the new-scene notification is sent, yet it must empty the clipboard.
  BroadcastNotification(NOTIFY_SYSTEM_POST_NEW);
  EXPECT_EQ(StrokeSetClipboard().NumRefs(), 0);
  // The list is refreshed explicitly so the Paste button is recomputed from the now empty
  // clipboard.
  Proc(m)->RefreshStrokeList();
  EXPECT_FALSE(IsWindowEnabled(Item(m, 1077)));
}

}  // namespace
}  // namespace kvo3mtltest

namespace kvo3mtltest {
namespace {

// Adds helpers for the Set Number and Delete dialogs on top of the rollout fixture.
class Kvo3ZoneStrokeDialogsTest : public Kvo3ZoneDlgProcTest {
 protected:
  // Five strokes "#1".."#5"; the stroke numbered 3 (index 2) switched off.
  Kvo3Mtl* OpenFive() {
    Kvo3Mtl* m = Open({{0, 100}});
    SetStrokes(m->GetZone(0), 5);
    theHold.Begin();
    // Arguments are block ID, time, value, then tab index: value 0 at index 2.
    ZoneBlock(m->GetZone(0))->SetValue(Kvo3Zone::kStrokeEnable, 0, 0, 2);
    theHold.Accept("test");
    PumpMessages();
    return m;
  }
  static std::vector<std::string> StrokeNames(Kvo3Zone* z) {
    std::vector<std::string> names;
    // Names are listed in index order, with an empty string for an entry that has no map.
    for (int i = 0; i < z->getStrokeNum(); ++i) names.push_back(z->GetStrokeMap(i) ? z->GetStrokeMap(i)->GetName().data() : "");
    return names;
  }
};

TEST_F(Kvo3ZoneStrokeDialogsTest, SetNumberOffersZeroToAHundredAndIsOneStep) {
  Kvo3Mtl* m = OpenFive();
  Kvo3Zone* z = m->GetZone(0);
  std::string caption;
  // The -1 values show whether the dialog answerer never ran.
  float low = -1, high = -1;
  SetDialogUser([&](const ModalDialog& d) {
    char text[64] = "";
    GetWindowTextA(d.dialog, text, sizeof text);
    caption = text;
    ISpinnerControl* spin = GetISpinner(GetDlgItem(d.dialog, IDC_SET_NUMBER_SPIN));
    ASSERT_NE(spin, nullptr);
    low = spin->GetFMin();
    high = spin->GetFMax();
    // The dialog opens at the current count of five.
    EXPECT_EQ(spin->GetIVal(), 5);
    // Set without a notification; OK then reads the spinner's value.
    spin->SetValue(3, FALSE);
    ReleaseISpinner(spin);
    UserClickDlgItem(d.dialog, IDOK);
  });
  const int steps = theHold.NumUndoSteps();
  ASSERT_TRUE(UserClickDlgItem(Rollout(m), 1033));
  EXPECT_EQ(caption, "Set number of strokes");
  EXPECT_EQ(low, 0.0f);
  EXPECT_EQ(high, 100.0f);
  // Shrinking keeps the strokes numbered 1 to 3.
  EXPECT_EQ(StrokeNames(z), (std::vector<std::string>{"#3", "#2", "#1"}));
  EXPECT_EQ(Text(Item(m, 1009)), "3");
  // The whole change is one undo step, labelled as a parameter change.
  ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
  EXPECT_STREQ(theHold.UndoLabel(0).data(), "Param Change");
  theHold.Undo();
  PumpMessages();
  EXPECT_EQ(z->getStrokeNum(), 5);

  // Escape (the dialog's only way out besides OK) changes nothing.
  SetDialogUser(nullptr);
  ASSERT_TRUE(UserClickDlgItem(Rollout(m), 1033));
  EXPECT_EQ(z->getStrokeNum(), 5);
  // After the undo the count is back to steps, and Escape adds none.
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1 - 1);
}

TEST_F(Kvo3ZoneStrokeDialogsTest, DeleteKeepsTheUnselectedStrokesWithTheirFlags) {
  Kvo3Mtl* m = OpenFive();
  Kvo3Zone* z = m->GetZone(0);
  std::vector<std::string> rows;
  // Nothing selected (All, then Invert): nothing changes and no step is recorded.
  SetDialogUser([&](const ModalDialog& d) {
    // All followed by Invert leaves no row selected.
    UserClickDlgItem(d.dialog, IDC_DELETE_STROKES_ALL);
    UserClickDlgItem(d.dialog, IDC_DELETE_STROKES_INVERT);
    UserClickDlgItem(d.dialog, IDOK);
  });
  const int steps = theHold.NumUndoSteps();
  ASSERT_TRUE(UserClickDlgItem(Rollout(m), 1035));
  EXPECT_EQ(z->getStrokeNum(), 5);
  // An empty selection records no undo step.
  EXPECT_EQ(theHold.NumUndoSteps(), steps);

  // The rows numbered 4 and 2 selected (rows 1 and 3, top first).
  SetDialogUser([&](const ModalDialog& d) {
    HWND list = GetDlgItem(d.dialog, IDC_DELETE_STROKES_LIST);
    // Copies every row's text so the test can check the order and format after the dialog closes.
    for (int i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
      char text[128] = "";
      SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      rows.push_back(text);
    }
    // A click on row 1 and then a control-click on row 3. Rows run 5 to 1 from the top, so these
    // are strokes 4 and 2.
    UserClickListItem(list, 1);
    UserClickListItem(list, 3, MK_CONTROL);
    UserClickDlgItem(d.dialog, IDOK);
  });
  ASSERT_TRUE(UserClickDlgItem(Rollout(m), 1035));
  ASSERT_EQ(rows.size(), 5u);
  // rfind at position 0 is a prefix test: the row starts with its number and the stroke's name.
  EXPECT_EQ(rows[0].rfind("5 : #5", 0), 0u) << rows[0];
  EXPECT_EQ(rows[4].rfind("1 : #1", 0), 0u) << rows[4];
  EXPECT_EQ(StrokeNames(z), (std::vector<std::string>{"#5", "#3", "#1"}));
  EXPECT_EQ(z->GetStrokeEnable(0, 0), 1);
  EXPECT_EQ(z->GetStrokeEnable(1, 0), 0);  // the stroke numbered 3 kept its flag
  EXPECT_EQ(z->GetStrokeEnable(2, 0), 1);
  // The three strokes left are renumbered 3 to 1 in the rows.
  EXPECT_EQ(Labels(m), "3 :|2 :|1 :|||");
  ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
  theHold.Undo();
  PumpMessages();
  // Undo restores all five names and the switched-off flag of the stroke numbered 3.
  EXPECT_EQ(StrokeNames(z), (std::vector<std::string>{"#5", "#4", "#3", "#2", "#1"}));
  EXPECT_EQ(z->GetStrokeEnable(2, 0), 0);
}

TEST_F(Kvo3ZoneStrokeDialogsTest, MapButtonsAreTheMaterialsSubMapSlots) {
  Kvo3Mtl* m = Open({{0, 50}, {50, 100}});
  // The second zone is used so its slot numbers differ from the first zone's.
  ASSERT_TRUE(m->SelectZone(1));
  PumpMessages();
  Kvo3Zone* z = m->GetZone(1);
  SetStrokes(z, 2);
  Kvo3ZoneDlgProc* proc = Proc(m);
  // The colour-map button maps to the zone's slot 0, and the row buttons to slots 1 and 2.
  EXPECT_EQ(proc->FindSubTexFromHWND(Item(m, 1007)), m->FindZoneSubTexmap(z, 0));
  EXPECT_EQ(proc->FindSubTexFromHWND(Item(m, 1017)), m->FindZoneSubTexmap(z, 1));
  EXPECT_EQ(proc->FindSubTexFromHWND(Item(m, 1019)), m->FindZoneSubTexmap(z, 2));
  EXPECT_EQ(proc->FindSubTexFromHWND(Item(m, 1021)), -1);  // a hidden row
  EXPECT_EQ(proc->FindSubTexFromHWND(Item(m, 1009)), -1);
  // The zone's first slot is above 0, so slot numbers are the material's and not the zone's own.
  EXPECT_GT(m->FindZoneSubTexmap(z, 0), 0);

  // A click on an empty stroke entry lets the user browse for its map.
  Tab<ReferenceTarget*> strokes = TabOf({nullptr, z->getStroke(1)});
  theHold.Begin();
  z->setStroke(strokes);
  theHold.Accept("test");
  PumpMessages();
  ICustButton* row0 = GetICustButton(Item(m, 1017));
  EXPECT_EQ(row0->GetText(), "None");
  ClassDesc* offered = nullptr;
  // The browse answerer picks the first class offered, or cancels when none is offered.
  Core().SetBrowseUser([&](const BrowseRequest& r) {
    offered = r.classes.empty() ? nullptr : r.classes.front();
    return BrowseChoice{offered ? BrowseChoice::kClass : BrowseChoice::kCancel, offered};
  });
  ASSERT_TRUE(UserClickControl(Item(m, 1017)));
  PumpMessages();
  // Cleared so no later browse reaches this lambda and its captured locals.
  Core().SetBrowseUser(nullptr);
  ASSERT_NE(offered, nullptr);
  ASSERT_NE(z->GetStrokeMap(0), nullptr);
  EXPECT_EQ(z->GetStrokeMap(0)->ClassID(), offered->ClassID());
  // The button now shows the new map's full name instead of "None".
  EXPECT_EQ(row0->GetText(), z->GetStrokeMap(0)->GetFullName().data());
  ReleaseICustButton(row0);

  // Dragging the second stroke onto the colour-map button shares it as the zone's colour map.
  HWND from = Item(m, 1019), to = Item(m, 1007);
  RECT target;
  GetClientRect(to, &target);
  POINT drop{(target.right) / 2, (target.bottom) / 2};
  MapWindowPoints(to, from, &drop, 1);
  UserDrag(from, POINT{10, 5}, drop, 6);
  PumpMessages();
  // The colour map is the same object as the stroke's map, not a copy.
  EXPECT_EQ(z->GetColorMap(), z->GetStrokeMap(1));
}

}  // namespace
}  // namespace kvo3mtltest
