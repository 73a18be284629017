/*
 * Fills one record for a frame, in a fixed order. Build clears the record, resolves the line set
 * through the renderer's effect, and collects each side's distinct edge brushes. It then allocates
 * one draw brush per distinct brush and points that side's kind table at it. Every failure goes
 * through Clear, so the kind tables never point into a freed array.
 */
#include "lines/engine/LinesetRecord.h"

#include <new>

#include "lines/Kvo3Line.h"
#include "lines/Kvo3Lineset.h"
#include "lines/engine/LineRenderer.h"

int LinesetRecord::Build(LineRenderer* owner, int index, TimeValue t) {
  // Clearing first means an early return of 0 leaves no data from an earlier build.
  Clear();
  Kvo3Line* effect = owner ? owner->GetEffect() : nullptr;
  Kvo3Lineset* set = effect ? effect->GetLineset(index) : nullptr;
  if (!set) return 0;
  renderer = owner;
  lineset = set;
  linesetHandle_ = set->GetHandle();
  // A disabled set still returns 1, with its renderer, line set and handle stored.
  if (!set->IsEnabled(t)) return 1;

  // The distinct brushes of each side, in kind order; a brush used on both sides is one entry per side.
  Kvo3Brush* kindBrush[2][kKindCount] = {};
  Kvo3Brush* distinct[2][kKindCount] = {};
  int distinctCount[2] = {0, 0};
  for (int side = 0; side < 2; ++side) {
    for (int kind = 0; kind < kKindCount; ++kind) {
      Kvo3Brush* b = set->GetEdgeBrush(side, kind, t);
      kindBrush[side][kind] = b;
      if (!b) continue;
      bool seen = false;
      // Example: if kinds 1 and 4 use brush B on side 0, B is listed once, and both kind slots
      // later share one draw brush.
      for (int k = 0; k < distinctCount[side]; ++k) seen = seen || distinct[side][k] == b;
      if (!seen) distinct[side][distinctCount[side]++] = b;
    }
  }
  const int total = distinctCount[0] + distinctCount[1];
  if (total == 0) return 1;

  drawBrushes.reset(new (std::nothrow) Kvo3DrawBrush[static_cast<std::size_t>(total)]);
  if (!drawBrushes) {
    Clear();
    return 0;
  }
  drawBrushCount = total;

  int next = 0;
  for (int side = 0; side < 2; ++side) {
    Kvo3DrawBrush** table = side == 0 ? visibleBrushes : hiddenBrushes;
    // `next` runs across both sides. With 2 visible and 1 hidden brushes, slots 0 and 1 are
    // visible and slot 2 is hidden.
    for (int k = 0; k < distinctCount[side]; ++k, ++next) {
      Kvo3DrawBrush& db = drawBrushes[next];
      int firstKind = -1;
      for (int kind = 0; kind < kKindCount; ++kind) {
        if (kindBrush[side][kind] != distinct[side][k]) continue;
        table[kind] = &db;
        if (firstKind < 0) firstKind = kind;
      }
      // Init gets the lowest kind that uses the brush.
      if (!db.Init(this, side, firstKind, t)) {
        Clear();
        return 0;
      }
    }
  }

  for (int side = 0; side < 2; ++side) {
    normalWire[side] = set->GetNormalWire(t, side) ? 1 : 0;
    cosNormalMax[side] = set->GetNormalMaxCos(t, side);
    cosNormalMin[side] = set->GetNormalMinCos(t, side);
  }
  return 1;
}

void LinesetRecord::Clear() {
  renderer = nullptr;
  lineset = nullptr;
  linesetHandle_ = 0;
  drawBrushes.reset();
  drawBrushCount = 0;
  for (int k = 0; k < kKindCount; ++k) {
    visibleBrushes[k] = nullptr;
    hiddenBrushes[k] = nullptr;
  }
  for (int side = 0; side < 2; ++side) {
    normalWire[side] = 0;
    cosNormalMax[side] = 0.0f;
    cosNormalMin[side] = 0.0f;
  }
}

Kvo3Lineset* LinesetRecord::LiveLineset() const {
  // Handles are never reused: a live object under the handle is the line set.
  return lineset && Animatable::GetAnimByHandle(linesetHandle_) ? lineset : nullptr;
}
