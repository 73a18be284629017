/*
 * Runs the modeless brush editor windows. Each window's record lives in the Editors list and in
 * the dialog's DWLP_USER slot from WM_INITDIALOG until WM_DESTROY, when Forget removes and deletes
 * it. OpenBrushEditor creates a window or retargets an existing one, then posts kRebuild, so
 * Rebuild runs at the next message pump and asks the shown object to fill fresh panels through
 * BrushEditorMaps. The BrushEditors static installs itself as the BrushEditorLink, which routes
 * the close and retitle calls from line effects, line sets and brushes here; destroying it closes
 * every window.
 */
#include "lineui/brush/BrushEditorWindow.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/ClassIdentities.h"
#include "core/LibInstance.h"
#include "core/LibStatic.h"
#include "core/Settings.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/Effect.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Interface.h"
#include "lines/BrushEditorLink.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lineui/brush/BrushEditorMaps.h"
#include "resources/resource.h"

namespace {

// Posted rather than sent, so a rebuild runs after the current message returns. A click inside a
// panel that retargets the window therefore never sees that panel destroyed while the click is
// still being handled.
constexpr UINT kRebuild = WM_USER + 1;
// How far a remembered place may lie off the desktop and still be used.
constexpr int kPlacementSlack = 48;
// The remembered top edge may lie up to this far above the desktop.
constexpr int kTopSlack = 32;
// The most of the name field that is read.
constexpr int kNameLength = 256;

std::vector<BrushEditorWindow*>& Editors() {
  static std::vector<BrushEditorWindow*> editors;
  return editors;
}

// Written by WM_CLOSE with the closing window's top-left corner and read by Place.
POINT gLastPosition{-9999, -999};

template <class T>
bool IsKind(ReferenceTarget* target, const Kvo3ClassIdentity& id) {
  return target && target->ClassID() == id.classId && target->SuperClassID() == id.superClassId &&
         dynamic_cast<T*>(target);
}

BrushModelessDlgUser* AsUser(ReferenceTarget* object) { return dynamic_cast<BrushModelessDlgUser*>(object); }

std::string NameOf(BrushModelessDlgUser* object) { return object ? object->GetName().str() : std::string(); }

void RefreshTitle(BrushEditorWindow& e) {
  // Example: owner "Brush01" showing its detail "Detail01" gives "Brush01 / Detail01".
  const std::string title =
      e.shown == e.owner ? NameOf(e.shown) : NameOf(e.owner) + " / " + NameOf(e.shown);
  SetWindowTextA(e.hwnd, title.c_str());
}

void RefreshNameField(BrushEditorWindow& e) {
  SetDlgItemTextA(e.hwnd, IDC_BRUSH_EDITOR_NAME, NameOf(e.shown).c_str());
}

void LayoutRollup(BrushEditorWindow& e) {
  HWND rollup = GetDlgItem(e.hwnd, IDC_BRUSH_EDITOR_ROLLUP);
  if (!rollup) return;
  RECT client{};
  GetClientRect(e.hwnd, &client);
  // Example: a client area 300 by 400 with margins 5 and 35 gives a rollup 290 by 360 at (5, 35);
  // a client that is too small clamps to zero.
  const int width = client.right - client.left - 2 * e.marginSide;
  const int height = client.bottom - client.top - e.marginSide - e.marginTop;
  MoveWindow(rollup, e.marginSide, e.marginTop, std::max(width, 0), std::max(height, 0), TRUE);
}

// Destroys the maps the shown object made; their panels go with the rollup's.
void DestroyEntryMaps(BrushEditorWindow& e) {
  for (BrushRollupEntry& entry : e.entries) {
    if (entry.map) DestroyParamMap2(entry.map);
  }
  e.entries.clear();
}

// An empty panel: the shown object's map fills it.
INT_PTR PanelProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// Works in this order: drop the old maps and every panel, let the object add its extra rollouts,
// append one empty panel per rollout it reports, hand the panels to CreateRollups, then size and
// title each panel. Finally it refreshes the title and name field and enables the window, which
// OpenBrushEditor disables when it takes the object away from another window.
void Rebuild(BrushEditorWindow& e) {
  DestroyEntryMaps(e);
  HWND rollupWnd = GetDlgItem(e.hwnd, IDC_BRUSH_EDITOR_ROLLUP);
  IRollupWindow* rollup = rollupWnd ? GetIRollup(rollupWnd) : nullptr;
  if (rollup && e.shown) {
    rollup->DeleteRollup(0, rollup->GetNumPanels());
    e.shown->AddExtraRollups(rollupWnd, e.owner);
    const int n = e.shown->GetRollupCount();
    if (n > 0) {
      std::vector<int> panels;
      e.entries.assign(static_cast<std::size_t>(n), BrushRollupEntry{});
      for (int i = 0; i < n; ++i) {
        const int index = rollup->AppendRollup(GetLibInstance(), MAKEINTRESOURCEA(IDD_BRUSH_EDITOR_PANEL), PanelProc,
                                               "", 0, 0, ROLLUP_CAT_STANDARD);
        panels.push_back(index);
        // A panel that failed to append gets a null parent and is skipped in the sizing loop
        // below.
        e.entries[static_cast<std::size_t>(i)].parent = index >= 0 ? rollup->GetPanelDlg(index) : nullptr;
      }
      e.shown->CreateRollups(e.entries.data(), n);
      for (int i = 0; i < n; ++i) {
        const BrushRollupEntry& entry = e.entries[static_cast<std::size_t>(i)];
        if (panels[static_cast<std::size_t>(i)] < 0) continue;
        if (entry.map && entry.map->GetHWnd()) {
          RECT r{};
          GetClientRect(entry.map->GetHWnd(), &r);
          // The panel takes its map dialog's client height; a panel without a map keeps the height
          // it was appended with.
          rollup->SetPageDlgHeight(panels[static_cast<std::size_t>(i)], r.bottom - r.top);
        }
        rollup->SetPanelTitle(panels[static_cast<std::size_t>(i)], entry.title.c_str());
      }
    }
  }
  if (rollup) ReleaseIRollup(rollup);
  RefreshTitle(e);
  RefreshNameField(e);
  EnableWindow(e.hwnd, TRUE);
}

// The window and its record go together: the shown object lets go of its rollouts first.
void Forget(BrushEditorWindow* e) {
  if (e->shown) e->shown->ReleaseRollups();
  DestroyEntryMaps(*e);
  auto& editors = Editors();
  editors.erase(std::remove(editors.begin(), editors.end(), e), editors.end());
  // Clearing the slot means later messages such as WM_NCDESTROY find no record and return FALSE,
  // instead of reaching the deleted one.
  SetWindowLongPtrA(e->hwnd, DWLP_USER, 0);
  delete e;
}

BrushEditorWindow* RecordOf(HWND hwnd) {
  return reinterpret_cast<BrushEditorWindow*>(GetWindowLongPtrA(hwnd, DWLP_USER));
}

INT_PTR EditorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The record arrives as CreateDialogParam's parameter. Messages before this one find no record
  // and return FALSE.
  if (msg == WM_INITDIALOG) {
    auto* e = reinterpret_cast<BrushEditorWindow*>(lParam);
    e->hwnd = hwnd;
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    return TRUE;
  }
  BrushEditorWindow* e = RecordOf(hwnd);
  if (!e) return FALSE;
  switch (msg) {
    case kRebuild:
      Rebuild(*e);
      return TRUE;
    case WM_SIZE:
      LayoutRollup(*e);
      return TRUE;
    case WM_GETMINMAXINFO:
      // Only the maximised width is capped, at the width the window was created with.
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMaxSize.x = e->createdWidth;
      return TRUE;
    case WM_CUSTEDIT_ENTER:
      // The name is set only when the field's text differs, so pressing Enter on an unchanged name
      // leaves the object alone. Text is cut at 256 characters.
      if (LOWORD(wParam) == IDC_BRUSH_EDITOR_NAME && e->shown) {
        char text[kNameLength + 1] = "";
        GetDlgItemTextA(hwnd, IDC_BRUSH_EDITOR_NAME, text, sizeof text);
        if (NameOf(e->shown) != text) e->shown->SetName(text);
      }
      return TRUE;
    case WM_CLOSE: {
      RECT r{};
      GetWindowRect(hwnd, &r);
      // Only a close by the user records the place. Windows destroyed directly, as
      // DestroyEditorsWhere does, leave the last position unchanged.
      gLastPosition = {r.left, r.top};
      DestroyWindow(hwnd);
      return TRUE;
    }
    case WM_DESTROY:
      Forget(e);
      return FALSE;
    default:
      return FALSE;
  }
}

