/*
 * Builds the extra toon material: its parameter block layout and rollout, a material holding the
 * block, two texture maps and a polygon shape, and a per-time cache of derived values. Any change
 * to a reference or parameter sets `validity_` to NEVER. Update rereads the block at the asked
 * time into a fresh `Kvo3MtlExCache`, turning percentages into fractions and degrees into radians
 * and forcing off features whose amount or map is missing. The cached validity is the intersection
 * of every value read. CreateParamDlg attaches `Kvo3MtlExDlgProc`, whose blend combos
 * NotifyRefChanged resyncs.
 */
#include "material/Kvo3MtlEx.h"

#include "core/Settings.h"
#include "core/ui/ZqPolygonCtrl.h"
#include "host/sdk/Hold.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/ParamDlg.h"
#include "material/Kvo3MtlExDlgProc.h"
#include "host/sdk/Texmap.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3MtlEx> theKvo3MtlExDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3MtlExBlockDescs[1];

void ConstructKvo3MtlExStatics() {
  // The block is built automatically with its UI and lives in reference slot `kRefBlock`, which
  // Block() reads back.
  ParamBlockDesc2& b = theKvo3MtlExBlockDescs[0].Construct("Kvo3MtlEx block basic", Kvo3MtlEx::kBasicBlock, "basic", 0,
                                                           nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, Kvo3MtlEx::kRefBlock);
  b.SetRollout(IDD_KVO3MTLEX, IDS_MTLEX_TITLE);
  // Declaration order is the order scripts and the parameter list show.
  b.AddParam(Kvo3MtlEx::kGradOffsetEnable, "gradOffsetEnable", TYPE_BOOL, P_ANIMATABLE, IDS_MTLEX_GRAD_OFFSET_ENABLE)
      .Default(false)
      .CheckBox(1024);
  // Stored as whole percent; ReadCache turns 100 into 1.0.
  b.AddParam(Kvo3MtlEx::kGradOffsetAmount, "gradOffsetAmount", TYPE_INT, P_ANIMATABLE, IDS_MTLEX_GRAD_OFFSET_AMOUNT)
      .Default(100)
      .Range(-999, 999)
      .Spinner(SpinnerKind::Int, 1025, 1026, 1.0f);
  // A map parameter kept in the material's own reference slot, so GetSubTexmap and SetReference
  // see the same object.
  b.AddParam(Kvo3MtlEx::kGradOffsetMap, "gradOffsetMap", TYPE_TEXMAP, 0, IDS_MTLEX_GRAD_OFFSET_MAP)
      .OwnersRef(Kvo3MtlEx::kRefGradOffsetMap)
      .Button(ParamControl::MapButton, 1027);
  // Added to the map lookup; ReadCache passes it through unscaled.
  b.AddParam(Kvo3MtlEx::kGradOffsetMapOfs, "gradOffsetMapOfs", TYPE_FLOAT, P_ANIMATABLE, IDS_MTLEX_GRAD_OFFSET_MAPOFS)
      .Default(-0.5f)
      .Range(-9999.0f, 9999.0f)
      .Spinner(SpinnerKind::Float, 1057, 1058, 0.01f);
  b.AddParam(Kvo3MtlEx::kSblendEnable, "sblendEnable", TYPE_BOOL, P_ANIMATABLE, IDS_MTLEX_SBLEND_ENABLE)
      .Default(false)
      .CheckBox(1029);
  b.AddParam(Kvo3MtlEx::kSblendColor, "sblendColor", TYPE_RGBA, P_ANIMATABLE, IDS_MTLEX_SBLEND_COLOR)
      .Default(Color(0.0f, 0.0f, 0.0f))
      .ColorSwatch(1033);
  b.AddParam(Kvo3MtlEx::kSblendMapOpacity, "sblendMapOpacity", TYPE_FLOAT, P_ANIMATABLE, IDS_MTLEX_SBLEND_MAP_OPACITY)
      .Default(100.0f)
      .Range(0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1034, 1035, 0.1f);
  b.AddParam(Kvo3MtlEx::kSblendMapEnable, "sblendMapEnable", TYPE_BOOL, P_ANIMATABLE, IDS_MTLEX_SBLEND_MAP_ENABLE)
      .Default(false)
      .CheckBox(1036);
  b.AddParam(Kvo3MtlEx::kSblendMap, "sblendMap", TYPE_TEXMAP, 0, IDS_MTLEX_SBLEND_MAP)
      .OwnersRef(Kvo3MtlEx::kRefSblendMap)
      .Button(ParamControl::MapButton, 1037);
  // The two blend modes are list positions; their combo boxes are driven by the rollout itself.
  b.AddParam(Kvo3MtlEx::kSblendBlend, "sblendBlend", TYPE_INT, 0, IDS_MTLEX_SBLEND_BLEND).Default(0).Range(0, 15);
  b.AddParam(Kvo3MtlEx::kSblendAlpha, "sblendAlpha", TYPE_FLOAT, P_ANIMATABLE, IDS_MTLEX_SBLEND_ALPHA)
      .Default(100.0f)
      .Range(0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1031, 1032, 0.1f);
  b.AddParam(Kvo3MtlEx::kLightcolEnable, "lightcolEnable", TYPE_BOOL, P_ANIMATABLE, IDS_MTLEX_LIGHTCOL_ENABLE)
      .Default(false)
      .CheckBox(1038);
  // No control is bound; the value is a list position from 0 to 15.
  b.AddParam(Kvo3MtlEx::kLightcolBlend, "lightcolBlend", TYPE_INT, 0, IDS_MTLEX_LIGHTCOL_BLEND).Default(0).Range(0, 15);
  b.AddParam(Kvo3MtlEx::kLightcolAlpha, "lightcolAlpha", TYPE_FLOAT, P_ANIMATABLE, IDS_MTLEX_LIGHTCOL_ALPHA)
      .Default(100.0f)
      .Range(0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1039, 1040, 0.1f);
  // One check box per zone ID, 1 to 8.
  ParamDef& zoneIds =
      b.AddParam(Kvo3MtlEx::kLightcolZoneID, "lightcolZoneID", TYPE_BOOL_TAB, P_ANIMATABLE, IDS_MTLEX_LIGHTCOL_ZONE_ID)
          .TableSize(Kvo3MtlEx::kZoneIdCount)
          .Default(true)
          .CheckBox(1041);
  // Each entry of the zone table gets its own check box, entry 0 keeping 1041.
  zoneIds.controlIds = {1041, 1051, 1052, 1053, 1060, 1061, 1062, 1063};
  // "Relpace" is how scripts and saved settings have always spelled these two.
  b.AddParam(Kvo3MtlEx::kLightcolRelpaceEnable, "lightcolRelpaceEnable", TYPE_BOOL, P_ANIMATABLE,
             IDS_MTLEX_LIGHTCOL_REPLACE_ENABLE)
      .Default(false)
      .CheckBox(1045);
  b.AddParam(Kvo3MtlEx::kLightcolRelpaceColor, "lightcolRelpaceColor", TYPE_RGBA, P_ANIMATABLE,
             IDS_MTLEX_LIGHTCOL_REPLACE_COLOR)
      .Default(Color(0.0f, 0.0f, 0.0f))
      .ColorSwatch(1046);
  b.AddParam(Kvo3MtlEx::kLightcolReplaceAmount, "lightcolReplaceAmount", TYPE_FLOAT, P_ANIMATABLE,
             IDS_MTLEX_LIGHTCOL_REPLACE_AMOUNT)
      .Default(100.0f)
      .Range(0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1054, 1055, 0.1f);
  b.AddParam(Kvo3MtlEx::kHiDesignEnable, "hiDesignEnable", TYPE_BOOL, P_ANIMATABLE, IDS_MTLEX_DESIGN_HI_ENABLE)
      .Default(false)
      .CheckBox(1042);
  b.AddParam(Kvo3MtlEx::kHiDesignAmount, "hiDesignAmount", TYPE_FLOAT, P_ANIMATABLE, IDS_MTLEX_DESIGN_HI_AMOUNT)
      .Default(100.0f)
      .Range(0.0f, 999.0f)
      .Spinner(SpinnerKind::Float, 1047, 1048, 1.0f);
  b.AddParam(Kvo3MtlEx::kHiDesignAngle, "hiDesignAngle", TYPE_FLOAT, P_ANIMATABLE, IDS_MTLEX_DESIGN_HI_ANGLE)
      .Default(0.0f)
      .Range(-3600.0f, 3600.0f)
      .Spinner(SpinnerKind::Float, 1049, 1050, 1.0f);
  b.AddParam(Kvo3MtlEx::kZoneAnti, "zoneAnti", TYPE_FLOAT, P_ANIMATABLE, IDS_MTLEX_ZONEANTI)
      .Default(100.0f)
      .Range(0.0f, 999.0f)
      .Spinner(SpinnerKind::Float, 1043, 1059, 1.0f);
  b.AddParam(Kvo3MtlEx::kZoneAntiEnable, "zoneAntiEnable", TYPE_BOOL, P_ANIMATABLE, IDS_MTLEX_ZONEANTI_ENABLE)
      .Default(true)
      .CheckBox(1056);
}

