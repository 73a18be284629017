/*
 * Dialog procedures for the rollouts of a brush detail's parameter blocks: basic (tip type and
 * map), stroke, noise, size and alpha reduction, and colour range. The shared base holds the
 * detail as an animatable handle, the block id, a clipboard type and a defaults section. It
 * provides copy and paste, making defaults, map buttons and the routing of dialog messages.
 * DlgProc offers each message to the preset base, then to the preview if there is one, then to the
 * subclass's OwnMessage. Update refreshes the widgets and schedules the preview. Presets are
 * written under a name into an INI store; a stroke preset spans several blocks and both reduction
 * curves. NewBrushDetailDlgProc makes a procedure for a block id, and OpenBrushDetailProc finds
 * the one running that block's map 0.
 */
#include "lineui/brush/Kvo3BrushDetailDlgProcs.h"

#include "core/Settings.h"
#include "core/ini/IniSerializers.h"
#include "core/ui/CurveClipboard.h"
#include "core/ui/Paste.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/Hold.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "host/win/ComboBox.h"
#include "host/win/Windows.h"
#include "lines/Kvo3BrushDetail.h"
#include "lineui/brush/Kvo3BrushDlgProc.h"

namespace {

using D = Kvo3BrushDetail;

// Key prefixes keep the size and alpha curves apart when both are saved under the same preset
// name.
constexpr const char* kSizeCurvePrefix = "size_curve_";
constexpr const char* kAlphaCurvePrefix = "alpha_curve_";
// The blocks a stroke preset holds, in the order they are written.
constexpr BlockID kStrokePresetBlocks[] = {D::kStrokeBlock, D::kNoiseBlock, D::kDampSizeBlock, D::kDampAlphaBlock,
                                           D::kColorModBlock};

IParamBlock2* BlockOf(Kvo3BrushDetail* detail, BlockID id) {
  return detail ? detail->GetParamBlockByID(id) : nullptr;
}

ICurve* FirstCurve(ICurveCtl* ctl) {
  return ctl ? ctl->GetControlCurve(0) : nullptr;
}

// Sets an integer parameter at t as one undo step, unless it holds the value already.
void SetIntUndoable(IParamBlock2* pb, ParamID id, TimeValue t, int value) {
  // When the value is already set, no undo step is recorded and SetValue is not called. Clicking a
  // radio button that is already checked therefore changes nothing.
  if (!pb || pb->GetInt(id, t) == value) return;
  theHold.Begin();
  pb->SetValue(id, t, value);
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
}

void CheckRadios(HWND hWnd, std::initializer_list<int> ids, int value) {
  int i = 0;
  // Button k is checked exactly when value is k. For example, value 1 with {A, B, C} checks B and
  // clears A and C. A value outside the list clears every button.
  for (int id : ids) CheckDlgButton(hWnd, id, i++ == value ? BST_CHECKED : BST_UNCHECKED);
}

// The tip preview of the basic rollout and the stroke preview of the stroke rollout.
template <class Base>
class DetailPreview : public Base {
 public:
  DetailPreview(BrushDetailPresetDlgProc* p, int pane) : Base(pane), proc(p) {}
  // The preview asks the owning procedure for the detail each time, so it follows SetThing without
  // any extra wiring.
  Kvo3BrushDetail* GetOwner() override { return proc->Detail(); }
  BrushDetailPresetDlgProc* proc;
};

// A tip type's enabled groups. The type 3, which the combo does not offer, shapes as Normal and enables as Normal.
bool DotGridOn(int type) {
  return type == D::kTipMultiple;
}
bool ShapeOn(int type) {
  return type != D::kTipSimple;
}

constexpr ParamID kDotGridParams[] = {D::kSize,      D::kSizeRnd, D::kAnti,     D::kHSpace,
                                      D::kHSpaceRnd, D::kVSpace,  D::kVSpaceRnd};
constexpr ParamID kShapeParams[] = {D::kGroove,  D::kGrooveNum,  D::kDampStart,
                                    D::kDampEnd, D::kMapOpacity, D::kMapEnable};
constexpr ParamID kDashParams[] = {D::kStrokeLength, D::kStrokeLengthRnd, D::kStrokeSpacing, D::kStrokeSpaceingRnd};
constexpr ParamID kNoiseSwitched[] = {D::kNoiseMapOpacity, D::kNoiseMapEnable,    D::kNoiseAmp,   D::kNoiseAmpRandom,
                                      D::kNoisePeriod,     D::kNoisePeriodRandom, D::kNoisePhase, D::kNoisePhaseRandom};

}  // namespace

