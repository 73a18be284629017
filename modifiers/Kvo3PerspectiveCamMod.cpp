/*
 * Implements the camera-side perspective modifier: a parameter block in reference 0 and a
 * variable-length list of switch points in references 1..n. UpdateCache turns their values into
 * scaled fields and one record per slot, which BuildTable and DeformObject use when a bound object
 * modifier asks for a deformation. The edit state lives in two file-scope globals. BeginEditParams
 * sets them, and EndEditParams or the destructor clears them; SelectSwitchPoint shows a point's
 * rollup only while this modifier is the edited one. Two scene notifications registered in the
 * constructor delete the bound object modifiers when the camera node or this modifier goes away.
 * Save writes the switch point count ahead of the base data, so Load can size the list before
 * references arrive through SetReference.
 */
#include "modifiers/Kvo3PerspectiveCamMod.h"

#include <algorithm>
#include <cstdio>

#include "core/util/CountedChunks.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/DerivedObject.h"
#include "host/sdk/INode.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Interface.h"
#include "host/sdk/Notify.h"
#include "host/sdk/TriObject.h"
#include "modifiers/Kvo3PerspectiveCamModDlgProc.h"
#include "modifiers/Kvo3PerspectiveObjMod.h"
#include "modifiers/Kvo3PerspectiveSWPoint.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3PerspectiveCamMod> theKvo3PerspectiveCamModDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3PerspectiveCamModBlockDescs[1];

namespace {

using M = Kvo3PerspectiveCamMod;

// The host's flag that has every new block start from the descriptor's defaults.
constexpr DWORD kResetToDefault = 0x20;
constexpr DWORD kAnimated = P_ANIMATABLE | kResetToDefault;

// The class's edit interface, and the camera modifier being edited with it.
IObjParam* gEditInterface = nullptr;
// Only one camera modifier is edited at a time. The destructor and EndEditParams clear this only
// when it points at themselves.
M* gEditedMod = nullptr;

// How long every single value of the block holds at t.
Interval BlockValidity(IParamBlock2* pb, TimeValue t) {
  // Each GetValue narrows valid to how long that value holds. A null block skips the loop and
  // returns FOREVER. Types that are neither float nor Point3 do not narrow it.
  Interval valid = FOREVER;
  for (int i = 0; pb && i < pb->NumParams(); ++i) {
    const ParamID id = pb->IndextoID(i);
    const int type = pb->GetParameterType(id);
    if (IsTabType(type)) continue;
    if (IsFloatType(type)) {
      float v = 0.0f;
      pb->GetValue(id, t, v, valid);
    } else if (IsPoint3Type(type)) {
      Point3 v;
      pb->GetValue(id, t, v, valid);
    }
  }
  return valid;
}

bool CarriesModifier(INode* node, Modifier* mod) {
  // Looks in every derived-object stack of the node, not only the top one.
  for (IDerivedObject* stack : NodeStacks(node))
    if (stack->FindModifier(mod) >= 0) return true;
  return false;
}

// Notification 68: the camera node carrying the modifier is about to go, and with it the modifiers bound to it.
void OnNodePreDelete(void* param, NotifyInfo* info) {
  auto* self = static_cast<M*>(param);
  auto* node = info ? static_cast<INode*>(info->callParam) : nullptr;
  // Reacts only when the node being deleted carries this modifier; a null info or node does
  // nothing.
  if (node && CarriesModifier(node, self)) self->DeleteObjMods(node);
}

// Notification 115: the modifier itself is about to leave a node's stack.
void OnModifierPreDelete(void* param, NotifyInfo* info) {
  auto* self = static_cast<M*>(param);
  auto* removed = info ? static_cast<NotifyModifierInfo*>(info->callParam) : nullptr;
  // The node the modifier is leaving is passed as the camera node, so only object modifiers bound
  // to that node are deleted.
  if (removed && removed->mod == self) self->DeleteObjMods(removed->node);
}

// Builds a triangle mesh's or a polygon mesh's specified normals from the mesh as it stands.
template <class Spec, class MeshT>
void CheckNormals(Spec& spec, MeshT& mesh) {
  // The parent is set only while the check runs, so the normals are built against this mesh.
  spec.SetParent(&mesh);
  spec.CheckNormals();
  spec.SetParent(nullptr);
}

}  // namespace

