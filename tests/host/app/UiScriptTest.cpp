// Scripts of user actions: what is wrong with a script is found before anything runs; actions act as the user
// would and the answers they prepare reach the dialogs that open; a failing action stops the script and names
// itself. And the session's panels: modifiers in the modify panel, effects in the render-effects panel.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "UiFixture.h"
#include "host/app/UiCommand.h"
#include "host/app/UiScript.h"
#include "host/app/UiSession.h"
#include "host/sdk/Effect.h"
#include "host/sdk/INode.h"
#include "host/sdk/Object.h"
#include "host/sdk/TriObject.h"
#include "host/win/Controls.h"
#include "host/win/Input.h"
#include "host/win/Dialog.h"
#include "host/win/UserInput.h"
#include "host/win/Timer.h"
#include "host/win/WindowState.h"

using namespace uitest;

// Each reason is matched as a substring, so a case pins down only the distinctive part; messages
// start with "action N" counted from 1, plus the action's name once it is known, and a nested
// action inside a dialog puts its own "action N" after the outer one's.
TEST(UiScriptParseTest, WrongScriptsAreRefusedWithTheReason) {
  struct Case {
    const char* script;
    const char* reason;
  };
  const Case cases[] = {
      {"[", "not JSON"},
      {"{\"action\": \"click\"}", "a JSON array of actions"},
      {"[{\"control\": 1}]", "action 1: an action is an object"},
      {"[{\"action\": \"undo\"}, {\"action\": \"poke\"}]", "action 2: unknown action \"poke\""},
      {"[{\"action\": \"click\", \"control\": 1, \"colour\": 2}]", "action 1 (click): unknown field \"colour\""},
      {"[{\"action\": \"click\", \"control\": \"1\"}]", "\"control\" must be a whole number"},
      {"[{\"action\": \"spinner\", \"control\": 1}]", "\"value\" is missing"},
      {"[{\"action\": \"color\", \"rgb\": [1, 2, 300]}]", "three whole numbers from 0 to 255"},
      {"[{\"action\": \"message\", \"answer\": \"maybe\"}]", "ok, cancel, yes or no"},
      {"[{\"action\": \"list\", \"control\": 1, \"item\": 0, \"keys\": [\"meta\"]}]",
       "\"ctrl\", \"shift\" and \"alt\""},
      {"[{\"action\": \"click\", \"control\": 1, \"at\": [3]}]", "\"at\" must be a point [x, y]"},
      {"[{\"action\": \"key\", \"key\": \"f13\"}]", "\"key\" must be one of delete, escape"},
      {"[{\"action\": \"dialog\"}]", "give either \"click\" or \"do\""},
      {"[{\"action\": \"dialog\", \"do\": [{\"action\": \"poke\"}]}]",
       "action 1 (dialog): action 1: unknown action \"poke\""},
      {"[{\"action\": \"move\", \"window\": \"@last\", \"x\": 1}]", "\"y\" is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string why;
    // A refused script yields null and fills why; parsing needs no core or session.
    EXPECT_EQ(UiScript::Parse(c.script, &why), nullptr);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  std::string why;
  // A well-formed script parses with no core at all, and NumActions counts top-level actions.
  auto script = UiScript::Parse("[{\"action\": \"undo\"}, {\"action\": \"time\", \"frame\": 3}]", &why);
  ASSERT_NE(script, nullptr) << why;
  EXPECT_EQ(script->NumActions(), 2);
}

namespace {

// Unlike UiTest, SetUp opens no editor: the session is made by the first Run and reused by later
// ones, so a test can change the scene or register classes before it opens.
class UiScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Block();
    directory.Register(&Desc());
    directory.Register(&MapDesc());
    SetCOREInterface(&core);
    mtl = new UiMtl;
    // "holder" keeps the material referenced; "Box01" is the node that the pick and rename actions
    // name.
    core.AddNode("holder", nullptr)->SetMtl(mtl);
    core.AddNode("Box01", nullptr);
  }
  void TearDown() override {
    // The session goes first, while the scene it shows still exists.
    session.reset();
    core.GetScene().Reset();
    theHold.Reset();
    SetCOREInterface(nullptr);
  }
  // Parses before opening the session, so a script that fails to parse never opens one; a failure
  // in Open or in any action returns false with the reason in why.
  bool Run(const std::string& text, std::string* why, std::vector<UiScript::Snapshot>* shots = nullptr) {
    auto script = UiScript::Parse(text, why);
    if (!script) return false;
    if (!session) {
      session = std::make_unique<UiSession>(core);
      if (!session->Open(mtl, why)) return false;
    }
    return script->Run(core, *session, shots, why);
  }

  ClassDirectory directory;
  HostCore core{directory};
  std::unique_ptr<UiSession> session;
  UiMtl* mtl = nullptr;
};

}  // namespace

