/*
 * Connects the line and material render elements to their rollouts. Each dialog procedure first
 * passes a message to PresetDlgProc and stops if the base handles it. It forwards preset saves and
 * loads to the element it points at, then redraws the element's map after a load. The material
 * procedure also turns its two radio buttons into the kSelectType value and enables or disables
 * controls from that value. ReleaseElementRollout lets an element that is going away detach a
 * procedure still pointing at it, so the procedure's preset calls then do nothing.
 */
#include "lineui/elements/RendElemDlgProcs.h"

#include "core/Settings.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Interface.h"
#include "host/win/Controls.h"
#include "host/win/Dialog.h"
#include "lineui/elements/Kvo3LineRendElem.h"
#include "lineui/elements/Kvo3MtlRendElem.h"
#include "resources/resource.h"

namespace {

// Follows element to its first parameter block, then to that block's map. Any missing link gives
// null: not a BaseRenderElement, no block, or no rollout open.
IParamMap2* MapOf(ReferenceTarget* element) {
  auto* e = dynamic_cast<BaseRenderElement*>(element);
  IParamBlock2* b = e ? e->GetParamBlock(0) : nullptr;
  return b ? b->GetMap() : nullptr;
}

// Redraws the open rollout at the current time, or at time 0 without a core interface. With no map
// open it does nothing.
void RefreshNow(ReferenceTarget* element) {
  Interface* core = GetCOREInterface();
  if (IParamMap2* map = MapOf(element)) map->UpdateUI(core ? core->GetTime() : 0);
}

}  // namespace

// Both casts are tried because either procedure class can be the map's user procedure. The element
// comparison leaves a rollout that now shows another element untouched.
void ReleaseElementRollout(IParamBlock2* block, ReferenceTarget* element) {
  IParamMap2* map = block ? block->GetMap() : nullptr;
  ParamMap2UserDlgProc* proc = map ? map->GetUserDlgProc() : nullptr;
  if (!proc || !element) return;
  auto* line = dynamic_cast<Kvo3LineRendElemDlgProc*>(proc);
  auto* mtl = dynamic_cast<Kvo3MtlRendElemDlgProc*>(proc);
  if ((line && line->Element() == element) || (mtl && mtl->Element() == element)) proc->SetThing(nullptr);
}

// ---- line element ----

Kvo3LineRendElemDlgProc::Kvo3LineRendElemDlgProc(Kvo3LineRendElem* e, MemIniHandler* store) : element(e) {
  presetStore = store;
}

INT_PTR Kvo3LineRendElemDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                         LPARAM lParam) {
  if (PresetDlgProc::DlgProc(t, map, hWnd, msg, wParam, lParam)) return 1;
  // The handle is kept only from WM_INITDIALOG until WM_DESTROY.
  if (msg == WM_DESTROY) window = nullptr;
  if (msg != WM_INITDIALOG) return 0;
  window = hWnd;
  return 1;
}

// A target that is not a Kvo3LineRendElem leaves element null, which turns the preset calls into
// no-ops.
void Kvo3LineRendElemDlgProc::SetThing(ReferenceTarget* m) { element = dynamic_cast<Kvo3LineRendElem*>(m); }

void Kvo3LineRendElemDlgProc::SavePreset(const char* name) {
  if (element) element->SavePreset(name);
}

void Kvo3LineRendElemDlgProc::LoadPreset(const char* name) {
  if (!element) return;
  element->LoadPreset(name);
  RefreshNow(element);
}

// ---- material element ----

Kvo3MtlRendElemDlgProc::Kvo3MtlRendElemDlgProc(Kvo3MtlRendElem* e, MemIniHandler* store) : element(e) {
  presetStore = store;
}

INT_PTR Kvo3MtlRendElemDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                        LPARAM lParam) {
  if (PresetDlgProc::DlgProc(t, map, hWnd, msg, wParam, lParam)) return 1;
  // Every message that reaches this line stores hWnd, not only WM_INITDIALOG; WM_DESTROY clears
  // it.
  window = msg == WM_DESTROY ? nullptr : hWnd;
  switch (msg) {
    case WM_INITDIALOG:
      UpdateEnables();
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // Only the two radio buttons are handled here; any other command returns 0, unhandled.
      if (id != IDC_MTLELEM_BY_MATERIAL && id != IDC_MTLELEM_BY_OBJECT) return 0;
      IParamBlock2* b = element ? element->GetParamBlock(0) : nullptr;
      // By object gives 1 and by material gives 0, the value UpdateEnables reads as the material
      // choice.
      const int mode = id == IDC_MTLELEM_BY_OBJECT ? 1 : 0;
      // The choice already made records nothing.
      if (b && b->GetInt(Kvo3MtlRendElem::kSelectType, 0) != mode) {
        // Begin and Accept wrap the single SetValue into one undo entry named by IDS_PARAM_CHANGE.
        theHold.Begin();
        b->SetValue(Kvo3MtlRendElem::kSelectType, t, mode);
        theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
      }
      return 1;
    }
    default:
      return 0;
  }
}

void Kvo3MtlRendElemDlgProc::SetThing(ReferenceTarget* m) {
  element = dynamic_cast<Kvo3MtlRendElem*>(m);
  UpdateEnables();
}

void Kvo3MtlRendElemDlgProc::SavePreset(const char* name) {
  if (element) element->SavePreset(name);
}

void Kvo3MtlRendElemDlgProc::LoadPreset(const char* name) {
  if (!element) return;
  element->LoadPreset(name);
  // The loaded preset can change kSelectType, so the enables are recomputed before the map is
  // redrawn.
  UpdateEnables();
  RefreshNow(element);
}

void Kvo3MtlRendElemDlgProc::UpdateEnables() {
  using E = Kvo3MtlRendElem;
  IParamBlock2* b = element ? element->GetParamBlock(0) : nullptr;
  IParamMap2* map = MapOf(element);
  // Does nothing without a block or an open map, for example while element is null.
  if (!b || !map) return;
  const bool byMaterial = b->GetInt(E::kSelectType, 0) == 0;
  // Prefers the kept handle and falls back to the map's window; with neither, the radio buttons
  // are skipped.
  if (HWND dialog = window ? window : map->GetHWnd()) {
    CheckDlgButton(dialog, IDC_MTLELEM_BY_MATERIAL, byMaterial ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_MTLELEM_BY_OBJECT, byMaterial ? BST_UNCHECKED : BST_CHECKED);
  }
  for (ParamID id : {E::kMatId, E::kExaObjidEnable, E::kExaObjid}) map->Enable(id, byMaterial);
  for (ParamID id : {E::kObjId, E::kExaMatidEnable, E::kExaMatid}) map->Enable(id, !byMaterial);
  bool anyAlphaZone = false;
  // True if any entry of the kAlphaZoneId table is nonzero. For example, entries {0, 3, 0} disable
  // Stroke and Zone Map, while an empty table leaves both enabled.
  for (int k = 0; k < b->Count(E::kAlphaZoneId); ++k) anyAlphaZone = anyAlphaZone || b->GetInt(E::kAlphaZoneId, 0, k);
  map->Enable(E::kAlphaStroke, !anyAlphaZone);
  map->Enable(E::kAlphaZoneMap, !anyAlphaZone);
}
