// The perspective rollouts driven through their controls: the camera modifier's switch point list (add, delete,
// move, each one undo step) and target list (added and deleted through the select-by-name dialog and deferred
// calls), the switch point rollup's lens field, presets, radio buttons and pick mode, and the object modifier's
// camera.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/ui/DelayCallback.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/IParamMap2.h"
#include "host/win/Controls.h"
#include "host/win/Paint.h"
#include "host/win/UserInput.h"
#include "host/win/WindowState.h"
#include "modifiers/Kvo3PerspectiveCamModDlgProc.h"
#include "modifiers/Kvo3PerspectiveSWPointDlgProc.h"
#include "modifiers/PerspectiveNodeLists.h"
#include "resources/resource.h"
#include "tests/host/win/WinPictures.h"
#include "tests/modifiers/PerspectiveFixture.h"

namespace persptest {
namespace {

using C = Kvo3PerspectiveCamMod;
using P = Kvo3PerspectiveSWPoint;

std::vector<std::string> Rows(HWND dialog, int id) {
  std::vector<std::string> rows;
  HWND list = GetDlgItem(dialog, id);
  for (int i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
    char row[128] = "";
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row));
    rows.push_back(row);
  }
  return rows;
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

class PerspectiveRolloutTest : public PerspectiveFixture {
 protected:
  void SetUp() override { theHold.Reset(); }
  void TearDown() override {
    Core().SetHitByNameUser(nullptr);
    PumpMessages();
    PerspectiveFixture::TearDown();
  }

  // A camera with a camera modifier, edited in the modify panel.
  void Edit() {
    camera = AddCamera();
    mod = NewCamMod();
    ASSERT_TRUE(Core().AddModifier(*camera, *mod));
    Core().SetCurEditObject(mod, camera);
    ASSERT_NE(theKvo3PerspectiveCamModDesc->GetCPParamMap(C::kBasicBlock), nullptr);
    rollout = theKvo3PerspectiveCamModDesc->GetCPParamMap(C::kBasicBlock)->GetHWnd();
    ASSERT_NE(rollout, nullptr);
  }
  // The switch point rollup, scrolled into view below the modifier's rollout as the user would.
  HWND Rollup() const {
    HWND rollup = mod->swPointRollup ? mod->swPointRollup->GetHWnd() : nullptr;
    if (IRollupWindow* column = rollup ? GetIRollup(FindRollupOf(rollup)) : nullptr) {
      column->SetScrollPos(column->GetContentHeight());
      ReleaseIRollup(column);
    }
    return rollup;
  }
  std::vector<std::string> Points() const { return Rows(rollout, IDC_PERSP_POINT_LIST); }
  std::vector<std::string> Targets() const { return Rows(rollout, IDC_PERSP_OBJECT_LIST); }
  INode* AddBox(const char* name) {
    auto* tri = new TriObject;
    tri->mesh = Quad(50.0f);
    return AddNode(name, tri);
  }

