/*
 * Builds the material render element's parameter block and keeps a per-frame snapshot of it for
 * the shading side. A pre-render-frame notification calls UpdateFrameCache with the frame's time;
 * it reads the block into a FrameCache and records the interval over which that snapshot holds.
 * Any REFMSG_CHANGE empties the interval, so the next frame reads the block again. The
 * Kvo3MtlShadeUser answers read only cache_, while PostIllum reads the background directly from
 * the block at the sample's time. Changes to the block also refresh the open rollout's controls
 * and enables.
 */
#include "lineui/elements/Kvo3MtlRendElem.h"

#include "host/sdk/IParamBlock2.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/ParamBlockDesc2.h"
#include "host/sdk/ParamDlg.h"
#include "host/sdk/RenderGlobalContext.h"
#include "host/sdk/ShadeContext.h"
#include "lineui/elements/RendElemDlgProcs.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3MtlRendElem> theKvo3MtlRendElemDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3MtlRendElemBlockDescs[1];
constinit LibStatic<MemIniHandler> mtlElemPresetIni;

namespace {

// Matches the eight entries of colorZoneIds and alphaZoneIds in FrameCache.
constexpr int kZoneIdCount = 8;

// A table of kZoneIdCount switches, each defaulting on. CheckBox takes the first control, and
// controlIds is then replaced by the full list so each entry has its own box; boxes must not be
// empty.
void AddZoneIds(ParamBlockDesc2& b, ParamID id, const char* name, int nameId, std::vector<int> boxes) {
  ParamDef& d = b.AddParam(id, name, TYPE_BOOL_TAB, 0, nameId).TableSize(kZoneIdCount).Default(true).CheckBox(boxes[0]);
  d.controlIds = std::move(boxes);
}

// True when any of the eight entries is non-zero.
bool AnyOn(const int ids[kZoneIdCount]) {
  for (int k = 0; k < kZoneIdCount; ++k)
    if (ids[k]) return true;
  return false;
}

}  // namespace

