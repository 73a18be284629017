// The pair pass of StrokeWelder: which ends of nearby pieces may join, and how well.
#include <algorithm>
#include <cmath>

#include "core/util/WorkerPool.h"
#include "lines/engine/StrokeWelder.h"

namespace {

// Groups scored per task: enough to spread a pass over the threads without making a task mostly overhead.
constexpr std::size_t kGroupsPerTask = 32;

// How far the plain loop over the group pairs i <= j of G groups has come once it has finished row i.
std::int64_t VisitedThroughRow(std::int64_t i, std::int64_t groups) {
  return (i + 1) * groups - (i + 1) * i / 2;
}

float Cross(Point2 a, Point2 b) {
  return a.x * b.y - a.y * b.x;
}

}  // namespace

void StrokeWelder::BuildEndGrid() {
  float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX, widest = 0.0f;
  std::size_t boxed = 0;
  for (std::size_t x = 0; x < endBox_.size(); ++x) {
    const Box& box = endBox_[x];
    if (box.Empty()) continue;
    ++boxed;
    minX = std::min(minX, point_[x].x);
    maxX = std::max(maxX, point_[x].x);
    minY = std::min(minY, point_[x].y);
    maxY = std::max(maxY, point_[x].y);
    widest = std::max({widest, box.maxX - box.minX, box.maxY - box.minY});
  }
  columns_ = rows_ = 0;
  if (boxed == 0) return;
  reach_ = widest * 0.5f;
  // A box overlaps only boxes whose centres lie within it grown by half the widest box: with cells at least that
  // wide, at most two cells across and two down. Cells are made wider still to hold about one end each, and never
  // more than a few per end.
  const double spanX = std::max(0.0, double(maxX) - minX), spanY = std::max(0.0, double(maxY) - minY);
  double cell = std::max({double(widest), std::sqrt(spanX * spanY / double(boxed)), 1e-6});
  while ((spanX / cell + 1.0) * (spanY / cell + 1.0) > 4.0 * double(boxed) + 16.0) cell *= 2.0;
  cellSize_ = static_cast<float>(cell);
  gridX_ = minX;
  gridY_ = minY;
  columns_ = static_cast<int>(spanX / cell) + 1;
  rows_ = static_cast<int>(spanY / cell) + 1;

  const std::size_t cells = std::size_t(columns_) * std::size_t(rows_);
  cellStart_.assign(cells + 1, 0);
  endCell_.resize(endBox_.size());
  for (std::size_t x = 0; x < endBox_.size(); ++x) {
    if (endBox_[x].Empty()) continue;
    const int cx = CellOf(point_[x].x, gridX_, columns_), cy = CellOf(point_[x].y, gridY_, rows_);
    endCell_[x] = static_cast<std::uint32_t>(cy * columns_ + cx);
    ++cellStart_[endCell_[x] + 1];
  }
  for (std::size_t k = 0; k < cells; ++k) cellStart_[k + 1] += cellStart_[k];
  cellEnds_.resize(boxed);
  cellBoxes_.resize(boxed);
  std::vector<std::uint32_t> position(cellStart_.begin(), cellStart_.end() - 1);
  for (std::size_t x = 0; x < endBox_.size(); ++x) {
    if (endBox_[x].Empty()) continue;
    const std::uint32_t k = position[endCell_[x]]++;
    cellEnds_[k] = static_cast<std::int32_t>(x);
    cellBoxes_[k] = endBox_[x];  // beside each other, as the searches read them
  }
}

void StrokeWelder::PairPass(float b, float a, float c) {
  BuildEndGrid();
  const std::size_t groups = static_cast<std::size_t>(groupCount_);
  const std::size_t tasks = columns_ > 0 ? (groups + kGroupsPerTask - 1) / kGroupsPerTask : 0;
  if (offers_.size() < tasks) offers_.resize(tasks);
  if (candidates_.size() < tasks) candidates_.resize(tasks);
  auto score = [&](int task) {
    const std::size_t t = static_cast<std::size_t>(task);
    offers_[t].clear();
    const std::size_t end = std::min(groups, (t + 1) * kGroupsPerTask);
    for (std::size_t i = t * kGroupsPerTask; i < end; ++i) ScoreGroup(i, b, a, c, candidates_[t], offers_[t]);
  };
  if (workers_) {
    workers_->ForEach(static_cast<int>(tasks), score);
  } else {
    for (std::size_t t = 0; t < tasks; ++t) score(static_cast<int>(t));
  }

  for (std::size_t task = 0; task < tasks; ++task) {
    for (const Offer& o : offers_[task]) {
      const int xg = 2 * o.g + o.ge, xm = 2 * o.m + o.me;
      TakeOffer(xg, xm, o.q);
      TakeOffer(xm, xg, o.q);
    }
    const std::size_t lastRow = std::min(groups, (task + 1) * kGroupsPerTask) - 1;
    CountVisited(VisitedThroughRow(static_cast<std::int64_t>(lastRow), groupCount_));
  }
  const std::int64_t all = groupCount_ * (groupCount_ + 1) / 2;
  CountVisited(all);
  visitedBefore_ += all;
}

