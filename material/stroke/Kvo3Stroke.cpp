/*
 * Defines the stroke texture: five parameter blocks described once at start-up with defaults from
 * two stores, plus a UV generator, two curve controls and a colour map held as references. Update
 * reads every block value at a time, clamps it to its declared range, scales it and derives the
 * cell terms into the settings cache, then plans a tile cache. The evaluations run the generator
 * with one of two samplers, both of which call EvalStroke. ConstructKvo3StrokeStatics must run
 * before LoadStrokeIniDefaults, which reads the stores and block descriptions it builds.
 */
#include "material/stroke/Kvo3Stroke.h"

#include <algorithm>
#include <cmath>

#include "core/ini/IniHandler.h"
#include "core/ini/IniSerializers.h"
#include "core/Settings.h"
#include "core/util/CloneReferences.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/ChunkIO.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/ParamDlg.h"
#include "host/sdk/Interface.h"
#include "host/sdk/ShadeContext.h"
#include "host/sdk/StdUVGen.h"
#include "material/stroke/Kvo3StrokeDlgProcs.h"
#include "material/stroke/StrokeRandom.h"
#include "material/stroke/StrokeShadeContext.h"
#include "resources/resource.h"

// Library-wide statics, each brought to life by an explicit Construct call rather than at static
// initialisation; ConstructKvo3StrokeStatics fills the five block descriptions.
constinit LibStatic<CDescKvo3Stroke> theKvo3StrokeDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3StrokeBlockDescs[5];
constinit LibStatic<StrokeIniHandler> strokeIni;
constinit LibStatic<MemIniHandler> strokePresetIni;

