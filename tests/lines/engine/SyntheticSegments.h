#pragma once
// Synthetic segments shaped like the edges an extraction of a lumpy object leaves in a draw brush: many wobbly
// contours (closed rings and open arcs) of short segments, rings broken by small gaps where a run went hidden,
// segments of one edge split into continued runs, edges pointing either way, two objects, and the segments in a
// banded screen order as a walk over a mesh gives them. Deterministic for a seed; `shuffle` puts the same runs in
// a random order instead (continued runs stay together).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lines/engine/Kvo3DrawBrush.h"

namespace synthetic {

struct Options {
  int width = 640;
  int height = 480;
  int segments = 50000;  // about this many
  std::uint32_t seed = 1;
  bool shuffle = false;
};

class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  float Uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() & 0xFFFF) / 65535.0f; }
  bool Chance(float p) { return Uniform(0.0f, 1.0f) < p; }

 private:
  std::uint32_t state_;
};

// Runs of segments (one or more continued segments of one edge).
inline std::vector<std::vector<LineSegment>> MakeRuns(const Options& o) {
  Random rnd(o.seed);
  std::vector<std::vector<LineSegment>> runs;
  int made = 0;
  while (made < o.segments) {
    const float cx = rnd.Uniform(0.0f, static_cast<float>(o.width));
    const float cy = rnd.Uniform(0.0f, static_cast<float>(o.height));
    const float radius = rnd.Uniform(3.0f, 40.0f);
    const float wobble = rnd.Uniform(0.0f, 0.3f), phase = rnd.Uniform(0.0f, 6.2831853f);
    const int lobes = 2 + static_cast<int>(rnd.Next() % 5);
    const bool closed = rnd.Chance(0.5f);
    const float sweep = closed ? 6.2831853f : rnd.Uniform(1.0f, 5.0f);
    const int steps = std::max(4, static_cast<int>(sweep * radius / 3.0f));
    const std::int32_t instance = rnd.Chance(0.8f) ? 0 : 1;
    const float depth = rnd.Uniform(-200.0f, -50.0f);
    auto at = [&](int k) {
      const float a = phase + sweep * static_cast<float>(k) / static_cast<float>(steps);
      const float r = radius * (1.0f + wobble * std::sin(static_cast<float>(lobes) * a));
      return Point2(cx + r * std::cos(a), cy + r * std::sin(a));
    };
    for (int k = 0; k < steps; ++k) {
      Point2 a = at(k), b = at(k + 1);
      if (k + 1 == steps && closed) b = at(0);
      // A run that went hidden leaves a small gap.
      if (rnd.Chance(0.05f)) a = a + (b - a) * rnd.Uniform(0.1f, 0.5f);
      if (rnd.Chance(0.5f)) std::swap(a, b);
      const float depthA = depth + 0.001f * a.x, depthB = depth + 0.001f * b.x;
      const int parts = rnd.Chance(0.1f) ? 2 + static_cast<int>(rnd.Next() % 2) : 1;
      std::vector<LineSegment> run;
      for (int p = 0; p < parts; ++p) {
        const float t0 = static_cast<float>(p) / static_cast<float>(parts);
        const float t1 = static_cast<float>(p + 1) / static_cast<float>(parts);
        LineSegment s;
        s.kind = KindBit(rnd.Chance(0.7f) ? 1 : 2);
        s.start = a + (b - a) * t0;
        s.end = a + (b - a) * t1;
        s.startDepth = depthA + (depthB - depthA) * t0;
        s.endDepth = depthA + (depthB - depthA) * t1;
        s.instance = s.otherInstance = instance;
        if (p > 0) s.kind |= kContinuesPrevious;
        if (p + 1 < parts) s.kind |= kContinuedByNext;
        run.push_back(s);
      }
      runs.push_back(run);
      made += parts;
    }
  }
  return runs;
}

// Fills db (already prepared with Init or InitForPreview) with the runs in extraction-like or shuffled order.
inline void Fill(Kvo3DrawBrush& db, const Options& o) {
  std::vector<std::vector<LineSegment>> runs = MakeRuns(o);
  std::vector<std::uint32_t> order(runs.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  if (o.shuffle) {
    Random rnd(o.seed ^ 0x9E3779B9u);
    for (std::size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[rnd.Next() % k]);
  } else {
    // Bands of 8 rows, left to right in each.
    auto key = [&](std::uint32_t k) {
      const Point2 p = runs[k].front().start;
      return std::make_pair(static_cast<int>(p.y / 8.0f), p.x);
    };
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t l, std::uint32_t r) { return key(l) < key(r); });
  }
  for (std::uint32_t k : order)
    for (const LineSegment& s : runs[k]) db.AppendSegment(s);
}

}  // namespace synthetic
