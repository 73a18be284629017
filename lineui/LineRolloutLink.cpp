/*
 * Implements LineUiLink over the open rollouts. Effect calls go to the effect's open
 * Kvo3LineDlgProc, found by FindOpen, and do nothing when none is open. A line set's two rollups
 * live in the two map slots that the effect's LinesetMaps gives: slot 0 is "Line" and slot 1 is
 * "Reduction". OpenLinesetRollups fills or re-binds them, and FindRollups finds the open effect
 * rollout whose Line proc shows a given line set. Side switches, block refreshes and brush
 * reference changes then reach the child maps through the basic and damproll procs found there.
 */
#include "lineui/LineRolloutLink.h"

#include "core/Settings.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/Interface.h"
#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lineui/Kvo3LineDlgProc.h"
#include "lineui/Kvo3LinesetDlgProcs.h"
#include "resources/resource.h"

namespace {

using L = Kvo3Lineset;

// The library's one link, built by ConstructLineRolloutStatics; its constructor installs it.
constinit LibStatic<LineRolloutLink> theLineRolloutLink;

// Puts the line set's block into the rollup of slot, re-binding an open one, else opening a new one.
void BindRollup(IParamMap2*& slot, Kvo3Lineset* lineset, BlockID block, IRendParams* ip, int dlg, int title,
                DWORD flags, ParamMap2UserDlgProc* (*makeProc)(Kvo3Lineset*, IRendParams*)) {
  IParamBlock2* pb = lineset->GetParamBlock(block);
  // Re-binding keeps the rollup and its dialog proc, and only hands them the new block and line
  // set.
  if (slot) {
    slot->SetParamBlock(pb);
    slot->SetThing(lineset);
    return;
  }
  ParamMap2UserDlgProc* proc = makeProc(lineset, ip);
  slot = CreateRParamMap2(pb, ip, theKvo3LinesetDesc->HInstance(), dlg, LoadResString(title), flags, proc, nullptr,
                          ROLLUP_CAT_STANDARD);
  // If no map could be made, no map owns the proc, so it is deleted here; slot stays null, so a
  // later call tries again.
  if (!slot) proc->DeleteThis();
}

}  // namespace

LineRolloutLink::LineRolloutLink() {
  LineUiLink::Install(this);
}

LineRolloutLink::~LineRolloutLink() {
  // Uninstalls only while it is still the installed link, so a link installed after it is not
  // removed.
  if (&LineUiLink::Get() == this) LineUiLink::Install(nullptr);
}

void ConstructLineRolloutStatics() {
  theLineRolloutLink.Construct("line rollout link");
}

bool LineRolloutLink::EffectRolloutOpen(Kvo3Line* effect) {
  return Kvo3LineDlgProc::FindOpen(effect) != nullptr;
}

ParamMap2UserDlgProc* LineRolloutLink::NewEffectDlgProc(Kvo3Line* effect) {
  return new Kvo3LineDlgProc(effect);
}

void LineRolloutLink::RefillLinesetList(Kvo3Line* effect) {
  if (Kvo3LineDlgProc* p = Kvo3LineDlgProc::FindOpen(effect)) p->RefreshLinesetList(false);
}

void LineRolloutLink::SpliceLinesetList(Kvo3Line* effect, int at, int removed, int inserted) {
  if (Kvo3LineDlgProc* p = Kvo3LineDlgProc::FindOpen(effect)) p->SpliceLinesetRows(at, removed, inserted);
}

BitArray LineRolloutLink::GetLinesetListSelection(Kvo3Line* effect) {
  BitArray bits;
  if (Kvo3LineDlgProc* p = Kvo3LineDlgProc::FindOpen(effect))
    GetListBoxSelection(bits, GetDlgItem(p->GetHWnd(), IDC_LINESET_LIST));
  return bits;
}

void LineRolloutLink::SetLinesetListSelection(Kvo3Line* effect, const BitArray& selection) {
  if (Kvo3LineDlgProc* p = Kvo3LineDlgProc::FindOpen(effect)) p->SetLinesetSelection(selection);
}

