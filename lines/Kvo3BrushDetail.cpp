/*
 * Implements the brush detail texture map: it defines and registers the six parameter blocks with
 * their rollouts and defaults, keeps the ten references in slots that accept only fitting targets,
 * and turns block values into a cached tip record, per-draw settings and weld values.
 * ConstructKvo3BrushDetailStatics must run before any detail is made, since the constructor builds
 * its blocks from the descriptors it fills; LoadBrushDetailIniDefaults then replaces descriptor
 * defaults. Every read goes through UpdateTip, which refills the tip cache under tipLock_ when the
 * time falls outside the cache's validity, then updates the maps outside the lock and narrows the
 * validity by theirs. Reference changes and change messages empty the cache through ForgetTip and
 * repaint editors through LineUiLink and BrushEditorLink.
 */
#include "lines/Kvo3BrushDetail.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Settings.h"
#include "core/ini/IniSerializers.h"
#include "core/util/CloneReferences.h"
#include "core/util/MtlTreeWalk.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/ICurve.h"
#include "host/sdk/Interface.h"
#include "lines/BrushEditorLink.h"
#include "lines/Kvo3Brush.h"
#include "lines/LineUiLink.h"
#include "lines/engine/Kvo3BrushDrawParams.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3BrushDetail> theKvo3BrushDetailDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3BrushDetailBlockDescs[Kvo3BrushDetail::kNumBlocks];
constinit LibStatic<BrushDetailIniHandler> brushDetailIni;
constinit LibStatic<MemIniHandler> lineBrushPresetIni;
constinit LibStatic<MemIniHandler> lineStrokePresetIni;

// Entry i must name block i's section: LoadBrushDetailIniDefaults pairs sections and descriptors
// by index only.
const char* const kBrushDetailIniSections[Kvo3BrushDetail::kNumBlocks] = {
    "BrushDetailBasic",    "BrushDetailStroke",    "BrushDetailNoise",
    "BrushDetailDampSize", "BrushDetailDampAlpha", "BrushDetailColorRange"};

namespace {

using D = Kvo3BrushDetail;

constexpr float kDegToRad = 0.017453292f;
constexpr int kTipTableSize = 65536;
// Curve-control flags and the lookup-table size of both reduction curves.
constexpr DWORD kReductionCurveFlags = 0x1FA07;
constexpr int kCurveTableSize = 128;

// Two tables of 65536 32-bit entries (256 KiB each), filled by stepping TipLcg from fixed seeds
// when the static is constructed.
struct TipNoiseTables {
  std::uint32_t a[kTipTableSize];
  std::uint32_t b[kTipTableSize];