TEST_F(UiScriptTest, ActionsReachTheControlsAndAnswersReachTheirDialogs) {
  std::string why;
  std::vector<UiScript::Snapshot> shots;
  // Ids follow the header's enum from 1001: 1002 is the amount spinner, 1005 the blend edit, 1007
  // the On check, 1009 the second mode radio, 1011 the tint swatch, 1012 the map button, 1013 the
  // target button and 1014 the label edit. The color and browse answers come before the clicks
  // whose dialogs they answer, and pick comes after the click that starts the pick mode.
  ASSERT_TRUE(Run(R"([
      {"action": "spinner", "control": 1002, "value": 33},
      {"action": "spinner", "control": 1005, "value": 50},
      {"action": "click", "control": 1007, "rollout": "Test Parameters"},
      {"action": "color", "rgb": [0, 0, 255]},
      {"action": "click", "control": 1011},
      {"action": "browse", "class": "UI Test Map"},
      {"action": "click", "control": 1012},
      {"action": "click", "control": 1013},
      {"action": "pick", "node": "Box01"},
      {"action": "type", "control": 1014, "text": "typed"},
      {"action": "click", "control": 1009},
      {"action": "picture", "name": "end"},
      {"action": "undo"},
      {"action": "time", "frame": 2}])",
                  &why, &shots))
      << why;
  IParamBlock2* pb = mtl->block;
  EXPECT_FLOAT_EQ(pb->GetFloat(pAmount), 33.0f);
  // A spinner value of 50 on the percent-fraction blend is stored as 0.5.
  EXPECT_FLOAT_EQ(pb->GetFloat(pBlend), 0.5f);
  EXPECT_EQ(pb->GetInt(pOn), 1);
  // An rgb of [0, 0, 255] arrives as color components from 0 to 1.
  EXPECT_EQ(pb->GetColor(pTint), Color(0.0f, 0.0f, 1.0f));
  ASSERT_NE(pb->GetTexmap(pMap), nullptr);
  EXPECT_EQ(pb->GetINode(pTarget), core.GetINodeByName("Box01"));
  EXPECT_EQ(std::string(pb->GetStr(pLabel)), "typed");
  // Undo reverted only the last change, the radio click; every value set before it stays.
  EXPECT_EQ(pb->GetInt(pMode), 0) << "the radio click was undone";
  EXPECT_EQ(core.GetTime(), 2 * GetTicksPerFrame());
  // Only the one picture action made a snapshot, and its titles list the open rollouts.
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].titles, std::vector<std::string>{"Test Parameters"});
  ASSERT_EQ(shots[0].pictures.size(), 1u);
  EXPECT_GT(shots[0].pictures[0].width, 0);

  // The values as korvo3-host ui writes them.
  const auto values = nlohmann::json::parse(ParameterValuesJson(mtl, directory, core.GetTime()));
  EXPECT_EQ(values["class"], "UI Test Material");
  const auto& params = values["blocks"]["params"];
  EXPECT_EQ(params["amount"], 33.0);
  EXPECT_EQ(params["on"], true);
  EXPECT_EQ(params["target"], "Box01");
  EXPECT_EQ(params["tint"], nlohmann::json::array({0.0, 0.0, 1.0}));
  EXPECT_EQ(params["flags"], nlohmann::json::array({false, false}));
}

