#pragma once
// Copies of the plug-in's objects take a clone of each reference through the host's remap directory, so targets
// shared inside what is being copied stay shared in the copy.

#include "core/util/SuspendScopes.h"
#include "host/sdk/Reference.h"

// Gives copy a clone of each of source's first count references; undo is suspended, as setting up a fresh copy is
// no user's edit.
inline void CloneReferencesInto(ReferenceMaker* source, ReferenceMaker* copy, int count, RemapDir& remap) {
  HoldSuspendedScope suspended;
  for (int i = 0; i < count; ++i) {
    ReferenceTarget* mine = source->GetReference(i);
    if (ReferenceTarget* c = mine ? remap.CloneRef(mine) : nullptr) copy->ReplaceReference(i, c);
  }
}