namespace {

using K = Kvo3Stroke;

// Every float parameter here goes through it, percent or not (the angle spans -3600 to 3600). It
// returns the definition so callers can chain further settings.
ParamDef& PercentSpinner(ParamBlockDesc2& b, ParamID id, const char* name, int nameId, float def, float lo, float hi,
                         int edit, int spin, float step) {
  return b.AddParam(id, name, TYPE_FLOAT, P_ANIMATABLE, nameId)
      .Default(def)
      .Range(lo, hi)
      .Spinner(SpinnerKind::Float, edit, spin, step);
}

void DefineCoordExt(ParamBlockDesc2& b) {
  b.SetRollout(IDD_KVO3STROKE_COORD_EXT, IDS_STROKE_TITLE_COORD_EXT);
  PercentSpinner(b, K::kRandomU, "strokeRandomU", IDS_STROKE_P_RANDOM_U, 0.0f, 0.0f, 100.0f, 1013, 1014, 0.01f);
  PercentSpinner(b, K::kRandomV, "strokeRandomV", IDS_STROKE_P_RANDOM_V, 0.0f, 0.0f, 100.0f, 1015, 1016, 0.01f);
  // The rollout drives the radio buttons itself (they depend on the generator's slot).
  b.AddParam(K::kOrigin, "strokeOrigin", TYPE_INT, 0, IDS_STROKE_P_ORIGIN).Default(0).Range(0, 1);
  // The Z scales use world-unit spinners and must stay at least 1.
  b.AddParam(K::kZScaleStart, "strokeZScaleStart", TYPE_FLOAT, P_ANIMATABLE, IDS_STROKE_P_ZSCALE_ST)
      .Default(100.0f)
      .Range(1.0f, 1000000.0f)
      .Spinner(SpinnerKind::Universe, 1017, 1018, 0.1f);
  b.AddParam(K::kZScaleEnd, "strokeZScaleEnd", TYPE_FLOAT, P_ANIMATABLE, IDS_STROKE_P_ZSCALE_ED)
      .Default(100.0f)
      .Range(1.0f, 1000000.0f)
      .Spinner(SpinnerKind::Universe, 1020, 1021, 0.1f);
}

void DefineBasic(ParamBlockDesc2& b) {
  b.SetRollout(IDD_KVO3STROKE_BASIC, IDS_STROKE_TITLE_BASIC);
  b.AddParam(K::kColor, "strokeColor", TYPE_RGBA, P_ANIMATABLE, IDS_STROKE_P_COLOR)
      .Default(Color(0.0f, 0.0f, 0.0f))
      .ColorSwatch(1016);
  PercentSpinner(b, K::kMapOpacity, "strokeMapOpacity", IDS_STROKE_P_MAP_OPACITY, 100.0f, 0.0f, 100.0f, 1017, 1018,
                 0.1f);
  b.AddParam(K::kMapEnable, "strokeMapEnable", TYPE_BOOL, P_ANIMATABLE, IDS_STROKE_P_MAP_ENABLE)
      .Default(true)
      .CheckBox(1019);
  // The map is kept in the stroke's own reference slot kMapRef, which is the slot that map_,
  // SetSubTexmap and GetReference work with.
  b.AddParam(K::kMap, "strokeMap", TYPE_TEXMAP, 0, IDS_STROKE_P_MAP)
      .OwnersRef(K::kMapRef)
      .Button(ParamControl::MapButton, 1020);
  // A blend-mode list position; the rollout drives its combo box.
  b.AddParam(K::kBlend, "strokeBlend", TYPE_INT, 0, IDS_STROKE_P_BLEND).Default(0).Range(0, 15);
  PercentSpinner(b, K::kAlpha, "strokeAlpha", IDS_STROKE_P_ALPHA, 100.0f, 0.0f, 100.0f, 1022, 1023, 0.1f);
  // The width's floor of 0.1 keeps cellH and the margins above zero.
  PercentSpinner(b, K::kWidth, "strokeWidth", IDS_STROKE_P_WIDTH, 5.0f, 0.1f, 100.0f, 1024, 1025, 0.01f);
  PercentSpinner(b, K::kWidthRnd, "strokeWidthRnd", IDS_STROKE_P_WIDTH_RND, 0.0f, 0.0f, 100.0f, 1026, 1029, 0.1f);
  PercentSpinner(b, K::kAnti, "strokeAnti", IDS_STROKE_P_ANTI, 0.0f, 0.0f, 1000.0f, 1038, 1039, 0.1f);
  PercentSpinner(b, K::kLength, "strokeLength", IDS_STROKE_P_LENGTH, 0.0f, 0.0f, 1000.0f, 1030, 1031, 0.1f);
  PercentSpinner(b, K::kLengthRnd, "strokeLengthRnd", IDS_STROKE_P_LENGTH_RND, 0.0f, 0.0f, 100.0f, 1032, 1033, 0.1f);
  // The scripting names of the spaces are spelled so in stored scenes and presets.
  PercentSpinner(b, K::kHSpace, "strokeHspase", IDS_STROKE_P_HSPACE, 10.0f, 0.0f, 100.0f, 1041, 1042, 0.1f);
  PercentSpinner(b, K::kHRnd, "strokeHrnd", IDS_STROKE_P_HRND, 0.0f, 0.0f, 100.0f, 1045, 1046, 0.1f);
  PercentSpinner(b, K::kVSpace, "strokeVspase", IDS_STROKE_P_VSPACE, 10.0f, 0.0f, 100.0f, 1043, 1044, 0.1f);
  PercentSpinner(b, K::kVRnd, "strokeVrnd", IDS_STROKE_P_VRND, 0.0f, 0.0f, 100.0f, 1047, 1048, 0.1f);
  PercentSpinner(b, K::kAngle, "strokeAngle", IDS_STROKE_P_ANGLE, 0.0f, -3600.0f, 3600.0f, 1034, 1035, 0.1f);
  PercentSpinner(b, K::kAngleRnd, "strokeAngleRnd", IDS_STROKE_P_ANGLE_RND, 0.0f, 0.0f, 180.0f, 1036, 1037, 0.1f);
  PercentSpinner(b, K::kBend, "strokeBend", IDS_STROKE_P_BEND, 0.0f, -100.0f, 100.0f, 1040, 1049, 0.1f);
  PercentSpinner(b, K::kSurface, "strokeSurface", IDS_STROKE_P_SURFACE, 0.0f, -200.0f, 200.0f, 1050, 1051, 0.1f);
}

// Both damp blocks use the same two parameter IDs under different names, so Update and
// RefreshRollouts read them alike; only the dialog, the titles and the names differ.
void DefineDamp(ParamBlockDesc2& b, int dialog, int title, const char* enableName, int enableId,
                const char* randomName, int randomId) {
  b.SetRollout(dialog, title);
  b.AddParam(K::kDampEnable, enableName, TYPE_BOOL, P_ANIMATABLE, enableId).Default(false).CheckBox(1002);
  PercentSpinner(b, K::kDampRandom, randomName, randomId, 0.0f, 0.0f, 100.0f, 1020, 1021, 0.1f);
}

void DefineColorMod(ParamBlockDesc2& b) {
  b.SetRollout(IDD_KVO3STROKE_COLOR_MOD, IDS_STROKE_TITLE_COLOR_MOD);
  // 0 RGB, 1 HSV; the rollout drives its own controls.
  b.AddParam(K::kColorModType, "colorModType", TYPE_INT, 0, IDS_STROKE_P_COLOR_MOD_TYPE).Default(0).Range(0, 1);
  PercentSpinner(b, K::kColorModR, "colorModR", IDS_STROKE_P_COLOR_MOD_R, 0.0f, 0.0f, 100.0f, 1050, 1051, 0.1f);
  PercentSpinner(b, K::kColorModG, "colorModG", IDS_STROKE_P_COLOR_MOD_G, 0.0f, 0.0f, 100.0f, 1052, 1053, 0.1f);
  PercentSpinner(b, K::kColorModB, "colorModB", IDS_STROKE_P_COLOR_MOD_B, 0.0f, 0.0f, 100.0f, 1054, 1055, 0.1f);
}

// Curve-default sections of the defaults file (spelled so in stored files).
constexpr const char* kSizeCurveSection = "StrokeDampSizeCurve";
constexpr const char* kAlphaCurveSection = "StrokeDampAlphaCureve";

constexpr DWORD kCurveCtlFlags = 527;

}  // namespace

