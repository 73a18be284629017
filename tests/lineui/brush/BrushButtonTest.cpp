// Brush buttons in a dialog of their own: the right-click menu over the brush clipboard (its entries, what each
// does, the scene changes that empty it) and drag and drop between buttons (refusals, instance or copy, undo).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/util/ReferenceHolder.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Notify.h"
#include "host/win/Windows.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lineui/brush/BrushButtonUser.h"
#include "lineui/brush/BrushClipboard.h"
#include "resources/resource.h"

namespace {

// Control id of a dialog's first brush button; button i has id kFirstButton + i.
constexpr int kFirstButton = 3001;

// Two brush slots, as a line set's edge rollout has them.
class TestUser : public BrushButtonUserDlgProc {
 public:
  // The holder is sized to two references before any button reads a slot.
  explicit TestUser(HWND d) : dialog(d) { slots.SetNumRefs(2); }
  int NumButtons() override { return 2; }
  HWND GetButton(int i) override { return GetDlgItem(dialog, kFirstButton + i); }
  ReferenceTarget* GetOwner() override { return nullptr; }
  ReferenceTarget* GetButtonObject(int i) override { return static_cast<ReferenceTarget*>(slots.GetReference(i)); }
  // The slot's reference is replaced, so the holder keeps the new object alive and releases the
  // old one.
  void SetButtonObject(int i, ReferenceTarget* object) override { slots.ReplaceReference(i, object); }
  const char* GetButtonName(int i) override {
    // The caption is stored in the member so the returned pointer outlives the call; each call
    // overwrites it, which invalidates the previous pointer.
    name = GetButtonObject(i) ? "brush " + std::to_string(i) : "None";
    return name.c_str();
  }
  // Only Kvo3Brush objects are accepted, which is how a brush detail gets refused by menus and
  // drops.
  Class_ID GetAcceptedClassID() override { return theKvo3BrushDesc->ClassID(); }
  SClass_ID GetAcceptedSuperClassID() override { return theKvo3BrushDesc->SuperClassID(); }

