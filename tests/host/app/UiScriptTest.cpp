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
#include "host/win/WindowState.h"

using namespace uitest;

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
      {"[{\"action\": \"list\", \"control\": 1, \"item\": 0, \"keys\": [\"alt\"]}]", "\"ctrl\" and \"shift\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string why;
    EXPECT_EQ(UiScript::Parse(c.script, &why), nullptr);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  std::string why;
  auto script = UiScript::Parse("[{\"action\": \"undo\"}, {\"action\": \"time\", \"frame\": 3}]", &why);
  ASSERT_NE(script, nullptr) << why;
  EXPECT_EQ(script->NumActions(), 2);
}

namespace {

class UiScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Block();
    directory.Register(&Desc());
    directory.Register(&MapDesc());
    SetCOREInterface(&core);
    mtl = new UiMtl;
    core.AddNode("holder", nullptr)->SetMtl(mtl);
    core.AddNode("Box01", nullptr);
  }
  void TearDown() override {
    session.reset();
    core.GetScene().Reset();
    theHold.Reset();
    SetCOREInterface(nullptr);
  }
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
  EXPECT_FLOAT_EQ(pb->GetFloat(pBlend), 0.5f);
  EXPECT_EQ(pb->GetInt(pOn), 1);
  EXPECT_EQ(pb->GetColor(pTint), Color(0.0f, 0.0f, 1.0f));
  ASSERT_NE(pb->GetTexmap(pMap), nullptr);
  EXPECT_EQ(pb->GetINode(pTarget), core.GetINodeByName("Box01"));
  EXPECT_EQ(std::string(pb->GetStr(pLabel)), "typed");
  EXPECT_EQ(pb->GetInt(pMode), 0) << "the radio click was undone";
  EXPECT_EQ(core.GetTime(), 2 * GetTicksPerFrame());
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
  const Case cases[] = {
      {R"([{"action": "click", "control": 1007}, {"action": "click", "control": 4242}])",
       "action 2 (click): no control 4242 in the rollouts"},
      {R"([{"action": "click", "control": 1007, "rollout": "Other"}])", "no control 1007 in \"Other\""},
      {R"([{"action": "pick", "node": "Box01"}])", "action 1 (pick): no pick mode is running"},
      {R"([{"action": "rename", "node": "Nobody", "name": "x"}])", "no node \"Nobody\" in the scene"},
      {R"([{"action": "browse", "class": "Standard"}, {"action": "click", "control": 1012}])",
       "action 2 (click): the browser does not offer \"Standard\""},
      {R"([{"action": "undo"}])", "there is nothing to undo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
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

TEST_F(UiScriptTest, AClickScrollsItsControlIntoSightAndAClickThatLandsElsewhereFails) {
  std::string why;
  ASSERT_TRUE(Run("[]", &why)) << why;
  // A column shorter than the rollout: the last check box starts below its edge.
  HWND column = session->RollupWindow();
  RECT view, at;
  GetWindowRect(column, &view);
  SetWindowPos(column, nullptr, 0, 0, view.right - view.left, 60, SWP_NOMOVE | SWP_NOZORDER);
  HWND flag = session->FindControl(kFlag1, "");
  ASSERT_NE(flag, nullptr);
  GetWindowRect(column, &view);
  GetWindowRect(flag, &at);
  ASSERT_GT(at.bottom, view.bottom);
  ASSERT_TRUE(Run(R"([{"action": "click", "control": 1016}])", &why)) << why;
  EXPECT_EQ(mtl->block->GetInt(pFlags, 0, 1), 1);

  // A window laid over the check box takes the click: the action did not happen, and says so.
  GetWindowRect(flag, &at);
  POINT corner{at.left, at.top};
  ScreenToClient(GetParent(flag), &corner);
  HWND cover = CreateWindowExA(0, "button", "", WS_CHILD | WS_VISIBLE, corner.x, corner.y, at.right - at.left,
                               at.bottom - at.top, GetParent(flag), nullptr, TestModule(), nullptr);
  SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(Run(R"([{"action": "click", "control": 1016}])", &why));
  EXPECT_NE(why.find("control 1016 is out of sight or covered"), std::string::npos) << why;
  EXPECT_EQ(mtl->block->GetInt(pFlags, 0, 1), 1);
  DestroyWindow(cover);
}

namespace {

// A modifier and an effect whose classes have one block with a rollout and no dialogs of their own.
enum : ParamID { pStrength };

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

UiModDesc gModDesc;

ParamBlockDesc2& ModBlock() {
  static ParamBlockDesc2* d = [] {
    auto* b = new ParamBlockDesc2(0, "params", 0, &gModDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0);
    b->SetRollout(301, 20);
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
  mod->LockAutoDelete();
  std::string why;
  {
    UiSession s(core);
    ASSERT_TRUE(s.Open(mod, &why)) << why;
    EXPECT_EQ(core.GetCurEditObject(), mod) << "edited in the modify panel";
    EXPECT_EQ(s.RollupWindow(), core.GetModifyPanel()->GetRollupWindow());
    const auto rollouts = s.Rollouts();
    ASSERT_EQ(rollouts.size(), 1u);
    EXPECT_EQ(rollouts[0].title, "Test Parameters") << "the class's rollout, from its block";
    ASSERT_NE(s.FindControl(1002, ""), nullptr);
    ASSERT_TRUE(UserSetSpinner(s.FindControl(1002, ""), 1.5f));
    EXPECT_FLOAT_EQ(mod->block->GetFloat(pStrength), 1.5f);
  }
  EXPECT_EQ(core.GetCurEditObject(), nullptr);
  EXPECT_EQ(mod->block->GetMap(0), nullptr) << "closing the session closes the rollouts";
  mod->UnlockAutoDelete(false);
  mod->DeleteMe();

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
  core.GetModContexts(contexts, nodes);
  ASSERT_EQ(nodes.Count(), 1);
  EXPECT_EQ(nodes[0], thing);
}