// Builds both stores before the block descriptions; the preset store is bound to a file in the
// settings folder.
void ConstructKvo3StrokeStatics() {
  strokeIni.Construct("stroke default store");
  MemIniHandler& presets = strokePresetIni.Construct("stroke preset store", GetSettingsFolder(), kFileStrokePresets);
  // A missing or unreadable file is an empty store; the file is kept as it is.
  presets.LoadFile(presets.GetPath());

  // Auto construction makes the blocks for each new stroke (MakeAutoParamBlocks), and auto UI
  // makes their rollouts (CreateParamDlgs).
  const DWORD flags = P_AUTO_CONSTRUCT | P_AUTO_UI;
  DefineCoordExt(theKvo3StrokeBlockDescs[0].Construct("Kvo3Stroke block coord_ext", Kvo3Stroke::kCoordExtBlock,
                                                      "coord_ext", 0, nullptr, flags, 0));
  DefineBasic(theKvo3StrokeBlockDescs[1].Construct("Kvo3Stroke block basic", Kvo3Stroke::kBasicBlock, "basic", 0,
                                                   nullptr, flags, 1));
  DefineDamp(theKvo3StrokeBlockDescs[2].Construct("Kvo3Stroke block damp_size", Kvo3Stroke::kDampSizeBlock,
                                                  "damp_size", 0, nullptr, flags, 2),
             IDD_KVO3STROKE_DAMP_SIZE, IDS_STROKE_TITLE_DAMP_SIZE, "dampSizeEnable", IDS_STROKE_P_DAMP_SIZE_ENABLE,
             "dampSizeRandom", IDS_STROKE_P_DAMP_SIZE_RANDOM);
  DefineDamp(theKvo3StrokeBlockDescs[3].Construct("Kvo3Stroke block damp_alpha", Kvo3Stroke::kDampAlphaBlock,
                                                  "damp_alpha", 0, nullptr, flags, 3),
             IDD_KVO3STROKE_DAMP_ALPHA, IDS_STROKE_TITLE_DAMP_ALPHA, "dampAlphaEnable",
             IDS_STROKE_P_DAMP_ALPHA_ENABLE, "dampAlphaRandom", IDS_STROKE_P_DAMP_ALPHA_RANDOM);
  DefineColorMod(theKvo3StrokeBlockDescs[4].Construct("Kvo3Stroke block color_mod", Kvo3Stroke::kColorModBlock,
                                                      "color_mod", 0, nullptr, flags, 4));
}

// Must follow ConstructKvo3StrokeStatics, because it reads strokeIni and the damp and colour-mod
// block descriptions made there, at indexes 2, 3 and 4.
void LoadStrokeIniDefaults() {
  // The coordinates-extension and basic blocks keep no stored defaults; the damp curves read theirs when made.
  StrokeIniHandler* store = strokeIni.get();
  LoadParamDefaultsFromIni(store, "StrokeColorRange", theKvo3StrokeBlockDescs[4].get());
  LoadParamDefaultsFromIni(store, "StrokeDampSize", theKvo3StrokeBlockDescs[2].get());
  LoadParamDefaultsFromIni(store, "StrokeDampAlpha", theKvo3StrokeBlockDescs[3].get());
}

// ---- derived terms ----

void StrokeSettings::Derive() {
  // Cell width adds the length, the horizontal space and both stroke ends. With length 10, width 5
  // and space 10 that is 30, less (1 - 5/10) * 5 = 2.5, giving 27.5. When the width is at least
  // the length (the length is 0 by default), nothing is taken off and the division never runs.
  const float w = width;
  const float L = length;
  cellW = L + hSpace + 2.0f * w;
  if (!(w >= L)) cellW -= (1.0f - w / L) * w;
  // cellH: width 5 and space 10 give 20.
  cellH = 2.0f * w + vSpace;
  const float gamma = anti * 0.01f;
  // softStart falls from 0.9 as anti rises. Past anti 100 it turns negative and is squeezed toward
  // -2: anti 200 gives -0.9, then -0.9 / 1.45 = -0.62; anti 1000 gives -8.1 / 5.05 = -1.60.
  softStart = (1.0f - gamma) * 0.9f;
  if (softStart < 0.0f) softStart = softStart / (1.0f - 0.5f * softStart);
  // widthFactor is 1 at anti 0 and 1.75 at anti 100.
  widthFactor = 0.75f * gamma + 1.0f;
  // e runs from 0.5 to 1 over length randomness 0..100, and b is the widened, randomised width.
  // The defaults (width 5, no randomness, anti 0, length 0) give marginX = marginY = 5.
  const float e = lengthRnd * 0.005f + 0.5f;
  const float b = (widthRnd * 0.01f + 1.0f) * widthFactor * w;
  marginX = e * L + b;
  // The vertical margin counts only the length projected by half the angle randomness: randomness
  // 180 gives sin 90° = 1, the full e * L, and 0 gives none.
  marginY = std::sin(angleRnd * 0.5f * kStrokeDegToRad) * e * L + b;
  const float a = angle * kStrokeDegToRad;
  cosA = std::cos(a);
  sinA = std::sin(a);
}

// ---- samplers ----

namespace {

// The mono value of both roads: the colour clamped to 0..1, then the mean of its channels.
float MonoOf(AColor c) {
  c.ClampMinMax();
  return (c.r + c.g + c.b) * 0.33333334f;
}

}  // namespace

StrokeSampler::~StrokeSampler() = default;

