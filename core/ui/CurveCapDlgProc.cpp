/*
 * Runs rollouts that pair a curve control with a parameter block, both reached by number through
 * the owner's references. At dialog start the frame control is subclassed with
 * CurvePlaceholderWndProc and the curve is laid into it. Update turns the curve on or off from the
 * block's first integer parameter; while the curve is inactive, the placeholder paints the
 * disabled picture and forwards the mouse. Copy and paste go through the curve clipboard: a paste
 * forms one undo step, and its curve swap calls back to relayout the open rollout. Make Default
 * saves the block and curve into the defaults file.
 */
#include "core/ui/CurveCapDlgProc.h"

#include <algorithm>
#include <utility>

#include "core/Settings.h"
#include "core/ini/IniSerializers.h"
#include "core/ui/ColorModDlgProc.h"
#include "core/ui/CurveClipboard.h"
#include "core/ui/DisabledCurvePicture.h"
#include "core/ui/Paste.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/Interface.h"
#include "host/win/Windows.h"
#include "resources/resource.h"

namespace {

// After a curve was swapped (by a paste, its undo or its redo): the open rollout of the block puts the curve now
// in place into its placeholder again.
void RelayoutAfterCurvePaste(ReferenceMaker*, ReferenceTarget*, ReferenceTarget*, Animatable* extra) {
  // The block arrives as the extra argument given by PasteCurve. When the rollout is closed there
  // is no map or no procedure of this kind, and nothing is relaid.
  auto* block = dynamic_cast<IParamBlock2*>(extra);
  IParamMap2* map = block ? block->GetMap(0) : nullptr;
  auto* proc = map ? dynamic_cast<CurveCapDlgProc*>(map->GetUserDlgProc()) : nullptr;
  if (!proc) return;
  proc->LayoutCurve();
  proc->Update(GetCOREInterfaceTime());
}

}  // namespace

CurveDisableView::~CurveDisableView() = default;

// The base view never reports a disabled curve, so the placeholder then passes every message to
// the default procedure.
bool CurveDisableView::IsCurveDisabled() { return false; }

LRESULT CurvePlaceholderWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The stored pointer is the CurveDisableView part of the procedure, converted the same way when
  // it is stored and when it is compared. This matters when that base does not sit at the object's
  // start.
  auto* view = reinterpret_cast<CurveDisableView*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
  if (!view) return 0;
  switch (msg) {
    case WM_PAINT:
      if (!view->IsCurveDisabled()) break;
      PaintDisabledCurve(hWnd);
      return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // Over the picture a drag scrolls the rollout; over the live curve the control's own window takes it.
      if (!view->IsCurveDisabled()) break;
      ForwardMouseToParent(hWnd, msg, wParam, lParam);
      return 1;
    default:
      break;
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

CurveCapDlgProc::CurveCapDlgProc(ReferenceTarget* o, CurveCapConfig config)
    : clipboardType(config.clipboardType),
      compatibleTypes(std::move(config.compatibleTypes)),
      curveRef(config.curveRef),
      blockRef(config.blockRef),
      curveSection(config.curveSection),
      blockSection(config.blockSection) {
  owner = o;
}

CurveCapDlgProc::~CurveCapDlgProc() {
  // The placeholder may outlive the procedure for a moment; it must not reach it.
  HWND frame = window && IsWindow(window) ? GetDlgItem(window, IDC_DAMP_CURVE_FRAME) : nullptr;
  // Converted to the same base as at WM_INITDIALOG, so the comparison matches the value stored
  // there.
  const auto self = reinterpret_cast<LONG_PTR>(static_cast<CurveDisableView*>(this));
  if (frame && GetWindowLongPtrA(frame, GWLP_USERDATA) == self) SetWindowLongPtrA(frame, GWLP_USERDATA, 0);
}

void CurveCapDlgProc::DeleteThis() { delete this; }

int CurveCapDlgProc::GetClipboardType() { return clipboardType; }
const std::vector<int>& CurveCapDlgProc::GetCompatibleTypes() { return compatibleTypes; }
int CurveCapDlgProc::GetCurveRef() { return curveRef; }
const char* CurveCapDlgProc::GetCurveIniSection() { return curveSection; }
int CurveCapDlgProc::GetBlockRef() { return blockRef; }
const char* CurveCapDlgProc::GetBlockIniSection() { return blockSection; }
IniHandler* CurveCapDlgProc::GetIniHandler() { return nullptr; }

ICurveCtl* CurveCapDlgProc::GetCurveCtl() {
  // Null when there is no owner or when the reference is not a curve control.
  return owner ? dynamic_cast<ICurveCtl*>(owner->GetReference(GetCurveRef())) : nullptr;
}

IParamBlock2* CurveCapDlgProc::GetBlock() {
  return owner ? dynamic_cast<IParamBlock2*>(owner->GetReference(GetBlockRef())) : nullptr;
}

bool CurveCapDlgProc::IsCurveDisabled() {
  ICurveCtl* curve = GetCurveCtl();
  return curve && !curve->IsActive();
}

bool CurveCapDlgProc::IsCurveEnabled(TimeValue t) {
  IParamBlock2* block = GetBlock();
  // Parameter 0 of the block, read as an integer, decides: any nonzero value enables the curve.
  return block && block->GetInt(0, t) != 0;
}

INT_PTR CurveCapDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (PresetDlgProc::DlgProc(t, map, hWnd, msg, wParam, lParam)) return 1;
  if (msg == WM_INITDIALOG) {
    window = hWnd;
    if (HWND frame = GetDlgItem(hWnd, IDC_DAMP_CURVE_FRAME)) {
      SetWindowLongPtrA(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<CurveDisableView*>(this)));
      SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CurvePlaceholderWndProc));
    }
    LayoutCurve();
    Update(t);
  }
  return 0;
}