  INode* camera = nullptr;
  C* mod = nullptr;
  HWND rollout = nullptr;
};

TEST_F(PerspectiveRolloutTest, PointListAddDeleteAndMoveAreUndoSteps) {
  Edit();
  EXPECT_EQ(Points(), std::vector<std::string>{"Point1"});
  EXPECT_FALSE(Enabled(rollout, IDC_PERSP_POINT_DELETE)) << "the last point stays";
  EXPECT_FALSE(Enabled(rollout, IDC_PERSP_POINT_UP));
  // A point that follows a range object is copied as a band of its own length.
  mod->GetSwitchPoint(0)->SetRangeType(0, P::kRangeByObject);
  mod->GetSwitchPoint(0)->SetFov(0, 60.0f);

  struct Step {
    const char* name;
    int click;  // a button, or -1 - row for a click on that row of the list
    std::vector<std::string> rows;
    int selection;
    bool undoStep;
  };
  const Step steps[] = {
      {"add after the only point", IDC_PERSP_POINT_ADD, {"Point1", "Point2"}, 1, true},
      {"select the first row", -1, {"Point1", "Point2"}, 0, false},
      {"add after the first", IDC_PERSP_POINT_ADD, {"Point1", "Point3", "Point2"}, 1, true},
      {"down", IDC_PERSP_POINT_DOWN, {"Point1", "Point2", "Point3"}, 2, true},
      {"down at the end", IDC_PERSP_POINT_DOWN, {"Point1", "Point2", "Point3"}, 2, false},
      {"select the first row", -1, {"Point1", "Point2", "Point3"}, 0, false},
      {"up at the top", IDC_PERSP_POINT_UP, {"Point1", "Point2", "Point3"}, 0, false},
      {"delete the first", IDC_PERSP_POINT_DELETE, {"Point2", "Point3"}, 0, true},
  };
  std::vector<std::vector<std::string>> before;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const int stepsBefore = theHold.NumUndoSteps();
    const std::vector<std::string> rows = Points();
    if (s.click >= 0)
      EXPECT_TRUE(UserClickDlgItem(rollout, s.click));
    else
      EXPECT_TRUE(UserClickListItem(GetDlgItem(rollout, IDC_PERSP_POINT_LIST), -1 - s.click));
    EXPECT_EQ(Points(), s.rows);
    EXPECT_EQ(mod->GetSelection(), s.selection);
    EXPECT_EQ(SendDlgItemMessageA(rollout, IDC_PERSP_POINT_LIST, LB_GETCURSEL, 0, 0), s.selection);
    EXPECT_EQ(theHold.NumUndoSteps(), stepsBefore + (s.undoStep ? 1 : 0));
    if (s.undoStep) {
      EXPECT_EQ(std::string(theHold.UndoLabel(0).data()), "Switch Point Change");
      before.push_back(rows);
    }
    // The rollup shows the selected point.
    ASSERT_NE(mod->swPointRollup, nullptr);
    EXPECT_EQ(mod->swPointRollup->GetThing(), mod->GetSwitchPoint(mod->GetSelection()));
  }
  P* added = mod->GetSwitchPoint(0);  // "Point2", a copy of Point1
  EXPECT_EQ(added->GetRangeType(0), P::kRangeByValue);
  EXPECT_FLOAT_EQ(added->GetFov(0), 60.0f);
  EXPECT_TRUE(Enabled(rollout, IDC_PERSP_POINT_DELETE));

  // Undo walks the list back through every step, the open rollout following.
  for (auto it = before.rbegin(); it != before.rend(); ++it) {
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Points(), *it);
  }
  EXPECT_FALSE(Enabled(rollout, IDC_PERSP_POINT_DELETE));
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(Points(), (std::vector<std::string>{"Point1", "Point2"}));
  SavePicture(CaptureWindow(rollout), "persp-cammod-rollout.png");
}

TEST_F(PerspectiveRolloutTest, RenamingAPointAndTheFalloffRuleFollowTheModifier) {
  Edit();
  IParamMap2* map = theKvo3PerspectiveCamModDesc->GetCPParamMap(C::kBasicBlock);
  EXPECT_FALSE(IsWindowEnabled(map->GetControl(C::kFalloff))) << "one band, no shift";
  mod->GetParamBlock(0)->SetValue(C::kOffsetH, 0, 5.0f);
  EXPECT_TRUE(IsWindowEnabled(map->GetControl(C::kFalloff)));
  mod->GetParamBlock(0)->SetValue(C::kOffsetH, 0, 0.0f);
  EXPECT_FALSE(IsWindowEnabled(map->GetControl(C::kFalloff)));
  EXPECT_TRUE(UserClickDlgItem(rollout, IDC_PERSP_POINT_ADD));
  EXPECT_TRUE(IsWindowEnabled(map->GetControl(C::kFalloff))) << "two bands";
  mod->GetSwitchPoint(1)->SetName("Far");
  EXPECT_EQ(Points(), (std::vector<std::string>{"Point1", "Far"}));
}