  HWND dialog;
  ReferenceHolder slots;
  std::string name;
};

// Lets the shared window procedure find the user of a dialog window; entries are not owned here.
std::vector<TestUser*> gUsers;

LRESULT DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The first user whose dialog is hWnd and which handles the message consumes it with 0; anything
  // else goes to the default procedure.
  for (TestUser* u : gUsers) {
    if (u->dialog == hWnd && u->HandleMessage(hWnd, msg, wParam, lParam)) return 0;
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

class BrushButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    // The window class is registered once per process through the static initialiser; each SetUp
    // only checks the atom.
    static const ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DialogProc;
      wc.lpszClassName = "BrushButtonTestDialog";
      return RegisterClassA(&wc);
    }();
    ASSERT_NE(atom, 0);
    // The custom control classes must be registered before NewUser creates kCustButtonClass
    // buttons.
    InitCustomControls();
    // An earlier case may have left an object on the clipboard.
    ClearBrushClipboard();
    a = NewUser(0);
    b = NewUser(200);
    brush = NewBrush();
    a->SetButtonObject(0, brush);
    // Undo counts in the cases are taken relative to this baseline, after setup's own slot
    // assignment.
    steps = theHold.NumUndoSteps();
  }
  void TearDown() override {
    theHold.Reset();  // its steps hold the clones and the slots' old values
    SetPopupMenuUser(nullptr);
    SetDialogUser(nullptr);
    // Dialogs are destroyed while gUsers still lists their users, so DialogProc can route their
    // destruction messages.
    for (auto& u : users) DestroyWindow(u->dialog);
    gUsers.clear();
    users.clear();
    ClearBrushClipboard();
    // The brushes are released last, once the clipboard and the undo history no longer refer to
    // them.
    keep.clear();
  }
  TestUser* NewUser(int x) {
    HWND d = CreateWindowExA(0, "BrushButtonTestDialog", "", WS_POPUP | WS_VISIBLE, x, 0, 150, 100, nullptr,
                             nullptr, nullptr, nullptr);
    // Two buttons, 80 by 20, at y 10 and 50, each with its control id as the child id.
    for (int i = 0; i < 2; ++i) {
      CreateWindowExA(0, kCustButtonClass, "", WS_CHILD | WS_VISIBLE, 10, 10 + 40 * i, 80, 20, d,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstButton + i)), nullptr, nullptr);
    }
    users.push_back(std::make_unique<TestUser>(d));
    // The user is listed before WM_INITDIALOG so that DialogProc routes it to this user.
    gUsers.push_back(users.back().get());
    SendMessageA(d, WM_INITDIALOG, 0, 0);
    return users.back().get();
  }
  Kvo3Brush* NewBrush() {
    auto* made = static_cast<Kvo3Brush*>(static_cast<ReferenceTarget*>(theKvo3BrushDesc->Create(FALSE)));
    // A holder in keep references the brush so it lives until TearDown.
    keep.emplace_back(std::make_unique<ReferenceHolder>())->SetSingle(made);
    return made;
  }
  // Right-clicks button i of user u; the menu's entries are recorded and the entry chosen (none: dismissed).
  std::vector<std::string> RightClick(TestUser* u, int i, const std::string& choose = "") {
    std::vector<std::string> entries;
    // The hook stands in for the popup menu: it records every entry's text and returns 0 to
    // dismiss, or the command of the entry whose text is choose.
    SetPopupMenuUser([&](const PopupMenuCall& call) -> UINT {
      char text[64];
      for (int k = 0; k < GetMenuItemCount(call.menu); ++k) {
        GetMenuStringA(call.menu, static_cast<UINT>(k), text, sizeof text, MF_BYPOSITION);
        entries.emplace_back(text);
      }
      return choose.empty() ? 0 : FindMenuCommand(call.menu, choose);
    });
    // Press and release at (5, 5) inside the button raise its right-click menu.
    SendMessageA(u->GetButton(i), WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
    SendMessageA(u->GetButton(i), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    return entries;
  }
  // Drags from button (from, i) to button (to, j) with the button; answer: IDC_INSTANCE, IDC_COPY_METHOD or 0
  // (cancel). Gives whether the question was asked.
  bool Drag(TestUser* from, int i, TestUser* to, int j, int answer) {
    bool asked = false;
    // The hook answers the modal question: it clicks the answer's radio button then OK, or only
    // Cancel when answer is 0.
    SetDialogUser([&](const ModalDialog& d) {
      asked = true;
      if (answer) UserClickDlgItem(d.dialog, answer);
      UserClickDlgItem(d.dialog, answer ? IDOK : IDCANCEL);
    });
    HWND src = from->GetButton(i), dst = to->GetButton(j);
    RECT s, t;
    GetWindowRect(src, &s);
    GetWindowRect(dst, &t);
    // The drop point is the offset between the two buttons' screen corners plus 5, in the source
    // button's coordinates; from a's slot 0 to b's slot 1 that is (205, 45).
    const int x = t.left - s.left + 5, y = t.top - s.top + 5;
    // Press, move and release all go to the source button, the window that started the drag.
    SendMessageA(src, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(src, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(src, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    return asked;
  }

  // keep owns the brush holders and users owns the TestUsers; a, b and brush only point into them.
  std::vector<std::unique_ptr<ReferenceHolder>> keep;
  std::vector<std::unique_ptr<TestUser>> users;
  TestUser* a = nullptr;
  TestUser* b = nullptr;
  Kvo3Brush* brush = nullptr;
  int steps = 0;
};

using Entries = std::vector<std::string>;

TEST_F(BrushButtonTest, TheMenuOffersWhatTheSlotAndTheClipboardAllow) {
  EXPECT_EQ(RightClick(a, 1), Entries{}) << "an empty slot and an empty clipboard: nothing to offer";
  EXPECT_EQ(RightClick(a, 0), Entries{"Copy"});
  RightClick(a, 0, "Copy");
  EXPECT_EQ(GetBrushClipboard(), brush);
  EXPECT_EQ(theHold.NumUndoSteps(), steps) << "copying is no edit";
  EXPECT_EQ(RightClick(a, 0), (Entries{"Copy", "Past(Copy)"})) << "no instance of an object onto itself";
  EXPECT_EQ(RightClick(a, 1), (Entries{"Past(Copy)", "Paste(Instance)"})) << "an empty slot of the class takes it";

  // A detail on the clipboard is not offered to brush slots.
  ReferenceHolder detailKeeper;
  // A brush detail is created and held for the rest of the case, then put on the clipboard.
  auto* detail = static_cast<ReferenceTarget*>(theKvo3BrushDetailDesc->Create(FALSE));
  detailKeeper.SetSingle(detail);
  SetBrushClipboard(detail);
  EXPECT_EQ(RightClick(a, 0), Entries{"Copy"});
  EXPECT_EQ(RightClick(a, 1), Entries{});
  // Emptied while detailKeeper still holds the detail, before the holder releases it at the end of
  // the scope.
  ClearBrushClipboard();
}

TEST_F(BrushButtonTest, PastingACopyOrAnInstanceIsOneUndoStep) {
  RightClick(a, 0, "Copy");
  RightClick(a, 1, "Paste(Instance)");
  EXPECT_EQ(a->GetButtonObject(1), brush);
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
  EXPECT_EQ(std::string(theHold.UndoLabel(0)), "Param Change");

  RightClick(b, 0, "Past(Copy)");
  ReferenceTarget* copy = b->GetButtonObject(0);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, brush);
  EXPECT_EQ(copy->ClassID(), brush->ClassID());
  EXPECT_EQ(theHold.NumUndoSteps(), steps + 2);
  // Undo runs latest first: the copy into b's slot goes, then the instance in a's slot 1.
  theHold.Undo();
  EXPECT_EQ(b->GetButtonObject(0), nullptr);
  theHold.Undo();
  EXPECT_EQ(a->GetButtonObject(1), nullptr);
}

TEST_F(BrushButtonTest, AResetANewSceneOrAnOpenedFileEmptiesTheClipboard) {
  // Each of the three notifications must empty the clipboard on its own, so it is refilled before
  // each.
  for (int code : {NOTIFY_SYSTEM_POST_RESET, NOTIFY_SYSTEM_POST_NEW, NOTIFY_FILE_POST_OPEN}) {
    SetBrushClipboard(brush);
    BroadcastNotification(code);
    EXPECT_EQ(GetBrushClipboard(), nullptr) << code;
    // With the clipboard empty, the empty slot's menu offers nothing again.
    EXPECT_EQ(RightClick(a, 1), Entries{}) << code;
  }
  SetBrushClipboard(brush);
  BroadcastNotification(NOTIFY_SCENE_OPENED);
  EXPECT_EQ(GetBrushClipboard(), brush) << "other notifications leave it";
}

TEST_F(BrushButtonTest, DropsAreAcceptedOnlyForAnotherButtonOfTheClass) {
  BrushButtonDADMgr& dad = TheBrushButtonDADMgr();
  const POINT p{5, 5};
  // Every query below passes the drag type the filled button reports.
  EXPECT_EQ(dad.GetDragType(a->GetButton(0), p), 2912);
  EXPECT_EQ(dad.GetInstance(a->GetButton(0), p, 2912), brush);
  // An empty slot gives nothing to drag.
  EXPECT_EQ(dad.GetInstance(a->GetButton(1), p, 2912), nullptr);
  EXPECT_TRUE(dad.OkToDrop(brush, a->GetButton(0), b->GetButton(0), p, 2912));
  EXPECT_FALSE(dad.OkToDrop(brush, a->GetButton(0), a->GetButton(0), p, 2912)) << "onto itself";
  EXPECT_FALSE(dad.OkToDrop(nullptr, a->GetButton(0), b->GetButton(0), p, 2912));
  EXPECT_FALSE(dad.OkToDrop(brush, a->GetButton(0), a->dialog, p, 2912)) << "no user owns the window";
  ReferenceHolder detailKeeper;
  auto* detail = static_cast<ReferenceTarget*>(theKvo3BrushDetailDesc->Create(FALSE));
  detailKeeper.SetSingle(detail);
  EXPECT_FALSE(dad.OkToDrop(detail, a->GetButton(0), b->GetButton(0), p, 2912)) << "a detail onto a brush slot";
  // Drag returns false: no question was asked, because an empty button starts no drag.
  EXPECT_FALSE(Drag(a, 1, b, 0, IDC_INSTANCE)) << "an empty button gives nothing to drag";
}

TEST_F(BrushButtonTest, ADropAsksInstanceOrCopyAndIsOneUndoStep) {
  const struct {
    int answer;
    bool changes;
    bool instance;
  } cases[] = {{0, false, false}, {IDC_INSTANCE, true, true}, {IDC_COPY_METHOD, true, false}};
  for (const auto& c : cases) {
    const int before = theHold.NumUndoSteps();
    // Each case drags a's filled slot 0 onto b's empty slot 1.
    EXPECT_TRUE(Drag(a, 0, b, 1, c.answer)) << c.answer;
    ReferenceTarget* got = b->GetButtonObject(1);
    if (!c.changes) {
      EXPECT_EQ(got, nullptr) << "cancel changes nothing";
      EXPECT_EQ(theHold.NumUndoSteps(), before);
      continue;
    }
    ASSERT_NE(got, nullptr) << c.answer;
    EXPECT_EQ(got == brush, c.instance) << c.answer;
    EXPECT_EQ(theHold.NumUndoSteps(), before + 1) << c.answer;
    // Undoing empties b's slot, so the next case drops onto an empty slot again.
    theHold.Undo();
    EXPECT_EQ(b->GetButtonObject(1), nullptr) << c.answer;
  }
}

TEST_F(BrushButtonTest, UsersAreListedWhileTheirDialogsExist) {
  int index = -1;
  // FindUser maps a button window to its user and sets the button's index.
  EXPECT_EQ(BrushButtonUserDlgProc::FindUser(b->GetButton(1), &index), b);
  EXPECT_EQ(index, 1);
  ICustButton* button = GetICustButton(a->GetButton(0));
  EXPECT_EQ(button->GetText(), "None") << "captions were set when the dialog opened";
  // The captions were taken at WM_INITDIALOG, before SetUp put the brush in slot 0; a refresh
  // reads GetButtonName again.
  a->RefreshButtonCaptions();
  EXPECT_EQ(button->GetText(), "brush 0");
  ReleaseICustButton(button);
  // Only the message is sent and the window still exists, so FindUser failing afterwards shows the
  // user unlisted itself on WM_DESTROY.
  SendMessageA(b->dialog, WM_DESTROY, 0, 0);
  EXPECT_EQ(BrushButtonUserDlgProc::FindUser(b->GetButton(1), &index), nullptr);
  // A failed lookup also sets the index to -1.
  EXPECT_EQ(index, -1);
}

}  // namespace