void CurveCapDlgProc::Update(TimeValue t) { SetCurveActive(IsCurveEnabled(t)); }

void CurveCapDlgProc::SetCurveActive(bool on) {
  ICurveCtl* curve = GetCurveCtl();
  if (!curve) return;
  // The hold is suspended for the switch, so turning the curve on or off records no undo step.
  HoldSuspendedScope noUndo;
  curve->SetActive(on ? TRUE : FALSE);
  // The placeholder shows the picture again where the control's window was.
  if (!on && window) InvalidateRect(GetDlgItem(window, IDC_DAMP_CURVE_FRAME), nullptr, FALSE);
}

void CurveCapDlgProc::SetThing(ReferenceTarget* m) {
  // The previous object's curve is switched off before the rollout moves to the new one.
  if (owner) SetCurveActive(false);
  owner = m;
  LayoutCurve();
  Update(GetCOREInterfaceTime());
}

void CurveCapDlgProc::LayoutCurve() {
  ICurveCtl* curve = GetCurveCtl();
  HWND frame = window ? GetDlgItem(window, IDC_DAMP_CURVE_FRAME) : nullptr;
  if (!curve || !frame) return;
  curve->SetMessageSink(window);
  RECT rc;
  GetWindowRect(frame, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // The editor's graph sits below its toolbar and above its scroll bars: these margins keep the range in view.
  curve->SetZoomValues(static_cast<float>(w - 56), static_cast<float>(h - 64));
  // For a 200 x 120 frame the zoom is 144 by 56, and the scroll is -16 by -4 - 28 = -32.
  curve->SetScrollValues(-16, -4 - (h - 64) / 2);
  curve->SetCustomParentWnd(frame);
}

void CurveCapDlgProc::Copy() {
  // A rollout whose object is gone has nothing to copy, and must not empty what the user copied before.
  if (!owner) return;
  ReferenceTarget* block = owner->GetReference(GetBlockRef());
  ReferenceTarget* curve = owner->GetReference(GetCurveRef());
  CopyToCurveClipboard(GetClipboardType(), block, curve);
}

void CurveCapDlgProc::Paste(TimeValue, IParamMap2*) {
  if (!owner) return;
  const int type = GetCurveClipboardType();
  const std::vector<int>& compatible = GetCompatibleTypes();
  // A clipboard of this rollout's own type gives both block and curve. A type found only in the
  // compatible list gives the curve alone, and any other type pastes nothing.
  const bool same = type == GetClipboardType();
  if (!same && std::find(compatible.begin(), compatible.end(), type) == compatible.end()) return;
  // Block and curve are pasted inside one hold, so a single undo takes both back.
  theHold.Begin();
  if (same) PasteParamBlock(owner, GetBlockRef(), CloneClipboardItem(0));
  PasteCurve();
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
}

void CurveCapDlgProc::PasteCurve() {
  // The block goes along as the extra value, so RelayoutAfterCurvePaste can find the rollout after
  // a paste, its undo or its redo.
  PasteCurveCtl(owner, GetCurveRef(), CloneClipboardItem(1), &RelayoutAfterCurvePaste,
                owner->GetReference(GetBlockRef()));
}

void CurveCapDlgProc::MakeDefault() {
  IniHandler* handler = GetIniHandler();
  if (!handler) return;
  IParamBlock2* block = GetBlock();
  ICurveCtl* curve = GetCurveCtl();
  const char* blockIni = GetBlockIniSection();
  const char* curveIni = GetCurveIniSection();
  if (blockIni && block) SaveParamBlockToIni(handler, blockIni, block);
  // The curve is saved only when the control has a first curve.
  if (curveIni && curve && curve->GetControlCurve(0)) {
    SaveCurveToIni(handler, curveIni, curve->GetControlCurve(0), nullptr);
  }
  // New objects of the class start with the saved block values.
  if (blockIni && block) LoadParamDefaultsFromRef(handler, blockIni, block);
}
