// The line effect's rollout in the host's render-effects panel, driven through its controls: the line-set list
// edits with their selection and current-line-set rules and undo steps, the object add filter, relinking with its
// scope, the size radios; and the line-set rollups: the side tab, rollups kept and re-bound across line sets and
// effects, the edge enables, cross paste of reductions, the curve window titles.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/CurveClipboard.h"
#include "host/app/HostCore.h"
#include "host/app/HostPanels.h"
#include "host/sdk/Hold.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/INode.h"
#include "host/sdk/Object.h"
#include "host/sdk/StdMat.h"
#include "host/sdk/TriObject.h"
#include "host/win/Windows.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lines/LineSetAccessor.h"
#include "lineui/Kvo3LineDlgProc.h"
#include "lineui/Kvo3LinesetDlgProcs.h"
#include "lineui/LineRolloutLink.h"
#include "lineui/brush/BrushEditorWindow.h"
#include "resources/resource.h"

namespace {

using L = Kvo3Lineset;

// A node object that can never become a mesh (as a light or a helper).
class TestHelper : public HelperObject {
 public:
  Class_ID ClassID() override { return Class_ID(0x6B7A1001, 0x10); }
  void GetClassName(CStr& s) override { s = "TestHelper"; }
};

// A null line set and a null name string both come back as "none", so Names can still join a list
// that holds an empty slot.
std::string NameOf(Kvo3Lineset* s) {
  const char* n = s ? s->GetParamBlock(L::kBasicBlock)->GetStr(L::kName) : nullptr;
  return n ? n : "none";
}

// Collects the indices of the set bits in ascending order. A five-bit array with bits 1 and 3 set
// gives {1, 3}, and an array with no bits set gives an empty vector, which is what the cases
// compare against when nothing is selected.
std::vector<int> Rows(const BitArray& bits) {
  std::vector<int> rows;
  for (int i = 0; i < bits.GetSize(); ++i) {
    if (bits[i]) rows.push_back(i);
  }
  return rows;
}

class LineRolloutTest : public testing::Test {
 protected:
  // The panel is built on the host core's directory and main window. The curve clipboard is
  // emptied so that a copy left by an earlier test cannot be pasted by the curve tests.
  void SetUp() override {
    core = static_cast<HostCore*>(GetCOREInterface());
    panel = std::make_unique<EffectsPanel>(*core, core->Directory(), core->GetMAXHWnd());
    ClearCurveClipboard();
  }
  // If the hidden side (tab 1) is still remembered, the first effect is reopened and tab 0 is
  // chosen again, so the side does not carry into the next test. Without a current line set there
  // is no basic rollup to hold the tab, so that step is skipped. The panel goes before the hooks,
  // the undo history and the scene are reset.
  void TearDown() override {
    if (ShownLinesetSide() != 0 && Open(effects.empty() ? nullptr : effects[0])) {
      if (effects[0]->GetSelectedLineset() >= 0) UserSelectTab(Item(Basic(), IDC_LINESET_SIDE_TAB), 0);
    }
    panel.reset();
    core->SetHitByNameUser(nullptr);
    SetDialogUser(nullptr);
    theHold.Reset();
    core->GetScene().Reset();
  }
  // An empty clipboard type with no block and no curve, so GetCurveClipboardType reads as empty
  // and every paste button has nothing to take.
  static void ClearCurveClipboard() { CopyToCurveClipboard(kClipboardEmpty, nullptr, nullptr); }

  // A line effect of the scene with line sets of the given names, the first current.
  Kvo3Line* NewEffect(std::vector<std::string> names) {
    // The effect is added to the host before its line sets are made. Each line set gets its name
    // through the basic block. SetLinesets takes the whole list at once with an empty selection
    // bit array. The effect is also pushed onto effects, where TearDown looks for the first one.
    auto* e = static_cast<Kvo3Line*>(static_cast<ReferenceTarget*>(theKvo3LineDesc->Create(FALSE)));
    core->AddEffect(e);
    Tab<ReferenceTarget*> list;
    for (const std::string& n : names) {
      auto* s = static_cast<Kvo3Lineset*>(static_cast<ReferenceTarget*>(theKvo3LinesetDesc->Create(FALSE)));
      s->GetParamBlock(L::kBasicBlock)->SetValue(L::kName, 0, n.c_str());
      ReferenceTarget* t = s;
      list.Append(1, &t);
    }
    e->SetLinesets(list, 0, BitArray());
    effects.push_back(e);
    return e;
  }
  // Fills proc and dialog, which List, Shown, Enabled and the other helpers read, so each test
  // must call Open before using them. It returns false when the panel refuses the effect or when
  // no open dialog proc with a window is found for it.
  bool Open(Kvo3Line* e) {
    if (!e || !panel->Open(e)) return false;
    proc = Kvo3LineDlgProc::FindOpen(e);
    dialog = proc ? proc->GetHWnd() : nullptr;
    return dialog != nullptr;
  }
  static HWND Item(HWND d, int id) { return GetDlgItem(d, id); }
  HWND List() const { return GetDlgItem(dialog, IDC_LINESET_LIST); }
  // LB_SETSEL with FALSE and -1 clears every row first, then each listed row is set. An empty
  // vector leaves nothing selected. Per Win32 behaviour LB_SETSEL sends no selection-change
  // notification, so this only sets the rows a button will act on and does not change the current
  // line set.
  void Select(std::vector<int> rows) {
    SendMessageA(List(), LB_SETSEL, FALSE, -1);
    for (int r : rows) SendMessageA(List(), LB_SETSEL, TRUE, r);
  }
  // Joins the line set names with single spaces, so A, B, C gives "A B C" and an effect with no
  // line sets gives an empty string.
  static std::string Names(Kvo3Line* e) {
    std::string s;
    for (int i = 0; i < e->getLinesetNum(); ++i) s += (i ? " " : "") + NameOf(e->GetLineset(i));
    return s;
  }
  // The line-set list box's rows as Names gives the effect's list.
  std::string ListRows() const {
    std::string s;
    // Joined exactly the way Names joins, so equal strings mean the list box and the effect's list
    // agree row for row.
    for (const std::string& row : ListTexts(IDC_LINESET_LIST)) s += (s.empty() ? "" : " ") + row;
    return s;
  }
  std::vector<int> SelectedRows() const {
    BitArray bits;
    GetListBoxSelection(bits, List());
    return Rows(bits);
  }
  // The row count is read again on each pass, and each row's text is copied into a fixed 256-char
  // buffer.
  std::vector<std::string> ListTexts(int id) const {
    std::vector<std::string> out;
    HWND list = GetDlgItem(dialog, id);
    for (int i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
      char buf[256] = "";
      SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
      out.push_back(buf);
    }
    return out;
  }
  bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
  // Asks the open proc rather than using the effect passed to Open, because SetThing can switch
  // the proc to another effect while the dialog stays open.
  Kvo3Line* Shown() const { return proc ? proc->GetEffect() : nullptr; }
  // The first of the effect's line-set maps is the basic rollup and the second is the one that
  // holds the damp map. The first is null while no line set is current, so callers that use it
  // require a current line set.
  IParamMap2* LineMap() const { return Shown()->LinesetMaps()[0]; }
  HWND Basic() const { return LineMap() ? LineMap()->GetHWnd() : nullptr; }
  IParamMap2* EdgeMap() const {
    // The edge and brush maps are children owned by the basic rollup's user dialog proc. The
    // dynamic_cast returns null when that proc is of another type.
    auto* basic = dynamic_cast<Kvo3LinesetBasicDlgProc*>(LineMap()->GetUserDlgProc());
    return basic ? basic->GetEdgeMap() : nullptr;
  }
  IParamMap2* BrushMap() const {
    auto* basic = dynamic_cast<Kvo3LinesetBasicDlgProc*>(LineMap()->GetUserDlgProc());
    return basic ? basic->GetBrushMap() : nullptr;
  }
  IParamMap2* DampMap() const {
    // The damp map comes from the user proc of the second line-set map, and is null when that map
    // or its proc is missing.
    IParamMap2* roll = Shown()->LinesetMaps()[1];
    auto* p = roll ? dynamic_cast<Kvo3LinesetDamprollDlgProc*>(roll->GetUserDlgProc()) : nullptr;
    return p ? p->GetDampMap() : nullptr;
  }
  INode* AddNode(const char* name, Object* obj) { return core->AddNode(name, obj); }
  // A click on a control of a line-set rollout: the panels open and the column scrolled so that it shows, then
  // scrolled back.
  bool Click(HWND d, int id) {
    HWND control = GetDlgItem(d, id);
    IRollupWindow* rollup = GetIRollup(panel->GetRollupWindow());
    if (!control || !rollup) return false;
    // Every panel is opened so that the control has a real position in the column.
    for (int i = 0; i < rollup->GetNumPanels(); ++i) rollup->SetPanelOpen(i, TRUE);
    RECT column{}, at{};
    GetWindowRect(panel->GetRollupWindow(), &column);
    GetWindowRect(control, &at);
    const int was = rollup->GetScrollPos();
    // Scrolls so that the control sits 40 pixels below the top of the column. For example, with
    // the column top at 100, the control top at 700 and the scroll position at 0, the new position
    // is 0 + 600 - 40 = 560. The old position is put back after the click.
    rollup->SetScrollPos(was + (at.top - column.top) - 40);
    const bool clicked = UserClickDlgItem(d, id);
    rollup->SetScrollPos(was);
    ReleaseIRollup(rollup);
    return clicked;
  }

