/*
 * Gives dialog procs with brush buttons their shared behaviour: captions, a right-click copy and
 * paste menu, opening the brush editor on a click, and drag and drop between buttons. A user joins
 * a static list at WM_INITDIALOG in HandleMessage and leaves it at WM_DESTROY or when it is
 * destroyed. FindUser searches that list by button window, which is how the stateless drag manager
 * reaches a button's object. Each change of a button's object made here goes through
 * SetButtonObject inside one undo step.
 */
#include "lineui/brush/BrushButtonUser.h"

#include <algorithm>
#include <vector>

#include "core/Settings.h"
#include "core/ui/InstanceCopyDialog.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Reference.h"
#include "lineui/brush/BrushClipboard.h"
#include "lineui/brush/BrushEditorWindow.h"
#include "resources/resource.h"

namespace {

enum : UINT { kMenuCopy = 1, kMenuPasteCopy = 2, kMenuPasteInstance = 3 };

// A function-local static, so the list exists from its first use on, whatever the start-up order.
std::vector<BrushButtonUserDlgProc*>& Users() {
  static std::vector<BrushButtonUserDlgProc*> users;
  return users;
}

// False when either object is null; class and superclass must both match.
bool SameKind(ReferenceTarget* a, ReferenceTarget* b) {
  return a && b && a->ClassID() == b->ClassID() && a->SuperClassID() == b->SuperClassID();
}

// Sets the object of button i as one undo step.
void SetButtonObjectUndoable(BrushButtonUser* user, int i, ReferenceTarget* object) {
  theHold.Begin();
  user->SetButtonObject(i, object);
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
}

// Cloning runs outside undo, so only the following SetButtonObject is recorded.
ReferenceTarget* CloneFresh(ReferenceTarget* object) {
  HoldSuspendedScope noUndo;
  DefaultRemapDir remap;
  return remap.CloneRef(object);
}

}  // namespace

BrushButtonUser::~BrushButtonUser() = default;

// Also removes the user here, so the list keeps no pointer to it when no WM_DESTROY came first.
BrushButtonUserDlgProc::~BrushButtonUserDlgProc() {
  auto& users = Users();
  users.erase(std::remove(users.begin(), users.end(), this), users.end());
}

const std::vector<BrushButtonUserDlgProc*>& BrushButtonUserDlgProc::OpenUsers() { return Users(); }

// Null, or a window that is none of this user's buttons, gives -1, which callers read as not
// found.
int BrushButtonUserDlgProc::ButtonIndex(HWND button) {
  if (!button) return -1;
  for (int i = 0; i < NumButtons(); ++i) {
    if (GetButton(i) == button) return i;
  }
  return -1;
}

// The first user in the order they joined the list wins; index is set to -1 when none owns the
// window.
BrushButtonUserDlgProc* BrushButtonUserDlgProc::FindUser(HWND button, int* index) {
  for (BrushButtonUserDlgProc* user : Users()) {
    const int i = user->ButtonIndex(button);
    if (i >= 0) {
      if (index) *index = i;
      return user;
    }
  }
  if (index) *index = -1;
  return nullptr;
}

bool BrushButtonUserDlgProc::Accepts(ReferenceTarget* object) {
  return object && object->ClassID() == GetAcceptedClassID() && object->SuperClassID() == GetAcceptedSuperClassID();
}

void BrushButtonUserDlgProc::RefreshButtonCaption(int i) {
  HWND button = GetButton(i);
  ICustButton* b = button ? GetICustButton(button) : nullptr;
  if (!b) return;
  const char* name = GetButtonName(i);
  b->SetText(name ? name : "");
  ReleaseICustButton(b);
  InvalidateRect(button, nullptr, TRUE);
}

void BrushButtonUserDlgProc::RefreshButtonCaptions() {
  for (int i = 0; i < NumButtons(); ++i) RefreshButtonCaption(i);
}

void BrushButtonUserDlgProc::RunButtonMenu(int i) {
  ReferenceTarget* object = GetButtonObject(i);
  ReferenceTarget* held = GetBrushClipboard();
  // An empty slot takes what its buttons accept; a filled one what is of its object's class.
  const bool fits = held && (object ? SameKind(held, object) : Accepts(held));
  HMENU menu = CreatePopupMenu();
  if (object) AppendMenuA(menu, MF_STRING, kMenuCopy, LoadResString(IDS_BRUSH_MENU_COPY));
  if (fits) {
    AppendMenuA(menu, MF_STRING, kMenuPasteCopy, LoadResString(IDS_BRUSH_MENU_PASTE_COPY));
    // Paste as instance is left out when the clipboard holds this very object, since it would
    // change nothing.
    if (held != object) AppendMenuA(menu, MF_STRING, kMenuPasteInstance, LoadResString(IDS_BRUSH_MENU_PASTE_INSTANCE));
  }
  POINT at{};
  GetCursorPos(&at);
  // With no items (an empty slot and nothing fitting on the clipboard), no menu is shown and
  // choice 0 does nothing; TPM_RETURNCMD makes TrackPopupMenu return the chosen id instead of
  // posting WM_COMMAND.
  const UINT choice = GetMenuItemCount(menu) > 0
                          ? static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN,
                                                             at.x, at.y, 0, GetButton(i), nullptr))
                          : 0;
  DestroyMenu(menu);
  switch (choice) {
    case kMenuCopy:
      SetBrushClipboard(object);
      break;
    case kMenuPasteCopy:
      // Pastes what CloneBrushClipboard returns, not the held object; a null result changes
      // nothing.
      if (ReferenceTarget* copy = CloneBrushClipboard()) SetButtonObjectUndoable(this, i, copy);
      break;
    case kMenuPasteInstance:
      SetButtonObjectUndoable(this, i, held);
      break;
    default:
      break;
  }
}

