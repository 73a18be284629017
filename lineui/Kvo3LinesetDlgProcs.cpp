/*
 * Dialog procedures for a line set's rollouts. The "Line" rollout's visible/hidden tab picks the
 * shown side, and the rollout saves and loads settings files. It also hosts two child maps placed
 * over frames in its dialog: one for the side's edge block and one that the brush builds. The
 * "Reduction" rollout hosts a child map for the side's reduction block, whose procedure copies,
 * pastes and opens the size and alpha curves. The edge procedure serves the brush buttons of edge
 * kinds 1 to 6 and keeps its radios in step with the block. Edits made by the procedures go
 * through `theHold`, so each edit is one undo step.
 */
#include "lineui/Kvo3LinesetDlgProcs.h"

#include <cstdio>
#include <string>

#include "core/Settings.h"
#include "core/ui/ColorModDlgProc.h"
#include "core/ui/CurveClipboard.h"
#include "core/ui/Paste.h"
#include "core/util/ReferenceHolder.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/Hold.h"
#include "host/sdk/ICurveCtl.h"
#include "host/win/CommDlg.h"
#include "host/win/Windows.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3Lineset.h"
#include "resources/resource.h"

namespace {

using L = Kvo3Lineset;

// The brush buttons of the edge kinds 1 to 6 (outline, object, intersection, smoothing, material ID, normal).
constexpr int kBrushButtons[7] = {0, 1079, 1074, 1078, 1077, 1076, 1075};

// Instance handle whose dialog resources the edge and reduction child maps are built from.
HINSTANCE Module() {
  return theKvo3LinesetDesc->HInstance();
}

// `EnableWindow` is called only when the state must change, so repeated updates do not touch
// controls that are already right. A missing control is skipped.
void EnableControl(HWND dialog, int id, bool on) {
  HWND control = GetDlgItem(dialog, id);
  if (control && (IsWindowEnabled(control) != FALSE) != on) EnableWindow(control, on ? TRUE : FALSE);
}

// Moves a child dialog by offset without changing its size or repainting.
void Place(HWND child, POINT offset) {
  if (child) SetWindowPos(child, nullptr, offset.x, offset.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
}

// The shown side 0 picks the visible block and side 1 the hidden block. With no line set the
// result is null.
IParamBlock2* SideBlock(Kvo3Lineset* lineset, BlockID visible, BlockID hidden) {
  return lineset ? lineset->GetParamBlock(ShownLinesetSide() == 0 ? visible : hidden) : nullptr;
}

// Both reduction kinds in the block: enable, start, end, by object, object (ids base .. base + 4).
constexpr ParamID kSizeBase = L::kZScaleEnable;
// Both kinds use the same five-id layout, so `base + k` addresses setting k of either kind.
constexpr ParamID kAlphaBase = L::kZAlphaEnable;

// Control ids of one reduction kind: the two start controls, the two end controls, the "refer" and
// node controls, and the curve button.
struct DampControls {
  ParamID base;
  int start[2], end[2], refer, node, curve;
};
// Indexed by kind as `KindOf` returns it: 0 is size, 1 is alpha.
constexpr DampControls kDampControls[2] = {
    {kSizeBase, {1071, 1072}, {1073, 1074}, 1149, 1150, IDC_DAMP_SIZE_CURVE},
    {kAlphaBase, {1080, 1081}, {1082, 1083}, 1151, 1152, IDC_DAMP_ALPHA_CURVE},
};

// One setting of a reduction kind at position k (0 enable, 1 start, 2 end, 3 by object, 4 object).
void CopyDampSetting(IParamBlock2* from, ParamID fromId, IParamBlock2* to, ParamID toId, int k) {
  // Positions 1 and 2 are floats, 4 is a node, and 0 and 3 are ints. Values are read and written
  // at time 0.
  if (k == 1 || k == 2)
    to->SetValue(toId, 0, from->GetFloat(fromId, 0));
  else if (k == 4)
    to->SetValue(toId, 0, from->GetINode(fromId, 0));
  else
    to->SetValue(toId, 0, from->GetInt(fromId, 0));
}

// Only the alpha clipboard type maps to 1. Size, and any other type, map to 0.
int KindOf(int type) {
  return type == kClipboardLinesetDepthAlpha ? 1 : 0;
}

// The side's curve of the kind: size, then alpha, per side.
int CurveSlot(int kind) {
  // For example, the hidden side (1) with alpha (1) gives slot 2·1+1 = 3.
  return 2 * ShownLinesetSide() + kind;
}

}  // namespace

// ---- "Line" ----

Kvo3LinesetBasicDlgProc::~Kvo3LinesetBasicDlgProc() {
  // The child maps are destroyed here as well, in case the rollout's window was never destroyed.
  DestroyChildMaps();
}

void Kvo3LinesetBasicDlgProc::DestroyChildMaps() {
  // The fields are cleared before either map is destroyed, so code reached during the destruction
  // finds no map to destroy again.
  IParamMap2* maps[2] = {brushMap_, edgeMap_};
  brushMap_ = edgeMap_ = nullptr;
  for (IParamMap2* m : maps) {
    if (m) DestroyParamMap2(m);
  }
}

INT_PTR Kvo3LinesetBasicDlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam,
                                         LPARAM lParam) {
  switch (msg) {
    // The tabs are inserted visible first, then hidden, so a tab's index equals its side number.
    case WM_INITDIALOG: {
      hWnd_ = hWnd;
      HWND tab = GetDlgItem(hWnd, IDC_LINESET_SIDE_TAB);
      for (int side = 0; side < 2; ++side) {
        std::string text = LoadResString(side == 0 ? IDS_LINESET_TAB_VISIBLE : IDS_LINESET_TAB_HIDDEN);
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        TabCtrl_InsertItem(tab, side, &item);
      }
      ShowTab(ShownLinesetSide());
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Only a selection change of the side tab is handled. Other notifications fall through to
      // default handling.
      if (!header || header->idFrom != IDC_LINESET_SIDE_TAB || header->code != TCN_SELCHANGE) return FALSE;
      if (lineset_) lineset_->SelectSide(TabCtrl_GetCurSel(GetDlgItem(hWnd, IDC_LINESET_SIDE_TAB)));
      return TRUE;
    }
    case WM_COMMAND:
      // Only clicks of the two file buttons are handled: 1045 saves and 1151 loads.
      if (HIWORD(wParam) != BN_CLICKED || (LOWORD(wParam) != 1151 && LOWORD(wParam) != 1045)) return FALSE;
      LineSettingsFile(LOWORD(wParam) == 1045);
      return TRUE;
    case WM_DESTROY:
      // The child maps go away with the rollout window. Returning FALSE leaves the rest of the
      // message to default handling.
      DestroyChildMaps();
      hWnd_ = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

void Kvo3LinesetBasicDlgProc::SetThing(ReferenceTarget* m) {
  // A target that is not a line set leaves `lineset_` null, which turns the file and map methods
  // into no-ops.
  lineset_ = dynamic_cast<Kvo3Lineset*>(m);
}

void Kvo3LinesetBasicDlgProc::ShowTab(int side) {
  HWND tab = hWnd_ ? GetDlgItem(hWnd_, IDC_LINESET_SIDE_TAB) : nullptr;
  // The selection is set only when it differs, so the tab does not notify a change for a side
  // already shown.
  if (tab && TabCtrl_GetCurSel(tab) != side) TabCtrl_SetCurSel(tab, side);
}

// Screen-space vertical distance from the rollout's top to the frame's top, with x = 0. For
// example, rollout top 300 and frame top 420 give (0, 120), where the child map is placed.
POINT Kvo3LinesetBasicDlgProc::FrameOffset(int frameId) const {
  RECT frame{}, rollout{};
  GetWindowRect(GetDlgItem(hWnd_, frameId), &frame);
  GetWindowRect(hWnd_, &rollout);
  return POINT{0, frame.top - rollout.top};
}

void Kvo3LinesetBasicDlgProc::SetEdgeMap(int side, IParamBlock2* block, IParamMap2* parent) {
  if (side < 0 || side > 1 || !hWnd_) return;
  // A map that already shows this block is kept as it is.
  if (edgeMap_ && edgeMap_->GetParamBlock() == block) return;
  if (edgeMap_) {
    IParamMap2* old = edgeMap_;
    // The field is cleared before the map is destroyed, as in `DestroyChildMaps`.
    edgeMap_ = nullptr;
    DestroyParamMap2(old);
  }
  // A null block or parent leaves the rollout without an edge map.
  if (!block || !parent) return;
  auto* proc = new Kvo3LinesetEdgeDlgProc(lineset_, side, FrameOffset(IDC_LINESET_EDGE_FRAME));
  edgeMap_ = CreateChildRParamMap2(block, ip_, Module(), parent, IDD_LINESET_EDGE, "", proc);
  // If the map can't be created, the procedure is deleted here.
  if (!edgeMap_) {
    delete proc;
    return;
  }
  ShowWindow(edgeMap_->GetHWnd(), SW_SHOW);
}

void Kvo3LinesetBasicDlgProc::SetBrushMap(Kvo3Brush* brush, IParamMap2* parent) {
  if (!hWnd_) return;
  IParamBlock2* block = brush ? brush->GetParamBlock(0) : nullptr;
  // The map is kept when it already shows the brush's block for this line set. A brush shared by
  // several line sets gets a new map once another line set owns the rollout.
  if (brushMap_ && brushMap_->GetParamBlock() == block && brush->GetLinesetDlgOwner(brushMap_) == lineset_) return;
  if (brushMap_) {
    IParamMap2* old = brushMap_;
    brushMap_ = nullptr;
    DestroyParamMap2(old);
  }
  if (!block || !parent) return;
  const POINT offset = FrameOffset(IDC_LINESET_BRUSH_FRAME);
  // The brush builds the map itself, at the brush frame's offset.
  brushMap_ = brush->CreateLinesetChildMap(parent, lineset_, IPoint2(offset.x, offset.y));
  if (brushMap_) ShowWindow(brushMap_->GetHWnd(), SW_SHOW);
}

// Puts another brush into the existing brush map without rebuilding it. Nothing happens without a
// map or a brush.
void Kvo3LinesetBasicDlgProc::SwapBrushInMap(Kvo3Brush* brush) {
  if (!brushMap_ || !brush) return;
  brushMap_->SetParamBlock(brush->GetParamBlock(0));
  brushMap_->SetThing(brush);
}

void Kvo3LinesetBasicDlgProc::LineSettingsFile(bool save) {
  IParamBlock2* basic = lineset_ ? lineset_->GetParamBlock(L::kBasicBlock) : nullptr;
  if (!basic) return;
  // The filter's "|" stand for the NULs the dialog expects between its parts.
  std::string filter = LoadResString(IDS_LINESET_FILE_FILTER);
  // For example, "A|*.kv3|" becomes "A\0*.kv3\0". The pushed NUL together with the string's
  // terminator then ends the list with the double NUL.
  for (char& c : filter) c = c == '|' ? '\0' : c;
  filter.push_back('\0');
  char file[260] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hWnd_;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  // `nMaxFile` counts characters, and the buffer holds chars, so its byte size is its length.
  ofn.nMaxFile = sizeof file;
  ofn.lpstrDefExt = "kv3";
  std::string title = LoadResString(save ? IDS_LINESET_SAVE_CAPTION : IDS_LINESET_OPEN_CAPTION);
  ofn.lpstrTitle = title.c_str();
  // Saving asks before overwriting a file; opening accepts only an existing file.
  ofn.Flags = save ? OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY : OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  // A cancelled dialog leaves the line set unchanged.
  if (!(save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn))) return;
  // The parameter's accessor reads or writes the file.
  basic->SetValue(save ? L::kSave : L::kLoad, 0, file);
}

// ---- "Reduction" ----

Kvo3LinesetDamprollDlgProc::~Kvo3LinesetDamprollDlgProc() {
  DestroyDampMap();
}

void Kvo3LinesetDamprollDlgProc::DestroyDampMap() {
  if (!dampMap_) return;
  IParamMap2* old = dampMap_;
  // The field is cleared before the map is destroyed, so a call reached during the destruction
  // finds nothing to destroy.
  dampMap_ = nullptr;
  DestroyParamMap2(old);
}

INT_PTR Kvo3LinesetDamprollDlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) {
    hWnd_ = hWnd;
    return TRUE;
  }
  if (msg == WM_DESTROY) {
    DestroyDampMap();
    hWnd_ = nullptr;
  }
  return FALSE;
}

