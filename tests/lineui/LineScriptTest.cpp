// Scripted sessions on the line effect, as `korvo3-host ui` runs them: a line-set row clicked after a click that
// scrolled the panel; the brush editor a line set's brush button opens, addressed as the window the click opened,
// its brush-detail rollouts edited there; the curve window of a "Curve" button, its curve dragged.

#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/app/HostCore.h"
#include "host/app/UiCommand.h"
#include "host/app/UiScript.h"
#include "host/app/UiSession.h"
#include "host/sdk/Hold.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/StdMat.h"
#include "host/sdk/TriObject.h"
#include "host/win/Windows.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lineui/brush/BrushEditorWindow.h"
#include "resources/resource.h"
#include "tests/host/win/WinPictures.h"

namespace {

// Each case gets a fresh line effect, added to the host core, and a UiSession opened on it; every
// script in the case runs against that one session and effect.
class LineScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    core = static_cast<HostCore*>(GetCOREInterface());
    // The descriptor's Create result is cast through ReferenceTarget to reach the Kvo3Line.
    effect = static_cast<Kvo3Line*>(static_cast<ReferenceTarget*>(theKvo3LineDesc->Create(FALSE)));
    core->AddEffect(effect);
    session = std::make_unique<UiSession>(*core);
    std::string why;
    // Open reports why it failed in why, which the assertion prints; SetUp stops here if the panel
    // did not open.
    ASSERT_TRUE(session->Open(effect, &why)) << why;
  }
  void TearDown() override {
    // The session and its panel go first, then any brush editor windows that clicks opened, then
    // the undo history and the scene, so the next case starts with no windows, steps or objects
    // left.
    session.reset();
    // A copy of the list is iterated, so the loop does not depend on the live list while editor
    // windows are destroyed.
    for (BrushEditorWindow* e : std::vector<BrushEditorWindow*>(OpenBrushEditors())) DestroyWindow(e->hwnd);
    PumpMessages();
    theHold.Reset();
    core->GetScene().Reset();
  }
  // Parses the JSON text into a script and runs it on the core and session; returns false with the
  // reason in why when parsing gives nothing or a step fails, and appends one snapshot per picture
  // action when shots is given.
  bool Run(const std::string& text, std::string* why, std::vector<UiScript::Snapshot>* shots = nullptr) {
    auto script = UiScript::Parse(text, why);
    // Run is reached only when Parse produced a script.
    return script && script->Run(*core, *session, shots, why);
  }
  // Finds a control of the session's panel by id, narrowed to the named rollout when one is given.
  HWND Control(int id, const std::string& rollout = "") { return session->FindControl(id, rollout); }

  HostCore* core = nullptr;
  Kvo3Line* effect = nullptr;
  std::unique_ptr<UiSession> session;
};

TEST_F(LineScriptTest, ALineSetRowIsClickedInSightAfterAClickScrolledThePanel) {
  std::string why;
  // Three line sets; the check box at the foot of the "Line" rollout scrolls the list out of sight.
  ASSERT_TRUE(Run(R"([{"action": "click", "control": 1043}, {"action": "click", "control": 1043},
                      {"action": "click", "control": 1043}, {"action": "list", "control": 1041, "item": 2},
                      {"action": "click", "control": 1051, "rollout": "Line"}])",
                  &why))
      << why;
  ASSERT_EQ(effect->getLinesetNum(), 3);
  ASSERT_EQ(effect->GetSelectedLineset(), 2);
  HWND list = Control(IDC_LINESET_LIST);
  RECT view, at;
  GetWindowRect(session->RollupWindow(), &view);
  GetWindowRect(list, &at);
  // Both rectangles are in screen coordinates, so a list bottom above the rollup's top means the
  // list was scrolled up out of the visible area.
  ASSERT_LT(at.bottom, view.top) << "the list is out of sight";

  // The list action must still reach row 0 although its control lies out of sight.
  ASSERT_TRUE(Run(R"([{"action": "list", "control": 1041, "item": 0}])", &why)) << why;
  EXPECT_EQ(effect->GetSelectedLineset(), 0);
  // LB_GETSEL is positive for row 0 and zero for row 2, so the selection moved to the new row
  // rather than being added to it.
  EXPECT_GT(SendMessageA(list, LB_GETSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageA(list, LB_GETSEL, 2, 0), 0);

  // The rollout title bars too: "Reduction" lies below, out of sight, and opens.
  ASSERT_TRUE(Run(R"([{"action": "rollout", "title": "Reduction", "open": true}])", &why)) << why;
  // The test takes the third rollout of the session's list to be "Reduction".
  EXPECT_TRUE(session->Rollouts()[2].open);
}