void ConstructKvo3PerspectiveCamModStatics() {
  // One block, built automatically with an automatic UI; its rollout is attached just below.
  ParamBlockDesc2& b = theKvo3PerspectiveCamModBlockDescs[0].Construct(
      "Kvo3PerspectiveCamMod block basic", M::kBasicBlock, "basic", 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, 0);
  b.SetRollout(IDD_KVO3PERSPECTIVECAMMOD, IDS_PERSP_BASIC_TITLE);
  // Percent: UpdateCache divides by 100, so 25 becomes a lens_ of 0.25.
  b.AddParam(M::kLensDistortion, "lensDistortion", TYPE_FLOAT, kAnimated, IDS_PERSP_LENS_DISTORTION)
      .Default(0.0f)
      .Range(-100.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1074, 1075, 0.1f);
  b.AddParam(M::kFalloff, "falloff", TYPE_FLOAT, kAnimated, IDS_PERSP_FALLOFF)
      .Default(0.0f)
      .Range(0.0f, 100.0f)
      .Spinner(SpinnerKind::Float, 1072, 1073, 0.1f);
  b.AddParam(M::kRecalcNormal, "recalcNormal", TYPE_BOOL, kAnimated, IDS_PERSP_RECALC_NORMAL)
      .Default(false)
      .CheckBox(1103);
  // World units: UpdateCache negates the offsets into originShift_, so 10 becomes -10.
  b.AddParam(M::kOffsetH, "offsetH", TYPE_WORLD, kAnimated, IDS_PERSP_OFFSET_H)
      .Default(0.0f)
      .Range(-1000000.0f, 1000000.0f)
      .Spinner(SpinnerKind::Float, 1118, 1082, 1.0f);
  b.AddParam(M::kOffsetV, "offsetV", TYPE_WORLD, kAnimated, IDS_PERSP_OFFSET_V)
      .Default(0.0f)
      .Range(-1000000.0f, 1000000.0f)
      .Spinner(SpinnerKind::Float, 1119, 1084, 1.0f);
}

// The argument is not used. The blocks are made first so that ResetToDefault can reset them and
// then fill the list with one point.
Kvo3PerspectiveCamMod::Kvo3PerspectiveCamMod(BOOL) {
  theKvo3PerspectiveCamModDesc->MakeAutoParamBlocks(this);
  ResetToDefault();
  // The same function and this-pointer pairs are unregistered in the destructor.
  RegisterNotification(OnNodePreDelete, this, NOTIFY_SCENE_PRE_DELETED_NODE);
  RegisterNotification(OnModifierPreDelete, this, NOTIFY_PRE_MODIFIER_DELETED);
}

Kvo3PerspectiveCamMod::~Kvo3PerspectiveCamMod() {
  UnRegisterNotification(OnNodePreDelete, this, NOTIFY_SCENE_PRE_DELETED_NODE);
  UnRegisterNotification(OnModifierPreDelete, this, NOTIFY_PRE_MODIFIER_DELETED);
  // A modifier deleted while it is edited takes its rollouts with it.
  if (gEditedMod == this) {
    // The switch point rollup is destroyed before the descriptor removes the class rollouts.
    if (swPointRollup) DestroyCPParamMap2(swPointRollup);
    swPointRollup = nullptr;
    theKvo3PerspectiveCamModDesc->EndEditParams(gEditInterface, this, END_EDIT_REMOVEUI, nullptr);
    gEditInterface = nullptr;
    gEditedMod = nullptr;
  }
}

IObjParam* Kvo3PerspectiveCamMod::EditInterface() { return gEditInterface; }

// ---- the switch point list ----

Kvo3PerspectiveSWPoint* Kvo3PerspectiveCamMod::GetSwitchPoint(int i) const {
  if (i < 0 || i >= NumSwitchPoints()) return nullptr;
  ReferenceTarget* slot = switchPoints[static_cast<size_t>(i)];
  // The class id is checked before the cast, so a slot holding any other kind of target reads as
  // null.
  if (!slot || slot->ClassID() != kKvo3PerspectiveSWPointClassID) return nullptr;
  return dynamic_cast<Kvo3PerspectiveSWPoint*>(slot);
}

int Kvo3PerspectiveCamMod::ClampSelection(int index) const {
  // An empty list gives -1. With 3 points, index 5 clamps to 2 and index -4 clamps to 0.
  if (NumSwitchPoints() == 0) return -1;
  return std::clamp(index, 0, NumSwitchPoints() - 1);
}