  TipNoiseTables() {
    std::uint32_t x = 55535, y = 1024;
    for (int k = 0; k < kTipTableSize; ++k) {
      a[k] = x = TipLcg(x);
      b[k] = y = TipLcg(y);
    }
  }
};
constinit LibStatic<TipNoiseTables> theTipNoiseTables;

// Every float built here is animatable and range-limited; the chained Spinner calls give the
// control ids of its edit box and spinner and the step.
ParamDef& Float(ParamBlockDesc2& b, ParamID id, const char* name, float def, float lo, float hi) {
  return b.AddParam(id, name, TYPE_FLOAT, P_ANIMATABLE, 0).Default(def).Range(lo, hi);
}
ParamDef& Bool(ParamBlockDesc2& b, ParamID id, const char* name, bool def) {
  return b.AddParam(id, name, TYPE_BOOL, P_ANIMATABLE, 0).Default(def);
}
// An integer that only the rollout sets (a combo box or radio buttons): not animatable.
ParamDef& FixedInt(ParamBlockDesc2& b, ParamID id, const char* name, int def, int lo, int hi) {
  return b.AddParam(id, name, TYPE_INT, 0, 0).Default(def).Range(lo, hi);
}

void DefineBasic(ParamBlockDesc2& b) {
  b.SetRollout(IDD_KVO3BRUSHDETAIL_BASIC, IDS_BRUSHDETAIL_TITLE_BASIC);
  Float(b, D::kMapOpacity, "mapOpacity", 100.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1091, 1092, 0.1f);
  Bool(b, D::kMapEnable, "mapEnable", true).CheckBox(1093);
  b.AddParam(D::kMap, "map", TYPE_TEXMAP, 0, 0).OwnersRef(D::kMapRef);
  // The range admits 3 though TipType names only three values; a saved or scripted value outside
  // 0..3 is clamped by ReadI when the tip is read.
  FixedInt(b, D::kType, "type", D::kTipSimple, 0, 3);
  Float(b, D::kStretch, "stretch", 0.0f, -100.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1115, 1116, 0.1f);
  Float(b, D::kStretchRnd, "stretchRnd", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1097, 1098, 0.1f);
  // Angles in degrees, as the rollouts show them.
  Float(b, D::kAngle, "angle", 0.0f, -3600.0f, 3600.0f)
      .Spinner(SpinnerKind::Float, 1117, 1118, 0.1f);
  Float(b, D::kAngleRnd, "angleRnd", 0.0f, 0.0f, 360.0f)
      .Spinner(SpinnerKind::Float, 1101, 1102, 0.1f);
  Float(b, D::kGroove, "groove", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1103, 1104, 0.1f);
  // Unlike FixedInt, this integer is animatable and has a spinner; ReadI holds a scripted value
  // such as 50 to the upper bound 20.
  b.AddParam(D::kGrooveNum, "grooveNum", TYPE_INT, P_ANIMATABLE, 0)
      .Default(5)
      .Range(3, 20)
      .Spinner(SpinnerKind::Int, 1105, 1106, 0.1f);
  Float(b, D::kSize, "size", 16.0f, 0.1f, 100.0f)
      .Spinner(SpinnerKind::Float, 1113, 1114, 0.01f);
  Float(b, D::kSizeRnd, "sizeRnd", 80.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1109, 1110, 0.1f);
  Float(b, D::kAnti, "anti", 50.0f, 0.0f, 1000.0f)
      .Spinner(SpinnerKind::Float, 1111, 1112, 0.1f);
  Float(b, D::kHSpace, "hSpace", 10.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1126, 1127, 0.1f);
  Float(b, D::kHSpaceRnd, "hSpaceRnd", 100.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1130, 1131, 0.1f);
  Float(b, D::kVSpace, "vSpace", 10.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1128, 1129, 0.1f);
  Float(b, D::kVSpaceRnd, "vSpaceRnd", 100.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1119, 1120, 0.1f);
  Float(b, D::kDampStart, "dampStart", 100.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1121, 1122, 0.1f);
  Float(b, D::kDampEnd, "dampEnd", 100.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1123, 1124, 0.1f);
}

void DefineStroke(ParamBlockDesc2& b) {
  b.SetRollout(IDD_KVO3BRUSHDETAIL_STROKE, IDS_BRUSHDETAIL_TITLE_STROKE);
  // Both combos are plain integers; GetDrawParams reads them through ReadI, so a stored 7 in
  // strokeType reaches the engine as 3.
  FixedInt(b, D::kStrokeType, "strokeType", 0, 0, 3);
  FixedInt(b, D::kStrokeStyle, "strokeStyle", 0, 0, 2);
  Float(b, D::kStrokeLength, "strokeLength", 5.0f, 1.0f, 10000.0f)
      .Spinner(SpinnerKind::Float, 1030, 1031, 0.1f);
  Float(b, D::kStrokeLengthRnd, "strokeLengthRnd", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1032, 1033, 0.1f);
  Float(b, D::kStrokeSizeRnd, "strokeSizeRnd", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1034, 1035, 0.1f);
  Float(b, D::kStrokeSpacing, "strokeSpacing", 5.0f, 1.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1088, 1089, 0.1f);
  // Spelled so in stored scenes, presets and defaults files.
  Float(b, D::kStrokeSpaceingRnd, "strokeSpaceingRnd", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1090, 1091, 0.1f);
  Float(b, D::kStrokeOvershoot, "strokeOvershoot", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1046, 1047, 0.1f);
  Float(b, D::kStrokeOvershootRnd, "strokeOvershootRnd", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1048, 1049, 0.1f);
  // A repeat count: ReadI keeps it within 1..10 so drawing never loops zero or unbounded times.
  b.AddParam(D::kStrokeMultiple, "strokeMultiple", TYPE_INT, P_ANIMATABLE, 0)
      .Default(1)
      .Range(1, 10)
      .Spinner(SpinnerKind::Int, 1050, 1051, 0.1f);
  b.AddParam(D::kStrokeMultipleRnd, "strokeMultipleRnd", TYPE_INT, P_ANIMATABLE, 0)
      .Default(0)
      .Range(0, 10)
      .Spinner(SpinnerKind::Int, 1052, 1053, 0.1f);
  Float(b, D::kStrokeNormalOffset, "strokeNormalOffset", 0.0f, -1000.0f, 1000.0f)
      .Spinner(SpinnerKind::Float, 1054, 1055, 0.1f);
  Float(b, D::kStrokeNormalOffsetRnd, "strokeNormalOffsetRnd", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1056, 1057, 0.1f);
  Float(b, D::kStrokeOffsetX, "strokeOffsetX", 0.0f, -100.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1058, 1059, 0.1f);
  Float(b, D::kStrokeOffsetXRnd, "strokeOffsetXRnd", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1060, 1061, 0.1f);
  Float(b, D::kStrokeOffsetY, "strokeOffsetY", 0.0f, -100.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1062, 1063, 0.1f);
  Float(b, D::kStrokeOffsetYRnd, "strokeOffsetYRnd", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1064, 1065, 0.1f);
  Float(b, D::kStrokeLimitAngle, "strokeLimitAngle", 90.0f, 0.0f, 180.0f)
      .Spinner(SpinnerKind::Float, 1100, 1101, 0.1f);
  Float(b, D::kStrokeMinimumLength, "strokeMinimumLength", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1103, 1102, 0.1f);
  Float(b, D::kStrokeCombineLength, "strokeCombineLength", 2.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1105, 1104, 0.1f);
  Float(b, D::kStrokeDirectionAngle, "strokeDirectionAngle", -30.0f, -180.0f, 180.0f)
      .Spinner(SpinnerKind::Float, 1107, 1106, 0.5f);
  // 0 or 1 only; GetWeldSettings returns it and stores it as a float in weld value 7.
  FixedInt(b, D::kStrokeLoopDirection, "strokeLoopDirection", 1, 0, 1);
}

void DefineNoise(ParamBlockDesc2& b) {
  b.SetRollout(IDD_KVO3BRUSHDETAIL_NOISE, IDS_BRUSHDETAIL_TITLE_NOISE);
  Bool(b, D::kNoiseEnable, "noiseEnable", false).CheckBox(1102);
  b.AddParam(D::kNoiseMap, "noiseMap", TYPE_TEXMAP, 0, 0).OwnersRef(D::kNoiseMapRef);
  Float(b, D::kNoiseMapOpacity, "noiseMapOpacity", 5.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1084, 1085, 0.1f);
  Bool(b, D::kNoiseMapEnable, "noiseMapEnable", true).CheckBox(1086);
  Float(b, D::kNoiseAmp, "noiseAmp", 5.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1032, 1033, 0.1f);
  Float(b, D::kNoiseAmpRandom, "noiseAmpRandom", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1034, 1035, 0.1f);
  Float(b, D::kNoisePeriod, "noisePeriod", 100.0f, 5.0f, 1000.0f)
      .Spinner(SpinnerKind::Float, 1092, 1093, 0.1f);
  Float(b, D::kNoisePeriodRandom, "noisePeriodRandom", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1094, 1095, 0.1f);
  Float(b, D::kNoisePhase, "noisePhase", 0.0f, -9999.9f, 9999.9f)
      .Spinner(SpinnerKind::Float, 1096, 1097, 0.1f);
  Float(b, D::kNoisePhaseRandom, "noisePhaseRandom", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1098, 1099, 0.1f);
}

void DefineColorMod(ParamBlockDesc2& b) {
  b.SetRollout(IDD_KVO3BRUSHDETAIL_COLOR_MOD, IDS_BRUSHDETAIL_TITLE_COLOR_MOD);
  // 0 RGB, 1 HSV.
  FixedInt(b, D::kColorModType, "colorModType", 0, 0, 1);
  Float(b, D::kColorModR, "colorModR", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1050, 1051, 0.1f);
  Float(b, D::kColorModG, "colorModG", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1052, 1053, 0.1f);
  Float(b, D::kColorModB, "colorModB", 0.0f, 0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1054, 1055, 0.1f);
}

// Reads a float at t, narrowing valid; the value stays as it was when the block or parameter is missing.
void ReadF(IParamBlock2* b, ParamID id, TimeValue t, float& v, Interval& valid) {
  // GetValue narrows valid by the parameter's own validity at t, so a keyed parameter shortens the
  // cache's lifetime.
  if (b) b->GetValue(id, t, v, valid);
}
// Reads an integer at t held to its parameter's range: a script may write past it, and counts and enumerations
// beyond their ranges would make drawing loop on or index past its tables.
void ReadI(IParamBlock2* b, ParamID id, TimeValue t, int& v, Interval& valid) {
  // A failed read leaves v at its caller's default and skips the clamp.
  if (!b || !b->GetValue(id, t, v, valid)) return;
  const ParamDef* d = b->GetDesc()->GetParamDef(id);
  // Only parameters declared with a range are clamped; e.g. kMapEnable, a checkbox, keeps whatever
  // integer it holds.
  if (d && d->hasRange) v = std::clamp(v, d->rangeLow.i, d->rangeHigh.i);
}

}  // namespace

