/*
 * Runs the switch point rollup's own controls alongside the host's parameter map: a focal-length
 * spinner tied to the point's field of view, nine focal-length presets, the two pairs of source
 * radio buttons, and a pick button that starts a viewport pick mode for the range object. Each
 * click that changes a value goes through AsParamChange and so becomes one undo record, while a
 * click on the current value records nothing. The most recently built procedure is registered in
 * gOpen, which OpenSWPointDlgProc matches against a point.
 */
#include "modifiers/Kvo3PerspectiveSWPointDlgProc.h"

#include <algorithm>
#include <cmath>

#include "core/Settings.h"
#include "host/sdk/GraphicsWindow.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/win/Controls.h"
#include "host/win/Paint.h"
#include "host/win/WindowState.h"
#include "modifiers/Kvo3PerspectiveSWPoint.h"
#include "resources/resource.h"

namespace {

using P = Kvo3PerspectiveSWPoint;

// The most recently constructed procedure. A destructor clears it only while it still points at
// itself, so destroying an older procedure leaves a newer one registered.
Kvo3PerspectiveSWPointDlgProc* gOpen = nullptr;

constexpr float kHalfFrame = 18.0f;              // half the width of a 36 mm frame
constexpr float kFullAngleDegrees = 114.59155f;  // twice the degrees of a radian
// Turns degrees into half the angle in radians, matching f = 18 / tan(fov / 2).
constexpr float kHalfAngleRadians = 0.008726646f;
constexpr float kFovMax = 175.0f;  // the parameter's range
constexpr int kPresets[] = {15, 20, 24, 28, 35, 50, 85, 135, 200};

// Wraps set in one undo record named by the parameter-change string. set must make its changes
// through the point's setters while the hold is open.
template <class Set>
void AsParamChange(Set&& set) {
  theHold.Begin();
  set();
  theHold.Accept(LoadResText(IDS_PARAM_CHANGE).data());
}

}  // namespace

// Example: 50 mm gives atan(0.36) = 0.3455 rad, times 114.59 = 39.6 degrees. 0.1 mm gives about
// 179.4 degrees, which is cut to 175.
float FovOfFocalLength(float focal) {
  // The shortest focal lengths would open the view past what a field of view may be.
  return std::min(std::atan(kHalfFrame / focal) * kFullAngleDegrees, kFovMax);
}

float FocalLengthOfFov(float fovDeg) {
  const float t = std::tan(fovDeg * kHalfAngleRadians);
  // A field of view of 0, a negative tangent (past 180 degrees) or NaN all fail this test and give
  // the longest focal length. Near 180 degrees the quotient falls below 0.1 and is clamped up.
  if (!(t > 0.0f)) return kFocalLengthMax;
  return std::clamp(kHalfFrame / t, kFocalLengthMin, kFocalLengthMax);
}

Kvo3PerspectiveSWPointDlgProc* OpenSWPointDlgProc(Kvo3PerspectiveSWPoint* point) {
  // Null when no rollup is registered, or when the registered one shows another point.
  return gOpen && gOpen->point == point ? gOpen : nullptr;
}

// ---- pick mode ----

BOOL PickObjectMode::HitTest(IObjParam* ip, HWND hWnd, ViewExp*, IPoint2 m, int) {
  return ip && ip->PickNode(hWnd, m, this) ? TRUE : FALSE;
}

BOOL PickObjectMode::Pick(IObjParam*, ViewExp* vpt) {
  // Returning TRUE ends the pick mode after this single pick.
  if (dlgProc) dlgProc->OnPick(vpt);
  return TRUE;
}

void PickObjectMode::EnterMode(IObjParam*) {
  // Keeps the pick button checked for as long as the pick mode runs.
  if (dlgProc && dlgProc->pickButton) dlgProc->pickButton->SetCheck(TRUE);
}

void PickObjectMode::ExitMode(IObjParam*) {
  if (dlgProc && dlgProc->pickButton) dlgProc->pickButton->SetCheck(FALSE);
}

// ---- the rollup ----

