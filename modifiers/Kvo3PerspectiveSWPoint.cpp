/*
 * A switch point is a reference target with one parameter block of name, range, field of view,
 * ortho, twist, offsets and invert. GetRecord gathers these at a time into a SwitchPointRecord and
 * narrows the validity to match. The range object is not stored in the block: its parameter goes
 * through an accessor to a monitor owned by the point, which reports the node's moves and deletion
 * to ProcessRefTargMonitorMsg, and that method tells the point's dependents. Changes of the range
 * object made under a hold are recorded by RangeObjectRestore. Clone and the indirect-reference
 * interface both carry the monitored node along.
 */
#include "modifiers/Kvo3PerspectiveSWPoint.h"

#include <cstdio>

#include "core/util/SuspendScopes.h"
#include "host/sdk/Hold.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/sdk/IParamMap2.h"
#include "modifiers/Kvo3PerspectiveCamMod.h"
#include "modifiers/Kvo3PerspectiveCamModDlgProc.h"
#include "modifiers/Kvo3PerspectiveSWPointDlgProc.h"
#include "resources/resource.h"

constinit LibStatic<CDescKvo3PerspectiveSWPoint> theKvo3PerspectiveSWPointDesc;
constinit LibStatic<ParamBlockDesc2> theKvo3PerspectiveSWPointBlockDescs[1];

namespace {

using P = Kvo3PerspectiveSWPoint;

// The host's flag that has every new block start from the descriptor's defaults.
constexpr DWORD kResetToDefault = 0x20;
constexpr DWORD kAnimated = P_ANIMATABLE | kResetToDefault;

// The accessor is called with the block's owner. For any owner other than a switch point this
// gives null, so Get leaves v unchanged and Set does nothing.
P* AsSwitchPoint(ReferenceMaker* owner) {
  if (!owner || owner->SuperClassID() != REF_TARGET_CLASS_ID || owner->ClassID() != kKvo3PerspectiveSWPointClassID)
    return nullptr;
  return dynamic_cast<P*>(owner);
}

// The block keeps no range object of its own: the owner's monitor holds it.
class SWPointRangeObjectAccessor : public PBAccessor {
 public:
  void Get(PB2Value& v, ReferenceMaker* owner, ParamID, int, TimeValue, Interval&) override {
    if (P* point = AsSwitchPoint(owner)) v.r = point->MonitoredNode();
  }
  void Set(PB2Value& v, ReferenceMaker* owner, ParamID, int, TimeValue) override {
    // Routed through MonitorNode, so a pick made under a hold gets its own undo record.
    if (P* point = AsSwitchPoint(owner)) point->MonitorNode(dynamic_cast<INode*>(v.r));
  }
};

constinit LibStatic<SWPointRangeObjectAccessor> theSWPointRangeObjectAccessor;

INode* NodeOf(AnimHandle h) {
  // Handle 0 stands for no node. A handle whose animatable is gone, or is not a node, also gives
  // null.
  return h ? dynamic_cast<INode*>(Animatable::GetAnimByHandle(h)) : nullptr;
}

}  // namespace

// Undo record of a new range object: the monitor watches the old node again (or the new one) and the point tells
// its dependents, so that what it deforms follows. Handles, not pointers: the point or a node may be gone.
class RangeObjectRestore : public RestoreObj {
 public:
  RangeObjectRestore(P* point, INode* before, INode* after)
      : point_(point->GetHandle()),
        before_(before ? before->GetHandle() : 0),
        after_(after ? after->GetHandle() : 0) {}
  void Restore(int) override { Apply(before_); }
  void Redo() override { Apply(after_); }
  CStr Description() override { return CStr("Range object"); }

