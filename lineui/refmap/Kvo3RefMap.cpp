/*
 * Registers the reflection map's two parameter blocks and implements the map: a Texmap that
 * forwards every evaluation to one sub-map and, when the host builds the sub-map's views, wraps
 * the host's context in a LineRefContext that carries the map's cached line settings.
 * ConstructKvo3RefMapStatics fills the block descriptors that the constructor's
 * MakeAutoParamBlocks then uses. Every change that arrives through SetReference, SetSubTexmap or
 * NotifyRefChanged empties validity_, so the next Update rereads each parameter into options_
 * through ReadSettings. BuildMaps then lends options_ to the context. The rollout procedures are
 * attached in CreateParamDlg, and they let go of the map whenever it drops one of its blocks.
 */
#include "lineui/refmap/Kvo3RefMap.h"

#include "core/Settings.h"
#include "core/ini/IniHandler.h"
#include "core/ini/IniSerializers.h"
#include "core/util/CloneReferences.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Interface.h"
#include "host/sdk/ParamDlg.h"
#include "host/sdk/StdCubicMap.h"
#include "lineui/refmap/Kvo3RefMapDlgProcs.h"
#include "lineui/refmap/LineRefContext.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3RefMap> theKvo3RefMapDesc;
// Index 0 describes block "basic" and index 1 block "color_mod". ConstructKvo3RefMapStatics fills
// both, so the index equals the block ID.
constinit LibStatic<ParamBlockDesc2> theKvo3RefMapBlockDescs[2];

namespace {

using R = Kvo3RefMap;

// The host's flat mirror, and a second mirror-like map whose images have the frame's size: lines drawn into them
// take the line effect's resolution factor like the frame's own.
constexpr Class_ID kFlatMirrorClassID(0x260, 0);
constexpr Class_ID kFrameSizedMirrorClassID(0xd1f5a804, 0);

// Adds an animatable float in 0..hi with a float spinner on controls edit and spin, stepping by
// 0.1. The values are percentages that ReadSettings multiplies by 0.01, so a default of 100 reads
// as 1.0.
ParamDef& Percent(ParamBlockDesc2& b, ParamID id, const char* name, int nameId, float def, float hi, int edit,
                  int spin) {
  return b.AddParam(id, name, TYPE_FLOAT, P_ANIMATABLE, nameId)
      .Default(def)
      .Range(0.0f, hi)
      .Spinner(SpinnerKind::Float, edit, spin, 0.1f);
}

// ReadSettings reads these booleans as ints, where 0 means off.
ParamDef& Switch(ParamBlockDesc2& b, ParamID id, const char* name, int nameId, bool def, int box) {
  return b.AddParam(id, name, TYPE_BOOL, P_ANIMATABLE, nameId).Default(def).CheckBox(box);
}

void DefineBasic(ParamBlockDesc2& b) {
  b.SetRollout(IDD_KVO3REFMAP_BASIC, IDS_REFMAP_TITLE_BASIC);
  // OwnersRef stores this parameter as the map's own reference kSubMapRef rather than inside the
  // block. The map button and SetSubTexmap therefore both end up in subMap_ through SetReference.
  b.AddParam(R::kBaseMap, "baseMap", TYPE_TEXMAP, 0, IDS_REFMAP_P_BASE_MAP)
      .OwnersRef(R::kSubMapRef)
      .Button(ParamControl::MapButton, 1006);
  // The upper bound of 1000 percent lets sizeScale reach 10.0; the default of 100 gives 1.0.
  Percent(b, R::kSizeScaling, "sizeScaling", IDS_REFMAP_P_SIZE_SCALE, 100.0f, 1000.0f, 1062, 1063);
  Switch(b, R::kBlendEnable, "blendEnable", IDS_REFMAP_P_BLEND_ENABLE, false, 1055);
  // A blend-mode list position; the rollout fills and drives its combo box.
  b.AddParam(R::kBlendType, "blendType", TYPE_INT, 0, IDS_REFMAP_P_BLEND_TYPE).Default(0).Range(0, 15);
  Percent(b, R::kBlendAlpha, "blendAlpha", IDS_REFMAP_P_BLEND_ALPHA, 100.0f, 100.0f, 1152, 1153);
  b.AddParam(R::kColorReplaceColor, "colorReplaceColor", TYPE_RGBA, P_ANIMATABLE, IDS_REFMAP_P_COLOR_REPLACE_COLOR)
      .Default(Color(0.0f, 0.0f, 0.0f))
      .ColorSwatch(1160);
  Switch(b, R::kColorReplaceEnable, "colorReplaceEnable", IDS_REFMAP_P_COLOR_REPLACE_ENABLE, false, 1161);
  Percent(b, R::kColorReplaceAmount, "colorReplaceAmount", IDS_REFMAP_P_COLOR_REPLACE_AMOUNT, 100.0f, 100.0f, 1158,
          1159);
  // All six edge kinds default to on, so a new map leaves skipExtractKind[1..6] at 0.
  Switch(b, R::kEdgeOutlineEnable, "edgeOutlineEnable", IDS_REFMAP_P_EDGE_OUTLINE_ENABLE, true, 1053);
  Switch(b, R::kEdgeObjectEnable, "edgeObjectEnable", IDS_REFMAP_P_EDGE_OBJECT_ENABLE, true, 1048);
  Switch(b, R::kEdgeNormalEnable, "edgeNormalEnable", IDS_REFMAP_P_EDGE_NORMAL_ENABLE, true, 1050);
  Switch(b, R::kEdgeMatidEnable, "edgeMatidEnable", IDS_REFMAP_P_EDGE_MATID_ENABLE, true, 1051);
  Switch(b, R::kEdgeSmoothEnable, "edgeSmoothEnable", IDS_REFMAP_P_EDGE_SMOOTH_ENABLE, true, 1049);
  Switch(b, R::kEdgeISectEnable, "edgeISectEnable", IDS_REFMAP_P_EDGE_ISECT_ENABLE, true, 1052);
}

void DefineColorMod(ParamBlockDesc2& b) {
  b.SetRollout(IDD_KVO3REFMAP_COLOR_MOD, IDS_REFMAP_TITLE_COLOR_MOD);
  // 0 RGB, 1 HSV; the rollout drives its radio buttons.
  b.AddParam(R::kColorModType, "colorModType", TYPE_INT, 0, IDS_REFMAP_P_COLOR_MOD_TYPE).Default(0).Range(0, 1);
  Percent(b, R::kColorModR, "colorModR", IDS_REFMAP_P_COLOR_MOD_R, 0.0f, 100.0f, 1050, 1051);
  Percent(b, R::kColorModG, "colorModG", IDS_REFMAP_P_COLOR_MOD_G, 0.0f, 100.0f, 1052, 1053);
  Percent(b, R::kColorModB, "colorModB", IDS_REFMAP_P_COLOR_MOD_B, 0.0f, 100.0f, 1054, 1055);
  Switch(b, R::kColorModEnable, "colorModEnable", IDS_REFMAP_P_COLOR_MOD_ENABLE, false, 1002);
}

}  // namespace