// Premultiplies by alpha, so (1, 0, 0, 0.5) becomes (0.5, 0, 0, 0.5). Frame step 0 and scale 1 are
// the values used outside a zone.
AColor StrokeSampler::Sample(ShadeContext& sc, float u, float v) {
  const AColor c = stroke_->EvalStroke(sc, u, v, 0, 1.0f);
  return AColor(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
}
// The filter widths are ignored, so filtered sampling is point sampling.
AColor StrokeSampler::SampleFilter(ShadeContext& sc, float u, float v, float, float) {
  return Sample(sc, u, v);
}
float StrokeSampler::SampleMono(ShadeContext& sc, float u, float v) {
  return MonoOf(Sample(sc, u, v));
}
float StrokeSampler::SampleMonoFilter(ShadeContext& sc, float u, float v, float, float) {
  return SampleMono(sc, u, v);
}

StrokeSampler2::~StrokeSampler2() = default;

AColor StrokeSampler2::Sample(ShadeContext& sc, float u, float v) {
  // The generator hands the caller's context through unchanged, so this is the zone's wrapper; anything else
  // (a foreign generator that wraps contexts) samples plainly.
  if (auto* ssc = dynamic_cast<StrokeShadeContext*>(&sc))
    return stroke_->EvalStroke(ssc->Parent(), u, v, ssc->frameStep, ssc->scale);
  return stroke_->EvalStroke(sc, u, v, 0, 1.0f);
}
AColor StrokeSampler2::SampleFilter(ShadeContext& sc, float u, float v, float, float) {
  return Sample(sc, u, v);
}
float StrokeSampler2::SampleMono(ShadeContext& sc, float u, float v) {
  return MonoOf(Sample(sc, u, v));
}
float StrokeSampler2::SampleMonoFilter(ShadeContext& sc, float u, float v, float, float) {
  return SampleMono(sc, u, v);
}

// ---- the object ----

Kvo3Stroke::Kvo3Stroke() {
  // The seed tables are filled first. The blocks then arrive through SetReference, and
  // ResetSubObjects, which needs them, resets them and makes the generator and both curves.
  FillStrokeSeedTables();
  theKvo3StrokeDesc->MakeAutoParamBlocks(this);
  ResetSubObjects();
}

Kvo3Stroke::~Kvo3Stroke() {
  // Rollouts still open on this stroke let go of it: they may outlive it by a message or two.
  for (IParamBlock2* b : blocks_) ReleaseStrokeRollout(b, this);
  // The controls may outlive this stroke (an undo record can hold them): they must not call back into it.
  for (ICurveCtl* c : curves_) {
    if (c && c->GetResourceMaker() == this) c->RegisterResourceMaker(nullptr);
  }
}

void Kvo3Stroke::GetClassName(CStr& s) {
  s = LoadResText(IDS_KVO3STROKE_CLASS_NAME);
}

// Slots 0..4 are the blocks, named by their descriptions' titles; a missing block or title gives
// an empty name.
CStr Kvo3Stroke::SubAnimName(int i) {
  if (i >= 0 && i < 5) {
    IParamBlock2* b = blocks_[i];
    const int title = b && b->GetDesc() ? b->GetDesc()->title : 0;
    return title ? LoadResText(static_cast<UINT>(title)) : CStr();
  }
  switch (i) {
    case kUVGenRef:
      return LoadResText(IDS_STROKE_COORDINATES);
    case kSizeCurveRef:
      return LoadResText(IDS_STROKE_SIZE_CURVE);
    case kAlphaCurveRef:
      return LoadResText(IDS_STROKE_ALPHA_CURVE);
    case kMapRef:
      return GetSubTexmapSlotName(0);
    default:
      return CStr();
  }
}

IParamBlock2* Kvo3Stroke::GetParamBlock(int i) {
  return i >= 0 && i < 5 ? blocks_[i] : nullptr;
}

IParamBlock2* Kvo3Stroke::GetParamBlockByID(BlockID id) {
  for (IParamBlock2* b : blocks_) {
    if (b && b->ID() == id) return b;
  }
  return nullptr;
}

RefTargetHandle Kvo3Stroke::GetReference(int i) {
  if (i >= 0 && i < 5) return blocks_[i];
  switch (i) {
    case kUVGenRef:
      return uvGen_;
    case kSizeCurveRef:
      return curves_[0];
    case kAlphaCurveRef:
      return curves_[1];
    case kMapRef:
      return map_;
    default:
      return nullptr;
  }
}

void Kvo3Stroke::SetReference(int i, RefTargetHandle target) {
  // A scene file may put anything into a slot: what is not of the slot's kind is held as nothing.
  if (i >= 0 && i < 5) {
    // A deleted stroke loses its blocks first: the rollouts open on them must not keep pointing at it.
    if (blocks_[i] && blocks_[i] != target) ReleaseStrokeRollout(blocks_[i], this);
    blocks_[i] = dynamic_cast<IParamBlock2*>(target);
    return;
  }
  switch (i) {
    case kUVGenRef:
      uvGen_ = dynamic_cast<UVGen*>(target);
      break;
    case kSizeCurveRef:
    case kAlphaCurveRef: {
      // The control in the slot answers to this stroke, however it got there (made, cloned, loaded, undone).
      ICurveCtl*& slot = curves_[i - kSizeCurveRef];
      // Only a control answering to this stroke is cut loose, so a control that another stroke
      // took over keeps its maker.
      if (slot && slot != target && slot->GetResourceMaker() == this) slot->RegisterResourceMaker(nullptr);
      slot = dynamic_cast<ICurveCtl*>(target);
      if (slot) slot->RegisterResourceMaker(this);
      break;
    }
    case kMapRef:
      map_ = dynamic_cast<Texmap*>(target);
      break;
    default:
      break;
  }
  // Any change to a non-block slot makes the next Update re-read everything.
  ivalid_ = NEVER;
}

// Only slot 0 exists; the replacement goes through SetReference, which also invalidates.
void Kvo3Stroke::SetSubTexmap(int i, Texmap* m) {
  if (i != 0) return;
  ReplaceReference(kMapRef, m);
  ivalid_ = NEVER;
}

CStr Kvo3Stroke::GetSubTexmapSlotName(int i) {
  return i == 0 ? LoadResText(IDS_STROKE_COLOR_MAP) : CStr();
}

UVGen* Kvo3Stroke::GetTheUVGen() {
  return uvGen_;
}

// Without a generator the stroke reports no requirements.
ULONG Kvo3Stroke::Requirements(int subMtlNum) {
  return uvGen_ ? uvGen_->Requirements(subMtlNum) : 0;
}

void Kvo3Stroke::LocalMappingsRequired(int subMtlNum, BitArray& mapReq, BitArray& bumpReq) {
  if (uvGen_) uvGen_->LocalMappingsRequired(subMtlNum, mapReq, bumpReq);
}

// ---- reset ----

void Kvo3Stroke::ResetSubObjects() {
  ivalid_ = NEVER;
  for (IParamBlock2* b : blocks_) {
    if (b) b->ResetAll(TRUE, TRUE);
  }

  // Only the standard generator can be reset; any other kind (a scene may hold one) gives way to a new standard one.
  if (auto* std = dynamic_cast<StdUVGen*>(uvGen_)) {
    std->Reset();
  } else {
    ReplaceReference(kUVGenRef, GetNewDefaultUVGen());
  }
  // Casts again, because the replacement may itself not be a standard generator, and then it keeps
  // its own settings.
  if (auto* std = dynamic_cast<StdUVGen*>(uvGen_)) {
    // The environment slot with screen mapping is the default; Update honours the origin parameter
    // only in that slot. The macro recorder is kept out of these settings.
    MacroRecorderOffScope off;
    std->SetClipFlag(FALSE);
    std->InitSlotType(kMapSlotEnvironment);
    std->SetCoordMapping(kUVMapScreenEnv);
    std->SetBlur(0.0f, 0);
    std->SetBlurOffs(0.0f, 0);
  }

  // The curves run last, after any generator replacement, and each reloads its stored or built-in
  // shape.
  MakeCurve(0);
  MakeCurve(1);
  ivalid_ = NEVER;
}

void Kvo3Stroke::MakeCurve(int which) {
  const int ref = kSizeCurveRef + which;
  // Only an empty slot gets a new control; one already there (loaded or cloned) is kept and
  // reconfigured below. Without the host interface, the control is constructed directly.
  if (!curves_[which]) {
    Interface* ip = GetCOREInterface();
    auto* made = ip ? static_cast<ReferenceTarget*>(ip->CreateInstance(REF_MAKER_CLASS_ID, CURVE_CONTROL_CLASS_ID))
                    : new ICurveCtl;
    ReplaceReference(ref, made);
  }
  ICurveCtl* ctl = curves_[which];
  if (!ctl) return;
  ctl->RegisterResourceMaker(this);
  ctl->SetCCFlags(kCurveCtlFlags);
  ctl->SetXRange(0.0f, 1.0f, TRUE);
  ctl->SetYRange(0.0f, 1.0f);
  // Curve 0 is shown and curve 1 hidden; then a single curve is kept.
  BitArray shown(2);
  shown.Set(0);
  shown.Clear(1);
  ctl->SetDisplayMode(shown);
  ctl->SetNumCurves(1, FALSE);
  NewCurveCreatedCallback(0, ctl);
}

void Kvo3Stroke::Reset() {
  // The descriptor resets the blocks, and ResetSubObjects then redoes the generator and the
  // curves.
  theKvo3StrokeDesc->Reset(this, TRUE, TRUE);
  ResetSubObjects();
}

void Kvo3Stroke::ResetCallback(int curvenum, ICurveCtl* control) {
  NewCurveCreatedCallback(curvenum, control);
  // Reloads the default shape first, then fits the view to it.
  if (control) control->ZoomExtents();
}

void Kvo3Stroke::NewCurveCreatedCallback(int curvenum, ICurveCtl* control) {
  ICurve* curve = control ? control->GetControlCurve(curvenum) : nullptr;
  if (!curve) return;
  // The section follows the slot the control sits in; a control in neither slot skips the store.
  const char* section = control == curves_[1] ? kAlphaCurveSection : control == curves_[0] ? kSizeCurveSection
                                                                                          : nullptr;
  if (section && strokeIni.get() && LoadCurveFromIni(strokeIni.get(), section, curve, "")) return;
  // The built-in shape, used when the store has none: point 0 at y 1, point 1 at y 0, with x
  // locked on both.
  curve->SetNumPts(2);
  const float ys[2] = {1.0f, 0.0f};
  for (int k = 0; k < 2; ++k) {
    Interval valid = FOREVER;
    CurvePoint p = curve->GetPoint(0, k, &valid);
    p.p.y = ys[k];
    p.flags |= kCurvePointLockedX;
    curve->SetPoint(0, k, &p, FALSE, TRUE);
  }
  curve->SetLookupTableSize(128);
}

// ---- rollouts ----

namespace {

// The generator's rollout as the stroke's dialog holds it: it forwards everything and, when it closes, stops being
// the process's coordinates dialog, so neither a later preset load nor a re-targeting reaches a closed rollout.
class StrokeCoordinatesDlg : public ParamDlg {
 public:
  explicit StrokeCoordinatesDlg(ParamDlg* inner) : inner_(inner) {}
  ~StrokeCoordinatesDlg() override;
  Class_ID ClassID() override { return inner_->ClassID(); }
  void SetThing(ReferenceTarget* m) override { inner_->SetThing(m); }
  ReferenceTarget* GetThing() override { return inner_->GetThing(); }
  void SetTime(TimeValue t) override { inner_->SetTime(t); }
  void ReloadDialog() override { inner_->ReloadDialog(); }
  void DeleteThis() override { delete this; }
  void ActivateDlg(BOOL onOff) override { inner_->ActivateDlg(onOff); }

 private:
  ParamDlg* inner_;
};

// The newest stroke's generator rollout, replaced by each CreateParamDlg; StrokeCoordinatesDialog
// hands it out.
StrokeCoordinatesDlg* coordinatesDialog = nullptr;

StrokeCoordinatesDlg::~StrokeCoordinatesDlg() {
  // Cleared only if it is still current, so an older rollout closing late leaves a newer one in
  // place.
  if (coordinatesDialog == this) coordinatesDialog = nullptr;
  inner_->DeleteThis();
}

}  // namespace

ParamDlg* StrokeCoordinatesDialog() { return coordinatesDialog; }

ParamDlg* Kvo3Stroke::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
  StrokeCoordinatesDlg* coords = nullptr;
  // The generator's rollout is made and wrapped first. If the master dialog fails, deleting the
  // wrapper also clears coordinatesDialog.
  if (ParamDlg* uv = uvGen_ ? uvGen_->CreateParamDlg(hwMtlEdit, imp) : nullptr) {
    coords = new StrokeCoordinatesDlg(uv);
    coordinatesDialog = coords;
  }
  IAutoMParamDlg* master = theKvo3StrokeDesc->CreateParamDlgs(hwMtlEdit, imp, this);
  if (!master) {
    if (coords) coords->DeleteThis();
    return nullptr;
  }
  master->AddDlg(coords);
  // Each block with an open map gets the procedure for its position; the color_mod block falls to
  // the default case.
  for (int b = 0; b < 5; ++b) {
    IParamMap2* map = blocks_[b] ? blocks_[b]->GetMap(0) : nullptr;
    if (!map) continue;
    switch (b) {
      case kCoordExtBlock:
        map->SetUserDlgProc(new Kvo3StrokeExcdDlgProc(this));
        break;
      case kBasicBlock:
        map->SetUserDlgProc(new Kvo3StrokeBasicDlgProc(this));
        break;
      case kDampSizeBlock:
        map->SetUserDlgProc(new Kvo3StrokeDampSizeDlgProc(this));
        break;
      case kDampAlphaBlock:
        map->SetUserDlgProc(new Kvo3StrokeDampAlphaDlgProc(this));
        break;
      default:
        map->SetUserDlgProc(new Kvo3StrokeColorModDlgProc(this));
        break;
    }
  }
  theKvo3StrokeDesc->RestoreRolloutState();
  return master;
}

