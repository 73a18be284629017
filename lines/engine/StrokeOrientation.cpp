#include "lines/engine/StrokeOrientation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "host/sdk/Effect.h"
#include "lines/engine/Kvo3DrawBrush.h"
#include "lines/engine/StrokeWelder.h"

namespace {

// Strokes oriented between two looks at the abort callback.
constexpr std::size_t kStrokesPerAbortCheck = 4096;

// A step of a stroke as nextSegment and `first` hold it: the segment, bit 31 when it is walked from end to start.
bool Backwards(std::uint32_t step) {
  return (step & kStrokeEndBit) != 0;
}
std::uint32_t Segment(std::uint32_t step) {
  return step & kStrokeIndexMask;
}

class Orienter {
 public:
  Orienter(Kvo3DrawBrush& brush, const float* settings)
      : brush_(brush),
        along_(settings[kWeldDirectionCos], settings[kWeldDirectionSin]),
        counterClockwise_(settings[kWeldLoopDirection] != 0.0f) {}

  void Orient(WeldedStroke& stroke) {
    Collect(stroke);
    if (steps_.empty()) return;
    if (stroke.closed)
      OrientClosed(stroke);
    else
      OrientOpen(stroke);
  }

 private:
  Point2 From(std::uint32_t step) const {
    const LineSegment& s = *brush_.GetSegment(Segment(step));
    return Backwards(step) ? s.end : s.start;
  }
  Point2 To(std::uint32_t step) const {
    const LineSegment& s = *brush_.GetSegment(Segment(step));
    return Backwards(step) ? s.start : s.end;
  }
  // Whether step k + 1 continues step k without a seam (the same edge, walked the same way).
  bool Continues(std::size_t k) const {
    const std::uint32_t a = steps_[k], b = steps_[k + 1];
    if (Backwards(a) != Backwards(b)) return false;
    const std::uint16_t kind = brush_.GetSegment(Segment(a))->kind;
    if (Backwards(a)) return (kind & kContinuesPrevious) && Segment(b) + 1 == Segment(a);
    return (kind & kContinuedByNext) && Segment(a) + 1 == Segment(b);
  }
  // The steps [begin, end] of the part that starts at begin.
  std::size_t PartEnd(std::size_t begin) const {
    std::size_t end = begin;
    while (end + 1 < steps_.size() && Continues(end)) ++end;
    return end;
  }

  void Collect(const WeldedStroke& stroke) {
    steps_.clear();
    const std::size_t count = static_cast<std::size_t>(std::max(stroke.segmentCount, 0));
    const std::uint32_t segments = brush_.NumSegments();
    std::uint32_t step = stroke.first & (kStrokeIndexMask | kStrokeEndBit);
    while (steps_.size() < count && Segment(step) < segments) {
      steps_.push_back(step);
      step = brush_.nextSegment[Segment(step)];
      if (step == kNoNextSegment) break;
    }
  }

  void OrientOpen(WeldedStroke& stroke) {
    double sum = 0.0;
    for (std::size_t b = 0; b < steps_.size();) {
      const std::size_t e = PartEnd(b);
      const Point2 d = To(steps_[e]) - From(steps_[b]);
      sum += static_cast<double>(d.x) * along_.x + static_cast<double>(d.y) * along_.y;
      b = e + 1;
    }
    if (sum < 0.0) Reverse();
    Store(stroke);
  }

  // Puts a ring back as it was assembled: its lowest segment walked from end to start, as the last step. A ring
  // that an earlier weld turned and started elsewhere is thus oriented exactly as a fresh weld would orient it, so
  // its start does not wander when only the loop or stroke direction changes between welds.
  void AsAssembled() {
    std::size_t lowest = 0;
    for (std::size_t k = 1; k < steps_.size(); ++k)
      if (Segment(steps_[k]) < Segment(steps_[lowest])) lowest = k;
    if (!Backwards(steps_[lowest])) {
      Reverse();
      lowest = steps_.size() - 1 - lowest;
    }
    std::rotate(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(lowest + 1), steps_.end());
  }