// ---- the shared part ----

BrushDetailPresetDlgProc::BrushDetailPresetDlgProc(Kvo3BrushDetail* detail, BlockID block, int clipboardType,
                                                   const char* defaultsSection)
    : detail_(detail ? detail->GetHandle() : 0),
      block_(block),
      clipboardType_(clipboardType),
      defaultsSection_(defaultsSection) {}

Kvo3BrushDetail* BrushDetailPresetDlgProc::Detail() const {
  // The handle is resolved on every call instead of keeping a pointer. A zero handle gives null,
  // and so does a handle that does not resolve to a brush detail.
  return detail_ ? dynamic_cast<Kvo3BrushDetail*>(Animatable::GetAnimByHandle(detail_)) : nullptr;
}

IParamBlock2* BrushDetailPresetDlgProc::Block() const {
  return BlockOf(Detail(), block_);
}

TimeValue BrushDetailPresetDlgProc::DialogTime() const {
  // Before the first message arrives there is no map, so the host's current time is used.
  return map_ ? map_->GetTime() : GetCOREInterfaceTime();
}

INT_PTR BrushDetailPresetDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                          LPARAM lParam) {
  // The map pointer is refreshed on every message. window_ is set on WM_INITDIALOG before the base
  // and OwnMessage see it, so they can already use it.
  map_ = map;
  if (msg == WM_INITDIALOG) window_ = hWnd;
  if (PresetDlgProc::DlgProc(t, map, hWnd, msg, wParam, lParam)) return 1;
  // The preview has its turn before the rollout's own handling. Messages it claims, such as its
  // timer or the pane's paint, never reach OwnMessage.
  if (preview_ && preview_->HandleMessage(hWnd, msg, wParam, lParam)) return 1;
  switch (msg) {
    case WM_DESTROY:
      // OwnMessage runs before window_ is cleared, so a subclass still has the window during its
      // WM_DESTROY handling.
      OwnMessage(t, hWnd, msg, wParam, lParam);
      window_ = nullptr;
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // The rollup scrolls when dragged at any point of the rollout.
      ForwardMouseToParent(hWnd, msg, wParam, lParam);
      return 0;
    default:
      // A return of 0 lets the host's default handling go on.
      return OwnMessage(t, hWnd, msg, wParam, lParam);
  }
}

INT_PTR BrushDetailPresetDlgProc::OwnMessage(TimeValue, HWND, UINT, WPARAM, LPARAM) {
  return 0;
}

void BrushDetailPresetDlgProc::SetThing(ReferenceTarget* m) {
  auto* detail = dynamic_cast<Kvo3BrushDetail*>(m);
  detail_ = detail ? detail->GetHandle() : 0;
  // forget is true because a different detail can produce the same snapshot values, and the pane
  // must still show the new one.
  if (preview_) preview_->Refresh(true, false);
  Update(DialogTime());
}

void BrushDetailPresetDlgProc::Copy() {
  const int mapRef = CopiedMapRef();
  Kvo3BrushDetail* detail = Detail();
  // The block goes with the map reference only for rollouts that name one. CopiedMapRef below 0
  // copies the block alone.
  CopyToCurveClipboard(clipboardType_, Block(), detail && mapRef >= 0 ? detail->GetReference(mapRef) : nullptr);
}