bool BrushButtonUserDlgProc::OpenEditorOf(int i) {
  if (i < 0) return false;
  auto* object = dynamic_cast<BrushModelessDlgUser*>(GetButtonObject(i));
  // A rollout whose buttons each hold an object of their own (a line set's brush slots) edits none of them itself:
  // the button's object owns its editor.
  auto* owner = dynamic_cast<BrushModelessDlgUser*>(GetOwner());
  // When the owner is not a BrushModelessDlgUser, the button's object is passed as both owner and
  // edited object.
  if (!owner) owner = object;
  if (!object) return false;
  OpenBrushEditor(owner, object);
  return true;
}

bool BrushButtonUserDlgProc::HandleMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      // Guards against adding the user twice if the dialog is initialized again.
      if (std::find(Users().begin(), Users().end(), this) == Users().end()) Users().push_back(this);
      for (int i = 0; i < NumButtons(); ++i) {
        // Each button gets the shared drag manager and right-click notification, which produces
        // the BN_RIGHTCLICK handled below.
        if (ICustButton* b = GetButton(i) ? GetICustButton(GetButton(i)) : nullptr) {
          b->SetDADMgr(&TheBrushButtonDADMgr());
          b->SetRightClickNotify(TRUE);
          ReleaseICustButton(b);
        }
      }
      RefreshButtonCaptions();
      // Returns false, so the caller treats the message as unhandled.
      return false;
    case WM_DESTROY: {
      auto& users = Users();
      users.erase(std::remove(users.begin(), users.end(), this), users.end());
      return false;
    }
    case WM_COMMAND:
      // A click on none of this user's buttons gives index -1, so OpenEditorOf returns false.
      if (HIWORD(wParam) == BN_CLICKED) return OpenEditorOf(ButtonIndex(reinterpret_cast<HWND>(lParam)));
      if (HIWORD(wParam) == BN_RIGHTCLICK) {
        const int i = ButtonIndex(reinterpret_cast<HWND>(lParam));
        if (i < 0) return false;
        RunButtonMenu(i);
        return true;
      }
      return false;
    default:
      return false;
  }
}

BrushButtonDADMgr& TheBrushButtonDADMgr() {
  // Holds no state: it only routes to the open users.
  static BrushButtonDADMgr manager;
  return manager;
}

SClass_ID BrushButtonDADMgr::GetDragType(HWND, POINT) { return kDragType; }

BOOL BrushButtonDADMgr::OkToDrop(ReferenceTarget* dropThis, HWND hfrom, HWND hto, POINT, SClass_ID) {
  // A drop of nothing, or onto the button it came from, is refused.
  if (!dropThis || hfrom == hto) return FALSE;
  BrushButtonUserDlgProc* target = BrushButtonUserDlgProc::FindUser(hto, nullptr);
  return target && target->Accepts(dropThis);
}

ReferenceTarget* BrushButtonDADMgr::GetInstance(HWND hwnd, POINT, SClass_ID) {
  int i = -1;
  BrushButtonUserDlgProc* user = BrushButtonUserDlgProc::FindUser(hwnd, &i);
  return user ? user->GetButtonObject(i) : nullptr;
}

// TRUE sends drops between windows to LocalDragAndDrop.
BOOL BrushButtonDADMgr::LetMeHandleLocalDAD() { return TRUE; }

void BrushButtonDADMgr::LocalDragAndDrop(HWND from, HWND to, POINT) {
  int si = -1, ti = -1;
  BrushButtonUserDlgProc* source = BrushButtonUserDlgProc::FindUser(from, &si);
  BrushButtonUserDlgProc* target = BrushButtonUserDlgProc::FindUser(to, &ti);
  ReferenceTarget* object = source ? source->GetButtonObject(si) : nullptr;
  if (!object || !target || from == to || !target->Accepts(object)) return;
  // The last answer is offered again, for every brush button of the session.
  static InstanceCopyChoice choice;
  const int answer = ShowInstanceCopyDialog(&choice, GetParent(to), LoadResString(IDS_BRUSH_INSTANCE_COPY));
  // A negative answer cancels; answer 1 drops a fresh clone, and any other answer drops the same
  // object as an instance.
  if (answer < 0) return;
  ReferenceTarget* dropped = answer == 1 ? CloneFresh(object) : object;
  if (dropped) SetButtonObjectUndoable(target, ti, dropped);
}
