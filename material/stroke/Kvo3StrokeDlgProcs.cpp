/*
 * Runs the rollouts of a stroke texture. Each procedure keeps a plain pointer to the stroke it
 * shows and a window handle that is set when the dialog opens and cleared on WM_DESTROY. It
 * refreshes its controls from the parameter blocks both on WM_INITDIALOG and when SetThing
 * re-targets it. Edits made with the controls go through SetIntUndoable, one undo step each. The
 * stroke rollout saves and loads presets over the blocks, both damp curves and a standard UV
 * generator, then pushes what was loaded into the rollouts that are open.
 */
#include "material/stroke/Kvo3StrokeDlgProcs.h"

#include "core/Settings.h"
#include "core/ini/IniSerializers.h"
#include "core/ui/CurveClipboard.h"
#include "core/util/BlendColor.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/Hold.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/ParamDlg.h"
#include "host/sdk/StdUVGen.h"
#include "host/win/ComboBox.h"
#include "host/win/Windows.h"
#include "material/stroke/Kvo3Stroke.h"
#include "resources/resource.h"

namespace {

using K = Kvo3Stroke;

// A null stroke gives a null block, so callers only have to test the block.
IParamBlock2* BlockOf(Kvo3Stroke* s, int id) { return s ? s->GetParamBlockByID(static_cast<BlockID>(id)) : nullptr; }

// Sets an int parameter as one undo step, unless it holds the value already.
void SetIntUndoable(IParamBlock2* pb, ParamID id, int value) {
  // Skipping a value that is already held keeps a re-click on the same radio button or combo entry
  // from recording an empty undo step.
  if (!pb || pb->GetInt(id, 0) == value) return;
  theHold.Begin();
  pb->SetValue(id, 0, value);
  theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
}

// The open rollout procedure of one of the stroke's blocks, when it is of class P.
template <class P>
P* OpenProc(Kvo3Stroke* s, int id) {
  // This is null when the block has no open map (its rollout is closed) or when the map's
  // procedure is of another class. Callers use it to refresh open rollouts only.
  IParamBlock2* pb = BlockOf(s, id);
  IParamMap2* map = pb ? pb->GetMap(0) : nullptr;
  return map ? dynamic_cast<P*>(map->GetUserDlgProc()) : nullptr;
}

// Prefixes for the keys of the two curves and the UV generator inside one named preset section.
constexpr const char* kSizeCurvePrefix = "size_curve_";
constexpr const char* kAlphaCurvePrefix = "alpha_curve_";
constexpr const char* kStdUVPrefix = "StdUV_";

// Only the first curve of a control is saved or loaded.
ICurve* FirstCurve(ICurveCtl* ctl) { return ctl ? ctl->GetControlCurve(0) : nullptr; }

}  // namespace

void ReleaseStrokeRollout(IParamBlock2* block, Kvo3Stroke* s) {
  IParamMap2* map = block ? block->GetMap(0) : nullptr;
  ParamMap2UserDlgProc* proc = map ? map->GetUserDlgProc() : nullptr;
  if (!proc) return;
  bool shows = false;
  // Each test matches one procedure class and compares its stroke with s. A map's procedure may
  // already show another stroke, and clearing it then would detach a live rollout.
  if (auto* p = dynamic_cast<Kvo3StrokeExcdDlgProc*>(proc)) shows = p->Stroke() == s;
  if (auto* p = dynamic_cast<Kvo3StrokeBasicDlgProc*>(proc)) shows = p->Stroke() == s;
  if (auto* p = dynamic_cast<CurveCapDlgProc*>(proc)) shows = p->owner == s;
  if (auto* p = dynamic_cast<ColorModDlgProc*>(proc)) shows = p->GetOwner() == s;
  // The procedure is left with a null stroke, which each of its refresh methods tests before use.
  if (shows) proc->SetThing(nullptr);
}

// ---- coordinates extension ----

INT_PTR Kvo3StrokeExcdDlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      // The handle is stored before RefreshOrigin, which returns early without a window.
      window = hWnd;
      RefreshOrigin();
      return 1;
    case WM_DESTROY:
      window = nullptr;
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDC_STROKE_ORIGIN_SCREEN || id == IDC_STROKE_ORIGIN_OBJECT) {
        // The object button stores 1 and the screen button stores 0, matching how RefreshOrigin
        // reads a nonzero origin as object.
        SetIntUndoable(BlockOf(stroke, K::kCoordExtBlock), K::kOrigin, id == IDC_STROKE_ORIGIN_OBJECT ? 1 : 0);
      }
      return 0;
    }
    default:
      return 0;
  }
}

void Kvo3StrokeExcdDlgProc::SetThing(ReferenceTarget* m) {
  stroke = dynamic_cast<Kvo3Stroke*>(m);
  RefreshOrigin();
}

