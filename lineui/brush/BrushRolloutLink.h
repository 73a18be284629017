#pragma once
// How brushes and brush details reach their open rollouts: the LineUiLink of the brush and brush-detail rollouts.
// It finds a brush's rollouts as the maps kEditorMapId and kLinesetMapId of its block, and a detail's as the map 0
// of each of its blocks, and refreshes what a change touches (combo, radio buttons, enabled states, previews,
// buttons, the brushes' mirrored spinners).
//
// It handles only the brush calls. Every other call goes on to the link that was installed before it, so the
// rollouts of line effects and line sets can install theirs first (or later, passing the brush calls on to this
// one in the same way).
//
// User-interface thread only.

#include "lines/LineUiLink.h"

class BrushRolloutLink : public LineUiLink {
 public:
  // next: where the calls that are not the brushes' go (not owned; the do-nothing link when null).
  explicit BrushRolloutLink(LineUiLink* next);

  void InvalidateParam(IParamBlock2* block, ParamID id) override;
  bool EffectRolloutOpen(Kvo3Line* effect) override;
  ParamMap2UserDlgProc* NewEffectDlgProc(Kvo3Line* effect) override;
  void RefillLinesetList(Kvo3Line* effect) override;
  void SpliceLinesetList(Kvo3Line* effect, int at, int removed, int inserted) override;
  BitArray GetLinesetListSelection(Kvo3Line* effect) override;
  void SetLinesetListSelection(Kvo3Line* effect, const BitArray& selection) override;
  void RefreshButtons(Kvo3Line* effect, TimeValue t) override;
  void RefreshRandomControls(Kvo3Line* effect, TimeValue t) override;
  void RefreshSizeType(Kvo3Line* effect) override;
  void RefreshObjectList(Kvo3Line* effect) override;
  void RefreshMaterialList(Kvo3Line* effect) override;
  void ShowLinesetRollups(Kvo3Line* effect, Kvo3Lineset* lineset) override;
  void OpenLinesetRollups(Kvo3Lineset* lineset, IRendParams* ip, IParamMap2** maps) override;
  bool LinesetRolloutOpen(Kvo3Lineset* lineset) override;
  void ShowLinesetSide(Kvo3Lineset* lineset, int side) override;
  void RefreshLinesetRollup(Kvo3Lineset* lineset, BlockID block, TimeValue t) override;
  void RebindLinesetRollups(Kvo3Lineset* lineset, int refIndex) override;

  void UpdateBrushBlendCombo(Kvo3Brush* brush) override;
  void RefreshBrushButtons(Kvo3Brush* brush) override;
  void RefreshBrushPreviews(Kvo3Brush* brush, bool forget) override;
  void RefreshTipPreview(Kvo3BrushDetail* detail, bool forget) override;
  void RefreshDetailRollups(Kvo3BrushDetail* detail, BlockID block, ParamID id) override;
  IParamMap2* CreateBrushLinesetMap(Kvo3Brush* brush, IParamMap2* parent, ReferenceTarget* owner,
                                    IPoint2 offset) override;
  ReferenceTarget* GetBrushLinesetOwner(Kvo3Brush* brush, IParamMap2* map) override;

 private:
  LineUiLink& Next();
  LineUiLink* next_;
};

// Builds the link and installs it over the one installed before (one step of the library's start-up); its teardown
// puts that one back.
void ConstructBrushRolloutStatics();
