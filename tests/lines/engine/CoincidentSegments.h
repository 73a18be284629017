#pragma once
// Draw-brush contents whose stroke ends coincide by the thousand, as meshes with stacked duplicate faces or many
// faces crossing on one axis leave them: `Stacked` repeats one triangle's outline `copies` times, `Axis` lays
// `count` intersection segments of distinct object pairs on one line, `Star` ends `count` spokes at one hub,
// `NearAxis` lays segments along one axis whose ends differ by rounding, `Hub` ends `count` spokes of distinct
// directions at one hub, each end there apart from the others by rounding, `Parallel` lays `count` short segments
// side by side in nearly one direction, their ends within the weld gap of one another; `Joint` runs spokes of
// thousands of directions into one point, each with a short piece on its line just before that point.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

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

// v moved by steps floats up.
inline float Nudged(float v, int steps) {
  for (int s = 0; s < steps; ++s) v = std::nextafter(v, INFINITY);
  return v;
}

// `count` segments along one axis, as a fan of faces crossing on it leaves its intersection lines: the axis is cut
// at `cuts` points, and each segment spans two neighbouring ones, either way round, of distinct object pairs; its
// ends and depths are moved by a few floats in one of `variants` ways, so that about every end is near every end at
// its point and few pieces are alike bit for bit.
inline void NearAxis(Kvo3DrawBrush& db, int count, int cuts = 6, int variants = 25) {
  const float x0 = 20.0f, x1 = 140.0f;
  for (int k = 0; k < count; ++k) {
    const int span = k % (cuts - 1), variant = (k / (cuts - 1)) % variants;
    const float step = (x1 - x0) / static_cast<float>(cuts - 1);
    const Point2 a(Nudged(x0 + step * static_cast<float>(span), variant % 5), Nudged(60.0f, variant % 3));
    const Point2 b(Nudged(x0 + step * static_cast<float>(span + 1), variant / 5), Nudged(60.0f, variant % 2));
    const bool reversed = (k / ((cuts - 1) * variants)) % 2 != 0;
    LineSegment s = Segment(reversed ? b : a, reversed ? a : b, k % 40, (k / 40) % 40, -100.0f);
    s.startDepth = Nudged(-100.0f, variant % 4);
    s.endDepth = Nudged(-100.0f, variant % 3);
    db.AppendSegment(s);
  }
}

// `count` spokes through one hub in as many directions (turning by a golden angle), pointing in and out: each spoke's
// hub end is a point 20 to 26 pixels out plus as much back along its direction, which rounds it a little apart from
// the hub and from every other, so that no two pieces are alike and every hub end is near every other. The spokes
// grow with their number, so that their rim ends stay as far apart.
inline void Hub(Kvo3DrawBrush& db, int count) {
  const Point2 hub(80.0f, 60.0f);
  const float length = 20.0f + 0.025f * static_cast<float>(count);
  for (int k = 0; k < count; ++k) {
    const float a = 2.3999632f * static_cast<float>(k);
    const Point2 d(std::cos(a), std::sin(a));
    const float r = 20.0f + static_cast<float>(k % 7);
    const Point2 out(hub.x + r * d.x, hub.y + r * d.y);
    const Point2 end(out.x - r * d.x, out.y - r * d.y);
    const Point2 rim(hub.x + (length + r) * d.x, hub.y + (length + r) * d.y);
    db.AppendSegment(k % 2 ? Segment(end, rim, 0, 0, -100.0f) : Segment(rim, end, 0, 0, -100.0f));
  }
}

// `count` segments side by side in a band 1.5 pixels high, as hatching of short parallel strokes leaves them: each
// about 10 pixels long, nearly level (turned by up to a fifth of a degree), pointing either way, so that every end
// is within the weld gap of every end on its side of the band and no two pieces are alike. Their ends lie along a
// slanted edge, half a pixel across the band (as where an outline clips the hatching), or with `scattered`, each
// staggered by up to half a pixel at random.
inline void Parallel(Kvo3DrawBrush& db, int count, bool scattered = false) {
  for (int k = 0; k < count; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(count);
    const float y = 60.0f + 1.5f * t;
    const float turn = 0.0035f * std::sin(7.0f * static_cast<float>(k));
    const float stagger0 = scattered ? 0.5f * std::fmod(0.618034f * static_cast<float>(k), 1.0f) : 0.5f * t;
    const float stagger1 = scattered ? 0.5f * std::fmod(0.414214f * static_cast<float>(k), 1.0f) : 0.3f * t;
    const Point2 a(20.0f + stagger0, y), b(30.0f + stagger1, y + 10.0f * turn);
    db.AppendSegment(k % 2 ? Segment(b, a, 0, 0, -100.0f) : Segment(a, b, 0, 0, -100.0f));
  }
}

// `count` segments into one joint, as the edges of a fan of faces through one axis, seen from aside, leave them at
// its apex: spokes about 300 pixels long ending exactly at the joint, from the two corners of each face of the fan
// (projected, so that their directions crowd towards the two sides of the range, thousands within a thousandth of a
// radian), and on the spokes nearest those sides short pieces of two thirds of a pixel, before the joint or beyond
// it, ending there too: one in 24 of the segments. A short piece's far end is offered the same score, to the last
// bit, by the many spokes whose directions round alike in the scoring.
inline void Joint(Kvo3DrawBrush& db, int count) {
  const Point2 joint(320.0f, 87.2f);
  const int shorts = count / 24, spokes = count - shorts;
  std::vector<std::pair<float, Point2>> ways;  // (angle, direction away from the joint)
  for (int k = 0; k < spokes; ++k) {
    const float turn = 3.1415927f * static_cast<float>(k / 2) / static_cast<float>((spokes + 1) / 2);
    const float side = k % 2 ? -1.0f : 1.0f;
    // The corner (40c, 40s, -30) of the face from the apex (0, 0, 40), seen along (-0.15, 1, -0.2).
    const float cx = side * 40.0f * std::cos(turn), cy = side * 40.0f * std::sin(turn), cz = -70.0f;
    Point2 d(cx + 0.15f * cy, -(cz + 0.2f * cy));
    const float norm = std::sqrt(d.x * d.x + d.y * d.y);
    d = Point2(d.x / norm, d.y / norm);
    ways.emplace_back(std::atan2(d.y, d.x), d);
    const float length = 300.0f + 0.2f * std::fabs(cx);
    db.AppendSegment(Segment(Point2(joint.x + length * d.x, joint.y + length * d.y), joint, 0, 0, -100.0f));
  }
  std::sort(ways.begin(), ways.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
  for (int k = 0; k < shorts && !ways.empty(); ++k) {
    // The spokes at either side in turn, outermost first.
    const std::size_t at = k % 2 ? ways.size() - 1 - static_cast<std::size_t>(k / 2) % ways.size()
                                 : static_cast<std::size_t>(k / 2) % ways.size();
    const Point2 d = ways[at].second;
    const float reach = (k / 2) % 2 ? 0.6666f : -0.6666f;
    db.AppendSegment(Segment(Point2(joint.x + reach * d.x, joint.y + reach * d.y), joint, 0, 0, -100.0f));
  }
}

}  // namespace coincident
