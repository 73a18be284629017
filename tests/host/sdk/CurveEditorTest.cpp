// The curve control's editor: what the mouse does to the curves and the view through the window's toolbar and
// graph, and the undo steps it leaves.

#include "host/sdk/ICurveCtl.h"

#include "host/sdk/Hold.h"
#include "host/win/Paint.h"
#include "host/win/UserInput.h"
#include "host/win/Windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A window of 360 x 160 holding the control with a view whose pixels are easy to work out: x at 20 + 300 x, y at
// 128 - 80 y (the toolbar takes the top 28 pixels, the view's middle 0.5 lies 60 pixels below it).
class CurveEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    theHold.Reset();
    parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 360, 160, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(parent, nullptr);
    ctl.SetCustomParentWnd(parent);
    ctl.SetZoomValues(300.0f, 80.0f);
    ctl.SetScrollValues(-20, -60);
    ctl.SetActive(TRUE);
    window = ctl.GetHWND();
    ASSERT_NE(window, nullptr);
    curve = ctl.GetControlCurve(0);
  }
  void TearDown() override {
    ctl.SetActive(FALSE);
    DestroyWindow(parent);
    theHold.Reset();
  }

  static int X(float x) { return 20 + static_cast<int>(300.0f * x); }
  static int Y(float y) { return 128 - static_cast<int>(80.0f * y); }
  void Tool(int tool) {
    UserClick(window, 2 + tool * 24 + 11, 14);
    ASSERT_EQ(ctl.GetEditTool(), tool);
  }
  void Drag(int x0, int y0, int x1, int y1) { UserDrag(window, POINT{x0, y0}, POINT{x1, y1}, 4); }
  std::vector<Point2> Positions() const {
    std::vector<Point2> out;
    for (const CurvePoint& p : curve->Points()) out.push_back(p.p);
    return out;
  }

  HWND parent = nullptr;
  HWND window = nullptr;
  ICurveCtl ctl;
  ICurve* curve = nullptr;
};