TEST_F(LineScriptTest, TheBrushEditorIsAddressedAsTheWindowTheClickOpenedAndItsDetailRolloutsEdited) {
  std::string why;
  std::vector<UiScript::Snapshot> shots;
  // "@last" names the window the previous click opened; the later move addresses the same editor
  // by its title instead.
  ASSERT_TRUE(Run(R"([{"action": "click", "control": 1043},
                      {"action": "click", "control": 1072, "rollout": "Line"},
                      {"action": "picture", "name": "before"},
                      {"action": "click", "control": 1079, "window": "@last", "rollout": "Stroke"},
                      {"action": "spinner", "control": 1116, "value": 0.3, "window": "@last", "rollout": "Brush Editor"},
                      {"action": "move", "window": "Brush Settings#1", "x": 600, "y": 30},
                      {"action": "picture", "name": "after"}])",
                  &why, &shots))
      << why;
  ASSERT_EQ(OpenBrushEditors().size(), 1u);
  BrushEditorWindow* editor = OpenBrushEditors()[0];
  // After the rollout edits the editor must be showing a brush detail, not the brush.
  auto* detail = dynamic_cast<Kvo3BrushDetail*>(editor->shown);
  ASSERT_NE(detail, nullptr);
  // The detail's parameter values at time 0, read back as JSON, check what the spinner and the
  // click set.
  const auto values = nlohmann::json::parse(ParameterValuesJson(detail, core->Directory(), 0));
  ASSERT_EQ(shots.size(), 2u);
  // The "after" snapshot pictures exactly one window, the brush editor.
  ASSERT_EQ(shots[1].windowPictures.size(), 1u);
  SavePicture(shots[1].windowPictures[0], "brush-editor-script.png");
  // Already at the "before" picture the editor shows the detail, its title joining the owner's
  // title and the detail's with " / ".
  ASSERT_EQ(shots[0].windowTitles, std::vector<std::string>{"Brush Settings#1 / BRUSH DETAILS#1"});
  // The pictures of the same window differ, so the edits and the move changed what it shows.
  EXPECT_NE(shots[0].windowPictures[0].pixels, shots[1].windowPictures[0].pixels);
  RECT r;
  GetWindowRect(editor->hwnd, &r);
  // The move action's x sets the window's left edge in screen coordinates.
  EXPECT_EQ(r.left, 600);
  EXPECT_FLOAT_EQ(values["blocks"]["basic"]["stretch"].get<float>(), 0.3f);
  EXPECT_EQ(values["blocks"]["stroke"]["strokeStyle"], 1) << "dashed";
}

}  // namespace

namespace {

TEST_F(LineScriptTest, TheCurveWindowOfACurveButtonIsAddressedPicturedAndClosed) {
  std::string why;
  std::vector<UiScript::Snapshot> shots;
  ASSERT_TRUE(Run(R"([{"action": "click", "control": 1043},
                      {"action": "rollout", "title": "Reduction", "open": true},
                      {"action": "click", "control": 1064, "rollout": "Reduction"},
                      {"action": "click", "control": 11083, "rollout": "Reduction"},
                      {"action": "move", "window": "@last", "x": 500, "y": 100},
                      {"action": "click", "window": "@last", "at": [40, 60]},
                      {"action": "picture", "name": "curve"},
                      {"action": "close", "window": "@last"}])",
                  &why, &shots))
      << why;
  ASSERT_EQ(shots.size(), 1u);
  ASSERT_EQ(shots[0].windowTitles.size(), 1u);
  // The one pictured window is the curve window of the "Size Reduction" curve.
  EXPECT_NE(shots[0].windowTitles[0].find("Size Reduction"), std::string::npos) << shots[0].windowTitles[0];
  SavePicture(shots[0].windowPictures[0], "curve-window-script.png");
  // The close action removed the curve window from the session's open windows.
  EXPECT_TRUE(session->OpenWindows().empty());
}