 private:
  void Apply(AnimHandle node) {
    auto* point = dynamic_cast<P*>(Animatable::GetAnimByHandle(point_));
    // Nothing changes when the point is gone, or when a non-zero handle no longer resolves to a
    // node. A zero handle clears the monitor's target.
    if (!point || (node && !NodeOf(node))) return;
    // Goes straight to the monitor and skips MonitorNode, so undoing or redoing adds no new
    // record.
    point->SetMonitorTarget(NodeOf(node));
    point->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    // The block does not hear of it: its value lives in the monitor.
    if (Kvo3PerspectiveSWPointDlgProc* proc = OpenSWPointDlgProc(point)) proc->UpdatePickButton();
  }

  AnimHandle point_;
  AnimHandle before_;
  AnimHandle after_;
};

void ConstructKvo3PerspectiveSWPointStatics() {
  // The accessor must exist before the rangeObject parameter below takes its address. The block
  // has no P_AUTO_UI; ShowRollup builds its rollout.
  theSWPointRangeObjectAccessor.Construct("SWPointRangeObjectAccessor");
  ParamBlockDesc2& b = theKvo3PerspectiveSWPointBlockDescs[0].Construct(
      "Kvo3PerspectiveSWPoint block basic", P::kBasicBlock, "basic", 0, nullptr, P_AUTO_CONSTRUCT, 0);
  b.AddParam(P::kName, "name", TYPE_STRING, 0, IDS_SWPOINT_NAME).Default("").EditBox(1044);
  b.AddParam(P::kRangeType, "rangeType", TYPE_INT, kResetToDefault, IDS_SWPOINT_RANGE_TYPE)
      .Default(P::kRangeByValue)
      .Range(0, 1);
  b.AddParam(P::kRangeValue, "rangeValue", TYPE_WORLD, kAnimated, IDS_SWPOINT_RANGE_VALUE)
      .Default(100.0f)
      .Range(0.0f, 100000.0f)
      .Spinner(SpinnerKind::Universe, 1078, 1079, 1.0f);
  // P_NO_REF: the block holds no reference to the node. Reads and writes go through the accessor
  // to the point's monitor.
  b.AddParam(P::kRangeObject, "rangeObject", TYPE_INODE, P_NO_REF | kResetToDefault, IDS_SWPOINT_RANGE_OBJECT)
      .Accessor(theSWPointRangeObjectAccessor.get());
  b.AddParam(P::kFovInit, "fovInit", TYPE_INT, kResetToDefault, IDS_SWPOINT_FOV_INIT).Default(0).Range(0, 1);
  b.AddParam(P::kFov, "fov", TYPE_FLOAT, kAnimated, IDS_SWPOINT_FOV)
      .Default(45.0f)
      .Range(0.0f, 175.0f)
      .Spinner(SpinnerKind::Float, 1073, 1074, 1.0f);
  b.AddParam(P::kOrtho, "ortho", TYPE_BOOL, kAnimated, IDS_SWPOINT_ORTHO).Default(false).CheckBox(1098);
  b.AddParam(P::kTwist, "twist", TYPE_FLOAT, kAnimated, IDS_SWPOINT_TWIST)
      .Default(0.0f)
      .Range(-3600.0f, 3600.0f)
      .Spinner(SpinnerKind::Float, 1080, 1093, 1.0f);
  b.AddParam(P::kOffsetHorizontal, "offsetHorizontal", TYPE_FLOAT, kAnimated, IDS_SWPOINT_OFFSET_H)
      .Default(0.0f)
      .Range(-1000.0f, 1000.0f)
      .Spinner(SpinnerKind::Float, 1094, 1095, 1.0f);
  b.AddParam(P::kOffsetVartical, "offsetVartical", TYPE_FLOAT, kAnimated, IDS_SWPOINT_OFFSET_V)
      .Default(0.0f)
      .Range(-1000.0f, 1000.0f)
      .Spinner(SpinnerKind::Float, 1096, 1097, 1.0f);
  b.AddParam(P::kInvert, "invert", TYPE_BOOL, kAnimated, IDS_SWPOINT_INVERT).Default(false).CheckBox(1101);
}

