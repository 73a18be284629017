/*
 * Implements the brush: its parameter-block descriptor, its four reference slots, the rollout and
 * editor hooks, and the gathering of draw parameters at a time. ConstructKvo3BrushStatics must run
 * before the first brush is made, because the constructor's MakeAutoParamBlocks and SetReference's
 * block check both use the descriptor it fills. Window work goes through BrushEditorLink and
 * LineUiLink, so without installed links it does nothing. ivalid_ is set to NEVER on every change
 * and widened to FOREVER by the next Update.
 */
#include "lines/Kvo3Brush.h"

#include <cstdio>

#include "core/Settings.h"
#include "core/util/CloneReferences.h"
#include "core/util/MtlTreeWalk.h"
#include "core/util/SuspendScopes.h"
#include "lines/BrushEditorLink.h"
#include "lines/Kvo3BrushDetail.h"
#include "lines/LineUiLink.h"
#include "lines/engine/Kvo3BrushDrawParams.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3Brush> theKvo3BrushDesc;
// SetReference accepts only a block made from this one descriptor.
constinit LibStatic<ParamBlockDesc2> theKvo3BrushBlockDescs[1];

namespace {

using B = Kvo3Brush;

// An animatable percentage slider, 0 to 100 with default 100; GetDrawParams divides it by 100, so
// 50 becomes 0.5.
ParamDef& Percent(ParamBlockDesc2& b, ParamID id, const char* name) {
  return b.AddParam(id, name, TYPE_FLOAT, P_ANIMATABLE, 0).Default(100.0f).Range(0.0f, 100.0f);
}

}  // namespace

void ConstructKvo3BrushStatics() {
  // The brush's rollouts are made by the line-set and brush editors themselves, not from the descriptor; both show
  // the controls bound here (the blend combo, the map buttons and the detail's mirrored spinners are the rollout's).
  ParamBlockDesc2& b = theKvo3BrushBlockDescs[0].Construct("Kvo3Brush block basic", B::kBasicBlock, "basic", 0, nullptr,
                                                           P_AUTO_CONSTRUCT, B::kBlockRef);
  // OwnersRef binds the parameter to reference 1, so the block's "detail" and
  // GetReference(kDetailRef) are the same map.
  b.AddParam(B::kDetail, "detail", TYPE_TEXMAP, 0, 0).OwnersRef(B::kDetailRef);
  b.AddParam(B::kColor, "color", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(0.0f, 0.0f, 0.0f)).ColorSwatch(1108);
  Percent(b, B::kColorMapOpacity, "colorMapOpacity").Spinner(SpinnerKind::Float, 1105, 1110, 0.1f);
  b.AddParam(B::kColorMapEnable, "colorMapEnable", TYPE_BOOL, P_ANIMATABLE, 0).Default(true).CheckBox(1111);
  b.AddParam(B::kColorMap, "colorMap", TYPE_TEXMAP, 0, 0).OwnersRef(B::kColorMapRef);
  // A blend-mode list position; the rollout drives its combo box.
  b.AddParam(B::kBlend, "blend", TYPE_INT, 0, 0).Default(0).Range(0, 15);
  Percent(b, B::kAlpha, "alpha").Spinner(SpinnerKind::Float, 1106, 1107, 0.1f);
  // Default 1, range 0.1 to 100; GetDrawParams passes it on without scaling.
  b.AddParam(B::kSize, "size", TYPE_FLOAT, P_ANIMATABLE, 0)
      .Default(1.0f)
      .Range(0.1f, 100.0f)
      .Spinner(SpinnerKind::Float, 1113, 1114, 0.1f);
  Percent(b, B::kSizeMapAmount, "sizeMapAmount").Spinner(SpinnerKind::Float, 1119, 1120, 0.1f);
  b.AddParam(B::kSizeMapEnable, "sizeMapEnable", TYPE_BOOL, P_ANIMATABLE, 0).Default(true).CheckBox(1121);
  b.AddParam(B::kSizeMap, "sizeMap", TYPE_TEXMAP, 0, 0).OwnersRef(B::kSizeMapRef);
}

