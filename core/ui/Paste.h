#pragma once
// Paste: the undo record of one paste, which replaced a reference of a target by a pasted object. Its Redo puts
// the pasted object in, its Restore puts the replaced one back; both keep an open rollout in step:
// - a parameter-block paste re-points the replaced block's open parameter map (map id 0) at the block put in;
// - a curve-control paste hands the replaced control's active state to the control put in (so the editor window
//   moves over) and then runs the record's callback, which lays the curve out in its rollout again.
//
// The record holds both objects (its references 0 and 1) for as long as it exists. It names the target and the
// callback's extra object only by handle, so a record left on the undo stack after its target was deleted does
// nothing rather than reach freed memory.
//
// The Paste* functions are called inside the caller's undo step (theHold.Begin ... Accept): each builds a record,
// puts it on the hold and applies it at once.

#include "host/sdk/Hold.h"
#include "host/sdk/Reference.h"

// Called after each swap with the target, the object taken out, the object put in and the extra object (null when
// it is gone or none was given).
using PasteCallback = void (*)(ReferenceMaker* target, ReferenceTarget* replaced, ReferenceTarget* put,
                               Animatable* extra);

class Paste : public RestoreObj, public ReferenceMaker {
 public:
  enum Mode : int { kParamBlock = 0, kCurveCtl = 1, kPlain = 2 };

  Paste(ReferenceMaker* target, int refIndex, int mode, PasteCallback callback, Animatable* extra);
  ~Paste() override;
  Paste(const Paste&) = delete;
  Paste& operator=(const Paste&) = delete;

  // Records the target's present object at refIndex and the new one (with undo suspended).
  void Record(ReferenceTarget* newObject);

  void Restore(int isUndo) override;
  void Redo() override;
  int Size() override { return 8; }

  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  void ApplyPaste(ReferenceTarget* put, ReferenceTarget* previous);

  AnimHandle target_;
  int refIndex_;
  int mode_;
  PasteCallback callback_;
  AnimHandle extra_;
  RefTargetHandle refs_[2] = {};
};

// Replaces the target's reference at index by the new object inside the caller's undo step. Nothing for a null
// target or a null new object.
void PasteParamBlock(ReferenceMaker* target, int index, ReferenceTarget* newBlock);
void PasteCurveCtl(ReferenceMaker* target, int index, ReferenceTarget* newCurveCtl, PasteCallback callback,
                   Animatable* extra);
void PasteReference(ReferenceMaker* target, int index, ReferenceTarget* newObject);
