/*
 * Keeps the held targets in refs_ and changes them only through ReplaceReference, which calls
 * SetReference back to write the entry; SetSingle and SetFromTab both go through HoldTargets,
 * which resizes the table with SetNumRefs.
 */
#include "core/util/ReferenceHolder.h"

#include "core/util/SuspendScopes.h"

ReferenceHolder::~ReferenceHolder() {
  SetNumRefs(0);
}

void ReferenceHolder::SetNumRefs(int n) {
  HoldSuspendedScope suspended;
  for (int i = 0; i < refs_.Count(); ++i) {
    if (refs_[i]) ReplaceReference(i, nullptr);
  }
  refs_.SetCount(n);
  // Nulls every entry, those SetCount added included, so the table holds n null references.
  for (ReferenceTarget*& ref : refs_) ref = nullptr;
}

void ReferenceHolder::SetSingle(ReferenceTarget* target) {
  HoldTargets(&target, 1);
}

void ReferenceHolder::SetFromTab(const Tab<ReferenceTarget*>& targets) {
  // An empty tab passes a null pointer with count 0, which leaves the holder empty.
  HoldTargets(targets.Count() > 0 ? &targets[0] : nullptr, targets.Count());
}

void ReferenceHolder::HoldTargets(ReferenceTarget* const* targets, int count) {
  // This scope nests with the one SetNumRefs opens.
  HoldSuspendedScope suspended;
  // A target may be alive only through this holder (holding again what it holds): dropping the old references
  // first would delete it before it is held again.
  for (int i = 0; i < count; ++i) {
    if (targets[i]) targets[i]->LockAutoDelete();
  }
  SetNumRefs(count);
  for (int i = 0; i < count; ++i) {
    if (targets[i]) ReplaceReference(i, targets[i]);
  }
  for (int i = 0; i < count; ++i) {
    if (targets[i]) targets[i]->UnlockAutoDelete();
  }
}

int ReferenceHolder::NumRefs() {
  return refs_.Count();
}

RefTargetHandle ReferenceHolder::GetReference(int i) {
  return i >= 0 && i < refs_.Count() ? refs_[i] : nullptr;
}

void ReferenceHolder::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < refs_.Count()) refs_[i] = target;
}

RefResult ReferenceHolder::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) {
  return REF_SUCCEED;
}

void ReferenceHolder::GetClassName(CStr& s) {
  s = "ReferenceMaker";
}