// Moves the new window to the last closed one's place when that place is (nearly) on the desktop; shows it.
void Place(HWND hwnd) {
  RECT w{}, desktop{};
  GetWindowRect(hwnd, &w);
  GetWindowRect(GetDesktopWindow(), &desktop);
  const POINT p = gLastPosition;
  // Example: a window 400 wide remembered at x = -300 passes (100 > 48), while at x = -400 it
  // fails (0). On a 1920 by 1080 desktop, x must also be below 1872 and y must lie in [-32, 1032).
  if (p.x + (w.right - w.left) > kPlacementSlack && p.y >= -kTopSlack && p.x < desktop.right - kPlacementSlack &&
      p.y < desktop.bottom - kPlacementSlack) {
    SetWindowPos(hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  ShowWindow(hwnd, SW_SHOW);
}

// Turns an open window to object (the same window, rebuilt at the next pump).
void Retarget(BrushEditorWindow& e, BrushModelessDlgUser* object) {
  SetFocus(e.hwnd);
  if (e.shown == object) {
    EnableWindow(e.hwnd, TRUE);  // no rebuild comes to enable it
    return;
  }
  // The old object lets go of its rollouts before the record points elsewhere; its maps stay in
  // entries until the posted rebuild destroys them.
  if (e.shown) e.shown->ReleaseRollups();
  e.shown = object;
  PostMessageA(e.hwnd, kRebuild, 0, 0);
}

// The windows matching pred, destroyed after they are all found (each destruction changes the list).
template <class Pred>
void DestroyEditorsWhere(Pred pred) {
  std::vector<HWND> doomed;
  for (BrushEditorWindow* e : Editors()) {
    if (pred(*e)) doomed.push_back(e->hwnd);
  }
  for (HWND hwnd : doomed) DestroyWindow(hwnd);
}

void CloseEditorsOwnedBy(BrushModelessDlgUser* owner) {
  if (owner) DestroyEditorsWhere([owner](const BrushEditorWindow& e) { return e.owner == owner; });
}

// Whether target is from or lies below it through any chain of references.
bool Reaches(ReferenceMaker* from, ReferenceTarget* target, std::unordered_set<ReferenceMaker*>& seen) {
  // seen is shared across calls, so every maker is visited at most once and cycles end. A maker
  // already searched from an earlier effect is not searched again for later ones.
  if (!from || !seen.insert(from).second) return false;
  for (int i = 0; i < from->NumRefs(); ++i) {
    ReferenceTarget* r = from->GetReference(i);
    if (r == target || Reaches(r, target, seen)) return true;
  }
  return false;
}

// Without the core interface, the brush counts as unused.
bool UsedByALineEffect(Kvo3Brush* brush) {
  Interface* ip = GetCOREInterface();
  if (!ip) return false;
  std::unordered_set<ReferenceMaker*> seen;
  for (int i = 0; i < ip->NumEffects(); ++i) {
    Effect* effect = ip->GetEffect(i);
    if (IsKind<Kvo3Line>(effect, kKvo3LineIdentity) && Reaches(effect, brush, seen)) return true;
  }
  return false;
}

class BrushEditors final : public BrushEditorLink {
 public:
  // Construction installs this object as the link. Destruction uninstalls it only if it is still
  // the installed link, then destroys every window, and each destruction runs Forget.
  BrushEditors() { BrushEditorLink::Install(this); }
  ~BrushEditors() override {
    if (&BrushEditorLink::Get() == this) BrushEditorLink::Install(nullptr);
    DestroyEditorsWhere([](const BrushEditorWindow&) { return true; });
  }
  BrushEditors(const BrushEditors&) = delete;
  BrushEditors& operator=(const BrushEditors&) = delete;

  void CloseUnusedLineBrushEditors(Kvo3Line* effect) override { ::CloseUnusedLineBrushEditors(effect); }
  void CloseUnusedLinesetBrushEditors(Kvo3Lineset* lineset) override { ::CloseUnusedLinesetBrushEditors(lineset); }
  void CloseBrushEditorsOf(ReferenceTarget* object) override { ::CloseBrushEditorsOf(object); }
  void CloseBrushEditorsIfUnused(Kvo3Brush* brush) override { ::CloseBrushEditorsIfUnused(brush); }
  void CloseBrushEditorsOwnedBy(Kvo3Brush* brush) override { CloseEditorsOwnedBy(brush); }
  void RetitleBrushEditors(ReferenceTarget* object) override { ::RetitleBrushEditors(object); }
  // Windows the object owns close; other owners' windows that show it turn back to their own
  // owner.
  void ForgetShownBrushObject(ReferenceTarget* object) override {
    BrushModelessDlgUser* user = AsUser(object);
    if (!user) return;
    CloseEditorsOwnedBy(user);
    for (BrushEditorWindow* e : Editors()) {
      if (e->shown != user) continue;
      // Its maps go now, while the object they show still exists.
      DestroyEntryMaps(*e);
      Retarget(*e, e->owner);
    }
  }
  void CreateBrushRollups(Kvo3Brush* brush, BrushRollupEntry* entries, int count) override {
    CreateBrushEditorMaps(brush, entries, count);
  }
  void CreateBrushDetailRollups(Kvo3BrushDetail* detail, BrushRollupEntry* entries, int count) override {
    CreateBrushDetailEditorMaps(detail, entries, count);
  }
  void AddBrushDetailExtraRollups(Kvo3BrushDetail*, HWND rollup, BrushModelessDlgUser* owner) override;
};

constinit LibStatic<BrushEditors> theBrushEditors;

// The detail's "Basic Parameters" rollup: its button turns the window back to the owner's own rollouts. The panel
// keeps the owner; the window, and so the panel, never outlives its owner.
INT_PTR SeeBasicProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wParam) == IDC_SEE_BASIC_PARAMS && HIWORD(wParam) == BN_CLICKED) {
    auto* owner = reinterpret_cast<BrushModelessDlgUser*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    // Finds the owner's window, which is this one, and turns it back to the owner.
    if (owner) OpenBrushEditor(owner, owner);
    return TRUE;
  }
  return FALSE;
}