TEST_F(UiScriptTest, AFailingActionStopsTheScriptAndSaysWhich) {
  struct Case {
    const char* script;
    const char* reason;
  };
  // The failing action is named by its index and name even after earlier actions succeeded, as in
  // the first case. Pick fails because no pick mode was started; browse itself succeeds, and the
  // later click fails because the browser it opens does not list that class. The frame limit is
  // plus or minus 1000000.
  const Case cases[] = {
      {R"([{"action": "click", "control": 1007}, {"action": "click", "control": 4242}])",
       "action 2 (click): no control 4242 in the rollouts"},
      {R"([{"action": "click", "control": 1007, "rollout": "Other"}])", "no control 1007 in \"Other\""},
      {R"([{"action": "pick", "node": "Box01"}])", "action 1 (pick): no pick mode is running"},
      {R"([{"action": "rename", "node": "Nobody", "name": "x"}])", "no node \"Nobody\" in the scene"},
      {R"([{"action": "browse", "class": "Standard"}, {"action": "click", "control": 1012}])",
       "action 2 (click): the browser does not offer \"Standard\""},
      {R"([{"action": "undo"}])", "there is nothing to undo"},
      {R"([{"action": "time", "frame": 1000000000}])", "action 1 (time): \"frame\" must lie in -1000000 .. 1000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Undo history is cleared for each case, so the "nothing to undo" case does not depend on
    // earlier runs; the session opened by the first case is reused.
    theHold.Reset();
    std::string why;
    EXPECT_FALSE(Run(c.script, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  // A disabled control is refused.
  mtl->block->GetMap(0)->Enable(pOn, FALSE);
  std::string why;
  EXPECT_FALSE(Run(R"([{"action": "click", "control": 1007}])", &why));
  EXPECT_NE(why.find("control 1007 is hidden or disabled"), std::string::npos) << why;
}

// A stop (Ctrl-C in the command) ends the script before the next action: the actions before it are done, the one
// it came before is not.
TEST_F(UiScriptTest, AStopEndsTheScriptBeforeItsNextAction) {
  std::string why;
  auto script = UiScript::Parse(R"([{"action": "time", "frame": 1}, {"action": "time", "frame": 2},
                                     {"action": "time", "frame": 3}])",
                                &why);
  ASSERT_NE(script, nullptr) << why;
  session = std::make_unique<UiSession>(core);
  ASSERT_TRUE(session->Open(mtl, &why)) << why;
  int asked = 0;
  // The stop callback is asked before each action: the first two answers are no, so frames 1 and 2
  // are set; the third returns true, so action 3 never runs and time stays at frame 2.
  EXPECT_FALSE(script->Run(core, *session, UiScript::SnapshotSink(), &why, [&] { return ++asked > 2; }));
  EXPECT_EQ(core.GetTime(), 2 * GetTicksPerFrame());
  EXPECT_EQ(why, "stopped before action 3");
  // A stop that never answers yes changes nothing.
  EXPECT_TRUE(script->Run(core, *session, UiScript::SnapshotSink(), &why, [] { return false; })) << why;
  EXPECT_EQ(core.GetTime(), 3 * GetTicksPerFrame());
}

TEST_F(UiScriptTest, AClickScrollsItsControlIntoSightAndAClickThatLandsElsewhereFails) {
  std::string why;
  // An empty script only opens the session.
  ASSERT_TRUE(Run("[]", &why)) << why;
  // A column shorter than the rollout: the last check box starts below its edge.
  HWND column = session->RollupWindow();
  RECT view, at;
  GetWindowRect(column, &view);
  // Shrinks the rollup column to 60 pixels high, keeping its width and position, so controls lower
  // in the rollout fall below its visible edge.
  SetWindowPos(column, nullptr, 0, 0, view.right - view.left, 60, SWP_NOMOVE | SWP_NOZORDER);
  HWND flag = session->FindControl(kFlag1, "");
  ASSERT_NE(flag, nullptr);
  GetWindowRect(column, &view);
  GetWindowRect(flag, &at);
  ASSERT_GT(at.bottom, view.bottom);
  // 1016 is kFlag1; the click succeeding and entry 1 reading 1 show that the column was scrolled
  // to bring the check box into sight.
  ASSERT_TRUE(Run(R"([{"action": "click", "control": 1016}])", &why)) << why;
  EXPECT_EQ(mtl->block->GetInt(pFlags, 0, 1), 1);

  // A window laid over the check box takes the click: the action did not happen, and says so.
  GetWindowRect(flag, &at);
  POINT corner{at.left, at.top};
  ScreenToClient(GetParent(flag), &corner);
  // A plain button at the check box's place, in the shared parent's client coordinates.
  HWND cover = CreateWindowExA(0, "button", "", WS_CHILD | WS_VISIBLE, corner.x, corner.y, at.right - at.left,
                               at.bottom - at.top, GetParent(flag), nullptr, TestModule(), nullptr);
  // Raised to the top so the point hits it rather than the check box.
  SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(Run(R"([{"action": "click", "control": 1016}])", &why));
  EXPECT_NE(why.find("control 1016 is out of sight or covered"), std::string::npos) << why;
  // Still 1: the covered click was refused rather than toggling the box back.
  EXPECT_EQ(mtl->block->GetInt(pFlags, 0, 1), 1);
  DestroyWindow(cover);
}

namespace {

// A modifier and an effect whose classes have one block with a rollout and no dialogs of their own.
enum : ParamID { pStrength };

// A modifier whose only reference is its parameter block, which the descriptor builds in the
// constructor.
class UiMod : public OSModifier {
 public:
  UiMod();
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x0003); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return block; }
  IParamBlock2* block = nullptr;

 protected:
  void SetReference(int, RefTargetHandle t) override { block = static_cast<IParamBlock2*>(t); }
};

class UiModDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override { return static_cast<ReferenceTarget*>(new UiMod); }
  const char* ClassName() override { return "UI Test Modifier"; }
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x0003); }
  const char* Category() override { return ""; }
  HINSTANCE HInstance() override { return TestModule(); }
};

// Namespace-level descriptors, so any test can register them with its own directory and they
// outlive it.
UiModDesc gModDesc;

