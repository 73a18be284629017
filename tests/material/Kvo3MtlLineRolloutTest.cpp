// The Line Functions rollout: what the masking switches grey, the object lists filled through the select-by-name
// dialog (renderable objects and group heads only) and kept current while nodes are renamed and deleted, the
// material lists through the scene-material picker, and each edit one undo step that undo takes back at once.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/app/HostPanels.h"
#include "host/app/HostUsers.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/Object.h"
#include "host/sdk/StdMat.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "host/win/UserInput.h"
#include "host/win/WindowState.h"
#include "material/Kvo3MtlLineDlgProc.h"
#include "resources/resource.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace kvo3mtltest {
namespace {

// A geometry object whose mesh evaluation reports success without building anything; its nodes are
// the kind the Add Objects dialog offers.
class TestGeom : public GeomObject {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57A11, 1); }
  bool EvalMesh(TimeValue, Mesh&, Interval&, std::string*) override { return true; }
};
// A light with no state to report; its node stands for a non-geometry object that the Add Objects
// dialog must leave out.
class TestLight : public LightObject {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57A11, 2); }
  void EvalLightState(TimeValue, Interval&, LightState&) override {}
};
// A helper whose node, like the light's, must not be offered by Add Objects.
class TestHelper : public HelperObject {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57A11, 3); }
};

// Pair 0 and pair 1: list boxes (objects, materials), then Add and Delete of objects and of materials.
struct Pair {
  // Each field is a control ID that Item resolves with GetDlgItem, in the order of the
  // initialisers in kPair.
  int objects, materials, addObjects, deleteObjects, addMaterials, deleteMaterials;
};
// Index 0 goes with kNoneMaskTargetEnable and index 1 with kHiddenMaskTargetEnable, as the masking
// test pairs them; 1071 and 1141 are the lists that Rows reads in the later tests.
constexpr Pair kPair[2] = {{1071, 1066, 1067, 1068, 1069, 1070}, {1043, 1141, 1047, 1048, 1055, 1056}};

class Kvo3MtlLineRolloutTest : public Kvo3MtlFixture {
 protected:
  void SetUp() override {
    Kvo3MtlFixture::SetUp();
    // The material editor is built on the core interface and the test class directory, with the
    // main window as its parent.
    editor = std::make_unique<MtlEditor>(*GetCOREInterface(), TestClassDirectory(), GetCOREInterface()->GetMAXHWnd());
    line = Keep(NewMtlLine());
    ASSERT_TRUE(editor->Open(line));
    // The rollout window is taken from map 0 of block 0 only after Open has built it; every lookup
    // through Item depends on this handle.
    dialog = line->GetParamBlock(0)->GetMap(0)->GetHWnd();
  }
  void TearDown() override {
    // The editor goes first so its rollout is gone before the scene is reset. The hooks are
    // cleared because the lambdas installed by the tests capture locals of finished test bodies by
    // reference.
    editor.reset();
    Core().SetHitByNameUser(nullptr);
    SetDialogUser(nullptr);
    Core().GetScene().Reset();
    PumpMessages();
    Kvo3MtlFixture::TearDown();
  }