void Kvo3StrokeExcdDlgProc::RefreshOrigin() {
  IParamBlock2* pb = BlockOf(stroke, K::kCoordExtBlock);
  if (!pb || !window) return;
  const int origin = pb->GetInt(K::kOrigin, 0);
  CheckDlgButton(window, IDC_STROKE_ORIGIN_OBJECT, origin ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, IDC_STROKE_ORIGIN_SCREEN, origin ? BST_UNCHECKED : BST_CHECKED);
  auto* std = dynamic_cast<StdUVGen*>(stroke->GetTheUVGen());
  // This is true only for a StdUVGen in the environment slot. Any other generator disables both
  // radio buttons.
  const bool environment = std && std->GetSlotType() == kMapSlotEnvironment;
  EnableWindow(GetDlgItem(window, IDC_STROKE_ORIGIN_SCREEN), environment);
  EnableWindow(GetDlgItem(window, IDC_STROKE_ORIGIN_OBJECT), environment);
  if (IParamMap2* map = pb->GetMap(0)) {
    // For example, an environment slot with origin 0 (screen) disables both Z spinners, because
    // they only apply with origin 1.
    const BOOL zScale = environment && origin == 1;
    map->Enable(K::kZScaleStart, zScale);
    map->Enable(K::kZScaleEnd, zScale);
  }
}

// ---- stroke ----

Kvo3StrokeBasicDlgProc::Kvo3StrokeBasicDlgProc(Kvo3Stroke* s) : stroke(s) { presetStore = strokePresetIni.get(); }

INT_PTR Kvo3StrokeBasicDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                        LPARAM lParam) {
  // Messages that the preset base consumes never reach the blend combo code below.
  if (PresetDlgProc::DlgProc(t, map, hWnd, msg, wParam, lParam)) return 1;
  // The handle follows each message's window and becomes null on WM_DESTROY, so a later
  // SelectBlend does nothing.
  window = msg == WM_DESTROY ? nullptr : hWnd;
  switch (msg) {
    case WM_INITDIALOG:
      FillBlendModeCombo(GetDlgItem(hWnd, IDC_STROKE_BLEND));
      // The combo index is the blend parameter's value, so the order in which FillBlendModeCombo
      // fills the list must match the parameter's values.
      SelectBlend();
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) != IDC_STROKE_BLEND) return 0;
      if (HIWORD(wParam) == CBN_SELCHANGE) {
        const int index = static_cast<int>(SendDlgItemMessageA(hWnd, IDC_STROKE_BLEND, CB_GETCURSEL, 0, 0));
        // CB_GETCURSEL gives a negative value when nothing is selected, and that case is ignored.
        if (index >= 0) SetIntUndoable(BlockOf(stroke, K::kBasicBlock), K::kBlend, index);
      }
      // Every notification from the combo counts as handled, not only selection changes.
      return 1;
    default:
      return 0;
  }
}

void Kvo3StrokeBasicDlgProc::SetThing(ReferenceTarget* m) {
  stroke = dynamic_cast<Kvo3Stroke*>(m);
  SelectBlend();
}

void Kvo3StrokeBasicDlgProc::SelectBlend() {
  IParamBlock2* pb = BlockOf(stroke, K::kBasicBlock);
  if (!pb || !window) return;
  SendDlgItemMessageA(window, IDC_STROKE_BLEND, CB_SETCURSEL, static_cast<WPARAM>(pb->GetInt(K::kBlend, 0)), 0);
}

void Kvo3StrokeBasicDlgProc::SavePreset(const char* name) {
  if (!stroke || !presetStore) return;
  // Block ids are taken as a contiguous range, and any id without a block is skipped.
  for (int id = K::kCoordExtBlock; id <= K::kColorModBlock; ++id) {
    if (IParamBlock2* pb = BlockOf(stroke, id)) SaveParamBlockToIni(presetStore, name, pb);
  }
  if (ICurve* c = FirstCurve(stroke->SizeCurveCtl())) SaveCurveToIni(presetStore, name, c, kSizeCurvePrefix);
  if (ICurve* c = FirstCurve(stroke->AlphaCurveCtl())) SaveCurveToIni(presetStore, name, c, kAlphaCurvePrefix);
  UVGen* uv = stroke->GetTheUVGen();
  // Only a standard generator is written, under its own prefix.
  if (uv && uv->IsStdUVGen()) SaveStdUVToIni(presetStore, name, static_cast<StdUVGen*>(uv), kStdUVPrefix);
}