BOOL Kvo3Stroke::SetDlgThing(ParamDlg* dlg) {
  // Answers only for the current coordinates rollout, pointing it at this stroke's generator;
  // returns FALSE for any other dialog.
  if (!dlg || dlg != coordinatesDialog) return FALSE;
  dlg->SetThing(uvGen_);
  return TRUE;
}

void Kvo3Stroke::RefreshRollouts(int b, ParamID p) {
  IParamBlock2* pb = b >= 0 && b < 5 ? blocks_[b] : nullptr;
  IParamMap2* map = pb ? pb->GetMap(0) : nullptr;
  if (!map) return;
  // The changed control is redrawn first. The cases below then refresh what a procedure draws
  // itself: the origin radios, the blend combo, and the colour-mod rollout, which also follows the
  // basic colour.
  map->Invalidate(p);
  ParamMap2UserDlgProc* proc = map->GetUserDlgProc();
  const TimeValue now = GetCOREInterfaceTime();
  auto colorRange = [&] {
    IParamMap2* m = blocks_[kColorModBlock] ? blocks_[kColorModBlock]->GetMap(0) : nullptr;
    if (auto* c = m ? dynamic_cast<Kvo3StrokeColorModDlgProc*>(m->GetUserDlgProc()) : nullptr) c->Update(now);
  };
  switch (b) {
    case kCoordExtBlock:
      if (auto* e = dynamic_cast<Kvo3StrokeExcdDlgProc*>(proc); e && p == kOrigin) e->RefreshOrigin();
      break;
    case kBasicBlock:
      if (auto* basic = dynamic_cast<Kvo3StrokeBasicDlgProc*>(proc)) {
        if (p == kBlend) basic->SelectBlend();
        if (p == kColor) colorRange();
      }
      break;
    case kDampSizeBlock:
    case kDampAlphaBlock:
      if (auto* damp = dynamic_cast<Kvo3StrokeDampSizeDlgProc*>(proc); damp && p == kDampEnable) damp->Update(now);
      break;
    default:
      colorRange();
      break;
  }
}

