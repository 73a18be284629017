#pragma once
// ReferenceHolder: keeps a variable number of reference targets alive outside any scene object (clipboards, undo
// records, per-frame material records, merge snapshots). Reference i is entry i of the table; entries may be null.
// Held targets live while they are held and go (if nothing else references them) when they are dropped.
//
// Every change of the table runs with undo and the macro recorder suspended: holding is bookkeeping, never a user
// edit, and must not land on the undo stack. The holder has no class descriptor, is never saved, and answers
// every change message of its targets with success, passing it nowhere.

#include "host/sdk/Reference.h"
#include "host/sdk/Tab.h"

class ReferenceHolder : public ReferenceMaker {
 public:
  ReferenceHolder() = default;
  ~ReferenceHolder() override;  // drops every reference

  // Drops every held reference, then holds n null references.
  void SetNumRefs(int n);
  // Holds exactly one reference, to target (which may be one this holder already holds).
  void SetSingle(ReferenceTarget* target);
  // Holds one reference per entry of targets, in order (entries may be null, repeated, or already held).
  void SetFromTab(const Tab<ReferenceTarget*>& targets);

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;  // null outside the table
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  void GetClassName(CStr& s) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;  // ignored outside the table

 private:
  void HoldTargets(ReferenceTarget* const* targets, int count);

  Tab<ReferenceTarget*> refs_;
};