// The scene of the target list: A and B, a closed group G of C and a nested closed group H of D and E.
struct TargetScene {
  INode *a, *b, *c, *d, *e, *g, *h;
};

TEST_F(PerspectiveRolloutTest, TargetsAreAddedAndDeletedThroughSelectByNameAndDeferredCalls) {
  Edit();
  TargetScene s{};
  s.a = AddBox("A");
  s.b = AddBox("B");
  s.c = AddBox("C");
  s.d = AddBox("D");
  s.e = AddBox("E");
  s.h = Core().GroupNodes({s.d, s.e}, "H");
  s.g = Core().GroupNodes({s.c, s.h}, "G");
  ASSERT_TRUE(s.g && s.h);
  std::vector<HitByNameRequest> requests;
  std::vector<INode*> answer;
  Core().SetHitByNameUser([&](const HitByNameRequest& r) {
    requests.push_back(r);
    return answer;
  });
  auto offered = [&](INode* n) {
    const auto& o = requests.back().offered;
    return std::find(o.begin(), o.end(), n) != o.end();
  };

  EXPECT_FALSE(Enabled(rollout, IDC_PERSP_OBJECT_DELETE));
  answer = {s.a, s.g};
  ASSERT_TRUE(UserClickDlgItem(rollout, IDC_PERSP_OBJECT_ADD));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Add Objects");
  EXPECT_EQ(requests[0].button, "Add");
  EXPECT_FALSE(offered(camera)) << "the camera carries the modifier itself";
  EXPECT_TRUE(offered(s.a) && offered(s.g) && offered(s.d));
  EXPECT_EQ(FindObjMod(s.a, mod, camera), nullptr) << "nothing changes before the deferred call runs";
  PumpMessages();
  for (INode* n : {s.a, s.c, s.d, s.e}) EXPECT_NE(FindObjMod(n, mod, camera), nullptr) << n->GetName();
  EXPECT_EQ(FindObjMod(s.b, mod, camera), nullptr);
  EXPECT_EQ(Targets(), (std::vector<std::string>{"[G]", "A"})) << "a group bound as a whole shows as one row";
  EXPECT_EQ(std::string(theHold.UndoLabel(0).data()), "Param Change");
  EXPECT_EQ(Core().GetCurEditObject(), mod);
  EXPECT_TRUE(Enabled(rollout, IDC_PERSP_OBJECT_DELETE));
  // Deformed: the object modifier moves A's vertices.
  EXPECT_EQ(FindObjMod(s.a, mod, camera)->GetCamMod(), mod);

  // Bound objects are not offered again.
  answer = {};
  ASSERT_TRUE(UserClickDlgItem(rollout, IDC_PERSP_OBJECT_ADD));
  EXPECT_FALSE(offered(s.a) || offered(s.g));
  EXPECT_TRUE(offered(s.b));

  // An open group shows its members.
  s.g->SetGroupOpen(TRUE);
  Kvo3PerspectiveCamModDlgProc::Open()->RefreshObjectList();
  EXPECT_EQ(Targets(), (std::vector<std::string>{"[H]", "A", "C"}));
  s.g->SetGroupOpen(FALSE);

  // Delete offers the bound ones, the group by its head.
  answer = {s.g};
  ASSERT_TRUE(UserClickDlgItem(rollout, IDC_PERSP_OBJECT_DELETE));
  EXPECT_EQ(requests.back().title, "Delete Objects");
  EXPECT_EQ(requests.back().button, "Delete");
  EXPECT_TRUE(offered(s.a) && offered(s.g));
  EXPECT_FALSE(offered(s.b));
  PumpMessages();
  for (INode* n : {s.c, s.d, s.e}) EXPECT_EQ(FindObjMod(n, mod, camera), nullptr) << n->GetName();
  EXPECT_EQ(Targets(), std::vector<std::string>{"A"});

  // Each is one undo step.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_NE(FindObjMod(s.e, mod, camera), nullptr);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(FindObjMod(s.a, mod, camera), nullptr);
  EXPECT_EQ(FindObjMod(s.e, mod, camera), nullptr);
}

