#pragma once
// The object modifier's rollout: the camera it follows, and "Select Camera", which brings that camera's modifier
// up in the modify panel (deferred, as one undo step).

#include "host/sdk/IParamMap2.h"

class Kvo3PerspectiveObjMod;

class Kvo3PerspectiveObjModDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Kvo3PerspectiveObjModDlgProc(Kvo3PerspectiveObjMod* m) : mod(m) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* m) override;
  // The camera node's name, or "(none)".
  void UpdateCameraName();

  Kvo3PerspectiveObjMod* mod;
  HWND hWnd = nullptr;
};
