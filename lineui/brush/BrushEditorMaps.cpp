/*
 * Builds the parameter-map rollouts of a brush editor window. For a brush it makes one map of its
 * first parameter block. For a brush detail it makes one map per block, up to both the entry count
 * and kNumBlocks, each with the dialog template and title from the block's descriptor. MakeMap
 * takes charge of the procedure it is given: a made map runs it, and otherwise MakeMap deletes it,
 * so callers never free it.
 */
#include "lineui/brush/BrushEditorMaps.h"

#include "core/LibInstance.h"
#include "core/Settings.h"
#include "host/sdk/IParamMap2.h"
#include "lines/BrushModelessDlgUser.h"
#include "lines/Kvo3Brush.h"
#include "lines/Kvo3BrushDetail.h"
#include "lineui/brush/Kvo3BrushDetailDlgProcs.h"
#include "lineui/brush/Kvo3BrushDlgProc.h"
#include "resources/resource.h"

namespace {

// A map of the block in the entry's panel, titled with the string titleId, run by proc (which a map that cannot be
// made leaves to its caller).
void MakeMap(BrushRollupEntry& entry, IParamBlock2* block, int dlgTemplate, int titleId, ReferenceTarget* thing,
             ParamMap2UserDlgProc* proc) {
  entry.title = LoadResText(static_cast<UINT>(titleId)).str();
  entry.map =
      block ? CreateChildParamMap2(block, entry.parent, GetLibInstance(), dlgTemplate, entry.title.c_str(), proc, 0)
            : nullptr;
  if (entry.map) {
    entry.map->SetThing(thing);
  } else if (proc) {
    proc->DeleteThis();
  }
}

}  // namespace

void CreateBrushEditorMaps(Kvo3Brush* brush, BrushRollupEntry* entries, int count) {
  // At least one entry is needed; only entries[0] is filled.
  if (!brush || count < 1) return;
  MakeMap(entries[0], brush->GetParamBlock(0), IDD_KVO3BRUSH, IDS_KVO3BRUSH_CLASS_NAME, brush,
          new Kvo3BrushDlgProc(brush));
}

void CreateBrushDetailEditorMaps(Kvo3BrushDetail* detail, BrushRollupEntry* entries, int count) {
  if (!detail) return;
  // Block i goes into entry i, so a short entry array simply stops the loop early.
  for (int i = 0; i < count && i < Kvo3BrushDetail::kNumBlocks; ++i) {
    IParamBlock2* block = detail->GetParamBlock(i);
    ParamBlockDesc2* desc = block ? block->GetDesc() : nullptr;
    // A block without a descriptor leaves its entry untouched: no map and no title.
    if (!desc) continue;
    MakeMap(entries[i], block, desc->dlgTemplate, desc->title, detail,
            NewBrushDetailDlgProc(detail, static_cast<BlockID>(i)));
  }
}
