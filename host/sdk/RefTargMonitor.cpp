/*
 * Implements the monitor's single reference slot, index 0, kept in target_, which passes every
 * message of its target on to the owner. Also looks up an object's indirect reference maker.
 */
#include "host/sdk/RefTargMonitor.h"

IRefTargMonitor::~IRefTargMonitor() = default;
IIndirectReferenceMaker::~IIndirectReferenceMaker() = default;

RefTargMonitorRefMaker::~RefTargMonitorRefMaker() = default;

// ReplaceReference validates the change and records it for undo, then stores the target through
// SetReference.
bool RefTargMonitorRefMaker::SetRef(RefTargetHandle target) { return ReplaceReference(0, target) == REF_SUCCEED; }

RefResult RefTargMonitorRefMaker::NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget,
                                                   PartID& partID, RefMessage message, BOOL propagate) {
  // Passes itself as caller, so an owner with several monitors can tell them apart.
  return owner_.ProcessRefTargMonitorMsg(changeInt, hTarget, partID, message, propagate, this);
}

void RefTargMonitorRefMaker::GetClassName(CStr& s) { s = "RefTargMonitorRefMaker"; }

void RefTargMonitorRefMaker::SetReference(int i, RefTargetHandle target) {
  // Any index but 0 is ignored.
  if (i == 0) target_ = target;
}

IIndirectReferenceMaker* GetIndirectReferenceMaker(Animatable* obj) {
  // A null object, or an interface of another type, gives null.
  return obj ? dynamic_cast<IIndirectReferenceMaker*>(obj->GetInterface(INDIRECT_REFERENCE_MAKER_INTERFACE)) : nullptr;
}