ParamBlockDesc2& ModBlock() {
  static ParamBlockDesc2* d = [] {
    // The rollout's title id 20 is looked up in the module HInstance names, giving "Test
    // Parameters" as the panel test expects.
    auto* b = new ParamBlockDesc2(0, "params", 0, &gModDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0);
    b->SetRollout(301, 20);
    // The spinner pair takes ids 1001 and 1002, the same as the material's amount pair; the panel
    // test finds 1002 within this session's rollouts.
    b->AddParam(pStrength, "strength", TYPE_FLOAT, 0, 10).Default(1.0f).Range(0.0f, 2.0f).Spinner(
        SpinnerKind::Float, 1001, 1002, 0.1f);
    gModDesc.AddParamBlockDesc(b);
    return b;
  }();
  return *d;
}

UiMod::UiMod() {
  ModBlock();
  gModDesc.MakeAutoParamBlocks(this);
}

// An effect with no parameter blocks, so its session shows an empty panel titled with the class
// name.
class UiEffect : public Effect {
 public:
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x0004); }
};

class UiEffectDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override { return static_cast<ReferenceTarget*>(new UiEffect); }
  const char* ClassName() override { return "UI Test Effect"; }
  SClass_ID SuperClassID() override { return RENDER_EFFECT_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7E57, 0x0004); }
  const char* Category() override { return ""; }
};

UiEffectDesc gEffectDesc;

}  // namespace

TEST_F(UiScriptTest, ModifiersOpenInTheModifyPanelAndEffectsInTheEffectsPanel) {
  directory.Register(&gModDesc);
  directory.Register(&gEffectDesc);
  auto* mod = new UiMod;
  // Locked against automatic deletion while nothing references it; unlocked and deleted explicitly
  // at the end.
  mod->LockAutoDelete();
  std::string why;
  {
    // Scoped so the session ends before the checks below that the panel was closed.
    UiSession s(core);
    ASSERT_TRUE(s.Open(mod, &why)) << why;
    EXPECT_EQ(core.GetCurEditObject(), mod) << "edited in the modify panel";
    EXPECT_EQ(s.RollupWindow(), core.GetModifyPanel()->GetRollupWindow());
    const auto rollouts = s.Rollouts();
    ASSERT_EQ(rollouts.size(), 1u);
    EXPECT_EQ(rollouts[0].title, "Test Parameters") << "the class's rollout, from its block";
    ASSERT_NE(s.FindControl(1002, ""), nullptr);
    // Changes the value as a user would, through the spinner control, and the block follows.
    ASSERT_TRUE(UserSetSpinner(s.FindControl(1002, ""), 1.5f));
    EXPECT_FLOAT_EQ(mod->block->GetFloat(pStrength), 1.5f);
  }
  EXPECT_EQ(core.GetCurEditObject(), nullptr);
  EXPECT_EQ(mod->block->GetMap(0), nullptr) << "closing the session closes the rollouts";
  {
    // The plug-in switches the modify panel to another object: the session names that one.
    UiSession s(core);
    ASSERT_TRUE(s.Open(mod, &why)) << why;
    EXPECT_EQ(s.Shown(), mod);
    auto* other = new UiMod;
    other->LockAutoDelete();
    // The edited object is switched behind the session's back; Shown follows the modify panel
    // rather than what Open was given.
    core.SetCurEditObject(other);
    EXPECT_EQ(s.Shown(), other);
    // Restored before other is deleted, so the panel does not keep an object that is about to go.
    core.SetCurEditObject(mod);
    other->UnlockAutoDelete(false);
    other->DeleteMe();
  }
  mod->UnlockAutoDelete(false);
  mod->DeleteMe();

  // Not locked: no scene node references it, and it is deleted explicitly after its session ends.
  auto* fx = new UiEffect;
  {
    UiSession s(core);
    ASSERT_TRUE(s.Open(fx, &why)) << why;
    const auto rollouts = s.Rollouts();
    ASSERT_EQ(rollouts.size(), 1u);
    EXPECT_EQ(rollouts[0].title, "UI Test Effect") << "no blocks: an empty panel titled with the class";
  }
  fx->DeleteMe();
}

TEST_F(UiScriptTest, AModifierOfASceneNodeIsEditedOnThatNodeSelected) {
  directory.Register(&gModDesc);
  INode* thing = core.AddNode("Thing", new TriObject);
  auto* mod = new UiMod;
  // The modifier is put on Thing's stack first, so opening it finds the node that owns it.
  ASSERT_TRUE(core.AddModifier(*thing, *mod));
  std::string why;
  UiSession s(core);
  ASSERT_TRUE(s.Open(mod, &why)) << why;
  EXPECT_EQ(core.GetCurEditObject(), mod);
  EXPECT_EQ(core.GetEditNode(), thing);
  ASSERT_EQ(core.GetSelNodeCount(), 1);
  EXPECT_EQ(core.GetSelNode(0), thing) << "the modify panel shows the modifiers of the selected node";
  Tab<ModContext*> contexts;
  Tab<INode*> nodes;
  // The core's mod contexts come from the selected node, so Thing is the only one listed.
  core.GetModContexts(contexts, nodes);
  ASSERT_EQ(nodes.Count(), 1);
  EXPECT_EQ(nodes[0], thing);
}

