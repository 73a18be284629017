// The toon material's rollouts in the material editor.

#include "core/LibInstance.h"
#include "core/Settings.h"
#include "core/ui/VersionDlgProc.h"
#include "host/sdk/ClassDesc2.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/ParamDlg.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlDlgProc.h"
#include "material/Kvo3MtlGradDlgProc.h"
#include "material/Kvo3MtlUiLink.h"
#include "material/Kvo3Zone.h"
#include "material/Kvo3ZoneDlgProc.h"
#include "resources/resource.h"

namespace {

// The version panel adds nothing to the shared one.
class Kvo3MtlVersionDlgProc : public VersionDlgProc {};

}  // namespace

// A null dialog is returned before any user procedure is attached. The basic and gradient maps
// each get their procedure only when their block has a map.
ParamDlg* Kvo3Mtl::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
  IAutoMParamDlg* dlg = theKvo3MtlDesc->CreateParamDlgs(hwMtlEdit, imp, this);
  if (!dlg) return nullptr;
  if (IParamMap2* map = blocks[kBasicBlockRef] ? blocks[kBasicBlockRef]->GetMap(0) : nullptr)
    map->SetUserDlgProc(new Kvo3MtlDlgProc(this));
  if (IParamMap2* map = blocks[kGradBlockRef] ? blocks[kGradBlockRef]->GetMap(0) : nullptr)
    map->SetUserDlgProc(new Kvo3MtlGradDlgProc(this, imp));
  // The zone rollup is made only for an existing selected zone, and its ranges come from the zones
  // one below and one above it.
  if (Kvo3Zone* zone = GetZone(selectedZone)) {
    if (IParamMap2* zoneMap = CreateZoneRollup(zone, hwMtlEdit, imp, dlg))
      SetZoneRollupRanges(zoneMap, GetZone(selectedZone - 1), GetZone(selectedZone + 1));
  }
  // The material's dialog owns the version panel too, so that it closes and follows SetThing with the others.
  if (IAutoMParamDlg* version = CreateAutoMParamDlg(
          0, hwMtlEdit, imp, this, blocks[kVersionBlockRef], theKvo3MtlDesc.get(), GetLibInstance(), IDD_VERSION,
          LoadResText(IDS_VERSION_TITLE).data(), APPENDROLL_CLOSED, new Kvo3MtlVersionDlgProc, nullptr,
          ROLLUP_CAT_STANDARD))
    dlg->AddDlg(version);
  theKvo3MtlDesc->RestoreRolloutState();
  // Labels are set after the rollouts exist, since they are written into the basic map.
  UpdateMapButtonLabels();
  return dlg;
}

void Kvo3Mtl::UpdateMapButtonLabels() {
  IParamMap2* map = blocks[kBasicBlockRef] ? blocks[kBasicBlockRef]->GetMap(0) : nullptr;
  if (!map) return;
  for (const auto& [id, texmap] : {std::pair{kHiLevelMap, maps[kHiLevelMapRef - kHiMapRef]},
                                   std::pair{kHiGrossMap, maps[kHiGrossMapRef - kHiMapRef]}}) {
    // A button shows "M" and the map's full name as its tooltip while a map is assigned, and empty
    // texts otherwise. maps is indexed from kHiMapRef.
    map->SetText(id, texmap ? "M" : "");
    map->SetTooltip(id, TRUE, texmap ? texmap->GetFullName().data() : "");
  }
}

// The previous material's zone rollup is rebound to the new material's selected zone. Nothing
// happens when either material is missing or both are the same, and ranges are set only after the
// binding succeeds.
void Kvo3Mtl::HandOverZoneRollup(Kvo3Mtl* material, Kvo3Mtl* previous) {
  if (!material || !previous || previous == material) return;
  Kvo3Zone* zone = material->GetZone(material->selectedZone);
  IParamMap2* map = previous->zoneRollupMap;
  if (!zone || !map || !BindZoneRollup(zone, map)) return;
  SetZoneRollupRanges(map, material->GetZone(material->selectedZone - 1),
                      material->GetZone(material->selectedZone + 1));
}

// The argument is unused. The swatch of the open zone rollup opens its colour editor, and the
// swatch interface is released after use.
void Kvo3Mtl::EditZoneColor(int) {
  HWND rollup = zoneRollupMap ? zoneRollupMap->GetHWnd() : nullptr;
  HWND swatch = rollup ? GetDlgItem(rollup, IDC_ZONE_COLOR) : nullptr;
  IColorSwatch* cs = swatch ? GetIColorSwatch(swatch) : nullptr;
  if (!cs) return;
  cs->EditThis();
  ReleaseIColorSwatch(cs);
}
