// The highlight-shape editor driven with the mouse as a user would: selection, node and handle drags against the
// blocking rules, insertion, deletion, node types, reset and undo, checked against the polygon's block; and its
// painting.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "core/ui/ZqPolygonCtrl.h"
#include "core/ui/ZqPolygonCtrlDlgProc.h"
#include "host/sdk/Hold.h"
#include "host/win/UserInput.h"
#include "host/win/Windows.h"
#include "resources/resource.h"
#include "tests/core/TestEnvironment.h"
#include "tests/host/win/WinPictures.h"

namespace {

constexpr float kPi = 3.14159265f;

class Holder : public ReferenceMaker {
 public:
  explicit Holder(ZqPolygonCtrl* p) { ReplaceReference(0, p); }
  ~Holder() override { DeleteAllRefs(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? polygon : nullptr; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }
  ZqPolygonCtrl* polygon = nullptr;

 protected:
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) polygon = static_cast<ZqPolygonCtrl*>(t);
  }
};

float Cross(const Point2& a, const Point2& b) {
  return a.x * b.y - a.y * b.x;
}
Point2 Position(const PolygonNode& n) {
  return {n.radius * std::sin(n.angle), -n.radius * std::cos(n.angle)};
}

void WithCtrl(const std::function<void()>& fn) {
  UserWithKeys(
      MK_CONTROL, [](void* c) { (*static_cast<const std::function<void()>*>(c))(); },
      const_cast<std::function<void()>*>(&fn));
}

// An editor in a host window the size of the Advanced Settings rollout's frame.
class ZqPolygonEditorTest : public testing::Test {
 protected:
  void SetUp() override {
    polygon = static_cast<ZqPolygonCtrl*>(theZqPolygonCtrlDesc->Create(FALSE));
    holder = std::make_unique<Holder>(polygon);
    host = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 285, 202, nullptr, nullptr, nullptr, nullptr);
    polygon->OpenEditor(host);
    ASSERT_NE(polygon->editorMap, nullptr);
    dialog = polygon->editorMap->GetHWnd();
    proc = static_cast<ZqPolygonCtrlDlgProc*>(polygon->editorMap->GetUserDlgProc());
    theHold.Reset();
  }
  void TearDown() override {
    SetPopupMenuUser({});
    DestroyWindow(host);
    EXPECT_EQ(polygon->editorMap, nullptr);  // the editor went with its host window
    holder.reset();
    theHold.Reset();
  }

  IParamBlock2* Block() { return polygon->GetParamBlock(0); }
  PolygonNode Node(int i) { return polygon->GetNode(i); }
  POINT NodePixel(int i) {
    proc->ComputeScreenPoints();
    return proc->NodePoint(i);
  }
  void Mouse(UINT msg, POINT p) { UserMouse(dialog, msg, p.x, p.y); }
  void Click(POINT p) { UserClick(dialog, p.x, p.y); }
  void Drag(POINT from, POINT to) { UserDrag(dialog, from, to, 8); }
  std::vector<int> Selected() {
    std::vector<int> s;
    for (int i = 0; i < proc->Selection().GetSize(); ++i)
      if (proc->Selection()[i]) s.push_back(i);
    return s;
  }
  void MakeType(int node, int type) {
    BitArray nodes(polygon->NumNodes());
    nodes.Set(node);
    proc->SetNodeType(nodes, type);
  }

  ZqPolygonCtrl* polygon = nullptr;
  std::unique_ptr<Holder> holder;
  HWND host = nullptr;
  HWND dialog = nullptr;
  ZqPolygonCtrlDlgProc* proc = nullptr;
};

