#pragma once
// LinesetRecord: what extraction and drawing read of one line-set entry of a line effect for one frame, so that the
// passes look up the draw brush of (side, edge kind) in one step per edge and never read a parameter block per
// edge: one draw brush per distinct brush of each side (visible side first), the kind-to-draw-brush tables of both
// sides, and the side's normal-angle settings at the frame time.
//
// Edge kinds 0..10 as in LineSegment: 1 outline, 2 object, 3 intersection, 4 smoothing, 5 material ID, 6 normal
// angle; 0 and 7..10 never have a brush. Side 0 is the visible side, 1 the hidden one.
//
// The record names its line set without keeping it alive: LiveLineset answers it only while it exists. A record
// lives from its line renderer's extraction until the renderer clears; its draw brushes own their segments and
// strokes.

#include <cstdint>
#include <memory>

#include "host/sdk/Animatable.h"
#include "host/sdk/Interval.h"
#include "lines/engine/Kvo3DrawBrush.h"

class Kvo3Lineset;
class LineRenderer;

struct LinesetRecord {
  static constexpr int kKindCount = 11;

  LinesetRecord() = default;
  LinesetRecord(const LinesetRecord&) = delete;
  LinesetRecord& operator=(const LinesetRecord&) = delete;

  // Builds the record of line-set entry `index` of renderer's current effect at t. 0, with the record cleared,
  // when the renderer has no effect, the entry is empty, the draw brushes cannot be allocated or one of them
  // cannot be bound; 1 otherwise. A line set whose "enable" is off at t builds with no draw brushes.
  int Build(LineRenderer* owner, int index, TimeValue t);
  // No renderer or line set, no draw brushes, both kind tables empty.
  void Clear();

  // The line set, or null once it has been destroyed (or when there is none).
  Kvo3Lineset* LiveLineset() const;
  // The draw brush of (side, kind); null outside 0..1 x 0..10 or where the side has no brush for the kind.
  Kvo3DrawBrush* BrushFor(int side, int kind) const {
    if (kind < 0 || kind >= kKindCount) return nullptr;
    return side == 0 ? visibleBrushes[kind] : side == 1 ? hiddenBrushes[kind] : nullptr;
  }

  LineRenderer* renderer = nullptr;
  Kvo3Lineset* lineset = nullptr;  // read through LiveLineset
  std::unique_ptr<Kvo3DrawBrush[]> drawBrushes;
  std::int32_t drawBrushCount = 0;
  Kvo3DrawBrush* visibleBrushes[kKindCount] = {};
  Kvo3DrawBrush* hiddenBrushes[kKindCount] = {};
  std::int32_t normalWire[2] = {0, 0};        // per side, "edgeNormalWire"
  float cosNormalMax[2] = {0.0f, 0.0f};       // per side, cosine of "edgeNormalMax"
  float cosNormalMin[2] = {0.0f, 0.0f};       // per side, cosine of "edgeNormalMin"

 private:
  AnimHandle linesetHandle_ = 0;
};