namespace {

// A control that keeps what reached it: the last press, release and move, the keys held at the press, the keys
// pressed at it; a double click opens a window of its own, a right click a modal dialog.
struct Seen {
  // (-1, -1) means no press or release has arrived yet.
  POINT down{-1, -1}, up{-1, -1};
  int moves = 0;
  std::vector<POINT> movedTo;  // the points of the moves while captured
  // Ctrl and shift come from the message's key flags; alt is read from the key state, since mouse
  // messages carry no alt flag.
  bool ctrl = false, shift = false, alt = false;
  int dblclicks = 0, rclicks = 0;
  std::vector<int> keysDown;
  // Result of the right-click dialog: 0 when cancelled, 1 or 2 for the option confirmed with OK.
  INT_PTR dialogResult = 0;
  std::string typed;
};
// Globals because the window and dialog procedures have no test object to write to; the gesture
// fixture resets them in SetUp.
Seen gSeen;
HWND gToolWindow = nullptr;

// The dialog ids run on from 2101, so option one is 2102 and option two 2103, which the dialog
// test clicks.
enum : int { kRecorderId = 1099, kListId = 1098, kToolCheck = 2001, kDlgEdit = 2101, kDlgOption1, kDlgOption2 };

const ResDialogItem kAskItems[] = {
    {kDlgEdit, "EDIT", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 4, 4, 60, 12, ""},
    {kDlgOption1, "BUTTON", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, 4, 20, 60, 10, "One"},
    {kDlgOption2, "BUTTON", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 4, 32, 60, 10, "Two"},
    {IDOK, "BUTTON", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 46, 40, 14, "OK"},
    {IDCANCEL, "BUTTON", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 48, 46, 40, 14, "Cancel"},
};
// Built in memory rather than loaded from the module, and shown with DialogBoxIndirectParamA.
const ResDialog kAsk{0, WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 100, 64, "Ask", kAskItems, std::size(kAskItems)};

INT_PTR AskProc(HWND d, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    // Option one starts checked, so OK without touching the radios yields 1.
    CheckRadioButton(d, kDlgOption1, kDlgOption2, kDlgOption1);
    return TRUE;
  }
  // The edit's text is read on either button, so typed is set even when the dialog is cancelled.
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    char text[64] = "";
    GetDlgItemTextA(d, kDlgEdit, text, sizeof text);
    gSeen.typed = text;
    // OK returns 2 if option two is checked, otherwise 1; Cancel returns 0.
    EndDialog(d, LOWORD(wParam) == IDOK ? (IsDlgButtonChecked(d, kDlgOption2) ? 2 : 1) : 0);
    return TRUE;
  }
  return FALSE;
}

LRESULT RecorderProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Coordinates are sign-extended through SHORT, so points left of or above the control come out
  // negative; only the low 16 bits of each survive.
  const POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
  switch (msg) {
    case WM_LBUTTONDOWN:
      // Capture keeps moves and the release coming here after the pointer leaves the control,
      // which lets up record a point outside it.
      SetCapture(h);
      gSeen.down = p;
      gSeen.ctrl = (wParam & MK_CONTROL) != 0;
      gSeen.shift = (wParam & MK_SHIFT) != 0;
      gSeen.alt = GetKeyState(VK_MENU) < 0;
      return 0;
    case WM_MOUSEMOVE:
      // Moves are recorded only during a press.
      if (GetCapture() == h) {
        ++gSeen.moves;
        gSeen.movedTo.push_back(p);
      }
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == h) ReleaseCapture();
      gSeen.up = p;
      return 0;
    case WM_LBUTTONDBLCLK:
      ++gSeen.dblclicks;
      // A popup owned by the top-level window that holds the control, with a check box kToolCheck
      // inside it.
      gToolWindow = CreateWindowExA(0, "uiRecorder", "Tool Window", WS_POPUP | WS_CAPTION | WS_VISIBLE, 300, 300, 160,
                                    90, GetAncestor(h, GA_ROOT), nullptr, nullptr, nullptr);
      CreateWindowExA(0, "button", "Option", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 8, 8, 100, 16, gToolWindow,
                      reinterpret_cast<HMENU>(kToolCheck), nullptr, nullptr);
      return 0;
    case WM_RBUTTONUP:
      ++gSeen.rclicks;
      // Modal: the procedure does not return until the dialog ends, so the dialog's actions must
      // be prepared before the right click.
      gSeen.dialogResult = DialogBoxIndirectParamA(TestModule(), &kAsk, h, AskProc, 0);
      return 0;
    case WM_GETDLGCODE:
      // Asks the dialog manager for every key, so arrows and Escape reach WM_KEYDOWN here instead
      // of being used for navigation or cancelling.
      return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      gSeen.keysDown.push_back(static_cast<int>(wParam));
      return 0;
  }
  return DefWindowProcA(h, msg, wParam, lParam);
}