void Kvo3PerspectiveCamMod::ResetSwitchPoints(int count) {
  // Releasing the references while holding is suspended keeps the reset out of undo records.
  HoldSuspendedScope suspended;
  for (int i = 0; i < NumSwitchPoints(); ++i)
    if (switchPoints[static_cast<size_t>(i)]) ReplaceReference(1 + i, nullptr);
  // A count of zero or less leaves an empty list.
  switchPoints.assign(static_cast<size_t>(count > 0 ? count : 0), nullptr);
  // records_ must be rebuilt to match the new slot count, so the cache is forced stale.
  cacheValid_ = NEVER;
}

void Kvo3PerspectiveCamMod::ResetToDefault() {
  cacheValid_ = NEVER;
  theKvo3PerspectiveCamModDesc->Reset(this);
  ResetSwitchPoints(1);
  {
    HoldSuspendedScope suspended;
    // The new point goes into reference 1, the first list slot. It is named only if the replace
    // succeeded.
    auto* point = static_cast<ReferenceTarget*>(theKvo3PerspectiveSWPointDesc->Create(FALSE));
    if (point && ReplaceReference(1, point) == REF_SUCCEED) GetSwitchPoint(0)->SetDefaultName(1);
  }
  selected_ = 0;
}

void Kvo3PerspectiveCamMod::SelectSwitchPoint(int index) {
  // The selection is stored even while the modifier is not edited; only the rollup and redraw
  // depend on editing.
  selected_ = ClampSelection(index);
  if (!gEditInterface || gEditedMod != this) return;
  // An empty slot or a selection of -1 leaves the rollup as it is.
  if (Kvo3PerspectiveSWPoint* point = GetSwitchPoint(selected_)) point->ShowRollup(gEditInterface, swPointRollup);
  const TimeValue now = gEditInterface->GetTime();
  // Asks dependents to redraw at the current time so the selected point's display follows.
  NotifyDependents(Interval(now, now), PART_ALL, REFMSG_MOD_DISPLAY_ON);
}

RefTargetHandle Kvo3PerspectiveCamMod::GetReference(int i) {
  if (i == kBasicBlock) return Kvo3ClassBase::GetReference(i);
  // Slot 1 maps to list index 0; any number past the list returns null.
  return i >= 1 && i <= NumSwitchPoints() ? switchPoints[static_cast<size_t>(i - 1)] : nullptr;
}

void Kvo3PerspectiveCamMod::SetReference(int i, RefTargetHandle target) {
  if (i == kBasicBlock)
    Kvo3ClassBase::SetReference(i, target);
  else if (i >= 1 && i <= NumSwitchPoints())
    switchPoints[static_cast<size_t>(i - 1)] = target;
  // Any non-null target in a slot of 1 or above refreshes the open rollout's point list, even past
  // the list's end where nothing is stored. Clearing a slot does not refresh it.
  if (i >= 1 && target) {
    if (Kvo3PerspectiveCamModDlgProc* proc = Kvo3PerspectiveCamModDlgProc::Open(); proc && proc->mod == this)
      proc->RefreshPointList();
  }
}

CStr Kvo3PerspectiveCamMod::SubAnimName(int i) {
  if (i == kBasicBlock) return LoadResText(IDS_PERSP_BASIC_TITLE);
  // The names are 1-based, matching the reference numbers: slot 1 is "POINT1".
  if (i < 1 || i > NumSwitchPoints()) return CStr();
  char name[32];
  std::snprintf(name, sizeof name, "POINT%d", i);
  return CStr(name);
}

// ---- evaluation ----

