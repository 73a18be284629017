#include "lines/engine/StrokeWelder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/sdk/Effect.h"
#include "lines/engine/LineCheckAbort.h"

namespace {

constexpr std::uint8_t kVisited = 4;

}  // namespace

StrokeWelder::StrokeWelder(const float* settings, float scale, CheckAbortCallback* abort, WorkerPool* workers)
    : scale_(scale), abort_(abort), workers_(workers) {
  std::copy(settings, settings + kWeldSettingCount, settings_);
}

void StrokeWelder::BuildPieces(const PagedRecordArray<LineSegment>& segments) {
  const std::uint32_t count = segments.Count();
  for (auto* table : {&first_, &last_}) table->reserve(count);
  dir_.reserve(count);
  length_.reserve(count);
  instance_.reserve(count);
  otherInstance_.reserve(count);
  point_.reserve(2 * std::size_t{count});
  depth_.reserve(2 * std::size_t{count});

  for (std::uint32_t i = 0; i < count;) {
    const std::uint32_t begin = i;
    while (i + 1 < count && segments.Get(i)->ContinuedByNext()) ++i;
    const LineSegment& head = *segments.Get(begin);
    const LineSegment& tail = *segments.Get(i);
    ++i;
    const Point2 span = tail.end - head.start;
    const float length = Length(span);
    // A piece whose ends coincide has no direction to weld by; its segments are never drawn. Nor are those of a
    // piece with an end that is not a number or at infinity.
    if (!(length > 0.0f) || !std::isfinite(length)) continue;
    first_.push_back(begin);
    last_.push_back(i - 1);
    dir_.push_back(Point2(span.x / length, span.y / length));
    length_.push_back(length);
    instance_.push_back(tail.instance);
    otherInstance_.push_back(tail.otherInstance);
    point_.push_back(head.start);
    point_.push_back(tail.end);
    depth_.push_back(head.startDepth);
    depth_.push_back(tail.endDepth);
  }

  const std::size_t n = first_.size();
  flags_.assign(n, 0);
  link_.assign(n, -1);
  score_.assign(2 * n, FLT_MAX);
  partner_.assign(2 * n, -1);
  endBox_.assign(2 * n, Box());
  groupCount_ = static_cast<std::int64_t>((n + kGroupSize - 1) / kGroupSize);
  const std::int64_t groups = groupCount_;
  progressTotal_ = static_cast<int>(std::min<std::int64_t>(((groups + 1) / 256) * (groups / 256) / 2 * 3, INT32_MAX));
}