  HostCore* core = nullptr;
  std::unique_ptr<EffectsPanel> panel;
  // Every effect made by NewEffect, in order. TearDown uses only the first.
  std::vector<Kvo3Line*> effects;
  // Both are set by Open, and stay null until it succeeds.
  Kvo3LineDlgProc* proc = nullptr;
  HWND dialog = nullptr;
};

TEST_F(LineRolloutTest, ListEditsFollowTheSelectionAndCurrentRulesInOneUndoStepEach) {
  // count is how many of A to E become line sets. current is the current line set before the
  // click, and selected is the rows picked before it. after, currentAfter and selectedAfter are
  // the expected state afterwards. steps is the expected number of new undo steps, 0 when the
  // click changes nothing.
  struct Case {
    const char* name;
    int count;
    int current;
    std::vector<int> selected;
    int button;
    const char* after;
    int currentAfter;
    std::vector<int> selectedAfter;
    int steps;
  };
  // For example, deleting rows 3 and 4 of A B C D E while row 4 is current leaves A B C, with the
  // last remaining row, 2, current and selected. Moving up rows {0, 2} leaves row 0 in place
  // because it is already at the top, and swaps C with B, giving A C B D with rows {0, 1}
  // selected.
  const Case cases[] = {
      {"add puts Set4 first and current", 3, 1, {1}, IDC_LINESET_ADD, "Set4 A B C", 0, {0}, 1},
      {"delete the last two while the fifth is current", 5, 4, {3, 4}, IDC_LINESET_DELETE, "A B C", 2, {2}, 1},
      {"delete above the current keeps its index", 4, 2, {0}, IDC_LINESET_DELETE, "B C D", 2, {2}, 1},
      {"delete with nothing selected", 3, 0, {}, IDC_LINESET_DELETE, "A B C", 0, {}, 0},
      {"up: the block at the top stays, row 2 moves", 4, 0, {0, 2}, IDC_LINESET_UP, "A C B D", 0, {0, 1}, 1},
      {"up: a block moves as one, the current follows", 4, 2, {1, 2}, IDC_LINESET_UP, "B C A D", 1, {0, 1}, 1},
      {"up: the neighbour that gives way keeps the row", 4, 0, {1}, IDC_LINESET_UP, "B A C D", 0, {0}, 1},
      {"down: the last row stays", 4, 0, {3}, IDC_LINESET_DOWN, "A B C D", 0, {3}, 0},
      {"down: the current follows", 4, 1, {1}, IDC_LINESET_DOWN, "A C B D", 2, {2}, 1},
  };
  const char* const kNames[] = {"A", "B", "C", "D", "E"};
  // Each case builds a fresh effect and closes the panel at the end. Effects from earlier cases
  // stay in the scene until TearDown.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names(kNames, kNames + c.count);
    Kvo3Line* e = NewEffect(names);
    e->SelectLineset(c.current);
    ASSERT_TRUE(Open(e));
    Select(c.selected);
    const std::string before = Names(e);
    // The undo count is taken just before the click, so only the steps that the click itself adds
    // are compared.
    const int steps = theHold.NumUndoSteps();
    ASSERT_TRUE(UserClickDlgItem(dialog, c.button));
    EXPECT_EQ(Names(e), c.after);
    EXPECT_EQ(e->GetSelectedLineset(), c.currentAfter);
    EXPECT_EQ(SelectedRows(), c.selectedAfter);
    EXPECT_EQ(ListRows(), c.after);
    ASSERT_EQ(theHold.NumUndoSteps(), steps + c.steps);
    // A single undo must bring back the names, the current line set and the list box's rows and
    // selection together, and a redo must restore the state after the click. Cases with no step
    // are not undone.
    if (c.steps) {
      theHold.Undo();
      EXPECT_EQ(Names(e), before);
      EXPECT_EQ(e->GetSelectedLineset(), c.current);
      EXPECT_EQ(ListRows(), before);
      EXPECT_EQ(SelectedRows(), c.selected);
      theHold.Redo();
      EXPECT_EQ(ListRows(), c.after);
      EXPECT_EQ(SelectedRows(), c.selectedAfter);
    }
    panel->Close();
  }
}