Interval Kvo3PerspectiveCamMod::UpdateCache(TimeValue t, Interval valid) {
  // Recomputes only when t lies outside the cached interval. NotifyRefChanged and
  // ResetSwitchPoints force a recompute by setting NEVER.
  if (!cacheValid_.InInterval(t)) {
    // Starts at FOREVER; each value read below narrows it.
    cacheValid_ = FOREVER;
    float lens = 0.0f, falloff = 0.0f, offsetH = 0.0f, offsetV = 0.0f;
    int recalc = 0;
    // Without a block, every value stays 0.
    if (IParamBlock2* pb = GetParamBlock(kBasicBlock)) {
      pb->GetValue(kLensDistortion, t, lens, cacheValid_);
      pb->GetValue(kFalloff, t, falloff, cacheValid_);
      pb->GetValue(kRecalcNormal, t, recalc, cacheValid_);
      pb->GetValue(kOffsetH, t, offsetH, cacheValid_);
      pb->GetValue(kOffsetV, t, offsetV, cacheValid_);
    }
    // Percent to fraction: a falloff of 50 becomes 0.5.
    falloff_ = falloff * 0.01f;
    lens_ = lens * 0.01f;
    recalcNormal_ = recalc;
    originShift_[0] = -offsetH;
    originShift_[1] = -offsetV;
    // An empty slot is a band of length 0 with a field of view of 0.
    records_.assign(switchPoints.size(), SwitchPointRecord());
    for (int i = 0; i < NumSwitchPoints(); ++i)
      if (Kvo3PerspectiveSWPoint* point = GetSwitchPoint(i))
        point->GetRecord(t, cacheValid_, records_[static_cast<size_t>(i)]);
  }
  return cacheValid_ & valid;
}

void Kvo3PerspectiveCamMod::BuildTable(TimeValue t, INode* cameraNode, PerspectiveTable& table) {
  // The cache is brought up to date first, because the table is built from its fields.
  UpdateCache(t, FOREVER);
  table.Build(t, records_, cameraNode, falloff_, originShift_[0], originShift_[1]);
}

void Kvo3PerspectiveCamMod::ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) {
  const Interval valid = UpdateCache(t, FOREVER);
  // Only the display channel's validity is limited; the camera's geometry is left untouched.
  if (os && os->obj) os->obj->UpdateValidity(DISP_ATTRIB_CHAN_NUM, valid);
}

Interval Kvo3PerspectiveCamMod::LocalValidity(TimeValue t) {
  // Reads the blocks directly rather than the cache, so the result does not depend on when
  // UpdateCache last ran.
  Interval valid = BlockValidity(GetParamBlock(kBasicBlock), t);
  for (int i = 0; i < NumSwitchPoints(); ++i)
    if (Kvo3PerspectiveSWPoint* point = GetSwitchPoint(i))
      valid &= BlockValidity(point->GetParamBlock(Kvo3PerspectiveSWPoint::kBasicBlock), t);
  return valid;
}

void Kvo3PerspectiveCamMod::DeformObject(TimeValue t, ModContext&, ObjectState* os, INode* node, INode* cameraNode) {
  // Missing nodes and group heads leave the object unchanged.
  if (!node || !cameraNode || node->IsGroupHead() || !os) return;
  PerspectiveTable table;
  BuildTable(t, cameraNode, table);

  Object* obj = os->obj;
  if (!obj) return;
  // A polygon object is used as it is. Otherwise a triangle object is used, or the object is
  // converted to one.
  PolyObject* poly = obj->IsSubClassOf(polyObjectClassID) ? dynamic_cast<PolyObject*>(obj) : nullptr;
  TriObject* tri = nullptr;
  Object* converted = nullptr;
  if (!poly) {
    if (obj->IsSubClassOf(triObjectClassID)) {
      tri = dynamic_cast<TriObject*>(obj);
    } else if (obj->CanConvertToType(triObjectClassID)) {
      // ConvertToType may return obj itself or a new object. A new object that is not a TriObject
      // is deleted here.
      converted = obj->ConvertToType(t, triObjectClassID);
      tri = dynamic_cast<TriObject*>(converted);
      if (!tri) {
        if (converted && converted != obj) converted->DeleteThis();
        return;
      }
    }
    // An object that is neither polygon nor triangle and cannot be converted passes through
    // unchanged.
    if (!tri) return;
  }

  // The disabled case only touches triangle meshes; a polygon mesh is left entirely alone.
  if (TestAFlag(A_MOD_DISABLED)) {
    // Nothing moves; normals the host computed stay as they are.
    MeshNormalSpec* spec = tri ? tri->GetMesh().GetSpecifiedNormals() : nullptr;
    if (spec && spec->GetFlag(MESH_NORMAL_NORMALS_COMPUTED)) spec->SetFlag(MESH_NORMAL_MODIFIER_SUPPORT);
  } else if (tri) {
    Mesh& mesh = tri->GetMesh();
    if (recalcNormal_) {
      // With recalculation on, the mesh keeps no specified normals through the move.
      mesh.ClearSpecifiedNormals();
    } else if (MeshNormalSpec* spec = mesh.GetSpecifiedNormals()) {
      // The normals are completed from the mesh before DeformMesh moves any vertex, so they
      // reflect the undeformed shape.
      CheckNormals(*spec, mesh);
      spec->SetFlag(MESH_NORMAL_MODIFIER_SUPPORT);
    }
    table.DeformMesh(mesh, lens_);
  } else {
    MNMesh& mm = poly->GetMesh();
    if (recalcNormal_) {
      mm.ClearSpecifiedNormals();
    } else {
      // Unlike the triangle path, which uses only an existing spec, a polygon mesh is given
      // specified normals when it has none.
      mm.SpecifyNormals();
      if (MNNormalSpec* spec = mm.GetSpecifiedNormals()) CheckNormals(*spec, mm);
    }
    table.DeformPoly(mm, lens_);
  }

  // The geometry validity is the cache's validity, intersected with the table's camera validity
  // and then with the camera transform's validity (GetObjectTM narrows valid).
  Interval valid = cacheValid_ & table.cameraValidity;
  cameraNode->GetObjectTM(t, &valid);
  Object* result = obj;
  // A newly converted object replaces the input in os, is unlocked, and receives the validity
  // instead of the input.
  if (converted && converted != obj) {
    os->obj = converted;
    converted->UnlockObject();
    result = converted;
  }
  result->UpdateValidity(GEOM_CHAN_NUM, valid);
}