TEST_F(ZqPolygonEditorTest, FillsItsHostWithThePlotLeftOfTheControlColumn) {
  RECT hostRect{}, dlgRect{}, plot = proc->PlotRect();
  GetClientRect(host, &hostRect);
  GetClientRect(dialog, &dlgRect);
  EXPECT_GE(dlgRect.right, hostRect.right);
  EXPECT_EQ(plot.left, 0);
  EXPECT_GT(plot.right, 100);
  EXPECT_EQ(plot.bottom, hostRect.bottom);
  // Every control of the column stands right of the plot.
  for (int id : {IDC_POLY_DELETE_SELECTED, IDC_POLY_RESET, IDC_POLY_TYPE_CORNER, IDC_POLY_RESET_NUM_EDIT}) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_GE(r.left, plot.right) << id;
    EXPECT_LE(r.right, hostRect.right) << id;
  }
  // The hexagon: node 0 straight up on the unit circle, node 3 straight down, one plot unit apart from the centre.
  const POINT top = NodePixel(0), bottom = NodePixel(3);
  EXPECT_EQ(top.x, bottom.x);
  const int half = (bottom.y - top.y) / 2;
  EXPECT_EQ(half, std::min(plot.right - 2, plot.bottom - 2) / 2 - ZqPolygonCtrlDlgProc::kPlotMargin);
  EXPECT_EQ(proc->ScreenPoints().size(), 19u);
  EXPECT_EQ(proc->ScreenPoints().back().x, top.x);  // the outline closes on node 0
}

TEST_F(ZqPolygonEditorTest, PaintsTheGuidesOutlineNodesAndTheSelectedNodesHandles) {
  MakeType(1, ZqPolygonCtrl::kBezierSmooth);
  Click(NodePixel(1));
  ASSERT_EQ(Selected(), std::vector<int>{1});
  UpdateWindow(dialog);
  const PixelImage picture = CaptureWindow(dialog);
  SavePicture(picture, "highlight-shape-editor.png");
  const auto at = [&](POINT p) { return picture.At(p.x, p.y); };
  const std::uint32_t black = PixelFromColorRef(0x000000), white = PixelFromColorRef(0xFFFFFF),
                      grey = PixelFromColorRef(0xBFBFBF);
  const POINT n0 = NodePixel(0), n1 = NodePixel(1), n3 = NodePixel(3);
  const POINT centre{n0.x, (n0.y + n3.y) / 2};
  EXPECT_EQ(at(n0), black);  // an unselected node: a filled square
  EXPECT_EQ(at({n0.x + 3, n0.y + 3}), black);
  EXPECT_EQ(at(n1), white);  // the selected node: hollow
  EXPECT_EQ(at({n1.x + 3, n1.y}), black);
  EXPECT_EQ(at(proc->InHandlePoint(1)), black);  // its handle tips
  EXPECT_EQ(at(proc->OutHandlePoint(1)), black);
  EXPECT_EQ(at({centre.x, centre.y + (n3.y - centre.y) / 2}), grey);    // the vertical guide
  EXPECT_EQ(at({proc->PlotRect().left, proc->PlotRect().top}), black);  // the frame
  EXPECT_EQ(at({proc->PlotRect().left + 2, proc->PlotRect().top + 2}), white);
}

TEST_F(ZqPolygonEditorTest, ClicksCtrlClicksAndBandsSelectAsTheyShould) {
  Click(NodePixel(2));
  EXPECT_EQ(Selected(), std::vector<int>{2});
  WithCtrl([&] { Click(NodePixel(4)); });
  EXPECT_EQ(Selected(), (std::vector<int>{2, 4}));
  WithCtrl([&] { Click(NodePixel(2)); });
  EXPECT_EQ(Selected(), std::vector<int>{4});
  Click(NodePixel(4));  // a click on a selected node leaves it alone selected
  EXPECT_EQ(Selected(), std::vector<int>{4});
  const POINT n1 = NodePixel(1), n2 = NodePixel(2);
  Drag({n1.x + 10, n1.y - 10}, {n2.x - 10, n2.y + 10});  // a band around nodes 1 and 2, from empty space
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
  WithCtrl([&] { Drag({n2.x + 10, n2.y - 10}, {n2.x - 10, n2.y + 10}); });  // Ctrl toggles node 2
  EXPECT_EQ(Selected(), std::vector<int>{1});
  const POINT centre{NodePixel(0).x, (NodePixel(0).y + NodePixel(3).y) / 2};
  Click(centre);  // empty space: nothing selected, and a band of no size selects nothing
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(theHold.NumUndoSteps(), 0);  // selecting writes nothing
}

