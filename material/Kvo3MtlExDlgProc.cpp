/*
 * Runs the Advanced Settings rollout's extra controls. At dialog start it fills both blend-mode
 * combos, selects the modes the block holds at time 0 and opens the highlight-shape editor on the
 * material's polygon. A combo change writes its parameter at time 0 as one undo step. Switching
 * materials closes the old editor before opening the new one. Outline presets go through a shared
 * in-memory store loaded at start-up, with "hi_" passed as the prefix to the store helpers.
 */
#include "material/Kvo3MtlExDlgProc.h"

#include "core/Settings.h"
#include "core/ini/IniSerializers.h"
#include "core/ui/ZqPolygonCtrl.h"
#include "core/util/BlendColor.h"
#include "host/sdk/Hold.h"
#include "host/sdk/MacroRecorder.h"
#include "host/win/Windows.h"
#include "material/Kvo3MtlEx.h"
#include "resources/resource.h"

// Null until ConstructHiDesignPresetStore runs. Each rollout takes this pointer when it is built,
// so a rollout built earlier keeps a null store and its preset calls return at once.
constinit LibStatic<MemIniHandler> theHiDesignPresetStore;

namespace {

constexpr const char* kPolygonPrefix = "hi_";

}  // namespace

void ConstructHiDesignPresetStore() {
  MemIniHandler& s =
      theHiDesignPresetStore.Construct("highlight design preset store", GetSettingsFolder(), kFileHiDesignPresets);
  // A missing or unreadable file is an empty store; the file itself is left as it is.
  s.LoadFile(s.GetPath());
}

Kvo3MtlExDlgProc::Kvo3MtlExDlgProc(Kvo3MtlEx* m) : material(m) {
  presetStore = theHiDesignPresetStore.get();
}

INT_PTR Kvo3MtlExDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The preset base sees each message first; whatever it handles never reaches the combo and
  // editor handling below.
  if (PresetDlgProc::DlgProc(t, map, hWnd, msg, wParam, lParam)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      // Kept for the helpers below, which do nothing once it is null again after WM_DESTROY.
      hwnd = hWnd;
      FillBlendModeCombo(GetDlgItem(hwnd, IDC_MTLEX_SBLEND_BLEND));
      FillBlendModeCombo(GetDlgItem(hwnd, IDC_MTLEX_LIGHTCOL_BLEND));
      // The combos must be filled before selecting, because CB_SETCURSEL takes the stored blend
      // value 0..15 directly as a list position.
      SyncBlendCombos();
      OpenEditor();
      return TRUE;
    case WM_DESTROY:
      hwnd = nullptr;
      return FALSE;
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_SELCHANGE &&
          (LOWORD(wParam) == IDC_MTLEX_SBLEND_BLEND || LOWORD(wParam) == IDC_MTLEX_LIGHTCOL_BLEND)) {
        OnBlendCombo(LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void Kvo3MtlExDlgProc::OnBlendCombo(int id) {
  HWND combo = GetDlgItem(hwnd, id);
  if (!combo || !material) return;
  IParamBlock2* pb = material->GetParamBlock(0);
  if (!pb) return;
  // CB_ERR (-1) means nothing is selected, and then nothing is written.
  const int index = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  if (index < 0) return;
  // The list position is stored as the mode itself: position 3 writes 3.
  const ParamID param = id == IDC_MTLEX_SBLEND_BLEND ? Kvo3MtlEx::kSblendBlend : Kvo3MtlEx::kLightcolBlend;
  if (pb->GetInt(param, 0) == index) return;  // the mode already set: no undo step
  // The hold makes the write one undo entry named by IDS_PARAM_CHANGE.
  theHold.Begin();
  pb->SetValue(param, 0, index);
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
}

void Kvo3MtlExDlgProc::SyncBlendCombos() {
  if (!hwnd || !material) return;
  IParamBlock2* pb = material->GetParamBlock(0);
  if (!pb) return;
  if (HWND combo = GetDlgItem(hwnd, IDC_MTLEX_SBLEND_BLEND))
    SendMessageA(combo, CB_SETCURSEL, pb->GetInt(Kvo3MtlEx::kSblendBlend, 0), 0);
  if (HWND combo = GetDlgItem(hwnd, IDC_MTLEX_LIGHTCOL_BLEND))
    SendMessageA(combo, CB_SETCURSEL, pb->GetInt(Kvo3MtlEx::kLightcolBlend, 0), 0);
}

void Kvo3MtlExDlgProc::OpenEditor() {
  if (!hwnd || !material) return;
  if (ZqPolygonCtrl* polygon = material->GetPolygon()) polygon->OpenEditor(GetDlgItem(hwnd, IDC_HIDESIGN_FRAME));
}

void Kvo3MtlExDlgProc::SetThing(ReferenceTarget* m) {
  // The open editor belongs to the previous material's polygon, so it must close before material
  // is replaced.
  if (material)
    if (ZqPolygonCtrl* polygon = material->GetPolygon()) polygon->CloseEditor();
  material = static_cast<Kvo3MtlEx*>(m);
  OpenEditor();
  SyncBlendCombos();
}

void Kvo3MtlExDlgProc::LoadPreset(const char* name) {
  if (!material || !presetStore) return;
  ZqPolygonCtrl* polygon = material->GetPolygon();
  if (!polygon) return;
  // Loading a preset is one user action, not a script line per node.
  if (macroRecorder) macroRecorder->Disable();
  // One hold makes the whole outline change a single undo step; the recorder is enabled again only
  // after Accept.
  theHold.Begin();
  LoadHighlightPolygonFromIni(presetStore, name, polygon, kPolygonPrefix);
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
  if (macroRecorder) macroRecorder->Enable();
}

void Kvo3MtlExDlgProc::SavePreset(const char* name) {
  if (!material || !presetStore) return;
  // Without a polygon nothing is saved and nothing is shown.
  if (ZqPolygonCtrl* polygon = material->GetPolygon())
    SaveHighlightPolygonToIni(presetStore, name, polygon, kPolygonPrefix);
}