// ---- bound object modifiers ----

void Kvo3PerspectiveCamMod::CollectObjMods(std::vector<Kvo3PerspectiveObjMod*>& list, INode* cameraNode) {
  list.clear();
  // Bound object modifiers reference this modifier, so they appear among its dependents.
  for (int i = 0; i < NumDependents(); ++i) {
    ReferenceMaker* dep = GetDependent(i);
    // Superclass and class id are checked before the cast; other dependents are skipped.
    if (!dep || dep->SuperClassID() != WSM_CLASS_ID || dep->ClassID() != kKvo3PerspectiveObjModClassID) continue;
    auto* mod = dynamic_cast<Kvo3PerspectiveObjMod*>(dep);
    // Only modifiers whose camera-modifier reference is this one are collected.
    if (!mod || mod->GetReference(Kvo3PerspectiveObjMod::kCamModRef) != this) continue;
    // A null cameraNode collects the modifiers bound to every camera node.
    if (cameraNode && mod->GetCameraNode() != cameraNode) continue;
    // A modifier that appears more than once among the dependents is listed once.
    if (std::find(list.begin(), list.end(), mod) == list.end()) list.push_back(mod);
  }
}

void Kvo3PerspectiveCamMod::DeleteObjMods(INode* cameraNode) {
  Interface7* ip = GetCOREInterface7();
  if (!ip) return;
  std::vector<Kvo3PerspectiveObjMod*> mods;
  CollectObjMods(mods, cameraNode);
  // A deletion may free a modifier (and what only it kept): each is found again by handle.
  std::vector<AnimHandle> handles;
  // The handles are all taken before any deletion runs, while every pointer is still valid.
  for (Kvo3PerspectiveObjMod* mod : mods) handles.push_back(mod->GetHandle());
  for (AnimHandle h : handles) {
    auto* mod = dynamic_cast<Kvo3PerspectiveObjMod*>(Animatable::GetAnimByHandle(h));
    if (!mod) continue;
    // Each modifier is deleted from the first node found carrying it; a modifier no node carries
    // is passed by.
    if (INode* carrier = ip->FindNodeWithModifier(mod)) ip->DeleteModifier(*carrier, *mod);
  }
}

// ---- editing ----

void Kvo3PerspectiveCamMod::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  // The globals are set before the descriptor opens the rollouts, so procedures and
  // SelectSwitchPoint see this modifier as edited.
  gEditInterface = ip;
  gEditedMod = this;
  theKvo3PerspectiveCamModDesc->BeginEditParams(ip, this, flags, prev);
  if (IParamMap2* map = theKvo3PerspectiveCamModDesc->GetCPParamMap(kBasicBlock)) {
    // A rollout the host kept open for the class is pointed at this modifier; a new one gets its own procedure.
    if (auto* proc = dynamic_cast<Kvo3PerspectiveCamModDlgProc*>(map->GetUserDlgProc()))
      proc->SetThing(this);
    else
      map->SetUserDlgProc(new Kvo3PerspectiveCamModDlgProc(this));
  }
  // Shows the stored selection's rollup now that the edit state is in place.
  SelectSwitchPoint(selected_);
  // Without an interface, the core interface's time is used.
  const TimeValue now = ip ? ip->GetTime() : GetCOREInterfaceTime();
  NotifyDependents(Interval(now, now), PART_ALL, REFMSG_BEGIN_EDIT);
  NotifyDependents(Interval(now, now), PART_ALL, REFMSG_MOD_DISPLAY_ON);
  SetAFlag(A_MOD_BEING_EDITED);
}

