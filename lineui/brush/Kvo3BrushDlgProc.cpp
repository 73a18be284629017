/*
 * Implements the brush rollout for the brush editor and for line sets. DlgProc passes each message
 * to the subclass hook HandleFirst, then to the brush-button handler, then to the tip preview, and
 * only then to its own switch. The first of these to return nonzero ends the message. The brush
 * and the line-set owner are kept as handles and looked up on every use, so once either is deleted
 * it reads as null and each refresh step returns early. The mirrored spinners read and write the
 * detail's basic block, not the brush's own block.
 */
#include "lineui/brush/Kvo3BrushDlgProc.h"

#include "core/Settings.h"
#include "core/ui/ColorModDlgProc.h"
#include "core/util/BlendColor.h"
#include "host/sdk/Hold.h"
#include "host/sdk/Interface.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "host/sdk/PickMode.h"
#include "host/win/ComboBox.h"
#include "host/win/Windows.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/Kvo3Lineset.h"
#include "lineui/brush/BrushEditorWindow.h"
#include "resources/resource.h"

namespace {

using B = Kvo3Brush;
using D = Kvo3BrushDetail;

// Block 0 is the brush's own block; a null brush gives null.
IParamBlock2* BlockOf(Kvo3Brush* brush) {
  return brush ? brush->GetParamBlock(0) : nullptr;
}

// Null when there is no brush or the brush has no detail; the mirrored spinners treat that as "no
// detail" and are disabled.
IParamBlock2* DetailBasic(Kvo3Brush* brush) {
  Kvo3BrushDetail* detail = brush ? brush->GetBrushDetail() : nullptr;
  return detail ? detail->GetParamBlockByID(D::kBasicBlock) : nullptr;
}

// Looks for a key at exactly t by scanning every key of id; the result drives the spinner's key
// brackets.
bool HasKeyAt(IParamBlock2* pb, ParamID id, TimeValue t) {
  for (int k = 0; k < pb->NumKeys(id); ++k) {
    if (pb->GetKeyTime(id, k) == t) return true;
  }
  return false;
}

// The detail's parameter each mirrored spinner shows, with its edit field.
struct Mirror {
  int spinner, edit;
  ParamID id;
};
// Each row edits a parameter of the detail's basic block. A row added here is set up, refreshed
// and written by the three mirrored-spinner methods without other changes.
constexpr Mirror kMirrors[] = {
    {IDC_BRUSH_STRETCH_SPIN, IDC_BRUSH_STRETCH_EDIT, D::kStretch},
    {IDC_BRUSH_ANGLE_SPIN, IDC_BRUSH_ANGLE_EDIT, D::kAngle},
};

void SetButtonText(HWND button, const char* text) {
  if (ICustButton* b = GetICustButton(button)) {
    b->SetText(text);
    ReleaseICustButton(b);
  }
}

// The returned pointer lives in storage, so it stays valid only while the caller's string is
// unchanged.
const char* MapCaption(Texmap* map, std::string& storage) {
  storage = map ? map->GetName().data() : "None";
  return storage.c_str();
}

}  // namespace

// chosen is reset first, so a false return always leaves it null. A pick that is not a Texmap also
// comes back as null with true, the same as "None".
bool BrowseForMap(HWND parent, Texmap*& chosen) {
  chosen = nullptr;
  Interface* ip = GetCOREInterface();
  if (!ip) return false;
  BOOL newMat = FALSE, cancel = FALSE;
  MtlBase* made = ip->DoMaterialBrowseDlg(parent, BROWSE_MAPSONLY | BROWSE_INCNONE, newMat, cancel);
  if (cancel) return false;
  chosen = dynamic_cast<Texmap*>(made);
  return true;
}

// ---- Kvo3BrushDlgProc ----

Kvo3BrushDlgProc::TipPreview::TipPreview(Kvo3BrushDlgProc* p) : BrushPreviewDlgProc(IDC_BRUSH_TIP_PREVIEW), proc(p) {}

// Reads the brush's current detail on each call, so the preview follows a replaced detail or a
// rebound brush.
Kvo3BrushDetail* Kvo3BrushDlgProc::TipPreview::GetOwner() {
  Kvo3Brush* brush = proc->Brush();
  return brush ? brush->GetBrushDetail() : nullptr;
}