Kvo3Brush::Kvo3Brush() {
  // The block and the detail are parts of the new brush, not an edit.
  HoldSuspendedScope suspended;
  // The block reaches block_ through SetReference, which keeps it because it comes from
  // theKvo3BrushBlockDescs[0].
  theKvo3BrushDesc->MakeAutoParamBlocks(this);
  // The block just made holds its defaults already (ResetSubObjects would reset it again): only the detail is to be
  // made. A line-settings read makes dozens of brushes.
  ReplaceReference(kDetailRef, new Kvo3BrushDetail);
}

// Closes the brush's editors whether or not the brush is still in use.
Kvo3Brush::~Kvo3Brush() {
  BrushEditorLink::Get().CloseBrushEditorsOwnedBy(this);
}

void Kvo3Brush::SetName(const char* name) {
  // Compared before MtlBase::SetName changes the name; a null name counts as "". Setting the same
  // name skips the retitle and the button refresh.
  const bool renamed = !(GetName() == (name ? name : ""));
  MtlBase::SetName(name);
  if (!renamed) return;
  BrushEditorLink::Get().RetitleBrushEditors(this);
  LineUiLink::Get().RefreshBrushButtons(this);
}

void Kvo3Brush::CreateRollups(BrushRollupEntry* entries, int count) {
  BrushEditorLink::Get().CreateBrushRollups(this, entries, count);
  // Only entry 0 is kept, since the brush shows one rollout; a count of 0 leaves no editor map.
  editorMap_ = count > 0 ? entries[0].map : nullptr;
}

void Kvo3Brush::RefDeleted() {
  BrushEditorLink::Get().CloseBrushEditorsIfUnused(this);
}

void Kvo3Brush::RefDeletedUndoRedo() {
  BrushEditorLink::Get().CloseBrushEditorsIfUnused(this);
}

void Kvo3Brush::GetClassName(CStr& s) {
  s = LoadResText(IDS_KVO3BRUSH_CLASS_NAME);
}

// Reference 0 takes the block descriptor's title resource (empty when it is 0); references 1 to 3
// take the slot names of sub-maps 0 to 2, so i = 3 gives the size-map slot.
CStr Kvo3Brush::SubAnimName(int i) {
  if (i == kBlockRef) {
    const int title = block_ ? block_->GetDesc()->title : 0;
    return title ? LoadResText(static_cast<UINT>(title)) : CStr();
  }
  return i > 0 && i < kNumRefs ? GetSubTexmapSlotName(i - 1) : CStr();
}

RefTargetHandle Kvo3Brush::GetReference(int i) {
  switch (i) {
    case kBlockRef:
      return block_;
    case kDetailRef:
      return detail_;
    case kColorMapRef:
    case kSizeMapRef:
      // Index i - 2: reference 2 is maps_[0] (colour), reference 3 is maps_[1] (size).
      return maps_[i - kColorMapRef];
    default:
      return nullptr;
  }
}

void Kvo3Brush::SetReference(int i, RefTargetHandle target) {
  // A scene or settings file may put anything into a slot: what does not fit the slot is held as nothing.
  auto* map = target && target->SuperClassID() == TEXMAP_CLASS_ID ? dynamic_cast<Texmap*>(target) : nullptr;
  switch (i) {
    case kBlockRef: {
      auto* b = dynamic_cast<IParamBlock2*>(target);
      // A block from another descriptor is held as none.
      block_ = b && b->GetDesc() == theKvo3BrushBlockDescs[0].get() ? b : nullptr;
      break;
    }
    case kDetailRef:
      detail_ = map;
      break;
    case kColorMapRef:
    case kSizeMapRef:
      maps_[i - kColorMapRef] = map;
      break;
    default:
      // An unknown index changes nothing, not even the validity.
      return;
  }
  ivalid_ = NEVER;
  // The rollouts' buttons show the detail's and the size map's names.
  if (i == kDetailRef || i == kSizeMapRef) LineUiLink::Get().RefreshBrushButtons(this);
}