void LineRolloutLink::RefreshButtons(Kvo3Line* effect, TimeValue t) {
  if (Kvo3LineDlgProc* p = Kvo3LineDlgProc::FindOpen(effect)) p->UpdateButtons(t);
}

void LineRolloutLink::RefreshRandomControls(Kvo3Line* effect, TimeValue t) {
  // Has no refresh of its own and does the same as RefreshButtons.
  RefreshButtons(effect, t);
}

void LineRolloutLink::RefreshSizeType(Kvo3Line* effect) {
  if (Kvo3LineDlgProc* p = Kvo3LineDlgProc::FindOpen(effect)) p->UpdateSizeModeRadios();
}

void LineRolloutLink::RefreshObjectList(Kvo3Line* effect) {
  if (Kvo3LineDlgProc* p = Kvo3LineDlgProc::FindOpen(effect)) p->RefreshObjectList();
}

void LineRolloutLink::RefreshMaterialList(Kvo3Line* effect) {
  if (Kvo3LineDlgProc* p = Kvo3LineDlgProc::FindOpen(effect)) p->RefreshMaterialList();
}

void LineRolloutLink::ShowLinesetRollups(Kvo3Line* effect, Kvo3Lineset* lineset) {
  IParamMap2** maps = effect->LinesetMaps();
  if (lineset) {
    lineset->OpenRollups(effect->GetRendParams(), maps);
    return;
  }
  // With no line set both rollups are closed; each slot is cleared before DestroyParamMap2 runs,
  // so no slot points at a destroyed map.
  for (int k = 0; k < 2; ++k) {
    IParamMap2* map = maps[k];
    maps[k] = nullptr;
    if (map) DestroyParamMap2(map);
  }
}

void LineRolloutLink::OpenLinesetRollups(Kvo3Lineset* lineset, IRendParams* ip, IParamMap2** maps) {
  BindRollup(maps[0], lineset, L::kBasicBlock, ip, IDD_LINESET_BASIC, IDS_LINESET_TITLE_LINE, 0,
             [](Kvo3Lineset* s, IRendParams* p) -> ParamMap2UserDlgProc* { return new Kvo3LinesetBasicDlgProc(s, p); });
  // The flags are used only when a rollup is made, so Reduction starts rolled up, and a re-bound
  // rollup keeps its state.
  BindRollup(maps[1], lineset, L::kDampRollBlock, ip, IDD_LINESET_DAMPROLL, IDS_LINESET_TITLE_REDUCTION,
             APPENDROLL_CLOSED, [](Kvo3Lineset* s, IRendParams* p) -> ParamMap2UserDlgProc* {
               return new Kvo3LinesetDamprollDlgProc(s, p);
             });
}

LineRolloutLink::Rollups LineRolloutLink::FindRollups(Kvo3Lineset* lineset) {
  Rollups found;
  if (!lineset) return found;
  // The first open effect rollout whose Line proc shows this line set wins; its Reduction proc
  // comes from the same effect's slot 1 and is null when the slot is empty or holds another proc
  // type.
  for (Kvo3LineDlgProc* p : Kvo3LineDlgProc::OpenProcs()) {
    IParamMap2** maps = p->GetEffect() ? p->GetEffect()->LinesetMaps() : nullptr;
    auto* basic = maps && maps[0] ? dynamic_cast<Kvo3LinesetBasicDlgProc*>(maps[0]->GetUserDlgProc()) : nullptr;
    if (!basic || basic->GetLineset() != lineset) continue;
    found.basicMap = maps[0];
    found.basic = basic;
    found.damprollMap = maps[1];
    found.damproll = maps[1] ? dynamic_cast<Kvo3LinesetDamprollDlgProc*>(maps[1]->GetUserDlgProc()) : nullptr;
    break;
  }
  return found;
}

bool LineRolloutLink::LinesetRolloutOpen(Kvo3Lineset* lineset) {
  Rollups r = FindRollups(lineset);
  // A found proc counts as open only while it holds a window handle.
  return r.basic && r.basic->GetHWnd();
}