// ---- tip tables and curve ----

std::uint32_t TipNoiseTableA(int k) {
  // The mask wraps any index, including negatives: k = -1 reads entry 65535, k = 65536 reads entry
  // 0.
  return theTipNoiseTables->a[static_cast<std::uint32_t>(k) & 0xFFFFu];
}
std::uint32_t TipNoiseTableB(int k) {
  return theTipNoiseTables->b[static_cast<std::uint32_t>(k) & 0xFFFFu];
}

// Turns the read tip values into the quantities the shape code uses; called only after RefillTip
// has clamped size and spacing.
void BrushTipCache::Derive() {
  // A grid cell spans the dot's diameter plus the gap: size 16 with hSpace 10 gives 42.
  cellWidth = 2.0f * size + hSpace;
  cellHeight = 2.0f * size + vSpace;
  // anti is a percentage up to 1000, so a runs 0..10; the default 50 gives a = 0.5, dotSpread
  // 1.375 and edgeSoftness 0.45.
  const float a = anti / 100.0f;
  dotSpread = 1.0f + 0.75f * a;
  // The furthest a dot reaches: defaults size 16 and sizeRnd 80 give 1.8 × 1.375 × 16 = 39.6.
  dotReach = (1.0f + sizeRnd / 100.0f) * dotSpread * size;
  edgeSoftness = (1.0f - a) * 0.9f;
  // Only anti above 100 makes softness negative; this bends it back toward zero, e.g. anti 200
  // gives -0.9, then -0.9 / 1.45 ≈ -0.62.
  if (edgeSoftness < 0.0f) edgeSoftness = edgeSoftness / (1.0f - 0.5f * edgeSoftness);
  // Percent to squared fraction: dampStart 50 gives 0.25, the default 100 gives 1.
  dampStartSq = dampStart * dampStart * 0.0001f;
  dampEndSq = dampEnd * dampEnd * 0.0001f;
  const float span = std::fabs(dampStartSq - dampEndSq);
  // With both damp values at their default 100 the span is 0, so the inverse is infinity instead
  // of a division by zero; dampStart 50 and dampEnd 100 give 1 / 0.75 ≈ 1.33.
  dampInvRange = span > 0.0f ? 1.0f / span : std::numeric_limits<float>::infinity();
}

// ---- statics ----