void BrushEditors::AddBrushDetailExtraRollups(Kvo3BrushDetail*, HWND rollupWnd, BrushModelessDlgUser* owner) {
  IRollupWindow* rollup = rollupWnd ? GetIRollup(rollupWnd) : nullptr;
  if (!rollup) return;
  rollup->AppendRollup(GetLibInstance(), MAKEINTRESOURCEA(IDD_BRUSHDETAIL_SEE_BASIC), SeeBasicProc,
                       LoadResString(IDS_BRUSHDETAIL_TITLE_SEE_BASIC), reinterpret_cast<LPARAM>(owner), 0,
                       ROLLUP_CAT_STANDARD);
  ReleaseIRollup(rollup);
}

}  // namespace

void OpenBrushEditor(BrushModelessDlgUser* owner, BrushModelessDlgUser* object) {
  if (!object) return;
  // Another owner's window showing the object goes back to its own owner.
  for (BrushEditorWindow* e : std::vector<BrushEditorWindow*>(Editors())) {
    if (e->owner != owner && e->shown == object) {
      // The other window stays disabled until its posted rebuild enables it again.
      EnableWindow(e->hwnd, FALSE);
      Retarget(*e, e->owner);
    }
  }
  // An existing window is turned to the object, so this function never opens a second window for
  // the same owner.
  if (BrushEditorWindow* e = FindBrushEditorByOwner(owner)) {
    Retarget(*e, object);
    return;
  }
  InitCustomControls();  // the name field and the rollup
  auto* e = new BrushEditorWindow;
  e->owner = owner;
  e->shown = object;
  Interface* ip = GetCOREInterface();
  HWND main = ip ? ip->GetMAXHWnd() : nullptr;
  // WM_INITDIALOG runs inside this call and stores the record. On failure the record was never
  // listed, so it is deleted here.
  if (!CreateDialogParamA(GetLibInstance(), MAKEINTRESOURCEA(IDD_BRUSH_EDITOR), main, EditorProc,
                          reinterpret_cast<LPARAM>(e))) {
    delete e;
    return;
  }
  Editors().push_back(e);
  RECT r{};
  GetWindowRect(e->hwnd, &r);
  e->createdWidth = r.right - r.left;
  Place(e->hwnd);
  SendMessageA(e->hwnd, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(LoadIconA(GetLibInstance(), MAKEINTRESOURCEA(IDB_BRUSH_EDITOR_ICON))));
  LayoutRollup(*e);
  // Rollouts are built at the next pump, after the window has been placed and the rollup laid out.
  PostMessageA(e->hwnd, kRebuild, 0, 0);
}