Kvo3PerspectiveSWPoint::Kvo3PerspectiveSWPoint() {
  // Builds block 0 from the descriptor. No monitor exists until a first non-null range object is
  // set.
  theKvo3PerspectiveSWPointDesc->MakeAutoParamBlocks(this);
}

Kvo3PerspectiveSWPoint::~Kvo3PerspectiveSWPoint() {
  rangeMonitor.reset();
}

// ---- values ----

void Kvo3PerspectiveSWPoint::GetRecord(TimeValue t, Interval& valid, SwitchPointRecord& rec) {
  // Cleared first, so fields that are not read keep their defaults. With no block the record stays
  // all defaults and valid is left alone.
  rec = SwitchPointRecord();
  IParamBlock2* pb = GetParamBlock(kBasicBlock);
  if (!pb) return;
  int rangeType = kRangeByValue;
  pb->GetValue(kRangeType, t, rangeType, valid);
  // Only one of the two range fields is read. With range by object, an animated range value does
  // not shorten valid, and rangeValue stays at its default.
  if (rangeType != kRangeByValue) {
    pb->GetValue(kRangeObject, t, rec.rangeObject, valid);
  } else {
    pb->GetValue(kRangeValue, t, rec.rangeValue, valid);
  }
  pb->GetValue(kFov, t, rec.fov, valid);
  pb->GetValue(kFovInit, t, rec.fovInit, valid);
  pb->GetValue(kOrtho, t, rec.ortho, valid);
  pb->GetValue(kTwist, t, rec.twist, valid);
  pb->GetValue(kOffsetHorizontal, t, rec.offsetHorizontal, valid);
  pb->GetValue(kOffsetVartical, t, rec.offsetVartical, valid);
  pb->GetValue(kInvert, t, rec.invert, valid);
  // Watched whatever the range type: the node's moves re-evaluate the point either way.
  if (INode* node = MonitoredNode()) node->GetNodeTM(t, &valid);
}

void Kvo3PerspectiveSWPoint::SetDefaultName(int n) {
  char name[128];
  // With n = 3 the name is the default-name resource text followed by "3"; snprintf cuts anything
  // past 127 characters.
  std::snprintf(name, sizeof name, "%s%d", LoadResText(IDS_SWPOINT_DEFAULT_NAME).data(), n);
  SetName(name);
}

void Kvo3PerspectiveSWPoint::ShowRollup(IObjParam* ip, IParamMap2*& rollup) {
  // No rollup while no camera modifier is being edited.
  if (!Kvo3PerspectiveCamMod::EditInterface()) return;
  IParamBlock2* pb = GetParamBlock(kBasicBlock);
  // The caller's rollup is reused: nothing happens when it already shows this block; when it shows
  // another point, its block and thing are swapped.
  if (rollup) {
    if (rollup->GetParamBlock() == pb) return;
    rollup->SetParamBlock(pb);
    rollup->SetThing(this);
    return;
  }
  rollup = CreateCPParamMap2(pb, ip, theKvo3PerspectiveSWPointDesc->HInstance(), IDD_KVO3PERSPECTIVESWPOINT,
                             LoadResString(IDS_SWPOINT_TITLE), 0, new Kvo3PerspectiveSWPointDlgProc(this), nullptr,
                             ROLLUP_CAT_STANDARD, 0);
  if (rollup) rollup->SetThing(this);
}