void ConstructKvo3BrushDetailStatics() {
  // The tables come first: they are filled once here and only read afterwards.
  theTipNoiseTables.Construct("brush tip noise tables");
  brushDetailIni.Construct("brush default store");
  // A missing or unreadable preset file is an empty store; the file is kept as it is.
  MemIniHandler& brushes =
      lineBrushPresetIni.Construct("line brush preset store", GetSettingsFolder(), kFileLineBrushPresets);
  brushes.LoadFile(brushes.GetPath());
  MemIniHandler& strokes =
      lineStrokePresetIni.Construct("line stroke preset store", GetSettingsFolder(), kFileLineStrokePresets);
  strokes.LoadFile(strokes.GetPath());

  // P_AUTO_CONSTRUCT lets MakeAutoParamBlocks create each block in the reference slot given by the
  // last argument, which equals the block id, as GetReference and SetReference expect.
  const DWORD flags = P_AUTO_CONSTRUCT | P_AUTO_UI;
  auto& descs = theKvo3BrushDetailBlockDescs;
  DefineBasic(descs[0].Construct("Kvo3BrushDetail block basic", D::kBasicBlock, "basic", 0, nullptr, flags, 0));
  DefineStroke(descs[1].Construct("Kvo3BrushDetail block stroke", D::kStrokeBlock, "stroke", 0, nullptr, flags, 1));
  DefineNoise(descs[2].Construct("Kvo3BrushDetail block noise", D::kNoiseBlock, "noise", 0, nullptr, flags, 2));
  // Both damp blocks hold only an enable checkbox under the same parameter id; the curves
  // themselves are references 6 and 7.
  ParamBlockDesc2& dampSize =
      descs[3].Construct("Kvo3BrushDetail block dampSize", D::kDampSizeBlock, "dampSize", 0, nullptr, flags, 3);
  dampSize.SetRollout(IDD_KVO3BRUSHDETAIL_DAMP_SIZE, IDS_BRUSHDETAIL_TITLE_DAMP_SIZE);
  Bool(dampSize, D::kDampEnable, "dampSizeEnable", false).CheckBox(IDC_DAMP_ENABLE);
  ParamBlockDesc2& dampAlpha =
      descs[4].Construct("Kvo3BrushDetail block dampAlpha", D::kDampAlphaBlock, "dampAlpha", 0, nullptr, flags, 4);
  dampAlpha.SetRollout(IDD_KVO3BRUSHDETAIL_DAMP_ALPHA, IDS_BRUSHDETAIL_TITLE_DAMP_ALPHA);
  Bool(dampAlpha, D::kDampEnable, "dampAlphaEnable", false).CheckBox(IDC_DAMP_ENABLE);
  DefineColorMod(
      descs[5].Construct("Kvo3BrushDetail block colorMod", D::kColorModBlock, "colorMod", 0, nullptr, flags, 5));
}

void LoadBrushDetailIniDefaults() {
  // One snapshot of the defaults file serves all six sections.
  IniFileSnapshot store{BrushDetailIniHandler()};
  for (int i = 0; i < D::kNumBlocks; ++i)
    LoadParamDefaultsFromIni(&store, kBrushDetailIniSections[i], theKvo3BrushDetailBlockDescs[i].get());
}

// ---- the object ----

Kvo3BrushDetail::Kvo3BrushDetail() {
  // The blocks and curves are parts of the new detail, not an edit.
  HoldSuspendedScope suspended;
  // Creates all six blocks from the descriptors, so ConstructKvo3BrushDetailStatics must already
  // have run.
  theKvo3BrushDetailDesc->MakeAutoParamBlocks(this);
  // The blocks just made hold their defaults already (ResetSubObjects would reset them again): only the curves are
  // to be made. A line-settings read makes dozens of details.
  InitReductionCurves();
  ForgetTip();
}

Kvo3BrushDetail::~Kvo3BrushDetail() {
  // Editors still showing this detail switch away before it goes.
  BrushEditorLink::Get().ForgetShownBrushObject(this);
  // The controls may outlive this detail (an undo record can hold them): they must not call back into it.
  for (ICurveCtl* c : curves_) {
    // Only a control that still names this detail as its maker is detached; one already handed to
    // another detail keeps its maker.
    if (c && c->GetResourceMaker() == this) c->RegisterResourceMaker(nullptr);
  }
}

void Kvo3BrushDetail::AddExtraRollups(HWND rollup, BrushModelessDlgUser* owner) {
  BrushEditorLink::Get().AddBrushDetailExtraRollups(this, rollup, owner);
}

void Kvo3BrushDetail::CreateRollups(BrushRollupEntry* entries, int count) {
  BrushEditorLink::Get().CreateBrushDetailRollups(this, entries, count);
}

void Kvo3BrushDetail::SetName(const char* name) {
  // Compared before MtlBase::SetName, since afterwards the names are always equal; a null name
  // counts as the empty name.
  const bool renamed = !(GetName() == (name ? name : ""));
  MtlBase::SetName(name);
  if (!renamed) return;
  BrushEditorLink::Get().RetitleBrushEditors(this);
  // The brush rollouts' "Brush Details" buttons show the detail's name.
  for (int i = 0; i < NumDependents(); ++i) {
    // Only dependents that are brushes are refreshed; other dependents are skipped.
    if (auto* brush = dynamic_cast<Kvo3Brush*>(GetDependent(i))) LineUiLink::Get().RefreshBrushButtons(brush);
  }
}

void Kvo3BrushDetail::GetClassName(CStr& s) {
  s = LoadResText(IDS_KVO3BRUSHDETAIL_CLASS_NAME);
}

CStr Kvo3BrushDetail::SubAnimName(int i) {
  if (i >= 0 && i < kNumBlocks) {
    IParamBlock2* b = blocks_[i];
    // A missing block or a descriptor without a title string gives an empty name.
    const int title = b ? b->GetDesc()->title : 0;
    return title ? LoadResText(static_cast<UINT>(title)) : CStr();
  }
  if (i == kSizeCurveRef || i == kAlphaCurveRef) return CStr("cctl");
  // References 8 and 9 become sub-texture slots 0 and 1.
  if (i == kMapRef || i == kNoiseMapRef) return GetSubTexmapSlotName(i - kMapRef);
  return CStr();
}

IParamBlock2* Kvo3BrushDetail::GetParamBlock(int i) {
  return i >= 0 && i < kNumBlocks ? blocks_[i] : nullptr;
}

IParamBlock2* Kvo3BrushDetail::GetParamBlockByID(BlockID id) {
  // Searches by block id, not by slot; empty slots are skipped and an unknown id gives null.
  for (IParamBlock2* b : blocks_) {
    if (b && b->ID() == id) return b;
  }
  return nullptr;
}