void Kvo3PerspectiveCamMod::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  // The switch point rollup is not owned by the descriptor, so it is destroyed here first.
  if (swPointRollup) DestroyCPParamMap2(swPointRollup);
  swPointRollup = nullptr;
  theKvo3PerspectiveCamModDesc->EndEditParams(ip, this, flags, next);
  // The interface is cleared whatever the edited modifier; the modifier pointer is cleared only
  // when it is this one.
  gEditInterface = nullptr;
  if (gEditedMod == this) gEditedMod = nullptr;
  ClearAFlag(A_MOD_BEING_EDITED);
  const TimeValue now = ip ? ip->GetTime() : GetCOREInterfaceTime();
  NotifyDependents(Interval(now, now), PART_ALL, REFMSG_END_EDIT);
  NotifyDependents(Interval(now, now), PART_ALL, REFMSG_MOD_DISPLAY_OFF);
}

// ---- references, cloning, scene file ----

RefResult Kvo3PerspectiveCamMod::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&,
                                                  RefMessage message, BOOL) {
  // Any change to the block or to a switch point makes the cache stale; other messages are
  // ignored.
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  cacheValid_ = NEVER;
  IParamBlock2* pb = GetParamBlock(kBasicBlock);
  // The offsets are among the inputs that decide whether the rollout's falloff control is enabled,
  // so a change to one re-runs the open rollout's enables.
  if (pb && hTarget == pb && (pb->LastNotifyParamID() == kOffsetH || pb->LastNotifyParamID() == kOffsetV)) {
    if (Kvo3PerspectiveCamModDlgProc* proc = Kvo3PerspectiveCamModDlgProc::Open(); proc && proc->mod == this)
      proc->UpdateEnables(GetCOREInterfaceTime());
  }
  return REF_SUCCEED;
}

RefTargetHandle Kvo3PerspectiveCamMod::Clone(RemapDir& remap) {
  // The copy starts from its constructor's defaults (one point); the block and the list are
  // replaced below.
  auto* copy = new M(FALSE);
  {
    HoldSuspendedScope suspended;
    if (ReferenceTarget* block = GetReference(kBasicBlock)) copy->ReplaceReference(kBasicBlock, remap.CloneRef(block));
    // The copy gets as many empty slots as this list; source slots that are empty stay empty.
    copy->ResetSwitchPoints(NumSwitchPoints());
    for (int i = 0; i < NumSwitchPoints(); ++i)
      if (ReferenceTarget* point = switchPoints[static_cast<size_t>(i)])
        copy->ReplaceReference(1 + i, remap.CloneRef(point));
  }
  // The copy selects its first point, or -1 when it has none, rather than this modifier's
  // selection.
  copy->selected_ = copy->ClampSelection(0);
  BaseClone(this, copy, remap);
  return copy;
}

IOResult Kvo3PerspectiveCamMod::Save(ISave* isave) {
  // The count chunk precedes the base chunk, so a load knows the list's size first.
  return SaveCountThenBase(isave, kSwitchPointCountChunk, NumSwitchPoints(), kModifierBaseChunk,
                           [this](ISave* s) { return OSModifier::Save(s); });
}

IOResult Kvo3PerspectiveCamMod::Load(ILoad* iload) {
  // kMaxLoadedSwitchPoints is the upper limit passed for the count read from the file.
  return LoadCountAndBase(
      iload, kSwitchPointCountChunk, kMaxLoadedSwitchPoints, kModifierBaseChunk,
      [this](ILoad* l) { return OSModifier::Load(l); },
      [this](int count) {
        // The host fills the slots through SetReference.
        ResetSwitchPoints(count);
        // The stored selection is clamped to the new size: a loaded count of 0 gives -1.
        selected_ = ClampSelection(selected_);
      });
}
