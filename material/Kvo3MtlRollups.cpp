// The toon material's rollouts in the material editor.

#include "host/sdk/ClassDesc2.h"
#include "host/sdk/CustCtrl.h"
#include "host/sdk/IParamMap2.h"
#include "host/sdk/ParamDlg.h"
#include "material/Kvo3Mtl.h"
#include "material/Kvo3MtlGradDlgProc.h"
#include "material/Kvo3Zone.h"
#include "material/Kvo3ZoneDlgProc.h"
#include "resources/resource.h"

ParamDlg* Kvo3Mtl::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
  IAutoMParamDlg* dlg = theKvo3MtlDesc->CreateParamDlgs(hwMtlEdit, imp, this);
  if (!dlg) return nullptr;
  if (IParamMap2* map = blocks[kGradBlockRef] ? blocks[kGradBlockRef]->GetMap(0) : nullptr)
    map->SetUserDlgProc(new Kvo3MtlGradDlgProc(this, imp));
  if (Kvo3Zone* zone = GetZone(selectedZone)) {
    if (IParamMap2* zoneMap = CreateZoneRollup(zone, hwMtlEdit, imp, dlg))
      SetZoneRollupRanges(zoneMap, GetZone(selectedZone - 1), GetZone(selectedZone + 1));
  }
  theKvo3MtlDesc->RestoreRolloutState();
  return dlg;
}

void Kvo3Mtl::EditZoneColor(int) {
  HWND rollup = zoneRollupMap ? zoneRollupMap->GetHWnd() : nullptr;
  HWND swatch = rollup ? GetDlgItem(rollup, IDC_ZONE_COLOR) : nullptr;
  IColorSwatch* cs = swatch ? GetIColorSwatch(swatch) : nullptr;
  if (!cs) return;
  cs->EditThis();
  ReleaseIColorSwatch(cs);
}