void Kvo3LinesetDamprollDlgProc::SetThing(ReferenceTarget* m) {
  lineset_ = dynamic_cast<Kvo3Lineset*>(m);
}

void Kvo3LinesetDamprollDlgProc::SetDampMap(IParamBlock2* block, IParamMap2* parent) {
  // Nothing happens while the rollout has no window, and a map already showing the block is kept.
  if (!hWnd_ || (dampMap_ && dampMap_->GetParamBlock() == block)) return;
  // A block of the same side (another line set's, or one pasted over this one's while its own rollout runs) is
  // shown in the map that is there.
  IParamBlock2* shown = dampMap_ ? dampMap_->GetParamBlock() : nullptr;
  if (shown && block && shown->GetDesc() == block->GetDesc()) {
    dampMap_->SetParamBlock(block);
    dampMap_->SetThing(lineset_);
    return;
  }
  // A block with another descriptor, such as the other side's, needs a new map.
  DestroyDampMap();
  if (!block || !parent) return;
  auto* proc = new Kvo3LinesetDampDlgProc(lineset_);
  dampMap_ = CreateChildRParamMap2(block, ip_, Module(), parent, IDD_LINESET_DAMP, "", proc);
  // If the map can't be created, the procedure is deleted here.
  if (!dampMap_) {
    delete proc;
    return;
  }
  ShowWindow(dampMap_->GetHWnd(), SW_SHOW);
}

