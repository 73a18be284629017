/*
 * Window plumbing for the host's rollout panels. A RollupColumn is a popup window of a class
 * registered once, with a rollup child that it keeps sized to its client area. Every query on the
 * rollup pairs GetIRollup with ReleaseIRollup. MtlEditor stores itself in its column's
 * GWLP_USERDATA so that ColumnProc can route WM_TEXMAP_BUTTON to BrowseSubTexmap. Both editors'
 * Open first closes what was shown. It then tries the object's own dialog, then the descriptor's
 * dialogs, then one empty panel.
 */
#include "host/app/HostPanels.h"

#include <mutex>

#include "host/app/ClassDirectory.h"
#include "host/sdk/ClassDesc2.h"
#include "host/sdk/Effect.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Interface.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/PickMode.h"
#include "host/sdk/Texmap.h"
#include "host/win/Gdi.h"
#include "host/win/WindowState.h"

namespace {

constexpr const char* kColumnClass = "Korvo3HostPanel";

LRESULT ColumnProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZE) {
    // The rollup is the column's first child and is resized to the new client width and height.
    if (HWND rollup = GetWindow(hwnd, GW_CHILD)) MoveWindow(rollup, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return 0;
  }
  if (msg == WM_CLOSE) return 0;  // the host closes its panels itself
  // Only MtlEditor sets the user data. On any other column the pointer is 0 and the message is
  // dropped.
  if (msg == WM_TEXMAP_BUTTON) {
    if (auto* editor = reinterpret_cast<MtlEditor*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)))
      editor->BrowseSubTexmap(static_cast<int>(wParam), reinterpret_cast<MtlBase*>(lParam));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void RegisterColumnClass() {
  static std::once_flag once;
  // call_once registers the window class a single time, even when columns are made from several
  // threads.
  std::call_once(once, [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ColumnProc;
    // By the Win32 convention, a system colour index plus one stands for that colour's brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kColumnClass;
    RegisterClassA(&wc);
  });
}

// Returning TRUE on WM_INITDIALOG lets the dialog manager set the focus. Every other message gets
// default handling.
INT_PTR EmptyPanelProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// The empty panel: the usual rollout width, one line high.
const ResDialog kEmptyPanel{0, DS_CONTROL | WS_CHILD, 0, 0, 217, 12, "", nullptr, 0};

// Null for a null object, and also when the directory's descriptor is not a ClassDesc2.
ClassDesc2* DescOf(const ClassDirectory& directory, Animatable* obj) {
  ClassDesc* cd = obj ? directory.Find(obj->SuperClassID(), obj->ClassID()) : nullptr;
  return dynamic_cast<ClassDesc2*>(cd);
}

// The title prefers the descriptor's class name, then the object's own GetClassName, then an empty
// string.
std::string ClassTitle(const ClassDirectory& directory, Animatable* obj) {
  ClassDesc* cd = obj ? directory.Find(obj->SuperClassID(), obj->ClassID()) : nullptr;
  const char* name = cd ? cd->ClassName() : nullptr;
  if (name) return name;
  CStr s;
  if (obj) obj->GetClassName(s);
  return s.data() ? s.data() : "";
}

}  // namespace

RollupColumn::RollupColumn(const char* title, HWND owner, int width, int height) {
  InitCustomControls();
  RegisterColumnClass();
  window_ = CreateWindowExA(0, kColumnClass, title, WS_POPUP | WS_CAPTION | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                            width, height, owner, nullptr, nullptr, nullptr);
  // The rollup starts from the requested size, replaced by the client rectangle, which is smaller
  // by the caption.
  RECT rc{0, 0, width, height};
  if (window_) GetClientRect(window_, &rc);
  rollup_ = window_ ? CreateWindowExA(0, kRollupWindowClass, "", WS_CHILD | WS_VISIBLE, 0, 0, rc.right, rc.bottom,
                                      window_, nullptr, nullptr, nullptr)
                    : nullptr;
}

