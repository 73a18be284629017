/*
 * Routes the brush and brush-detail calls of the line library's UI link to the open rollouts, and
 * passes every other call on. The link lives in a library static: ConstructBrushRolloutStatics
 * builds it, and building it records the installed link as the next one and installs itself in its
 * place. Brush rollouts are found through the brush's parameter block maps, and detail rollouts
 * through OpenBrushDetailProc. Each change refreshes the widgets it touches. Previews are only
 * scheduled (Refresh with now false), so several edits in a row come down to one comparison.
 */
#include "lineui/brush/BrushRolloutLink.h"

#include "core/LibStatic.h"
#include "core/LibInstance.h"
#include "host/sdk/Interface.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lineui/brush/Kvo3BrushDetailDlgProcs.h"
#include "lineui/brush/Kvo3BrushDlgProc.h"
#include "resources/resource.h"

namespace {

using D = Kvo3BrushDetail;

// The installed link for as long as the library is loaded; its teardown puts the previous one back.
struct InstalledBrushRolloutLink {
  // previous must be declared before link: members initialise in declaration order, so link is
  // given the already-captured previous link, and the install comes only after both exist.
  InstalledBrushRolloutLink() : previous(&LineUiLink::Get()), link(previous) { LineUiLink::Install(&link); }
  ~InstalledBrushRolloutLink() { LineUiLink::Install(previous); }
  LineUiLink* previous;
  BrushRolloutLink link;
};
// constinit keeps the object unbuilt until Construct runs, so installing happens at that start-up
// step and not during static initialisation.
constinit LibStatic<InstalledBrushRolloutLink> theBrushRolloutLink;

// The brush's open rollouts (the editor's, then the line set's).
template <class F>
void ForEachBrushRollout(Kvo3Brush* brush, F&& f) {
  // Each of the two map ids is looked up on block 0 of the brush. A null brush, a missing block or
  // a map that is not open is skipped.
  for (MapID id : {Kvo3Brush::kEditorMapId, Kvo3Brush::kLinesetMapId}) {
    IParamBlock2* block = brush ? brush->GetParamBlock(0) : nullptr;
    IParamMap2* map = block ? block->GetMap(id) : nullptr;
    // Only maps whose user procedure is a Kvo3BrushDlgProc reach f, so maps run by other
    // procedures are passed over.
    if (auto* proc = map ? dynamic_cast<Kvo3BrushDlgProc*>(map->GetUserDlgProc()) : nullptr) f(*proc, *map);
  }
}

template <class P>
P* Open(Kvo3BrushDetail* detail, BlockID block) {
  // The cast gives null when the open rollout at that block is of another class, so callers can
  // test a single pointer.
  return dynamic_cast<P*>(OpenBrushDetailProc(detail, block));
}

// Only the stroke rollout's preview is refreshed here, and not at once. forget makes its next
// comparison repaint even when the snapshot looks unchanged.
void RefreshStrokePreview(Kvo3BrushDetail* detail, bool forget) {
  if (auto* stroke = Open<Kvo3BrushDetailStrokeDlgProc>(detail, D::kStrokeBlock)) {
    if (stroke->Preview()) stroke->Preview()->Refresh(forget, false);
  }
}

}  // namespace

BrushRolloutLink::BrushRolloutLink(LineUiLink* next) : next_(next) {}

LineUiLink& BrushRolloutLink::Next() {
  // Never destroyed, like the do-nothing link of the slot (lines/InstalledLink.h).
  static LineUiLink* none = new LineUiLink;
  // When next_ is null, or is this link itself, the do-nothing link answers. Without that, a call
  // that is not a brush call would call back into this link without end.
  return next_ && next_ != this ? *next_ : *none;
}

void BrushRolloutLink::InvalidateParam(IParamBlock2* block, ParamID id) {
  // A block owned by a brush is handled fully here and not passed on. Blocks owned by anything
  // else (line effects, line sets) go down the chain.
  if (auto* brush = block ? dynamic_cast<Kvo3Brush*>(block->GetOwner()) : nullptr) {
    ForEachBrushRollout(brush, [id](Kvo3BrushDlgProc&, IParamMap2& map) { map.Invalidate(id); });
    return;
  }
  Next().InvalidateParam(block, id);
}