// ---- edge settings of a side ----

Kvo3LinesetEdgeDlgProc::Kvo3LinesetEdgeDlgProc(Kvo3Lineset* lineset, int side, POINT offset)
    : lineset_(lineset), side_(side), offset_(offset) {
  // Registered for the procedure's lifetime; the destructor unregisters the same callback.
  if (Interface* ip = GetCOREInterface()) ip->RegisterTimeChangeCallback(&timeChange_);
}

Kvo3LinesetEdgeDlgProc::~Kvo3LinesetEdgeDlgProc() {
  if (Interface* ip = GetCOREInterface()) ip->UnRegisterTimeChangeCallback(&timeChange_);
}

IParamBlock2* Kvo3LinesetEdgeDlgProc::EdgeBlock() const {
  // Side 0 reads the visible edge block, and any other side the invisible one.
  return lineset_ ? lineset_->GetParamBlock(side_ == 0 ? L::kEdgeVisibleBlock : L::kEdgeInvisibleBlock) : nullptr;
}

INT_PTR Kvo3LinesetEdgeDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam,
                                        LPARAM lParam) {
  // `hWnd_` is set before `HandleMessage` runs, because `GetButton` returns null while `hWnd_` is
  // unset.
  if (msg == WM_INITDIALOG) hWnd_ = hWnd;
  // A message that `HandleMessage` reports as handled goes no further.
  if (HandleMessage(hWnd, msg, wParam, lParam)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      Place(hWnd, offset_);
      UpdateControls(t);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (HIWORD(wParam) != BN_CLICKED || (id != IDC_EDGE_WIREFRAME && id != IDC_EDGE_NORMAL_ANGLE)) return FALSE;
      IParamBlock2* edge = EdgeBlock();
      // Wireframe stores 1 and normal angle stores 0. Clicking the option already stored makes no
      // undo step.
      const int wire = id == IDC_EDGE_WIREFRAME ? 1 : 0;
      if (edge && edge->GetInt(L::kEdgeNormalWire, t) != wire) {
        theHold.Begin();
        edge->SetValue(L::kEdgeNormalWire, t, wire);
        theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
      }
      return TRUE;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // The rollup scrolls when the user drags over the child map as over any rollout.
      ForwardMouseToParent(hWnd, msg, wParam, lParam);
      // Returning FALSE keeps the dialog's own handling of the mouse message.
      return FALSE;
    case WM_DESTROY:
      hWnd_ = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

void Kvo3LinesetEdgeDlgProc::UpdateControls(TimeValue t) {
  IParamBlock2* edge = EdgeBlock();
  if (!hWnd_ || !edge) return;
  const bool wire = edge->GetInt(L::kEdgeNormalWire, t) != 0;
  // The two buttons act as a radio pair: wire checks wireframe and unchecks normal angle, and no
  // wire does the reverse. Each is changed only when it is wrong.
  if ((IsDlgButtonChecked(hWnd_, IDC_EDGE_WIREFRAME) == BST_CHECKED) != wire)
    CheckDlgButton(hWnd_, IDC_EDGE_WIREFRAME, wire ? BST_CHECKED : BST_UNCHECKED);
  if ((IsDlgButtonChecked(hWnd_, IDC_EDGE_NORMAL_ANGLE) == BST_CHECKED) == wire)
    CheckDlgButton(hWnd_, IDC_EDGE_NORMAL_ANGLE, wire ? BST_UNCHECKED : BST_CHECKED);
  Kvo3Brush* brush = nullptr;
  // A brush is looked up only when normal edges are on. It comes from edge kind 6 when respective
  // normal is enabled, otherwise from kind 0.
  if (edge->GetInt(L::kEdgeNormal, t))
    brush = lineset_->GetBrush(side_, edge->GetInt(L::kRespectiveNormalEnable, t) ? 6 : 0);
  // With no brush, both radios and the four other controls are disabled. The four are enabled only
  // with a brush and wireframe off.
  EnableControl(hWnd_, IDC_EDGE_WIREFRAME, brush != nullptr);
  EnableControl(hWnd_, IDC_EDGE_NORMAL_ANGLE, brush != nullptr);
  for (int id : {1056, 1057, 1054, 1055}) EnableControl(hWnd_, id, brush && !wire);
}

HWND Kvo3LinesetEdgeDlgProc::GetButton(int i) {
  // Only indices 1 to 6 have buttons; other indices give null.
  return hWnd_ && i >= 1 && i < 7 ? GetDlgItem(hWnd_, kBrushButtons[i]) : nullptr;
}

ReferenceTarget* Kvo3LinesetEdgeDlgProc::GetOwner() {
  return lineset_;
}

ReferenceTarget* Kvo3LinesetEdgeDlgProc::GetButtonObject(int i) {
  // Indices above 10, or a negative slot from `BrushSlotIndex`, give no reference.
  const int ref = i <= 10 ? L::BrushSlotIndex(side_, i) : -1;
  return lineset_ && ref >= 0 ? lineset_->GetReference(ref) : nullptr;
}

void Kvo3LinesetEdgeDlgProc::SetButtonObject(int i, ReferenceTarget* object) {
  const int ref = i <= 10 ? L::BrushSlotIndex(side_, i) : -1;
  if (lineset_ && ref >= 0) lineset_->ReplaceReference(ref, object);
}

const char* Kvo3LinesetEdgeDlgProc::GetButtonName(int i) {
  auto* brush = dynamic_cast<Kvo3Brush*>(GetButtonObject(i));
  // `name_` holds the text so that the returned pointer stays valid after return, until the next
  // call.
  name_ = brush ? brush->GetName().data() : "None";
  return name_.c_str();
}

Class_ID Kvo3LinesetEdgeDlgProc::GetAcceptedClassID() {
  return kKvo3BrushIdentity.classId;
}

SClass_ID Kvo3LinesetEdgeDlgProc::GetAcceptedSuperClassID() {
  return kKvo3BrushIdentity.superClassId;
}

// ---- reduction of a side ----

Kvo3LinesetDampDlgProc::~Kvo3LinesetDampDlgProc() = default;

void Kvo3LinesetDampDlgProc::SetThing(ReferenceTarget* m) {
  // A target that is not a line set is ignored, and the previous line set is kept.
  if (auto* lineset = dynamic_cast<Kvo3Lineset*>(m)) lineset_ = lineset;
}

INT_PTR Kvo3LinesetDampDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      hWnd_ = hWnd;
      UpdateEnables(t);
      return TRUE;
    case WM_DESTROY:
      hWnd_ = nullptr;
      return FALSE;
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      switch (LOWORD(wParam)) {
        case IDC_DAMP_SIZE_COPY:
          CopyReduction(kClipboardLinesetDepthSize);
          return TRUE;
        case IDC_DAMP_ALPHA_COPY:
          CopyReduction(kClipboardLinesetDepthAlpha);
          return TRUE;
        case IDC_DAMP_SIZE_PASTE:
          PasteReduction(kClipboardLinesetDepthSize);
          return TRUE;
        case IDC_DAMP_ALPHA_PASTE:
          PasteReduction(kClipboardLinesetDepthAlpha);
          return TRUE;
        case IDC_DAMP_SIZE_CURVE:
          OpenCurve(kClipboardLinesetDepthSize);
          return TRUE;
        case IDC_DAMP_ALPHA_CURVE:
          OpenCurve(kClipboardLinesetDepthAlpha);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

void Kvo3LinesetDampDlgProc::UpdateEnables(TimeValue t) {
  IParamBlock2* damp = SideBlock(lineset_, L::kDampVisibleBlock, L::kDampInvisibleBlock);
  if (!hWnd_ || !damp) return;
  // A kind's enable setting (at `base`) gates its start, end, "refer" and curve controls. The node
  // control also needs "by object" (`base + 3`).
  for (const DampControls& c : kDampControls) {
    const bool on = damp->GetInt(c.base, t) != 0;
    for (int id : {c.start[0], c.start[1], c.end[0], c.end[1], c.refer, c.curve}) EnableControl(hWnd_, id, on);
    EnableControl(hWnd_, c.node, on && damp->GetInt(static_cast<ParamID>(c.base + 3), t) != 0);
  }
}

void Kvo3LinesetDampDlgProc::CopyReduction(int type) {
  if (!lineset_) return;
  IParamBlock2* damp = SideBlock(lineset_, L::kDampVisibleBlock, L::kDampInvisibleBlock);
  // Copies the shown side's block with that kind's curve. For example, alpha on the hidden side
  // takes curve slot 3.
  CopyToCurveClipboard(type, damp, lineset_->GetCurveCtl(CurveSlot(KindOf(type))));
}

void Kvo3LinesetDampDlgProc::PasteReduction(int target) {
  const int type = GetCurveClipboardType();
  // Only a size or alpha reduction on the clipboard can be pasted, onto either kind.
  if (!lineset_ || (type != kClipboardLinesetDepthSize && type != kClipboardLinesetDepthAlpha)) return;
  const int side = ShownLinesetSide();
  const int blockRef = side == 0 ? L::kDampVisibleBlock : L::kDampInvisibleBlock;
  auto* sideBlock = dynamic_cast<IParamBlock2*>(lineset_->GetReference(blockRef));
  // The copied block is only read: the holder lets it go when the paste is done.
  ReferenceHolder copyHolder;
  ReferenceTarget* copy = CloneClipboardItem(0);
  {
    HoldSuspendedScope noUndo;
    // Undo is suspended while the holder takes the copy, so taking it adds nothing to the undo
    // step that follows.
    copyHolder.SetSingle(copy);
  }
  auto* copied = dynamic_cast<IParamBlock2*>(copy);
  // Returning here lets the holder release the copy.
  if (!sideBlock || !copied) return;
  IParamBlock2* pasted = nullptr;
  {
    HoldSuspendedScope noUndo;
    DefaultRemapDir remap;
    // The side's block is cloned and the clone is edited, so the live block changes only inside
    // the undo step below.
    pasted = dynamic_cast<IParamBlock2*>(remap.CloneRef(sideBlock));
    if (pasted) {
      // The copied kind's five settings become the target kind's, position by position; the other kind stays.
      const ParamID from = KindOf(type) == 0 ? kSizeBase : kAlphaBase;
      // For example, copying size and pasting onto alpha writes `kSizeBase + k` into `kAlphaBase +
      // k` for k = 0 to 4.
      const ParamID to = KindOf(target) == 0 ? kSizeBase : kAlphaBase;
      for (ParamID k = 0; k < 5; ++k)
        CopyDampSetting(copied, static_cast<ParamID>(from + k), pasted, static_cast<ParamID>(to + k), k);
    }
  }
  if (!pasted) return;
  ReferenceTarget* curve = CloneClipboardItem(1);
  // The block and the curve are pasted as one undo step.
  theHold.Begin();
  PasteParamBlock(lineset_, blockRef, pasted);
  // A clipboard without a curve leaves the side's curve as it is: a line set always needs one to draw with.
  if (curve) PasteCurveCtl(lineset_, L::kCurveRef + 2 * side + KindOf(target), curve, nullptr, nullptr);
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
}

void Kvo3LinesetDampDlgProc::OpenCurve(int type) {
  ICurveCtl* control = lineset_ ? lineset_->GetCurveCtl(CurveSlot(KindOf(type))) : nullptr;
  IParamBlock2* basic = lineset_ ? lineset_->GetParamBlock(L::kBasicBlock) : nullptr;
  if (!control) return;
  const char* name = basic ? basic->GetStr(L::kName) : nullptr;
  const char* kind = LoadResString(KindOf(type) == 0 ? IDS_LINESET_SIZE_REDUCTION : IDS_LINESET_ALPHA_REDUCTION);
  char title[512];
  // The title is "name / kind". A missing part becomes empty text, and a longer title is cut to
  // fit the buffer.
  std::snprintf(title, sizeof title, "%s / %s", name ? name : "", kind ? kind : "");
  control->SetTitle(title);
  // The curve window is activated and zoomed to its extents, then given the focus when it has a
  // window.
  control->SetActive(TRUE);
  control->ZoomExtents();
  if (HWND w = control->GetHWND()) SetFocus(w);
}
