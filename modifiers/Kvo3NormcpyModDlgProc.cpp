/*
 * Keeps the normal copy rollout's controls enabled to match the edited modifier's switches.
 * DlgProc records the dialog window on WM_INITDIALOG, and the host's Update repeats the same pass.
 */
#include "modifiers/Kvo3NormcpyModDlgProc.h"

#include "modifiers/Kvo3NormcpyMod.h"

constinit LibStatic<Kvo3NormcpyModDlgProc> theKvo3NormcpyModDlgProc;

namespace {
using M = Kvo3NormcpyMod;
}  // namespace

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
  // Both are needed: the window comes from WM_INITDIALOG and the modifier from the editing code,
  // so a call made before either is set does nothing.
  if (!hWnd || !editMod) return;
  IParamBlock2* pb = editMod->GetParamBlock(M::kBasicBlock);
  IParamMap2* map = theKvo3NormcpyModDesc->GetCPParamMap(M::kBasicBlock);
  if (!pb || !map) return;
  const bool geom = pb->GetInt(M::kGeomEnable, t) != 0;
  const bool mapch = pb->GetInt(M::kMapchEnable, t) != 0;
  // Example: geometry on with its display off, map channel on with its display on: length is
  // enabled. Turning the map channel off disables it, even though its display switch stays on.
  const bool length = (geom && pb->GetInt(M::kDispGeomEnable, t) != 0) ||
                      (mapch && pb->GetInt(M::kDispMapchEnable, t) != 0);
  map->Enable(M::kGeomBlend, geom);
  map->Enable(M::kDispGeomEnable, geom);
  map->Enable(M::kMapchBlend, mapch);
  map->Enable(M::kMapchChannel, mapch);
  map->Enable(M::kDispMapchEnable, mapch);
  map->Enable(M::kDispLength, length);
}
