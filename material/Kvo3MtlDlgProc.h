#pragma once
// Kvo3MtlDlgProc: the procedure of the toon material's "Basic Parameters" rollout. The block's map binds every
// control but the highlight's blend-mode combo, which this procedure runs; it also greys the controls whose switch
// is off and names the buttons of the two sub-materials.
//
// User-interface thread only.

#include "host/sdk/IParamMap2.h"

class Kvo3Mtl;

class Kvo3MtlDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Kvo3MtlDlgProc(Kvo3Mtl* m) : material(m) {}

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // The editor shows another toon material in the same rollouts: it takes over the zone rollout too.
  void SetThing(ReferenceTarget* m) override;
  void Update(TimeValue t) override { UpdateEnables(t); }

  // The channel spinner follows "Apply Map Channel to Normal", "Disable for Highlight" the bump switch, the
  // interval and "Apply in Motion Only" the stroke animation, "Remove Hidden Surface" "Render Strokes Only".
  void UpdateEnables(TimeValue t);
  // The combo shows `hiBlend` (at time 0).
  void UpdateBlendCombo();

  Kvo3Mtl* Material() const { return material; }

 private:
  IParamMap2* Map() const;

  Kvo3Mtl* material;
  HWND hwnd = nullptr;
};