Kvo3PerspectiveSWPointDlgProc::Kvo3PerspectiveSWPointDlgProc(P* p) : point(p), pickMode(new PickObjectMode(this)) {
  gOpen = this;
}

Kvo3PerspectiveSWPointDlgProc::~Kvo3PerspectiveSWPointDlgProc() {
  Interface* ip = GetCOREInterface();
  // Keeps the host from holding on to the pick mode that is deleted below.
  if (ip && ip->GetCurPickMode() == pickMode) ip->ClearPickMode();
  // WM_DESTROY normally releases these and nulls them, so this only catches controls that are
  // still held.
  if (focalSpinner) ReleaseISpinner(focalSpinner);
  if (pickButton) ReleaseICustButton(pickButton);
  delete pickMode;
  if (gOpen == this) gOpen = nullptr;
}

INT_PTR Kvo3PerspectiveSWPointDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND dialog, UINT msg, WPARAM wParam,
                                               LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      // UpdateEnables needs hWnd, so it must be set before the three updates bring the new
      // controls in line with the point at t.
      hWnd = dialog;
      // The spinner runs from 0.1 to 100000 mm in steps of 1. UpdateFocalLength replaces the 18
      // shown at once.
      focalSpinner = SetupFloatSpinner(dialog, IDC_SWPOINT_LENS_SPIN, IDC_SWPOINT_LENS_EDIT, kFocalLengthMin,
                                       kFocalLengthMax, 18.0f, 1.0f);
      pickButton = GetICustButton(GetDlgItem(dialog, IDC_SWPOINT_PICK));
      if (pickButton) pickButton->SetType(CBT_CHECK);
      UpdateEnables(t);
      UpdateFocalLength(t);
      UpdatePickButton();
      return TRUE;
    case WM_DESTROY: {
      Interface* ip = GetCOREInterface();
      if (ip && ip->GetCurPickMode() == pickMode) ip->ClearPickMode();
      if (focalSpinner) ReleaseISpinner(focalSpinner);
      if (pickButton) ReleaseICustButton(pickButton);
      // Nulled so the destructor does not release them a second time and the updates skip the
      // closed dialog.
      focalSpinner = nullptr;
      pickButton = nullptr;
      hWnd = nullptr;
      return FALSE;
    }
    case CC_SPINNER_CHANGE:
      if (LOWORD(wParam) != IDC_SWPOINT_LENS_SPIN || !focalSpinner || !point) return FALSE;
      // Part of whatever step the spinner is in; it opens none of its own.
      point->SetFov(t, FovOfFocalLength(focalSpinner->GetFVal()));
      return TRUE;
    case WM_COMMAND:
      break;
    default:
      return FALSE;
  }
  // Past this point, only button clicks are handled.
  if (!point || HIWORD(wParam) != BN_CLICKED) return FALSE;
  const int id = LOWORD(wParam);
  // Preset ids are contiguous, one per entry of kPresets. Example: 35 mm gives atan(18/35) *
  // 114.59 = 50.7 degrees, which needs no clamp.
  if (id >= IDC_SWPOINT_PRESET_FIRST && id <= IDC_SWPOINT_PRESET_LAST) {
    const float fov = std::atan(kHalfFrame / static_cast<float>(kPresets[id - IDC_SWPOINT_PRESET_FIRST])) *
                      kFullAngleDegrees;
    // Comparing first keeps a click on the current value from leaving an empty undo record.
    if (fov != point->GetFov(t)) AsParamChange([&] { point->SetFov(t, fov); });
    return TRUE;
  }
  switch (id) {
    case IDC_SWPOINT_RANGE_SPECIFIC:
    case IDC_SWPOINT_RANGE_OBJECT: {
      const int type = id == IDC_SWPOINT_RANGE_SPECIFIC ? P::kRangeByValue : P::kRangeByObject;
      if (type != point->GetRangeType(t)) AsParamChange([&] { point->SetRangeType(t, type); });
      return TRUE;
    }
    case IDC_SWPOINT_FOV_SPECIFIC:
    case IDC_SWPOINT_FOV_INITIAL: {
      // 0 gives the point a field of view of its own; 1 uses the initial one.
      const int init = id == IDC_SWPOINT_FOV_SPECIFIC ? 0 : 1;
      if (init != point->GetFovInit(t)) AsParamChange([&] { point->SetFovInit(t, init); });
      return TRUE;
    }
    case IDC_SWPOINT_PICK:
      // The pick itself happens later, in OnPick; nothing changes here.
      if (Interface* ip = GetCOREInterface()) ip->SetPickMode(pickMode);
      return TRUE;
    default:
      return FALSE;
  }
}