BrushEditorWindow* FindBrushEditorByOwner(BrushModelessDlgUser* owner) {
  for (BrushEditorWindow* e : Editors()) {
    if (e->owner == owner) return e;
  }
  return nullptr;
}

const std::vector<BrushEditorWindow*>& OpenBrushEditors() { return Editors(); }

void RetitleBrushEditors(ReferenceTarget* object) {
  BrushModelessDlgUser* user = AsUser(object);
  if (!user) return;
  for (BrushEditorWindow* e : Editors()) {
    if (e->shown == user) {
      RefreshNameField(*e);
      RefreshTitle(*e);
    } else if (e->owner == user) {
      RefreshTitle(*e);
    }
  }
}

void CloseBrushEditorsOf(ReferenceTarget* object) {
  if (!object) return;
  // Only direct references are checked.
  for (int i = 0; i < object->NumRefs(); ++i) {
    ReferenceTarget* r = object->GetReference(i);
    if (IsKind<Kvo3Brush>(r, kKvo3BrushIdentity)) CloseEditorsOwnedBy(static_cast<Kvo3Brush*>(r));
  }
}

void CloseBrushEditorsIfUnused(Kvo3Brush* brush) {
  // Closes only when the brush has a window and no line effect reaches it, so the effect-list walk
  // is done only for brushes that have a window.
  if (!brush || !FindBrushEditorByOwner(brush) || UsedByALineEffect(brush)) return;
  CloseEditorsOwnedBy(brush);
}