void ConstructKvo3MtlRendElemStatics() {
  using E = Kvo3MtlRendElem;
  ParamBlockDesc2& b = theKvo3MtlRendElemBlockDescs[0].Construct(
      "Kvo3MtlRendElem block Korvo3 Material render element parameters", E::kParamsBlock,
      "Korvo3 Material render element parameters", 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, 0);
  b.SetRollout(IDD_KVO3MTLELEM, IDS_MTLELEM_PARAMS_TITLE);
  // The host's render-element layout first.
  b.AddParam(E::kEnabled, "enabled", TYPE_BOOL, 0, IDS_ELEMENT_ENABLED).Default(true);
  b.AddParam(E::kFilterOn, "filterOn", TYPE_BOOL, 0, IDS_ELEMENT_FILTER_ON).Default(true);
  b.AddParam(E::kElementName, "elementName", TYPE_STRING, 0, IDS_ELEMENT_NAME).Default("");
  b.AddParam(E::kBitmap, "bitmap", TYPE_BITMAP, 0, IDS_ELEMENT_BITMAP);
  // 0 selects by material ID and 1 by object ID; no other value is accepted.
  b.AddParam(E::kSelectType, "selectType", TYPE_INT, 0, IDS_MTLELEM_SELECT_TYPE).Default(0).Range(0, 1);
  b.AddParam(E::kMatId, "matID", TYPE_INT, 0, IDS_MTLELEM_MATID)
      .Default(1)
      .Range(0, 15)
      .Spinner(SpinnerKind::Int, 1180, 1181, 1.0f);
  b.AddParam(E::kObjId, "objID", TYPE_INT, 0, IDS_MTLELEM_OBJID)
      .Default(0)
      .Range(0, 65535)
      .Spinner(SpinnerKind::Int, 1182, 1183, 1.0f);
  b.AddParam(E::kBackgroundColorEnable, "backgroundColorEnable", TYPE_BOOL, 0, IDS_MTLELEM_BG_ENABLE)
      .Default(false)
      .CheckBox(1140);
  b.AddParam(E::kBackgroundColor, "backgroundColor", TYPE_RGBA, 0, IDS_MTLELEM_BG_COLOR)
      .Default(Color(1.0f, 1.0f, 1.0f))
      .ColorSwatch(1176);
  b.AddParam(E::kColorHi, "colorHi", TYPE_BOOL, 0, IDS_MTLELEM_COLOR_HI).Default(true).CheckBox(1184);
  b.AddParam(E::kColorStroke, "colorStroke", TYPE_BOOL, 0, IDS_MTLELEM_COLOR_STROKE).Default(true).CheckBox(1185);
  b.AddParam(E::kColorReflec, "colorReflec", TYPE_BOOL, 0, IDS_MTLELEM_COLOR_REFLEC).Default(true).CheckBox(1201);
  b.AddParam(E::kColorZoneMap, "colorZoneMap", TYPE_BOOL, 0, IDS_MTLELEM_COLOR_ZONEMAP).Default(true).CheckBox(1207);
  AddZoneIds(b, E::kColorZoneId, "colorZoneID", IDS_MTLELEM_COLOR_ZONE,
             {1186, 1187, 1188, 1189, 1203, 1204, 1205, 1206});
  b.AddParam(E::kColorZoneBg, "colorZoneBG", TYPE_BOOL, 0, IDS_MTLELEM_COLOR_ZONE_BG).Default(true).CheckBox(1202);
  b.AddParam(E::kAlphaHi, "alphaHi", TYPE_BOOL, 0, IDS_MTLELEM_ALPHA_HI).Default(true).CheckBox(1190);
  b.AddParam(E::kAlphaStroke, "alphaStroke", TYPE_BOOL, 0, IDS_MTLELEM_ALPHA_STROKE).Default(true).CheckBox(1213);
  b.AddParam(E::kAlphaZoneMap, "alphaZoneMap", TYPE_BOOL, 0, IDS_MTLELEM_ALPHA_ZONEMAP).Default(true).CheckBox(1208);
  AddZoneIds(b, E::kAlphaZoneId, "alphaZoneID", IDS_MTLELEM_ALPHA_ZONE,
             {1192, 1193, 1194, 1195, 1209, 1210, 1211, 1212});
  b.AddParam(E::kExaMatidEnable, "exaMatidEnable", TYPE_BOOL, 0, IDS_MTLELEM_EXA_MATID_ENABLE)
      .Default(false)
      .CheckBox(1191);
  b.AddParam(E::kExaMatid, "exaMatid", TYPE_INT, 0, IDS_MTLELEM_EXA_MATID)
      .Default(0)
      .Range(0, 15)
      .Spinner(SpinnerKind::Int, 1196, 1197, 1.0f);
  b.AddParam(E::kExaObjidEnable, "exaObjidEnable", TYPE_BOOL, 0, IDS_MTLELEM_EXA_OBJID_ENABLE)
      .Default(false)
      .CheckBox(1198);
  b.AddParam(E::kExaObjid, "exaObjid", TYPE_INT, 0, IDS_MTLELEM_EXA_OBJID)
      .Default(0)
      .Range(0, 65535)
      .Spinner(SpinnerKind::Int, 1199, 1200, 1.0f);

  ConstructElementPresetStore(mtlElemPresetIni, "material element preset store", kFileMtlElemPresets);
}

Kvo3MtlRendElem::Kvo3MtlRendElem() {
  // An empty validity makes the first UpdateFrameCache read the block.
  validity_.SetEmpty();
  theKvo3MtlRendElemDesc->MakeAutoParamBlocks(this);
  NameAfterClass();
  // Paired with the unregistration in the destructor, which uses the same function and this.
  RegisterNotification(&Kvo3MtlRendElem::OnPreRenderFrame, this, NOTIFY_PRE_RENDERFRAME);
}

