#pragma once
// Scope guards for changes the plug-in makes on its own account rather than as the user's edit.
//
// HoldSuspendedScope: undo and the macro recorder are suspended while it lives (internal reference changes:
// defaults, clones, clipboards, undo records' own bookkeeping). MacroRecorderOffScope: only the macro recorder is
// off (follow-up writes a command makes on the user's behalf, which undo still records). Both nest.

#include "host/sdk/Hold.h"
#include "host/sdk/MacroRecorder.h"

class HoldSuspendedScope {
 public:
  HoldSuspendedScope() { theHold.SuspendAll(); }
  ~HoldSuspendedScope() { theHold.ResumeAll(); }
  HoldSuspendedScope(const HoldSuspendedScope&) = delete;
  HoldSuspendedScope& operator=(const HoldSuspendedScope&) = delete;
};

class MacroRecorderOffScope {
 public:
  MacroRecorderOffScope() { macroRecorder->Disable(); }
  ~MacroRecorderOffScope() { macroRecorder->Enable(); }
  MacroRecorderOffScope(const MacroRecorderOffScope&) = delete;
  MacroRecorderOffScope& operator=(const MacroRecorderOffScope&) = delete;
};
