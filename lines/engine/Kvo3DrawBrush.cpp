/*
 * Binds, empties and fills a draw brush: Init ties it to its line set's brush for one side and
 * edge kind, InitForPreview to none, both starting from Clear; segments are then appended, and
 * LiveBrush checks the stored handle before answering the brush.
 */
#include "lines/engine/Kvo3DrawBrush.h"

#include "lines/Kvo3Brush.h"
#include "lines/Kvo3Lineset.h"
#include "lines/engine/LinesetRecord.h"

// Answers the lowest masked kind bit from 1 to 10, 0 when none; kinds 2 and 5 set answer 2.
int LineSegment::LowestKind() const {
  const unsigned bits = kind & kSegmentKindMask;
  for (int k = 1; k <= 10; ++k) {
    if (bits & KindBit(k)) return k;
  }
  return 0;
}

Kvo3DrawBrush::~Kvo3DrawBrush() {
  // Not through the virtual slot: a derived preview has already cleared its own part.
  Kvo3DrawBrush::Clear();
}

bool Kvo3DrawBrush::Init(LinesetRecord* rec, int s, int kind, TimeValue t) {
  Clear();
  Kvo3Lineset* lineset = rec ? rec->LiveLineset() : nullptr;
  Kvo3Brush* b = lineset ? lineset->GetEdgeBrush(s, kind, t) : nullptr;
  // Clearing again on failure leaves no half-bound state behind.
  if (!b || !segments.Reset()) {
    Clear();
    return false;
  }
  record = rec;
  side = s;
  edgeKind = kind;
  brush = b;
  brushHandle_ = b->GetHandle();
  return true;
}

bool Kvo3DrawBrush::InitForPreview() {
  Clear();
  if (!segments.Reset()) {
    Clear();
    return false;
  }
  side = 0;
  edgeKind = 0;
  return true;
}

void Kvo3DrawBrush::Clear() {
  record = nullptr;
  brush = nullptr;
  brushHandle_ = 0;
  previewDetail = nullptr;
  segments.Clear();
  strokes.clear();
  strokes.shrink_to_fit();
  strokeCount = 0;
  nextSegment.clear();
  nextSegment.shrink_to_fit();
  // Only the first entry marks staleness, so the rest need no reset.
  weldCache[0] = kStaleWeldCache;
}

bool Kvo3DrawBrush::AppendSegment(const LineSegment& segment) {
  return segments.Append(segment);
}

Kvo3Brush* Kvo3DrawBrush::LiveBrush() const {
  // Handles are never reused: a live object under the handle is the brush.
  return brush && Animatable::GetAnimByHandle(brushHandle_) ? brush : nullptr;
}
