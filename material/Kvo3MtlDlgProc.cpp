/*
 * Runs the basic rollout's own part of the toon material dialog. On WM_INITDIALOG it stores the
 * window, fills and selects the highlight blend combo, greys switched-off controls and labels the
 * two sub-material buttons. A combo pick writes `kHiBlend` inside an undo step. `hwnd` is set only
 * between WM_INITDIALOG and WM_DESTROY, so the update helpers do nothing while no dialog exists.
 */
#include "material/Kvo3MtlDlgProc.h"

#include "core/Settings.h"
#include "core/util/BlendColor.h"
#include "host/sdk/Hold.h"
#include "host/win/ComboBox.h"
#include "host/win/Windows.h"
#include "material/Kvo3Mtl.h"
#include "resources/resource.h"

namespace {
// Dialog ID of the highlight blend combo, a control the block's map does not bind.
constexpr int kBlendCombo = 1018;
}  // namespace

IParamMap2* Kvo3MtlDlgProc::Map() const {
  // Null with no material or no block, which UpdateEnables uses to skip its work.
  IParamBlock2* pb = material ? material->GetParamBlock(Kvo3Mtl::kBasicBlockRef) : nullptr;
  return pb ? pb->GetMap(0) : nullptr;
}

void Kvo3MtlDlgProc::SetThing(ReferenceTarget* m) {
  Kvo3Mtl* previous = material;
  material = dynamic_cast<Kvo3Mtl*>(m);
  // The zone rollout is handed over only when the new target really is a toon material; the combo
  // then shows the new material's value.
  if (material) Kvo3Mtl::HandOverZoneRollup(material, previous);
  UpdateBlendCombo();
}

INT_PTR Kvo3MtlDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND w, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      hwnd = w;
      FillBlendModeCombo(GetDlgItem(w, kBlendCombo));
      // Selecting must follow filling, since CB_SETCURSEL indexes the list just built.
      UpdateBlendCombo();
      UpdateEnables(t);
      // Both buttons show what the slot is for, not the sub-material's own name.
      if (map) {
        map->SetText(Kvo3Mtl::kExtMaterial, LoadResText(IDS_MTL_SLOT_ADVANCED).data());
        map->SetText(Kvo3Mtl::kLineMaterial, LoadResText(IDS_MTL_SLOT_LINE).data());
      }
      return TRUE;
    case WM_DESTROY:
      hwnd = nullptr;
      return FALSE;
    case WM_COMMAND:
      // Commands from other controls stay unhandled here.
      if (LOWORD(wParam) != kBlendCombo) return FALSE;
      if (HIWORD(wParam) == CBN_SELCHANGE && material) {
        IParamBlock2* pb = material->GetParamBlock(Kvo3Mtl::kBasicBlockRef);
        // CB_GETCURSEL gives -1 when nothing is selected, which the `i >= 0` test below rejects.
        const int i = static_cast<int>(SendMessageA(GetDlgItem(w, kBlendCombo), CB_GETCURSEL, 0, 0));
        // The list position itself is the stored value; picking the already stored item opens no
        // undo step.
        if (pb && i >= 0 && i != pb->GetInt(Kvo3Mtl::kHiBlend, 0)) {
          theHold.Begin();
          pb->SetValue(Kvo3Mtl::kHiBlend, 0, i);
          theHold.Accept(LoadResText(IDS_PARAM_CHANGE).data());
        }
      }
      return TRUE;
    default:
      return FALSE;
  }
}

void Kvo3MtlDlgProc::UpdateEnables(TimeValue t) {
  IParamMap2* map = Map();
  // No window before WM_INITDIALOG or after WM_DESTROY, and no map without a material and block.
  if (!hwnd || !map) return;
  IParamBlock2* pb = material->GetParamBlock(Kvo3Mtl::kBasicBlockRef);
  // Switches are read at time t, so animated switches grey controls frame by frame.
  auto on = [&](ParamID id) { return pb->GetInt(id, t) != 0; };
  map->Enable(Kvo3Mtl::kHiMapchChannel, on(Kvo3Mtl::kHiMapchEnable));
  map->Enable(Kvo3Mtl::kBumpHiDisable, on(Kvo3Mtl::kBumpEnable));
  const bool animate = on(Kvo3Mtl::kRndAuto);
  map->Enable(Kvo3Mtl::kRndInterval, animate);
  map->Enable(Kvo3Mtl::kRndMoveDetect, animate);
  map->Enable(Kvo3Mtl::kStrokeHiddenFace, on(Kvo3Mtl::kStrokeOnly));
}

void Kvo3MtlDlgProc::UpdateBlendCombo() {
  IParamBlock2* pb = material ? material->GetParamBlock(Kvo3Mtl::kBasicBlockRef) : nullptr;
  HWND combo = hwnd ? GetDlgItem(hwnd, kBlendCombo) : nullptr;
  if (!combo || !pb) return;
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(pb->GetInt(Kvo3Mtl::kHiBlend, 0)), 0);
}
