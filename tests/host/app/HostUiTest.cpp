// The host's user-interface services: the material editor's panels and their pictures, the select-by-name dialog,
// the browser, pick modes and the scene notifications that rollouts listen for.

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/GraphicsWindow.h"
#include "host/sdk/Notify.h"
#include "host/sdk/PixelImagePng.h"
#include "host/sdk/PickMode.h"
#include "host/win/Paint.h"
#include "host/win/UserInput.h"
#include "tests/host/win/WinPictures.h"

using namespace uitest;


TEST_F(UiTest, PanelOfABlockWithoutTemplateIsLaidOutFromItsParameters) {
  // The interface from GetIRollup is given back with ReleaseIRollup; the panel window is fetched
  // before the release and used afterwards.
  IRollupWindow* r = GetIRollup(editor->GetRollupWindow());
  ASSERT_NE(r, nullptr);
  // The block has no template, so its one panel is built from its parameters.
  ASSERT_EQ(r->GetNumPanels(), 1);
  EXPECT_EQ(r->GetPanelTitle(0), "Test Parameters") << "the descriptor's title string";
  HWND panel = r->GetPanelWindow(0);
  ReleaseIRollup(r);
  // A label per parameter, with the name from the module's strings.
  HWND dialog = Map()->GetHWnd();
  int labels = 0;
  // Walks only the direct children of the map's dialog.
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char text[64] = "";
    GetWindowTextA(c, text, sizeof text);
    // A bool added to an int counts 1 per matching label, so the two expected labels give 2.
    labels += std::string(text) == "Amount" || std::string(text) == "Flags 2";
  }
  EXPECT_EQ(labels, 2);
  // Queued messages are handled first, so the panel has been drawn when it is captured.
  PumpMessages();
  const PixelImage picture = CaptureWindow(panel);
  // Only lower bounds on the size are checked before the picture is saved.
  EXPECT_GT(picture.width, 300);
  EXPECT_GT(picture.height, 150);
  SavePicture(picture, "auto-layout-panel.png");
}

namespace {

// One notification as heard: its code and the callParam it carried.
struct Heard {
  int code;
  void* param;
};

// Registered with a pointer to a vector of Heard, and appends each notification in the order it
// arrives.
void Listen(void* param, NotifyInfo* info) {
  static_cast<std::vector<Heard>*>(param)->push_back({info->intcode, info->callParam});
}

class HostUiServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Desc gives the browser a material class to offer. Three named nodes are then added for the
    // tests to select, hide, group, pick and delete.
    directory.Register(&Desc());
    directory.Register(&MapDesc());
    SetCOREInterface(&core);
    a = core.AddNode("A", nullptr);
    b = core.AddNode("B", nullptr);
    c = core.AddNode("C", nullptr);
  }
  void TearDown() override {
    core.ClearPickMode();
    core.GetScene().Reset();
    theHold.Reset();
    SetCOREInterface(nullptr);
  }

 public:
  // Public rather than protected: the case lambdas take a HostUiServicesTest&, and the derived
  // test class cannot reach protected members through a reference to the base.
  ClassDirectory directory;
  HostCore core{directory};
  INode* a = nullptr;
  INode* b = nullptr;
  INode* c = nullptr;
};

}  // namespace

