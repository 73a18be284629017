#pragma once
// Draw-brush contents whose stroke ends coincide by the thousand, as meshes with stacked duplicate faces or many
// faces crossing on one axis leave them: `Stacked` repeats one triangle's outline `copies` times, `Axis` lays
// `count` intersection segments of distinct object pairs on one line, `Star` ends `count` spokes at one hub.

#include <cmath>
#include <cstdint>

#include "lines/engine/Kvo3DrawBrush.h"

namespace coincident {

inline LineSegment Segment(Point2 a, Point2 b, std::int32_t instance, std::int32_t otherInstance, float depth) {
  LineSegment s;
  s.kind = KindBit(1);
  s.start = a;
  s.end = b;
  s.startDepth = s.endDepth = depth;
  s.instance = instance;
  s.otherInstance = otherInstance;
  return s;
}

inline void Stacked(Kvo3DrawBrush& db, int copies) {
  const Point2 v[3] = {Point2(40.0f, 30.0f), Point2(120.0f, 35.0f), Point2(70.0f, 100.0f)};
  for (int k = 0; k < copies; ++k)
    for (int e = 0; e < 3; ++e) db.AppendSegment(Segment(v[e], v[(e + 1) % 3], 0, 0, -100.0f));
}

inline void Axis(Kvo3DrawBrush& db, int count) {
  for (int k = 0; k < count; ++k)
    db.AppendSegment(Segment(Point2(20.0f, 60.0f), Point2(140.0f, 60.0f), k % 300, (k / 300) % 300, -100.0f));
}

inline void Star(Kvo3DrawBrush& db, int count) {
  const Point2 hub(80.0f, 60.0f);
  for (int k = 0; k < count; ++k) {
    // A few directions, each many times, pointing in and out.
    const float a = 0.7853982f * static_cast<float>(k % 8);
    const Point2 rim(hub.x + 30.0f * std::cos(a), hub.y + 30.0f * std::sin(a));
    db.AppendSegment(k % 2 ? Segment(hub, rim, 0, 0, -100.0f) : Segment(rim, hub, 0, 0, -100.0f));
  }
}

}  // namespace coincident