namespace {

// Pi divided by 180, degrees to radians.
constexpr float kDegToRad = 0.017453292f;
// Scale from the zone antialiasing percentage to the width factor of the soft zone borders.
constexpr float kZoneAntiScale = 0.0075f;

}  // namespace

Kvo3MtlEx::Kvo3MtlEx() {
  // Making the object is no edit of the scene: nothing of it goes into an open undo step.
  theHold.Suspend();
  // Creates the block into `kRefBlock`; InitShared then resets it and makes sure a polygon exists.
  theKvo3MtlExDesc->MakeAutoParamBlocks(this);
  InitShared();
  theHold.Resume();
}

Kvo3MtlEx::~Kvo3MtlEx() = default;

void Kvo3MtlEx::GetClassName(CStr& s) {
  theKvo3MtlExDesc->GetClassName(s);
}
SClass_ID Kvo3MtlEx::SuperClassID() {
  return MATERIAL_CLASS_ID;
}
Class_ID Kvo3MtlEx::ClassID() {
  return kKvo3MtlExClassID;
}

int Kvo3MtlEx::NumRefs() {
  return kNumRefs;
}

RefTargetHandle Kvo3MtlEx::GetReference(int i) {
  // Indexes outside the slots give null rather than reading past `refs_`.
  return i >= 0 && i < kNumRefs ? refs_[i] : nullptr;
}