// After any drag: every node stays angularly between its neighbours and their handle tips, its own tips on their
// sides of its ray, and inside the unit circle.
void ExpectValidOutline(ZqPolygonCtrl* polygon) {
  const int n = polygon->NumNodes();
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const PolygonNode a = polygon->GetNode(i), b = polygon->GetNode((i + 1) % n);
    const Point2 pa = Position(a), pb = Position(b);
    EXPECT_LE(a.radius, 1.0001f);
    EXPECT_GT(a.radius, 0.0f);
    EXPECT_GE(Cross(pa, pb), 0.0f);  // b is clockwise of a
    EXPECT_GE(Cross(pa + Point2(a.outX, a.outY), pb), -1e-4f);
    EXPECT_GE(Cross(pa, pb + Point2(b.inX, b.inY)), -1e-4f);
    EXPECT_LE(Cross(pa, pa + Point2(a.inX, a.inY)), 1e-4f);
    EXPECT_GE(Cross(pa, pa + Point2(a.outX, a.outY)), -1e-4f);
  }
}

TEST_F(ZqPolygonEditorTest, ADraggedNodeIsBlockedByEachRuleAndSlidesAlong) {
  struct Case {
    const char* what;
    int smoothNode;  // -1 for none
  };
  for (const Case& c :
       {Case{"the next node's ray", -1}, Case{"the next node's in-handle", 1}, Case{"its own out-handle", 0}}) {
    SCOPED_TRACE(c.what);
    polygon->InitRegularPolygon(6);
    if (c.smoothNode >= 0) MakeType(c.smoothNode, ZqPolygonCtrl::kBezierSmooth);
    const int steps = theHold.NumUndoSteps();
    const POINT from = NodePixel(0);
    Drag(from, {from.x + 250, from.y + 40});  // far past node 1
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    const PolygonNode moved = Node(0);
    EXPECT_GT(moved.angle, 0.05f) << "the node moved";
    EXPECT_LT(moved.angle, kPi / 3.0f);
    ExpectValidOutline(polygon);
  }
  // Towards the centre it never lands exactly on it; outwards it stays on the unit circle.
  polygon->InitRegularPolygon(6);
  const POINT n0 = NodePixel(0), n3 = NodePixel(3);
  Drag(n0, {n0.x, (n0.y + n3.y) / 2});
  EXPECT_GT(Node(0).radius, 0.0f);
  EXPECT_LT(Node(0).radius, 0.01f);
  polygon->InitRegularPolygon(6);
  Drag(NodePixel(0), {NodePixel(0).x, 0});
  EXPECT_NEAR(Node(0).radius, 1.0f, 1e-4f);
  // One undo step puts the drag back.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_NEAR(Node(0).angle, 0.0f, 1e-6f);
  EXPECT_NEAR(Node(0).radius, 1.0f, 1e-6f);
}

TEST_F(ZqPolygonEditorTest, DraggingTheSelectionMovesAllOfItAndARightClickDropsADrag) {
  Click(NodePixel(1));
  WithCtrl([&] { Click(NodePixel(2)); });
  const PolygonNode before1 = Node(1), before2 = Node(2), before4 = Node(4);
  Drag(NodePixel(1), {NodePixel(1).x - 6, NodePixel(1).y});
  EXPECT_LT(Node(1).radius, before1.radius);
  EXPECT_NE(Node(2).angle, before2.angle);
  EXPECT_EQ(Node(4).angle, before4.angle) << "an unselected node stays";
  EXPECT_EQ(Node(4).radius, before4.radius);
  // A right-button press in the middle of a drag writes nothing.
  const PolygonNode held = Node(1);
  const int steps = theHold.NumUndoSteps();
  Mouse(WM_LBUTTONDOWN, NodePixel(1));
  Mouse(WM_MOUSEMOVE, {NodePixel(1).x - 20, NodePixel(1).y});
  Mouse(WM_RBUTTONDOWN, {NodePixel(1).x - 20, NodePixel(1).y});
  Mouse(WM_LBUTTONUP, {NodePixel(1).x - 20, NodePixel(1).y});
  EXPECT_EQ(Node(1).angle, held.angle);
  EXPECT_EQ(Node(1).radius, held.radius);
  EXPECT_EQ(theHold.NumUndoSteps(), steps);
}