void LineRolloutLink::ShowLinesetSide(Kvo3Lineset* lineset, int side) {
  Rollups r = FindRollups(lineset);
  if (!r.basic) return;
  r.basic->ShowTab(side);
  // The side's common brush is brush slot 0; when it is null, the brush child map is left as it
  // is.
  if (Kvo3Brush* brush = lineset->GetBrush(side, 0)) r.basic->SetBrushMap(brush, r.basicMap);
  // Side 0 picks the visible blocks, and any other value picks the hidden ones, for both edge and
  // reduction.
  r.basic->SetEdgeMap(side, lineset->GetParamBlock(side == 0 ? L::kEdgeVisibleBlock : L::kEdgeInvisibleBlock),
                      r.basicMap);
  if (r.damproll)
    r.damproll->SetDampMap(lineset->GetParamBlock(side == 0 ? L::kDampVisibleBlock : L::kDampInvisibleBlock),
                           r.damprollMap);
}

void LineRolloutLink::RefreshLinesetRollup(Kvo3Lineset* lineset, BlockID block, TimeValue t) {
  Rollups r = FindRollups(lineset);
  // A refresh reaches a child map only while that map shows this very block; the side that is not
  // shown gets nothing.
  if (block == L::kEdgeVisibleBlock || block == L::kEdgeInvisibleBlock) {
    IParamMap2* edge = r.basic ? r.basic->GetEdgeMap() : nullptr;
    if (edge && edge->GetParamBlock() == lineset->GetParamBlock(block)) {
      if (auto* proc = dynamic_cast<Kvo3LinesetEdgeDlgProc*>(edge->GetUserDlgProc())) proc->UpdateControls(t);
    }
  } else if (block == L::kDampVisibleBlock || block == L::kDampInvisibleBlock) {
    IParamMap2* damp = r.damproll ? r.damproll->GetDampMap() : nullptr;
    if (damp && damp->GetParamBlock() == lineset->GetParamBlock(block)) {
      if (auto* proc = dynamic_cast<Kvo3LinesetDampDlgProc*>(damp->GetUserDlgProc())) proc->UpdateEnables(t);
    }
  }
}

void LineRolloutLink::RebindLinesetRollups(Kvo3Lineset* lineset, int refIndex) {
  Rollups r = FindRollups(lineset);
  if (!r.basic) return;
  const int side = ShownLinesetSide();
  if (refIndex == L::BrushSlotIndex(side, 0)) {
    Kvo3Brush* brush = lineset->GetBrush(side, 0);
    // With a brush and an open brush map, the brush is swapped into that map; otherwise
    // SetBrushMap gets it, even when it is null.
    if (brush && r.basic->GetBrushMap())
      r.basic->SwapBrushInMap(brush);
    else
      r.basic->SetBrushMap(brush, r.basicMap);
  } else if (refIndex >= L::kBrushRef) {
    // Brush references follow kBrushRef in runs of kSlotsPerSide per side; if kSlotsPerSide were
    // 7, offset 9 would give side 1 and slot 2.
    const int refSide = (refIndex - L::kBrushRef) / L::kSlotsPerSide;
    const int slot = (refIndex - L::kBrushRef) % L::kSlotsPerSide;
    IParamMap2* edge = r.basic->GetEdgeMap();
    auto* proc = edge ? dynamic_cast<Kvo3LinesetEdgeDlgProc*>(edge->GetUserDlgProc()) : nullptr;
    // Only the edge map of the same side has buttons 1 to 6; slot 0 of the side not shown, or a
    // slot past 6, changes nothing here.
    if (proc && proc->GetSide() == refSide && slot >= 1 && slot <= 6) {
      proc->RefreshButtonCaption(slot);
      // Whether normal edges have a brush may have changed with it.
      proc->UpdateControls(GetCOREInterfaceTime());
    }
  } else if (refIndex == (side == 0 ? L::kDampVisibleBlock : L::kDampInvisibleBlock) && r.damproll) {
    // Only the shown side's reduction block is bound here.
    r.damproll->SetDampMap(lineset->GetParamBlock(static_cast<BlockID>(refIndex)), r.damprollMap);
  }
}
