#pragma once
// The switch point rollup: the host binds the point's values to their controls; this procedure adds the lens
// (focal length) field and its nine presets, the range and field-of-view source radio buttons, and the pick button
// of the range object with its pick mode.
//
// The lens field shows the field of view as the focal length of a 36 mm wide frame: f = 18 / tan(fov / 2).
//
// User-interface thread only.

#include "host/sdk/IParamMap2.h"
#include "host/sdk/PickMode.h"

class Kvo3PerspectiveSWPoint;
class Kvo3PerspectiveSWPointDlgProc;

// Picks the range object: any node, one pick, a right click ends it; the pick button is checked while it runs.
class PickObjectMode : public PickModeCallback, public PickNodeCallback {
 public:
  explicit PickObjectMode(Kvo3PerspectiveSWPointDlgProc* proc) : dlgProc(proc) {}
  BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp* vpt, IPoint2 m, int flags) override;
  BOOL Pick(IObjParam* ip, ViewExp* vpt) override;
  BOOL RightClick(IObjParam*, ViewExp*) override { return TRUE; }
  void EnterMode(IObjParam* ip) override;
  void ExitMode(IObjParam* ip) override;
  PickNodeCallback* GetFilter() override { return this; }
  BOOL AllowMultiSelect() override { return FALSE; }
  BOOL Filter(INode*) override { return TRUE; }

  Kvo3PerspectiveSWPointDlgProc* dlgProc;
};

class Kvo3PerspectiveSWPointDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit Kvo3PerspectiveSWPointDlgProc(Kvo3PerspectiveSWPoint* point);
  ~Kvo3PerspectiveSWPointDlgProc() override;
  Kvo3PerspectiveSWPointDlgProc(const Kvo3PerspectiveSWPointDlgProc&) = delete;
  Kvo3PerspectiveSWPointDlgProc& operator=(const Kvo3PerspectiveSWPointDlgProc&) = delete;

  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override { delete this; }
  // The rollup shows another switch point.
  void SetThing(ReferenceTarget* m) override;
  using ParamMap2UserDlgProc::Update;
  void Update(TimeValue t) override;

  // The radio buttons follow the range and field-of-view sources; "Initial" disables the field of view, the lens
  // field, the presets and orthographic projection; the range value or the pick button, by the range source.
  void UpdateEnables(TimeValue t);
  // The lens field shows the focal length of the field of view at t (the longest focal length for a field of view
  // of 0), framed while the field of view has a key there.
  void UpdateFocalLength(TimeValue t);
  // The pick button names the range object, or "None".
  void UpdatePickButton();
  // A pick in the viewport: the node under the cursor becomes the range object (one undo step when it changes).
  void OnPick(ViewExp* vpt);

  Kvo3PerspectiveSWPoint* point;
  HWND hWnd = nullptr;
  ISpinnerControl* focalSpinner = nullptr;
  ICustButton* pickButton = nullptr;
  PickObjectMode* pickMode;
};

// The field of view (degrees) of a focal length (mm) on a 36 mm frame, and back. Focal lengths run from 0.1 to
// 100000 mm; a field of view of 0 has the longest.
float FovOfFocalLength(float focal);
float FocalLengthOfFov(float fovDeg);
constexpr float kFocalLengthMin = 0.1f;
constexpr float kFocalLengthMax = 100000.0f;

// The switch point whose block the open switch point rollup shows; null when none is open.
Kvo3PerspectiveSWPointDlgProc* OpenSWPointDlgProc(Kvo3PerspectiveSWPoint* point);