TEST_F(PerspectiveRolloutTest, DeferredCallsHoldTheirObjectsAndChangeNothingWithoutACameraNode) {
  Edit();
  INode* a = AddBox("A");
  INode* b = AddBox("B");
  INodeTab picked;
  picked.Append(1, &a);
  picked.Append(1, &b);

  // A picked node deleted before the call runs is passed by; the others are bound.
  ASSERT_TRUE(PostObjectAdd(mod, picked));
  Core().DeleteNode(a);
  PumpMessages();
  EXPECT_NE(FindObjMod(b, mod, camera), nullptr);

  // The camera modifier taken off its camera while the call waits: the call keeps it alive and binds nothing.
  INode* c = AddBox("C");
  INodeTab third;
  third.Append(1, &c);
  ASSERT_TRUE(PostObjectAdd(mod, third));
  const AnimHandle modHandle = mod->GetHandle();
  Core().SetCurEditObject(nullptr);
  theHold.Reset();  // no undo step keeps it
  ASSERT_TRUE(Core().DeleteModifier(*camera, *mod));
  EXPECT_NE(Animatable::GetAnimByHandle(modHandle), nullptr) << "the waiting call keeps it";
  PumpMessages();
  EXPECT_EQ(Animatable::GetAnimByHandle(modHandle), nullptr) << "released once the call has run";
  EXPECT_TRUE(!c->GetWSMDerivedObject() || c->GetWSMDerivedObject()->NumModifiers() == 0);

  // Edited on two cameras at once, there is no camera node to bind to.
  INode* second = AddCamera();
  mod = NewCamMod();
  ASSERT_TRUE(Core().AddModifier(*camera, *mod));
  ASSERT_TRUE(Core().AddModifier(*second, *mod));
  Core().SelectNode(camera);
  Core().SelectNode(second, 0);
  Core().SetCurEditObject(mod, camera);
  EXPECT_EQ(CurrentCameraNode(mod), nullptr);
  ASSERT_TRUE(PostObjectAdd(mod, third));
  PumpMessages();
  EXPECT_EQ(FindObjMod(c, mod, camera), nullptr);
  EXPECT_EQ(FindObjMod(c, mod, second), nullptr);
}

TEST_F(PerspectiveRolloutTest, DoubleClickAndSelectCameraSwitchTheModifyPanel) {
  Edit();
  INode* a = AddBox("A");
  INodeTab picked;
  picked.Append(1, &a);
  ASSERT_TRUE(PostObjectAdd(mod, picked));
  PumpMessages();
  Kvo3PerspectiveObjMod* objMod = FindObjMod(a, mod, camera);
  ASSERT_NE(objMod, nullptr);
  ASSERT_EQ(Targets(), std::vector<std::string>{"A"});

  ASSERT_TRUE(UserDoubleClickListItem(GetDlgItem(rollout, IDC_PERSP_OBJECT_LIST), 0));
  EXPECT_EQ(Core().GetCurEditObject(), mod) << "deferred";
  PumpMessages();
  EXPECT_EQ(Core().GetCurEditObject(), objMod);
  IParamMap2* objMap = theKvo3PerspectiveObjModDesc->GetCPParamMap(Kvo3PerspectiveObjMod::kBasicBlock);
  ASSERT_NE(objMap, nullptr);
  HWND objRollout = objMap->GetHWnd();
  char text[64] = "";
  GetDlgItemTextA(objRollout, IDC_PERSPOBJ_CAMERA_TEXT, text, sizeof text);
  EXPECT_STREQ(text, "Camera");
  SavePicture(CaptureWindow(objRollout), "persp-objmod-rollout.png");

  ASSERT_TRUE(UserClickDlgItem(objRollout, IDC_PERSPOBJ_SELECT_CAMERA));
  PumpMessages();
  EXPECT_EQ(Core().GetCurEditObject(), mod);
  EXPECT_EQ(std::string(theHold.UndoLabel(0).data()), "Param Change");

  // An object modifier without a camera says so.
  Kvo3PerspectiveObjMod* loose = NewObjMod();
  INode* b = AddBox("B");
  ASSERT_TRUE(Core().AddModifier(*b, *loose));
  Core().SetCurEditObject(loose, b);
  objRollout = theKvo3PerspectiveObjModDesc->GetCPParamMap(Kvo3PerspectiveObjMod::kBasicBlock)->GetHWnd();
  GetDlgItemTextA(objRollout, IDC_PERSPOBJ_CAMERA_TEXT, text, sizeof text);
  EXPECT_STREQ(text, "(none)");
  ASSERT_TRUE(UserClickDlgItem(objRollout, IDC_PERSPOBJ_SELECT_CAMERA));
  PumpMessages();
  EXPECT_EQ(Core().GetCurEditObject(), loose);
}

