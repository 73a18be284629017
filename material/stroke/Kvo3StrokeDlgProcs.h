#pragma once
// The procedures of the stroke texture's five rollouts. The host binds the spinners, check boxes, swatch and map
// button of each block itself; these add what it cannot:
//  - coordinates extension: the origin radio buttons, which only an environment-slot generator may use, and the Z
//    reduction spinners, which only "Object Center" uses;
//  - stroke: the blend-mode combo and the stroke presets (all five blocks, both damp curves and the standard
//    coordinates, loaded as one undo step);
//  - size and alpha reduction: the shared reduction-curve rollout over the stroke's blocks 2 and 3 and curves 6 and 7,
//    with Make Default into the stroke defaults file;
//  - colour range: the shared colour-range rollout over blocks 1 and 4.
//
// The host makes one procedure per open rollout and deletes it through DeleteThis; each holds a plain pointer to
// the stroke it shows, re-targeted by SetThing. User-interface thread only.

#include "core/ui/ColorModDlgProc.h"
#include "core/ui/CurveCapDlgProc.h"
#include "core/ui/PresetDlgProc.h"
#include "host/sdk/IParamMap2.h"

class Kvo3Stroke;

// When the rollout open on block shows the stroke s, its procedure lets go of s (the stroke is losing the block,
// usually because it is being deleted while its rollouts are open).
void ReleaseStrokeRollout(IParamBlock2* block, Kvo3Stroke* s);

class Kvo3StrokeExcdDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Kvo3StrokeExcdDlgProc(Kvo3Stroke* s) : stroke(s) {}
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void SetThing(ReferenceTarget* m) override;
  void DeleteThis() override { delete this; }
  // The radio buttons show the stroke's origin and are enabled only for an environment slot; the Z reduction
  // spinners are enabled only for an environment slot with "Object Center".
  void RefreshOrigin();
  Kvo3Stroke* Stroke() const { return stroke; }

 private:
  HWND window = nullptr;
  Kvo3Stroke* stroke;
};

class Kvo3StrokeBasicDlgProc : public PresetDlgProc {
 public:
  explicit Kvo3StrokeBasicDlgProc(Kvo3Stroke* s);
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void SetThing(ReferenceTarget* m) override;
  void DeleteThis() override { delete this; }
  void SavePreset(const char* name) override;
  // One undo step; the open rollouts then show what was loaded. Keys missing from the section leave their values.
  void LoadPreset(const char* name) override;
  // The combo shows `strokeBlend`.
  void SelectBlend();
  Kvo3Stroke* Stroke() const { return stroke; }

 private:
  HWND window = nullptr;
  Kvo3Stroke* stroke;
};

class Kvo3StrokeDampSizeDlgProc : public CurveCapDlgProc {
 public:
  explicit Kvo3StrokeDampSizeDlgProc(Kvo3Stroke* s);
  IniHandler* GetIniHandler() override;

 protected:
  Kvo3StrokeDampSizeDlgProc(Kvo3Stroke* s, CurveCapConfig config);
};

class Kvo3StrokeDampAlphaDlgProc : public Kvo3StrokeDampSizeDlgProc {
 public:
  explicit Kvo3StrokeDampAlphaDlgProc(Kvo3Stroke* s);
};

class Kvo3StrokeColorModDlgProc : public ColorModDlgProc {
 public:
  explicit Kvo3StrokeColorModDlgProc(Kvo3Stroke* s);
  Color GetColor(TimeValue t) override;
  Point3 GetRange(TimeValue t) override;
  int GetMode(TimeValue t) override;
  void SetMode(int mode, TimeValue t) override;
  IParamBlock2* GetParamBlock() override;
  const char* GetIniSection() override { return "StrokeColorRange"; }
  IniHandler* GetIniHandler() override;

 private:
  IParamBlock2* Block(int id);
};
