#pragma once
// The procedures of the render elements' rollouts (the line element's dialog 143, the material element's 118). The
// host binds the check boxes, spinners and swatch to the block; these add the presets (the element's preset store:
// every parameter past the host's element layout, a load being one undo step), and for the material element the
// radio buttons that choose material ID or object ID and the controls that only one choice uses.
//
// The host makes one procedure per open rollout and deletes it with the rollout's map; each holds a plain pointer
// to the element it shows, re-targeted by SetThing. User-interface thread only.

#include "core/ui/PresetDlgProc.h"

class Kvo3LineRendElem;
class Kvo3MtlRendElem;

class Kvo3LineRendElemDlgProc : public PresetDlgProc {
 public:
  Kvo3LineRendElemDlgProc(Kvo3LineRendElem* e, MemIniHandler* store);
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* m) override;
  void SavePreset(const char* name) override;
  // One undo step; the rollout then shows what was loaded.
  void LoadPreset(const char* name) override;
  Kvo3LineRendElem* Element() const { return element; }

 private:
  HWND window = nullptr;
  Kvo3LineRendElem* element;
};

class Kvo3MtlRendElemDlgProc : public PresetDlgProc {
 public:
  Kvo3MtlRendElemDlgProc(Kvo3MtlRendElem* e, MemIniHandler* store);
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // Shows another element, with its choices.
  void SetThing(ReferenceTarget* m) override;
  void SavePreset(const char* name) override;
  // One undo step; the rollout then shows what was loaded.
  void LoadPreset(const char* name) override;
  // The radio buttons show the selection; the IDs of the chosen kind and the exclusion of the other kind are
  // enabled, the others disabled; alpha "Stroke" and "Zone Map" are enabled only while no alpha zone ID is on (a
  // zone ID carries the strokes itself).
  void UpdateEnables();
  Kvo3MtlRendElem* Element() const { return element; }

 private:
  HWND window = nullptr;
  Kvo3MtlRendElem* element;
};