// A list change reaches the list box as the rows it takes out and puts in, each row reading one line set's name: an
// Add, its undo and its redo send the list box as many messages at 40 line sets as at 4. A refill read every line
// set's name, so that the 2,000th Add cost 2,000 times the first's.
TEST_F(LineRolloutTest, AListChangeCostsTheListBoxTheSameWhateverTheListsLength) {
  // These are static because the subclass procedure is a captureless lambda turned into a plain
  // function pointer by the unary plus, so it can reach only statics.
  static int messages = 0;
  static WNDPROC listProc = nullptr;
  auto counted = [&](int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("S" + std::to_string(i));
    Kvo3Line* e = NewEffect(names);
    EXPECT_TRUE(Open(e));
    // The list box is subclassed so that every message reaching it is counted before being passed
    // on to its old procedure. The old procedure is put back before the panel closes.
    listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(List(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) {
                            ++messages;
                            return CallWindowProcA(listProc, h, m, w, l);
                          })));
    std::vector<int> sent;
    // Resets the counter, runs one action, records its message count and checks that the list box
    // still matches the effect. The vectors for 4 and 40 line sets must then be equal entry by
    // entry.
    auto step = [&](const char* what, auto&& act) {
      messages = 0;
      act();
      sent.push_back(messages);
      EXPECT_EQ(ListRows(), Names(e)) << what << " at " << count;
    };
    step("an Add", [&] { EXPECT_TRUE(UserClickDlgItem(dialog, IDC_LINESET_ADD)); });
    // After an Add, only the new first row is selected.
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    step("its undo", [&] { theHold.Undo(); });
    step("its redo", [&] { theHold.Redo(); });
    step("another Add", [&] { EXPECT_TRUE(UserClickDlgItem(dialog, IDC_LINESET_ADD)); });
    EXPECT_EQ(e->getLinesetNum(), count + 2);
    SetWindowLongPtrA(List(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listProc));
    panel->Close();
    return sent;
  };
  const std::vector<int> few = counted(4);
  EXPECT_EQ(counted(40), few);
}

// After a list edit the caret and the anchor stand on the line set the edit made current, as after a click on its
// row: a shift-click after an Add selects from the added line set, one after an undo from the line set that is
// current again, one after a Delete from the current line set.
TEST_F(LineRolloutTest, AShiftClickAfterAListEditExtendsFromTheLineSetItMadeCurrent) {
  Kvo3Line* e = NewEffect({"A", "B", "C", "D", "E"});
  e->SelectLineset(3);
  ASSERT_TRUE(Open(e));
  // The click on row 3 puts the caret and the anchor on D before any edit.
  ASSERT_TRUE(UserClickListItem(List(), 3));
  struct Step {
    const char* what;
    std::function<void()> edit;
    const char* rows;
    int current;
    int shiftClicked;
    std::vector<int> selected;
  };
  // The added name follows the count of line sets: three give Set4 in the cases above, and five
  // give Set6 here. After the Add, current is 0, so a shift-click on row 2 selects 0 to 2. The
  // undo makes D at row 3 current again, so a shift-click on row 1 selects 1 to 3. The Delete
  // removes E only, so B, made current by the previous shift-click, stays at row 1.
  const Step steps[] = {
      {"an Add", [&] { ASSERT_TRUE(UserClickDlgItem(dialog, IDC_LINESET_ADD)); }, "Set6 A B C D E", 0, 2, {0, 1, 2}},
      {"its undo", [&] { theHold.Undo(); }, "A B C D E", 3, 1, {1, 2, 3}},
      {"a Delete below the current line set",
       [&] {
         // The programmatic selection picks only the row to delete, leaving the current line set
         // and the anchor where the shift-click put them.
         Select({4});
         ASSERT_TRUE(UserClickDlgItem(dialog, IDC_LINESET_DELETE));
       },
       "A B C D", 1, 2, {1, 2}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.edit();
    ASSERT_EQ(ListRows(), step.rows);
    ASSERT_EQ(e->GetSelectedLineset(), step.current);
    ASSERT_TRUE(UserClickListItem(List(), step.shiftClicked, MK_SHIFT));
    EXPECT_EQ(SelectedRows(), step.selected);
    EXPECT_EQ(e->GetSelectedLineset(), step.shiftClicked) << "the clicked row is current";
  }
}

// Deleting every row leaves the current index at -1. Every button that needs a current line set
// turns off, but Add stays on so a line set can still be made.
TEST_F(LineRolloutTest, DeletingEveryLinesetLeavesNoneCurrentAndTheButtonsOff) {
  Kvo3Line* e = NewEffect({"A", "B"});
  ASSERT_TRUE(Open(e));
  EXPECT_TRUE(Enabled(IDC_LINESET_DELETE) && Enabled(IDC_LINESET_UP) && Enabled(IDC_OBJECT_ADD));
  Select({0, 1});
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_LINESET_DELETE));
  EXPECT_EQ(e->getLinesetNum(), 0);
  EXPECT_EQ(e->GetSelectedLineset(), -1);
  for (int id : {IDC_LINESET_DELETE, IDC_LINESET_UP, IDC_LINESET_DOWN, IDC_OBJECT_ADD, IDC_OBJECT_DELETE,
                 IDC_MTL_ADD, IDC_MTL_DELETE}) {
    EXPECT_FALSE(Enabled(id)) << id;
  }
  EXPECT_EQ(e->LinesetMaps()[0], nullptr);  // the line-set rollups closed
  EXPECT_TRUE(Enabled(IDC_LINESET_ADD));
}

