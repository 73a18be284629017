#include "lineui/brush/BrushEditorMaps.h"

#include "core/LibInstance.h"
#include "core/Settings.h"
#include "host/sdk/IParamMap2.h"
#include "lines/BrushModelessDlgUser.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "resources/resource.h"

namespace {

// A map of the block in the entry's panel, titled with the string titleId.
void MakeMap(BrushRollupEntry& entry, IParamBlock2* block, int dlgTemplate, int titleId, ReferenceTarget* thing) {
  entry.title = LoadResText(static_cast<UINT>(titleId)).str();
  entry.map = block ? CreateChildParamMap2(block, entry.parent, GetLibInstance(), dlgTemplate, entry.title.c_str(),
                                           nullptr, 0)
                    : nullptr;
  if (entry.map) entry.map->SetThing(thing);
}

}  // namespace

void CreateBrushEditorMaps(Kvo3Brush* brush, BrushRollupEntry* entries, int count) {
  if (!brush || count < 1) return;
  MakeMap(entries[0], brush->GetParamBlock(0), IDD_KVO3BRUSH, IDS_KVO3BRUSH_CLASS_NAME, brush);
}

void CreateBrushDetailEditorMaps(Kvo3BrushDetail* detail, BrushRollupEntry* entries, int count) {
  if (!detail) return;
  for (int i = 0; i < count && i < Kvo3BrushDetail::kNumBlocks; ++i) {
    IParamBlock2* block = detail->GetParamBlock(i);
    ParamBlockDesc2* desc = block ? block->GetDesc() : nullptr;
    if (!desc) continue;
    MakeMap(entries[i], block, desc->dlgTemplate, desc->title, detail);
  }
}
