#pragma once
// Kvo3MtlExDlgProc: the "Advanced Settings" rollout of Kvo3MtlEx. The block's map binds every parameter control;
// this procedure adds what a map cannot do: the two blend-mode combo boxes, the highlight-shape editor in the
// frame of the "Highlight Design" group, and named highlight shapes kept in "korvo3_preset_hidesign.txt". A preset
// holds the outline only: loading one leaves the amount, the rotation and every other parameter as they are.
//
// User-interface thread only.

#include "core/LibStatic.h"
#include "core/ini/MemIniHandler.h"
#include "core/ui/PresetDlgProc.h"

class Kvo3MtlEx;

class Kvo3MtlExDlgProc : public PresetDlgProc {
 public:
  explicit Kvo3MtlExDlgProc(Kvo3MtlEx* m);

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // Another material in the open rollout: the editor of the previous one's outline closes and one for the new
  // outline opens.
  void SetThing(ReferenceTarget* m) override;
  void LoadPreset(const char* name) override;
  void SavePreset(const char* name) override;

  // The combos show the blend modes the block holds at time 0.
  void SyncBlendCombos();

 private:
  void OpenEditor();
  void OnBlendCombo(int id);

  HWND hwnd = nullptr;
  Kvo3MtlEx* material;
};

// The highlight-shape presets, read from their file when the library loads and shared by every open rollout.
extern constinit LibStatic<MemIniHandler> theHiDesignPresetStore;
void ConstructHiDesignPresetStore();