MemIniHandler* Kvo3MtlRendElem::PresetStore() {
  return mtlElemPresetIni.get();
}

Kvo3MtlRendElem::~Kvo3MtlRendElem() {
  UnRegisterNotification(&Kvo3MtlRendElem::OnPreRenderFrame, this, NOTIFY_PRE_RENDERFRAME);
}

void Kvo3MtlRendElem::OnPreRenderFrame(void* param, NotifyInfo* info) {
  auto* self = static_cast<Kvo3MtlRendElem*>(param);
  // The notification's call parameter is taken as the render's global context, whose time is the
  // frame's.
  auto* context = info ? static_cast<RenderGlobalContext*>(info->callParam) : nullptr;
  if (self && context) self->UpdateFrameCache(context->time);
}

RefResult Kvo3MtlRendElem::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                                            BOOL) {
  // Only REFMSG_CHANGE clears the cache; every other message is ignored.
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  // A change from any target empties the validity, not only a change from the block.
  validity_.SetEmpty();
  IParamBlock2* b = GetParamBlock(0);
  // The rollout is refreshed only when the change came from this element's own block and the block
  // has an open map.
  IParamMap2* map = b && hTarget == b ? b->GetMap() : nullptr;
  if (!map) return REF_SUCCEED;
  const ParamID changed = b->LastNotifyParamID();
  map->Invalidate(changed);
  // The selection type and the alpha zone IDs decide which other controls are enabled, so only
  // these two trigger UpdateEnables.
  if (changed == kSelectType || changed == kAlphaZoneId) {
    if (Kvo3MtlRendElemDlgProc* proc = OpenRollout()) proc->UpdateEnables();
  }
  return REF_SUCCEED;
}

Kvo3MtlRendElemDlgProc* Kvo3MtlRendElem::OpenRollout() {
  IParamBlock2* b = GetParamBlock(0);
  IParamMap2* map = b ? b->GetMap() : nullptr;
  // The dynamic_cast yields null for any procedure that is not this element's rollout procedure.
  return map ? dynamic_cast<Kvo3MtlRendElemDlgProc*>(map->GetUserDlgProc()) : nullptr;
}

EffectParamDlg* Kvo3MtlRendElem::CreateParamDialog(IRendParams* ip) {
  IAutoEParamDlg* dlg = theKvo3MtlRendElemDesc->CreateParamDialogs(ip, this);
  IParamBlock2* b = GetParamBlock(0);
  if (IParamMap2* map = b ? b->GetMap() : nullptr) map->SetUserDlgProc(new Kvo3MtlRendElemDlgProc(this, PresetStore()));
  return dlg;
}

void Kvo3MtlRendElem::UpdateFrameCache(TimeValue t) {
  if (validity_.InInterval(t)) return;
  IParamBlock2* b = GetParamBlock(0);
  if (!b) return;
  // valid starts as FOREVER and each GetValue narrows it, so the cache holds only while every
  // parameter read stays unchanged.
  Interval valid = FOREVER;
  // Reads one integer at t; tab selects the entry of a table parameter.
  auto n = [&](ParamID id, int tab = 0) {
    int v = 0;
    b->GetValue(id, t, v, valid, tab);
    return v;
  };
  FrameCache c;
  c.selectType = n(kSelectType);
  const bool byMaterial = c.selectType == 0;
  // The ID that is not in use stays -1. For example, with selectType 1, matId is -1 and objId is
  // the block's value.
  c.matId = byMaterial ? n(kMatId) : -1;
  c.objId = byMaterial ? -1 : n(kObjId);
  c.backgroundEnable = n(kBackgroundColorEnable);
  // While the background is off, its colour is not read: the previous colour is kept, and its
  // animation does not narrow valid.
  if (c.backgroundEnable)
    b->GetValue(kBackgroundColor, t, c.backgroundColor, valid);
  else
    c.backgroundColor = cache_.backgroundColor;
  c.colorHi = n(kColorHi);
  c.colorStroke = n(kColorStroke);
  c.colorReflec = n(kColorReflec);
  c.colorZoneMap = n(kColorZoneMap);
  for (int k = 0; k < kZoneIdCount; ++k) c.colorZoneIds[k] = n(kColorZoneId, k);
  c.colorZoneBg = n(kColorZoneBg);
  c.alphaHi = n(kAlphaHi);
  c.alphaStroke = n(kAlphaStroke);
  c.alphaZoneMap = n(kAlphaZoneMap);
  for (int k = 0; k < kZoneIdCount; ++k) c.alphaZoneIds[k] = n(kAlphaZoneId, k);
  // The alpha exclusion always uses the other kind of ID than the selection.
  if (!byMaterial && n(kExaMatidEnable)) c.exceptMatId = n(kExaMatid);
  if (byMaterial && n(kExaObjidEnable)) c.exceptObjId = n(kExaObjid);
  // The cache and its validity are replaced together, only after every read has finished.
  cache_ = c;
  validity_ = valid;
}