  void OrientClosed(WeldedStroke& stroke) {
    AsAssembled();
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (const std::uint32_t step : steps_) {
      for (const Point2 p : {From(step), To(step)}) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
      }
    }
    Point2 d((maxX - minX) * along_.x, (maxY - minY) * along_.y);
    const float dl = std::sqrt(d.x * d.x + d.y * d.y);
    if (dl > 0.0f) d = d / dl;
    const Point2 c((minX + maxX) * 0.5f, (minY + maxY) * 0.5f);

    double winding = 0.0;
    std::size_t crossedBegin = 0, nearestBegin = 0;
    float crossedAt = FLT_MAX, nearestAt = FLT_MAX;
    bool crossed = false;
    for (std::size_t b = 0; b < steps_.size();) {
      const std::size_t e = PartEnd(b);
      const Point2 s = From(steps_[b]) - c, t = To(steps_[e]) - c;
      winding += static_cast<double>(s.x) * t.y - static_cast<double>(s.y) * t.x;
      // Where the line through c along d meets the part's chord.
      const Point2 chord = t - s;
      const float denom = chord.x * d.y - chord.y * d.x;
      if (denom != 0.0f) {
        const float u = (-s.x * d.y + s.y * d.x) / denom;
        if (u >= 0.0f && u <= 1.0f) {
          const Point2 x = s + chord * u;
          const float at = x.x * d.x + x.y * d.y;
          if (at < crossedAt) {
            crossedAt = at;
            crossedBegin = b;
            crossed = true;
          }
        }
      }
      const Point2 mid = (s + t) * 0.5f;
      const float at = mid.x * d.x + mid.y * d.y;
      if (at < nearestAt) {
        nearestAt = at;
        nearestBegin = b;
      }
      b = e + 1;
    }
    // The ring starts where the kept part starts, and keeps that point whichever way it turns: the seam (where
    // size and alpha reduction thin the line and the dash pattern begins) stays put when only the turning changes.
    std::rotate(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(crossed ? crossedBegin : nearestBegin),
                steps_.end());
    // Screen y points down: a positive winding sum runs clockwise on screen.
    if ((winding >= 0.0 && counterClockwise_) || (winding < 0.0 && !counterClockwise_)) Reverse();
    Store(stroke);
  }

  void Reverse() {
    std::reverse(steps_.begin(), steps_.end());
    for (std::uint32_t& step : steps_) step ^= kStrokeEndBit;
  }

  void Store(WeldedStroke& stroke) {
    for (std::size_t k = 0; k + 1 < steps_.size(); ++k) brush_.nextSegment[Segment(steps_[k])] = steps_[k + 1];
    brush_.nextSegment[Segment(steps_.back())] = kNoNextSegment;
    stroke.first = WeldedStroke::MakeFirst(Segment(steps_.front()), Backwards(steps_.front()));
    stroke.last = WeldedStroke::MakeLast(Segment(steps_.back()), Backwards(steps_.back()));
  }

  Kvo3DrawBrush& brush_;
  Point2 along_;
  bool counterClockwise_;
  std::vector<std::uint32_t> steps_;
};

}  // namespace

bool OrientStrokes(Kvo3DrawBrush& brush, const float* settings, bool closedStrokes, bool openStrokes,
                   CheckAbortCallback* abort) {
  if (!closedStrokes && !openStrokes) return true;
  Orienter orienter(brush, settings);
  std::size_t oriented = 0;
  for (WeldedStroke& stroke : brush.strokes) {
    if (stroke.closed ? !closedStrokes : !openStrokes) continue;
    orienter.Orient(stroke);
    if (++oriented % kStrokesPerAbortCheck == 0 && abort && abort->Check()) return false;
  }
  return true;
}