TEST_F(LineRolloutTest, ClickingARowMakesItCurrentAndDeselectingKeepsTheCurrent) {
  Kvo3Line* e = NewEffect({"A", "B", "C"});
  ASSERT_TRUE(Open(e));
  IParamMap2* line = LineMap();
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(UserClickListItem(List(), 2));
  EXPECT_EQ(e->GetSelectedLineset(), 2);
  EXPECT_EQ(LineMap(), line);  // the rollup is kept and shows the new current line set
  EXPECT_EQ(line->GetParamBlock(), e->GetLineset(2)->GetParamBlock(L::kBasicBlock));
  // The control-click removes the row from the selection but must not clear the current line set.
  ASSERT_TRUE(UserClickListItem(List(), 2, MK_CONTROL));  // takes row 2 out of the selection
  EXPECT_EQ(e->GetSelectedLineset(), 2);
}

TEST_F(LineRolloutTest, ObjectAddOffersOnlyMeshableNodesInNoLinesetOfTheEffect) {
  Kvo3Line* e = NewEffect({"A", "B"});
  // InA sits in line set A, Free belongs to no line set, and Helper can never become a mesh.
  // Member is put inside a group, so it is the group head, not the member, that is offered.
  INode* inA = AddNode("InA", new TriObject);
  INode* free = AddNode("Free", new TriObject);
  AddNode("Helper", new TestHelper);
  INode* member = AddNode("Member", new TriObject);
  INode* head = core->GroupNodes({member}, "Group");
  ASSERT_NE(head, nullptr);
  {
    Tab<INode*> nodes;
    nodes.Append(1, &inA);
    // The setup edit is wrapped in its own accepted hold, so the undo counts taken later start
    // from after it.
    theHold.Begin();
    e->GetLineset(0)->AppendObjects(nodes);
    theHold.Accept("setup");
  }
  e->SelectLineset(1);
  ASSERT_TRUE(Open(e));
  std::vector<std::string> offered;
  std::string title;
  std::vector<INode*> choice;
  // Records the dialog title and the offered node names, then returns choice. An empty choice acts
  // as a cancel.
  core->SetHitByNameUser([&](const HitByNameRequest& r) {
    title = r.title;
    offered.clear();
    for (INode* n : r.offered) offered.push_back(n->GetName());
    return choice;
  });
  const int steps = theHold.NumUndoSteps();
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_OBJECT_ADD));  // cancelled: nothing changes
  EXPECT_EQ(title, "Add Objects");
  EXPECT_EQ(offered, (std::vector<std::string>{"Free", "Group"}));
  EXPECT_EQ(theHold.NumUndoSteps(), steps);

  // Picking both offered nodes adds them to the current line set B in one undo step, and enables
  // Delete.
  choice = {free, head};
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_OBJECT_ADD));
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
  EXPECT_EQ(ListTexts(IDC_OBJECT_LIST), (std::vector<std::string>{"Free", "Group"}));
  EXPECT_TRUE(Enabled(IDC_OBJECT_DELETE));
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_OBJECT_ADD));
  EXPECT_TRUE(offered.empty());  // every candidate is in a line set now, whichever is current

  // The object list follows renames (one of the scene notifications it listens to).
  core->RenameNode(free, "Renamed");
  EXPECT_EQ(ListTexts(IDC_OBJECT_LIST), (std::vector<std::string>{"Renamed", "Group"}));

  // Delete offers only the current line set's objects, now including the renamed node, and removes
  // the chosen group head.
  choice = {head};
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_OBJECT_DELETE));
  EXPECT_EQ(title, "Delete Objects");
  EXPECT_EQ(offered, (std::vector<std::string>{"Renamed", "Group"}));
  EXPECT_EQ(ListTexts(IDC_OBJECT_LIST), (std::vector<std::string>{"Renamed"}));
}

TEST_F(LineRolloutTest, RelinkCoversThisEffectOrAllAndLeavesNoEmptyStep) {
  // Two materials share the name "Metal". gone is used by no node in the scene, while inScene is
  // on Box. Both effects start out holding gone.
  auto* gone = new StdMat;
  gone->SetName("Metal");
  auto* inScene = new StdMat;
  inScene->SetName("Metal");
  AddNode("Box", new TriObject)->SetMtl(inScene);
  Kvo3Line* first = NewEffect({"A"});
  Kvo3Line* second = NewEffect({"B"});
  for (Kvo3Line* e : {first, second}) {
    Tab<Mtl*> mtls;
    Mtl* m = gone;
    mtls.Append(1, &m);
    theHold.Begin();
    e->GetLineset(0)->AppendMaterials(mtls);
    theHold.Accept("setup");
  }
  ASSERT_TRUE(Open(first));
  EXPECT_EQ(ListTexts(IDC_MTL_LIST), (std::vector<std::string>{"Metal"}));

  bool allEnabled = false;
  int ticked = -1;
  // Each time the relink dialog opens, the hook records whether the "all" radio is enabled and
  // which radio is ticked before any click (0 for this effect only, 1 for all). It then optionally
  // clicks a radio and presses the given button.
  auto answer = [&](int radio, int button) {
    SetDialogUser([&, radio, button](const ModalDialog& d) {
      allEnabled = IsWindowEnabled(GetDlgItem(d.dialog, IDC_RELINK_ALL)) != FALSE;
      ticked = IsDlgButtonChecked(d.dialog, IDC_RELINK_SELECTED) == BST_CHECKED ? 0 : 1;
      if (radio) UserClickDlgItem(d.dialog, radio);
      UserClickDlgItem(d.dialog, button);
    });
  };
  const int steps = theHold.NumUndoSteps();
  answer(0, IDCANCEL);
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_MTL_RELINK));
  EXPECT_TRUE(allEnabled);
  EXPECT_EQ(theHold.NumUndoSteps(), steps);

  // With the default scope only the shown effect's line set moves to the scene material, and the
  // second effect keeps gone.
  answer(0, IDOK);  // this effect only (the remembered choice)
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_MTL_RELINK));
  EXPECT_EQ(ticked, 0);
  EXPECT_EQ(first->GetLineset(0)->GetMaterial(0), inScene);
  EXPECT_EQ(second->GetLineset(0)->GetMaterial(0), gone);
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);

  // Choosing "all" relinks the second effect too, and the scope is remembered as 1.
  answer(IDC_RELINK_ALL, IDOK);
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_MTL_RELINK));
  EXPECT_EQ(second->GetLineset(0)->GetMaterial(0), inScene);
  EXPECT_EQ(RememberedRelinkScope(), 1);

  // The dialog now opens on the remembered "all" choice, but since every line set already holds
  // the scene material, no undo step is recorded.
  answer(0, IDOK);  // nothing left to relink: no step
  const int after = theHold.NumUndoSteps();
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_MTL_RELINK));
  EXPECT_EQ(ticked, 1);
  EXPECT_EQ(theHold.NumUndoSteps(), after);

  // With one line effect in the scene the "all" choice is off and the dialog falls back to this effect.
  panel->Close();
  // The scene reset removes both effects, so effects is cleared to keep TearDown from reaching a
  // pointer that is gone.
  core->GetScene().Reset();
  effects.clear();
  Kvo3Line* alone = NewEffect({"C"});
  ASSERT_TRUE(Open(alone));
  answer(0, IDCANCEL);
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_MTL_RELINK));
  EXPECT_FALSE(allEnabled);
  EXPECT_EQ(ticked, 0);
  EXPECT_EQ(RememberedRelinkScope(), 0);
}

