#pragma once
// The rollouts a brush editor window shows: one modeless map per entry, made into the entry's empty panel at the
// host's current time, and the panel's title. The brush shows "Brush Settings" on its block "basic"; the brush
// detail its six blocks in block order, each with its block's dialog and title.
//
// This is the one place that decides which dialog procedure each rollout runs.
//
// User-interface thread only.

struct BrushRollupEntry;
class Kvo3Brush;
class Kvo3BrushDetail;

void CreateBrushEditorMaps(Kvo3Brush* brush, BrushRollupEntry* entries, int count);
void CreateBrushDetailEditorMaps(Kvo3BrushDetail* detail, BrushRollupEntry* entries, int count);