void StrokeWelder::JoinEnds() {
  if (first_.empty()) return;
  const float combine = settings_[kWeldCombineLength];
  const float tiny = 0.0001f * scale_;
  for (std::size_t x = 0; x < endBox_.size(); ++x) endBox_[x] = Box::Around(point_[x], tiny);

  const float b = std::max(tiny, combine);
  const float a = 1.0f / std::max(1.0f - settings_[kWeldCosLimitAngle], 1e-10f);
  StopIfAborted();
  PairPass(b, a, 0.01f, false);

  // A stage's pass reads the ends' boxes and the pieces' directions, lengths and links, not what the ends scored
  // before it (every end it can offer anything starts from no score), and only its offers of at most 1 are read
  // after it. Such an offer needs a gap of at most b (the gap term is at least the gap over b). So where each end's
  // box in the first stage reaches b / 2 and more around it, every pairing that could score at most 1 was scored by
  // the first stage's pass, and in the second it can score at most 1 only if it did in the first, or if one of its
  // pieces changed since (its direction, length or link, or which of its ends have boxes). Where neither is so, the
  // second pass is left out; else, where it goes by best offers, only the ends of such pairings look for theirs (the
  // reference passes run it whole, and find every end's lowest score).
  struct Inputs {
    std::vector<std::uint8_t> boxed;
    std::vector<Point2> dir;
    std::vector<float> length;
    std::vector<std::int32_t> link;
  } first;
  bool kept = false;
  std::vector<std::uint8_t> offeredUpToOne;  // by the first stage's pass, per end
  auto boxed = [&] {
    std::vector<std::uint8_t> out(endBox_.size());
    for (std::size_t x = 0; x < endBox_.size(); ++x) out[x] = endBox_[x].Empty() ? 0 : 1;
    return out;
  };
  auto reachesHalfB = [&] {
    // (A difference of two floats in double is within a relative 1e-16 of the true one.)
    const double h = 0.5 * double(b) * (1.0 + 1e-5);
    for (std::size_t x = 0; x < endBox_.size(); ++x) {
      const Box& box = endBox_[x];
      const double px = point_[x].x, py = point_[x].y;
      if (!box.Empty() && !(px - box.minX >= h && box.maxX - px >= h && py - box.minY >= h && box.maxY - py >= h))
        return false;
    }
    return true;
  };
  for (int stage = 0; stage < 2; ++stage) {
    StopIfAborted();
    CheckChains();
    StopIfAborted();
    Rebox(stage);
    StopIfAborted();
    AimShortPieces();
    StopIfAborted();
    if (stage == 1 && kept) {
      // 1: may be offered at most 1, 2: and its piece changed.
      const std::vector<std::uint8_t> now = boxed();
      searchOnly_.assign(endBox_.size(), 0);
      bool any = false;
      for (std::size_t p = 0; p < first_.size(); ++p) {
        const bool changed = std::memcmp(&dir_[p], &first.dir[p], sizeof(Point2)) != 0 ||
                             std::memcmp(&length_[p], &first.length[p], sizeof(float)) != 0 ||
                             link_[p] != first.link[p] || now[2 * p] != first.boxed[2 * p] ||
                             now[2 * p + 1] != first.boxed[2 * p + 1];
        for (std::size_t x = 2 * p; x < 2 * p + 2; ++x) {
          searchOnly_[x] = changed ? 2 : offeredUpToOne[x];
          any = any || searchOnly_[x] != 0;
        }
      }
      if (!any) {
        searchOnly_ = {};
        const std::int64_t all = groupCount_ * (groupCount_ + 1) / 2;
        CountVisited(all);
        visitedBefore_ += all;
        ++passesRepeated_;
        if (abort_ && abort_->Check()) throw WeldAborted();
        break;
      }
    }
    const int byBestOffers = passesByBestOffers_;
    PairPass(b, a, FLT_MAX, true);
    searchOnly_ = {};
    if (stage == 0 && search_ != PairSearch::kEveryPair) {
      // The pass changes no box, direction, length or link. Kept where the second pass may be left out, or go by
      // best offers as this one did.
      auto offered = [&](std::size_t x) { return !endBox_[x].Empty() && score_[x] <= 1.0f; };
      bool none = true;
      for (std::size_t x = 0; x < score_.size() && none; ++x) none = !offered(x);
      if ((none || passesByBestOffers_ > byBestOffers) && reachesHalfB()) {
        first = Inputs{boxed(), dir_, length_, link_};
        // Every end the pass can offer anything started above 1, and scores only fall in a pass.
        offeredUpToOne.resize(score_.size());
        for (std::size_t x = 0; x < score_.size(); ++x) offeredUpToOne[x] = offered(x) ? 1 : 0;
        kept = true;
      }
    }
    if (abort_ && abort_->Check()) throw WeldAborted();
  }
}

void StrokeWelder::TakeOffer(int x, int y, float q) {
  float& best = score_[static_cast<std::size_t>(x)];
  const int current = partner_[static_cast<std::size_t>(x)];
  if (q < best || (q == best && (current < 0 || partner_[static_cast<std::size_t>(current)] != x))) {
    best = q;
    partner_[static_cast<std::size_t>(x)] = y;
  }
}

void StrokeWelder::StopIfAborted() const {
  if (AbortRaised(abort_)) throw WeldAborted();
}

void StrokeWelder::CountVisited(std::int64_t visitedInPass) {
  const std::int64_t marks = (visitedBefore_ + visitedInPass) / kProgressStep;
  while (progressMarks_ < marks) {
    ++progressMarks_;
    if (!abort_) continue;
    if (abort_->Check()) throw WeldAborted();
    abort_->Progress(static_cast<int>(std::min<std::int64_t>(progressMarks_, INT32_MAX)), progressTotal_);
  }
}

// ---- chains ----

