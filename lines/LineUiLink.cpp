/*
 * A do-nothing base link: every virtual answers as if no rollout were open, returning false, null
 * or an empty selection, and the static Get and Install route all callers to one installed link
 * kept in a constant-initialised global.
 */
#include "lines/LineUiLink.h"

#include "lines/InstalledLink.h"

namespace {
// constinit gives the global its value before any dynamic initialisation, so Get and Install work
// even from other static initialisers.
constinit InstalledLink<LineUiLink> gLink;
}  // namespace

LineUiLink::~LineUiLink() = default;

void LineUiLink::InvalidateParam(IParamBlock2*, ParamID) {}
bool LineUiLink::EffectRolloutOpen(Kvo3Line*) {
  return false;
}
ParamMap2UserDlgProc* LineUiLink::NewEffectDlgProc(Kvo3Line*) {
  return nullptr;
}
void LineUiLink::RefillLinesetList(Kvo3Line*) {}
// Falls back to a full refill, so a link that overrides only RefillLinesetList still follows every
// splice.
void LineUiLink::SpliceLinesetList(Kvo3Line* effect, int, int, int) {
  RefillLinesetList(effect);
}
BitArray LineUiLink::GetLinesetListSelection(Kvo3Line*) {
  return BitArray();
}
void LineUiLink::SetLinesetListSelection(Kvo3Line*, const BitArray&) {}
void LineUiLink::RefreshButtons(Kvo3Line*, TimeValue) {}
void LineUiLink::RefreshRandomControls(Kvo3Line*, TimeValue) {}
void LineUiLink::RefreshSizeType(Kvo3Line*) {}
void LineUiLink::RefreshObjectList(Kvo3Line*) {}
void LineUiLink::RefreshMaterialList(Kvo3Line*) {}
void LineUiLink::ShowLinesetRollups(Kvo3Line*, Kvo3Lineset*) {}
void LineUiLink::OpenLinesetRollups(Kvo3Lineset*, IRendParams*, IParamMap2**) {}
bool LineUiLink::LinesetRolloutOpen(Kvo3Lineset*) {
  return false;
}
void LineUiLink::ShowLinesetSide(Kvo3Lineset*, int) {}
void LineUiLink::RefreshLinesetRollup(Kvo3Lineset*, BlockID, TimeValue) {}
void LineUiLink::RebindLinesetRollups(Kvo3Lineset*, int) {}
void LineUiLink::UpdateBrushBlendCombo(Kvo3Brush*) {}
void LineUiLink::RefreshBrushButtons(Kvo3Brush*) {}
void LineUiLink::RefreshBrushPreviews(Kvo3Brush*, bool) {}
void LineUiLink::RefreshTipPreview(Kvo3BrushDetail*, bool) {}
void LineUiLink::RefreshDetailRollups(Kvo3BrushDetail*, BlockID, ParamID) {}
IParamMap2* LineUiLink::CreateBrushLinesetMap(Kvo3Brush*, IParamMap2*, ReferenceTarget*, IPoint2) {
  return nullptr;
}
ReferenceTarget* LineUiLink::GetBrushLinesetOwner(Kvo3Brush*, IParamMap2*) {
  return nullptr;
}

LineUiLink& LineUiLink::Get() {
  return gLink.Get();
}

void LineUiLink::Install(LineUiLink* link) {
  gLink.Install(link);
}
