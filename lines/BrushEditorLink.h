#pragma once
// BrushEditorLink: how line effects, line sets and brushes reach the brush editor windows, which are built apart
// from them. The editors' code installs its link at start-up. Until then there are no editor windows, and the
// do-nothing link has none to close or retitle.
//
// User-interface thread only.

class Kvo3Brush;
class Kvo3Line;
class Kvo3Lineset;
class ReferenceTarget;

class BrushEditorLink {
 public:
  virtual ~BrushEditorLink();

  // CloseUnusedLinesetBrushEditors for every line set the effect references.
  virtual void CloseUnusedLineBrushEditors(Kvo3Line* effect);
  // CloseBrushEditorsIfUnused for every brush the line set references.
  virtual void CloseUnusedLinesetBrushEditors(Kvo3Lineset* lineset);
  // Destroys every editor owned by a brush that object references.
  virtual void CloseBrushEditorsOf(ReferenceTarget* object);
  // Destroys the brush's editors unless a line effect of the scene's effect list still reaches the brush.
  virtual void CloseBrushEditorsIfUnused(Kvo3Brush* brush);
  // Destroys every editor owned by brush, used or not (the brush is going).
  virtual void CloseBrushEditorsOwnedBy(Kvo3Brush* brush);
  // Refreshes the name field and title of the editors showing object, and the title of those it owns.
  virtual void RetitleBrushEditors(ReferenceTarget* object);

  // The installed link, else the do-nothing one.
  static BrushEditorLink& Get();
  // Installs link (null goes back to the do-nothing one). The link is not copied: it must outlive its installation.
  static void Install(BrushEditorLink* link);
};