int Kvo3PerspectiveSWPoint::GetFovInit(TimeValue t) {
  IParamBlock2* pb = GetParamBlock(kBasicBlock);
  return pb ? pb->GetInt(kFovInit, t) : 0;
}
void Kvo3PerspectiveSWPoint::SetFovInit(TimeValue t, int v) {
  if (IParamBlock2* pb = GetParamBlock(kBasicBlock)) pb->SetValue(kFovInit, t, v);
}
int Kvo3PerspectiveSWPoint::GetRangeType(TimeValue t) {
  IParamBlock2* pb = GetParamBlock(kBasicBlock);
  // Every getter here falls back when the block is missing: range by value here, and 0, null, 0.0f
  // or an empty name in the others.
  return pb ? pb->GetInt(kRangeType, t) : kRangeByValue;
}
void Kvo3PerspectiveSWPoint::SetRangeType(TimeValue t, int v) {
  if (IParamBlock2* pb = GetParamBlock(kBasicBlock)) pb->SetValue(kRangeType, t, v);
}
INode* Kvo3PerspectiveSWPoint::GetRangeObject(TimeValue t) {
  IParamBlock2* pb = GetParamBlock(kBasicBlock);
  return pb ? pb->GetINode(kRangeObject, t) : nullptr;
}
void Kvo3PerspectiveSWPoint::SetRangeObject(TimeValue t, INode* node) {
  if (IParamBlock2* pb = GetParamBlock(kBasicBlock)) pb->SetValue(kRangeObject, t, node);
}
float Kvo3PerspectiveSWPoint::GetFov(TimeValue t) {
  IParamBlock2* pb = GetParamBlock(kBasicBlock);
  return pb ? pb->GetFloat(kFov, t) : 0.0f;
}
void Kvo3PerspectiveSWPoint::SetFov(TimeValue t, float fov) {
  if (IParamBlock2* pb = GetParamBlock(kBasicBlock)) pb->SetValue(kFov, t, fov);
}
bool Kvo3PerspectiveSWPoint::FovHasKey(TimeValue t) {
  IParamBlock2* pb = GetParamBlock(kBasicBlock);
  // Only a key at exactly t counts. With no block or no keys the result is false.
  for (int k = 0; pb && k < pb->NumKeys(kFov); ++k)
    if (pb->GetKeyTime(kFov, k) == t) return true;
  return false;
}
CStr Kvo3PerspectiveSWPoint::GetName() {
  IParamBlock2* pb = GetParamBlock(kBasicBlock);
  const char* name = pb ? pb->GetStr(kName, 0) : nullptr;
  return CStr(name ? name : "");
}
void Kvo3PerspectiveSWPoint::SetName(const char* name) {
  if (IParamBlock2* pb = GetParamBlock(kBasicBlock)) pb->SetValue(kName, 0, name);
}

// ---- the range object ----

INode* Kvo3PerspectiveSWPoint::MonitoredNode() {
  return rangeMonitor ? dynamic_cast<INode*>(rangeMonitor->GetRef()) : nullptr;
}

void Kvo3PerspectiveSWPoint::MonitorNode(INode* node) {
  INode* before = MonitoredNode();
  // The same node again changes nothing and records nothing.
  if (before == node) return;
  // Decided before the change. Only a change under a hold that is not itself an undo or a redo is
  // recorded.
  const bool record = theHold.Holding() && !theHold.RestoreOrRedoing();
  {
    // The monitor's own reference change is kept out of the hold. The single RangeObjectRestore
    // put after it stands for the whole change.
    HoldSuspendedScope suspended;
    SetMonitorTarget(node);
  }
  if (record) theHold.Put(new RangeObjectRestore(this, before, node));
}

void Kvo3PerspectiveSWPoint::SetMonitorTarget(INode* node) {
  if (!rangeMonitor) {
    // Clearing a point that has no monitor is a no-op. The monitor is made with this point as its
    // owner, so its messages reach ProcessRefTargMonitorMsg.
    if (!node) return;
    rangeMonitor = std::make_unique<RefTargMonitorRefMaker>(*this);
  }
  rangeMonitor->SetRef(node);
}

BaseInterface* Kvo3PerspectiveSWPoint::GetInterface(Interface_ID id) {
  if (id == INDIRECT_REFERENCE_MAKER_INTERFACE) return static_cast<IIndirectReferenceMaker*>(this);
  if (id == REFTARG_MONITOR_INTERFACE) return static_cast<IRefTargMonitor*>(this);
  return ReferenceTarget::GetInterface(id);
}

