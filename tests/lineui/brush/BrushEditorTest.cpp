// Brush editor windows: one per owner and the retargeting rule, where a new window opens, titles and the name
// field, the rollouts rebuilt from the shown object, and the windows closing when their brush goes, leaves every
// line effect, or is about to be replaced by a line-settings file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/ReferenceHolder.h"
#include "host/app/HostCore.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Interface.h"
#include "host/win/Windows.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lines/LineSettingsFile.h"
#include "lineui/brush/BrushButtonUser.h"
#include "lineui/brush/BrushEditorWindow.h"
#include "resources/resource.h"
#include "tests/host/win/WinPictures.h"

namespace {

HostCore& Core() { return *static_cast<HostCore*>(GetCOREInterface()); }

std::string Title(HWND hwnd) {
  char text[300] = "";
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

std::string NameField(const BrushEditorWindow* e) {
  char text[300] = "";
  GetDlgItemTextA(e->hwnd, IDC_BRUSH_EDITOR_NAME, text, sizeof text);
  return text;
}

std::vector<std::string> PanelTitles(const BrushEditorWindow* e) {
  std::vector<std::string> titles;
  IRollupWindow* r = GetIRollup(GetDlgItem(e->hwnd, IDC_BRUSH_EDITOR_ROLLUP));
  for (int i = 0; i < r->GetNumPanels(); ++i) titles.push_back(r->GetPanelTitle(i));
  ReleaseIRollup(r);
  return titles;
}

POINT TopLeft(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return {r.left, r.top};
}

class BrushEditorTest : public testing::Test {
 protected:
  void SetUp() override {
    SetDesktopRect({0, 0, 1600, 1000}, {0, 0, 1600, 960});
    SetBrushEditorLastPosition({-9999, -999});
    keep.SetNumRefs(kKept);
    a = NewBrush("Brush A", "DETAIL A");
    b = NewBrush("Brush B", "DETAIL B");
  }
  void TearDown() override {
    for (BrushEditorWindow* e : std::vector<BrushEditorWindow*>(OpenBrushEditors())) DestroyWindow(e->hwnd);
    PumpMessages();
    Core().GetScene().Reset();
    keep.SetNumRefs(0);
  }

  Kvo3Brush* NewBrush(const char* name, const char* detailName) {
    auto* brush = new Kvo3Brush;
    brush->SetName(name);
    brush->GetBrushDetail()->SetName(detailName);
    Keep(brush);
    return brush;
  }
  void Keep(ReferenceTarget* object) {
    ASSERT_LT(kept, kKept);
    keep.ReplaceReference(kept++, object);
  }
  void Drop(ReferenceTarget* object) {
    for (int i = 0; i < keep.NumRefs(); ++i) {
      if (keep.GetReference(i) == object) keep.ReplaceReference(i, nullptr);
    }
  }
  // Opens and lets the window build its rollouts.
  BrushEditorWindow* Open(BrushModelessDlgUser* owner, BrushModelessDlgUser* object) {
    OpenBrushEditor(owner, object);
    PumpMessages();
    return FindBrushEditorByOwner(owner);
  }

  // A line effect in the scene's effect list whose one line set draws with brush in its first slot.
  Kvo3Line* AddLineEffectUsing(Kvo3Brush* brush) {
    auto* lineset = static_cast<Kvo3Lineset*>(static_cast<ReferenceTarget*>(theKvo3LinesetDesc->Create()));
    lineset->SetBrush(0, 0, brush);
    auto* effect = static_cast<Kvo3Line*>(static_cast<ReferenceTarget*>(theKvo3LineDesc->Create()));
    Tab<ReferenceTarget*> list;
    ReferenceTarget* entry = lineset;
    list.Append(1, &entry);
    effect->SetLinesets(list, 0, BitArray());
    Core().AddEffect(effect);
    return effect;
  }
  void RemoveEffect(Kvo3Line* effect) {
    Scene& scene = Core().GetScene();
    for (int i = 0; i < scene.NumObjects(); ++i) {
      if (scene.GetObject(i) == effect) scene.ReplaceReference(i + 1, nullptr);
    }
  }

  static constexpr int kKept = 4;
  ReferenceHolder keep;
  int kept = 0;
  Kvo3Brush* a = nullptr;
  Kvo3Brush* b = nullptr;
};

TEST_F(BrushEditorTest, ABrushsWindowShowsItsRolloutAndTurnsToItsDetailAndBack) {
  BrushEditorWindow* e = Open(a, a);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(IsWindowVisible(e->hwnd));
  EXPECT_EQ(GetWindow(e->hwnd, GW_OWNER), Core().GetMAXHWnd());
  EXPECT_NE(SendMessageA(e->hwnd, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_EQ(Title(e->hwnd), "Brush A");
  EXPECT_EQ(NameField(e), "Brush A");
  EXPECT_EQ(PanelTitles(e), std::vector<std::string>{"Brush Settings"});
  ASSERT_NE(a->GetEditorMap(), nullptr);
  EXPECT_EQ(a->GetEditorMap()->GetParamBlock(), a->GetParamBlock(0));

  // The rollup fills the client area inside its margins.
  RECT client{}, rollup{};
  GetClientRect(e->hwnd, &client);
  HWND rollupWnd = GetDlgItem(e->hwnd, IDC_BRUSH_EDITOR_ROLLUP);
  GetWindowRect(rollupWnd, &rollup);
  POINT at{rollup.left, rollup.top};
  ScreenToClient(e->hwnd, &at);
  EXPECT_EQ(at.x, 5);
  EXPECT_EQ(at.y, 35);
  EXPECT_EQ(rollup.right - rollup.left, client.right - 10);
  EXPECT_EQ(rollup.bottom - rollup.top, client.bottom - 40);

  // The same owner's window turns to the detail: the brush forgets its rollout, the detail's six follow the way back.
  OpenBrushEditor(a, a->GetBrushDetail());
  EXPECT_EQ(a->GetEditorMap(), nullptr);
  PumpMessages();
  ASSERT_EQ(OpenBrushEditors().size(), 1u);
  EXPECT_EQ(FindBrushEditorByOwner(a), e);
  EXPECT_EQ(Title(e->hwnd), "Brush A / DETAIL A");
  EXPECT_EQ(NameField(e), "DETAIL A");
  EXPECT_EQ(PanelTitles(e), (std::vector<std::string>{"Basic Parameters", "Brush Editor", "Stroke", "Distortion",
                                                      "Stroke Size Reduction Settings",
                                                      "Stroke Alpha Reduction Settings", "Color Range"}));
  for (int i = 0; i < Kvo3BrushDetail::kNumBlocks; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(a->GetBrushDetail()->GetParamBlock(i)->GetMap(0), nullptr);
  }
  SavePicture(CaptureWindow(e->hwnd), "brush-editor-detail.png");

  // "See Basic Parameters" goes back to the brush; the detail's maps are gone with their panels.
  IRollupWindow* r = GetIRollup(rollupWnd);
  HWND back = GetDlgItem(r->GetPanelDlg(0), IDC_SEE_BASIC_PARAMS);
  ReleaseIRollup(r);
  ASSERT_TRUE(UserClickControl(back));
  PumpMessages();
  EXPECT_EQ(Title(e->hwnd), "Brush A");
  EXPECT_EQ(PanelTitles(e), std::vector<std::string>{"Brush Settings"});
  EXPECT_NE(a->GetEditorMap(), nullptr);
  for (int i = 0; i < Kvo3BrushDetail::kNumBlocks; ++i) EXPECT_EQ(a->GetBrushDetail()->GetParamBlock(i)->GetMap(0), nullptr);

  // Opening what it shows again only gives it the focus; nothing is rebuilt.
  IParamMap2* map = a->GetEditorMap();
  OpenBrushEditor(a, a);
  PumpMessages();
  EXPECT_EQ(a->GetEditorMap(), map);
  EXPECT_EQ(GetFocus(), e->hwnd);
  OpenBrushEditor(a, nullptr);
  EXPECT_EQ(OpenBrushEditors().size(), 1u);
}

TEST_F(BrushEditorTest, ADetailShownByAnotherOwnersWindowSendsThatWindowBackToItsOwner) {
  // Both brushes share A's detail.
  Kvo3BrushDetail* shared = a->GetBrushDetail();
  b->ReplaceReference(Kvo3Brush::kDetailRef, shared);
  BrushEditorWindow* ea = Open(a, shared);
  BrushEditorWindow* eb = Open(b, b);
  ASSERT_EQ(Title(ea->hwnd), "Brush A / DETAIL A");

  OpenBrushEditor(b, shared);
  // A's window is disabled until it has rebuilt itself on its own brush.
  EXPECT_FALSE(IsWindowEnabled(ea->hwnd));
  PumpMessages();
  EXPECT_TRUE(IsWindowEnabled(ea->hwnd));
  EXPECT_EQ(ea->shown, static_cast<BrushModelessDlgUser*>(a));
  EXPECT_EQ(Title(ea->hwnd), "Brush A");
  EXPECT_EQ(Title(eb->hwnd), "Brush B / DETAIL A");
  EXPECT_EQ(OpenBrushEditors(), (std::vector<BrushEditorWindow*>{ea, eb}));
}

TEST_F(BrushEditorTest, ANewWindowOpensWhereTheLastOneWasClosedUnlessThatIsOffTheDesktop) {
  BrushEditorWindow* e = Open(a, a);
  const POINT home = TopLeft(e->hwnd);  // where the dialog resource puts it
  RECT r{};
  GetWindowRect(e->hwnd, &r);
  const int width = r.right - r.left;
  SetWindowPos(e->hwnd, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  UserCloseWindow(e->hwnd);
  EXPECT_TRUE(OpenBrushEditors().empty());
  EXPECT_EQ(GetBrushEditorLastPosition().x, 300);
  EXPECT_EQ(GetBrushEditorLastPosition().y, 200);

  // Desktop 1600 x 1000: the place is used when x + width > 48, y >= -32, x < 1552 and y < 952.
  struct Case {
    POINT last;
    bool used;
  };
  const Case cases[] = {
      {{300, 200}, true},          {{-9999, -999}, false},     {{49 - width, 0}, true}, {{48 - width, 0}, false},
      {{100, -32}, true},          {{100, -33}, false},        {{1551, 100}, true},     {{1552, 100}, false},
      {{100, 951}, true},          {{100, 952}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.last.x) + ", " + std::to_string(c.last.y));
    SetBrushEditorLastPosition(c.last);
    BrushEditorWindow* w = Open(b, b);
    ASSERT_NE(w, nullptr);
    const POINT at = TopLeft(w->hwnd);
    const POINT want = c.used ? c.last : home;
    EXPECT_EQ(at.x, want.x);
    EXPECT_EQ(at.y, want.y);
    EXPECT_TRUE(IsWindowVisible(w->hwnd));
    DestroyWindow(w->hwnd);  // not closed by the user: the last position stays
  }
  EXPECT_EQ(GetBrushEditorLastPosition().x, 100);
  EXPECT_EQ(GetBrushEditorLastPosition().y, 952);
}

TEST_F(BrushEditorTest, TheWindowMaximisesNoWiderThanItOpened) {
  BrushEditorWindow* e = Open(a, a);
  RECT r{};
  GetWindowRect(e->hwnd, &r);
  MINMAXINFO info{};
  info.ptMaxSize = {5000, 5000};
  SendMessageA(e->hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMaxSize.x, r.right - r.left);
  EXPECT_EQ(e->createdWidth, r.right - r.left);
}

TEST_F(BrushEditorTest, RenamingRetitlesTheWindowsThatShowOrOwnTheObject) {
  Kvo3BrushDetail* detailA = a->GetBrushDetail();
  BrushEditorWindow* ea = Open(a, a);
  BrushEditorWindow* eb = Open(b, b);

  // The name field renames what the window shows, on Enter.
  HWND field = GetDlgItem(ea->hwnd, IDC_BRUSH_EDITOR_NAME);
  ASSERT_TRUE(UserType(field, "Ink"));
  UserPressKey(VK_RETURN);
  EXPECT_STREQ(a->GetName().data(), "Ink");
  EXPECT_EQ(Title(ea->hwnd), "Ink");
  EXPECT_EQ(Title(eb->hwnd), "Brush B");

  // A script renames the owner while its window shows the detail: the title follows, the field keeps the detail.
  OpenBrushEditor(a, detailA);
  PumpMessages();
  a->SetName("Pencil");
  EXPECT_EQ(Title(ea->hwnd), "Pencil / DETAIL A");
  EXPECT_EQ(NameField(ea), "DETAIL A");

  // The field now renames the detail.
  ASSERT_TRUE(UserType(field, "Soft tip"));
  UserPressKey(VK_RETURN);
  EXPECT_STREQ(detailA->GetName().data(), "Soft tip");
  EXPECT_EQ(Title(ea->hwnd), "Pencil / Soft tip");
  EXPECT_EQ(NameField(ea), "Soft tip");

  // At most 256 characters are read.
  const std::string longName(300, 'x');
  ASSERT_TRUE(UserType(field, longName));
  UserPressKey(VK_RETURN);
  EXPECT_EQ(detailA->GetName().str(), std::string(256, 'x'));
}

TEST_F(BrushEditorTest, AWindowClosesWhenItsBrushIsDeleted) {
  Open(a, a->GetBrushDetail());
  Open(b, b);
  Drop(a);  // the last reference: the brush is deleted
  ASSERT_EQ(OpenBrushEditors().size(), 1u);
  EXPECT_EQ(OpenBrushEditors()[0]->owner, static_cast<BrushModelessDlgUser*>(b));
}

TEST_F(BrushEditorTest, AWindowShowingADetailThatIsDeletedGoesBackToItsBrush) {
  BrushEditorWindow* e = Open(a, a->GetBrushDetail());
  a->ReplaceReference(Kvo3Brush::kDetailRef, new Kvo3BrushDetail);  // the old detail goes
  PumpMessages();
  EXPECT_EQ(e->shown, static_cast<BrushModelessDlgUser*>(a));
  EXPECT_EQ(Title(e->hwnd), "Brush A");
  EXPECT_EQ(PanelTitles(e), std::vector<std::string>{"Brush Settings"});
}

TEST_F(BrushEditorTest, ABrushLeavingEveryLineEffectClosesItsWindowsWhileOneStillUsedKeepsThem) {
  Kvo3Line* first = AddLineEffectUsing(a);
  Kvo3Line* second = AddLineEffectUsing(a);
  AddLineEffectUsing(b);
  Open(a, a);
  Open(b, b);

  RemoveEffect(first);
  EXPECT_NE(FindBrushEditorByOwner(a), nullptr) << "the second effect still draws with it";
  RemoveEffect(second);
  EXPECT_EQ(FindBrushEditorByOwner(a), nullptr);
  EXPECT_NE(FindBrushEditorByOwner(b), nullptr);

  // A brush that leaves its line set's slot, while another effect reaches nothing of it.
  Kvo3Lineset* lineset = static_cast<Kvo3Line*>(Core().GetEffect(0))->GetLineset(0);
  ASSERT_EQ(lineset->GetBrush(0, 0), b);
  Open(b, b->GetBrushDetail());
  lineset->SetBrush(0, 0, a);
  EXPECT_EQ(FindBrushEditorByOwner(b), nullptr);
}

TEST_F(BrushEditorTest, ReadingALineSettingsFileClosesTheWindowsOfTheLineSetsBrushes) {
  AddLineEffectUsing(a);
  Kvo3Lineset* lineset = static_cast<Kvo3Line*>(Core().GetEffect(0))->GetLineset(0);
  Kvo3Brush* other = lineset->GetBrush(1, 3);
  Open(a, a);
  Open(other, other);
  Open(b, b);  // not the line set's
  ReadLineSettingsFile(lineset, "/nonexistent/settings.kv3");
  ASSERT_EQ(OpenBrushEditors().size(), 1u);
  EXPECT_EQ(OpenBrushEditors()[0]->owner, static_cast<BrushModelessDlgUser*>(b));
}

// A rollout with one brush button, owned by owner (none: a line set's slot, whose brush owns its own window).
class OneButton : public BrushButtonUserDlgProc {
 public:
  OneButton(HWND button, ReferenceTarget* owner, ReferenceTarget* object)
      : button_(button), owner_(owner), object_(object) {}
  int NumButtons() override { return 1; }
  HWND GetButton(int) override { return button_; }
  ReferenceTarget* GetOwner() override { return owner_; }
  ReferenceTarget* GetButtonObject(int) override { return object_; }
  void SetButtonObject(int, ReferenceTarget* object) override { object_ = object; }
  const char* GetButtonName(int) override { return ""; }
  Class_ID GetAcceptedClassID() override { return object_ ? object_->ClassID() : Class_ID(); }
  SClass_ID GetAcceptedSuperClassID() override { return TEXMAP_CLASS_ID; }

 private:
  HWND button_;
  ReferenceTarget* owner_;
  ReferenceTarget* object_;
};

TEST_F(BrushEditorTest, ClickingABrushButtonOpensTheEditorOfItsOwnerOnItsObject) {
  InitCustomControls();
  HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  HWND button = CreateWindowExA(0, kCustButtonClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, parent,
                                reinterpret_cast<HMENU>(1072), nullptr, nullptr);
  ASSERT_NE(button, nullptr);
  struct Case {
    ReferenceTarget* owner;
    ReferenceTarget* object;
    BrushModelessDlgUser* wantOwner;
    BrushModelessDlgUser* wantShown;
  };
  const Case cases[] = {
      {nullptr, b, b, b},                   // a line set's brush slot
      {a, a->GetBrushDetail(), a, a->GetBrushDetail()},  // "Brush Details" of a brush
  };
  for (const Case& c : cases) {
    OneButton user(button, c.owner, c.object);
    ASSERT_TRUE(user.HandleMessage(parent, WM_COMMAND, MAKEWPARAM(1072, BN_CLICKED), reinterpret_cast<LPARAM>(button)));
    PumpMessages();
    BrushEditorWindow* e = FindBrushEditorByOwner(c.wantOwner);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->shown, c.wantShown);
  }
  OneButton empty(button, a, nullptr);
  EXPECT_FALSE(empty.HandleMessage(parent, WM_COMMAND, MAKEWPARAM(1072, BN_CLICKED), reinterpret_cast<LPARAM>(button)));
  DestroyWindow(parent);
}

}  // namespace
