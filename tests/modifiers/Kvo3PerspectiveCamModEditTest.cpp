// The perspective modifiers in the modify panel (the edit session, the switch point rollup) and the camera
// modifier's viewport drawing: frames and band edges while the camera is selected, and their bounds.

#include <gtest/gtest.h>

#include "host/app/Viewport.h"
#include "host/sdk/GraphicsWindow.h"
#include "host/sdk/IParamMap2.h"
#include "tests/modifiers/MessageLog.h"
#include "tests/modifiers/PerspectiveFixture.h"

namespace persptest {
namespace {

using C = Kvo3PerspectiveCamMod;
using P = Kvo3PerspectiveSWPoint;

IParamBlock2* Block(ReferenceTarget* t) { return t->GetParamBlock(0); }

const std::vector<std::pair<RefMessage, PartID>> kEditMessages = {{REFMSG_BEGIN_EDIT, PART_ALL},
                                                                  {REFMSG_MOD_DISPLAY_ON, PART_ALL},
                                                                  {REFMSG_END_EDIT, PART_ALL},
                                                                  {REFMSG_MOD_DISPLAY_OFF, PART_ALL}};

class Kvo3PerspectiveCamModEditTest : public PerspectiveFixture {
 protected:
  void TearDown() override {
    Core().SetRenderSize(640, 480);
    PerspectiveFixture::TearDown();
  }
  // The display list of the modifier on its camera node.
  std::vector<DisplayItem> Drawn(C* mod, INode* camera) {
    ViewExp vpt;
    mod->Display(0, camera, &vpt, 0, nullptr);
    return vpt.getGW()->DisplayList();
  }
};

TEST_F(Kvo3PerspectiveCamModEditTest, EditingShowsTheSelectedSwitchPointInItsRollup) {
  INode* camera = AddCamera();
  C* mod = NewCamMod();
  ASSERT_TRUE(Core().AddModifier(*camera, *mod));
  P* second = NewPoint();
  mod->SetSwitchPoints({mod->GetSwitchPoint(0), second}, 0);
  MessageLog messages(mod);
  Core().SetCurEditObject(mod, camera);
  EXPECT_TRUE(mod->TestAFlag(A_MOD_BEING_EDITED));
  EXPECT_EQ(C::EditInterface(), &Core());
  ASSERT_NE(mod->swPointRollup, nullptr);
  EXPECT_EQ(mod->swPointRollup->GetParamBlock(), mod->GetSwitchPoint(0)->GetParamBlock(0));
  IParamMap2* rollup = mod->swPointRollup;

  mod->SelectSwitchPoint(1);
  EXPECT_EQ(mod->swPointRollup, rollup);  // the same rollup shows the other point
  EXPECT_EQ(rollup->GetParamBlock(), second->GetParamBlock(0));
  EXPECT_EQ(rollup->GetThing(), second);

  Core().SetCurEditObject(nullptr);
  EXPECT_FALSE(mod->TestAFlag(A_MOD_BEING_EDITED));
  EXPECT_EQ(mod->swPointRollup, nullptr);
  EXPECT_EQ(C::EditInterface(), nullptr);
  // Each selection shown (on opening and when it changed) tells the viewports as well.
  const std::vector<std::pair<RefMessage, PartID>> expected = {
      {REFMSG_MOD_DISPLAY_ON, PART_ALL}, {REFMSG_BEGIN_EDIT, PART_ALL},    {REFMSG_MOD_DISPLAY_ON, PART_ALL},
      {REFMSG_MOD_DISPLAY_ON, PART_ALL}, {REFMSG_END_EDIT, PART_ALL}, {REFMSG_MOD_DISPLAY_OFF, PART_ALL}};
  EXPECT_EQ(messages.log, expected);

  // Not edited, a selection opens nothing.
  mod->SelectSwitchPoint(0);
  EXPECT_EQ(mod->swPointRollup, nullptr);
  EXPECT_EQ(mod->GetSelection(), 0);
}

TEST_F(Kvo3PerspectiveCamModEditTest, TheObjectModifierHasAnEditSessionOfItsOwn) {
  Rig rig = AddRig(45.0f, Quad(50.0f));
  MessageLog messages(rig.objMod);
  Core().SetCurEditObject(rig.objMod, rig.object);
  EXPECT_TRUE(rig.objMod->TestAFlag(A_MOD_BEING_EDITED));
  EXPECT_EQ(Kvo3PerspectiveObjMod::EditInterface(), &Core());
  EXPECT_NE(theKvo3PerspectiveObjModDesc->GetCPParamMap(Kvo3PerspectiveObjMod::kBasicBlock), nullptr);
  Core().SetCurEditObject(nullptr);
  EXPECT_FALSE(rig.objMod->TestAFlag(A_MOD_BEING_EDITED));
  EXPECT_EQ(Kvo3PerspectiveObjMod::EditInterface(), nullptr);
  EXPECT_EQ(messages.log, kEditMessages);
  // Without an edit under way there is nothing to end.
  rig.objMod->EndEditParams(&Core(), 0, nullptr);
  EXPECT_EQ(messages.log, kEditMessages);
}

TEST_F(Kvo3PerspectiveCamModEditTest, FrameCornersAreTwistedShiftedAndFollowTheRenderAspect) {
  Core().SetRenderSize(200, 100);
  const SwitchRow row{10.0f, 4.0f, static_cast<float>(kPi / 2), 1.0f, 2.0f};
  Point3 corners[4];
  GetSwitchFrameCorners(row, corners);
  const Point3 expected[4] = {{1, -6, -10}, {1, 2, -10}, {-3, 2, -10}, {-3, -6, -10}};
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(Near(corners[k], expected[k], 1e-5f)) << k;
}

TEST_F(Kvo3PerspectiveCamModEditTest, TheSelectedCameraShowsFramesAndBandEdges) {
  Core().SetRenderSize(200, 100);
  Rig rig = AddRig(45.0f, Quad(50.0f));
  rig.camMod->GetSwitchPoint(0)->SetFov(0, 90.0f);
  EXPECT_TRUE(Drawn(rig.camMod, rig.camera).empty()) << "nothing while the camera is not selected";
  ViewExp vpt;
  const Box3 unselected = ViewportBounds(Core().GetScene().RootNode(), 0, vpt);

  Core().SelectNode(rig.camera);
  EXPECT_TRUE(Drawn(rig.camMod, rig.object).empty()) << "nothing on a node that is not a camera";
  const std::vector<DisplayItem> items = Drawn(rig.camMod, rig.camera);
  // The switch point's frame, then four straight band edges for its band and four for the extrapolated one.
  ASSERT_EQ(items.size(), 9u);
  EXPECT_TRUE(items[0].closed);
  ASSERT_EQ(items[0].worldPoints.size(), 4u);
  EXPECT_TRUE(Near(items[0].worldPoints[0], Point3(-100, -50, -100), 1e-3f));
  EXPECT_TRUE(Near(items[0].worldPoints[2], Point3(100, 50, -100), 1e-3f));
  EXPECT_EQ(items[0].color, GetUIColor(90));
  for (size_t i = 1; i < items.size(); ++i) {
    EXPECT_FALSE(items[i].closed);
    EXPECT_EQ(items[i].points.size(), 2u) << "a straight edge keeps its two ends";
    EXPECT_EQ(items[i].rndLimits & GW_WIREFRAME, 0u);
  }
  EXPECT_TRUE(Near(items[1].worldPoints[0], Point3(0, 0, 0), 1e-3f));  // the first band starts at the camera
  EXPECT_TRUE(Near(items[8].worldPoints[1], Point3(-200, 100, -200), 1e-3f));
  EXPECT_EQ(items[8].color, (GetUIColor(41) + GetUIColor(0)) * 0.5f);

  // The box takes in every frame, the extrapolated band's too.
  const Box3 box = ViewportBounds(Core().GetScene().RootNode(), 0, vpt);
  EXPECT_TRUE(box.Contains(Point3(200, 100, -200)));
  EXPECT_TRUE(box.Contains(Point3(-200, -100, -200)));
  EXPECT_FALSE(unselected.Contains(Point3(200, 100, -200)));
}

TEST_F(Kvo3PerspectiveCamModEditTest, CurvedBandEdgesAreThinnedAndDrawnInChainedPieces) {
  Rig rig = AddRig(45.0f, Quad(50.0f));
  P* turning = NewPoint();
  Block(turning)->SetValue(P::kTwist, 0, 180.0f);
  rig.camMod->SetSwitchPoints({rig.camMod->GetSwitchPoint(0), turning}, 1);
  Core().SelectNode(rig.camera);
  const std::vector<DisplayItem> items = Drawn(rig.camMod, rig.camera);
  // The not-selected first point is drawn in the plain colour, the selected second one highlighted.
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].color, GetUIColor(0));
  size_t longest = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_LE(items[i].points.size(), static_cast<size_t>(GW_MAX_VERTS));
    longest = std::max(longest, items[i].points.size());
    // A piece of a long edge starts where the piece before it ended.
    if (i > 0 && items[i - 1].points.size() == static_cast<size_t>(GW_MAX_VERTS) && !items[i].closed) {
      EXPECT_TRUE(Near(items[i].worldPoints.front(), items[i - 1].worldPoints.back(), 1e-5f)) << i;
    }
  }
  EXPECT_EQ(longest, static_cast<size_t>(GW_MAX_VERTS)) << "a band edge that turns needs more than one piece";
}

}  // namespace
}  // namespace persptest