TEST_F(ZqPolygonEditorTest, HandleDragsMirrorSmoothHandlesAndSnapOntoTheNodesRay) {
  MakeType(1, ZqPolygonCtrl::kBezierSmooth);
  Click(NodePixel(1));
  proc->ComputeScreenPoints();
  const POINT out = proc->OutHandlePoint(1);
  Drag(out, {out.x + 4, out.y + 6});
  const PolygonNode n = Node(1);
  const Point3 stored = Block()->GetPoint3(ZqPolygonCtrl::kPolyHandle0, 0, 1);
  EXPECT_FLOAT_EQ(stored.x, n.inX);
  EXPECT_FLOAT_EQ(n.outX, -n.inX);  // the out-handle moved; the stored in-handle is its mirror
  EXPECT_GT(n.outY, 0.0f);
  // An in-handle pulled ahead of its node's ray lands on the ray, a thousandth of a unit behind it.
  proc->ComputeScreenPoints();
  const POINT in = proc->InHandlePoint(1);
  Drag(in, {in.x + 60, in.y + 60});
  const PolygonNode snapped = Node(1);
  const Point2 p = Position(snapped);
  const Point2 tip = p + Point2(snapped.inX, snapped.inY);
  EXPECT_NEAR(Cross(p, tip) / snapped.radius, -0.001f, 2e-4f);
  EXPECT_LE(std::abs(snapped.inX * std::sin(snapped.angle) - snapped.inY * std::cos(snapped.angle)),
            snapped.radius + 1e-5f);
}

TEST_F(ZqPolygonEditorTest, DoubleClicksInsertAndDeleteNodesDownToThree) {
  UserClickDlgItem(dialog, IDC_POLY_TYPE_SMOOTH);
  EXPECT_EQ(proc->NewPointType(), ZqPolygonCtrl::kBezierSmooth);
  const POINT n0 = NodePixel(0), n1 = NodePixel(1);
  UserDoubleClick(dialog, (n0.x + n1.x) / 2 + 8, (n0.y + n1.y) / 2 - 8);
  ASSERT_EQ(polygon->NumNodes(), 7);
  EXPECT_EQ(Selected(), std::vector<int>{1});
  EXPECT_EQ(Node(1).type, ZqPolygonCtrl::kBezierSmooth);
  EXPECT_GT(Node(1).angle, 0.0f);
  EXPECT_LT(Node(1).angle, kPi / 3.0f);
  EXPECT_LE(std::hypot(Node(1).inX, Node(1).inY), 0.4f);
  EXPECT_GT(std::hypot(Node(1).inX, Node(1).inY), 0.0f);
  ExpectValidOutline(polygon);
  // Outside the circle the node lands on it.
  UserDoubleClick(dialog, 3, 3);
  ASSERT_EQ(polygon->NumNodes(), 8);
  EXPECT_FLOAT_EQ(Node(Selected()[0]).radius, 1.0f);
  // From the hexagon, every other node goes: the gaps stay within half a turn.
  polygon->InitRegularPolygon(6);
  for (int node : {0, 1, 2}) UserDoubleClick(dialog, NodePixel(node).x, NodePixel(node).y);
  ASSERT_EQ(polygon->NumNodes(), 3);
  EXPECT_NEAR(Node(0).angle, kPi / 3.0f, 1e-5f);
  EXPECT_NEAR(Node(1).angle, -kPi, 1e-5f);
  const int beeps = MessageBeepCount();
  UserDoubleClick(dialog, NodePixel(0).x, NodePixel(0).y);
  EXPECT_EQ(polygon->NumNodes(), 3);
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
}