void Kvo3MtlEx::SetReference(int i, RefTargetHandle target) {
  if (i < 0 || i >= kNumRefs) return;
  // The cache points at the polygon and depends on whether there is a gradation offset map: a slot that changes
  // (a load, an undo, a deleted polygon) makes it stale.
  if (refs_[i] != target) validity_ = NEVER;
  refs_[i] = target;
}

int Kvo3MtlEx::NumSubs() {
  return kNumRefs;
}
Animatable* Kvo3MtlEx::SubAnim(int i) {
  return GetReference(i);
}

CStr Kvo3MtlEx::SubAnimName(int i) {
  switch (i) {
    case kRefBlock: {
      IParamBlock2* pb = Block();
      // A title ID of 0 means no string resource, giving an empty name.
      const char* title = pb && pb->GetDesc()->title != 0 ? LoadResString(pb->GetDesc()->title) : nullptr;
      return CStr(title ? title : "");
    }
    case kRefGradOffsetMap:
    case kRefSblendMap:
      // The texmap slot number is the offset from `kRefGradOffsetMap`, the same layout
      // GetSubTexmap uses.
      return GetSubTexmapSlotName(i - kRefGradOffsetMap);
    default:
      return CStr();  // the polygon is a sub-animatable without a name
  }
}

int Kvo3MtlEx::NumParamBlocks() {
  return 1;
}
IParamBlock2* Kvo3MtlEx::GetParamBlock(int i) {
  return i == 0 ? Block() : nullptr;
}

IParamBlock2* Kvo3MtlEx::GetParamBlockByID(BlockID id) {
  IParamBlock2* pb = Block();
  return pb && pb->ID() == id ? pb : nullptr;
}

IParamBlock2* Kvo3MtlEx::Block() {
  ReferenceTarget* r = refs_[kRefBlock];
  // The superclass is checked before the static cast, so a foreign object in the slot reads as no
  // block.
  return r && r->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID ? static_cast<IParamBlock2*>(r) : nullptr;
}

ZqPolygonCtrl* Kvo3MtlEx::GetPolygon() {
  return dynamic_cast<ZqPolygonCtrl*>(refs_[kRefPolygon]);
}

int Kvo3MtlEx::NumSubTexmaps() {
  return 2;
}

Texmap* Kvo3MtlEx::GetSubTexmap(int i) {
  // Only slots 0 and 1 exist; any other index is no map.
  if (i < 0 || i > 1) return nullptr;
  ReferenceTarget* r = refs_[kRefGradOffsetMap + i];
  return r && r->SuperClassID() == TEXMAP_CLASS_ID ? dynamic_cast<Texmap*>(r) : nullptr;
}

void Kvo3MtlEx::SetSubTexmap(int i, Texmap* m) {
  if (i < 0 || i > 1) return;
  ReplaceReference(kRefGradOffsetMap + i, m);
  // What the slot holds now decides, also when the map could not be assigned.
  if (IParamBlock2* pb = Block())
    pb->SetValue(i == 0 ? kGradOffsetEnable : kSblendMapEnable, 0, GetSubTexmap(i) ? 1 : 0);
  // Whether slot 0 holds a map decides the cached gradation offset, so the cache is stale.
  validity_ = NEVER;
}