  HWND Item(int id) const { return GetDlgItem(dialog, id); }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  // LB_GETCOUNT is asked again on each pass, and each row is copied through a 128-char buffer into
  // the returned vector, top to bottom.
  std::vector<std::string> Rows(int id) const {
    std::vector<std::string> rows;
    for (int i = 0; i < SendMessageA(Item(id), LB_GETCOUNT, 0, 0); ++i) {
      char text[128] = "";
      SendMessageA(Item(id), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      rows.push_back(text);
    }
    return rows;
  }
  // Writes the parameter at time 0 and then pumps messages, so the dialog proc has reacted (greyed
  // controls, refilled lists) before the test looks at the controls.
  void Set(ParamID id, int v) {
    line->GetParamBlock(0)->SetValue(id, 0, v);
    PumpMessages();
  }

  std::unique_ptr<MtlEditor> editor;
  Kvo3MtlLine* line = nullptr;
  HWND dialog = nullptr;
};

TEST_F(Kvo3MtlLineRolloutTest, MaskingSwitchesGreyTheTargetControls) {
  EXPECT_NE(dynamic_cast<Kvo3MtlLineDlgProc*>(line->GetParamBlock(0)->GetMap(0)->GetUserDlgProc()), nullptr);
  struct Case {
    int masking, pair0, pair1;
  };
  // The first case has masking disabled, so every target control is grey; the other three leave
  // masking on and try the pair switches in turn.
  for (const Case c : {Case{1, 1, 1}, Case{0, 1, 0}, Case{0, 0, 1}, Case{0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.masking << c.pair0 << c.pair1);
    Set(Kvo3MtlLine::kMaskingDisable, c.masking);
    Set(Kvo3MtlLine::kNoneMaskTargetEnable, c.pair0);
    Set(Kvo3MtlLine::kHiddenMaskTargetEnable, c.pair1);
    EXPECT_EQ(Enabled(1063), c.masking == 0);
    EXPECT_EQ(Enabled(1064), c.masking == 0);
    // A pair is live only if masking is not disabled and its own switch is set. For example
    // Case{0, 1, 0} gives {1, 0}: pair 0's controls are enabled and pair 1's are grey.
    const int on[2] = {c.masking == 0 && c.pair0, c.masking == 0 && c.pair1};
    for (int which = 0; which < 2; ++which) {
      const Pair& p = kPair[which];
      for (int id : {p.objects, p.materials, p.addObjects, p.addMaterials}) EXPECT_EQ(Enabled(id), on[which] != 0) << id;
      // The lists are empty: nothing to delete.
      EXPECT_FALSE(Enabled(p.deleteObjects));
      EXPECT_FALSE(Enabled(p.deleteMaterials));
    }
  }
}

TEST_F(Kvo3MtlLineRolloutTest, ObjectsAreAddedByNameFollowRenamesAndDeletionsAndUndo) {
  INode* box = Core().AddNode("Box", new TestGeom);
  INode* lamp = Core().AddNode("Lamp", new TestLight);
  INode* dummy = Core().AddNode("Dummy", new TestHelper);
  INode* member = Core().AddNode("Member", new TestGeom);
  // Grouping makes Member a group member under the head node Group; only the head may be offered.
  INode* group = Core().GroupNodes({member}, "Group");
  ASSERT_NE(group, nullptr);
  Set(Kvo3MtlLine::kNoneMaskTargetEnable, 1);

  HitByNameRequest seen;
  std::vector<INode*> answer{box, group};
  // The hook records the request the rollout makes and returns answer as the user's pick; changing
  // answer between clicks scripts each dialog.
  Core().SetHitByNameUser([&](const HitByNameRequest& r) {
    seen = r;
    return answer;
  });
  // Counted before the first click, so that each edit can be checked to add exactly one undo step.
  const int steps = theHold.NumUndoSteps();
  ASSERT_TRUE(UserClickDlgItem(dialog, kPair[0].addObjects));
  EXPECT_EQ(seen.title, "Add Objects");
  EXPECT_EQ(seen.button, "Add");
  // Offering exactly {box, group} proves that lamp, dummy and member were filtered out.
  EXPECT_EQ(seen.offered, (std::vector<INode*>{box, group})) << "no lights, helpers or group members";
  (void)lamp;
  (void)dummy;
  EXPECT_EQ(Rows(1071), (std::vector<std::string>{"Box", "Group"}));
  EXPECT_TRUE(Enabled(kPair[0].deleteObjects));
  ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
  EXPECT_STREQ(theHold.UndoLabel(0).data(), "Param Change");
  // What is listed is not offered again.
  answer.clear();
  // Box and Group are already listed, so nothing is left to offer, and the empty answer acts as a
  // cancel.
  ASSERT_TRUE(UserClickDlgItem(dialog, kPair[0].addObjects));
  EXPECT_TRUE(seen.offered.empty());
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1) << "a cancelled dialog records nothing";

  // The rename shows at once with no click, so the rows are rebuilt from the nodes' current names.
  Core().RenameNode(box, "Crate");
  EXPECT_EQ(Rows(1071), (std::vector<std::string>{"Crate", "Group"}));
  // A single undo empties the list, so the last recorded step was the add and not the rename; redo
  // restores both rows under the new name.
  theHold.Undo();
  PumpMessages();
  EXPECT_TRUE(Rows(1071).empty()) << "the open box follows undo at once";
  EXPECT_FALSE(Enabled(kPair[0].deleteObjects));
  theHold.Redo();
  PumpMessages();
  EXPECT_EQ(Rows(1071), (std::vector<std::string>{"Crate", "Group"}));

  // Delete offers exactly the listed nodes.
  answer = {group};
  // The Delete dialog offers the listed nodes in list order, and answering Group removes only that
  // entry.
  ASSERT_TRUE(UserClickDlgItem(dialog, kPair[0].deleteObjects));
  EXPECT_EQ(seen.title, "Delete Objects");
  EXPECT_EQ(seen.offered, (std::vector<INode*>{box, group}));
  EXPECT_EQ(Rows(1071), (std::vector<std::string>{"Crate"}));

  // A node deleted from the scene drops out of the rows at once.
  Core().DeleteNode(box);
  EXPECT_TRUE(Rows(1071).empty());
}

TEST_F(Kvo3MtlLineRolloutTest, MaterialsNoLongerInTheSceneCanStillBeDeleted) {
  Set(Kvo3MtlLine::kHiddenMaskTargetEnable, 1);
  INode* node = Core().AddNode("Ball", new TestGeom);
  // Used is assigned to a node and so is in the scene; Gone is assigned to no node.
  auto* used = new StdMat;
  used->SetName("Used");
  ASSERT_TRUE(node->SetMtl(used));
  auto* gone = new StdMat;
  gone->SetName("Gone");
  Keep(gone);
  {
    // The add is wrapped in its own hold begin/accept like a user edit, so the list holds a
    // material the scene does not contain.
    theHold.Begin();
    line->AddMaterials(TabOfItems<Mtl>({gone}), 1);
    theHold.Accept("test");
  }
  PumpMessages();
  EXPECT_EQ(Rows(1141), (std::vector<std::string>{"Gone"}));
  EXPECT_TRUE(Enabled(kPair[1].deleteMaterials));

  std::vector<std::string> offered;
  // Answers the modal picker: it checks the template, records every row's text, selects the first
  // row and presses OK.
  auto pickFirst = [&](const ModalDialog& d) {
    ASSERT_EQ(d.templateId, IDD_SELECT_MATERIAL);
    HWND list = GetDlgItem(d.dialog, IDC_SELMTL_LIST);
    offered.clear();
    for (int i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
      char text[128] = "";
      SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      offered.push_back(text);
    }
    UserClickListItem(list, 0);
    UserClickDlgItem(d.dialog, IDOK);
  };
  SetDialogUser(pickFirst);
  const int steps = theHold.NumUndoSteps();
  // Only the scene material is offered, since Gone is already listed; the row text need only
  // contain the name.
  ASSERT_TRUE(UserClickDlgItem(dialog, kPair[1].addMaterials));
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_NE(offered[0].find("Used"), std::string::npos);
  // New entries are appended after the existing ones.
  EXPECT_EQ(Rows(1141), (std::vector<std::string>{"Gone", "Used"}));
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);

  // Delete offers both listed materials even though Gone is in no scene; picking the first removes
  // one entry as one more undo step.
  ASSERT_TRUE(UserClickDlgItem(dialog, kPair[1].deleteMaterials));
  ASSERT_EQ(offered.size(), 2u) << "the unused material is offered beside the used one";
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 2);
  EXPECT_EQ(Rows(1141).size(), 1u);

  // Cancelling changes nothing.
  SetDialogUser(nullptr);
  // With no dialog user the picker is cancelled, so neither the list nor the undo stack changes.
  ASSERT_TRUE(UserClickDlgItem(dialog, kPair[1].deleteMaterials));
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 2);
  EXPECT_EQ(Rows(1141).size(), 1u);
}

}  // namespace
}  // namespace kvo3mtltest
