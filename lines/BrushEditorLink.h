#pragma once
// BrushEditorLink: how line effects, line sets and brushes reach the brush editor windows, which are built apart
// from them. The editors' code installs its link at start-up. Until then there are no editor windows, and the
// do-nothing link has none to close or retitle.
//
// User-interface thread only.

#include "host/win/WinTypes.h"

class BrushModelessDlgUser;
class Kvo3Brush;
class Kvo3BrushDetail;
class Kvo3Line;
class Kvo3Lineset;
class ReferenceTarget;
struct BrushRollupEntry;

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
  // The object is going: editors showing it go back to showing their owner.
  virtual void ForgetShownBrushObject(ReferenceTarget* object);

  // ---- the rollouts an editor shows (the objects' BrushModelessDlgUser operations) ----
  // Fills the entries with the brush's rollout (a map in each entry's panel) and its title.
  virtual void CreateBrushRollups(Kvo3Brush* brush, BrushRollupEntry* entries, int count);
  // The same for the six rollouts of a brush detail.
  virtual void CreateBrushDetailRollups(Kvo3BrushDetail* detail, BrushRollupEntry* entries, int count);
  // The detail's rollup in front of its own: the way back to its owner's rollouts.
  virtual void AddBrushDetailExtraRollups(Kvo3BrushDetail* detail, HWND rollup, BrushModelessDlgUser* owner);

  // The installed link, else the do-nothing one.
  static BrushEditorLink& Get();
  // Installs link (null goes back to the do-nothing one). The link is not copied: it must outlive its installation.
  static void Install(BrushEditorLink* link);
};