TEST_F(LineScriptTest, ACurveWindowsPointIsDraggedByTheMouseInOneUndoStep) {
  std::string why;
  ASSERT_TRUE(Run(R"([{"action": "click", "control": 1043},
                      {"action": "rollout", "title": "Reduction", "open": true},
                      {"action": "click", "control": 1064, "rollout": "Reduction"},
                      {"action": "click", "control": 11083, "rollout": "Reduction"}])",
                  &why))
      << why;
  Kvo3Lineset* set = effect->GetLineset(effect->GetSelectedLineset());
  ASSERT_NE(set, nullptr);
  ICurveCtl* ctl = nullptr;
  for (int i = 0; i < Kvo3Lineset::kNumCurves; ++i) {
    // Every curve control of the selected line set is checked; if more than one is active, the
    // last one found is used.
    if (set->GetCurveCtl(i) && set->GetCurveCtl(i)->IsActive()) ctl = set->GetCurveCtl(i);
  }
  ASSERT_NE(ctl, nullptr) << "the curve window is open";
  // A window of its own shows the X range from 16 pixels in, the view's Y span over the graph less 32 pixels.
  RECT rc;
  GetClientRect(ctl->GetHWND(), &rc);
  // The graph's height is the client height less the toolbar strip above it.
  const int graph = rc.bottom - kCurveToolbarHeight;
  const float span = ctl->GetViewYMax() - ctl->GetViewYMin();
  const float mid = (ctl->GetViewYMax() + ctl->GetViewYMin()) * 0.5f;
  const CurvePoint first = ctl->GetControlCurve(0)->GetPoint(0, 0);
  // Value to pixel: the graph's middle row minus (value - mid) / span of (graph - 32) pixels; e.g.
  // graph 232, span 2, mid 0 and a first point at 0.5 give lround(0.25 * 200) = 50, so y = toolbar
  // + 116 - 50.
  const int x = 16, y = kCurveToolbarHeight + graph / 2 -
                        static_cast<int>(std::lround((first.p.y - mid) / span * static_cast<float>(graph - 32)));
  const int stepsBefore = theHold.NumUndoSteps();
  // The drag addresses the curve window by its title and moves the mouse 20 pixels straight down
  // from the first point.
  const std::string drag = R"([{"action": "drag", "window": ")" + std::string(ctl->GetTitle()) + R"(", "from": [)" + std::to_string(x) +
                           ", " + std::to_string(y) + R"(], "to": [)" + std::to_string(x) + ", " +
                           std::to_string(y + 20) + "]}]";
  ASSERT_TRUE(Run(drag, &why)) << why;
  // Twenty pixels down lowers the value by 20 / (graph - 32) * span; with the numbers above that
  // is 20 / 200 * 2 = 0.2.
  EXPECT_NEAR(ctl->GetControlCurve(0)->GetPoint(0, 0).p.y,
              first.p.y - 20.0f / static_cast<float>(graph - 32) * span, 1e-4f);
  // The whole drag, however many mouse moves it sends, adds a single undo step.
  EXPECT_EQ(theHold.NumUndoSteps(), stepsBefore + 1);
  ASSERT_TRUE(theHold.Undo());
  // Undoing that step restores the point exactly.
  EXPECT_EQ(ctl->GetControlCurve(0)->GetPoint(0, 0).p, first.p);
}

}  // namespace

namespace {

TEST_F(LineScriptTest, ABrushButtonDraggedOntoAnotherIsCopiedOrInstancedAsTheDialogIsAnswered) {
  struct Case {
    const char* method;  // the radio button chosen before OK
    // Whether the outline slot should end up holding the very object in the first slot.
    bool shared;
  };
  // The first case expects separate objects after the drop, the second the same one.
  for (const Case& c : {Case{"1046", false}, Case{"1045", true}}) {
    SCOPED_TRACE(c.method);
    std::string why;
    // The dialog action is listed before the drag that raises the dialog, so its steps are ready
    // to answer it; control 1 is IDOK.
    const std::string script = std::string(R"([{"action": "click", "control": 1043},
        {"action": "dialog", "do": [{"action": "click", "control": )") +
                               c.method + R"(}, {"action": "picture", "name": "asked"},
                                    {"action": "click", "control": 1}]},
        {"action": "drag", "control": 1072, "to": 1079, "rollout": "Line"}])";
    std::vector<UiScript::Snapshot> shots;
    ASSERT_TRUE(Run(script, &why, &shots)) << why;
    Kvo3Lineset* set = effect->GetLineset(effect->GetSelectedLineset());  // the new one, which the panel shows
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->GetBrush(0, 1), nullptr) << "the outline slot got the brush";
    EXPECT_EQ(set->GetBrush(0, 1) == set->GetBrush(0, 0), c.shared);
    // The details are compared too, so a copy must duplicate the detail as well as the brush.
    EXPECT_EQ(set->GetBrush(0, 1)->GetBrushDetail() == set->GetBrush(0, 0)->GetBrushDetail(), c.shared);
    ASSERT_EQ(shots.size(), 1u);
    // While the dialog is answered it is the only window pictured.
    ASSERT_EQ(shots[0].windowTitles.size(), 1u) << "the dialog, while it is answered";
    SavePicture(shots[0].windowPictures[0], std::string("instance-copy-") + c.method + ".png");
  }
}

}  // namespace

namespace {

TEST_F(LineScriptTest, TheSceneMaterialPickerIsAnsweredByARowAndOk) {
  // Two scene nodes, each with a standard material named after it, fill the picker's list.
  for (const char* name : {"Red", "Blue"}) {
    auto* m = new StdMat;
    m->SetName(name);
    core->AddNode(name, new TriObject)->SetMtl(m);
  }
  std::string why;
  std::vector<UiScript::Snapshot> shots;
  ASSERT_TRUE(Run(R"js([{"action": "click", "control": 1043},
                      {"action": "dialog", "do": [{"action": "list", "control": 1140, "item": "Blue (Standard)"},
                                                  {"action": "picture", "name": "picker"},
                                                  {"action": "click", "control": 1}]},
                      {"action": "click", "control": 1053, "rollout": "Basic Parameters"}])js",
                  &why, &shots))
      << why;
  // The line set's material list then holds one entry, the plain name "Blue" without the "
  // (Standard)" the picker row shows.
  HWND list = Control(IDC_MTL_LIST);
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 1);
  char text[64] = "";
  SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Blue");
  ASSERT_EQ(shots.size(), 1u);
  ASSERT_EQ(shots[0].windowPictures.size(), 1u);
  SavePicture(shots[0].windowPictures[0], "scene-material-picker.png");
}

}  // namespace