RefTargetHandle Kvo3PerspectiveSWPoint::GetIndirectReference(int i) {
  // Indirect reference 0 is the monitored node; every other index gives null.
  return i == 0 ? MonitoredNode() : nullptr;
}

void Kvo3PerspectiveSWPoint::SetIndirectReference(int i, RefTargetHandle target) {
  // Setting it goes through MonitorNode, so it is recorded for undo like a pick.
  if (i == 0) MonitorNode(dynamic_cast<INode*>(target));
}

RefResult Kvo3PerspectiveSWPoint::ProcessRefTargMonitorMsg(const Interval&, RefTargetHandle, PartID& partID,
                                                           RefMessage message, BOOL, RefTargMonitorRefMaker*) {
  // A move is a change with the PART_TM bit set. Other changes of the node, such as geometry, are
  // not forwarded.
  const bool moved = message == REFMSG_CHANGE && (partID & PART_TM);
  // The node may itself be deformed through this point: its change then comes back here while the point tells
  // its dependents, and is not sent round again.
  if ((moved || message == REFMSG_TARGET_DELETED) && !forwarding_) {
    forwarding_ = true;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    forwarding_ = false;
  }
  return REF_SUCCEED;
}

// ---- references ----

CStr Kvo3PerspectiveSWPoint::SubAnimName(int i) {
  IParamBlock2* pb = i == kBasicBlock ? GetParamBlock(kBasicBlock) : nullptr;
  return pb ? pb->GetDesc()->intName : CStr();
}

RefResult Kvo3PerspectiveSWPoint::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&,
                                                   RefMessage message, BOOL) {
  // A change of the block reaches the camera modifier by the host's propagation; the bound controls of an open
  // rollup follow the block by themselves. What the procedures draw themselves is refreshed here.
  IParamBlock2* pb = GetParamBlock(kBasicBlock);
  // Only changes that come from the point's own block are handled. Every other message or target
  // just succeeds.
  if (message != REFMSG_CHANGE || !pb || hTarget != pb) return REF_SUCCEED;
  // Identifies which parameter changed, so each open procedure redraws only its affected part.
  const ParamID id = pb->LastNotifyParamID();
  if (id == kName) {
    Kvo3PerspectiveCamModDlgProc* proc = Kvo3PerspectiveCamModDlgProc::Open();
    // The open camera-modifier rollout refreshes its point list only when that modifier is one of
    // this point's dependents.
    for (int i = 0; proc && i < NumDependents(); ++i)
      if (proc->mod && GetDependent(i) == static_cast<ReferenceMaker*>(proc->mod)) proc->RefreshPointList();
  }
  if (Kvo3PerspectiveSWPointDlgProc* proc = OpenSWPointDlgProc(this)) {
    // Redrawn at the current interface time, not the time of the change.
    const TimeValue t = GetCOREInterfaceTime();
    if (id == kFov) proc->UpdateFocalLength(t);
    if (id == kRangeType || id == kFovInit) proc->UpdateEnables(t);
    if (id == kRangeObject) proc->UpdatePickButton();
  }
  return REF_SUCCEED;
}

RefTargetHandle Kvo3PerspectiveSWPoint::Clone(RemapDir& remap) {
  // The block is cloned through remap, and the copy's reference changes are kept out of the undo
  // record.
  auto* copy = new P;
  {
    HoldSuspendedScope suspended;
    if (ReferenceTarget* block = GetReference(kBasicBlock)) copy->ReplaceReference(kBasicBlock, remap.CloneRef(block));
    // A copy without its range object would make a band of length 0 out of a band that follows an object.
    if (INode* node = MonitoredNode()) {
      // If the range node is cloned in the same operation, the copy follows the clone; otherwise
      // it monitors the same node.
      auto* cloned = dynamic_cast<INode*>(remap.FindMapping(node));
      copy->SetMonitorTarget(cloned ? cloned : node);
    }
  }
  BaseClone(this, copy, remap);
  return copy;
}