TEST_F(LineRolloutTest, SizeRadiosSetTheTypeOnlyWhenItChanges) {
  Kvo3Line* e = NewEffect({"A"});
  IParamBlock2* main = e->GetParamBlock(0);
  main->SetValue(Kvo3Line::kLineSizeType, 0, 0);
  ASSERT_TRUE(Open(e));
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SIZE_ABSOLUTE), static_cast<UINT>(BST_CHECKED));
  const int steps = theHold.NumUndoSteps();
  // Clicking the radio that is already checked must not record an undo step. Only a real change of
  // kLineSizeType records one.
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_SIZE_ABSOLUTE));
  EXPECT_EQ(theHold.NumUndoSteps(), steps);
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_SIZE_RELATIVE));
  EXPECT_EQ(main->GetInt(Kvo3Line::kLineSizeType), 1);
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
  theHold.Undo();
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SIZE_ABSOLUTE), static_cast<UINT>(BST_CHECKED));
}

TEST_F(LineRolloutTest, TheSideTabHoldsAcrossLinesetsAndRolloutsStayBoundToTheRightBlocks) {
  Kvo3Line* e = NewEffect({"A", "B"});
  ASSERT_TRUE(Open(e));
  Kvo3Lineset* a = e->GetLineset(0);
  Kvo3Lineset* b = e->GetLineset(1);
  IParamMap2* line = LineMap();
  ASSERT_NE(line, nullptr);
  ASSERT_NE(Shown()->LinesetMaps()[1], nullptr);
  // Side tab 0 binds the edge and damp maps to the visible blocks and the brush map to brush (0,
  // 0). Tab 1 rebinds them to the invisible blocks and brush (1, 0).
  EXPECT_EQ(EdgeMap()->GetParamBlock(), a->GetParamBlock(L::kEdgeVisibleBlock));
  EXPECT_EQ(DampMap()->GetParamBlock(), a->GetParamBlock(L::kDampVisibleBlock));

  ASSERT_NE(BrushMap(), nullptr);
  EXPECT_EQ(BrushMap()->GetParamBlock(), a->GetBrush(0, 0)->GetParamBlock(0));

  ASSERT_TRUE(UserSelectTab(GetDlgItem(Basic(), IDC_LINESET_SIDE_TAB), 1));
  EXPECT_EQ(ShownLinesetSide(), 1);
  EXPECT_EQ(EdgeMap()->GetParamBlock(), a->GetParamBlock(L::kEdgeInvisibleBlock));
  EXPECT_EQ(BrushMap()->GetParamBlock(), a->GetBrush(1, 0)->GetParamBlock(0));
  EXPECT_EQ(DampMap()->GetParamBlock(), a->GetParamBlock(L::kDampInvisibleBlock));

  IParamMap2* damp = DampMap();
  // Switching to B keeps the same basic and damp map objects and the hidden side. Only the blocks
  // they show change to B's.
  ASSERT_TRUE(UserClickListItem(List(), 1));
  EXPECT_EQ(LineMap(), line);
  EXPECT_EQ(line->GetParamBlock(), b->GetParamBlock(L::kBasicBlock));
  EXPECT_EQ(EdgeMap()->GetParamBlock(), b->GetParamBlock(L::kEdgeInvisibleBlock));
  EXPECT_EQ(DampMap()->GetParamBlock(), b->GetParamBlock(L::kDampInvisibleBlock));
  EXPECT_EQ(DampMap(), damp);
  ASSERT_NE(BrushMap(), nullptr);
  EXPECT_EQ(BrushMap()->GetParamBlock(), b->GetBrush(1, 0)->GetParamBlock(0));
  EXPECT_EQ(b->GetBrush(1, 0)->GetLinesetDlgOwner(BrushMap()), b);
  // A new common brush of the shown side moves into the open brush map (the old one goes with its last reference).
  IParamMap2* brushMap = BrushMap();
  Kvo3Brush* other = b->GetBrush(1, 3);
  // Replacing the brush in slot (1, 0) of the shown side keeps the open brush map and points it at
  // the new brush's block. The tab stays on side 1.
  b->SetBrush(1, 0, other);
  EXPECT_EQ(BrushMap(), brushMap);
  EXPECT_EQ(brushMap->GetParamBlock(), other->GetParamBlock(0));
  EXPECT_EQ(other->GetLinesetMap(), brushMap);  // the same side: re-bound, not made again
  EXPECT_EQ(TabCtrl_GetCurSel(GetDlgItem(Basic(), IDC_LINESET_SIDE_TAB)), 1);

  // A control of the child map edits the block it shows.
  HWND edge = EdgeMap()->GetHWnd();
  // The clicked edge control must change kEdgeOutline in B's invisible block only, leaving A's
  // block at 0.
  ASSERT_TRUE(Click(edge, 1053));
  EXPECT_EQ(b->GetParamBlock(L::kEdgeInvisibleBlock)->GetInt(L::kEdgeOutline), 1);
  EXPECT_EQ(a->GetParamBlock(L::kEdgeInvisibleBlock)->GetInt(L::kEdgeOutline), 0);

  // Closed while the hidden side shows, reopened: the same line set and side.
  panel->Close();
  EXPECT_EQ(e->GetSelectedLineset(), 1);
  EXPECT_EQ(e->LinesetMaps()[0], nullptr);
  ASSERT_TRUE(Open(e));
  EXPECT_EQ(EdgeMap()->GetParamBlock(), b->GetParamBlock(L::kEdgeInvisibleBlock));
  ASSERT_TRUE(UserSelectTab(GetDlgItem(Basic(), IDC_LINESET_SIDE_TAB), 0));
  EXPECT_EQ(ShownLinesetSide(), 0);
  EXPECT_EQ(EdgeMap()->GetParamBlock(), b->GetParamBlock(L::kEdgeVisibleBlock));
}