// Handle 0 stands for "no brush".
Kvo3BrushDlgProc::Kvo3BrushDlgProc(Kvo3Brush* brush) : brush_(brush ? brush->GetHandle() : 0) {}

Kvo3Brush* Kvo3BrushDlgProc::Brush() const {
  return brush_ ? dynamic_cast<Kvo3Brush*>(Animatable::GetAnimByHandle(brush_)) : nullptr;
}

Kvo3BrushDlgProc::~Kvo3BrushDlgProc() = default;

// Before DlgProc has stored a map (for example when SetThing runs first), the interface's current
// time is used.
TimeValue Kvo3BrushDlgProc::DialogTime() const {
  return map_ ? map_->GetTime() : GetCOREInterfaceTime();
}

INT_PTR Kvo3BrushDlgProc::HandleFirst(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) {
  return 0;
}

// map_ is refreshed on every message. window_ is set at WM_INITDIALOG and cleared at WM_DESTROY,
// and every refresh method checks it, so calls while the rollout is closed do nothing.
INT_PTR Kvo3BrushDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  map_ = map;
  if (msg == WM_INITDIALOG) window_ = hWnd;
  if (HandleFirst(t, map, hWnd, msg, wParam, lParam)) return 1;
  if (HandleMessage(hWnd, msg, wParam, lParam)) return 1;
  if (preview_.HandleMessage(hWnd, msg, wParam, lParam)) return 1;
  switch (msg) {
    case WM_INITDIALOG:
      // The combo must be filled before UpdateBlendCombo selects a row, since CB_SETCURSEL on an
      // empty combo selects nothing.
      FillBlendModeCombo(GetDlgItem(hWnd, IDC_BRUSH_BLEND));
      UpdateBlendCombo();
      RefreshButtons();
      SetupMirroredSpinners(t);
      return 1;
    case WM_DESTROY:
      window_ = nullptr;
      return 0;
    // This also fires for spinners bound by the map; MirroredSpinnerChanged ignores ids that are
    // not in kMirrors. Returning 0 leaves the message to the default handling.
    case CC_SPINNER_CHANGE:
      MirroredSpinnerChanged(LOWORD(wParam), t);
      return 0;
    case WM_USER + 1:
      RefreshButtons();
      return 1;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDC_BRUSH_BLEND && HIWORD(wParam) == CBN_SELCHANGE) {
        const int row = static_cast<int>(SendDlgItemMessageA(hWnd, IDC_BRUSH_BLEND, CB_GETCURSEL, 0, 0));
        IParamBlock2* pb = BlockOf(Brush());
        // Row -1 (no selection) is ignored, and choosing the mode already stored makes no undo
        // step. The mode is written at time 0.
        if (row >= 0 && pb && pb->GetInt(B::kBlend, 0) != row) {
          theHold.Begin();
          pb->SetValue(B::kBlend, 0, row);
          theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
        }
        return 1;
      }
      if ((id == IDC_BRUSH_COLOR_MAP || id == IDC_BRUSH_SIZE_MAP) && HIWORD(wParam) == BN_CLICKED) {
        BrowseMap(id, t);
        return 1;
      }
      return 0;
    }
    // Returning 0 lets the dialog handle these mouse messages too.
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // The rollup scrolls when dragged at any point of the rollout.
      ForwardMouseToParent(hWnd, msg, wParam, lParam);
      return 0;
    default:
      return 0;
  }
}

// A target that is not a brush binds none: the combo keeps its row, and the mirrored spinners are
// disabled by RefreshMirroredSpinners.
void Kvo3BrushDlgProc::SetThing(ReferenceTarget* m) {
  auto* brush = dynamic_cast<Kvo3Brush*>(m);
  brush_ = brush ? brush->GetHandle() : 0;
  UpdateBlendCombo();
  RefreshButtons();
  SetupMirroredSpinners(DialogTime());
  preview_.Refresh(true, false);
}

// The preview is only scheduled here, not redrawn at once.
void Kvo3BrushDlgProc::Update(TimeValue t) {
  preview_.ScheduleRefresh();
  RefreshMirroredSpinners(t);
  RefreshButtons();
}