// ---- change messages ----

RefResult Kvo3Stroke::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message, BOOL) {
  // Any change from any reference drops the cached settings; a change from a block also refreshes
  // its rollout for the parameter last changed.
  switch (message) {
    case REFMSG_CHANGE:
      ivalid_ = NEVER;
      for (int b = 0; b < 5; ++b) {
        if (hTarget && hTarget == blocks_[b]) RefreshRollouts(b, blocks_[b]->LastNotifyParamID());
      }
      // The origin radio buttons depend on the generator's slot as well.
      if (hTarget && hTarget == uvGen_) {
        IParamMap2* m = blocks_[kCoordExtBlock] ? blocks_[kCoordExtBlock]->GetMap(0) : nullptr;
        if (auto* e = m ? dynamic_cast<Kvo3StrokeExcdDlgProc*>(m->GetUserDlgProc()) : nullptr) e->RefreshOrigin();
      }
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // A restructured sub-object is passed up to dependents as a plain change.
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
    default:
      break;
  }
  return REF_SUCCEED;
}

// ---- scene file and copies ----

IOResult Kvo3Stroke::Save(ISave* isave) {
  // Only the base-material data is written, as its own chunk; the referenced sub-objects are not
  // written here.
  isave->BeginChunk(kMtlBaseChunk);
  const IOResult r = MtlBase::Save(isave);
  isave->EndChunk();
  return r;
}