void ConstructKvo3RefMapStatics() {
  // With both flags set, each block is created together with the map and has its rollout built by
  // the host.
  const DWORD flags = P_AUTO_CONSTRUCT | P_AUTO_UI;
  DefineBasic(theKvo3RefMapBlockDescs[0].Construct("Kvo3RefMap block basic", R::kBasicBlock, "basic",
                                                   IDS_REFMAP_TITLE_BASIC, nullptr, flags, 0));
  DefineColorMod(theKvo3RefMapBlockDescs[1].Construct("Kvo3RefMap block color_mod", R::kColorModBlock, "color_mod",
                                                      IDS_REFMAP_TITLE_COLOR_MOD, nullptr, flags, 1));
  // The defaults store is constructed here, so that LoadRefMapIniDefaults has something to read
  // from.
  refMapIni.Construct("reflection map defaults store");
}

void LoadRefMapIniDefaults() {
  // Does nothing while the store is unconstructed. Otherwise only the color_mod descriptor's
  // defaults change, so maps made after this call start from the stored colour range.
  if (RefMapIniHandler* store = refMapIni.get()) {
    LoadParamDefaultsFromIni(store, "RefMapColorRange", theKvo3RefMapBlockDescs[1].get());
  }
}

// ---- the object ----

Kvo3RefMap::Kvo3RefMap() {
  theKvo3RefMapDesc->MakeAutoParamBlocks(this);
  // Init runs once the blocks exist, so it can reset them. Because subMap_ is still null at this
  // point, Init makes the default sub-map.
  Init();
}

