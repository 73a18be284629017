/*
 * Keeps the process-wide brush clipboard: a library static wraps a reference holder that the
 * button menu's Copy fills and paste reads or clones. The constructor registers for the reset,
 * new-scene and file-open notifications, and each one clears the holder. The destructor
 * unregisters them and clears it too. Every change to the holder runs with undo held off, so
 * clipboard edits never become undo records.
 */
#include "lineui/brush/BrushClipboard.h"

#include "core/LibStatic.h"
#include "core/util/ReferenceHolder.h"
#include "core/util/SuspendScopes.h"
#include "host/sdk/Notify.h"

namespace {

class BrushClipboard {
 public:
  BrushClipboard() {
    for (int code : kClearingCodes) RegisterNotification(OnSceneChange, this, code);
  }
  ~BrushClipboard() {
    for (int code : kClearingCodes) UnRegisterNotification(OnSceneChange, this, code);
    Clear();
  }
  BrushClipboard(const BrushClipboard&) = delete;
  BrushClipboard& operator=(const BrushClipboard&) = delete;

  void Clear() {
    HoldSuspendedScope noUndo;
    // Zero references drops the held object and keeps the holder for the next Copy.
    holder.SetNumRefs(0);
  }

  ReferenceHolder holder;

 private:
  static constexpr int kClearingCodes[] = {NOTIFY_SYSTEM_POST_RESET, NOTIFY_SYSTEM_POST_NEW, NOTIFY_FILE_POST_OPEN};
  static void OnSceneChange(void* param, NotifyInfo*) { static_cast<BrushClipboard*>(param)->Clear(); }
};

constinit LibStatic<BrushClipboard> theBrushClipboard;

}  // namespace

void ConstructBrushClipboardStatics() {
  theBrushClipboard.Construct("brush clipboard");
  // A brush let go of reaches the rollouts' links, which are built after the clipboard.
  RecordLibraryRelease(&ClearBrushClipboard);
}

void ClearBrushClipboard() {
  // Before Construct or after teardown there is no clipboard, and the call does nothing.
  if (BrushClipboard* clip = theBrushClipboard.get()) clip->Clear();
}

ReferenceTarget* GetBrushClipboard() {
  BrushClipboard* clip = theBrushClipboard.get();
  return clip ? static_cast<ReferenceTarget*>(clip->holder.GetReference(0)) : nullptr;
}

ReferenceTarget* CloneBrushClipboard() {
  ReferenceTarget* held = GetBrushClipboard();
  if (!held) return nullptr;
  HoldSuspendedScope noUndo;
  // A fresh directory for each clone, so references are remapped within this one clone only.
  DefaultRemapDir remap;
  return remap.CloneRef(held);
}

void SetBrushClipboard(ReferenceTarget* object) {
  BrushClipboard* clip = theBrushClipboard.get();
  if (!clip) return;
  if (!object) {
    clip->Clear();
    return;
  }
  HoldSuspendedScope noUndo;
  clip->holder.SetSingle(object);
}