IOResult Kvo3Stroke::Load(ILoad* iload) {
  IOResult r;
  // Unknown chunks are opened and closed unread. Reaching the end (IO_END) counts as success, and
  // any other stop as an error.
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kMtlBaseChunk) r = MtlBase::Load(iload);
    if (r != IO_OK) return r;
    if (iload->CloseChunk() != IO_OK) return IO_ERROR;
  }
  return r == IO_END ? IO_OK : IO_ERROR;
}

RefTargetHandle Kvo3Stroke::Clone(RemapDir& remap) {
  // The new stroke's constructor makes default sub-objects; CloneReferencesInto then fills its
  // slots from this one through remap.
  auto* copy = new Kvo3Stroke;
  copy->SetName(GetName());
  copy->gbufID = gbufID;
  CloneReferencesInto(this, copy, kNumRefs, remap);
  BaseClone(this, copy, remap);
  return copy;
}

// ---- update ----

void Kvo3Stroke::Update(TimeValue t, Interval& valid) {
  // Re-reads only when t is outside the last validity; the interval starts at FOREVER and each
  // read narrows it.
  if (!ivalid_.InInterval(t)) {
    ivalid_ = FOREVER;
    if (uvGen_) uvGen_->Update(t, ivalid_);

    StrokeSettings s;
    // Values are held to their parameters' ranges: a script or scene may write past them, and a width randomness
    // or softness far beyond its range would make every sample visit an unbounded number of cells.
    auto readF = [&](IParamBlock2* b, ParamID id, float& v) {
      // A missing block or a failed read leaves the field's default. Out-of-range values are
      // clamped (width 500 becomes 100). NaN survives std::clamp and is then replaced by the
      // parameter's default, or by 0 without a definition.
      if (!b || !b->GetValue(id, t, v, ivalid_)) return;
      const ParamDef* d = b->GetDesc()->GetParamDef(id);
      if (d && d->hasRange) v = std::clamp(v, d->rangeLow.f, d->rangeHigh.f);
      if (!std::isfinite(v)) v = d ? d->def.f : 0.0f;
    };
    auto readI = [&](IParamBlock2* b, ParamID id, int& v) {
      if (!b || !b->GetValue(id, t, v, ivalid_)) return;
      const ParamDef* d = b->GetDesc()->GetParamDef(id);
      if (d && d->hasRange) v = std::clamp(v, d->rangeLow.i, d->rangeHigh.i);
    };

    IParamBlock2* ext = blocks_[kCoordExtBlock];
    readF(ext, kRandomU, s.randomU);
    readF(ext, kRandomV, s.randomV);
    readF(ext, kZScaleStart, s.zScaleStart);
    readF(ext, kZScaleEnd, s.zScaleEnd);
    readI(ext, kOrigin, s.origin);
    const auto* std = dynamic_cast<StdUVGen*>(uvGen_);
    // The origin applies only to a standard generator in the environment slot; otherwise it is 0.
    if (!std || std->GetSlotType() != kMapSlotEnvironment) s.origin = 0;

    IParamBlock2* basic = blocks_[kBasicBlock];
    // The colour is read unclamped.
    if (basic) basic->GetValue(kColor, t, s.baseColor, ivalid_);
    readF(basic, kMapOpacity, s.mapOpacity);
    readI(basic, kMapEnable, s.mapEnable);
    readI(basic, kBlend, s.blend);
    readF(basic, kAlpha, s.alpha);
    readF(basic, kWidth, s.width);
    readF(basic, kWidthRnd, s.widthRnd);
    readF(basic, kAnti, s.anti);
    readF(basic, kLength, s.length);
    readF(basic, kLengthRnd, s.lengthRnd);
    readF(basic, kHSpace, s.hSpace);
    readF(basic, kHRnd, s.hRnd);
    readF(basic, kVSpace, s.vSpace);
    readF(basic, kVRnd, s.vRnd);
    readF(basic, kAngle, s.angle);
    readF(basic, kAngleRnd, s.angleRnd);
    readF(basic, kBend, s.bend);
    readF(basic, kSurface, s.surface);

    readI(blocks_[kDampSizeBlock], kDampEnable, s.dampSizeEnable);
    readF(blocks_[kDampSizeBlock], kDampRandom, s.dampSizeRandom);
    readI(blocks_[kDampAlphaBlock], kDampEnable, s.dampAlphaEnable);
    readF(blocks_[kDampAlphaBlock], kDampRandom, s.dampAlphaRandom);

    IParamBlock2* mod = blocks_[kColorModBlock];
    readI(mod, kColorModType, s.colorModType);
    readF(mod, kColorModR, s.colorModR);
    readF(mod, kColorModG, s.colorModG);
    readF(mod, kColorModB, s.colorModB);

    // Floors for Derive: a positive width keeps cellH and the margins positive even when the block
    // is missing.
    s.width = std::max(s.width, 0.001f);
    s.hSpace = std::max(s.hSpace, 0.0f);
    s.vSpace = std::max(s.vSpace, 0.0f);
    s.blend = std::clamp(s.blend, 0, 15);
    // Percentages become fractions, so alpha 100 gives 1. The damp randomness maps 0..100 to 0..2,
    // so 50 gives 1.
    s.alpha *= 0.01f;
    s.dampSizeRandom *= 0.02f;
    s.dampAlphaRandom *= 0.02f;
    // colorJitter is decided on the raw percentages, before they become fractions.
    s.colorJitter = (s.colorModR != 0.0f || s.colorModG != 0.0f || s.colorModB != 0.0f) ? 1 : 0;
    s.colorModR *= 0.01f;
    s.colorModG *= 0.01f;
    s.colorModB *= 0.01f;
    // Derive runs on the scaled values, and the cache takes the finished settings.
    s.Derive();
    cache_ = s;
    // The tiles kept belong to the old settings.
    tileSize_ = PlanStrokeTileSize(s);
    // A positive tile size keeps the one cache, emptied, or makes it; otherwise no tile cache is
    // kept.
    if (tileSize_ > 0.0f) {
      if (tiles_)
        tiles_->Reset();
      else
        tiles_ = std::make_unique<StrokeTileCache>();
    } else {
      tiles_.reset();
    }

    // The map and the curves narrow the validity too.
    if (map_) map_->Update(t, ivalid_);
    for (ICurveCtl* c : curves_) {
      if (c) c->Update(t, ivalid_);
    }
  }
  // Applied on every call, cached or not, so callers always get the stroke's validity.
  valid &= ivalid_;
}