void StrokeWelder::CheckChains() {
  const int n = PieceCount();
  for (int p = 0; p < n; ++p) {
    flags_[static_cast<std::size_t>(p)] &= static_cast<std::uint8_t>(~kVisited);
    link_[static_cast<std::size_t>(p)] = -1;
  }
  // Walks out of end x until a free end (returned) or a visited piece (-1: a ring).
  auto walkOut = [&](int x) {
    for (int steps = 0; steps < n; ++steps) {
      const int y = MatchedEnd(x);
      if (y < 0) return x;
      std::uint8_t& f = flags_[static_cast<std::size_t>(PieceOf(y))];
      if (f & kVisited) return -1;
      f |= kVisited;
      x = y ^ 1;
    }
    return -1;
  };

  for (int p = 0; p < n; ++p) {
    if (flags_[static_cast<std::size_t>(p)] & kVisited) continue;
    flags_[static_cast<std::size_t>(p)] |= kVisited;
    int freeB = walkOut(2 * p + 1);
    if (freeB < 0) continue;
    int freeA = walkOut(2 * p);
    if (freeA < 0) continue;
    // The test starts at the free end further left (then higher up), so that it does not depend on which piece
    // of the chain came first.
    const Point2 pb = EndPoint(freeB), pa = EndPoint(freeA);
    if (pa.x < pb.x || (pa.x == pb.x && pa.y < pb.y)) std::swap(freeA, freeB);
    const int pieceB = PieceOf(freeB), pieceA = PieceOf(freeA);
    if (pieceA == pieceB) continue;

    const Point2 origin = EndPoint(freeB);
    const Point2 chord = EndPoint(freeA) - origin;
    const float m = Length(chord);
    if (!(m > 0.0f)) continue;
    const Point2 unit(chord.x / m, chord.y / m);
    // A chain whose pieces spread along the chord over more than twice its length folds back on itself (a hairpin
    // or a U): joining its two ends would make a loop of something that is open.
    float lo = 0.0f, hi = 0.0f;
    bool folds = false;
    int x = freeB;
    for (int steps = 0; steps < n && PieceOf(x) != pieceA; ++steps) {
      for (int e : {x, x ^ 1}) {
        const float s = DotProd(EndPoint(e) - origin, unit);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
      }
      if (hi - lo > 2.0f * m) {
        folds = true;
        break;
      }
      x = MatchedEnd(x ^ 1);
      if (x < 0) break;
    }
    if (folds || x < 0 || PieceOf(x) != pieceA) continue;
    link_[static_cast<std::size_t>(pieceB)] = pieceA;
    link_[static_cast<std::size_t>(pieceA)] = pieceB;
  }
}

void StrokeWelder::Rebox(int stage) {
  const float combine = settings_[kWeldCombineLength];
  for (std::size_t x = 0; x < endBox_.size(); ++x) {
    const int y = partner_[x];
    if (score_[x] < 1.0f && y >= 0 && partner_[static_cast<std::size_t>(y)] == static_cast<int>(x)) {
      endBox_[x] = Box();  // keeps its match
      continue;
    }
    float v = combine;
    if (score_[x] != FLT_MAX && stage == 0) v = std::min(std::sqrt(score_[x]), combine);
    if (v > 0.0f) {
      score_[x] = FLT_MAX;
      endBox_[x] = Box::Around(point_[x], v);
    } else {
      // No reach left: the end keeps what it has and looks no further.
      endBox_[x] = Box();
    }
  }
}

void StrokeWelder::AimShortPieces() {
  const int n = PieceCount();
  // Every walk reads the lengths as they were before this step, so the pieces' order does not matter.
  lengthBefore_ = length_;
  for (int p = 0; p < n; ++p) {
    const std::size_t pp = static_cast<std::size_t>(p);
    if (!(lengthBefore_[pp] < kShortPiece)) continue;
    const bool empty0 = endBox_[2 * pp].Empty(), empty1 = endBox_[2 * pp + 1].Empty();
    if (empty0 == empty1) continue;
    const int freeEnd = empty0 ? 2 * p + 1 : 2 * p;
    // Along the chain from the matched end until kShortPiece pixels are covered.
    float sum = lengthBefore_[pp];
    int x = freeEnd ^ 1;  // the far end of the last piece reached
    Point2 reference = EndPoint(x);
    for (int steps = 0; steps < n; ++steps) {
      const int y = MatchedEnd(x);
      if (y < 0 || PieceOf(y) == p) break;
      sum += lengthBefore_[static_cast<std::size_t>(PieceOf(y))];
      x = y ^ 1;
      reference = EndPoint(x);
      if (sum > kShortPiece) {
        const Point2 entry = EndPoint(y);
        const Point2 along = EndPoint(x) - entry;
        const float chord = Length(along);
        const float t = chord > 0.0f ? std::min((sum - kShortPiece) / chord, 1.0f) : 0.0f;
        reference = entry + along * t;
        break;
      }
    }
    const Point2 v = (freeEnd & 1) ? EndPoint(freeEnd) - reference : reference - EndPoint(freeEnd);
    const float len = Length(v);
    length_[pp] = len;
    if (len > 0.0f) dir_[pp] = Point2(v.x / len, v.y / len);
  }
}