TEST_F(HostUiServicesTest, SceneEditsReachTheListenersOfTheirNotifications) {
  const int codes[] = {NOTIFY_SELECTIONSET_CHANGED, NOTIFY_SCENE_ADDED_NODE, NOTIFY_SCENE_POST_DELETED_NODE,
                       NOTIFY_SCENE_POST_GROUP,     NOTIFY_SCENE_POST_UNGROUP, NOTIFY_DISPLAY_CHANGED,
                       NOTIFY_NODE_RENAMED,         NOTIFY_NODE_HIDE_CHANGED, NOTIFY_SCENE_PRE_DELETED_NODE};
  std::vector<Heard> heard;
  // Every code the cases can produce is registered to the same vector.
  for (int code : codes) RegisterNotification(Listen, &heard, code);
  struct Case {
    const char* what;
    void (*act)(HostUiServicesTest&);
    std::vector<int> expected;
  };
  // Expected lists hold raw code values in the order heard. Edits that change nothing expect none.
  // The cases run in order and build on each other: the repeats need the action before them, show
  // undoes hide, and ungroup finds the G made by group. Deleting one node is heard twice, in the
  // listed order.
  const Case cases[] = {
      {"select", [](HostUiServicesTest& t) { t.core.SelectNode(t.a); }, {30}},
      {"select the same again", [](HostUiServicesTest& t) { t.core.SelectNode(t.a); }, {}},
      {"clear the selection", [](HostUiServicesTest& t) { t.core.ClearSelection(); }, {30}},
      {"create", [](HostUiServicesTest& t) { t.core.AddNode("D", nullptr); }, {59}},
      {"rename", [](HostUiServicesTest& t) { t.core.RenameNode(t.a, "A2"); }, {97}},
      {"rename to the same name", [](HostUiServicesTest& t) { t.core.RenameNode(t.a, "A2"); }, {}},
      {"hide", [](HostUiServicesTest& t) { t.core.HideNode(t.b, true); }, {98}},
      {"show", [](HostUiServicesTest& t) { t.core.HideNode(t.b, false); }, {98}},
      {"group", [](HostUiServicesTest& t) { t.core.GroupNodes({t.b, t.c}, "G"); }, {69}},
      {"ungroup", [](HostUiServicesTest& t) { t.core.UngroupNode(t.core.GetINodeByName("G")); }, {71}},
      {"display", [](HostUiServicesTest& t) { t.core.DisplayChanged(); }, {85}},
      {"delete", [](HostUiServicesTest& t) { t.core.DeleteNode(t.c); }, {68, 60}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Cleared per case, so each case sees only its own notifications.
    heard.clear();
    k.act(*this);
    std::vector<int> got;
    for (const Heard& h : heard) got.push_back(h.code);
    EXPECT_EQ(got, k.expected);
  }
  // The node concerned travels with the notification.
  heard.clear();
  core.RenameNode(a, "A3");
  ASSERT_EQ(heard.size(), 1u);
  // The renamed node travels as callParam.
  EXPECT_EQ(heard[0].param, a);
  heard.clear();
  INode* head = core.GroupNodes({a}, "Solo");
  ASSERT_EQ(heard.size(), 1u);
  // For grouping, callParam is the new head node, not a member.
  EXPECT_EQ(heard[0].param, head);
  EXPECT_TRUE(head->IsGroupHead());
  EXPECT_TRUE(a->IsGroupMember());
  // heard is a local, so every registration that points at it is removed before it goes out of
  // scope.
  UnRegisterNotification(Listen, &heard, NOTIFY_ALL_CODES);
}

namespace {

// A select-by-name callback: filter turns down one node, singleSelect and showHiddenAndFrozen
// answer from the constructor's flags, and proc keeps the nodes handed over.
class PickAll : public HitByNameDlgCallback {
 public:
  explicit PickAll(INode* rejected, bool single = false, bool hidden = false)
      : rejected_(rejected), single_(single), hidden_(hidden) {}
  const char* dialogTitle() override { return "Add Objects"; }
  const char* buttonText() override { return "Add"; }
  BOOL singleSelect() override { return single_; }
  int filter(INode* node) override { return node != rejected_; }
  void proc(INodeTab& nodes) override {
    for (int i = 0; i < nodes.Count(); ++i) got.push_back(nodes[i]);
  }
  BOOL showHiddenAndFrozen() override { return hidden_; }
  std::vector<INode*> got;

 private:
  INode* rejected_;
  bool single_;
  bool hidden_;
};

}  // namespace

TEST_F(HostUiServicesTest, SelectByNameOffersWhatTheCallbackAllowsAndHandsOnTheChoice) {
  // c is hidden, so only a callback that asks for hidden nodes is offered it.
  core.HideNode(c, true);
  HitByNameRequest seen;
  std::vector<INode*> answer;
  // The user function records the request the core built and answers with whatever answer holds at
  // the moment of the call.
  core.SetHitByNameUser([&](const HitByNameRequest& r) {
    seen = r;
    return answer;
  });
  PickAll cb(a);
  answer = {b, a, b};  // a was not offered; b twice
  EXPECT_TRUE(core.DoHitByNameDialog(&cb));
  EXPECT_EQ(seen.title, "Add Objects");
  EXPECT_EQ(seen.button, "Add");
  EXPECT_EQ(seen.offered, std::vector<INode*>{b}) << "filtered, hidden nodes left out";
  // Only offered nodes are handed on, each once, so from {b, a, b} proc receives {b}.
  EXPECT_EQ(cb.got, std::vector<INode*>{b});
  // No node is rejected and hidden nodes are shown, so all three are offered; the single-select
  // dialog passes on only c out of {c, b}.
  PickAll withHidden(nullptr, true, true);
  answer = {c, b};
  EXPECT_TRUE(core.DoHitByNameDialog(&withHidden));
  EXPECT_EQ(seen.offered.size(), 3u);
  EXPECT_EQ(withHidden.got, std::vector<INode*>{c}) << "one node of a single-select dialog";
  // An empty answer counts as a cancel: the call returns false and proc receives nothing.
  answer.clear();
  PickAll cancelled(nullptr);
  EXPECT_FALSE(core.DoHitByNameDialog(&cancelled));
  EXPECT_TRUE(cancelled.got.empty());
  core.SetHitByNameUser(nullptr);
  EXPECT_FALSE(core.DoHitByNameDialog(&cancelled)) << "no user: cancelled";
}

TEST_F(HostUiServicesTest, BrowserOffersTheKindAskedForAndMakesTheChoice) {
  BrowseRequest seen;
  BrowseChoice answer{BrowseChoice::kClass, &Desc()};
  core.SetBrowseUser([&](const BrowseRequest& r) {
    seen = r;
    return answer;
  });
  BOOL newMat = FALSE, cancel = FALSE;
  // BROWSE_MATSONLY offers only material classes, here just Desc, with no None entry; choosing a
  // class makes a new instance and sets newMat.
  MtlBase* made = core.DoMaterialBrowseDlg(nullptr, BROWSE_MATSONLY, newMat, cancel);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(newMat);
  EXPECT_FALSE(cancel);
  EXPECT_EQ(seen.classes, std::vector<ClassDesc*>{&Desc()});
  EXPECT_FALSE(seen.offersNone);
  EXPECT_EQ(std::string(made->GetName().data()), "Material #1") << "named as the editor names new materials";
  // Not in the scene, so deleted here.
  made->DeleteMe();
  // A class the browser did not offer is no choice.
  EXPECT_EQ(core.DoMaterialBrowseDlg(nullptr, BROWSE_MAPSONLY, newMat, cancel), nullptr);
  EXPECT_TRUE(cancel);
  // "None" only where offered.
  answer.kind = BrowseChoice::kNone;
  EXPECT_EQ(core.DoMaterialBrowseDlg(nullptr, BROWSE_MAPSONLY, newMat, cancel), nullptr);
  EXPECT_TRUE(cancel);
  // With BROWSE_INCNONE, None is a valid answer: null comes back without cancel, and newMat is
  // cleared.
  EXPECT_EQ(core.DoMaterialBrowseDlg(nullptr, BROWSE_MAPSONLY | BROWSE_INCNONE, newMat, cancel), nullptr);
  EXPECT_FALSE(cancel);
  EXPECT_FALSE(newMat);
}

namespace {

// A pick mode that is its own node filter. HitTest asks the core to pick a node through this
// filter, and Pick records the closest hit, ending the mode at the second pick. RightClick ends it
// only when endOnRight is set.
class CountingPick : public PickModeCallback, public PickNodeCallback {
 public:
  BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp*, IPoint2 m, int) override {
    return ip->PickNode(hWnd, m, this) != nullptr;
  }
  BOOL Pick(IObjParam*, ViewExp* vpt) override {
    picked.push_back(vpt->GetClosestHit());
    return picked.size() >= 2;  // ends after two picks
  }
  BOOL RightClick(IObjParam*, ViewExp*) override { return endOnRight; }
  void EnterMode(IObjParam*) override { ++entered; }
  void ExitMode(IObjParam*) override { ++exited; }
  BOOL Filter(INode* node) override { return node != rejected; }
  PickNodeCallback* GetFilter() override { return this; }
  std::vector<INode*> picked;
  INode* rejected = nullptr;
  bool endOnRight = false;
  int entered = 0;
  int exited = 0;
};

}  // namespace