RefTargetHandle Kvo3BrushDetail::GetReference(int i) {
  if (i >= 0 && i < kNumBlocks) return blocks_[i];
  if (i == kSizeCurveRef || i == kAlphaCurveRef) return curves_[i - kSizeCurveRef];
  if (i == kMapRef || i == kNoiseMapRef) return maps_[i - kMapRef];
  return nullptr;
}

void Kvo3BrushDetail::SetReference(int i, RefTargetHandle target) {
  // A scene file may put anything into a slot: what does not fit the slot is held as nothing.
  if (i >= 0 && i < kNumBlocks) {
    auto* b = dynamic_cast<IParamBlock2*>(target);
    // A block is kept only when made from this slot's own descriptor; a block of another slot's
    // descriptor placed here is dropped.
    blocks_[i] = b && b->GetDesc() == theKvo3BrushDetailBlockDescs[i].get() ? b : nullptr;
  } else if (i == kSizeCurveRef || i == kAlphaCurveRef) {
    // The control in the slot answers to this detail, however it got there (made, cloned, loaded, undone).
    ICurveCtl*& slot = curves_[i - kSizeCurveRef];
    // Detaching before replacing keeps the old control from calling ResetCallback on this detail
    // once it has left the slot; re-setting the same control skips the detach.
    if (slot && slot != target && slot->GetResourceMaker() == this) slot->RegisterResourceMaker(nullptr);
    slot = dynamic_cast<ICurveCtl*>(target);
    if (slot) slot->RegisterResourceMaker(this);
  } else if (i == kMapRef || i == kNoiseMapRef) {
    // Anything that is not of the texture map superclass is stored as null.
    maps_[i - kMapRef] = target && target->SuperClassID() == TEXMAP_CLASS_ID ? dynamic_cast<Texmap*>(target) : nullptr;
    // The map buttons show the new map; a new tip map changes the tip.
    if (i == kMapRef) {
      LineUiLink::Get().RefreshDetailRollups(this, kBasicBlock, kMap);
      // false keeps the previews' snapshots; the tip map's own changes arrive later through
      // NotifyRefChanged, which drops them.
      RefreshTipPreviews(false);
    } else {
      LineUiLink::Get().RefreshDetailRollups(this, kNoiseBlock, kNoiseMap);
    }
  } else {
    // An index outside the ten slots changes nothing, so the cache stays.
    return;
  }
  ForgetTip();
}

Texmap* Kvo3BrushDetail::GetSubTexmap(int i) {
  return i == 0 || i == 1 ? maps_[i] : nullptr;
}

void Kvo3BrushDetail::SetSubTexmap(int i, Texmap* m) {
  if (i != 0 && i != 1) return;
  // Sub-texture i is reference kMapRef + i, so index 1 lands in the distortion map slot with its
  // checks and refreshes.
  ReplaceReference(kMapRef + i, m);
  ForgetTip();
}

int Kvo3BrushDetail::SubTexmapOn(int i) {
  const TimeValue t = GetCOREInterfaceTime();
  // Read at the interface's current time, so an animated enable answers for the frame shown.
  if (i == 0) return blocks_[kBasicBlock] ? blocks_[kBasicBlock]->GetInt(kMapEnable, t) : 0;
  if (i == 1) {
    IParamBlock2* noise = blocks_[kNoiseBlock];
    // The distortion map counts as on only when both the noise block and the map's own switch are
    // on.
    return noise && noise->GetInt(kNoiseEnable, t) && noise->GetInt(kNoiseMapEnable, t);
  }
  return 0;
}

CStr Kvo3BrushDetail::GetSubTexmapSlotName(int i) {
  if (i == 0) return LoadResText(IDS_BRUSHDETAIL_SLOT_TIP_MAP);
  if (i == 1) return LoadResText(IDS_BRUSHDETAIL_SLOT_NOISE_MAP);
  return CStr();
}

AColor Kvo3BrushDetail::EvalColor(ShadeContext&) {
  return AColor(0.0f, 0.0f, 0.0f, 0.0f);
}

float Kvo3BrushDetail::EvalMono(ShadeContext&) {
  return 0.0f;
}

// ---- reset and curves ----

void Kvo3BrushDetail::ResetSubObjects() {
  // Emptied before the blocks change and again after the curves are reshaped, so a fill made by
  // another thread in between does not survive the reset.
  ForgetTip();
  for (IParamBlock2* b : blocks_) {
    // Every parameter of each block returns to its descriptor default, which
    // LoadBrushDetailIniDefaults may have changed.
    if (b) b->ResetAll(TRUE, TRUE);
  }
  InitReductionCurves();
  ForgetTip();
}

void Kvo3BrushDetail::Reset() {
  // The class descriptor resets the auto blocks first; ResetSubObjects then restores defaults and
  // curve shapes.
  theKvo3BrushDetailDesc->Reset(this, TRUE, TRUE);
  ResetSubObjects();
}

void Kvo3BrushDetail::InitReductionCurves() {
  // Both curves from one read of the defaults file: every detail made reads it.
  IniFileSnapshot defaults{BrushDetailIniHandler()};
  for (int which = 0; which < 2; ++which) {
    if (!curves_[which]) {
      Interface* ip = GetCOREInterface();
      // Without an interface, as outside a running host, the control is constructed directly.
      auto* made = ip ? static_cast<ReferenceTarget*>(ip->CreateInstance(REF_MAKER_CLASS_ID, CURVE_CONTROL_CLASS_ID))
                      : new ICurveCtl;
      // Goes through SetReference, which already registers this detail as the control's maker.
      ReplaceReference(kSizeCurveRef + which, made);
    }
    ICurveCtl* ctl = curves_[which];
    if (!ctl) continue;
    // Set again here so controls that were already in their slots answer to this detail too.
    ctl->RegisterResourceMaker(this);
    ctl->SetCCFlags(kReductionCurveFlags);
    ctl->SetXRange(0.0f, 1.0f, TRUE);
    ctl->SetYRange(0.0f, 1.0f);
    // Bit 0 set and bit 1 cleared: only the first curve is shown.
    BitArray shown(32);
    shown.Set(0);
    shown.Clear(1);
    ctl->SetDisplayMode(shown);
    ctl->SetNumCurves(1, FALSE);
    InitReductionCurvePoints(ctl, defaults);
  }
}

