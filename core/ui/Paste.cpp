/*
 * Carries out a paste as an undoable swap of one reference. PasteWith builds a Paste record, has
 * it hold the target's present object and the new one, applies the new one through Redo and hands
 * the record to the hold. Undo calls Restore and redo calls Redo. Both go through ApplyPaste with
 * the two held objects in opposite roles, which looks the target up again by handle each time.
 */
#include "core/ui/Paste.h"

#include "core/util/SuspendScopes.h"
#include "host/sdk/ICurveCtl.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/IParamMap2.h"

namespace {

AnimHandle HandleOf(Animatable* a) { return a ? a->GetHandle() : 0; }

void PasteWith(ReferenceMaker* target, int index, ReferenceTarget* newObject, int mode, PasteCallback callback,
               Animatable* extra) {
  if (!target || !newObject) return;
  auto* record = new Paste(target, index, mode, callback, extra);
  record->Record(newObject);
  record->Redo();
  // Without an open hold the paste stays, as a change that cannot be undone, and the record goes.
  theHold.Put(record);
}

}  // namespace

Paste::Paste(ReferenceMaker* target, int refIndex, int mode, PasteCallback callback, Animatable* extra)
    : target_(HandleOf(target)), refIndex_(refIndex), mode_(mode), callback_(callback), extra_(HandleOf(extra)) {}

Paste::~Paste() { DeleteAllRefs(); }

void Paste::Record(ReferenceTarget* newObject) {
  // The record's changes to its own references are kept off the undo stack; only the record itself
  // goes there.
  HoldSuspendedScope noUndo;
  auto* target = static_cast<ReferenceMaker*>(Animatable::GetAnimByHandle(target_));
  // Reference 0 is the object being replaced (null when the target is gone or its slot is empty),
  // reference 1 the pasted one.
  ReplaceReference(0, target ? target->GetReference(refIndex_) : nullptr);
  ReplaceReference(1, newObject);
}

RefTargetHandle Paste::GetReference(int i) { return i == 0 || i == 1 ? refs_[i] : nullptr; }

void Paste::SetReference(int i, RefTargetHandle target) {
  if (i == 0 || i == 1) refs_[i] = target;
}

RefResult Paste::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) { return REF_SUCCEED; }

// Undo puts the replaced object back and passes the pasted one as previous, so the parameter map
// and the curve's active state move back from it.
void Paste::Restore(int) { ApplyPaste(refs_[0], refs_[1]); }

void Paste::Redo() { ApplyPaste(refs_[1], refs_[0]); }

void Paste::ApplyPaste(ReferenceTarget* put, ReferenceTarget* previous) {
  auto* target = static_cast<ReferenceMaker*>(Animatable::GetAnimByHandle(target_));
  if (!target) return;
  // The target's own reference change is not recorded separately: this record is what undoes it.
  HoldSuspendedScope noUndo;
  IParamMap2* map = nullptr;
  if (mode_ == kParamBlock) {
    // The open map is found through the outgoing block, before the swap.
    if (auto* block = dynamic_cast<IParamBlock2*>(previous)) map = block->GetMap(0);
  }
  BOOL wasActive = FALSE;
  if (mode_ == kCurveCtl) {
    if (auto* curve = dynamic_cast<ICurveCtl*>(previous)) {
      // The outgoing control is switched off and its state remembered; the incoming control gets
      // that state only after the callback has run.
      wasActive = curve->IsActive();
      curve->SetActive(FALSE);
    }
  }
  target->ReplaceReference(refIndex_, put);
  auto* block = mode_ == kParamBlock ? dynamic_cast<IParamBlock2*>(put) : nullptr;
  // A cloned block belongs to the object it was pasted into, not to the first maker that referenced it.
  if (block) block->SetOwner(target);
  if (map && block) {
    map->SetParamBlock(block);
    map->Invalidate();
  }
  if (callback_) callback_(target, previous, put, Animatable::GetAnimByHandle(extra_));
  if (mode_ == kCurveCtl) {
    if (auto* curve = dynamic_cast<ICurveCtl*>(put)) curve->SetActive(wasActive);
  }
}

void PasteParamBlock(ReferenceMaker* target, int index, ReferenceTarget* newBlock) {
  PasteWith(target, index, newBlock, Paste::kParamBlock, nullptr, nullptr);
}

void PasteCurveCtl(ReferenceMaker* target, int index, ReferenceTarget* newCurveCtl, PasteCallback callback,
                   Animatable* extra) {
  PasteWith(target, index, newCurveCtl, Paste::kCurveCtl, callback, extra);
}

void PasteReference(ReferenceMaker* target, int index, ReferenceTarget* newObject) {
  PasteWith(target, index, newObject, Paste::kPlain, nullptr, nullptr);
}