TEST_F(HostUiServicesTest, PickModesReceiveTheScriptedPicks) {
  CountingPick first, second;
  first.rejected = b;
  // Setting a mode runs its EnterMode once.
  core.SetPickMode(&first);
  EXPECT_EQ(first.entered, 1);
  // UserPick answers true while a mode runs, even when the filter refuses the node and nothing is
  // recorded.
  EXPECT_TRUE(core.UserPick(b));
  EXPECT_TRUE(first.picked.empty()) << "the filter refuses b";
  EXPECT_TRUE(core.UserPick(a));
  EXPECT_EQ(first.picked, std::vector<INode*>{a});
  EXPECT_EQ(core.GetCurPickMode(), &first) << "Pick said go on";
  EXPECT_TRUE(core.UserPickRightClick());
  EXPECT_EQ(core.GetCurPickMode(), &first) << "RightClick said go on";
  core.SetPickMode(&second);
  EXPECT_EQ(first.exited, 1) << "a new mode ends the current one";
  EXPECT_EQ(second.entered, 1);
  // The second pick ends this mode, so ExitMode runs once and no mode is current.
  core.UserPick(a);
  core.UserPick(c);
  EXPECT_EQ(second.picked, (std::vector<INode*>{a, c}));
  EXPECT_EQ(core.GetCurPickMode(), nullptr);
  EXPECT_EQ(second.exited, 1);
  // With no mode current, UserPick answers false.
  EXPECT_FALSE(core.UserPick(a)) << "no mode runs";
}
