#pragma once
// The line effect's and the line sets' rollouts as the line objects reach them (LineUiLink): which effect has its
// rollout open, its lists and buttons kept current, the current line set's two rollups opened, re-bound and
// switched between sides. Built with the library's statics, when it installs itself.

#include "core/LibStatic.h"
#include "lines/LineUiLink.h"

class Kvo3LinesetBasicDlgProc;
class Kvo3LinesetDamprollDlgProc;

class LineRolloutLink : public LineUiLink {
 public:
  LineRolloutLink();
  ~LineRolloutLink() override;
  LineRolloutLink(const LineRolloutLink&) = delete;
  LineRolloutLink& operator=(const LineRolloutLink&) = delete;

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

  // The open rollups that show the line set: "Line" and "Reduction" with their maps (any may be none).
  struct Rollups {
    IParamMap2* basicMap = nullptr;
    Kvo3LinesetBasicDlgProc* basic = nullptr;
    IParamMap2* damprollMap = nullptr;
    Kvo3LinesetDamprollDlgProc* damproll = nullptr;
  };
  static Rollups FindRollups(Kvo3Lineset* lineset);
};

// Builds the link and installs it (one step of the library's start-up).
void ConstructLineRolloutStatics();