void BrushDetailPresetDlgProc::Paste(TimeValue, IParamMap2*) {
  Kvo3BrushDetail* detail = Detail();
  // A paste happens only when the clipboard holds this rollout's own kind.
  if (!detail || GetCurveClipboardType() != clipboardType_) return;
  theHold.Begin();
  // Clipboard item 0 is the block and item 1 is the map. Both are pasted inside one hold, so a
  // single undo reverts them together.
  PasteParamBlock(detail, block_, CloneClipboardItem(0));
  if (CopiedMapRef() >= 0) PasteReference(detail, CopiedMapRef(), CloneClipboardItem(1));
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
}

void BrushDetailPresetDlgProc::MakeDefault() {
  IParamBlock2* pb = Block();
  if (!pb) return;
  BrushDetailIniHandler store;
  // The current values are written to the defaults section and read back into the block's
  // descriptor, so they become the descriptor's defaults.
  SaveParamBlockToIni(&store, defaultsSection_, pb);
  LoadParamDefaultsFromIni(&store, defaultsSection_, pb->GetDesc());
}

void BrushDetailPresetDlgProc::RefreshMapButton(int buttonId, int subTexmap) {
  if (!window_) return;
  Kvo3BrushDetail* detail = Detail();
  Texmap* map = detail ? detail->GetSubTexmap(subTexmap) : nullptr;
  if (ICustButton* b = GetICustButton(GetDlgItem(window_, buttonId))) {
    // A slot with no map shows "None".
    b->SetText(map ? map->GetName().data() : "None");
    ReleaseICustButton(b);
  }
}

void BrushDetailPresetDlgProc::BrowseSubTexmap(int subTexmap) {
  Texmap* chosen = nullptr;
  // Nothing happens when the browser returns false.
  if (!BrowseForMap(window_, chosen)) return;
  Kvo3BrushDetail* detail = Detail();
  if (!detail) {
    // With no detail to take it, the chosen map is given back with DeleteMe.
    if (chosen) chosen->DeleteMe();
    return;
  }
  theHold.Begin();
  detail->SetSubTexmap(subTexmap, chosen);
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
}

// ---- basic ----

Kvo3BrushDetailBasicDlgProc::Kvo3BrushDetailBasicDlgProc(Kvo3BrushDetail* detail)
    : BrushDetailPresetDlgProc(detail, D::kBasicBlock, kClipboardBrushDetailBasic, kBrushDetailIniSections[0]) {
  presetStore = lineBrushPresetIni.get();
  // Only the basic and stroke rollouts have a preview; preview_ stays null for the others.
  preview_ = std::make_unique<DetailPreview<BrushPreviewDlgProc>>(this, IDC_BRUSH_TIP_PREVIEW);
}

int Kvo3BrushDetailBasicDlgProc::CopiedMapRef() {
  return D::kMapRef;
}

