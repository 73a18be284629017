#pragma once
// The procedures of a brush detail's six rollouts in the brush editor window. The map binds each block's spinners
// and check boxes; these add what the blocks cannot:
//  - "Brush Editor" (basic): the tip-type combo, the tip-map button, the controls enabled by tip type, the tip
//    preview, brush presets ("korvo3_preset_line_brush.txt": the basic block);
//  - "Stroke": the stroke type, style and loop-direction radio buttons, the length and spacing controls enabled by
//    style and the type buttons by tip type, the stroke preview, stroke presets ("korvo3_preset_line_stroke.txt":
//    the stroke, distortion, both reduction and colour-range blocks and both reduction curves);
//  - "Distortion": the distortion-map button and the controls switched by Enable;
//  - the size and alpha reductions: the shared reduction-curve rollout over blocks 3 and 4 and curves 6 and 7;
//  - "Color Range": the shared colour-range rollout, showing the owner brush's colour.
// Copy and Paste use the curve clipboard under the types 1 (basic block and tip map), 2 (stroke block), 3
// (distortion block and map), 4 and 5 (a reduction block and curve; a curve alone also pastes between the
// reductions and from the stroke texture's, types 6 and 7). A paste of another type does nothing. Make Default
// writes the block (and curve) into "korvo3_brush.ini" and makes it the default of new details at once.
//
// The host (the brush editor window) makes one procedure per open rollout, rebinds it with SetThing when it shows
// another detail, and deletes it through DeleteThis. User-interface thread only.

#include <memory>

#include "core/ui/ColorModDlgProc.h"
#include "core/ui/CurveCapDlgProc.h"
#include "core/ui/PresetDlgProc.h"
#include "lineui/brush/BrushPreviewDlgProc.h"
#include "resources/resource.h"

class Kvo3BrushDetail;

// A rollout procedure that shows one brush detail, with its preview pane (when it has one).
class BrushDetailPresetDlgProc : public PresetDlgProc {
 public:
  BrushDetailPresetDlgProc(Kvo3BrushDetail* detail, BlockID block, int clipboardType, const char* defaultsSection);
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* m) override;
  // The block, and for types 1 and 3 the tip or distortion map.
  void Copy() override;
  // Only the rollout's own type, in one undo step: a clone of the block (and of the map when one was copied).
  void Paste(TimeValue t, IParamMap2* map) override;
  // The block into its section of "korvo3_brush.ini", then that section into the block's defaults.
  void MakeDefault() override;

  // The detail shown; none once it was deleted.
  Kvo3BrushDetail* Detail() const;
  HWND Window() const { return window_; }
  IParamBlock2* Block() const;
  BrushPreviewDlgProc* Preview() const { return preview_.get(); }

 protected:
  // The rollout's own messages, after the presets and the preview; nonzero when handled.
  virtual INT_PTR OwnMessage(TimeValue t, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // The reference of the map the rollout copies with its block (-1: none).
  virtual int CopiedMapRef() { return -1; }
  // Sets the map button's caption (the map's name, or "None").
  void RefreshMapButton(int buttonId, int subTexmap);
  // The map browser for sub-texture subTexmap; a choice is one undo step.
  void BrowseSubTexmap(int subTexmap);
  // The dialog's time.
  TimeValue DialogTime() const;

  // The detail by handle: a detail deleted while its rollout is open reads as none.
  AnimHandle detail_ = 0;
  BlockID block_;
  int clipboardType_;
  const char* defaultsSection_;
  HWND window_ = nullptr;
  IParamMap2* map_ = nullptr;
  std::unique_ptr<BrushPreviewDlgProc> preview_;
};

class Kvo3BrushDetailBasicDlgProc : public BrushDetailPresetDlgProc {
 public:
  explicit Kvo3BrushDetailBasicDlgProc(Kvo3BrushDetail* detail);
  void Update(TimeValue t) override;
  void SavePreset(const char* name) override;
  void LoadPreset(const char* name) override;
  // The combo shows `type` at time 0 (no row for the type 3 that the combo does not offer).
  void UpdateTypeCombo();
  // Size and spacing controls only for "Multiple"; groove, reduction and map controls for every type but "Simple".
  void UpdateEnables(TimeValue t);
  void RefreshMapButton() { BrushDetailPresetDlgProc::RefreshMapButton(IDC_BRUSHDETAIL_MAP, 0); }

 protected:
  INT_PTR OwnMessage(TimeValue t, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  int CopiedMapRef() override;
};

class Kvo3BrushDetailStrokeDlgProc : public BrushDetailPresetDlgProc {
 public:
  explicit Kvo3BrushDetailStrokeDlgProc(Kvo3BrushDetail* detail);
  void Update(TimeValue t) override;
  void SavePreset(const char* name) override;
  // One undo step; the open reduction rollouts then show the loaded curves.
  void LoadPreset(const char* name) override;
  void UpdateTypeRadios(TimeValue t);
  void UpdateStyleRadios(TimeValue t);
  void UpdateLoopDirectionRadios(TimeValue t);
  // The type buttons off for a "Simple" tip; length and spacing only for a dashed style.
  void UpdateEnables(TimeValue t);

 protected:
  INT_PTR OwnMessage(TimeValue t, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class Kvo3BrushDetailNoiseDlgProc : public BrushDetailPresetDlgProc {
 public:
  explicit Kvo3BrushDetailNoiseDlgProc(Kvo3BrushDetail* detail);
  void Update(TimeValue t) override;
  // Every control but Enable follows `noiseEnable` at t.
  void UpdateEnables(TimeValue t);
  void RefreshMapButton();

 protected:
  INT_PTR OwnMessage(TimeValue t, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  int CopiedMapRef() override;
};

class Kvo3BrushDetailDampSizeDlgProc : public CurveCapDlgProc {
 public:
  explicit Kvo3BrushDetailDampSizeDlgProc(Kvo3BrushDetail* detail);
  IniHandler* GetIniHandler() override;

 protected:
  Kvo3BrushDetailDampSizeDlgProc(Kvo3BrushDetail* detail, CurveCapConfig config);
};

class Kvo3BrushDetailDampAlphaDlgProc : public Kvo3BrushDetailDampSizeDlgProc {
 public:
  explicit Kvo3BrushDetailDampAlphaDlgProc(Kvo3BrushDetail* detail);
};

class Kvo3BrushDetailColorModDlgProc : public ColorModDlgProc {
 public:
  explicit Kvo3BrushDetailColorModDlgProc(Kvo3BrushDetail* detail);
  // The `color` of the detail's first brush (black without one).
  Color GetColor(TimeValue t) override;
  Point3 GetRange(TimeValue t) override;
  int GetMode(TimeValue t) override;
  void SetMode(int mode, TimeValue t) override;
  IParamBlock2* GetParamBlock() override;
  const char* GetIniSection() override;
  IniHandler* GetIniHandler() override;

 private:
  Kvo3BrushDetail* Detail();
};

// A new procedure for the rollout of the detail's block (0 to 5), or null for another block.
ParamMap2UserDlgProc* NewBrushDetailDlgProc(Kvo3BrushDetail* detail, BlockID block);
// The procedure of the detail's open rollout of block (map 0), or none.
ParamMap2UserDlgProc* OpenBrushDetailProc(Kvo3BrushDetail* detail, BlockID block);