TEST_F(PerspectiveRolloutTest, TheLensFieldShowsTheFocalLengthOfTheFieldOfView) {
  Edit();
  HWND rollup = Rollup();
  ASSERT_NE(rollup, nullptr);
  ISpinnerControl* lens = GetISpinner(GetDlgItem(rollup, IDC_SWPOINT_LENS_SPIN));
  ASSERT_NE(lens, nullptr);
  P* point = mod->GetSwitchPoint(0);
  struct Case {
    float fov, focal;
  };
  const Case shown[] = {
      {45.0f, 43.456f},  // 18 / tan 22.5
      {90.0f, 18.0f},
      {175.0f, 0.785898f},
      {0.0f, kFocalLengthMax},  // no division by zero: the longest lens
      {0.00001f, kFocalLengthMax},
  };
  for (const Case& c : shown) {
    SCOPED_TRACE(c.fov);
    point->SetFov(0, c.fov);
    EXPECT_NEAR(lens->GetFVal(), c.focal, c.focal * 1e-4f);
    EXPECT_TRUE(std::isfinite(lens->GetFVal()));
  }
  // The user's focal length sets the field of view, in no undo step of its own.
  const Case typed[] = {{39.59775f, 50.0f}, {90.0f, 18.0f}, {175.0f, kFocalLengthMin}, {0.0206265f, 100000.0f}};
  for (const Case& c : typed) {
    SCOPED_TRACE(c.focal);
    const int steps = theHold.NumUndoSteps();
    lens->SetValue(c.focal, TRUE);
    EXPECT_NEAR(point->GetFov(0), c.fov, 1e-4f);
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
  }
  ReleaseISpinner(lens);
}

TEST_F(PerspectiveRolloutTest, LensPresetsSetTheFieldOfViewAsOneStepUnlessUnchanged) {
  Edit();
  HWND rollup = Rollup();
  P* point = mod->GetSwitchPoint(0);
  const float expected[] = {100.38885f, 83.97442f, 73.73979f, 65.47045f, 54.43222f,
                            39.59775f,  23.91317f, 15.18929f, 10.28553f};
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    const int steps = theHold.NumUndoSteps();
    ASSERT_TRUE(UserClickDlgItem(rollup, IDC_SWPOINT_PRESET_FIRST + i));
    EXPECT_NEAR(point->GetFov(0), expected[i], 1e-4f);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(std::string(theHold.UndoLabel(0).data()), "Param Change");
    ASSERT_TRUE(UserClickDlgItem(rollup, IDC_SWPOINT_PRESET_FIRST + i));
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1) << "the same preset again changes nothing";
  }
  ASSERT_TRUE(theHold.Undo());
  EXPECT_NEAR(point->GetFov(0), expected[7], 1e-4f);
}

