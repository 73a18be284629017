#pragma once
// The curve clipboard: one per process, holding a pair of copied objects and the type number that says what they
// are. The damp-curve rollouts copy their reduction block with its curve control under types 4 to 7; the
// brush-detail and line-set rollouts copy other pairs under their own numbers (1, 2, 3, 8, 9). Type 0 means that
// nothing was copied yet.
//
// The clipboard holds references to the live source objects, not snapshots: an edit of the source after Copy
// shows in what a later Paste gives. It keeps them alive across scene resets until the next Copy replaces them.
// Every paste clones, so the clipboard pastes any number of times and each paste is an independent copy.
//
// User-interface thread only.

#include "core/LibStatic.h"
#include "host/sdk/Reference.h"

// Clipboard type numbers in use.
enum CurveClipboardType : int {
  kClipboardEmpty = 0,
  kClipboardBrushDetailBasic = 1,
  kClipboardBrushDetailStroke = 2,
  kClipboardBrushDetailNoise = 3,
  kClipboardBrushDetailDampSize = 4,
  kClipboardBrushDetailDampAlpha = 5,
  kClipboardStrokeDampSize = 6,
  kClipboardStrokeDampAlpha = 7,
  kClipboardLinesetDepthSize = 8,
  kClipboardLinesetDepthAlpha = 9,
};

// The clipboard's two references: 0 the first copied object, 1 the second (either may be empty).
class CaPDataHolder : public ReferenceMaker {
 public:
  CaPDataHolder() = default;
  ~CaPDataHolder() override;
  CaPDataHolder(const CaPDataHolder&) = delete;
  CaPDataHolder& operator=(const CaPDataHolder&) = delete;

  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  void GetClassName(CStr& s) override;

  int type = kClipboardEmpty;

 protected:
  void SetReference(int i, RefTargetHandle target) override;

 private:
  RefTargetHandle refs_[2] = {};
};

// Replaces the clipboard's content by (first, second) under the type (undo is not involved).
void CopyToCurveClipboard(int type, ReferenceTarget* first, ReferenceTarget* second);
int GetCurveClipboardType();
// A clone of reference 0 or 1, made with undo suspended through a fresh remap directory; null for another index,
// an empty reference or an object that cannot be cloned.
ReferenceTarget* CloneClipboardItem(int index);

// Builds the clipboard (empty) and registers it for the library's teardown.
void ConstructCurveClipboardStatics();