Kvo3RefMap::~Kvo3RefMap() {
  // Rollouts still open on this map let go of it: they may outlive it by a message or two.
  for (IParamBlock2* b : blocks_) ReleaseRefMapRollout(b, this);
}

void Kvo3RefMap::GetClassName(CStr& s) {
  s = LoadResText(IDS_KVO3REFMAP_CLASS_NAME);
}

void Kvo3RefMap::Init() {
  // The cache is emptied both before and after the resets, so the first Update reads every setting
  // no matter what the resets notified.
  validity_ = NEVER;
  for (IParamBlock2* b : blocks_) {
    if (b) b->ResetAll(TRUE, TRUE);
  }
  // An existing sub-map keeps its class and is only reset; only a map without one gets a new
  // default cubic map.
  if (subMap_) {
    subMap_->Reset();
  } else {
    HoldSuspendedScope suspended;  // part of the map as made, not an edit
    ReplaceReference(kSubMapRef, NewDefaultStdCubic());
  }
  validity_ = NEVER;
}

void Kvo3RefMap::Reset() {
  // The descriptor resets the blocks, and Init then resets them again along with the sub-map.
  theKvo3RefMapDesc->Reset(this, TRUE, TRUE);
  Init();
}

RefTargetHandle Kvo3RefMap::GetReference(int i) {
  // Slots 0 and 1 are indexed by block ID and slot 2 is the sub-map; any other index gives null.
  if (i == kBasicBlock || i == kColorModBlock) return blocks_[i];
  return i == kSubMapRef ? subMap_ : nullptr;
}

void Kvo3RefMap::SetReference(int i, RefTargetHandle target) {
  // A scene file may put anything into a slot: what is not of the slot's kind is held as nothing.
  if (i == kBasicBlock || i == kColorModBlock) {
    auto* block = dynamic_cast<IParamBlock2*>(target);
    // When a block is replaced or cleared, its open rollout first lets go of this map, so the
    // rollout's procedure cannot reach the map through a block it no longer holds.
    if (blocks_[i] && blocks_[i] != block) ReleaseRefMapRollout(blocks_[i], this);
    // A block is kept only when its ID equals its slot, so blocks_[kBasicBlock] holds the basic
    // block or null.
    blocks_[i] = block && block->ID() == static_cast<BlockID>(i) ? block : nullptr;
  } else if (i == kSubMapRef) {
    subMap_ = dynamic_cast<Texmap*>(target);
  } else {
    // An index outside 0..2 is ignored and the cache is left untouched.
    return;
  }
  validity_ = NEVER;
}

CStr Kvo3RefMap::SubAnimName(int i) {
  if (i == kBasicBlock || i == kColorModBlock) {
    IParamBlock2* b = blocks_[i];
    const ParamBlockDesc2* d = b ? b->GetDesc() : nullptr;
    if (!d) return CStr();
    // Prefers the descriptor's localized name and falls back to its internal name; a missing block
    // or descriptor gives an empty name.
    return d->localNameId ? LoadResText(static_cast<UINT>(d->localNameId)) : CStr(d->intName);
  }
  return i == kSubMapRef ? GetSubTexmapSlotName(0) : CStr();
}

IParamBlock2* Kvo3RefMap::GetParamBlock(int i) {
  return i == kBasicBlock || i == kColorModBlock ? blocks_[i] : nullptr;
}

IParamBlock2* Kvo3RefMap::GetParamBlockByID(BlockID id) {
  // Searches by ID rather than by slot. Since SetReference keeps only matching IDs, an ID of 0 or
  // 1 finds the same block as its slot.
  for (IParamBlock2* b : blocks_) {
    if (b && b->ID() == id) return b;
  }
  return nullptr;
}

void Kvo3RefMap::SetSubTexmap(int i, Texmap* m) {
  // Only sub-texture 0 exists; any other index is ignored.
  if (i != 0) return;
  ReplaceReference(kSubMapRef, m);
  // The open basic rollout shows the new map on its button.
  if (IParamBlock2* basic = blocks_[kBasicBlock]) {
    // Invalidate makes the button's label follow the new map.
    if (IParamMap2* map = basic->GetMap()) map->Invalidate(kBaseMap);
  }
  validity_ = NEVER;
}

CStr Kvo3RefMap::GetSubTexmapSlotName(int i) {
  return i == 0 ? LoadResText(IDS_REFMAP_SUBMAP) : CStr();
}

// ---- changes and copies ----