CStr Kvo3MtlEx::GetSubTexmapSlotName(int i) {
  const UINT id = i == 0 ? IDS_MTLEX_SLOT_GRAD_OFFSET_MAP : i == 1 ? IDS_MTLEX_SLOT_SHADOW_BLEND_MAP : 0;
  const char* name = id ? LoadResString(id) : nullptr;
  return CStr(name ? name : "");
}

void Kvo3MtlEx::InitShared() {
  validity_ = NEVER;
  // Puts the block back to its declared defaults before the polygon is checked.
  theKvo3MtlExDesc->Reset(this, TRUE, TRUE);
  ZqPolygonCtrl* polygon = GetPolygon();
  if (!polygon) {
    // An empty slot, or one a damaged scene filled with something else: the material always has a shape.
    polygon = dynamic_cast<ZqPolygonCtrl*>(static_cast<ReferenceTarget*>(theZqPolygonCtrlDesc->Create(FALSE)));
    // When the slot refuses the new polygon, nothing owns it, so it is deleted here.
    if (polygon && ReplaceReference(kRefPolygon, polygon) != REF_SUCCEED) {
      polygon->DeleteThis();
      polygon = nullptr;
    }
  }
  // A hexagon whatever the polygon's own reset count says.
  if (polygon) polygon->ResetShape();
}

void Kvo3MtlEx::Reset() {
  InitShared();
}

RefTargetHandle Kvo3MtlEx::Clone(RemapDir& remap) {
  // The copy's constructor already gives it a block and polygon, which is what lets a failed clone
  // of those slots leave them as they are.
  auto* copy = new Kvo3MtlEx;
  copy->SetName(GetName());
  theHold.Suspend();
  for (int i = 0; i < kNumRefs; ++i) {
    ReferenceTarget* r = refs_[i];
    if (!r) continue;
    // CloneRef can give null; for the map slots that empties the copy's slot.
    ReferenceTarget* c = remap.CloneRef(r);
    // The block and the polygon must not go empty: the copy keeps its own when one cannot be cloned.
    if (c || (i != kRefBlock && i != kRefPolygon)) copy->ReplaceReference(i, c);
  }
  theHold.Resume();
  // Runs after the references are in place, with undo recording resumed.
  BaseClone(this, copy, remap);
  return copy;
}

ParamDlg* Kvo3MtlEx::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
  IAutoMParamDlg* dlg = theKvo3MtlExDesc->CreateParamDlgs(hwMtlEdit, imp, this);
  // The procedure is attached only when the block has a map, which is what NotifyRefChanged looks
  // up later.
  if (IParamBlock2* pb = Block(); pb && pb->GetMap(0)) pb->GetMap(0)->SetUserDlgProc(new Kvo3MtlExDlgProc(this));
  theKvo3MtlExDesc->RestoreRolloutState();
  return dlg;
}

RefResult Kvo3MtlEx::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message, BOOL) {
  switch (message) {
    case REFMSG_CHANGE:
      // Any change from the block, a map or the polygon makes the cache stale.
      validity_ = NEVER;
      // Undo, redo and scripts move the blend modes behind the rollout's back: its combos follow.
      if (IParamBlock2* pb = Block(); pb && hTarget == pb && pb->GetMap(0)) {
        // Only a change to one of the two blend modes resyncs the combos; other parameters update
        // through the map.
        const ParamID id = pb->LastNotifyParamID();
        if (id == kSblendBlend || id == kLightcolBlend)
          if (auto* proc = dynamic_cast<Kvo3MtlExDlgProc*>(pb->GetMap(0)->GetUserDlgProc())) proc->SyncBlendCombos();
      }
      break;
    case REFMSG_SUBANIM_STRUCTURE_CHANGED:
      // A table of the block or of the polygon changed its length: the toon material above must update.
      NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
      break;
    default:
      break;
  }
  return REF_SUCCEED;
}

void Kvo3MtlEx::Update(TimeValue t, Interval& valid) {
  // The block is reread only when t lies outside the interval the last read was valid for.
  if (!validity_.InInterval(t)) {
    // Starts at FOREVER; each GetValue in ReadCache narrows it to where that value stays constant,
    // so one keyed parameter limits the whole cache.
    validity_ = FOREVER;
    ReadCache(t);
  }
  // Narrows the caller's interval without widening it.
  valid &= validity_;
}