// Counts how often the host's delete shortcut notified it.
struct DeleteCounter : EventUser {
  int count = 0;
  void Notify() override { ++count; }
};

}  // namespace

// A panel whose column is shorter than its rollout, with a list box and a recording control below its edge.
class UiScriptGestureTest : public UiScriptTest {
 protected:
  void SetUp() override {
    UiScriptTest::SetUp();
    gSeen = Seen{};
    gToolWindow = nullptr;
    // The window class is registered once per process: the static's initializer runs on the first
    // SetUp only, and later fixtures reuse the class.
    static const bool registered = [] {
      WNDCLASSA wc{CS_DBLCLKS, RecorderProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, "uiRecorder"};
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    std::string why;
    ASSERT_TRUE(Run("[]", &why)) << why;
    HWND dialog = session->Rollouts()[0].dialog;
    RECT rc;
    GetClientRect(dialog, &rc);
    // The list and the recorder sit 60 pixels above the bottom of the rollout's client area, and
    // the column is then shrunk to 60 pixels, so both start below its visible edge.
    list = CreateWindowExA(0, "listbox", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 10, rc.bottom - 60, 120, 40, dialog,
                           reinterpret_cast<HMENU>(kListId), TestModule(), nullptr);
    for (const char* row : {"zero", "one", "two", "three", "four", "five"}) {
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
    }
    // 60 x 40 at x 140, the size the out-of-bounds message below reports.
    recorder = CreateWindowExA(0, "uiRecorder", "", WS_CHILD | WS_VISIBLE, 140, rc.bottom - 60, 60, 40, dialog,
                               reinterpret_cast<HMENU>(kRecorderId), nullptr, nullptr);
    // Laid over the panel's own controls, which would otherwise take the mouse there.
    SetWindowPos(list, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(recorder, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    HWND column = session->RollupWindow();
    RECT view;
    GetWindowRect(column, &view);
    SetWindowPos(column, nullptr, 0, 0, view.right - view.left, 60, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(column, &view);
    RECT at;
    GetWindowRect(list, &at);
    ASSERT_GT(at.top, view.bottom) << "the list starts out of sight";
  }
  void TearDown() override {
    // A script's close action may already have destroyed the tool window, hence the IsWindow test.
    if (gToolWindow && IsWindow(gToolWindow)) DestroyWindow(gToolWindow);
    UiScriptTest::TearDown();
  }
  // Lays a window over the control, which then takes the mouse.
  HWND Cover(HWND control) {
    RECT at;
    GetWindowRect(control, &at);
    POINT corner{at.left, at.top};
    ScreenToClient(GetParent(control), &corner);
    HWND cover = CreateWindowExA(0, "button", "", WS_CHILD | WS_VISIBLE, corner.x, corner.y, at.right - at.left,
                                 at.bottom - at.top, GetParent(control), nullptr, TestModule(), nullptr);
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return cover;
  }

  HWND list = nullptr;
  HWND recorder = nullptr;
};

TEST_F(UiScriptGestureTest, AListRowIsScrolledIntoSightAndAClickThatMissesItFails) {
  std::string why;
  // The row can be named by its text: "four" is row 4.
  ASSERT_TRUE(Run(R"([{"action": "list", "control": 1098, "item": "four"}])", &why)) << why;
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 4);

  HWND cover = Cover(list);
  EXPECT_FALSE(Run(R"([{"action": "list", "control": 1098, "item": 1}])", &why));
  EXPECT_NE(why.find("action 1 (list): row 1 of control 1098 is out of sight or covered"), std::string::npos) << why;
  // The covered click changed nothing, so row 4 is still selected.
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 4) << "the selection stays";
  DestroyWindow(cover);

  // A list that takes the click but keeps its selection: the row was not selected, and the action says so.
  static WNDPROC listProc = nullptr;
  listProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) {
                          // Button messages are swallowed, so the click lands but the selection
                          // stays at row 4.
                          if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP) return LRESULT{0};
                          return CallWindowProcA(listProc, h, m, w, l);
                        })));
  EXPECT_FALSE(Run(R"([{"action": "list", "control": 1098, "item": 2}])", &why));
  EXPECT_NE(why.find("row 2 of control 1098 was not selected"), std::string::npos) << why;
}