// From here to RebindLinesetRollups, every line-effect and line-set call is forwarded unchanged.
bool BrushRolloutLink::EffectRolloutOpen(Kvo3Line* e) {
  return Next().EffectRolloutOpen(e);
}
ParamMap2UserDlgProc* BrushRolloutLink::NewEffectDlgProc(Kvo3Line* e) {
  return Next().NewEffectDlgProc(e);
}
void BrushRolloutLink::RefillLinesetList(Kvo3Line* e) {
  Next().RefillLinesetList(e);
}
void BrushRolloutLink::SpliceLinesetList(Kvo3Line* e, int at, int removed, int inserted) {
  Next().SpliceLinesetList(e, at, removed, inserted);
}
BitArray BrushRolloutLink::GetLinesetListSelection(Kvo3Line* e) {
  return Next().GetLinesetListSelection(e);
}
void BrushRolloutLink::SetLinesetListSelection(Kvo3Line* e, const BitArray& s) {
  Next().SetLinesetListSelection(e, s);
}
void BrushRolloutLink::RefreshButtons(Kvo3Line* e, TimeValue t) {
  Next().RefreshButtons(e, t);
}
void BrushRolloutLink::RefreshRandomControls(Kvo3Line* e, TimeValue t) {
  Next().RefreshRandomControls(e, t);
}
void BrushRolloutLink::RefreshSizeType(Kvo3Line* e) {
  Next().RefreshSizeType(e);
}
void BrushRolloutLink::RefreshObjectList(Kvo3Line* e) {
  Next().RefreshObjectList(e);
}
void BrushRolloutLink::RefreshMaterialList(Kvo3Line* e) {
  Next().RefreshMaterialList(e);
}
void BrushRolloutLink::ShowLinesetRollups(Kvo3Line* e, Kvo3Lineset* l) {
  Next().ShowLinesetRollups(e, l);
}
void BrushRolloutLink::OpenLinesetRollups(Kvo3Lineset* l, IRendParams* ip, IParamMap2** maps) {
  Next().OpenLinesetRollups(l, ip, maps);
}
bool BrushRolloutLink::LinesetRolloutOpen(Kvo3Lineset* l) {
  return Next().LinesetRolloutOpen(l);
}
void BrushRolloutLink::ShowLinesetSide(Kvo3Lineset* l, int side) {
  Next().ShowLinesetSide(l, side);
}
void BrushRolloutLink::RefreshLinesetRollup(Kvo3Lineset* l, BlockID b, TimeValue t) {
  Next().RefreshLinesetRollup(l, b, t);
}
void BrushRolloutLink::RebindLinesetRollups(Kvo3Lineset* l, int r) {
  Next().RebindLinesetRollups(l, r);
}

void BrushRolloutLink::UpdateBrushBlendCombo(Kvo3Brush* brush) {
  ForEachBrushRollout(brush, [](Kvo3BrushDlgProc& p, IParamMap2&) { p.UpdateBlendCombo(); });
}

// Each open brush rollout redraws its buttons, reloads its mirrored spinners at its own map time
// and schedules its preview.
void BrushRolloutLink::RefreshBrushButtons(Kvo3Brush* brush) {
  // A new detail also changes what the mirrored spinners and the preview show.
  ForEachBrushRollout(brush, [](Kvo3BrushDlgProc& p, IParamMap2& map) {
    p.RefreshButtons();
    p.RefreshMirroredSpinners(map.GetTime());
    p.Preview().Refresh(false, false);
  });
}

void BrushRolloutLink::RefreshBrushPreviews(Kvo3Brush* brush, bool forget) {
  ForEachBrushRollout(brush, [forget](Kvo3BrushDlgProc& p, IParamMap2&) { p.Preview().Refresh(forget, false); });
}

// The tip preview lives in the detail's basic rollout. Nothing happens when that rollout or its
// preview is absent.
void BrushRolloutLink::RefreshTipPreview(Kvo3BrushDetail* detail, bool forget) {
  if (auto* basic = Open<Kvo3BrushDetailBasicDlgProc>(detail, D::kBasicBlock)) {
    if (basic->Preview()) basic->Preview()->Refresh(forget, false);
  }
}

