#pragma once
// Watching a target without depending on it as a reference of one's own.
//
// RefTargMonitorRefMaker is a small reference maker that holds one reference (to the watched target) on behalf of
// an owner and hands every message of that target to the owner's IRefTargMonitor. The owner keeps the monitor
// outside its own references, so the watched target takes no part in the owner's reference structure (cloning,
// saving, loops): the owner decides what a message means for its own dependents. The monitor's reference changes
// like any other (undoable while the hold is open).
//
// IIndirectReferenceMaker is how an object publishes such targets (through GetInterface with
// INDIRECT_REFERENCE_MAKER_INTERFACE) so that the host's scene file keeps them: an indirect reference is saved as
// its target when the target is saved anyway, and set again once every object of the file exists and has loaded.

#include "host/sdk/ClassId.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/Reference.h"

class RefTargMonitorRefMaker;

constexpr Interface_ID INDIRECT_REFERENCE_MAKER_INTERFACE(0x18F81902, 0);
constexpr Interface_ID REFTARG_MONITOR_INTERFACE(0x3070552C, 0);

class IRefTargMonitor : public BaseInterface {
 public:
  ~IRefTargMonitor() override;
  Interface_ID GetID() override { return REFTARG_MONITOR_INTERFACE; }
  // A message of the watched target (hTarget), as the monitor heard it. The answer is the monitor's answer.
  virtual RefResult ProcessRefTargMonitorMsg(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                             RefMessage message, BOOL propagate, RefTargMonitorRefMaker* caller) = 0;
};

class RefTargMonitorRefMaker : public ReferenceMaker {
 public:
  explicit RefTargMonitorRefMaker(IRefTargMonitor& owner) : owner_(owner) {}
  ~RefTargMonitorRefMaker() override;

  RefTargetHandle GetRef() { return target_; }
  // Watches target from now on (null: nothing); false when the reference cannot be made.
  bool SetRef(RefTargetHandle target);

  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? target_ : nullptr; }
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  void GetClassName(CStr& s) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  IRefTargMonitor& owner_;
  ReferenceTarget* target_ = nullptr;
};

class IIndirectReferenceMaker : public BaseInterface {
 public:
  ~IIndirectReferenceMaker() override;
  Interface_ID GetID() override { return INDIRECT_REFERENCE_MAKER_INTERFACE; }
  // Indirect references are numbered from 0; an index outside gives none and sets nothing.
  virtual int NumIndirectRefs() = 0;
  virtual RefTargetHandle GetIndirectReference(int i) = 0;
  virtual void SetIndirectReference(int i, RefTargetHandle target) = 0;
};

// The object's indirect reference maker, or null when it publishes none.
IIndirectReferenceMaker* GetIndirectReferenceMaker(Animatable* obj);
