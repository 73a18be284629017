#pragma once
// Brush editor windows: brushes and brush details are edited in modeless windows of their own, one per owner (the
// brush whose button was clicked). A window shows its owner or an object below it (the owner's detail) in a rollup,
// with the shown object's name in a field above it; its title is the shown object's name, or "owner / shown" when
// it shows something other than its owner.
//
// - OpenBrushEditor(owner, object) opens the owner's window, or turns it to object. An object is shown by one
//   window at most: another owner's window that shows it goes back to its own owner.
// - A new window opens where the user last closed one, unless that place lies (nearly) off the desktop.
// - The rollouts are rebuilt from the shown object (BrushModelessDlgUser) when a window opens or turns to another
//   object; the window owns the maps the object made and destroys them when it rebuilds or closes.
// - Windows close when their owner brush is deleted, when no line effect of the scene's effect list reaches it any
//   more, and before a line-settings file replaces a line set's brushes (the BrushEditorLink implementation).
//
// User-interface thread only.

#include <vector>

#include "host/win/Windows.h"
#include "lines/BrushModelessDlgUser.h"

class Kvo3Brush;
class Kvo3Line;
class Kvo3Lineset;
class ReferenceTarget;

// One open editor window. Deleted with its window.
struct BrushEditorWindow {
  BrushModelessDlgUser* owner = nullptr;
  BrushModelessDlgUser* shown = nullptr;
  HWND hwnd = nullptr;
  int createdWidth = 0;  // the widest the window maximises to
  int marginSide = 5;    // the rollup's margins left, right and bottom
  int marginTop = 35;
  // The rollouts the shown object made in the window's panels.
  std::vector<BrushRollupEntry> entries;
};

// Nothing happens without an object.
void OpenBrushEditor(BrushModelessDlgUser* owner, BrushModelessDlgUser* object);
// The first window of that owner, or none.
BrushEditorWindow* FindBrushEditorByOwner(BrushModelessDlgUser* owner);
// The open windows, in opening order.
const std::vector<BrushEditorWindow*>& OpenBrushEditors();

// Windows showing object refresh their name field and title; windows it owns (showing something else) their title.
void RetitleBrushEditors(ReferenceTarget* object);
// Destroys the windows owned by any brush that object references.
void CloseBrushEditorsOf(ReferenceTarget* object);
// Destroys the brush's windows unless a line effect of the scene's effect list reaches it through references.
void CloseBrushEditorsIfUnused(Kvo3Brush* brush);
void CloseUnusedLinesetBrushEditors(Kvo3Lineset* lineset);
void CloseUnusedLineBrushEditors(Kvo3Line* effect);

// The top-left corner of the last window the user closed; (-9999, -999) before any, which places nothing.
POINT GetBrushEditorLastPosition();
void SetBrushEditorLastPosition(POINT p);

// The editors' link from line effects, line sets and brushes (one step of the library's start-up).
void ConstructBrushEditorStatics();