TEST_F(PerspectiveRolloutTest, RadiosEnableTheirControlsAndThePickButtonPicksTheRangeObject) {
  Edit();
  HWND rollup = Rollup();
  P* point = mod->GetSwitchPoint(0);
  IParamMap2* map = mod->swPointRollup;
  EXPECT_TRUE(IsDlgButtonChecked(rollup, IDC_SWPOINT_RANGE_SPECIFIC));
  EXPECT_TRUE(IsDlgButtonChecked(rollup, IDC_SWPOINT_FOV_SPECIFIC));
  EXPECT_FALSE(Enabled(rollup, IDC_SWPOINT_PICK));

  // "Initial": the camera's own field of view; the lens controls go grey.
  int steps = theHold.NumUndoSteps();
  ASSERT_TRUE(UserClickDlgItem(rollup, IDC_SWPOINT_FOV_INITIAL));
  EXPECT_EQ(point->GetFovInit(0), 1);
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
  EXPECT_FALSE(IsWindowEnabled(map->GetControl(P::kFov)));
  EXPECT_FALSE(IsWindowEnabled(map->GetControl(P::kOrtho)));
  EXPECT_FALSE(Enabled(rollup, IDC_SWPOINT_LENS_SPIN));
  for (int id = IDC_SWPOINT_PRESET_FIRST; id <= IDC_SWPOINT_PRESET_LAST; ++id) EXPECT_FALSE(Enabled(rollup, id));
  ASSERT_TRUE(UserClickDlgItem(rollup, IDC_SWPOINT_FOV_INITIAL));
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1) << "already on";
  ASSERT_TRUE(theHold.Undo());
  EXPECT_TRUE(IsDlgButtonChecked(rollup, IDC_SWPOINT_FOV_SPECIFIC)) << "undo reaches the radios";
  EXPECT_TRUE(IsWindowEnabled(map->GetControl(P::kFov)));

  // "Reference Object": the pick button in place of the length.
  ASSERT_TRUE(UserClickDlgItem(rollup, IDC_SWPOINT_RANGE_OBJECT));
  EXPECT_EQ(point->GetRangeType(0), P::kRangeByObject);
  EXPECT_FALSE(IsWindowEnabled(map->GetControl(P::kRangeValue)));
  ASSERT_TRUE(Enabled(rollup, IDC_SWPOINT_PICK));
  INode* marker = AddBox("Marker");
  ICustButton* pick = GetICustButton(GetDlgItem(rollup, IDC_SWPOINT_PICK));
  ASSERT_NE(pick, nullptr);
  EXPECT_STREQ(pick->GetText().c_str(), "None");
  ASSERT_TRUE(UserClickDlgItem(rollup, IDC_SWPOINT_PICK));
  EXPECT_NE(Core().GetCurPickMode(), nullptr);
  EXPECT_TRUE(pick->IsChecked());
  // A click on nothing picks nothing; a click on a node picks it and ends the mode.
  steps = theHold.NumUndoSteps();
  EXPECT_TRUE(Core().UserPick(nullptr));
  EXPECT_NE(Core().GetCurPickMode(), nullptr);
  EXPECT_TRUE(Core().UserPick(marker));
  EXPECT_EQ(Core().GetCurPickMode(), nullptr);
  EXPECT_FALSE(pick->IsChecked());
  EXPECT_EQ(point->GetRangeObject(0), marker);
  EXPECT_STREQ(pick->GetText().c_str(), "Marker");
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
  // A right click ends the mode without a pick.
  ASSERT_TRUE(UserClickDlgItem(rollup, IDC_SWPOINT_PICK));
  EXPECT_TRUE(Core().UserPickRightClick());
  EXPECT_EQ(Core().GetCurPickMode(), nullptr);
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(point->GetRangeObject(0), nullptr);
  EXPECT_STREQ(pick->GetText().c_str(), "None");
  SavePicture(CaptureWindow(rollup), "persp-swpoint-rollup.png");
  ReleaseICustButton(pick);
}

}  // namespace
}  // namespace persptest
