// Scripted sessions on the highlight-shape editor of the extended toon material's "Advanced Settings" rollout, as
// `korvo3-host ui` runs them: a node dragged, a node's type chosen from its menu and its handle dragged, a rubber
// band and "Delete Selected" change the shape and its picture.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/ui/ZqPolygonCtrl.h"
#include "core/ui/ZqPolygonCtrlDlgProc.h"
#include "host/app/UiScript.h"
#include "host/app/UiSession.h"
#include "host/sdk/IParamMap2.h"
#include "host/win/Input.h"
#include "host/win/WindowState.h"
#include "material/Kvo3MtlEx.h"
#include "resources/resource.h"
#include "tests/host/win/WinPictures.h"
#include "tests/material/Kvo3MtlFixture.h"

namespace kvo3mtltest {
namespace {

class HighlightShapeScriptTest : public Kvo3MtlFixture {
 protected:
  void SetUp() override {
    Kvo3MtlFixture::SetUp();
    ResetKeyState();
    material = Keep(static_cast<Kvo3MtlEx*>(static_cast<ReferenceTarget*>(theKvo3MtlExDesc->Create(FALSE))));
    session = std::make_unique<UiSession>(Core());
    std::string why;
    ASSERT_TRUE(session->Open(material, &why)) << why;
    polygon = material->GetPolygon();
    ASSERT_NE(polygon, nullptr);
    frame = session->FindControl(IDC_HIDESIGN_FRAME, "Advanced Settings");
    ASSERT_NE(frame, nullptr);
  }
  void TearDown() override {
    session.reset();
    PumpMessages();
    ResetKeyState();
    Kvo3MtlFixture::TearDown();
  }
  ZqPolygonCtrlDlgProc* Editor() const {
    return polygon->editorMap ? dynamic_cast<ZqPolygonCtrlDlgProc*>(polygon->editorMap->GetUserDlgProc()) : nullptr;
  }
  // A point of the editor in the frame's client coordinates, as a script writes it.
  std::string At(POINT p) const {
    MapWindowPoints(Editor()->Window(), frame, &p, 1);
    return "[" + std::to_string(p.x) + ", " + std::to_string(p.y) + "]";
  }
  bool Run(const std::string& text, std::string* why) {
    auto script = UiScript::Parse(text, why);
    return script && script->Run(Core(), *session, nullptr, why);
  }
  PixelImage Picture() { return session->Pictures()[0]; }

  Kvo3MtlEx* material = nullptr;
  ZqPolygonCtrl* polygon = nullptr;
  std::unique_ptr<UiSession> session;
  HWND frame = nullptr;
};

TEST_F(HighlightShapeScriptTest, ANodeDraggedMovesTheShape) {
  ASSERT_NE(Editor(), nullptr);
  ASSERT_TRUE(Editor()->ComputeScreenPoints());
  const Point2 before = polygon->GetPolar(1);
  const PixelImage pictureBefore = Picture();
  POINT node = Editor()->NodePoint(1);
  // Halfway to the middle of the plot (the outline lies on the unit circle, which a node cannot leave).
  const RECT plot = Editor()->PlotRect();
  POINT to{(node.x + (plot.left + plot.right) / 2) / 2, (node.y + (plot.top + plot.bottom) / 2) / 2};
  std::string why;
  ASSERT_TRUE(Run(R"([{"action": "drag", "control": 1128, "rollout": "Advanced Settings", "from": )" + At(node) +
                      R"(, "to": )" + At(to) + "}]",
                  &why))
      << why;
  const Point2 after = polygon->GetPolar(1);
  EXPECT_NEAR(after.y, before.y / 2, 0.1f) << "dragged halfway in";
  const PixelImage pictureAfter = Picture();
  EXPECT_NE(pictureBefore.pixels, pictureAfter.pixels);
  SavePicture(pictureAfter, "highlight-shape-node-drag.png");
  ASSERT_TRUE(Run(R"([{"action": "undo"}])", &why)) << why;
  EXPECT_EQ(polygon->GetPolar(1), before) << "one undo step";
}

TEST_F(HighlightShapeScriptTest, TheNodeMenuMakesANodeSmoothAndItsHandleDrags) {
  ASSERT_TRUE(Editor()->ComputeScreenPoints());
  const POINT node = Editor()->NodePoint(2);
  std::string why;
  ASSERT_TRUE(Run(R"([{"action": "menu", "choose": )" + std::to_string(ID_POLY_NODE_SMOOTH) + R"(},
                      {"action": "rightclick", "control": 1128, "at": )" + At(node) + "}]",
                  &why))
      << why;
  EXPECT_EQ(polygon->GetNode(2).type, ZqPolygonCtrl::kBezierSmooth);
  ASSERT_TRUE(Editor()->ComputeScreenPoints());
  const POINT handle = Editor()->OutHandlePoint(2);
  const Point2 outBefore = polygon->GetOutHandle(2);
  ASSERT_TRUE(Run(R"([{"action": "drag", "control": 1128, "from": )" + At(handle) + R"(, "to": )" +
                      At(POINT{handle.x + 20, handle.y + 20}) + "}]",
                  &why))
      << why;
  EXPECT_NE(polygon->GetOutHandle(2).x, outBefore.x);
  SavePicture(Picture(), "highlight-shape-handle-drag.png");
}

TEST_F(HighlightShapeScriptTest, ARubberBandSelectsNodesThatDeleteSelectedTakesAway) {
  ASSERT_TRUE(Editor()->ComputeScreenPoints());
  const int count = polygon->NumNodes();
  // A band around nodes 0 and 1 only: from outside node 0 to outside node 1, away from every node.
  const POINT a = Editor()->NodePoint(0), b = Editor()->NodePoint(1);
  const POINT from{std::min(a.x, b.x) - 6, std::min(a.y, b.y) - 6}, to{std::max(a.x, b.x) + 6, std::max(a.y, b.y) + 6};
  std::string why;
  ASSERT_TRUE(Run(R"([{"action": "drag", "control": 1128, "from": )" + At(from) + R"(, "to": )" + At(to) + R"(},
                      {"action": "click", "control": 1074, "rollout": "Advanced Settings"}])",
                  &why))
      << why;
  EXPECT_EQ(polygon->NumNodes(), count - 2);
  SavePicture(Picture(), "highlight-shape-band-delete.png");
}

}  // namespace
}  // namespace kvo3mtltest
