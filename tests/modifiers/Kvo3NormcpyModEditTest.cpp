// The normal copy modifier while it is edited: the edit session's messages and flag, the status text of the nodes
// being edited, the enabled states of the rollout's controls, and what the viewport shows of the copy.

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "host/app/Viewport.h"
#include "host/sdk/GraphicsWindow.h"
#include "host/win/Dialog.h"
#include "host/win/WindowState.h"
#include "host/win/Paint.h"
#include "tests/host/win/WinPictures.h"
#include "tests/modifiers/MessageLog.h"
#include "tests/modifiers/NormcpyFixture.h"

namespace normcpytest {
namespace {

// A rollout of its own with the status text, for edit interfaces that are not the modify panel's.
const ResDialogItem kRolloutItems[] = {{1006, "STATIC", WS_CHILD | WS_VISIBLE, 4, 4, 100, 8, ""}};
const ResDialog kRollout = {117, WS_POPUP, 0, 0, 110, 16, "", kRolloutItems, std::size(kRolloutItems)};

INT_PTR RolloutProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return theKvo3NormcpyModDlgProc->DlgProc(0, nullptr, hWnd, msg, wParam, lParam);
}

class Kvo3NormcpyModEditTest : public NormcpyFixture {
 protected:
  void TearDown() override {
    if (rollout) DestroyWindow(rollout);
    NormcpyFixture::TearDown();
  }

  // Opens a rollout with the status line in place of the one the modify panel shows.
  void OpenRollout() { rollout = CreateDialogIndirectParamA(nullptr, &kRollout, nullptr, &RolloutProc, 0); }

  std::string Status() {
    char text[128] = "";
    GetDlgItemText(rollout, 1006, text, sizeof text);
    return text;
  }