TEST_F(UiScriptGestureTest, MouseActionsTakeAPointAndModifierKeys) {
  std::string why;
  // "at" is in the control's client coordinates, and the recorder reports the press at (7, 9).
  ASSERT_TRUE(Run(R"([{"action": "click", "control": 1099, "at": [7, 9], "keys": ["ctrl", "alt"]}])", &why)) << why;
  EXPECT_EQ(gSeen.down.x, 7);
  EXPECT_EQ(gSeen.down.y, 9);
  EXPECT_TRUE(gSeen.ctrl);
  EXPECT_TRUE(gSeen.alt);
  EXPECT_FALSE(gSeen.shift);
  // A non-negative key state means alt is up, so the action released it.
  EXPECT_GE(GetKeyState(VK_MENU), 0) << "the keys are let go after the action";

  ASSERT_TRUE(Run(R"([{"action": "drag", "control": 1099, "from": [5, 5], "to": [90, 20], "keys": ["shift"]}])", &why))
      << why;
  EXPECT_EQ(gSeen.down.x, 5);
  EXPECT_EQ(gSeen.up.x, 90) << "a drag may end outside the control";
  EXPECT_EQ(gSeen.up.y, 20);
  // The drag passed through at least two moves while captured.
  EXPECT_GE(gSeen.moves, 2);
  EXPECT_TRUE(gSeen.shift);

  // A drag a billion pixels out: its steps lie evenly between its ends (a message holds a point's low 16 bits), not
  // where the distance times the step number, overflowing, would put them.
  gSeen.movedTo.clear();
  ASSERT_TRUE(Run(R"([{"action": "drag", "control": 1099, "from": [5, 5], "to": [1000000000, -1000000000]}])", &why))
      << why;
  ASSERT_FALSE(gSeen.movedTo.empty());
  const long long steps = static_cast<long long>(gSeen.movedTo.size());
  for (long long i = 1; i <= steps; ++i) {
    SCOPED_TRACE(i);
    // Step i lies at start plus span times i over the step count, computed in 64 bits so the
    // product fits, then cut to 16 bits and sign-extended as the recorder reads it; for the last
    // step, x = 1000000000 has low bits 51712, read as SHORT -13824.
    const long long x = 5 + (1000000000LL - 5) * i / steps, y = 5 + (-1000000000LL - 5) * i / steps;
    EXPECT_EQ(gSeen.movedTo[static_cast<std::size_t>(i - 1)].x, static_cast<SHORT>(x & 0xFFFF));
    EXPECT_EQ(gSeen.movedTo[static_cast<std::size_t>(i - 1)].y, static_cast<SHORT>(y & 0xFFFF));
  }

  ASSERT_TRUE(Run(R"([{"action": "key", "key": "left", "control": 1099},
                      {"action": "key", "key": "escape"}])",
                  &why))
      << why;
  // Escape, given with no control, still reached the recorder, where the previous key action was
  // sent.
  EXPECT_EQ(gSeen.keysDown, (std::vector<int>{VK_LEFT, VK_ESCAPE}));

  // Delete goes to the host's shortcut while something registered for it.
  DeleteCounter deleter;
  core.RegisterDeleteUser(&deleter);
  ASSERT_TRUE(Run(R"([{"action": "key", "key": "delete", "control": 1099}])", &why)) << why;
  // The registered user was notified once, and the recorder's key list is not what this checks.
  EXPECT_EQ(deleter.count, 1);
  core.UnRegisterDeleteUser(&deleter);

  // x 70 lies past the recorder's 60-pixel width.
  EXPECT_FALSE(Run(R"([{"action": "click", "control": 1099, "at": [70, 5]}])", &why));
  EXPECT_NE(why.find("the point [70, 5] lies outside control 1099 (60 x 40)"), std::string::npos) << why;
  HWND cover = Cover(recorder);
  EXPECT_FALSE(Run(R"([{"action": "drag", "control": 1099, "from": [5, 5], "to": [30, 5]}])", &why));
  EXPECT_NE(why.find("control 1099 is out of sight or covered"), std::string::npos) << why;
  DestroyWindow(cover);
}

TEST_F(UiScriptGestureTest, AWindowAnActionOpenedIsAddressedMovedPicturedAndClosed) {
  std::string why;
  std::vector<UiScript::Snapshot> shots;
  // "@last" names the window most recently opened by an action, here the tool window from the
  // double click; "Tool" is enough to address the window titled "Tool Window".
  ASSERT_TRUE(Run(R"([{"action": "doubleclick", "control": 1099},
                      {"action": "click", "control": 2001, "window": "@last"},
                      {"action": "move", "window": "Tool", "x": 40, "y": 50},
                      {"action": "picture", "name": "tool"}])",
                  &why, &shots))
      << why;
  ASSERT_NE(gToolWindow, nullptr);
  EXPECT_EQ(IsDlgButtonChecked(gToolWindow, kToolCheck), BST_CHECKED);
  RECT r;
  GetWindowRect(gToolWindow, &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right - r.left, 160) << "moved, not resized";
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].windowTitles, std::vector<std::string>{"Tool Window"});
  ASSERT_EQ(shots[0].windowPictures.size(), 1u);
  // 160 is the width the tool window was created with.
  EXPECT_EQ(shots[0].windowPictures[0].width, 160);
  EXPECT_EQ(session->OpenWindows(), std::vector<HWND>{gToolWindow}) << "the host's own windows are not listed";

  EXPECT_FALSE(Run(R"([{"action": "click", "control": 2001, "window": "Palette"}])", &why));
  EXPECT_NE(why.find("no open window \"Palette\""), std::string::npos) << why;
  EXPECT_FALSE(Run(R"([{"action": "click", "control": 2002, "window": "Tool Window"}])", &why));
  EXPECT_NE(why.find("no control 2002 in window \"Tool Window\""), std::string::npos) << why;
  ASSERT_TRUE(Run(R"([{"action": "close", "window": "Tool Window"}])", &why)) << why;
  // The close action destroyed the tool window, so no open window is left.
  EXPECT_TRUE(session->OpenWindows().empty());
}