// Sub-map i is reference i + 1: 0 the detail, 1 the colour map, 2 the size map.
Texmap* Kvo3Brush::GetSubTexmap(int i) {
  return i >= 0 && i < 3 ? static_cast<Texmap*>(GetReference(i + 1)) : nullptr;
}

void Kvo3Brush::SetSubTexmap(int i, Texmap* m) {
  if (i < 0 || i >= 3) return;
  ReplaceReference(i + 1, m);
  ivalid_ = NEVER;
}

CStr Kvo3Brush::GetSubTexmapSlotName(int i) {
  // The same order as GetSubTexmap.
  static const UINT kNames[] = {IDS_BRUSH_SLOT_DETAIL, IDS_BRUSH_SLOT_COLOR_MAP, IDS_BRUSH_SLOT_SIZE_MAP};
  return i >= 0 && i < 3 ? LoadResText(kNames[i]) : CStr();
}

AColor Kvo3Brush::EvalColor(ShadeContext&) {
  return AColor(0.0f, 0.0f, 0.0f, 0.0f);
}

float Kvo3Brush::EvalMono(ShadeContext&) {
  return 0.0f;
}

void Kvo3Brush::Update(TimeValue t, Interval& valid) {
  // The brush's own validity only; the sub-maps' validity is not combined in.
  if (!ivalid_.InInterval(t)) ivalid_ = FOREVER;
  valid &= ivalid_;
}

Interval Kvo3Brush::Validity(TimeValue t) {
  Interval scratch = FOREVER;
  // Update makes ivalid_ FOREVER, so this returns FOREVER; scratch is dropped.
  Update(t, scratch);
  return ivalid_;
}

// ---- reset ----

void Kvo3Brush::ResetSubObjects() {
  ivalid_ = NEVER;
  // The block goes back to its defaults; the detail is replaced by a new one rather than reset.
  if (block_) block_->ResetAll(TRUE, TRUE);
  ReplaceReference(kDetailRef, new Kvo3BrushDetail);
}

void Kvo3Brush::Reset() {
  theKvo3BrushDesc->Reset(this, TRUE, TRUE);
  ResetSubObjects();
}

// ---- change messages ----

RefResult Kvo3Brush::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message, BOOL) {
  switch (message) {
    case REFMSG_CHANGE:
      ivalid_ = NEVER;
      // Only block changes refresh rollouts; changes of the detail or maps only invalidate.
      if (hTarget && hTarget == block_) {
        LineUiLink& ui = LineUiLink::Get();
        // The parameter whose change caused this message picks what is refreshed.
        const ParamID id = block_->LastNotifyParamID();
        ui.InvalidateParam(block_, id);
        if (id == kBlend) ui.UpdateBrushBlendCombo(this);
        // The detail's colour-range preview shows its brush's colour.
        if (id == kColor && GetBrushDetail())
          ui.RefreshDetailRollups(GetBrushDetail(), Kvo3BrushDetail::kColorModBlock, -1);
      }
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
    default:
      break;
  }
  // No message is refused.
  return REF_SUCCEED;
}

// ---- copies and names ----

RefTargetHandle Kvo3Brush::Clone(RemapDir& remap) {
  // The new brush's own detail is replaced by CloneReferencesInto only when this one's slot is
  // non-empty.
  auto* copy = new Kvo3Brush;
  copy->gbufID = gbufID;
  CloneReferencesInto(this, copy, kNumRefs, remap);
  BaseClone(this, copy, remap);
  // "Brush#1" gives "Brush#1_"; because the name differs, the copy's editors and buttons are
  // refreshed.
  copy->SetName(GetName() + CStr("_"));
  return copy;
}