TEST_F(ZqPolygonEditorTest, DeletingAcrossHalfATurnClosesTheGapWithATinyCorner) {
  BitArray nodes(6);
  Click(NodePixel(1));
  WithCtrl([&] { Click(NodePixel(2)); });
  WithCtrl([&] { Click(NodePixel(3)); });
  const int steps = theHold.NumUndoSteps();
  UserClickDlgItem(dialog, IDC_POLY_DELETE_SELECTED);
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
  ASSERT_EQ(polygon->NumNodes(), 4);
  EXPECT_NEAR(Node(1).angle, 2.0f * kPi / 3.0f, 1e-5f);
  EXPECT_FLOAT_EQ(Node(1).radius, 0.0001f);
  EXPECT_EQ(Node(1).type, ZqPolygonCtrl::kCorner);
  EXPECT_TRUE(Selected().empty());
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(polygon->NumNodes(), 6);
  EXPECT_FLOAT_EQ(Node(2).radius, 1.0f);
}

TEST_F(ZqPolygonEditorTest, TheMenuChangesANodesTypeAndResetMakesARegularPolygon) {
  Click(NodePixel(4));
  UINT checkedAt = 99;
  SetPopupMenuUser([&](const PopupMenuCall& call) -> UINT {
    for (int i = 0; i < GetMenuItemCount(call.menu); ++i)
      if (GetMenuState(call.menu, i, MF_BYPOSITION) & MF_CHECKED) checkedAt = i;
    return ID_POLY_NODE_BEZIER_CORNER;
  });
  UserRightClick(dialog, NodePixel(2).x, NodePixel(2).y);
  PumpMessages();
  EXPECT_EQ(checkedAt, 0u);  // the node was a corner
  EXPECT_EQ(Selected(), std::vector<int>{2});
  const PolygonNode n = Node(2);
  EXPECT_EQ(n.type, ZqPolygonCtrl::kBezierCorner);
  EXPECT_GT(std::hypot(n.inX, n.inY), 0.0f);
  EXPECT_FLOAT_EQ(n.outX, -n.inX);
  // The automatic in-handle is perpendicular to the corner's bisector: along the hexagon's edge direction here.
  const Point2 edge = Position(Node(1)) - Position(Node(3));
  EXPECT_NEAR(Cross(edge, Point2(n.inX, n.inY)), 0.0f, 1e-5f);
  ExpectValidOutline(polygon);

  Block()->SetValue(ZqPolygonCtrl::kPolyNodeResetNum, 0, 8);
  UserClickDlgItem(dialog, IDC_POLY_TYPE_SMOOTH);
  const int steps = theHold.NumUndoSteps();
  UserClickDlgItem(dialog, IDC_POLY_RESET);
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
  ASSERT_EQ(polygon->NumNodes(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Node(i).type, ZqPolygonCtrl::kBezierSmooth);
    EXPECT_FLOAT_EQ(Node(i).radius, 1.0f);
    EXPECT_GT(std::hypot(Node(i).inX, Node(i).inY), 0.0f);
  }
  EXPECT_EQ(proc->ScreenPoints().size(), 25u);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(polygon->NumNodes(), 6);
  EXPECT_EQ(Node(2).type, ZqPolygonCtrl::kBezierCorner);
}

TEST_F(ZqPolygonEditorTest, ChangesFromElsewhereRedrawAndANewEditorReplacesTheOld) {
  const POINT before = NodePixel(0), bottom = NodePixel(3);
  const int centreY = (before.y + bottom.y) / 2;
  // Node 0 straight up at radius 1; at radius 0.5 it stands half way to the centre.
  const int halfWayY = (before.y + centreY) / 2;
  Block()->SetValue(ZqPolygonCtrl::kPolyNodeRadius, 0, 0.5f, 0);  // a script's edit
  EXPECT_NEAR(proc->NodePoint(0).y, halfWayY, 1);
  EXPECT_EQ(proc->NodePoint(0).x, before.x);
  polygon->OpenEditor(host);
  ASSERT_NE(polygon->editorMap, nullptr);
  EXPECT_NE(polygon->editorMap->GetHWnd(), dialog);
  EXPECT_FALSE(IsWindow(dialog));
  dialog = polygon->editorMap->GetHWnd();
  proc = static_cast<ZqPolygonCtrlDlgProc*>(polygon->editorMap->GetUserDlgProc());
  EXPECT_NEAR(NodePixel(0).y, halfWayY, 1) << "the new editor shows the edited polygon";
  EXPECT_EQ(NodePixel(0).x, before.x);
}

}  // namespace
