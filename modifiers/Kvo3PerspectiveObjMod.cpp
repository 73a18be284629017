/*
 * Applies a deformation owned by another modifier: each instance keeps the camera node in a
 * one-parameter block (reference 0) and the camera modifier in reference 1, and ModifyObject hands
 * each evaluation to that modifier's DeformObject. Bind sets both; Clone clones the block but
 * keeps the same camera modifier. One file-scope edit interface serves the whole class:
 * BeginEditParams sets it and installs or retargets the rollout procedure, while EndEditParams or
 * the destructor of an edited instance clears it.
 */
#include "modifiers/Kvo3PerspectiveObjMod.h"

#include "core/util/SuspendScopes.h"
#include "host/sdk/INode.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/Interface.h"
#include "modifiers/Kvo3PerspectiveCamMod.h"
#include "modifiers/Kvo3PerspectiveObjModDlgProc.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3PerspectiveObjMod> theKvo3PerspectiveObjModDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3PerspectiveObjModBlockDescs[1];

namespace {

using M = Kvo3PerspectiveObjMod;

// Non-null only between BeginEditParams and EndEditParams, or until the edited instance is
// destroyed; while it is null, EndEditParams returns at once.
IObjParam* gEditInterface = nullptr;

}  // namespace

void ConstructKvo3PerspectiveObjModStatics() {
  // P_AUTO_UI builds the rollout from the dialog resource. The camera node has flag 0 and is not
  // animated, so GetCameraNode's time 0 reads the same node as any other time.
  ParamBlockDesc2& b = theKvo3PerspectiveObjModBlockDescs[0].Construct(
      "Kvo3PerspectiveObjMod block basic", M::kBasicBlock, "basic", 0, nullptr, P_AUTO_CONSTRUCT | P_AUTO_UI, 0);
  b.SetRollout(IDD_KVO3PERSPECTIVEOBJMOD, IDS_PERSPOBJ_BASIC_TITLE);
  b.AddParam(M::kCameraNode, "cameraNode", TYPE_INODE, 0, IDS_PERSPOBJ_CAMERA_NODE);
}

// The loading flag is not read. The block is made either way, and Clone replaces it with a clone
// of the source's block.
Kvo3PerspectiveObjMod::Kvo3PerspectiveObjMod(BOOL) {
  theKvo3PerspectiveObjModDesc->MakeAutoParamBlocks(this);
}

Kvo3PerspectiveObjMod::~Kvo3PerspectiveObjMod() {
  // A modifier deleted while it is edited takes its rollout with it.
  if (gEditInterface && TestAFlag(A_MOD_BEING_EDITED)) {
    theKvo3PerspectiveObjModDesc->EndEditParams(gEditInterface, this, END_EDIT_REMOVEUI, nullptr);
    gEditInterface = nullptr;
  }
}

IObjParam* Kvo3PerspectiveObjMod::EditInterface() { return gEditInterface; }

Kvo3PerspectiveCamMod* Kvo3PerspectiveObjMod::GetCamMod() {
  // Reference 1 may hold a target of any class. The class-id check gives null for any other class
  // before the cast is tried.
  if (!camMod_ || camMod_->ClassID() != kKvo3PerspectiveCamModClassID) return nullptr;
  return dynamic_cast<Kvo3PerspectiveCamMod*>(camMod_);
}

INode* Kvo3PerspectiveObjMod::GetCameraNode() {
  IParamBlock2* pb = GetParamBlock(kBasicBlock);
  return pb ? pb->GetINode(kCameraNode, 0) : nullptr;
}