void Kvo3Brush::SetDefaultName(Kvo3Brush* brush, int n) {
  if (!brush) return;
  // snprintf truncates a long name to 299 bytes.
  char name[300];
  std::snprintf(name, sizeof name, "%s#%d", LoadResText(IDS_KVO3BRUSH_CLASS_NAME).data(), n);
  brush->SetName(name);
  // Only a reference 1 that is an MtlBase is renamed; n = 3 gives the slot name followed by "#3".
  if (auto* detail = dynamic_cast<MtlBase*>(brush->GetReference(kDetailRef))) {
    std::snprintf(name, sizeof name, "%s#%d", LoadResText(IDS_BRUSH_SLOT_DETAIL).data(), n);
    detail->SetName(name);
  }
}

// ---- rollouts ----

IParamMap2* Kvo3Brush::CreateLinesetChildMap(IParamMap2* parentMap, ReferenceTarget* owner, IPoint2 position) {
  return LineUiLink::Get().CreateBrushLinesetMap(this, parentMap, owner, position);
}

ReferenceTarget* Kvo3Brush::GetLinesetDlgOwner(IParamMap2* map) {
  // Only the brush's own line-set map yields an owner; a null map yields none.
  return map && map == GetLinesetMap() ? LineUiLink::Get().GetBrushLinesetOwner(this, map) : nullptr;
}

// ---- engine ----

Kvo3BrushDetail* Kvo3Brush::GetBrushDetail() {
  // Another texture map in slot 1 fails the class check and yields null before any cast.
  if (!detail_ || detail_->ClassID() != kKvo3BrushDetailIdentity.classId) return nullptr;
  return dynamic_cast<Kvo3BrushDetail*>(detail_);
}

// Fields the brush does not write keep the detail's values.
void Kvo3Brush::GetDrawParams(TimeValue t, Kvo3BrushDrawParams& p) {
  Kvo3BrushDetail* detail = GetBrushDetail();
  if (!detail) return;
  detail->GetDrawParams(t, p);
  Interval valid = FOREVER;
  Update(t, valid);
  // Without a block, only the detail's fields are written.
  if (!block_) return;

  block_->GetValue(kSize, t, p.size, valid);
  float amount = 0.0f;
  const bool sizeMapOn = block_->GetInt(kSizeMapEnable, t) != 0;
  block_->GetValue(kSizeMapAmount, t, amount, valid);
  // Enabled with amount 0 gives no size map, yet sizeMapAmount is still written, as 0.
  p.sizeMap = sizeMapOn && amount != 0.0f ? maps_[1] : nullptr;
  if (sizeMapOn) p.sizeMapAmount = amount / 100.0f;
  block_->GetValue(kColor, t, p.color, valid);
  float v = 0.0f;
  // Written only when the read succeeds: alpha 50 becomes 0.5.
  if (block_->GetValue(kAlpha, t, v, valid)) p.alpha = v / 100.0f;
  int blend = 0;
  // Clamped again in case of a stored value outside the descriptor range: 20 becomes 15, -1
  // becomes 0.
  if (block_->GetValue(kBlend, t, blend, valid)) p.blend = blend < 0 ? 0 : blend > 15 ? 15 : blend;
  if (block_->GetValue(kColorMapOpacity, t, v, valid)) p.colorMapOpacity = v / 100.0f;
  // The colour map is used whenever it is enabled, whatever its opacity.
  p.colorMap = block_->GetInt(kColorMapEnable, t) ? maps_[0] : nullptr;

  // Each map that will draw is brought to t and has its files loaded; its validity is not kept.
  for (Texmap* used : {p.sizeMap, p.colorMap}) {
    if (!used) continue;
    Interval mapValid = FOREVER;
    used->Update(t, mapValid);
    LoadMapFilesTree(used, t);
  }
}