  HWND rollout = nullptr;
};

TEST_F(Kvo3NormcpyModEditTest, AnEditSessionMarksTheModifierAndTellsItsDependents) {
  INode* hull = AddNode("Hull", MakeObject(HullMesh(), Kind::kTri));
  M* mod = AddCopy(hull, nullptr);
  MessageLog messages(mod);
  Core().SelectNode(hull);
  Core().SetCurEditObject(mod, hull);
  EXPECT_TRUE(mod->TestAFlag(A_MOD_BEING_EDITED));
  EXPECT_EQ(theKvo3NormcpyModDlgProc->editMod, mod);
  EXPECT_EQ(theKvo3NormcpyModDlgProc->ip, &Core());
  Core().SetCurEditObject(nullptr);
  EXPECT_FALSE(mod->TestAFlag(A_MOD_BEING_EDITED));
  EXPECT_EQ(theKvo3NormcpyModDlgProc->editMod, nullptr);
  EXPECT_EQ(theKvo3NormcpyModDlgProc->ip, nullptr);
  const std::vector<std::pair<RefMessage, PartID>> expected = {{REFMSG_BEGIN_EDIT, PART_ALL},
                                                               {REFMSG_MOD_DISPLAY_ON, PART_ALL},
                                                               {REFMSG_END_EDIT, PART_ALL},
                                                               {REFMSG_MOD_DISPLAY_OFF, PART_ALL}};
  EXPECT_EQ(messages.log, expected);

  // A modifier deleted while edited is no longer the one being edited, and its rollout is gone.
  Core().SetCurEditObject(mod, hull);
  ASSERT_NE(theKvo3NormcpyModDesc->GetCPParamMap(M::kBasicBlock), nullptr);
  messages.DeleteAllRefs();
  Core().GetScene().Reset();
  EXPECT_EQ(theKvo3NormcpyModDlgProc->editMod, nullptr);
  EXPECT_EQ(theKvo3NormcpyModDesc->GetCPParamMap(M::kBasicBlock), nullptr);
}

TEST_F(Kvo3NormcpyModEditTest, TheStatusTextShowsTheCopyStateOfTheSelectedNode) {
  INode* ball = AddNode("Ball", MakeObject(SphereMesh(), Kind::kTri));
  INode* odd = AddNode("Odd", MakeObject(SphereMesh(16), Kind::kTri));
  INode* hull = AddNode("Hull", MakeObject(HullMesh(), Kind::kTri));
  M* mod = AddCopy(hull, nullptr);
  Core().SelectNode(hull);
  Core().SetCurEditObject(mod, hull);
  OpenRollout();
  ASSERT_NE(rollout, nullptr);
  EXPECT_EQ(theKvo3NormcpyModDlgProc->hWnd, rollout);

  hull->EvalWorldState(0);
  EXPECT_EQ(Status(), "Please select an object.");
  Block(mod)->SetValue(M::kNode, 0, odd);
  hull->EvalWorldState(0);
  EXPECT_EQ(Status(), "Geometric structure does not match.");
  Block(mod)->SetValue(M::kNode, 0, ball);
  hull->EvalWorldState(0);
  EXPECT_EQ(Status(), "Copy is possible.");

  // The same modifier on a second selected node that cannot copy.
  INode* box = AddNode("Box", MakeObject(SphereMesh(16), Kind::kTri));
  ASSERT_TRUE(Core().AddModifier(*box, *mod));
  Core().SelectNode(box, 0);
  box->EvalWorldState(0);
  EXPECT_EQ(Status(), "Available for copy : 1 / Selected : 2");

  // A single context of a node that is not selected leaves the text as it was.
  Core().ClearSelection();
  hull->InvalidateTM();
  mod->UpdateStatusText();
  EXPECT_EQ(Status(), "Available for copy : 1 / Selected : 2");

  // Not edited: nothing is written.
  Core().SetCurEditObject(nullptr);
  theKvo3NormcpyModDlgProc->hWnd = rollout;
  SetDlgItemText(rollout, 1006, "");
  mod->UpdateStatusText();
  EXPECT_EQ(Status(), "");
}

// An edit interface whose mod contexts are every node carrying the modifier, none of them selected.
class AllContextsCore : public HostCore {
 public:
  AllContextsCore(ClassDirectory& directory, std::vector<std::pair<ModContext*, INode*>> pairs)
      : HostCore(directory), pairs_(std::move(pairs)) {}
  void GetModContexts(Tab<ModContext*>& list, Tab<INode*>& nodes) override {
    list.ZeroCount();
    nodes.ZeroCount();
    for (auto& [mc, node] : pairs_) {
      list.Append(1, &mc);
      nodes.Append(1, &node);
    }
  }