TEST_F(LineRolloutTest, ShowingAnotherEffectHandsTheLinesetRollupsOver) {
  Kvo3Line* first = NewEffect({"A", "B"});
  Kvo3Line* second = NewEffect({"C"});
  first->SelectLineset(1);
  ASSERT_TRUE(Open(first));
  IParamMap2* line = LineMap();
  ASSERT_NE(panel->Dialog(), nullptr);
  // Handing the dialog to the second effect moves the same basic map to that effect and binds it
  // to the second effect's first line set. The first effect's map slot is left null.
  panel->Dialog()->SetThing(second);
  EXPECT_EQ(proc->GetEffect(), second);
  EXPECT_EQ(first->LinesetMaps()[0], nullptr);
  EXPECT_EQ(second->LinesetMaps()[0], line);
  EXPECT_EQ(line->GetParamBlock(), second->GetLineset(0)->GetParamBlock(L::kBasicBlock));
  EXPECT_EQ(ListTexts(IDC_LINESET_LIST), (std::vector<std::string>{"C"}));
  EXPECT_EQ(EdgeMap()->GetParamBlock(), second->GetLineset(0)->GetParamBlock(L::kEdgeVisibleBlock));
}

TEST_F(LineRolloutTest, NormalEdgeControlsFollowTheNormalBrush) {
  // normal, respective, wire and ownBrush set the edge block and the own brush slot. radios and
  // limits are the expected enablement. The table implies that the radios need normal edges, plus
  // either no respective brush or a filled own slot. The listed limit controls need the same, with
  // wireframe off as well.
  struct Case {
    bool normal;
    bool respective;
    bool ownBrush;
    bool wire;
    bool radios;
    bool limits;
  };
  const Case cases[] = {
      {false, false, true, false, false, false},  // no normal edges
      {true, false, true, true, true, false},      // wireframe: only the radios
      {true, false, true, false, true, true},      // normal angles with the common brush
      {true, true, false, false, false, false},    // the kind's own slot is empty
      {true, true, true, false, true, true},
  };
  Kvo3Line* e = NewEffect({"A"});
  Kvo3Lineset* s = e->GetLineset(0);
  ASSERT_TRUE(Open(e));
  IParamBlock2* edge = s->GetParamBlock(L::kEdgeVisibleBlock);
  Kvo3Brush* own = s->GetBrush(0, 6);
  // The own brush is kept from being deleted while the cases leave its slot empty, since a brush
  // goes with its last reference. It is unlocked only after being put back.
  own->LockAutoDelete();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.normal << c.respective << c.ownBrush << c.wire);
    edge->SetValue(L::kEdgeNormal, 0, c.normal ? 1 : 0);
    edge->SetValue(L::kRespectiveNormalEnable, 0, c.respective ? 1 : 0);
    edge->SetValue(L::kEdgeNormalWire, 0, c.wire ? 1 : 0);
    s->SetBrush(0, 6, c.ownBrush ? own : nullptr);
    HWND d = EdgeMap()->GetHWnd();
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_EDGE_WIREFRAME) == BST_CHECKED, c.wire);
    for (int id : {IDC_EDGE_WIREFRAME, IDC_EDGE_NORMAL_ANGLE})
      EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, id)) != FALSE, c.radios) << id;
    for (int id : {1056, 1057, 1054, 1055}) EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, id)) != FALSE, c.limits) << id;
  }
  s->SetBrush(0, 6, own);
  own->UnlockAutoDelete();
  // The brush buttons name their brushes; the radios set the mode in one undo step.
  HWND d = EdgeMap()->GetHWnd();
  // The button's text is the own brush's name, and a click opens exactly one editor showing that
  // brush. CloseBrushEditorsOf closes it again before the radio check.
  ICustButton* button = GetICustButton(GetDlgItem(d, 1075));
  EXPECT_EQ(button->GetText(), own->GetName().data());
  ReleaseICustButton(button);
  // A click opens the brush's own editor window.
  ASSERT_TRUE(Click(d, 1075));
  ASSERT_EQ(OpenBrushEditors().size(), 1u);
  EXPECT_EQ(OpenBrushEditors()[0]->shown, static_cast<BrushModelessDlgUser*>(own));
  CloseBrushEditorsOf(s);
  EXPECT_TRUE(OpenBrushEditors().empty());
  const int steps = theHold.NumUndoSteps();
  ASSERT_TRUE(Click(d, IDC_EDGE_WIREFRAME));
  EXPECT_EQ(edge->GetInt(L::kEdgeNormalWire), 1);
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
}