TEST_F(CurveEditorTest, DraggingAPointMovesItByThePixelsInOneUndoStep) {
  // The new curve runs from (0, 0) to (1, 1).
  struct Case {
    const char* name;
    int tool;
    int point;
    POINT by;  // pixels
    Point2 to;
  };
  const Case cases[] = {
      {"select, up", ICurveCtl::kToolSelect, 0, {0, -40}, Point2(0.0f, 0.5f)},
      {"move, left and down", ICurveCtl::kToolMove, 1, {-30, 20}, Point2(0.9f, 0.75f)},
      {"across only", ICurveCtl::kToolMoveX, 1, {-60, 40}, Point2(0.8f, 1.0f)},
      {"up and down only", ICurveCtl::kToolMoveY, 1, {-60, 40}, Point2(1.0f, 0.5f)},
      {"not past the range", ICurveCtl::kToolMove, 1, {90, 0}, Point2(1.0f, 1.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    curve->SetDefaultPoints(0.0f, 1.0f);
    theHold.Reset();
    Tool(c.tool);
    const Point2 from = curve->GetPoint(0, c.point).p;
    Drag(X(from.x), Y(from.y), X(from.x) + c.by.x, Y(from.y) + c.by.y);
    EXPECT_EQ(ctl.GetPickedPoint(), c.point);
    EXPECT_NEAR(curve->GetPoint(0, c.point).p.x, c.to.x, 1e-5f);
    EXPECT_NEAR(curve->GetPoint(0, c.point).p.y, c.to.y, 1e-5f);
    EXPECT_EQ(theHold.NumUndoSteps(), c.to == from ? 0 : 1);
    if (!(c.to == from)) {
      ASSERT_TRUE(theHold.Undo());
      EXPECT_EQ(curve->GetPoint(0, c.point).p, from) << "one step takes the whole drag back";
    }
  }
}

TEST_F(CurveEditorTest, APointIsAddedOnTheCurveAndDeletedDownToTwo) {
  Tool(ICurveCtl::kToolAddPoint);
  // On the curve at x = 0.5, then dragged up 16 pixels before the release: one step.
  Drag(X(0.5f), Y(0.5f), X(0.5f), Y(0.5f) - 16);
  ASSERT_EQ(curve->GetNumPts(), 3);
  EXPECT_NEAR(curve->GetPoint(0, 1).p.x, 0.5f, 1e-5f);
  EXPECT_NEAR(curve->GetPoint(0, 1).p.y, 0.7f, 1e-5f);
  EXPECT_EQ(ctl.GetPickedPoint(), 1);
  EXPECT_EQ(theHold.NumUndoSteps(), 1);
  EXPECT_EQ(std::string(theHold.UndoLabel(0).data()), "Curve Point Add");
  // Far from the curve, or at an end, nothing is added.
  UserClick(window, X(0.25f), Y(0.9f));
  UserClick(window, X(0.0f), Y(0.0f));
  EXPECT_EQ(curve->GetNumPts(), 3);

  Tool(ICurveCtl::kToolSelect);
  UserClick(window, X(0.5f), Y(0.7f));
  ASSERT_EQ(ctl.GetPickedPoint(), 1);
  EXPECT_EQ(theHold.NumUndoSteps(), 1) << "picking moves nothing and leaves no step";
  UserClick(window, 2 + ICurveCtl::kToolDelete * 24 + 11, 14);
  EXPECT_EQ(Positions(), (std::vector<Point2>{Point2(0, 0), Point2(1, 1)}));
  EXPECT_EQ(ctl.GetPickedPoint(), -1);
  EXPECT_EQ(ctl.GetEditTool(), ICurveCtl::kToolSelect) << "delete is a command, not a tool";
  UserClick(window, X(1.0f), Y(1.0f));
  UserClick(window, 2 + ICurveCtl::kToolDelete * 24 + 11, 14);
  EXPECT_EQ(curve->GetNumPts(), 2) << "a curve keeps two points";
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(curve->GetNumPts(), 3);

  UserClick(window, 2 + ICurveCtl::kToolReset * 24 + 11, 14);
  EXPECT_EQ(Positions(), (std::vector<Point2>{Point2(0, 0), Point2(1, 1)}));
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(curve->GetNumPts(), 3) << "the reset is a step of its own";
}

TEST_F(CurveEditorTest, PanZoomAndRegionChangeTheViewOnly) {
  const std::vector<Point2> before = Positions();
  Tool(ICurveCtl::kToolPan);
  Drag(100, 80, 110, 85);
  int h = 0, v = 0;
  ctl.GetScrollValues(&h, &v);
  EXPECT_EQ(h, -30);
  EXPECT_EQ(v, -65);

  ctl.SetScrollValues(-20, -60);
  Tool(ICurveCtl::kToolZoomRegion);
  // The square from (0.25, 0.75) to (0.75, 0.25) fills the graph, 16 pixels in from its sides.
  Drag(X(0.25f), Y(0.75f), X(0.75f), Y(0.25f));
  float zh = 0.0f, zv = 0.0f;
  ctl.GetZoomValues(&zh, &zv);
  ctl.GetScrollValues(&h, &v);
  EXPECT_NEAR(zh, (360 - 32) / 0.5f, 1e-3f);
  EXPECT_NEAR(zv, (132 - 32) / 0.5f, 1e-3f);
  EXPECT_EQ(-h + static_cast<int>(0.25f * zh), 16) << "x 0.25 at the left";
  EXPECT_EQ(28 - v, 28 + 132 / 2) << "y 0.5 in the middle of the graph";

  Tool(ICurveCtl::kToolZoom);
  Drag(180, 80, 180, 70);  // up: in
  float zh2 = 0.0f, zv2 = 0.0f;
  ctl.GetZoomValues(&zh2, &zv2);
  EXPECT_GT(zh2, zh);
  EXPECT_GT(zv2, zv);
  EXPECT_EQ(Positions(), before);
  EXPECT_EQ(theHold.NumUndoSteps(), 0) << "the view is not an edit";
}

TEST_F(CurveEditorTest, TheToolbarShowsEveryToolAndTheToolInUse) {
  Tool(ICurveCtl::kToolPan);
  const PixelImage picture = CaptureWindow(window);
  const std::uint32_t glyph = PixelFromColorRef(GetSysColor(COLOR_BTNTEXT));
  // The outer top-left corner of a raised button; the tool in use is pressed in and has another.
  const std::uint32_t raised = picture.At(2, 3);
  for (int tool = 0; tool < ICurveCtl::kNumEditTools; ++tool) {
    SCOPED_TRACE(tool);
    int symbol = 0;
    for (int y = 8; y < 20; ++y) {
      for (int x = 2 + tool * 24 + 5; x < 2 + tool * 24 + 18; ++x) symbol += picture.At(x, y) == glyph;
    }
    EXPECT_GT(symbol, 5) << "every button has its symbol";
    EXPECT_EQ(picture.At(2 + tool * 24, 3) == raised, tool != ICurveCtl::kToolPan);
  }
}

}  // namespace
