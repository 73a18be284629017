#include "modifiers/Kvo3NormcpyModDlgProc.h"

#include "host/win/Dialog.h"
#include "host/win/WindowState.h"
#include "modifiers/Kvo3NormcpyMod.h"

constinit LibStatic<Kvo3NormcpyModDlgProc> theKvo3NormcpyModDlgProc;

INT_PTR Kvo3NormcpyModDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_INITDIALOG) return FALSE;
  hWnd = dialog;
  UpdateEnables(t);
  return TRUE;
}

void Kvo3NormcpyModDlgProc::Update(TimeValue t) {
  UpdateEnables(t);
}

void Kvo3NormcpyModDlgProc::UpdateEnables(TimeValue t) {
  if (!hWnd || !editMod) return;
  IParamBlock2* pb = editMod->GetParamBlock(0);
  if (!pb) return;
  using M = Kvo3NormcpyMod;
  const bool geom = pb->GetInt(M::kGeomEnable, t) != 0;
  const bool mapch = pb->GetInt(M::kMapchEnable, t) != 0;
  const bool dispLength = (geom && pb->GetInt(M::kDispGeomEnable, t) != 0) ||
                          (mapch && pb->GetInt(M::kDispMapchEnable, t) != 0);
  const struct {
    ParamID id;
    bool on;
  } enables[] = {{M::kGeomBlend, geom},         {M::kDispGeomEnable, geom}, {M::kMapchBlend, mapch},
                 {M::kMapchChannel, mapch},     {M::kDispMapchEnable, mapch}, {M::kDispLength, dispLength}};
  for (const auto& e : enables) {
    const ParamDef* d = pb->GetDesc()->GetParamDef(e.id);
    if (!d) continue;
    for (int id : d->controlIds)
      if (HWND control = GetDlgItem(hWnd, id)) EnableWindow(control, e.on ? TRUE : FALSE);
  }
}