RefResult Kvo3RefMap::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message, BOOL) {
  switch (message) {
    case REFMSG_CHANGE:
      // A change from either block or from the sub-map empties the cache. Only a change from a
      // block also refreshes the rollouts, using the parameter that the block last reported.
      validity_ = NEVER;
      for (int i = 0; i < 2; ++i) {
        if (blocks_[i] && hTarget == blocks_[i]) RefreshRollouts(i, blocks_[i]->LastNotifyParamID());
      }
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // A structure change below this map is passed upward as a plain change to every dependent.
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
    default:
      break;
  }
  return REF_SUCCEED;
}

void Kvo3RefMap::RefreshRollouts(int block, ParamID changed) {
  // Requires blocks_[block] to be non-null, which NotifyRefChanged checks. Nothing happens while
  // that block has no open rollout.
  IParamMap2* map = blocks_[block]->GetMap();
  if (!map) return;
  // The changed parameter's control shows the block's value again.
  map->Invalidate(changed);
  IParamMap2* basic = blocks_[kBasicBlock] ? blocks_[kBasicBlock]->GetMap() : nullptr;
  IParamMap2* range = blocks_[kColorModBlock] ? blocks_[kColorModBlock]->GetMap() : nullptr;
  auto* combo = basic ? dynamic_cast<Kvo3RefMapBasicDlgProc*>(basic->GetUserDlgProc()) : nullptr;
  auto* preview = range ? dynamic_cast<Kvo3RefMapColorModDlgProc*>(range->GetUserDlgProc()) : nullptr;
  // The combo is reselected only when blendType itself changed.
  if (block == kBasicBlock && changed == kBlendType && combo) combo->SelectBlend();
  // The colour range's preview scatters the replacement colour.
  if ((block == kColorModBlock || changed == kColorReplaceColor) && preview) preview->Update(GetCOREInterfaceTime());
}

ParamDlg* Kvo3RefMap::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
  IAutoMParamDlg* master = theKvo3RefMapDesc->CreateParamDlgs(hwMtlEdit, imp, this);
  if (!master) return nullptr;
  // The procedures can be attached only here, because the block maps exist only after the
  // descriptor has created the rollouts.
  if (IParamMap2* map = blocks_[kBasicBlock] ? blocks_[kBasicBlock]->GetMap() : nullptr) {
    map->SetUserDlgProc(new Kvo3RefMapBasicDlgProc(this));
  }
  if (IParamMap2* map = blocks_[kColorModBlock] ? blocks_[kColorModBlock]->GetMap() : nullptr) {
    map->SetUserDlgProc(new Kvo3RefMapColorModDlgProc(this));
  }
  theKvo3RefMapDesc->RestoreRolloutState();
  return master;
}

RefTargetHandle Kvo3RefMap::Clone(RemapDir& remap) {
  // The new map's constructor has already made its blocks and a default sub-map.
  // CloneReferencesInto then replaces them with clones of this map's references, and BaseClone
  // copies the base Texmap data.
  auto* copy = new Kvo3RefMap;
  copy->SetName(GetName());
  copy->gbufID = gbufID;
  CloneReferencesInto(this, copy, kNumRefs, remap);
  BaseClone(this, copy, remap);
  return copy;
}

// ---- texture map ----

AColor Kvo3RefMap::EvalColor(ShadeContext& sc) {
  return subMap_ ? subMap_->EvalColor(sc) : AColor(0.0f, 0.0f, 0.0f, 0.0f);
}

float Kvo3RefMap::EvalMono(ShadeContext& sc) {
  return subMap_ ? subMap_->EvalMono(sc) : 0.0f;
}

Point3 Kvo3RefMap::EvalNormalPerturb(ShadeContext& sc) {
  return subMap_ ? subMap_->EvalNormalPerturb(sc) : Point3(0.0f, 0.0f, 0.0f);
}

BOOL Kvo3RefMap::HandleOwnViewPerturb() {
  return subMap_ ? subMap_->HandleOwnViewPerturb() : FALSE;
}

UVGen* Kvo3RefMap::GetTheUVGen() {
  return subMap_ ? subMap_->GetTheUVGen() : nullptr;
}

ULONG Kvo3RefMap::Requirements(int subMtlNum) {
  return subMap_ ? subMap_->Requirements(subMtlNum) : 0;
}