INT_PTR Kvo3BrushDetailBasicDlgProc::OwnMessage(TimeValue t, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      HWND combo = GetDlgItem(hWnd, IDC_BRUSHDETAIL_TYPE);
      // The row index is written straight into the type parameter and read back as the row, so
      // these rows must follow the type values 0, 1 and 2 in that order.
      for (UINT id : {IDS_BRUSHDETAIL_TIP_NORMAL, IDS_BRUSHDETAIL_TIP_MULTIPLE, IDS_BRUSHDETAIL_TIP_SIMPLE}) {
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadResText(id).data()));
      }
      UpdateTypeCombo();
      UpdateEnables(t);
      RefreshMapButton();
      return 1;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDC_BRUSHDETAIL_TYPE && HIWORD(wParam) == CBN_SELCHANGE) {
        const int row = static_cast<int>(SendDlgItemMessageA(hWnd, IDC_BRUSHDETAIL_TYPE, CB_GETCURSEL, 0, 0));
        IParamBlock2* pb = Block();
        // `type` is not animatable: the value at the dialog time is the value at 0.
        if (row >= 0 && pb && pb->GetInt(D::kType, t) != row) {
          theHold.Begin();
          // The value is written at time 0 to match how UpdateTypeCombo reads it.
          pb->SetValue(D::kType, 0, row);
          theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
        }
        return 1;
      }
      if (id == IDC_BRUSHDETAIL_MAP && HIWORD(wParam) == BN_CLICKED) {
        BrowseSubTexmap(0);
        return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

void Kvo3BrushDetailBasicDlgProc::Update(TimeValue t) {
  // The preview is only scheduled, and the widgets are brought up to date at once.
  if (preview_) preview_->ScheduleRefresh();
  UpdateTypeCombo();
  UpdateEnables(t);
  RefreshMapButton();
}

void Kvo3BrushDetailBasicDlgProc::UpdateTypeCombo() {
  IParamBlock2* pb = Block();
  if (!pb || !window_) return;
  const int type = pb->GetInt(D::kType, 0);
  // Types above 2 select no row; CB_SETCURSEL with -1 clears the selection. A type-3 detail
  // therefore shows an empty combo.
  SendDlgItemMessageA(window_, IDC_BRUSHDETAIL_TYPE, CB_SETCURSEL, static_cast<WPARAM>(type <= 2 ? type : -1), 0);
}

void Kvo3BrushDetailBasicDlgProc::UpdateEnables(TimeValue t) {
  IParamBlock2* pb = Block();
  if (!pb || !map_ || !window_) return;
  const int type = pb->GetInt(D::kType, t);
  // Dot-grid parameters are enabled only for Multiple tips. Shape parameters and the map button
  // are enabled for every type except Simple.
  for (ParamID id : kDotGridParams) map_->Enable(id, DotGridOn(type));
  for (ParamID id : kShapeParams) map_->Enable(id, ShapeOn(type));
  EnableWindow(GetDlgItem(window_, IDC_BRUSHDETAIL_MAP), ShapeOn(type));
}

void Kvo3BrushDetailBasicDlgProc::SavePreset(const char* name) {
  // Nothing is saved when the block or the preset store is missing.
  if (IParamBlock2* pb = Block(); pb && presetStore) SaveParamBlockToIni(presetStore, name, pb);
}

void Kvo3BrushDetailBasicDlgProc::LoadPreset(const char* name) {
  IParamBlock2* pb = Block();
  if (!pb || !presetStore) return;
  theHold.Begin();
  // Loading a preset is one undo step.
  LoadParamBlockFromIni(presetStore, name, pb);
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
}

// ---- stroke ----

Kvo3BrushDetailStrokeDlgProc::Kvo3BrushDetailStrokeDlgProc(Kvo3BrushDetail* detail)
    : BrushDetailPresetDlgProc(detail, D::kStrokeBlock, kClipboardBrushDetailStroke, kBrushDetailIniSections[1]) {
  presetStore = lineStrokePresetIni.get();
  preview_ = std::make_unique<DetailPreview<StrokePreviewDlgProc>>(this, IDC_BRUSHDETAIL_STROKE_PREVIEW);
}

INT_PTR Kvo3BrushDetailStrokeDlgProc::OwnMessage(TimeValue t, HWND, UINT msg, WPARAM wParam, LPARAM) {
  struct Group {
    int first, count;
    ParamID id;
  };
  // Each group is a run of consecutive button ids, and button first + k sets the parameter to k.
  // For example, IDC_BRUSHDETAIL_TYPE_NORMAL + 2 (Random) sets the stroke type to 2.
  static constexpr Group kGroups[] = {
      {IDC_BRUSHDETAIL_TYPE_NORMAL, 3, D::kStrokeType},
      {IDC_BRUSHDETAIL_STYLE_FULL, 2, D::kStrokeStyle},
  };
  switch (msg) {
    case WM_INITDIALOG:
      Update(t);
      return 1;
    case WM_COMMAND: {
      // Only button clicks are handled, so other notifications from these controls are ignored.
      if (HIWORD(wParam) != BN_CLICKED) return 0;
      const int id = LOWORD(wParam);
      for (const Group& g : kGroups) {
        if (id >= g.first && id < g.first + g.count) {
          SetIntUndoable(Block(), g.id, t, id - g.first);
          return 1;
        }
      }
      if (id == IDC_BRUSHDETAIL_LOOP_RIGHT || id == IDC_BRUSHDETAIL_LOOP_LEFT) {
        // Right sets 0 and Left sets 1, the order UpdateLoopDirectionRadios checks them in.
        SetIntUndoable(Block(), D::kStrokeLoopDirection, t, id == IDC_BRUSHDETAIL_LOOP_LEFT ? 1 : 0);
        return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

void Kvo3BrushDetailStrokeDlgProc::Update(TimeValue t) {
  if (preview_) preview_->ScheduleRefresh();
  UpdateEnables(t);
  UpdateTypeRadios(t);
  UpdateStyleRadios(t);
  UpdateLoopDirectionRadios(t);
}

void Kvo3BrushDetailStrokeDlgProc::UpdateTypeRadios(TimeValue t) {
  if (IParamBlock2* pb = Block(); pb && window_)
    CheckRadios(window_, {IDC_BRUSHDETAIL_TYPE_NORMAL, IDC_BRUSHDETAIL_TYPE_RAKE, IDC_BRUSHDETAIL_TYPE_RANDOM},
                pb->GetInt(D::kStrokeType, t));
}

void Kvo3BrushDetailStrokeDlgProc::UpdateStyleRadios(TimeValue t) {
  if (IParamBlock2* pb = Block(); pb && window_)
    CheckRadios(window_, {IDC_BRUSHDETAIL_STYLE_FULL, IDC_BRUSHDETAIL_STYLE_DASHED}, pb->GetInt(D::kStrokeStyle, t));
}

void Kvo3BrushDetailStrokeDlgProc::UpdateLoopDirectionRadios(TimeValue t) {
  if (IParamBlock2* pb = Block(); pb && window_)
    CheckRadios(window_, {IDC_BRUSHDETAIL_LOOP_RIGHT, IDC_BRUSHDETAIL_LOOP_LEFT},
                pb->GetInt(D::kStrokeLoopDirection, t));
}

void Kvo3BrushDetailStrokeDlgProc::UpdateEnables(TimeValue t) {
  IParamBlock2* pb = Block();
  IParamBlock2* basic = BlockOf(Detail(), D::kBasicBlock);
  if (!pb || !basic || !map_ || !window_) return;
  // Simple tips disable the three stroke-type radios. The type is read from the basic block, so
  // this depends on both blocks being present.
  const bool types = basic->GetInt(D::kType, t) != D::kTipSimple;
  for (int id : {IDC_BRUSHDETAIL_TYPE_NORMAL, IDC_BRUSHDETAIL_TYPE_RAKE, IDC_BRUSHDETAIL_TYPE_RANDOM})
    EnableWindow(GetDlgItem(window_, id), types);
  // A style the buttons do not offer (2) cuts strokes as dashed does, so its lengths stay editable.
  const bool dashed = pb->GetInt(D::kStrokeStyle, t) != 0;
  for (ParamID id : kDashParams) map_->Enable(id, dashed);
}

void Kvo3BrushDetailStrokeDlgProc::SavePreset(const char* name) {
  Kvo3BrushDetail* detail = Detail();
  if (!detail || !presetStore) return;
  // Each block present is written in kStrokePresetBlocks order under the same name, followed by
  // the first curve of each reduction control.
  for (BlockID id : kStrokePresetBlocks) {
    if (IParamBlock2* pb = BlockOf(detail, id)) SaveParamBlockToIni(presetStore, name, pb);
  }
  if (ICurve* c = FirstCurve(detail->SizeCurveCtl())) SaveCurveToIni(presetStore, name, c, kSizeCurvePrefix);
  if (ICurve* c = FirstCurve(detail->AlphaCurveCtl())) SaveCurveToIni(presetStore, name, c, kAlphaCurvePrefix);
}

void Kvo3BrushDetailStrokeDlgProc::LoadPreset(const char* name) {
  Kvo3BrushDetail* detail = Detail();
  if (!detail || !presetStore) return;
  theHold.Begin();
  // Blocks, then curves, are loaded inside one hold, so a single undo reverts the whole preset.
  for (BlockID id : kStrokePresetBlocks) {
    if (IParamBlock2* pb = BlockOf(detail, id)) LoadParamBlockFromIni(presetStore, name, pb);
  }
  if (ICurve* c = FirstCurve(detail->SizeCurveCtl())) LoadCurveFromIni(presetStore, name, c, kSizeCurvePrefix);
  if (ICurve* c = FirstCurve(detail->AlphaCurveCtl())) LoadCurveFromIni(presetStore, name, c, kAlphaCurvePrefix);
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
  for (BlockID id : {D::kDampSizeBlock, D::kDampAlphaBlock}) {
    // The curve rollouts are bound again to the same detail so their controls reread the loaded
    // curves.
    if (ParamMap2UserDlgProc* p = OpenBrushDetailProc(detail, id)) p->SetThing(detail);
  }
  // Everything the stroke shows may have changed at once: draw it again.
  if (preview_) preview_->Refresh(true, false);
}

// ---- distortion ----

Kvo3BrushDetailNoiseDlgProc::Kvo3BrushDetailNoiseDlgProc(Kvo3BrushDetail* detail)
    : BrushDetailPresetDlgProc(detail, D::kNoiseBlock, kClipboardBrushDetailNoise, kBrushDetailIniSections[2]) {}

// The noise rollout copies its map reference with the block, as the basic rollout does with its
// own.
int Kvo3BrushDetailNoiseDlgProc::CopiedMapRef() {
  return D::kNoiseMapRef;
}

INT_PTR Kvo3BrushDetailNoiseDlgProc::OwnMessage(TimeValue t, HWND, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      UpdateEnables(t);
      RefreshMapButton();
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_BRUSHDETAIL_NOISE_MAP && HIWORD(wParam) == BN_CLICKED) {
        // The noise map is sub-texmap 1; the basic rollout's map button uses slot 0.
        BrowseSubTexmap(1);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

void Kvo3BrushDetailNoiseDlgProc::Update(TimeValue t) {
  UpdateEnables(t);
  RefreshMapButton();
}

void Kvo3BrushDetailNoiseDlgProc::UpdateEnables(TimeValue t) {
  IParamBlock2* pb = Block();
  if (!pb || !map_ || !window_) return;
  // Every noise parameter other than the enable switch, and the noise map button, follows that
  // switch.
  const BOOL on = pb->GetInt(D::kNoiseEnable, t) != 0;
  for (ParamID id : kNoiseSwitched) map_->Enable(id, on);
  EnableWindow(GetDlgItem(window_, IDC_BRUSHDETAIL_NOISE_MAP), on);
}

void Kvo3BrushDetailNoiseDlgProc::RefreshMapButton() {
  BrushDetailPresetDlgProc::RefreshMapButton(IDC_BRUSHDETAIL_NOISE_MAP, 1);
}

// ---- size and alpha reduction ----

Kvo3BrushDetailDampSizeDlgProc::Kvo3BrushDetailDampSizeDlgProc(Kvo3BrushDetail* detail)
    : Kvo3BrushDetailDampSizeDlgProc(
          detail, {kClipboardBrushDetailDampSize,
                   {kClipboardStrokeDampAlpha, kClipboardStrokeDampSize, kClipboardBrushDetailDampAlpha},
                   D::kSizeCurveRef,
                   D::kDampSizeBlock,
                   kBrushDetailSizeCurveSection,
                   kBrushDetailIniSections[D::kDampSizeBlock]}) {}

// The public constructors pass here with their own config. The alpha rollout reuses it through
// inheritance and so shares GetIniHandler.
Kvo3BrushDetailDampSizeDlgProc::Kvo3BrushDetailDampSizeDlgProc(Kvo3BrushDetail* detail, CurveCapConfig config)
    : CurveCapDlgProc(detail, std::move(config)) {}

IniHandler* Kvo3BrushDetailDampSizeDlgProc::GetIniHandler() {
  return brushDetailIni.get();
}

// Mirrors the size config with the alpha curve, block and sections. The second entry lists the
// three curve clipboard types other than its own.
Kvo3BrushDetailDampAlphaDlgProc::Kvo3BrushDetailDampAlphaDlgProc(Kvo3BrushDetail* detail)
    : Kvo3BrushDetailDampSizeDlgProc(
          detail, {kClipboardBrushDetailDampAlpha,
                   {kClipboardStrokeDampAlpha, kClipboardStrokeDampSize, kClipboardBrushDetailDampSize},
                   D::kAlphaCurveRef,
                   D::kDampAlphaBlock,
                   kBrushDetailAlphaCurveSection,
                   kBrushDetailIniSections[D::kDampAlphaBlock]}) {}

// ---- colour range ----

Kvo3BrushDetailColorModDlgProc::Kvo3BrushDetailColorModDlgProc(Kvo3BrushDetail* detail) : ColorModDlgProc(detail) {}

Kvo3BrushDetail* Kvo3BrushDetailColorModDlgProc::Detail() {
  return dynamic_cast<Kvo3BrushDetail*>(GetOwner());
}

Color Kvo3BrushDetailColorModDlgProc::GetColor(TimeValue t) {
  // The colour starts black and keeps that value unless FindOwnerBrushColor sets it.
  Color c(0.0f, 0.0f, 0.0f);
  FindOwnerBrushColor(Detail(), c, t);
  return c;
}

Point3 Kvo3BrushDetailColorModDlgProc::GetRange(TimeValue t) {
  Kvo3BrushDetail* d = Detail();
  // Without a detail the range is zero on all three channels.
  if (!d) return Point3(0.0f, 0.0f, 0.0f);
  const Color s = d->GetColorModScale(t);
  return Point3(s.r, s.g, s.b);
}

int Kvo3BrushDetailColorModDlgProc::GetMode(TimeValue t) {
  IParamBlock2* pb = GetParamBlock();
  // Without a block the mode reads as 0, and SetMode below does nothing.
  return pb ? pb->GetInt(D::kColorModType, t) : 0;
}

void Kvo3BrushDetailColorModDlgProc::SetMode(int mode, TimeValue t) {
  if (IParamBlock2* pb = GetParamBlock()) pb->SetValue(D::kColorModType, t, mode);
}

IParamBlock2* Kvo3BrushDetailColorModDlgProc::GetParamBlock() {
  return BlockOf(Detail(), D::kColorModBlock);
}

const char* Kvo3BrushDetailColorModDlgProc::GetIniSection() {
  return kBrushDetailIniSections[D::kColorModBlock];
}

IniHandler* Kvo3BrushDetailColorModDlgProc::GetIniHandler() {
  return brushDetailIni.get();
}

// ---- making and finding ----

ParamMap2UserDlgProc* NewBrushDetailDlgProc(Kvo3BrushDetail* detail, BlockID block) {
  // Block ids with no rollout of their own give null.
  switch (block) {
    case D::kBasicBlock:
      return new Kvo3BrushDetailBasicDlgProc(detail);
    case D::kStrokeBlock:
      return new Kvo3BrushDetailStrokeDlgProc(detail);
    case D::kNoiseBlock:
      return new Kvo3BrushDetailNoiseDlgProc(detail);
    case D::kDampSizeBlock:
      return new Kvo3BrushDetailDampSizeDlgProc(detail);
    case D::kDampAlphaBlock:
      return new Kvo3BrushDetailDampAlphaDlgProc(detail);
    case D::kColorModBlock:
      return new Kvo3BrushDetailColorModDlgProc(detail);
    default:
      return nullptr;
  }
}

ParamMap2UserDlgProc* OpenBrushDetailProc(Kvo3BrushDetail* detail, BlockID block) {
  IParamBlock2* pb = BlockOf(detail, block);
  // A detail's rollout is the block's map 0. The result is null when the detail, the block or an
  // open map is missing.
  IParamMap2* map = pb ? pb->GetMap(0) : nullptr;
  return map ? map->GetUserDlgProc() : nullptr;
}