void Kvo3BrushDetail::InitReductionCurvePoints(ICurveCtl* control) {
  IniFileSnapshot defaults{BrushDetailIniHandler()};
  InitReductionCurvePoints(control, defaults);
}

void Kvo3BrushDetail::InitReductionCurvePoints(ICurveCtl* control, IniHandler& defaults) {
  ICurve* curve = control ? control->GetControlCurve(0) : nullptr;
  if (!curve) return;
  // The alpha section is used only for the control now in slot 7; any other control, including one
  // not held by this detail, takes the size section.
  const char* section = control == curves_[1] ? kBrushDetailAlphaCurveSection : kBrushDetailSizeCurveSection;
  // A curve stored in the defaults file wins; the built-in shape and the table size below are then
  // not applied.
  if (LoadCurveFromIni(&defaults, section, curve, nullptr)) return;

  // Three points: (0, 0), (0.5, 1) and (1, 0), with the ends locked in X and the middle one a
  // Bezier point whose handles reach 0.25 either side.
  curve->SetNumPts(3);
  struct Shape {
    int index;
    Point2 p, in, out;
    int flags;
  };
  // The ends first, so that the middle point's place is checked against them.
  const Shape shape[] = {
      {0, {0.0f, 0.0f}, {}, {}, kCurvePointLockedX},
      {2, {1.0f, 0.0f}, {}, {}, kCurvePointLockedX},
      {1, {0.5f, 1.0f}, {-0.25f, 0.0f}, {0.25f, 0.0f}, kCurvePointBezier},
  };
  for (const Shape& s : shape) {
    CurvePoint p = curve->GetPoint(0, s.index);
    p.p = s.p;
    p.in = s.in;
    p.out = s.out;
    // Flags are added to what the point already has, not replacing them.
    p.flags |= s.flags;
    curve->SetPoint(0, s.index, &p, FALSE, TRUE);
  }
  curve->SetLookupTableSize(kCurveTableSize);
}

void Kvo3BrushDetail::ResetCallback(int curvenum, ICurveCtl* control) {
  // Each control holds one curve, so only curve 0 is reshaped; other numbers are ignored.
  if (curvenum == 0) InitReductionCurvePoints(control);
}

// ---- change messages ----

void Kvo3BrushDetail::RefreshTipPreviews(bool forget) {
  LineUiLink& ui = LineUiLink::Get();
  // The detail's own tip preview first, then every brush using it.
  ui.RefreshTipPreview(this, forget);
  for (int i = 0; i < NumDependents(); ++i) {
    if (auto* brush = dynamic_cast<Kvo3Brush*>(GetDependent(i))) ui.RefreshBrushPreviews(brush, forget);
  }
}

RefResult Kvo3BrushDetail::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                                            BOOL) {
  switch (message) {
    case REFMSG_CHANGE: {
      // Any change from any reference empties the cache, whatever its source.
      ForgetTip();
      LineUiLink& ui = LineUiLink::Get();
      for (IParamBlock2* b : blocks_) {
        if (!b || hTarget != b) continue;
        // LastNotifyParamID names the parameter that changed, so only its controls are refreshed.
        ui.RefreshDetailRollups(this, b->ID(), b->LastNotifyParamID());
        // A basic-block change alters the tip: previews repaint but keep their snapshots.
        if (b->ID() == kBasicBlock) RefreshTipPreviews(false);
      }
      for (int which = 0; which < 2; ++which) {
        // A curve edit refreshes its damp rollout, with -1 in place of a parameter id.
        if (hTarget && hTarget == curves_[which])
          ui.RefreshDetailRollups(this, which == 0 ? kDampSizeBlock : kDampAlphaBlock, -1);
      }
      // A tip map change drops the previews' snapshots, since the map's content has changed.
      if (hTarget && hTarget == maps_[0]) RefreshTipPreviews(true);
      break;
    }
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // Dependents such as brushes hear a change of everything, valid for all time.
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
    default:
      break;
  }
  return REF_SUCCEED;
}

// ---- copies ----

RefTargetHandle Kvo3BrushDetail::Clone(RemapDir& remap) {
  // The new detail already has default blocks and curves; CloneReferencesInto then fills its slots
  // with the remap's clones, through the same slot checks.
  auto* copy = new Kvo3BrushDetail;
  copy->SetName(GetName());
  // The buffer id is copied along with the name.
  copy->gbufID = gbufID;
  CloneReferencesInto(this, copy, kNumRefs, remap);
  BaseClone(this, copy, remap);
  return copy;
}

// ---- update ----