// A cancel returns before any undo step. A "None" choice stores null and clears the map. The value
// is set at t.
void Kvo3BrushDlgProc::BrowseMap(int buttonId, TimeValue t) {
  Texmap* chosen = nullptr;
  if (!BrowseForMap(window_, chosen)) return;
  IParamBlock2* pb = BlockOf(Brush());
  if (!pb) {
    if (chosen) chosen->DeleteMe();
    return;
  }
  theHold.Begin();
  pb->SetValue(buttonId == IDC_BRUSH_COLOR_MAP ? B::kColorMap : B::kSizeMap, t, chosen);
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
  RefreshButtons();
}

void Kvo3BrushDlgProc::UpdateBlendCombo() {
  IParamBlock2* pb = BlockOf(Brush());
  if (!pb || !window_) return;
  SendDlgItemMessageA(window_, IDC_BRUSH_BLEND, CB_SETCURSEL, static_cast<WPARAM>(pb->GetInt(B::kBlend, 0)), 0);
}

// Sub-texture 1 is the colour map and 2 the size map, matching B::kColorMap and B::kSizeMap in
// BrowseMap.
void Kvo3BrushDlgProc::RefreshButtons() {
  if (!window_) return;
  RefreshButtonCaptions();
  std::string text;
  SetButtonText(GetDlgItem(window_, IDC_BRUSH_COLOR_MAP),
                MapCaption(Brush() ? Brush()->GetSubTexmap(1) : nullptr, text));
  Kvo3Brush* brush = Brush();
  Texmap* sizeMap = brush ? brush->GetSubTexmap(2) : nullptr;
  if (ICustButton* b = GetICustButton(GetDlgItem(window_, IDC_BRUSH_SIZE_MAP))) {
    b->SetText(sizeMap ? "M" : "");
    b->SetTooltip(TRUE, sizeMap ? sizeMap->GetName().data() : "");
    ReleaseICustButton(b);
  }
}

// Limits come from the detail block's parameter definition, and only when it declares a range.
// Without a detail no limits are set.
void Kvo3BrushDlgProc::SetupMirroredSpinners(TimeValue t) {
  if (!window_) return;
  IParamBlock2* pb = DetailBasic(Brush());
  for (const Mirror& m : kMirrors) {
    const ParamDef* d = pb ? pb->GetDesc()->GetParamDef(m.id) : nullptr;
    if (ISpinnerControl* s = GetISpinner(GetDlgItem(window_, m.spinner))) {
      s->LinkToEdit(GetDlgItem(window_, m.edit), EDITTYPE_FLOAT);
      s->SetScale(0.1f);
      if (d && d->hasRange) s->SetLimits(d->rangeLow.f, d->rangeHigh.f, FALSE);
      ReleaseISpinner(s);
    }
  }
  RefreshMirroredSpinners(t);
}

// SetValue with FALSE sends no change notice, so refreshing does not call MirroredSpinnerChanged
// and write the value back.
void Kvo3BrushDlgProc::RefreshMirroredSpinners(TimeValue t) {
  if (!window_) return;
  IParamBlock2* pb = DetailBasic(Brush());
  for (const Mirror& m : kMirrors) {
    HWND spinner = GetDlgItem(window_, m.spinner);
    EnableWindow(spinner, pb != nullptr);
    EnableWindow(GetDlgItem(window_, m.edit), pb != nullptr);
    if (!pb) continue;
    if (ISpinnerControl* s = GetISpinner(spinner)) {
      s->SetValue(pb->GetFloat(m.id, t), FALSE);
      s->SetKeyBrackets(HasKeyAt(pb, m.id, t));
      ReleaseISpinner(s);
    }
  }
}

// Writes at t with no theHold around it, so each drag step changes the detail directly without an
// undo step of its own.
void Kvo3BrushDlgProc::MirroredSpinnerChanged(int spinnerId, TimeValue t) {
  IParamBlock2* pb = DetailBasic(Brush());
  if (!pb || !window_) return;
  for (const Mirror& m : kMirrors) {
    if (m.spinner != spinnerId) continue;
    if (ISpinnerControl* s = GetISpinner(GetDlgItem(window_, m.spinner))) {
      const float v = s->GetFVal();
      ReleaseISpinner(s);
      pb->SetValue(m.id, t, v);
    }
  }
}

// Only button 0 exists; it is null while the dialog is closed.
HWND Kvo3BrushDlgProc::GetButton(int i) {
  return i == 0 && window_ ? GetDlgItem(window_, IDC_BRUSH_DETAILS) : nullptr;
}

ReferenceTarget* Kvo3BrushDlgProc::GetOwner() {
  return Brush();
}

