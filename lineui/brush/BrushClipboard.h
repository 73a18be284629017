#pragma once
// The brush clipboard: one per process, holding at most one brush or brush detail that a brush button's "Copy"
// put there. It holds a reference, so the object stays alive (and its later edits show in a paste) until it is
// replaced or cleared. A system reset, a new scene or an opened file clears it: objects of the old scene are not
// offered for pasting into the new one.
//
// User-interface thread only.

class ReferenceTarget;

// Drops the held object.
void ClearBrushClipboard();
// The held object, or none.
ReferenceTarget* GetBrushClipboard();
// A clone of the held object through a fresh remap directory (undo suspended), or none.
ReferenceTarget* CloneBrushClipboard();
// Holds exactly object (none clears); undo is not involved.
void SetBrushClipboard(ReferenceTarget* object);

// Builds the clipboard with its notifications, for the library's lifetime.
void ConstructBrushClipboardStatics();