void Kvo3PerspectiveSWPointDlgProc::SetThing(ReferenceTarget* m) {
  // Anything that is not a switch point is ignored and the rollup keeps its point.
  // OpenSWPointDlgProc follows the change because it reads point.
  auto* other = dynamic_cast<P*>(m);
  if (!other) return;
  point = other;
  // SetThing is given no time, so the host's current time is used.
  const TimeValue t = GetCOREInterfaceTime();
  UpdateEnables(t);
  UpdateFocalLength(t);
  UpdatePickButton();
}

void Kvo3PerspectiveSWPointDlgProc::Update(TimeValue t) {
  UpdateEnables(t);
  UpdateFocalLength(t);
}

void Kvo3PerspectiveSWPointDlgProc::UpdateEnables(TimeValue t) {
  if (!point || !hWnd) return;
  IParamBlock2* pb = point->GetParamBlock(P::kBasicBlock);
  IParamMap2* map = pb ? pb->GetMap() : nullptr;
  // Without the block's map, the controls it binds are not there to enable.
  if (!map) return;
  const bool byValue = point->GetRangeType(t) == P::kRangeByValue;
  const bool initial = point->GetFovInit(t) != 0;
  CheckRadioButton(hWnd, IDC_SWPOINT_RANGE_SPECIFIC, IDC_SWPOINT_RANGE_OBJECT,
                   byValue ? IDC_SWPOINT_RANGE_SPECIFIC : IDC_SWPOINT_RANGE_OBJECT);
  CheckRadioButton(hWnd, IDC_SWPOINT_FOV_SPECIFIC, IDC_SWPOINT_FOV_INITIAL,
                   initial ? IDC_SWPOINT_FOV_INITIAL : IDC_SWPOINT_FOV_SPECIFIC);
  map->Enable(P::kFov, !initial);
  map->Enable(P::kOrtho, !initial);
  if (focalSpinner) focalSpinner->Enable(!initial);
  EnableWindow(GetDlgItem(hWnd, IDC_SWPOINT_LENS_EDIT), !initial);
  for (int id = IDC_SWPOINT_PRESET_FIRST; id <= IDC_SWPOINT_PRESET_LAST; ++id)
    EnableWindow(GetDlgItem(hWnd, id), !initial);
  map->Enable(P::kRangeValue, byValue);
  EnableWindow(GetDlgItem(hWnd, IDC_SWPOINT_PICK), !byValue);
}

void Kvo3PerspectiveSWPointDlgProc::UpdateFocalLength(TimeValue t) {
  if (!point || !focalSpinner) return;
  focalSpinner->SetValue(FocalLengthOfFov(point->GetFov(t)), FALSE);
  focalSpinner->SetKeyBrackets(point->FovHasKey(t));
}

void Kvo3PerspectiveSWPointDlgProc::UpdatePickButton() {
  if (!point || !pickButton) return;
  // The range object is read at time 0, the same time OnPick sets it at.
  INode* node = point->GetRangeObject(0);
  pickButton->SetText(node && node->GetName() ? node->GetName() : "None");
}

void Kvo3PerspectiveSWPointDlgProc::OnPick(ViewExp* vpt) {
  INode* node = vpt ? vpt->GetClosestHit() : nullptr;
  if (!node || !point) return;
  // The comparison keeps a repeated pick of the same node from recording an empty undo step.
  if (node != point->GetRangeObject(0)) AsParamChange([&] { point->SetRangeObject(0, node); });
}