void Kvo3PerspectiveObjMod::Bind(Kvo3PerspectiveCamMod* camMod, INode* cameraNode) {
  // True only when the replacement succeeded and SetReference stored camMod. Binding to null
  // counts too, because camMod_ is then null as well.
  const bool rebound = ReplaceReference(kCamModRef, camMod) == REF_SUCCEED && camMod_ == camMod;
  if (IParamBlock2* pb = GetParamBlock(kBasicBlock)) pb->SetValue(kCameraNode, 0, cameraNode);
  // The objects it deforms follow the new camera modifier (the block told them of the node already).
  if (rebound) NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void Kvo3PerspectiveObjMod::ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {
  Kvo3PerspectiveCamMod* camMod = GetCamMod();
  IParamBlock2* pb = GetParamBlock(kBasicBlock);
  // Unlike GetCameraNode, this reads the node at t. An unbound or camera-less instance leaves the
  // object state as it came in.
  INode* cameraNode = pb ? pb->GetINode(kCameraNode, t) : nullptr;
  if (!camMod || !cameraNode || !os || !node) return;
  camMod->DeformObject(t, mc, os, node, cameraNode);
}

Interval Kvo3PerspectiveObjMod::LocalValidity(TimeValue t) {
  Interval valid = FOREVER;
  if (IParamBlock2* pb = GetParamBlock(kBasicBlock)) {
    INode* cameraNode = nullptr;
    // Only the camera-node parameter narrows the interval; with no block it stays FOREVER.
    pb->GetValue(kCameraNode, t, cameraNode, valid);
  }
  return valid;
}

void Kvo3PerspectiveObjMod::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  // Set first, so EditInterface() is already non-null while the descriptor opens the rollout.
  gEditInterface = ip;
  theKvo3PerspectiveObjModDesc->BeginEditParams(ip, this, flags, prev);
  if (IParamMap2* map = theKvo3PerspectiveObjModDesc->GetCPParamMap(kBasicBlock)) {
    // A rollout still open from another instance keeps its procedure, which is retargeted through
    // SetThing; otherwise a new procedure is attached.
    if (auto* proc = dynamic_cast<Kvo3PerspectiveObjModDlgProc*>(map->GetUserDlgProc()))
      proc->SetThing(this);
    else
      map->SetUserDlgProc(new Kvo3PerspectiveObjModDlgProc(this));
  }
  const TimeValue t = ip ? ip->GetTime() : GetCOREInterfaceTime();
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_BEGIN_EDIT);
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_MOD_DISPLAY_ON);
  SetAFlag(A_MOD_BEING_EDITED);
}

void Kvo3PerspectiveObjMod::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  // Nothing to end when the destructor has already removed the rollout.
  if (!gEditInterface) return;
  theKvo3PerspectiveObjModDesc->EndEditParams(ip, this, flags, next);
  gEditInterface = nullptr;
  ClearAFlag(A_MOD_BEING_EDITED);
  const TimeValue t = ip ? ip->GetTime() : GetCOREInterfaceTime();
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_END_EDIT);
  NotifyDependents(Interval(t, t), PART_ALL, REFMSG_MOD_DISPLAY_OFF);
}

RefTargetHandle Kvo3PerspectiveObjMod::GetReference(int i) {
  return i == kCamModRef ? camMod_ : Kvo3ClassBase::GetReference(i);
}

void Kvo3PerspectiveObjMod::SetReference(int i, RefTargetHandle target) {
  if (i == kCamModRef)
    camMod_ = target;
  else
    Kvo3ClassBase::SetReference(i, target);
}

CStr Kvo3PerspectiveObjMod::SubAnimName(int i) {
  IParamBlock2* pb = i == kBasicBlock ? GetParamBlock(kBasicBlock) : nullptr;
  // Only sub-anim 0, the block, gets a name, taken from its title resource; the camera modifier
  // gets an empty one.
  return pb ? LoadResText(pb->GetDesc()->title) : CStr();
}

RefResult Kvo3PerspectiveObjMod::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) {
  // Changes of the camera modifier, its switch points and the camera node travel on to the object's stack.
  return REF_SUCCEED;
}

RefTargetHandle Kvo3PerspectiveObjMod::Clone(RemapDir& remap) {
  auto* copy = new M(FALSE);
  {
    // Reference changes on the new copy are kept out of the undo record. Reference 1 is set to the
    // same camera modifier, not a clone.
    HoldSuspendedScope suspended;
    if (ReferenceTarget* block = GetReference(kBasicBlock)) copy->ReplaceReference(kBasicBlock, remap.CloneRef(block));
    copy->ReplaceReference(kCamModRef, camMod_);
  }
  BaseClone(this, copy, remap);
  return copy;
}
