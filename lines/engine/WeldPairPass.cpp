// The pair pass of StrokeWelder: which ends of nearby pieces may join, and how well.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/util/ParallelFor.h"
#include "lines/engine/StrokeWelder.h"

namespace {

// Group pairs scored per task: small enough to spread a pass over the threads, large enough that a task is not
// mostly overhead.
constexpr std::size_t kPairsPerTask = 128;

std::uint64_t PairKey(std::uint32_t i, std::uint32_t j) {
  return (std::uint64_t{i} << 32) | j;
}

// How far the plain loop over i <= j of G groups has come once it has visited pair (i, j).
std::int64_t VisitedThrough(std::int64_t i, std::int64_t j, std::int64_t groups) {
  return i * groups - i * (i - 1) / 2 + (j - i) + 1;
}

float Cross(Point2 a, Point2 b) {
  return a.x * b.y - a.y * b.x;
}

}  // namespace

void StrokeWelder::FindGroupPairs() {
  pairs_.clear();
  std::vector<std::uint32_t> order;
  order.reserve(groupBox_.size());
  for (std::uint32_t k = 0; k < groupBox_.size(); ++k)
    if (!groupBox_[k].Empty()) order.push_back(k);
  std::sort(order.begin(), order.end(), [&](std::uint32_t l, std::uint32_t r) {
    return groupBox_[l].minX < groupBox_[r].minX || (groupBox_[l].minX == groupBox_[r].minX && l < r);
  });
  // Sweep along x: every group whose box starts before this one's ends overlaps it in x.
  for (std::size_t s = 0; s < order.size(); ++s) {
    const std::uint32_t k = order[s];
    const Box& box = groupBox_[k];
    pairs_.push_back(PairKey(k, k));
    for (std::size_t t = s + 1; t < order.size() && groupBox_[order[t]].minX <= box.maxX; ++t) {
      const std::uint32_t l = order[t];
      if (groupBox_[l].minY <= box.maxY && box.minY <= groupBox_[l].maxY)
        pairs_.push_back(PairKey(std::min(k, l), std::max(k, l)));
    }
  }
  // The offers' order decides ties, so it must not depend on the order the sweep met the pairs in.
  std::sort(pairs_.begin(), pairs_.end());
}

void StrokeWelder::PairPass(float b, float a, float c) {
  FindGroupPairs();
  const std::size_t tasks = (pairs_.size() + kPairsPerTask - 1) / kPairsPerTask;
  if (offers_.size() < tasks) offers_.resize(tasks);
  ParallelFor(static_cast<int>(tasks), threads_, [&](int task) {
    std::vector<Offer>& out = offers_[static_cast<std::size_t>(task)];
    out.clear();
    const std::size_t end = std::min(pairs_.size(), (static_cast<std::size_t>(task) + 1) * kPairsPerTask);
    for (std::size_t k = static_cast<std::size_t>(task) * kPairsPerTask; k < end; ++k)
      ScoreGroupPair(pairs_[k], b, a, c, out);
  });

  const std::int64_t groups = static_cast<std::int64_t>(groupBox_.size());
  for (std::size_t task = 0; task < tasks; ++task) {
    for (const Offer& o : offers_[task]) {
      const int xg = 2 * o.g + o.ge, xm = 2 * o.m + o.me;
      TakeOffer(xg, xm, o.q);
      TakeOffer(xm, xg, o.q);
    }
    const std::uint64_t lastPair = pairs_[std::min(pairs_.size(), (task + 1) * kPairsPerTask) - 1];
    CountVisited(VisitedThrough(static_cast<std::int64_t>(lastPair >> 32),
                                static_cast<std::int64_t>(lastPair & 0xFFFFFFFFu), groups));
  }
  const std::int64_t all = groups * (groups + 1) / 2;
  CountVisited(all);
  visitedBefore_ += all;
}

void StrokeWelder::ScoreGroupPair(std::uint64_t pair, float b, float a, float c, std::vector<Offer>& out) const {
  const std::size_t i = static_cast<std::size_t>(pair >> 32), j = static_cast<std::size_t>(pair & 0xFFFFFFFFu);
  const std::size_t n = pieceBox_.size();
  const std::size_t gEnd = std::min(n, (i + 1) * kGroupSize);
  const std::size_t mBegin = j * kGroupSize, mEnd = std::min(n, (j + 1) * kGroupSize);
  const Box& groupJ = groupBox_[j];
  const bool betweenObjects = settings_[kWeldBetweenObjects] != 0.0f;
  for (std::size_t g = i * kGroupSize; g < gEnd; ++g) {
    const Box& boxG = pieceBox_[g];
    if (!boxG.Overlaps(groupJ)) continue;  // also skips a piece whose ends are all matched
    for (std::size_t m = std::max(mBegin, g + 1); m < mEnd; ++m) {
      if (!boxG.Overlaps(pieceBox_[m])) continue;
      if (link_[g] == static_cast<int>(m) || link_[m] == static_cast<int>(g)) continue;  // the ends of one chain
      if (!betweenObjects && instance_[g] != instance_[m] && instance_[g] != otherInstance_[m] &&
          otherInstance_[g] != instance_[m] && otherInstance_[g] != otherInstance_[m])
        continue;
      Offer best;
      if (ScorePieces(static_cast<int>(g), static_cast<int>(m), b, a, c, best)) out.push_back(best);
    }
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
