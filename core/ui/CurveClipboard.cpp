/*
 * Keeps the single clipboard holder in a library static and gives the free functions that fill,
 * query and clone from it. Until ConstructCurveClipboardStatics has run, each function finds no
 * holder: copy does nothing, the type reads as empty and no clone is made. Copy and library
 * release both drop the old references with undo suspended.
 */
#include "core/ui/CurveClipboard.h"

#include "core/util/SuspendScopes.h"

namespace {
constinit LibStatic<CaPDataHolder> theCurveClipboard;
}  // namespace

CaPDataHolder::~CaPDataHolder() { DeleteAllRefs(); }

// Indices other than 0 and 1 give null, and SetReference ignores them, so the two slots are the
// only storage.
RefTargetHandle CaPDataHolder::GetReference(int i) { return i == 0 || i == 1 ? refs_[i] : nullptr; }

void CaPDataHolder::SetReference(int i, RefTargetHandle target) {
  if (i == 0 || i == 1) refs_[i] = target;
}

RefResult CaPDataHolder::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) {
  return REF_SUCCEED;
}

void CaPDataHolder::GetClassName(CStr& s) { s = "CaPDataHolder"; }

void ConstructCurveClipboardStatics() {
  theCurveClipboard.Construct("curve clipboard");
  // At library release the held objects are let go and the type is reset to empty, so nothing
  // stays referenced past unload.
  RecordLibraryRelease([] {
    if (CaPDataHolder* clip = theCurveClipboard.get()) {
      HoldSuspendedScope noUndo;
      clip->DeleteAllRefs();
      clip->type = kClipboardEmpty;
    }
  });
}

void CopyToCurveClipboard(int type, ReferenceTarget* first, ReferenceTarget* second) {
  CaPDataHolder* clip = theCurveClipboard.get();
  if (!clip) return;
  HoldSuspendedScope noUndo;
  clip->DeleteAllRefs();
  clip->type = type;
  clip->ReplaceReference(0, first);
  clip->ReplaceReference(1, second);
}

int GetCurveClipboardType() {
  CaPDataHolder* clip = theCurveClipboard.get();
  return clip ? clip->type : kClipboardEmpty;
}

ReferenceTarget* CloneClipboardItem(int index) {
  CaPDataHolder* clip = theCurveClipboard.get();
  if (!clip || (index != 0 && index != 1)) return nullptr;
  ReferenceTarget* item = clip->GetReference(index);
  if (!item) return nullptr;
  HoldSuspendedScope noUndo;
  DefaultRemapDir remap;
  return remap.CloneRef(item);
}