void Kvo3StrokeBasicDlgProc::LoadPreset(const char* name) {
  if (!stroke || !presetStore) return;
  {
    // Macro recording stays off for the whole load. The scope ends before the dialogs are
    // refreshed.
    MacroRecorderOffScope quiet;
    // All block, curve and UV writes share one hold, so a single undo reverts the whole preset.
    theHold.Begin();
    for (int id = K::kCoordExtBlock; id <= K::kColorModBlock; ++id) {
      if (IParamBlock2* pb = BlockOf(stroke, id)) LoadParamBlockFromIni(presetStore, name, pb);
    }
    if (ICurve* c = FirstCurve(stroke->SizeCurveCtl())) LoadCurveFromIni(presetStore, name, c, kSizeCurvePrefix);
    if (ICurve* c = FirstCurve(stroke->AlphaCurveCtl())) LoadCurveFromIni(presetStore, name, c, kAlphaCurvePrefix);
    UVGen* uv = stroke->GetTheUVGen();
    if (uv && uv->IsStdUVGen()) LoadStdUVFromIni(presetStore, name, static_cast<StdUVGen*>(uv), kStdUVPrefix);
    theHold.Accept(LoadResString(IDS_PARAM_CHANGE));
  }
  // The blend combo, the coordinates dialog and the open damp rollouts are refreshed after
  // loading.
  SelectBlend();
  if (ParamDlg* coords = StrokeCoordinatesDialog()) coords->ReloadDialog();
  // The alpha procedure derives from the size procedure, so this cast finds either class.
  // Re-targeting to the same stroke makes the rollout take in the loaded curve.
  if (auto* p = OpenProc<Kvo3StrokeDampSizeDlgProc>(stroke, K::kDampSizeBlock)) p->SetThing(stroke);
  if (auto* p = OpenProc<Kvo3StrokeDampSizeDlgProc>(stroke, K::kDampAlphaBlock)) p->SetThing(stroke);
}

// ---- size and alpha reduction ----

Kvo3StrokeDampSizeDlgProc::Kvo3StrokeDampSizeDlgProc(Kvo3Stroke* s)
    : Kvo3StrokeDampSizeDlgProc(s, {kClipboardStrokeDampSize,
                                    {kClipboardBrushDetailDampAlpha, kClipboardBrushDetailDampSize, kClipboardStrokeDampAlpha},
                                    K::kSizeCurveRef,
                                    K::kDampSizeBlock,
                                    "StrokeDampSizeCurve",
                                    "StrokeDampSize"}) {}

// This constructor is protected so that the alpha procedure can pass its own curve, block and
// keys.
Kvo3StrokeDampSizeDlgProc::Kvo3StrokeDampSizeDlgProc(Kvo3Stroke* s, CurveCapConfig config)
    : CurveCapDlgProc(s, std::move(config)) {}

// Both damp rollouts share the stroke defaults handler.
IniHandler* Kvo3StrokeDampSizeDlgProc::GetIniHandler() { return strokeIni.get(); }

Kvo3StrokeDampAlphaDlgProc::Kvo3StrokeDampAlphaDlgProc(Kvo3Stroke* s)
    : Kvo3StrokeDampSizeDlgProc(s, {kClipboardStrokeDampAlpha,
                                    {kClipboardBrushDetailDampAlpha, kClipboardBrushDetailDampSize, kClipboardStrokeDampSize},
                                    K::kAlphaCurveRef,
                                    K::kDampAlphaBlock,
                                    // Spelled so in stored defaults files.
                                    "StrokeDampAlphaCureve",
                                    "StrokeDampAlpha"}) {}

// ---- colour range ----

Kvo3StrokeColorModDlgProc::Kvo3StrokeColorModDlgProc(Kvo3Stroke* s) : ColorModDlgProc(s) {}

// An owner that is not a stroke gives a null block, and the getters below then return zeros.
IParamBlock2* Kvo3StrokeColorModDlgProc::Block(int id) { return BlockOf(dynamic_cast<Kvo3Stroke*>(GetOwner()), id); }

Color Kvo3StrokeColorModDlgProc::GetColor(TimeValue t) {
  IParamBlock2* pb = Block(K::kBasicBlock);
  return pb ? pb->GetColor(K::kColor, t) : Color(0.0f, 0.0f, 0.0f);
}

Point3 Kvo3StrokeColorModDlgProc::GetRange(TimeValue t) {
  IParamBlock2* pb = Block(K::kColorModBlock);
  if (!pb) return Point3(0.0f, 0.0f, 0.0f);
  // The ranges are stored as percents, so 50 on each channel becomes (0.5, 0.5, 0.5).
  return Point3(pb->GetFloat(K::kColorModR, t), pb->GetFloat(K::kColorModG, t), pb->GetFloat(K::kColorModB, t)) *
         0.01f;
}

int Kvo3StrokeColorModDlgProc::GetMode(TimeValue t) {
  IParamBlock2* pb = Block(K::kColorModBlock);
  return pb ? pb->GetInt(K::kColorModType, t) : 0;
}

void Kvo3StrokeColorModDlgProc::SetMode(int m, TimeValue t) {
  // The mode is written at time t directly, without the undo hold that SetIntUndoable uses.
  if (IParamBlock2* pb = Block(K::kColorModBlock)) pb->SetValue(K::kColorModType, t, m);
}

IParamBlock2* Kvo3StrokeColorModDlgProc::GetParamBlock() { return Block(K::kColorModBlock); }

IniHandler* Kvo3StrokeColorModDlgProc::GetIniHandler() { return strokeIni.get(); }
