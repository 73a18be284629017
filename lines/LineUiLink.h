#pragma once
// LineUiLink: how line effects, line sets, brushes and brush details keep their rollouts and previews current.
// The rollouts are built apart from these classes; their code installs its link at start-up. Until then no rollout
// is ever open, so the do-nothing link has nothing to refresh, and a list box it is asked about has no selection.
//
// User-interface thread only.

#include "host/sdk/BitArray.h"
#include "host/sdk/IParamBlock2.h"
#include "host/sdk/Point.h"

class IParamMap2;
class ReferenceTarget;
class Kvo3Brush;
class Kvo3BrushDetail;
class IParamMap2;
class IRendParams;
class Kvo3Line;
class Kvo3Lineset;
class ParamMap2UserDlgProc;

class LineUiLink {
 public:
  virtual ~LineUiLink();

  // Any block's open rollouts show the parameter's new value.
  virtual void InvalidateParam(IParamBlock2* block, ParamID id);

  // ---- the line effect's rollout ----
  virtual bool EffectRolloutOpen(Kvo3Line* effect);
  // The procedure of the effect's "Basic Parameters" rollout, made for a new dialog (none without rollouts).
  virtual ParamMap2UserDlgProc* NewEffectDlgProc(Kvo3Line* effect);
  // The line-set list box refilled from the effect's list.
  virtual void RefillLinesetList(Kvo3Line* effect);
  // The effect's entries at..at+inserted-1 replaced the list box's rows at..at+removed-1: those rows go and the new
  // ones come in, the others stay with their selection. Here, and in a list box that does not hold the rows the
  // change started from, the list is refilled.
  virtual void SpliceLinesetList(Kvo3Line* effect, int at, int removed, int inserted);
  // The selection of the line-set list box, one bit per row (empty while the rollout is closed).
  virtual BitArray GetLinesetListSelection(Kvo3Line* effect);
  // Selects the rows of selection when it has one bit per row; otherwise leaves the list box as it is.
  virtual void SetLinesetListSelection(Kvo3Line* effect, const BitArray& selection);
  // Enabled states of the buttons at t.
  virtual void RefreshButtons(Kvo3Line* effect, TimeValue t);
  // The random-seed controls' enabled states at t ("rndAuto" changed).
  virtual void RefreshRandomControls(Kvo3Line* effect, TimeValue t);
  // The absolute/relative size radio buttons ("lineSizeType" changed).
  virtual void RefreshSizeType(Kvo3Line* effect);
  // The object and material lists of the current line set.
  virtual void RefreshObjectList(Kvo3Line* effect);
  virtual void RefreshMaterialList(Kvo3Line* effect);
  // Makes lineset's rollups the effect dialog's line-set rollups (creating or re-binding them); null destroys them.
  virtual void ShowLinesetRollups(Kvo3Line* effect, Kvo3Lineset* lineset);

  // ---- line-set rollouts ----
  // Shows the line set in the two rollups of the effect dialog ip: maps[0] "Line", maps[1] "Reduction", each
  // re-bound when it exists, else made.
  virtual void OpenLinesetRollups(Kvo3Lineset* lineset, IRendParams* ip, IParamMap2** maps);
  // Whether the "Line" rollup shows the line set.
  virtual bool LinesetRolloutOpen(Kvo3Lineset* lineset);
  // The line set's open rollups show side 0 or 1.
  virtual void ShowLinesetSide(Kvo3Lineset* lineset, int side);
  // An edge or damp block of the line set changed: that side's open rollout refreshes its controls at t.
  virtual void RefreshLinesetRollup(Kvo3Lineset* lineset, BlockID block, TimeValue t);
  // Reference refIndex of the line set changed: open rollouts showing that slot bind or show its new target.
  virtual void RebindLinesetRollups(Kvo3Lineset* lineset, int refIndex);

  // ---- brush and brush-detail rollouts, previews ----
  virtual void UpdateBrushBlendCombo(Kvo3Brush* brush);
  virtual void RefreshBrushButtons(Kvo3Brush* brush);
  // Schedules a repaint of the brush's previews; forget drops the painted snapshot first.
  virtual void RefreshBrushPreviews(Kvo3Brush* brush, bool forget);
  virtual void RefreshTipPreview(Kvo3BrushDetail* detail, bool forget);
  // A parameter of one of the detail's blocks changed: its open rollouts refresh what depends on it.
  virtual void RefreshDetailRollups(Kvo3BrushDetail* detail, BlockID block, ParamID id);
  // The brush rollout inside a line-set rollout: a child of parent's dialog for owner (the line set), moved by
  // offset, bound to the brush's block as its line-set map (Kvo3Brush::kLinesetMapId). None here.
  virtual IParamMap2* CreateBrushLinesetMap(Kvo3Brush* brush, IParamMap2* parent, ReferenceTarget* owner,
                                            IPoint2 offset);
  // The owner given to the brush's line-set rollout when map is that rollout's map; none otherwise.
  virtual ReferenceTarget* GetBrushLinesetOwner(Kvo3Brush* brush, IParamMap2* map);

  // The installed link, else the do-nothing one.
  static LineUiLink& Get();
  // Installs link (null goes back to the do-nothing one). The link is not copied: it must outlive its installation.
  static void Install(LineUiLink* link);
};