ReferenceTarget* Kvo3BrushDlgProc::GetButtonObject(int i) {
  Kvo3Brush* brush = Brush();
  return i == 0 && brush ? brush->GetBrushDetail() : nullptr;
}

// A non-null object of a class other than the accepted one is ignored; null clears the detail
// reference.
void Kvo3BrushDlgProc::SetButtonObject(int i, ReferenceTarget* object) {
  Kvo3Brush* brush = Brush();
  if (i != 0 || !brush) return;
  if (object && !Accepts(object)) return;
  brush->ReplaceReference(B::kDetailRef, object);
}

// Objects that are not an MtlBase give an empty caption.
const char* Kvo3BrushDlgProc::GetButtonName(int i) {
  ReferenceTarget* object = GetButtonObject(i);
  auto* named = dynamic_cast<MtlBase*>(object);
  caption_ = named ? named->GetName().data() : "";
  return caption_.c_str();
}

Class_ID Kvo3BrushDlgProc::GetAcceptedClassID() {
  return kKvo3BrushDetailIdentity.classId;
}
SClass_ID Kvo3BrushDlgProc::GetAcceptedSuperClassID() {
  return kKvo3BrushDetailIdentity.superClassId;
}

// ---- Kvo3BrushDlgProcForLineset ----

Kvo3BrushDlgProcForLineset::Kvo3BrushDlgProcForLineset(Kvo3Brush* brush, ReferenceTarget* owner, IPoint2 offset)
    : Kvo3BrushDlgProc(brush), owner_(owner ? owner->GetHandle() : 0), offset_(offset) {}

ReferenceTarget* Kvo3BrushDlgProcForLineset::LinesetOwner() const {
  return owner_ ? dynamic_cast<ReferenceTarget*>(Animatable::GetAnimByHandle(owner_)) : nullptr;
}

// The offset moves the dialog once, at WM_INITDIALOG, and keeps its size. The Details click
// returns 1, so the base's brush-button handler never sees it.
INT_PTR Kvo3BrushDlgProcForLineset::HandleFirst(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetWindowPos(hWnd, nullptr, offset_.x, offset_.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
  }
  // "Brush Details" opens the brush's editor on its detail (the button itself holds the brush).
  if (msg == WM_COMMAND && LOWORD(wParam) == IDC_BRUSH_DETAILS && HIWORD(wParam) == BN_CLICKED) {
    Kvo3Brush* brush = Brush();
    if (brush) OpenBrushEditor(brush, brush->GetBrushDetail());
    return 1;
  }
  return 0;
}

// The slot checked is side * kSlotsPerSide + kBrushRef, tried for side 0 then side 1. When both
// sides hold the brush, side 0 wins; when neither does, 0 is returned. The result is not cached in
// side_.
int Kvo3BrushDlgProcForLineset::Side() {
  if (side_ >= 0) return side_;
  ReferenceTarget* owner = LinesetOwner();
  for (int side = 0; side < 2 && owner; ++side) {
    if (owner->GetReference(side * Kvo3Lineset::kSlotsPerSide + Kvo3Lineset::kBrushRef) == Brush()) return side;
  }
  return 0;
}

ReferenceTarget* Kvo3BrushDlgProcForLineset::GetButtonObject(int i) {
  return i == 0 ? Brush() : nullptr;
}

// The brush goes into the owner's slot for Side(), not into the brush's own references.
void Kvo3BrushDlgProcForLineset::SetButtonObject(int i, ReferenceTarget* object) {
  ReferenceTarget* owner = LinesetOwner();
  if (i != 0 || !owner || (object && !Accepts(object))) return;
  owner->ReplaceReference(Side() * Kvo3Lineset::kSlotsPerSide + Kvo3Lineset::kBrushRef, object);
}

// Shows the brush's own name, where the base class shows the detail's name.
const char* Kvo3BrushDlgProcForLineset::GetButtonName(int) {
  Kvo3Brush* brush = Brush();
  caption_ = brush ? brush->GetName().data() : "";
  return caption_.c_str();
}

Class_ID Kvo3BrushDlgProcForLineset::GetAcceptedClassID() {
  return kKvo3BrushIdentity.classId;
}
SClass_ID Kvo3BrushDlgProcForLineset::GetAcceptedSuperClassID() {
  return kKvo3BrushIdentity.superClassId;
}