TEST_F(LineRolloutTest, SizeReductionPastesAsAlphaInOneUndoStep) {
  Kvo3Line* e = NewEffect({"Set2"});
  Kvo3Lineset* s = e->GetLineset(0);
  ASSERT_TRUE(Open(e));
  ASSERT_NE(Shown()->LinesetMaps()[1], nullptr);
  IParamBlock2* damp = s->GetParamBlock(L::kDampVisibleBlock);
  // The size reduction is switched on with the range 20 to 300 and an object node, so each of
  // those fields can be checked on the alpha side after the paste.
  damp->SetValue(L::kZScaleEnable, 0, 1);
  damp->SetValue(L::kZScaleMin, 0, 20.0f);
  damp->SetValue(L::kZScaleMax, 0, 300.0f);
  damp->SetValue(L::kZScaleObjectEnable, 0, 1);
  INode* target = AddNode("Target", new TriObject);
  damp->SetValue(L::kZScaleObjectNode, 0, target);
  ICurveCtl* sizeCurve = s->GetCurveCtl(0);
  ICurveCtl* alphaCurve = s->GetCurveCtl(1);
  const float sizeEnd = sizeCurve->GetControlCurve(0)->GetPoint(0, 1).p.y;
  // The two curves must differ beforehand, otherwise the equal end point after the paste would not
  // show that a copy happened.
  ASSERT_NE(sizeEnd, alphaCurve->GetControlCurve(0)->GetPoint(0, 1).p.y);

  HWND d = DampMap()->GetHWnd();
  // A copy from another kind of curve panel is not pasted here.
  CopyToCurveClipboard(kClipboardBrushDetailBasic, damp, sizeCurve);
  int steps = theHold.NumUndoSteps();
  ASSERT_TRUE(Click(d, IDC_DAMP_ALPHA_PASTE));
  EXPECT_EQ(theHold.NumUndoSteps(), steps);

  ASSERT_TRUE(Click(d, IDC_DAMP_SIZE_COPY));
  EXPECT_EQ(GetCurveClipboardType(), kClipboardLinesetDepthSize);
  ASSERT_TRUE(Click(d, IDC_DAMP_ALPHA_PASTE));
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
  // The paste replaces the whole damp block, which is why the pointer differs. The alpha fields
  // take the size values while the size fields stay. The alpha curve control is also replaced by
  // one whose end point matches the size curve, while the size curve control stays the same
  // object.
  IParamBlock2* pasted = s->GetParamBlock(L::kDampVisibleBlock);
  EXPECT_NE(pasted, damp);
  EXPECT_EQ(pasted->GetInt(L::kZAlphaEnable), 1);
  EXPECT_FLOAT_EQ(pasted->GetFloat(L::kZAlphaMin), 20.0f);
  EXPECT_FLOAT_EQ(pasted->GetFloat(L::kZAlphaMax), 300.0f);
  EXPECT_EQ(pasted->GetInt(L::kZAlphaObjectEnable), 1);
  EXPECT_EQ(pasted->GetINode(L::kZAlphaObjectNode), target);
  EXPECT_FLOAT_EQ(pasted->GetFloat(L::kZScaleMin), 20.0f);  // the size kind as it was
  EXPECT_NE(s->GetCurveCtl(1), alphaCurve);
  EXPECT_FLOAT_EQ(s->GetCurveCtl(1)->GetControlCurve(0)->GetPoint(0, 1).p.y, sizeEnd);
  EXPECT_EQ(s->GetCurveCtl(0), sizeCurve);
  EXPECT_EQ(DampMap()->GetParamBlock(), pasted);  // the open rollout shows the pasted block

  // One undo puts back the original block and alpha curve control, and the open rollout shows the
  // old block again.
  theHold.Undo();
  EXPECT_EQ(s->GetParamBlock(L::kDampVisibleBlock), damp);
  EXPECT_EQ(damp->GetInt(L::kZAlphaEnable), 0);
  EXPECT_EQ(s->GetCurveCtl(1), alphaCurve);
  EXPECT_EQ(DampMap()->GetParamBlock(), damp);
}

TEST_F(LineRolloutTest, CurveWindowsAreTitledWithTheLinesetAndKind) {
  Kvo3Line* e = NewEffect({"Set2"});
  Kvo3Lineset* s = e->GetLineset(0);
  ASSERT_TRUE(Open(e));
  // The hidden side is chosen, so its size curve, at curve control index 2, is the one that opens.
  ASSERT_TRUE(UserSelectTab(GetDlgItem(Basic(), IDC_LINESET_SIDE_TAB), 1));
  HWND d = DampMap()->GetHWnd();
  // The buttons are off until their reduction is on.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_DAMP_SIZE_CURVE)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1150)));
  // Each of the two clicks turns on one reduction, and only that reduction's curve button becomes
  // enabled.
  ASSERT_TRUE(Click(d, 1064));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_DAMP_SIZE_CURVE)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1150)));
  ASSERT_TRUE(Click(d, 1149));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 1150)));
  ASSERT_TRUE(Click(d, IDC_DAMP_SIZE_CURVE));
  ICurveCtl* hiddenSize = s->GetCurveCtl(2);
  // The title is the line set name and the kind, joined by " / ". Opening it activates only that
  // curve window, not the visible side's curve 0.
  EXPECT_STREQ(hiddenSize->GetTitle(), "Set2 / Size Reduction");
  EXPECT_TRUE(hiddenSize->IsActive());
  EXPECT_FALSE(s->GetCurveCtl(0)->IsActive());
  hiddenSize->SetActive(FALSE);
}

TEST_F(LineRolloutTest, SceneNotificationsRefreshTheObjectListButNotTheMaterialList) {
  Kvo3Line* e = NewEffect({"A"});
  INode* box = AddNode("Box", new TriObject);
  auto* metal = new StdMat;
  metal->SetName("Metal");
  box->SetMtl(metal);
  {
    Tab<INode*> nodes;
    nodes.Append(1, &box);
    Tab<Mtl*> mtls;
    Mtl* m = metal;
    mtls.Append(1, &m);
    theHold.Begin();
    e->GetLineset(0)->AppendObjects(nodes);
    e->GetLineset(0)->AppendMaterials(mtls);
    theHold.Accept("setup");
  }
  ASSERT_TRUE(Open(e));
  // The material is renamed, but the material list must go on showing "Metal" through every
  // notification below.
  metal->SetName("Renamed metal");
  const int codes[] = {NOTIFY_SCENE_ADDED_NODE, NOTIFY_SCENE_POST_DELETED_NODE, NOTIFY_SELECTIONSET_CHANGED,
                       NOTIFY_NODE_RENAMED, NOTIFY_NODE_HIDE_CHANGED};
  int n = 0;
  // Each pass renames the node to Box1 to Box5 and broadcasts one code. The object list must then
  // show that exact name.
  for (int code : codes) {
    SCOPED_TRACE(code);
    const std::string name = "Box" + std::to_string(++n);
    // The qualified call runs INode's own SetName rather than an override, so the list can learn
    // the name only from the broadcast that follows.
    box->INode::SetName(name.c_str());  // a name the list has not heard of yet
    BroadcastNotification(code, box);
    EXPECT_EQ(ListTexts(IDC_OBJECT_LIST), std::vector<std::string>{name});
    EXPECT_EQ(ListTexts(IDC_MTL_LIST), std::vector<std::string>{"Metal"});
  }
  box->INode::SetName("Unheard");
  BroadcastNotification(NOTIFY_SCENE_POST_GROUP, box);  // not one the rollout listens to
  // The list still holds the name from the last heard notification, Box5, not "Unheard".
  EXPECT_EQ(ListTexts(IDC_OBJECT_LIST), std::vector<std::string>{"Box5"});
}

// A refilled list shows its new rows at the next paint, not what it held before.
TEST_F(LineRolloutTest, RefilledListsPaintTheirNewRows) {
  Kvo3Line* e = NewEffect({"A"});
  INode* box = AddNode("Box", new TriObject);
  Tab<INode*> nodes;
  nodes.Append(1, &box);
  theHold.Begin();
  e->GetLineset(0)->AppendObjects(nodes);
  theHold.Accept("setup");
  ASSERT_TRUE(Open(e));
  HWND objects = GetDlgItem(dialog, IDC_OBJECT_LIST);
  // The list is captured with one row, then captured empty after an Add makes the new first line
  // set current. The two images must have the same size and differ.
  const PixelImage withRow = CaptureWindow(objects);
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_LINESET_ADD));  // the new current line set has no objects
  ASSERT_TRUE(ListTexts(IDC_OBJECT_LIST).empty());
  const PixelImage empty = CaptureWindow(objects);
  ASSERT_EQ(empty.pixels.size(), withRow.pixels.size());
  EXPECT_NE(empty.pixels, withRow.pixels);
  // The Add pushed A down to row 1. Making it current again must paint exactly the first image.
  ASSERT_TRUE(UserClickListItem(List(), 1));
  EXPECT_EQ(CaptureWindow(objects).pixels, withRow.pixels);
}