 private:
  std::vector<std::pair<ModContext*, INode*>> pairs_;
};

TEST_F(Kvo3NormcpyModEditTest, FortyNodesNoneSelectedCountNoneAvailable) {
  INode* ball = AddNode("Ball", MakeObject(SphereMesh(), Kind::kTri));
  M* mod = AddCopy(AddNode("Hull0", MakeObject(HullMesh(), Kind::kTri)), ball);
  std::vector<std::pair<ModContext*, INode*>> pairs;
  for (int i = 0; i < 40; ++i) {
    INode* node = i == 0 ? Core().GetINodeByName("Hull0")
                         : AddNode(("Hull" + std::to_string(i)).c_str(), MakeObject(HullMesh(), Kind::kTri));
    if (i > 0) {
      ASSERT_TRUE(Core().AddModifier(*node, *mod));
    }
    EXPECT_EQ(CopyState(node, mod), kNormcpyCopied);
    pairs.emplace_back(ContextOf(node, mod), node);
  }
  ClassDirectory directory;
  AllContextsCore edit(directory, pairs);
  mod->BeginEditParams(&edit, 0, nullptr);
  OpenRollout();
  mod->UpdateStatusText();
  EXPECT_EQ(Status(), "Available for copy : 0 / Selected : 40");
  mod->EndEditParams(&edit, 0, nullptr);
}

TEST_F(Kvo3NormcpyModEditTest, TheModifyPanelsRolloutShowsTheStatusOfTheNodesBeingEdited) {
  INode* ball = AddNode("Ball", MakeObject(SphereMesh(), Kind::kTri));
  INode* odd = AddNode("Odd", MakeObject(SphereMesh(16), Kind::kTri));
  INode* hull = AddNode("Hull", MakeObject(HullMesh(), Kind::kTri));
  INode* second = AddNode("Second", MakeObject(HullMesh(), Kind::kTri));
  M* mod = AddCopy(hull, nullptr);
  ASSERT_TRUE(Core().AddModifier(*second, *mod));
  Core().SelectNode(hull);
  Core().SetCurEditObject(mod, hull);
  IParamMap2* map = theKvo3NormcpyModDesc->GetCPParamMap(M::kBasicBlock);
  ASSERT_NE(map, nullptr);
  HWND panel = map->GetHWnd();
  auto status = [&] {
    char text[128] = "";
    GetDlgItemText(panel, 1006, text, sizeof text);
    return std::string(text);
  };
  struct Case {
    const char* name;
    INode* source;
    bool bothSelected;
    const char* text;
  };
  const Case cases[] = {
      {"no source", nullptr, false, "Please select an object."},
      {"another structure", odd, false, "Geometric structure does not match."},
      {"the same structure", ball, false, "Copy is possible."},
      {"two selected, both copyable", ball, true, "Available for copy : 2 / Selected : 2"},
      {"two selected, neither copyable", odd, true, "Available for copy : 0 / Selected : 2"},
      {"two selected, no source", nullptr, true, "Available for copy : 0 / Selected : 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Core().SelectNode(hull);
    if (c.bothSelected) Core().SelectNode(second, 0);
    // The node button picks the source as the user would.
    Block(mod)->SetValue(M::kNode, 0, c.source);
    hull->EvalWorldState(0);
    second->EvalWorldState(0);
    EXPECT_EQ(status(), c.text);
  }
  Block(mod)->SetValue(M::kNode, 0, ball);
  Core().SelectNode(hull);
  hull->EvalWorldState(0);
  SavePicture(CaptureWindow(panel), "normcpy-rollout.png");
}

TEST_F(Kvo3NormcpyModEditTest, OutputControlsAreEnabledOnlyWhileTheirOutputIsOn) {
  INode* hull = AddNode("Hull", MakeObject(HullMesh(), Kind::kTri));
  M* mod = AddCopy(hull, nullptr);
  Core().SetCurEditObject(mod, hull);
  // The modify panel shows the block's rollout, with the shared procedure as its user procedure.
  IParamMap2* map = theKvo3NormcpyModDesc->GetCPParamMap(M::kBasicBlock);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetUserDlgProc(), theKvo3NormcpyModDlgProc.get());
  EXPECT_EQ(theKvo3NormcpyModDlgProc->hWnd, map->GetHWnd());
  auto enabled = [&](ParamID id) { return IsWindowEnabled(map->GetControl(id)) != FALSE; };
  IParamBlock2* pb = Block(mod);
  struct Case {
    int geom, dispGeom, mapch, dispMapch;
    bool length;
  } cases[] = {{1, 0, 0, 0, false}, {1, 1, 0, 0, true}, {0, 1, 0, 0, false}, {0, 1, 1, 0, false},
               {0, 0, 1, 1, true},  {1, 0, 0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.geom << c.dispGeom << c.mapch << c.dispMapch);
    pb->SetValue(M::kDispGeomEnable, 0, c.dispGeom);
    pb->SetValue(M::kDispMapchEnable, 0, c.dispMapch);
    pb->SetValue(M::kMapchEnable, 0, c.mapch);
    pb->SetValue(M::kGeomEnable, 0, c.geom);
    for (ParamID id : {M::kGeomBlend, M::kDispGeomEnable}) EXPECT_EQ(enabled(id), c.geom == 1) << id;
    for (ParamID id : {M::kMapchBlend, M::kMapchChannel, M::kDispMapchEnable}) EXPECT_EQ(enabled(id), c.mapch == 1) << id;
    EXPECT_EQ(enabled(M::kDispLength), c.length);
    EXPECT_TRUE(enabled(M::kGeomEnable) && enabled(M::kMapchEnable)) << "the switches themselves stay";
  }

  // The edit ends: the rollout closes, and changes no longer reach the procedure.
  Core().SetCurEditObject(nullptr);
  EXPECT_EQ(theKvo3NormcpyModDesc->GetCPParamMap(M::kBasicBlock), nullptr);
  EXPECT_EQ(theKvo3NormcpyModDlgProc->hWnd, nullptr);
  pb->SetValue(M::kGeomEnable, 0, 0);
}

TEST_F(Kvo3NormcpyModEditTest, TheViewportShowsTheCopiedNormalsOfSelectedNodesWhileEdited) {
  INode* ball = AddNode("Ball", MakeObject(SphereMesh(6), Kind::kTri));
  INode* hull = AddNode("Hull", MakeObject(HullMesh(6), Kind::kPoly));
  hull->PositionTrack().SetValue(Point3(100, 0, 0));
  hull->InvalidateTM();
  M* mod = AddCopy(hull, ball);
  IParamBlock2* pb = Block(mod);
  pb->SetValue(M::kDispGeomEnable, 0, 1);
  pb->SetValue(M::kDispLength, 0, 5.0f);

  ViewExp vpt;
  GraphicsWindow* gw = vpt.getGW();
  auto segments = [&] {
    gw->ClearDisplayList();
    DrawViewport(Core().GetScene().RootNode(), 0, vpt);
    return gw->DisplayList();
  };
  // Nodes are evaluated before anything is drawn over them.
  hull->EvalWorldState(0);
  EXPECT_TRUE(segments().empty()) << "not edited";
  Core().SetCurEditObject(mod, hull);
  EXPECT_TRUE(segments().empty()) << "not selected";
  Core().SelectNode(hull);

  // One segment per face corner, from the corner's vertex along the sphere's normal, in world space.
  const std::vector<Point3> sphere = BuiltNormals(SphereMesh(6));
  std::vector<DisplayItem> items = segments();
  ASSERT_EQ(items.size(), sphere.size());
  const Mesh hullMesh = HullMesh(6);
  for (size_t i = 0; i < items.size(); ++i) {
    const Point3 p = hullMesh.getVert(static_cast<int>(hullMesh.getFace(static_cast<int>(i / 3)).v[i % 3]));
    EXPECT_LT(Length(items[i].worldPoints[0] - (p + Point3(100, 0, 0))), 1e-3f) << i;
    EXPECT_LT(Length(items[i].worldPoints[1] - items[i].worldPoints[0] - sphere[i] * 5.0f), 1e-3f) << i;
    EXPECT_EQ(items[i].rndLimits & GW_WIREFRAME, 0u);
  }
  EXPECT_EQ(gw->getRndLimits(), 0u);

  // The map channel's vectors, in the interface colour of their own; the bounds take in every tip.
  pb->SetValue(M::kDispGeomEnable, 0, 0);
  pb->SetValue(M::kMapchEnable, 0, 1);
  pb->SetValue(M::kDispMapchEnable, 0, 1);
  items = segments();
  ASSERT_EQ(items.size(), sphere.size());
  Box3 tips;
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].color, GetUIColor(36));
    EXPECT_LT(Length(items[i].worldPoints[1] - items[i].worldPoints[0] - sphere[i] * 5.0f), 1e-3f) << i;
    tips += items[i].worldPoints[1];
  }
  Box3 bounds = ViewportBounds(Core().GetScene().RootNode(), 0, vpt);
  EXPECT_TRUE(bounds.Contains(tips.pmin) && bounds.Contains(tips.pmax));
  pb->SetValue(M::kDispLength, 0, 500.0f);
  EXPECT_GT(ViewportBounds(Core().GetScene().RootNode(), 0, vpt).pmax.x, 500.0f) << "long vectors grow the box";

  // A copy that fails shows nothing.
  pb->SetValue(M::kNode, 0, static_cast<INode*>(nullptr));
  EXPECT_TRUE(segments().empty());
}

}  // namespace
}  // namespace normcpytest