Interval Kvo3Stroke::Validity(TimeValue t) {
  Interval scratch = FOREVER;
  // The interval is only scratch: the answer is ivalid_ itself, brought up to date for t.
  Update(t, scratch);
  return ivalid_;
}

// ---- evaluation ----

AColor Kvo3Stroke::EvalColor(ShadeContext& sc) {
  // Goes through sampler_, so the colour comes premultiplied; without a generator it is
  // transparent black.
  return uvGen_ ? uvGen_->EvalUVMap(sc, &sampler_, TRUE) : AColor(0.0f, 0.0f, 0.0f, 0.0f);
}

float Kvo3Stroke::EvalMono(ShadeContext& sc) {
  return uvGen_ ? uvGen_->EvalUVMapMono(sc, &sampler_, TRUE) : 0.0f;
}

Point3 Kvo3Stroke::EvalNormalPerturb(ShadeContext& sc) {
  if (!uvGen_) return Point3(0.0f, 0.0f, 0.0f);
  Point3 dPdu, dPdv;
  uvGen_->GetBumpDP(sc, dPdu, dPdv);
  const Point2 d = uvGen_->EvalDeriv(sc, &sampler_, TRUE);
  // The derivatives are scaled by 0.02 along the generator's surface directions.
  return dPdu * (d.x * 0.02f) + dPdv * (d.y * 0.02f);
}

ZoneStrokeSample Kvo3Stroke::EvalForZone(ShadeContext& sc, int frameStep, float strokeScale) {
  AColor c;
  // The context's cache, keyed by this stroke, serves repeat calls within the sample; alpha and
  // blend still come from the current settings.
  if (!sc.GetCache(this, c)) {
    if (uvGen_) {
      // The wrapper carries the frame step and scale to StrokeSampler2, which unwraps it.
      StrokeShadeContext wrapper(sc, frameStep, strokeScale);
      c = uvGen_->EvalUVMap(wrapper, &sampler2_, TRUE);
    } else {
      c = AColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    sc.PutCache(this, c);
  }
  ZoneStrokeSample r;
  r.color = Color(c.r, c.g, c.b);
  // Alpha 0.8 with stroke alpha 50 (0.5 in the cache) gives 0.4.
  r.alpha = c.a * cache_.alpha;
  r.blend = cache_.blend;
  return r;
}