RollupColumn::~RollupColumn() {
  // IsWindow guards against a window already destroyed elsewhere, for instance with its owner.
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

int RollupColumn::NumPanels() const {
  IRollupWindow* r = GetIRollup(rollup_);
  const int n = r ? r->GetNumPanels() : 0;
  if (r) ReleaseIRollup(r);
  return n;
}

void RollupColumn::AddEmptyPanel(const char* title) {
  if (IRollupWindow* r = GetIRollup(rollup_)) {
    r->AppendRollup(nullptr, &kEmptyPanel, EmptyPanelProc, title);
    ReleaseIRollup(r);
  }
}

void RollupColumn::DeleteAllPanels() {
  if (IRollupWindow* r = GetIRollup(rollup_)) {
    // Deletes from index 0 over the whole count, which empties the rollup.
    r->DeleteRollup(0, r->GetNumPanels());
    ReleaseIRollup(r);
  }
}

// ---- modify panel ----

ModifyPanel::ModifyPanel(Interface& core, HWND owner) : core_(core), column_("Modify", owner, 360, 720) {}
ModifyPanel::~ModifyPanel() = default;
TimeValue ModifyPanel::GetTime() { return core_.GetTime(); }

// ---- material editor ----

MtlEditor::MtlEditor(Interface& core, const ClassDirectory& directory, HWND owner)
    : core_(core), directory_(directory), column_("Material Editor", owner, 360, 720) {
  // The pointer is set only when the column has a window. The destructor clears it, so a message
  // arriving later never reaches a destroyed editor.
  if (column_.Window()) SetWindowLongPtrA(column_.Window(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MtlEditor::~MtlEditor() {
  Close();
  if (column_.Window()) SetWindowLongPtrA(column_.Window(), GWLP_USERDATA, 0);
}

void MtlEditor::BrowseSubTexmap(int k, MtlBase* m) {
  // The request was posted: by now the editor may show something else, and m may be gone.
  if (!m || m != Shown() || k < 0 || k >= m->NumSubTexmaps()) return;
  BOOL newMat = FALSE, cancel = FALSE;
  MtlBase* chosen = core_.DoMaterialBrowseDlg(column_.Window(), BROWSE_MAPSONLY | BROWSE_INCNONE, newMat, cancel);
  if (cancel) return;
  // The browser may have changed what is shown. A chosen item that is not a map is turned away,
  // and one just created for this call is deleted. A null choice means None and clears the
  // sub-map.
  if (m != Shown() || (chosen && chosen->SuperClassID() != TEXMAP_CLASS_ID)) {
    if (chosen && newMat) chosen->DeleteMe();
    return;
  }
  // The change is wrapped in a hold so that it can be undone as one step.
  theHold.Begin();
  m->SetSubTexmap(k, static_cast<Texmap*>(chosen));
  theHold.Accept("Parameter Change");
}

TimeValue MtlEditor::GetTime() { return core_.GetTime(); }

MtlBase* MtlEditor::Shown() const {
  // The shown material is looked up from its handle each time instead of being kept as a pointer.
  return shown_ ? static_cast<MtlBase*>(Animatable::GetAnimByHandle(shown_)) : nullptr;
}

bool MtlEditor::Open(MtlBase* m) {
  Close();
  if (!m) return false;
  // The handle is set before the dialog is created, so Shown() already answers while
  // CreateParamDlg runs.
  shown_ = m->GetHandle();
  dlg_ = m->CreateParamDlg(column_.Window(), this);
  if (!dlg_) {
    if (ClassDesc2* cd = DescOf(directory_, m)) dlg_ = cd->CreateParamDlgs(column_.Window(), this, m);
  }
  // The empty panel is added only when no dialog left any panel. Open answers true even then.
  if (column_.NumPanels() == 0) column_.AddEmptyPanel(ClassTitle(directory_, m).c_str());
  return true;
}

void MtlEditor::Close() {
  if (dlg_) {
    ParamDlg* dlg = dlg_;
    // dlg_ is cleared before DeleteThis, so a Close reached during the deletion finds nothing to
    // delete twice.
    dlg_ = nullptr;
    dlg->DeleteThis();
  }
  shown_ = 0;
  // Removes whatever rollouts remain, including an empty panel.
  column_.DeleteAllPanels();
}

// ---- render-effects panel ----

EffectsPanel::EffectsPanel(Interface& core, const ClassDirectory& directory, HWND owner)
    : core_(core), directory_(directory), column_("Render Effects", owner, 360, 720) {}

EffectsPanel::~EffectsPanel() { Close(); }

TimeValue EffectsPanel::GetTime() { return core_.GetTime(); }

bool EffectsPanel::Open(SpecialFX* fx) {
  Close();
  if (!fx) return false;
  dlg_ = fx->CreateParamDialog(this);
  if (!dlg_) {
    if (ClassDesc2* cd = DescOf(directory_, fx)) dlg_ = cd->CreateParamDialogs(this, fx);
  }
  if (column_.NumPanels() == 0) column_.AddEmptyPanel(ClassTitle(directory_, fx).c_str());
  return true;
}

// Works like MtlEditor::Close, but with no shown handle to reset.
void EffectsPanel::Close() {
  if (dlg_) {
    EffectParamDlg* dlg = dlg_;
    dlg_ = nullptr;
    dlg->DeleteThis();
  }
  column_.DeleteAllPanels();
}