void CloseUnusedLinesetBrushEditors(Kvo3Lineset* lineset) {
  // Asked whenever a line set or effect loses a reference (each undo record of a list change holds the effect):
  // with no editor open there is nothing to close, and no reason to walk every line set's brushes.
  if (!lineset || Editors().empty()) return;
  for (int i = 0; i < lineset->NumRefs(); ++i) {
    ReferenceTarget* r = lineset->GetReference(i);
    if (IsKind<Kvo3Brush>(r, kKvo3BrushIdentity)) CloseBrushEditorsIfUnused(static_cast<Kvo3Brush*>(r));
  }
}

void CloseUnusedLineBrushEditors(Kvo3Line* effect) {
  if (!effect || Editors().empty()) return;
  for (int i = 0; i < effect->NumRefs(); ++i) {
    ReferenceTarget* r = effect->GetReference(i);
    if (IsKind<Kvo3Lineset>(r, kKvo3LinesetIdentity)) CloseUnusedLinesetBrushEditors(static_cast<Kvo3Lineset*>(r));
  }
}

POINT GetBrushEditorLastPosition() { return gLastPosition; }
void SetBrushEditorLastPosition(POINT p) { gLastPosition = p; }

void ConstructBrushEditorStatics() { theBrushEditors.Construct("brush editor windows"); }