bool Kvo3BrushDetail::RefillTip(TimeValue t) {
  // Still valid at t: the cached values stand and the caller's maps are not updated again.
  if (tipValid_.InInterval(t)) return false;
  // Every read below narrows v; the result becomes the cache's validity.
  Interval v = FOREVER;
  IParamBlock2* b = blocks_[kBasicBlock];
  // Fields whose block or parameter is missing keep BrushTipCache's own defaults.
  BrushTipCache c;
  ReadF(b, kMapOpacity, t, c.mapOpacity, v);
  ReadI(b, kMapEnable, t, c.mapEnable, v);
  ReadI(b, kType, t, c.type, v);
  ReadF(b, kStretch, t, c.stretch, v);
  ReadF(b, kStretchRnd, t, c.stretchRnd, v);
  ReadF(b, kAngle, t, c.angle, v);
  ReadF(b, kAngleRnd, t, c.angleRnd, v);
  ReadF(b, kGroove, t, c.groove, v);
  ReadI(b, kGrooveNum, t, c.grooveNum, v);
  ReadF(b, kSize, t, c.size, v);
  ReadF(b, kSizeRnd, t, c.sizeRnd, v);
  ReadF(b, kAnti, t, c.anti, v);
  ReadF(b, kHSpace, t, c.hSpace, v);
  ReadF(b, kHSpaceRnd, t, c.hSpaceRnd, v);
  ReadF(b, kVSpace, t, c.vSpace, v);
  ReadF(b, kVSpaceRnd, t, c.vSpaceRnd, v);
  ReadF(b, kDampStart, t, c.dampStart, v);
  ReadF(b, kDampEnd, t, c.dampEnd, v);
  // A floor for size and non-negative gaps before Derive, so cells and reach never shrink to zero
  // or below.
  c.size = std::max(c.size, 0.001f);
  c.hSpace = std::max(c.hSpace, 0.0f);
  c.vSpace = std::max(c.vSpace, 0.0f);
  c.Derive();
  tip_ = c;
  tipValid_ = v;
  return true;
}

void Kvo3BrushDetail::ForgetTip() {
  std::lock_guard<std::mutex> lock(tipLock_);
  // NEVER contains no time, so the next RefillTip always refills.
  tipValid_ = NEVER;
}

BrushTipCache Kvo3BrushDetail::UpdateTip(TimeValue t, Interval& valid) {
  BrushTipCache tip;
  Interval tipValid;
  bool refilled = false;
  {
    std::lock_guard<std::mutex> lock(tipLock_);
    // RefillTip requires the lock held; the copy is taken in the same hold so another thread's
    // refill for another time cannot mix in.
    refilled = RefillTip(t);
    tip = tip_;
    tipValid = tipValid_;
  }
  // The maps are updated outside the lock: their updates may notify this detail, whose change handler takes it.
  if (refilled) {
    Interval mapsValid = FOREVER;
    for (Texmap* m : maps_) {
      if (!m) continue;
      // Each map narrows mapsValid by its own validity; only a refill updates the maps, so a cache
      // still valid at t skips them.
      m->Update(t, mapsValid);
      LoadMapFilesTree(m, t);
    }
    tipValid &= mapsValid;
    std::lock_guard<std::mutex> lock(tipLock_);
    // Intersecting keeps a cache that another thread emptied meanwhile empty, since NEVER narrowed
    // stays NEVER.
    tipValid_ &= mapsValid;
  }
  // The caller's interval is narrowed by the tip's and the maps' validity, never widened.
  valid &= tipValid;
  return tip;
}

void Kvo3BrushDetail::Update(TimeValue t, Interval& valid) {
  UpdateTip(t, valid);
}

BrushTipCache Kvo3BrushDetail::TipAt(TimeValue t) {
  // The validity is discarded; only the tip copy is returned.
  Interval valid = FOREVER;
  return UpdateTip(t, valid);
}

Interval Kvo3BrushDetail::Validity(TimeValue t) {
  Interval valid = FOREVER;
  UpdateTip(t, valid);
  return valid;
}

// ---- engine ----

ICurve* Kvo3BrushDetail::ReductionCurve(int which, TimeValue t) {
  // which 0 is the size curve, 1 the alpha curve.
  IParamBlock2* b = blocks_[which == 0 ? kDampSizeBlock : kDampAlphaBlock];
  // Null when the damp block is missing, its enable is off at t, or no control fills the slot.
  if (!b || !b->GetInt(kDampEnable, t) || !curves_[which]) return nullptr;
  return curves_[which]->GetControlCurve(0);
}