TEST_F(UiScriptGestureTest, AModalDialogIsAnsweredBySeveralActions) {
  std::string why;
  // The dialog action only prepares: its nested actions run once the right click opens the modal
  // dialog. 2101 is the edit, 2103 option two, and 1 the OK button.
  ASSERT_TRUE(Run(R"([{"action": "dialog", "do": [{"action": "type", "control": 2101, "text": "12", "enter": false},
                                                  {"action": "click", "control": 2103},
                                                  {"action": "picture", "name": "asked"},
                                                  {"action": "click", "control": 1}]},
                      {"action": "rightclick", "control": 1099}])",
                  &why))
      << why;
  EXPECT_EQ(gSeen.dialogResult, 2) << "the second option, confirmed";
  EXPECT_EQ(gSeen.typed, "12");

  // An action inside the dialog that cannot be done fails the action that opened it; the dialog is cancelled.
  EXPECT_FALSE(Run(R"([{"action": "dialog", "do": [{"action": "click", "control": 2999}]},
                       {"action": "rightclick", "control": 1099}])",
                   &why));
  // The message nests: the outer action's index and name, then the inner action's inside the
  // dialog.
  EXPECT_NE(why.find("action 2 (rightclick): in the dialog, action 1 (click): no control 2999 in the dialog"),
            std::string::npos)
      << why;
  // 0 means the dialog was cancelled.
  EXPECT_EQ(gSeen.dialogResult, 0);
}

// A long wait passes over the steps in which nothing happens, and timers still fire on the steps of ten
// milliseconds they fired on before: a timer with a period, a one-shot timer and a timer set from a timer's
// procedure, through ten minutes, a wait that ends between steps and one that ends before any is due.
TEST(UiSessionPassTest, TimersFireOnTheirStepsThroughLongWaits) {
  // Statics because the timer procedures are capture-less lambdas turned into function pointers;
  // cleared first because statics keep their contents across runs.
  static std::vector<DWORD> periodic, once, chained;
  static UINT_PTR onceId = 0;
  periodic.clear();
  once.clear();
  chained.clear();
  // Read from the host's timer clock, which Pass advances, so the elapsed times below are exact.
  const DWORD start = GetTimerClock();
  const UINT_PTR every = SetTimer(nullptr, 0, 250, [](HWND, UINT, UINT_PTR, DWORD) { periodic.push_back(GetTimerClock()); });
  // One-shot: on its first firing it kills itself and sets a 77 ms timer, which in turn kills
  // itself when it fires.
  onceId = SetTimer(nullptr, 0, 1234, [](HWND, UINT, UINT_PTR, DWORD) {
    once.push_back(GetTimerClock());
    KillTimer(nullptr, onceId);
    SetTimer(nullptr, 0, 77, [](HWND, UINT, UINT_PTR id, DWORD) {
      chained.push_back(GetTimerClock());
      KillTimer(nullptr, id);
    });
  });
  // Three waits of 5, 600000 and 1003 ms, 601008 in total.
  UiSession::Pass(5);
  UiSession::Pass(600000);
  UiSession::Pass(1003);
  KillTimer(nullptr, every);
  EXPECT_EQ(GetTimerClock() - start, 601008u);
  // Steps end at 5, then every 10 ms up to 601005, then at 601008: the periodic timer fires at 255, 505, ... 601005.
  ASSERT_EQ(periodic.size(), 2404u);
  for (std::size_t i = 0; i < periodic.size(); ++i) {
    SCOPED_TRACE(i);
    // The first firing is due at 250 and happens on the step ending at 255; the next is due 250
    // after that firing, at 505, itself a step end, so every later firing lands exactly.
    EXPECT_EQ(periodic[i] - start, 255u + 250u * i);
  }
  ASSERT_EQ(once.size(), 1u);
  // Due at 1234, fired on the first step end at or after it: steps end at 5, 15, ... so 1235.
  EXPECT_EQ(once[0] - start, 1235u);
  ASSERT_EQ(chained.size(), 1u);
  // Set at 1235 with 77 ms, so due at 1312, and fired on the step ending at 1315.
  EXPECT_EQ(chained[0] - start, 1315u);
}