void Kvo3MtlRendElem::PostIllum(ShadeContext& sc, IllumParams&, int slot) {
  // Rejects slots outside the shade context's element list and outside the host's maximum.
  if (slot < 0 || slot >= sc.out.nElements || slot >= N_MAX_RENDER_ELEMENTS) return;
  IParamBlock2* b = GetParamBlock(0);
  AColor value(0.0f, 0.0f, 0.0f, 0.0f);
  if (b) {
    Interval valid = FOREVER;
    int on = 0;
    // Read at the sample's time rather than from the cache, with the same rule as the cache: black
    // with alpha 0 while the switch is off.
    b->GetValue(kBackgroundColorEnable, sc.CurTime(), on, valid);
    if (on) {
      Color c;
      b->GetValue(kBackgroundColor, sc.CurTime(), c, valid);
      value = AColor(c.r, c.g, c.b, 0.0f);
    }
  }
  sc.out.elementVals[slot] = value;
}

int Kvo3MtlRendElem::IsTarget(int effectsChannel, int objectId) {
  // By material, the effects channel must equal matId; for example, a channel of 3 with matId 3
  // gives 1. By object, the object ID must equal objId.
  return cache_.selectType == 0 ? effectsChannel == cache_.matId : objectId == cache_.objId;
}

float Kvo3MtlRendElem::ZoneColorWeight(int, int, int zone, int zoneCount, const float* weights, const int* zoneIds) {
  // The effects channel and object ID are ignored; only the colour zone switches and the
  // background-zone switch decide the weight.
  return ZoneColorWeightByIds(cache_.colorZoneIds, cache_.colorZoneBg != 0, zone, zoneCount, weights, zoneIds);
}

float Kvo3MtlRendElem::ZoneAlphaWeight(int effectsChannel, int objectId, int zone, int, const float* weights,
                                       const int* zoneIds) {
  // The exclusions take part here, with the sample's effects channel and object ID; zoneCount is
  // not used.
  return ZoneAlphaWeightByIds(cache_.alphaZoneIds, cache_.exceptMatId, cache_.exceptObjId, effectsChannel, objectId,
                              zone, weights, zoneIds);
}

int Kvo3MtlRendElem::HasColorZoneIds() {
  return AnyOn(cache_.colorZoneIds) ? 1 : 0;
}

int Kvo3MtlRendElem::HasAlphaZoneIds() {
  return AnyOn(cache_.alphaZoneIds) ? 1 : 0;
}

int Kvo3MtlRendElem::WantsAlphaStroke() {
  // Any alpha zone switch that is on forces stroke alpha, whatever alphaStroke says.
  return AnyOn(cache_.alphaZoneIds) ? 1 : cache_.alphaStroke;
}