void BrushRolloutLink::RefreshDetailRollups(Kvo3BrushDetail* detail, BlockID block, ParamID id) {
  // Widgets are updated at the host's current time, while mirrored spinners use each brush map's
  // own time.
  const TimeValue t = GetCOREInterfaceTime();
  switch (block) {
    case D::kBasicBlock:
      if (id == D::kStretch || id == D::kAngle) {
        // The brush rollouts mirror these two.
        for (int i = 0; i < detail->NumDependents(); ++i) {
          // Dependents that are not brushes cast to null, and ForEachBrushRollout does nothing for
          // a null brush.
          auto* brush = dynamic_cast<Kvo3Brush*>(detail->GetDependent(i));
          ForEachBrushRollout(brush,
                              [](Kvo3BrushDlgProc& p, IParamMap2& map) { p.RefreshMirroredSpinners(map.GetTime()); });
        }
      } else if (id == D::kType) {
        // A tip-type change alters the combo and the enabled groups of the basic rollout, and the
        // stroke rollout's type radios, which depend on the tip type.
        if (auto* basic = Open<Kvo3BrushDetailBasicDlgProc>(detail, D::kBasicBlock)) {
          basic->UpdateTypeCombo();
          basic->UpdateEnables(t);
        }
        if (auto* stroke = Open<Kvo3BrushDetailStrokeDlgProc>(detail, D::kStrokeBlock)) stroke->UpdateEnables(t);
      } else if (id == D::kMap) {
        if (auto* basic = Open<Kvo3BrushDetailBasicDlgProc>(detail, D::kBasicBlock)) basic->RefreshMapButton();
      }
      // Every basic-block change schedules the stroke preview, but only a map change forces a
      // repaint.
      RefreshStrokePreview(detail, id == D::kMap);
      break;
    case D::kStrokeBlock:
      if (auto* stroke = Open<Kvo3BrushDetailStrokeDlgProc>(detail, D::kStrokeBlock)) {
        if (id == D::kStrokeType) stroke->UpdateTypeRadios(t);
        if (id == D::kStrokeStyle) {
          stroke->UpdateStyleRadios(t);
          stroke->UpdateEnables(t);
        }
        if (id == D::kStrokeLoopDirection) stroke->UpdateLoopDirectionRadios(t);
      }
      RefreshStrokePreview(detail, false);
      break;
    case D::kNoiseBlock:
      if (auto* noise = Open<Kvo3BrushDetailNoiseDlgProc>(detail, D::kNoiseBlock)) {
        if (id == D::kNoiseEnable) noise->UpdateEnables(t);
        if (id == D::kNoiseMap) noise->RefreshMapButton();
      }
      RefreshStrokePreview(detail, false);
      break;
    case D::kDampSizeBlock:
    case D::kDampAlphaBlock:
      // id -1: the curve itself changed, which the preview's snapshot may not see.
      if (id >= 0) {
        if (auto* damp = Open<CurveCapDlgProc>(detail, block)) damp->Update(t);
      }
      RefreshStrokePreview(detail, id < 0);
      break;
    case D::kColorModBlock:
      // Colour-range changes refresh only their own rollout and leave the stroke preview as it is.
      if (auto* range = Open<ColorModDlgProc>(detail, block)) range->Update(t);
      break;
    default:
      break;
  }
}

IParamMap2* BrushRolloutLink::CreateBrushLinesetMap(Kvo3Brush* brush, IParamMap2* parent, ReferenceTarget* owner,
                                                    IPoint2 offset) {
  IParamBlock2* pb = brush ? brush->GetParamBlock(0) : nullptr;
  // No map is made without the brush's block or a parent map.
  if (!pb || !parent) return nullptr;
  auto* proc = new Kvo3BrushDlgProcForLineset(brush, owner, offset);
  IParamMap2* map = CreateChildRParamMap2(pb, nullptr, GetLibInstance(), parent, IDD_KVO3BRUSH_LINESET, "", proc,
                                          Kvo3Brush::kLinesetMapId);
  // The procedure is deleted here only when the map could not be created.
  if (!map) delete proc;
  return map;
}

// Gives null unless the map is run by a lineset brush procedure.
ReferenceTarget* BrushRolloutLink::GetBrushLinesetOwner(Kvo3Brush*, IParamMap2* map) {
  auto* proc = map ? dynamic_cast<Kvo3BrushDlgProcForLineset*>(map->GetUserDlgProc()) : nullptr;
  return proc ? proc->LinesetOwner() : nullptr;
}

void ConstructBrushRolloutStatics() {
  theBrushRolloutLink.Construct("brush rollout link");
}
