/*
 * Implements the reflection map's rollout procedures and the helper that detaches them from a map.
 * The basic procedure fills the blend combo at WM_INITDIALOG, keeps the dialog window until
 * WM_DESTROY and writes a new selection into blendType. SelectBlend copies that parameter back
 * into the combo whenever the map refreshes it. The colour-range procedure answers the shared
 * ColorModDlgProc through blocks looked up afresh on each call and gives it refMapIni for Make
 * Default.
 */
#include "lineui/refmap/Kvo3RefMapDlgProcs.h"

#include "core/Settings.h"
#include "core/ini/IniHandler.h"
#include "core/util/BlendColor.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamBlock2.h"
#include "host/win/ComboBox.h"
#include "host/win/Dialog.h"
#include "lineui/refmap/Kvo3RefMap.h"
#include "resources/resource.h"

constinit LibStatic<RefMapIniHandler> refMapIni;

namespace {

using R = Kvo3RefMap;

IParamBlock2* BlockOf(Kvo3RefMap* m, int id) { return m ? m->GetParamBlockByID(static_cast<BlockID>(id)) : nullptr; }

}  // namespace

void ReleaseRefMapRollout(IParamBlock2* block, Kvo3RefMap* m) {
  IParamMap2* map = block ? block->GetMap() : nullptr;
  ParamMap2UserDlgProc* proc = map ? map->GetUserDlgProc() : nullptr;
  // Only a procedure still showing m is cleared, so a rollout that was re-targeted to another map
  // keeps that map.
  if (!proc || !m) return;
  auto* basic = dynamic_cast<Kvo3RefMapBasicDlgProc*>(proc);
  auto* range = dynamic_cast<Kvo3RefMapColorModDlgProc*>(proc);
  if ((basic && basic->Map() == m) || (range && range->GetOwner() == m)) proc->SetThing(nullptr);
}

// ---- basic settings ----

INT_PTR Kvo3RefMapBasicDlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      window = hWnd;
      FillBlendModeCombo(GetDlgItem(hWnd, IDC_REFMAP_BLEND));
      SelectBlend();
      return 1;
    case WM_DESTROY:
      window = nullptr;
      return 0;
    case WM_COMMAND: {
      if (LOWORD(wParam) != IDC_REFMAP_BLEND) return 0;
      IParamBlock2* pb = BlockOf(refMap, R::kBasicBlock);
      if (HIWORD(wParam) == CBN_SELCHANGE && pb) {
        // CB_GETCURSEL gives -1 when nothing is selected, and the check below skips that case.
        const auto index = static_cast<int>(SendDlgItemMessageA(hWnd, IDC_REFMAP_BLEND, CB_GETCURSEL, 0, 0));
        // Choosing the mode already set records nothing.
        if (index >= 0 && index != pb->GetInt(R::kBlendType, 0)) {
          theHold.Begin();
          // The value is written at time 0 because blendType is not animatable.
          pb->SetValue(R::kBlendType, 0, index);
          theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
        }
      }
      return 1;
    }
    default:
      return 0;
  }
}

void Kvo3RefMapBasicDlgProc::SetThing(ReferenceTarget* m) {
  refMap = dynamic_cast<Kvo3RefMap*>(m);
  SelectBlend();
}

void Kvo3RefMapBasicDlgProc::SelectBlend() {
  IParamBlock2* pb = BlockOf(refMap, R::kBasicBlock);
  // Before WM_INITDIALOG, after WM_DESTROY or without a map, the combo is left alone. The
  // parameter's value is used directly as the list position.
  if (!pb || !window) return;
  SendDlgItemMessageA(window, IDC_REFMAP_BLEND, CB_SETCURSEL, static_cast<WPARAM>(pb->GetInt(R::kBlendType, 0)), 0);
}

// ---- colour range ----

Kvo3RefMapColorModDlgProc::Kvo3RefMapColorModDlgProc(Kvo3RefMap* m) : ColorModDlgProc(m) {}

IParamBlock2* Kvo3RefMapColorModDlgProc::Block(int id) { return BlockOf(dynamic_cast<Kvo3RefMap*>(GetOwner()), id); }

Color Kvo3RefMapColorModDlgProc::GetColor(TimeValue t) {
  IParamBlock2* pb = Block(R::kBasicBlock);
  return pb ? pb->GetColor(R::kColorReplaceColor, t) : Color(0.0f, 0.0f, 0.0f);
}

Point3 Kvo3RefMapColorModDlgProc::GetRange(TimeValue t) {
  IParamBlock2* pb = Block(R::kColorModBlock);
  if (!pb) return Point3(0.0f, 0.0f, 0.0f);
  // Percentages become fractions, so 50, 25 and 0 give (0.5, 0.25, 0).
  return Point3(pb->GetFloat(R::kColorModR, t), pb->GetFloat(R::kColorModG, t), pb->GetFloat(R::kColorModB, t)) *
         0.01f;
}

int Kvo3RefMapColorModDlgProc::GetMode(TimeValue t) {
  IParamBlock2* pb = Block(R::kColorModBlock);
  return pb ? pb->GetInt(R::kColorModType, t) : 0;
}

void Kvo3RefMapColorModDlgProc::SetMode(int m, TimeValue t) {
  if (IParamBlock2* pb = Block(R::kColorModBlock)) pb->SetValue(R::kColorModType, t, m);
}

IParamBlock2* Kvo3RefMapColorModDlgProc::GetParamBlock() { return Block(R::kColorModBlock); }

IniHandler* Kvo3RefMapColorModDlgProc::GetIniHandler() { return refMapIni.get(); }
