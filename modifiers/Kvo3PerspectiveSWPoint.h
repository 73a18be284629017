#pragma once
// Kvo3PerspectiveSWPoint: one switch point of the perspective deformation, owned by a camera modifier
// (Kvo3PerspectiveCamMod) through its switch point list. It holds the lens of one depth band: its length (a value,
// or the depth of a reference object), its field of view or the camera's own, orthographic, inverted, twist and
// shift. It reports its values at a time as a SwitchPointRecord.
//
// The reference object (`rangeObject`) is not a reference of the point or of its block: a monitor watches the node,
// so that moving it (or deleting it) re-evaluates every object deformed through the point, while the node takes no
// part in the point's own reference structure. The block reads and writes the node through an accessor; the scene
// file keeps it as the point's indirect reference.

#include <memory>

#include "core/ClassIdentities.h"
#include "core/Kvo3ClassBase.h"
#include "core/LibStatic.h"
#include "host/sdk/RefTargMonitor.h"
#include "modifiers/PerspectiveTable.h"

class IParamMap2;
class Interface7;
using IObjParam = Interface7;

// The point's block reference and its range object monitor (none until a range object is first set).
class Kvo3PerspectiveSWPointDef {
 public:
  std::unique_ptr<RefTargMonitorRefMaker> rangeMonitor;
};

class Kvo3PerspectiveSWPoint : public Kvo3ClassBase<ReferenceTarget, kKvo3PerspectiveSWPointIdentity, 1>,
                               public IRefTargMonitor,
                               public IIndirectReferenceMaker,
                               public Kvo3PerspectiveSWPointDef {
 public:
  // Block ids; block i is also reference i.
  enum : BlockID { kBasicBlock = 0 };
  enum : ParamID {
    kName = 0,
    kFov = 1,  // degrees
    kOrtho = 2,
    kRangeType = 3,
    kRangeValue = 4,
    kRangeObject = 5,
    kTwist = 6,             // degrees
    kOffsetHorizontal = 7,  // percent
    kOffsetVartical = 8,
    kFovInit = 9,
    kInvert = 10,
  };
  enum : int { kRangeByValue = 0, kRangeByObject = 1 };

  Kvo3PerspectiveSWPoint();
  ~Kvo3PerspectiveSWPoint() override;

  // The point's values at t; every value read narrows valid, and so does the range object's transform.
  void GetRecord(TimeValue t, Interval& valid, SwitchPointRecord& rec);
  // Names the point "Point" followed by n.
  void SetDefaultName(int n);
  // Shows this point in the camera modifier's switch point rollup (rollup: the modifier's slot for it), making the
  // rollup on first use. Only while a camera modifier is being edited.
  void ShowRollup(IObjParam* ip, IParamMap2*& rollup);

  // Shortcuts to the block.
  int GetFovInit(TimeValue t);
  void SetFovInit(TimeValue t, int v);
  int GetRangeType(TimeValue t);
  void SetRangeType(TimeValue t, int v);
  INode* GetRangeObject(TimeValue t);
  void SetRangeObject(TimeValue t, INode* node);
  float GetFov(TimeValue t);
  void SetFov(TimeValue t, float fov);
  bool FovHasKey(TimeValue t);
  CStr GetName();
  void SetName(const char* name);

  // The node the monitor watches (none without monitor), and watching another one. A change made while the hold is
  // open is one undo record that also re-evaluates what the point deforms when it is undone or redone.
  INode* MonitoredNode();
  void MonitorNode(INode* node);

  BaseInterface* GetInterface(Interface_ID id) override;
  int NumIndirectRefs() override { return 1; }
  RefTargetHandle GetIndirectReference(int i) override;
  void SetIndirectReference(int i, RefTargetHandle target) override;
  // A move or the deletion of the range object is a change of the point.
  RefResult ProcessRefTargMonitorMsg(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                     RefMessage message, BOOL propagate, RefTargMonitorRefMaker* caller) override;

  CStr SubAnimName(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  // A copy with a clone of the block that watches the same range object (or the remap's copy of it).
  RefTargetHandle Clone(RemapDir& remap) override;

 private:
  // Points the monitor at node without recording anything.
  void SetMonitorTarget(INode* node);
  friend class RangeObjectRestore;

  bool forwarding_ = false;  // telling dependents of a range object change
};

class CDescKvo3PerspectiveSWPoint final
    : public Kvo3ClassDescFor<Kvo3PerspectiveSWPoint, kKvo3PerspectiveSWPointIdentity> {};

extern constinit LibStatic<CDescKvo3PerspectiveSWPoint> theKvo3PerspectiveSWPointDesc;
extern constinit LibStatic<ParamBlockDesc2> theKvo3PerspectiveSWPointBlockDescs[1];

// Builds its parameter-block descriptor and the range object's accessor (one step of the library's start-up).
void ConstructKvo3PerspectiveSWPointStatics();
