// StrokeWelder's last step: every chain or ring of matched pieces becomes one stroke of the draw brush.
#include <cmath>

#include "lines/engine/Kvo3DrawBrush.h"
#include "lines/engine/StrokeWelder.h"

namespace {
constexpr std::uint8_t kCounted = 1;
constexpr std::uint8_t kAssembled = 2;
}  // namespace

void StrokeWelder::AssembleStrokes(Kvo3DrawBrush& brush, const PagedRecordArray<LineSegment>& segments) {
  const int n = PieceCount();
  // Marks the pieces of x's side of a chain with mark; with chain, also lists the ends it entered them at. True
  // when the walk came back to a marked piece (a ring).
  auto walk = [&](int x, std::uint8_t mark, std::vector<std::int32_t>* chain) {
    for (int steps = 0; steps < n; ++steps) {
      const int y = MatchedEnd(x);
      if (y < 0) return false;
      std::uint8_t& f = flags_[static_cast<std::size_t>(PieceOf(y))];
      if (f & mark) return true;
      f |= mark;
      if (chain) chain->push_back(y);
      x = y ^ 1;
    }
    return true;
  };

  int strokeCount = 0;
  for (int p = 0; p < n; ++p) {
    std::uint8_t& f = flags_[static_cast<std::size_t>(p)];
    if (f & kCounted) continue;
    f |= kCounted;
    if (!walk(2 * p + 1, kCounted, nullptr)) walk(2 * p, kCounted, nullptr);
    ++strokeCount;
  }

  brush.nextSegment.assign(segments.Count(), kNoNextSegment);
  brush.strokes.assign(static_cast<std::size_t>(strokeCount), WeldedStroke());
  brush.strokeCount = strokeCount;

  std::vector<std::int32_t> behind, ahead;  // entry ends walking out of end 1, and out of end 0
  behind.reserve(static_cast<std::size_t>(n));
  ahead.reserve(static_cast<std::size_t>(n));
  int s = 0;
  for (int p = 0; p < n; ++p) {
    std::uint8_t& f = flags_[static_cast<std::size_t>(p)];
    if (f & kAssembled) continue;
    f |= kAssembled;
    behind.clear();
    ahead.clear();
    const bool closed = walk(2 * p + 1, kAssembled, &behind);
    if (!closed) walk(2 * p, kAssembled, &ahead);

    WeldedStroke& stroke = brush.strokes[static_cast<std::size_t>(s++)];
    stroke.closed = closed ? 1 : 0;
    double length = 0.0;  // summed in double, so the order of the segments hardly shows in the float
    std::uint32_t previous = kNoNextSegment;
    bool previousBackwards = false;
    auto visitPiece = [&](int piece, bool backwards) {
      const std::uint32_t a = first_[static_cast<std::size_t>(piece)], b = last_[static_cast<std::size_t>(piece)];
      for (std::uint32_t k = 0; k <= b - a; ++k) {
        const std::uint32_t seg = backwards ? b - k : a + k;
        if (previous == kNoNextSegment)
          stroke.first = WeldedStroke::MakeFirst(seg, backwards);
        else
          brush.nextSegment[previous] = MakeNextSegment(seg, backwards);
        const LineSegment& segment = *segments.Get(seg);
        const Point2 span = segment.end - segment.start;
        length += std::sqrt(static_cast<double>(span.x) * span.x + static_cast<double>(span.y) * span.y);
        ++stroke.segmentCount;
        previous = seg;
        previousBackwards = backwards;
      }
    };
    // From the far end of the chain behind end 1, back to p, through p from end 1 to end 0, and on.
    for (std::size_t k = behind.size(); k-- > 0;) visitPiece(PieceOf(behind[k]), (behind[k] & 1) == 0);
    visitPiece(p, true);
    for (const std::int32_t y : ahead) visitPiece(PieceOf(y), (y & 1) != 0);
    stroke.last = WeldedStroke::MakeLast(previous, previousBackwards);
    stroke.length = static_cast<float>(length);
  }
}