void StrokeWelder::ScoreGroup(std::size_t i, float b, float a, float c, std::vector<Candidate>& candidates,
                              std::vector<Offer>& out) const {
  candidates.clear();
  const std::size_t n = length_.size();
  const std::size_t gEnd = std::min(n, (i + 1) * kGroupSize);
  for (std::size_t g = i * kGroupSize; g < gEnd; ++g) {
    for (std::size_t x = 2 * g; x < 2 * g + 2; ++x) {
      const Box& box = endBox_[x];
      if (box.Empty()) continue;
      const int cx0 = CellOf(box.minX - reach_, gridX_, columns_), cx1 = CellOf(box.maxX + reach_, gridX_, columns_);
      const int cy0 = CellOf(box.minY - reach_, gridY_, rows_), cy1 = CellOf(box.maxY + reach_, gridY_, rows_);
      for (int y = cy0; y <= cy1; ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(columns_);
        const std::size_t from = cellStart_[row + std::size_t(cx0)];
        const std::size_t to = cellStart_[row + std::size_t(cx1) + 1];
        for (std::size_t k = from; k < to; ++k) {
          if (!box.Overlaps(cellBoxes_[k])) continue;
          const std::size_t m = static_cast<std::size_t>(cellEnds_[k]) >> 1;
          if (m <= g) continue;
          candidates.push_back(Candidate{static_cast<std::uint32_t>(m / kGroupSize), static_cast<std::uint32_t>(g),
                                         static_cast<std::uint32_t>(m)});
        }
      }
    }
  }
  // The order of a loop over group j, then piece g of group i, then piece m of group j; two overlapping end
  // pairings of one piece pair make one candidate.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  const bool betweenObjects = settings_[kWeldBetweenObjects] != 0.0f;
  for (const Candidate& cand : candidates) {
    const std::size_t g = cand.g, m = cand.m;
    if (link_[g] == static_cast<int>(m) || link_[m] == static_cast<int>(g)) continue;  // the ends of one chain
    if (!betweenObjects && instance_[g] != instance_[m] && instance_[g] != otherInstance_[m] &&
        otherInstance_[g] != instance_[m] && otherInstance_[g] != otherInstance_[m])
      continue;
    Offer best;
    if (ScorePieces(static_cast<int>(g), static_cast<int>(m), b, a, c, best)) out.push_back(best);
  }
}

bool StrokeWelder::ScorePieces(int g, int m, float b, float a, float c, Offer& best) const {
  const std::size_t sg = static_cast<std::size_t>(g), sm = static_cast<std::size_t>(m);
  const Point2 dirG = dir_[sg], dirM = dir_[sm];
  const float lenG = length_[sg], lenM = length_[sm];
  best.q = INFINITY;
  // End 0 of m with end 0 of g, end 0 of m with end 1 of g, end 1 of m with end 0 of g, end 1 of m with end 1 of g.
  for (int me = 0; me < 2; ++me) {
    for (int ge = 0; ge < 2; ++ge) {
      const std::size_t xg = 2 * sg + static_cast<std::size_t>(ge), xm = 2 * sm + static_cast<std::size_t>(me);
      if (!endBox_[xg].Overlaps(endBox_[xm])) continue;
      if (!(std::fabs(depth_[xg] - depth_[xm]) <= c)) continue;
      const Point2 gap = point_[xg] - point_[xm];
      float q = std::sqrt(gap.x * gap.x + gap.y * gap.y) / b;
      // Pieces that lie side by side rather than in line score worse.
      const Point2 d = point_[xg ^ 1] - point_[xm ^ 1];
      const float p = std::sqrt(d.x * d.x + d.y * d.y);
      const float spread = (lenG + lenM) * p;
      if (p > 0.0f && spread > 0.0f)
        q *= 1.0f + 8.0f * (std::fabs(Cross(d, dirG)) * lenG + std::fabs(Cross(d, dirM)) * lenM) / spread;
      if (q < 1.0f) {
        // The turn between the pieces: q stays below 1 only while it is below the limit angle.
        float u = dirG.x * dirM.x + dirG.y * dirM.y;
        if (ge == me) u = -u;
        q += (1.0f - u) * a * (1.0f - q);
      }
      if (q < best.q) {
        best.q = q;
        best.g = g;
        best.m = m;
        best.ge = static_cast<std::uint8_t>(ge);
        best.me = static_cast<std::uint8_t>(me);
      }
    }
  }
  return std::isfinite(best.q);
}
