#include "lines/engine/SegmentPicture.h"

#include <algorithm>
#include <cmath>

#include "host/sdk/Bitmap.h"
#include "lines/engine/LineRenderer.h"

namespace {

// How much of the frame shows behind the lines.
constexpr float kFrameShare = 0.3f;
// How much of a hidden segment's colour is left (the rest is white).
constexpr float kHiddenShare = 0.35f;

void Plot(Bitmap& bm, float x, float y, const Color& c) {
  const int px = static_cast<int>(std::floor(x));
  const int py = static_cast<int>(std::floor(y));
  if (px < 0 || py < 0 || px >= bm.Width() || py >= bm.Height()) return;
  bm.PutColor(px, py, AColor(c.r, c.g, c.b, 1.0f));
}

// One pixel per step along the longer axis, from start to end.
void DrawLine(Bitmap& bm, const Point2& a, const Point2& b, const Color& c) {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
  const Point2 d = b - a;
  const float span = std::max(std::fabs(d.x), std::fabs(d.y));
  // Segments are clipped to the image plus a margin by extraction; the bound only keeps a bad one from looping long.
  const int steps = std::min(static_cast<int>(std::ceil(span)), 1 << 16);
  for (int i = 0; i <= steps; ++i) {
    const float t = steps == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(steps);
    Plot(bm, a.x + d.x * t, a.y + d.y * t, c);
  }
}

}  // namespace

Color SegmentPictureColor(int kind, int side) {
  static const Color kColors[] = {
      Color(0.5f, 0.5f, 0.5f),    // none
      Color(0.0f, 0.0f, 0.0f),    // outline
      Color(0.1f, 0.3f, 1.0f),    // object
      Color(0.85f, 0.0f, 0.8f),   // intersection
      Color(0.0f, 0.6f, 0.1f),    // smoothing
      Color(1.0f, 0.5f, 0.0f),    // material ID
      Color(0.9f, 0.05f, 0.05f),  // normal angle
  };
  const Color c = kColors[kind >= 1 && kind <= 6 ? kind : 0];
  if (side != 1) return c;
  return Color(1.0f - kHiddenShare * (1.0f - c.r), 1.0f - kHiddenShare * (1.0f - c.g),
               1.0f - kHiddenShare * (1.0f - c.b));
}

void DrawSegmentPicture(LineRenderer& renderer, Bitmap& bm) {
  for (int y = 0; y < bm.Height(); ++y) {
    for (int x = 0; x < bm.Width(); ++x) {
      const AColor c = bm.GetColor(x, y);  // premultiplied: over white it is c + (1 - a)
      auto faded = [&](float v) { return 1.0f - kFrameShare * (1.0f - std::clamp(v + (1.0f - c.a), 0.0f, 1.0f)); };
      bm.PutColor(x, y, AColor(faded(c.r), faded(c.g), faded(c.b), 1.0f));
    }
  }
  for (int side = 1; side >= 0; --side) {
    for (int r = 0; r < renderer.NumRecords(); ++r) {
      LinesetRecord* record = renderer.GetRecord(r);
      for (int k = 0; record && k < record->drawBrushCount; ++k) {
        Kvo3DrawBrush& db = record->drawBrushes[static_cast<std::size_t>(k)];
        if (db.side != side) continue;
        for (std::uint32_t i = 0; i < db.NumSegments(); ++i) {
          const LineSegment* s = db.GetSegment(i);
          DrawLine(bm, s->start, s->end, SegmentPictureColor(s->LowestKind(), side));
        }
      }
    }
  }
}