void Kvo3BrushDetail::GetDrawParams(TimeValue t, Kvo3BrushDrawParams& p) {
  Interval valid = FOREVER;
  // The tip copy stays in the record, so drawing fills tiles from its own time's values.
  p.tip = UpdateTip(t, valid);
  const BrushTipCache& c = p.tip;

  IParamBlock2* stroke = blocks_[kStrokeBlock];
  float v = 0.0f;
  auto pct = [&](IParamBlock2* b, ParamID id, float& out) {
    // Percent to fraction, only when the read succeeds; otherwise the record's field is left as it
    // was. 25 gives 0.25.
    if (b && b->GetValue(id, t, v, valid)) out = v / 100.0f;
  };
  pct(stroke, kStrokeSizeRnd, p.strokeSizeRnd);
  // Degrees to radians; the random angle is also halved: angleRnd 360 gives about 3.14.
  p.tipAngle = c.angle * kDegToRad;
  p.tipAngleRnd = c.angleRnd * kDegToRad * 0.5f;
  p.tipStretch = c.stretch;
  p.tipStretchRnd = c.stretchRnd / 100.0f;
  ReadF(stroke, kStrokeOffsetX, t, p.strokeOffsetX, valid);
  ReadF(stroke, kStrokeOffsetY, t, p.strokeOffsetY, valid);
  ReadF(stroke, kStrokeOffsetXRnd, t, p.strokeOffsetXRnd, valid);
  ReadF(stroke, kStrokeOffsetYRnd, t, p.strokeOffsetYRnd, valid);
  ReadF(stroke, kStrokeNormalOffset, t, p.strokeNormalOffset, valid);
  ReadF(stroke, kStrokeNormalOffsetRnd, t, p.strokeNormalOffsetRnd, valid);
  ReadF(stroke, kStrokeOvershoot, t, p.strokeOvershoot, valid);
  pct(stroke, kStrokeOvershootRnd, p.strokeOvershootRnd);
  ReadI(stroke, kStrokeMultiple, t, p.strokeMultiple, valid);
  ReadI(stroke, kStrokeMultipleRnd, t, p.strokeMultipleRnd, valid);
  p.sizeDampCurve = ReductionCurve(0, t);
  p.alphaDampCurve = ReductionCurve(1, t);
  // At least 0.0001, so a stored 0 stays positive.
  if (stroke && stroke->GetValue(kStrokeMinimumLength, t, v, valid)) p.strokeMinimumLength = std::max(v, 0.0001f);

  IParamBlock2* noise = blocks_[kNoiseBlock];
  const bool noiseOn = noise && noise->GetInt(kNoiseEnable, t);
  // Zeroed first, so a disabled noise block draws with no amplitude while its other values are
  // still read.
  p.noiseAmp = 0.0f;
  if (noiseOn) ReadF(noise, kNoiseAmp, t, p.noiseAmp, valid);
  pct(noise, kNoiseAmpRandom, p.noiseAmpRnd);
  // The period is held at 1 or more.
  if (noise && noise->GetValue(kNoisePeriod, t, v, valid)) p.noisePeriod = std::max(v, 1.0f);
  // Percent scaled to an angle-sized value: 100 gives 3.141593.
  if (noise && noise->GetValue(kNoisePeriodRandom, t, v, valid)) p.noisePeriodRnd = v * 0.03141593f;
  pct(noise, kNoisePhase, p.noisePhase);
  pct(noise, kNoisePhaseRandom, p.noisePhaseRnd);
  p.noiseMapOpacity = 0.0f;
  if (noiseOn && noise->GetInt(kNoiseMapEnable, t)) ReadF(noise, kNoiseMapOpacity, t, p.noiseMapOpacity, valid);
  // The map is handed on only when the opacity read is nonzero, which requires noise and the map
  // switch both on.
  p.noiseMap = p.noiseMapOpacity != 0.0f ? maps_[1] : nullptr;
  if (p.noiseMap) {
    Interval mapValid = FOREVER;
    // Its validity is not kept; the call only brings the map up to t before drawing samples it.
    p.noiseMap->Update(t, mapValid);
  }

  ReadI(stroke, kStrokeStyle, t, p.strokeStyle, valid);
  if (stroke && stroke->GetValue(kStrokeLength, t, v, valid)) p.strokeLength = std::max(v, 0.001f);
  pct(stroke, kStrokeLengthRnd, p.strokeLengthRnd);
  if (stroke && stroke->GetValue(kStrokeSpacing, t, v, valid)) p.strokeSpacing = std::max(v, 0.001f);
  pct(stroke, kStrokeSpaceingRnd, p.strokeSpacingRnd);
  p.tipType = c.type;
  ReadI(stroke, kStrokeType, t, p.strokeType, valid);

  IParamBlock2* mod = blocks_[kColorModBlock];
  ReadI(mod, kColorModType, t, p.colorModType, valid);
  pct(mod, kColorModR, p.colorModR);
  pct(mod, kColorModG, p.colorModG);
  pct(mod, kColorModB, p.colorModB);

  // Loads the files of the detail's maps that are switched on, as the header states.
  LoadMapFilesTree(this, t);
}

int Kvo3BrushDetail::GetWeldSettings(TimeValue t, float* settings) {
  IParamBlock2* stroke = blocks_[kStrokeBlock];
  Interval valid = FOREVER;
  // Fallbacks equal the descriptor defaults, used when the stroke block or a parameter is missing.
  float limit = 90.0f, combine = 2.0f, direction = -30.0f;
  int loop = 1;
  ReadF(stroke, kStrokeLimitAngle, t, limit, valid);
  ReadF(stroke, kStrokeCombineLength, t, combine, valid);
  ReadF(stroke, kStrokeDirectionAngle, t, direction, valid);
  ReadI(stroke, kStrokeLoopDirection, t, loop, valid);
  // Degrees to radians; the default -30 gives cos 0.866 and sin -0.5, so values 3 to 6 become
  // 0.866, -0.5, -0.5, -0.866.
  const float d = direction * kDegToRad;
  // Stored as a cosine: the default 90 gives about 0, 180 gives -1.
  settings[0] = std::cos(limit * kDegToRad);
  // settings must hold kNumWeldSettings floats; entry 2 is not written.
  settings[1] = combine;
  settings[3] = std::cos(d);
  settings[4] = std::sin(d);
  settings[5] = std::sin(d);
  settings[6] = -std::cos(d);
  settings[7] = static_cast<float>(loop);
  return loop;
}

Color Kvo3BrushDetail::GetColorModScale(TimeValue t) {
  IParamBlock2* mod = blocks_[kColorModBlock];
  // Without the block the scale is black.
  if (!mod) return Color(0.0f, 0.0f, 0.0f);
  // Percent to fraction with no clamp: colorModR 50 gives 0.5.
  return Color(mod->GetFloat(kColorModR, t) / 100.0f, mod->GetFloat(kColorModG, t) / 100.0f,
               mod->GetFloat(kColorModB, t) / 100.0f);
}

void FindOwnerBrushColor(Kvo3BrushDetail* detail, Color& color, TimeValue t) {
  // A null detail skips the loop and leaves color untouched.
  for (int i = 0; detail && i < detail->NumDependents(); ++i) {
    if (auto* brush = dynamic_cast<Kvo3Brush*>(detail->GetDependent(i))) {
      IParamBlock2* b = brush->GetParamBlock(0);
      // The first brush found ends the search even when its block 0 is missing, so later brushes
      // are never consulted.
      if (b) color = b->GetColor(Kvo3Brush::kColor, t);
      return;
    }
  }
}