void Kvo3RefMap::LocalMappingsRequired(int subMtlNum, BitArray& mapReq, BitArray& bumpReq) {
  if (subMap_) subMap_->LocalMappingsRequired(subMtlNum, mapReq, bumpReq);
}

// ---- update and map building ----

void Kvo3RefMap::ReadSettings(TimeValue t, Interval& valid) {
  // An animated setting narrows the validity to the span it keeps its value over, so the next frame that needs
  // another value reads it again.
  auto number = [&](IParamBlock2* b, ParamID id) {
    // A missing block gives 0 and leaves valid untouched.
    float v = 0.0f;
    if (b) b->GetValue(id, t, v, valid);
    return v;
  };
  auto flag = [&](IParamBlock2* b, ParamID id) {
    int v = 0;
    if (b) b->GetValue(id, t, v, valid);
    return v;
  };
  IParamBlock2* basic = blocks_[kBasicBlock];
  IParamBlock2* mod = blocks_[kColorModBlock];
  LineRenderOptions& o = options_;
  // Percentages become fractions, so a sizeScaling of 150 gives a sizeScale of 1.5.
  o.sizeScale = number(basic, kSizeScaling) * 0.01f;
  const Class_ID sub = subMap_ ? subMap_->ClassID() : Class_ID(0, 0);
  // Only the two mirror classes named above get the resolution factor. Any other sub-map, or no
  // sub-map, gets 0.
  o.applyResolutionFactor = subMap_ && (sub == kFlatMirrorClassID || sub == kFrameSizedMirrorClassID) ? 1 : 0;
  o.blendOverride = flag(basic, kBlendEnable);
  o.blendAlpha = number(basic, kBlendAlpha) * 0.01f;
  o.blendMode = flag(basic, kBlendType);
  o.colorReplace = flag(basic, kColorReplaceEnable);
  Color replace(0.0f, 0.0f, 0.0f);
  // A missing basic block leaves the replacement colour black.
  if (basic) basic->GetValue(kColorReplaceColor, t, replace, valid);
  o.replaceColor[0] = replace.r;
  o.replaceColor[1] = replace.g;
  o.replaceColor[2] = replace.b;
  o.replaceAmount = number(basic, kColorReplaceAmount) * 0.01f;
  o.colorRange = flag(mod, kColorModEnable);
  o.colorRangeType = flag(mod, kColorModType);
  o.colorRangeRGB[0] = number(mod, kColorModR) * 0.01f;
  o.colorRangeRGB[1] = number(mod, kColorModG) * 0.01f;
  o.colorRangeRGB[2] = number(mod, kColorModB) * 0.01f;
  // Edge kinds 1..6: outline, object, intersection, smoothing group, material ID, normal angle.
  const ParamID switches[6] = {kEdgeOutlineEnable, kEdgeObjectEnable, kEdgeISectEnable,
                               kEdgeSmoothEnable,  kEdgeMatidEnable,  kEdgeNormalEnable};
  // Index 0 is never written here. A kind that is switched off gets 1: for example,
  // edgeSmoothEnable off is k = 3 and sets skipExtractKind[4] = 1.
  for (int k = 0; k < 6; ++k) o.skipExtractKind[k + 1] = flag(basic, switches[k]) ? 0 : 1;
}

void Kvo3RefMap::Update(TimeValue t, Interval& valid) {
  if (!validity_.InInterval(t)) {
    // Starting from FOREVER lets each GetValue and the sub-map's Update only narrow the validity,
    // so it ends as the span common to every setting and to the sub-map.
    validity_ = FOREVER;
    ReadSettings(t, validity_);
    if (subMap_) subMap_->Update(t, validity_);
  }
  // The caller's interval is narrowed even when t fell inside the cache and nothing was reread.
  valid &= validity_;
}

Interval Kvo3RefMap::Validity(TimeValue t) {
  Interval valid = FOREVER;
  Update(t, valid);
  // Returns the map's cached validity rather than the narrowed local interval, which stays equal
  // to it here.
  return validity_;
}

int Kvo3RefMap::BuildMaps(TimeValue t, RenderMapsContext& rmc) {
  // Without a sub-map, 1 is returned without any update.
  if (!subMap_) return 1;
  Interval valid = FOREVER;
  Update(t, valid);
  // The context lives only for this call and points at options_, which the preceding Update has
  // made current for t.
  LineRefContext context(rmc, &options_);
  return subMap_->BuildMaps(t, context);
}
