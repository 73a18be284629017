/*
 * Keeps the dialog window between WM_INITDIALOG and WM_DESTROY and writes the bound camera node's
 * name into a static text. A click on Select Camera posts a deferred switch of the modify panel to
 * the camera modifier.
 */
#include "modifiers/Kvo3PerspectiveObjModDlgProc.h"

#include "core/ui/DelayCallback.h"
#include "host/sdk/INode.h"
#include "host/win/Controls.h"
#include "modifiers/Kvo3PerspectiveCamMod.h"
#include "modifiers/Kvo3PerspectiveObjMod.h"
#include "resources/resource.h"

INT_PTR Kvo3PerspectiveObjModDlgProc::DlgProc(TimeValue, IParamMap2*, HWND dialog, UINT msg, WPARAM wParam,
                                              LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      hWnd = dialog;
      UpdateCameraName();
      return TRUE;
    case WM_DESTROY:
      hWnd = nullptr;
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) != IDC_PERSPOBJ_SELECT_CAMERA || HIWORD(wParam) != BN_CLICKED || !mod) return FALSE;
      // Posts nothing unless both the camera modifier and the camera node are set; the click still
      // counts as handled.
      if (Kvo3PerspectiveCamMod* camMod = mod->GetCamMod(); camMod && mod->GetCameraNode())
        PostSetCurEditObject(camMod, mod->GetCameraNode());
      return TRUE;
    default:
      return FALSE;
  }
}

void Kvo3PerspectiveObjModDlgProc::SetThing(ReferenceTarget* m) {
  // A target of another class leaves the current modifier in place, but the name is still redrawn.
  if (auto* other = dynamic_cast<Kvo3PerspectiveObjMod*>(m)) mod = other;
  UpdateCameraName();
}

void Kvo3PerspectiveObjModDlgProc::UpdateCameraName() {
  // Before WM_INITDIALOG there is no window to write to; WM_INITDIALOG calls this again.
  if (!hWnd || !mod) return;
  INode* camera = mod->GetCameraNode();
  SetDlgItemTextA(hWnd, IDC_PERSPOBJ_CAMERA_TEXT, camera && camera->GetName() ? camera->GetName() : "(none)");
}