TEST_F(LineRolloutTest, AnimateSwitchesTheIntervalControls) {
  Kvo3Line* e = NewEffect({"A"});
  ASSERT_TRUE(Open(e));
  // The three controls start disabled. The click sets kRndAuto to 1 and enables them, and an undo
  // disables them again.
  for (int id : {1024, 1027, 1025}) EXPECT_FALSE(Enabled(id)) << id;
  ASSERT_TRUE(UserClickDlgItem(dialog, 1023));
  EXPECT_EQ(e->GetParamBlock(0)->GetInt(Kvo3Line::kRndAuto), 1);
  for (int id : {1024, 1027, 1025}) EXPECT_TRUE(Enabled(id)) << id;
  theHold.Undo();
  for (int id : {1024, 1027, 1025}) EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(LineRolloutTest, OpenAndSaveGoThroughTheFileDialogToALineSettingsFile) {
  Kvo3Line* e = NewEffect({"A", "B"});
  ASSERT_TRUE(Open(e));
  const std::string path = testing::TempDir() + "h10-lineset.kv3";
  // The file is removed before and after use, so a file from another run cannot be read back.
  std::remove(path.c_str());
  std::vector<FileDialogRequest> asked;
  // Answers every file dialog with the same path and records each request, so the save and the
  // open can be checked in order.
  SetFileDialogUser([&](const FileDialogRequest& r) -> std::optional<std::string> {
    asked.push_back(r);
    return path;
  });
  Kvo3Lineset* a = e->GetLineset(0);
  // A's kEdgeNormal is set to 1 before saving, and B starts at 0. Reading the file into B must
  // then change B's value to 1.
  a->GetParamBlock(L::kEdgeVisibleBlock)->SetValue(L::kEdgeNormal, 0, 1);
  ASSERT_TRUE(Click(Basic(), 1045));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].title, "Save Line Settings");
  ASSERT_EQ(asked[0].filters.size(), 2u);
  EXPECT_EQ(asked[0].filters[0].second, "*.kv3");
  // The other line set reads it back.
  ASSERT_TRUE(UserClickListItem(List(), 1));
  Kvo3Lineset* b = e->GetLineset(1);
  ASSERT_EQ(b->GetParamBlock(L::kEdgeVisibleBlock)->GetInt(L::kEdgeNormal), 0);
  ASSERT_TRUE(Click(Basic(), 1151));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_FALSE(asked[1].save);
  EXPECT_EQ(asked[1].title, "Open Line Settings");
  EXPECT_TRUE(theLineSetAccessor->LastResult().ok) << theLineSetAccessor->LastResult().error;
  EXPECT_EQ(b->GetParamBlock(L::kEdgeVisibleBlock)->GetInt(L::kEdgeNormal), 1);
  SetFileDialogUser(nullptr);
  std::remove(path.c_str());
}

// The rows of the material picker without their indentation.
std::vector<std::string> PickerRows(HWND list) {
  std::vector<std::string> rows;
  for (int i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
    char buf[300] = "";
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
    std::string row = buf;
    // Only the leading spaces are stripped, so "   Wood (Standard)" becomes "Wood (Standard)".
    rows.push_back(row.substr(row.find_first_not_of(' ')));
  }
  return rows;
}

TEST_F(LineRolloutTest, MaterialAddHidesTheEffectsMaterialsAndDeleteOffersOnlyTheLinesets) {
  Kvo3Line* e = NewEffect({"A", "B"});
  auto* metal = new StdMat;
  metal->SetName("Metal");
  auto* wood = new StdMat;
  wood->SetName("Wood");
  AddNode("Ball", new TriObject)->SetMtl(metal);
  AddNode("Box", new TriObject)->SetMtl(wood);
  {
    Tab<Mtl*> mtls;
    Mtl* m = metal;
    mtls.Append(1, &m);
    theHold.Begin();
    e->GetLineset(0)->AppendMaterials(mtls);
    theHold.Accept("setup");
  }
  e->SelectLineset(1);
  ASSERT_TRUE(Open(e));
  std::vector<std::string> offered;
  // Records the picker's rows, clicks the row matching name, then presses OK. A null name presses
  // Cancel instead.
  auto pick = [&](const char* name) {
    SetDialogUser([&offered, name](const ModalDialog& d) {
      HWND list = GetDlgItem(d.dialog, IDC_SELMTL_LIST);
      offered = PickerRows(list);
      for (std::size_t i = 0; i < offered.size(); ++i) {
        if (name && offered[i] == name) UserClickListItem(list, static_cast<int>(i));
      }
      UserClickDlgItem(d.dialog, name ? IDOK : IDCANCEL);
    });
  };
  const int steps = theHold.NumUndoSteps();
  pick(nullptr);
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_MTL_ADD));
  // With B current, Add hides Metal because line set A of the same effect already holds it.
  // Cancelling records no step.
  EXPECT_EQ(offered, std::vector<std::string>{"Wood (Standard)"});  // Metal belongs to line set A of this effect
  EXPECT_EQ(theHold.NumUndoSteps(), steps);
  pick("Wood (Standard)");
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_MTL_ADD));
  // The picker row carries a "(Standard)" suffix, while the material list shows the bare name.
  EXPECT_EQ(ListTexts(IDC_MTL_LIST), std::vector<std::string>{"Wood"});
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
  EXPECT_TRUE(Enabled(IDC_MTL_DELETE));
  pick("Wood (Standard)");
  // Delete offers only the current line set's materials. Removing the last one empties the list
  // and turns Delete off.
  ASSERT_TRUE(UserClickDlgItem(dialog, IDC_MTL_DELETE));
  EXPECT_EQ(offered, std::vector<std::string>{"Wood (Standard)"});
  EXPECT_TRUE(ListTexts(IDC_MTL_LIST).empty());
  EXPECT_FALSE(Enabled(IDC_MTL_DELETE));
}

}  // namespace