void Kvo3MtlEx::ReadCache(TimeValue t) {
  // A fresh cache each time; with no block, only the polygon pointer is filled in.
  Kvo3MtlExCache c;
  if (IParamBlock2* pb = Block()) {
    // Read into locals because the cache keeps only their derived forms.
    int amount = 0, antiEnable = 0;
    pb->GetValue(kGradOffsetEnable, t, c.gradOffsetEnable, validity_);
    pb->GetValue(kGradOffsetAmount, t, amount, validity_);
    pb->GetValue(kGradOffsetMapOfs, t, c.gradOffsetMapOfs, validity_);
    pb->GetValue(kSblendEnable, t, c.sblendEnable, validity_);
    pb->GetValue(kSblendColor, t, c.sblendColor, validity_);
    pb->GetValue(kSblendMapOpacity, t, c.sblendMapOpacity, validity_);
    pb->GetValue(kSblendMapEnable, t, c.sblendMapEnable, validity_);
    pb->GetValue(kSblendBlend, t, c.sblendBlend, validity_);
    pb->GetValue(kSblendAlpha, t, c.sblendAlpha, validity_);
    pb->GetValue(kLightcolEnable, t, c.lightcolEnable, validity_);
    pb->GetValue(kLightcolAlpha, t, c.lightcolAlpha, validity_);
    pb->GetValue(kLightcolBlend, t, c.lightcolBlend, validity_);
    // The zone table is read entry by entry, 8 values in all.
    for (int k = 0; k < kZoneIdCount; ++k) pb->GetValue(kLightcolZoneID, t, c.lightcolZoneID[k], validity_, k);
    pb->GetValue(kLightcolRelpaceEnable, t, c.lightcolRelpaceEnable, validity_);
    pb->GetValue(kLightcolRelpaceColor, t, c.lightcolRelpaceColor, validity_);
    pb->GetValue(kLightcolReplaceAmount, t, c.lightcolReplaceAmount, validity_);
    pb->GetValue(kHiDesignEnable, t, c.hiDesignEnable, validity_);
    pb->GetValue(kHiDesignAmount, t, c.hiDesignAmount, validity_);
    pb->GetValue(kHiDesignAngle, t, c.hiDesignAngle, validity_);
    pb->GetValue(kZoneAnti, t, c.zoneAnti, validity_);
    pb->GetValue(kZoneAntiEnable, t, antiEnable, validity_);

    // Disabled antialiasing gives width 0; enabled at 100 gives 100 × 0.0075 = 0.75.
    if (antiEnable == 0) c.zoneAnti = 0.0f;
    // Amount 100 becomes 1.0 and -50 becomes -0.5.
    c.gradOffsetAmount = static_cast<float>(amount) * 0.01f;
    // An amount of 0 or an empty first map slot turns the offset off whatever the check box says.
    if (amount == 0 || !GetSubTexmap(0)) c.gradOffsetEnable = 0;
    // An amount of 0 turns the highlight design off regardless of its switch.
    if (c.hiDesignAmount == 0.0f) c.hiDesignEnable = 0;
    // Percentages become fractions, so 100 becomes 1.0.
    c.sblendMapOpacity *= 0.01f;
    c.sblendAlpha *= 0.01f;
    c.lightcolAlpha *= 0.01f;
    c.lightcolReplaceAmount *= 0.01f;
    // Enabled at 250 gives 2.5; disabled gives 0.
    c.hiDesignAmount *= c.hiDesignEnable ? 0.01f : 0.0f;
    // The angle is shifted by 90 degrees before conversion, so 0 becomes about 1.5708 radians.
    c.hiDesignAngle = (c.hiDesignAngle + 90.0f) * kDegToRad;
    c.zoneAnti *= kZoneAntiScale;
  }
  if (ZqPolygonCtrl* polygon = GetPolygon()) {
    // The polygon's own validity narrows the cache too.
    polygon->Update(t, validity_);
    c.polygon = polygon;
  }
  for (int ref : {1, 2})
    if (auto* map = dynamic_cast<Texmap*>(GetReference(ref))) map->Update(t, validity_);
  // Replaced whole, so no field from an earlier time survives.
  cache_ = c;
}

Interval Kvo3MtlEx::Validity(TimeValue t) {
  // The caller's interval is thrown away; `validity_` after Update is the answer.
  Interval scratch = FOREVER;
  Update(t, scratch);
  return validity_;
}

Color Kvo3MtlEx::GetDiffuse(int, BOOL) {
  return Color();
}
