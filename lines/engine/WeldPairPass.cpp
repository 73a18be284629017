// The pair pass of StrokeWelder: which ends of nearby pieces may join, and how well.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/util/WorkerPool.h"
#include "lines/engine/StrokeWelder.h"

namespace {

// Groups scored per task: enough to spread a pass over the threads without making a task mostly overhead.
constexpr std::size_t kGroupsPerTask = 8;
// Tasks found per batch for each thread: a pass holds the offers (or streams) of one batch at a time, so that ends
// that meet thousands of others need memory for the pieces of a batch rather than for all of them.
constexpr std::size_t kTasksPerThread = 2;

// The tasks of one batch, each found into a slot of its own.
std::size_t BatchSlots(WorkerPool* workers) {
  return kTasksPerThread * static_cast<std::size_t>(workers ? std::max(1, workers->Threads()) : 1);
}

// The tasks of a pass batch by batch: find(task, slot) for the tasks of a batch on the workers (or this thread),
// then offer(task, slot) for them in task order on this thread, before the next batch reuses the slots.
// held(slot): what a slot holds, added up over the batch into mostHeld.
template <class Held, class Find, class Offer>
void InBatches(WorkerPool* workers, std::size_t tasks, Held&& held, std::size_t& mostHeld, Find&& find, Offer&& offer) {
  const std::size_t slots = BatchSlots(workers);
  for (std::size_t first = 0; first < tasks; first += slots) {
    const std::size_t count = std::min(slots, tasks - first);
    auto found = [&](int k) { find(first + static_cast<std::size_t>(k), static_cast<std::size_t>(k)); };
    if (workers) {
      workers->ForEach(static_cast<int>(count), found);
    } else {
      for (std::size_t k = 0; k < count; ++k) found(static_cast<int>(k));
    }
    std::size_t total = 0;
    for (std::size_t k = 0; k < count; ++k) total += held(k);
    mostHeld = std::max(mostHeld, total);
    for (std::size_t k = 0; k < count; ++k) offer(first + k, k);
  }
}

// How far the plain loop over the group pairs i <= j of G groups has come once it has finished row i.
std::int64_t VisitedThroughRow(std::int64_t i, std::int64_t groups) {
  return (i + 1) * groups - (i + 1) * i / 2;
}

float Cross(Point2 a, Point2 b) {
  return a.x * b.y - a.y * b.x;
}

std::uint32_t Bits(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// A score as a key: equal scores give equal keys.
std::uint32_t ScoreBits(float q) {
  return Bits(q + 0.0f);  // -0 and +0 compare equal
}

// Everything a pair pass reads of a piece's geometry, as bits: pieces with equal keys score alike against any other.
using PieceKey = std::array<std::uint32_t, 17>;

// Classes up to this size are scanned member by member; larger ones get skip lists.
constexpr std::size_t kSmallClass = 16;
// Without a large class, a pass meets the classes by streams where the ends crowd: the grid's cells hold more than
// kCrowd ends on average over the ends (the sum of their counts squared per end), and in the cells holding more than
// kCrowd, the classes with ends there make kFewerClassPairs times fewer pairs than the ends do.
constexpr std::uint64_t kCrowd = 64;
constexpr std::uint64_t kFewerClassPairs = 4;
constexpr std::size_t kCrowdSample = 16;
// With a large class, the pass is streamed unless the large lists hold less than 1 / kFewLarge of the members and
// the ends crowd with nearly every piece a class of its own.
constexpr std::size_t kFewLarge = 8;
// Cells of more ends than this are searched by direction, or through a tree of their ends, when each end looks
// for its best offer.
constexpr std::size_t kScanCell = 32;
// Ends per leaf of such a tree.
constexpr std::uint32_t kNearLeaf = 32;
// A raise passes over the ends of a crowded cell searched by angle in runs of this many (see nearRunPiece_).
constexpr std::size_t kRunEnds = 16;
// Crowded cells searched by angle are split by position at most this deep (their searches keep a stack of
// kPlaceStack places).
constexpr int kPlaceDepth = 40;
constexpr int kPlaceStack = 64;
static_assert(kPlaceDepth + 1 < kPlaceStack);
// Where an end looks only for offers of at most 1, a node of up to this many ends whose gap terms for that end lie
// well on both sides of 1 (at least kAcross of their range on either side) has its ends bounded one by one, as a
// leaf's are: further down, the tree would seldom pass over any. (The ends are screened cheaply, eight at a time,
// where the processor can: larger such nodes pay for ends strewn at random side by side, and cost little where the
// tree parts them well.)
constexpr std::uint32_t kAcrossNode = 1024;
constexpr double kAcross = 0.1;
// Where the ends are screened sixteen at a time, a node of up to this many ends well across 1 whose parts are well
// across 1 too has those parts bounded end by end: the split did not part the ends about 1, and further splits
// seldom do. (Eight at a time, the screen costs about as much as the splits save.)
constexpr std::uint32_t kAcrossPair = 4096;
// Ends bounded at one call of LeafBounds, at most.
constexpr std::uint32_t kBoundRun = 512;
// A crowded cell goes into a tree when more than 1 / kNarrowShare of its ends point within kNarrow radians.
constexpr double kNarrow = 0.05;
constexpr std::size_t kNarrowShare = 4;
constexpr double kPi = 3.14159265358979323846;
// Where the far points' distance, or the pieces' lengths, are below this, the bounds assume nothing of the side
// factor: the pass's float products of them may come to 0, which leaves the factor out.
constexpr double kNoSide = 1e-15;
// The least float above 1.
constexpr float kAboveOne = 1.0f + FLT_EPSILON;

// Whether a pairing whose gap term lies in [q0Min, q0Max] (bounds with the scoring's margins) and whose turn term is
// at least turn can score at most 1. From 1 on the score is the gap term. Below, it is 1 + (T - 1) (1 - q0): with T
// above 1 it rounds to 1 only where (T - 1) (1 - q0) is below half a float's step at 1 (6e-8), so only for a gap
// term within a few floats of 1 (where the turn is a U-turn, T near 2a). The allowance 1e-6 is many times that
// and the float rounding of this test (below 3e-7 of it in floats).
template <class T>
bool ReachesOne(T q0Min, T q0Max, T turn) {
  return q0Min <= T(1) && (q0Max >= T(1) || (T(1) - q0Max) * (turn * T(1 - 1e-6) - T(1)) <= T(1e-6));
}

// The widest vector steps LeafBounds may take, in bits (StrokeWelder::SetVectorWidth).
std::atomic<int> vectorWidth{512};

#if defined(__SSE2__)
// Whether the processor and the system run the eight-wide float instructions.
bool HasAvx() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}

// And the sixteen-wide ones.
bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f");
  return has;
}

// What LeafBounds reads of end x.
struct LeafQuery {
  float px, py, fx, fy, ex, ey, lengthG, over, turnScale;
};

// LeafBounds' steps eight ends at a time, over the ends from .. count - (count - from) % 8 of the leaf whose columns
// start at jointX (n floats apart): the ends whose bound is at most cut go into pass (their position, from lo) and
// passBound, from passed on. Returns where it stopped. Without screen the ends are bounded without the estimate
// below even where cut is at most 1.
__attribute__((target("avx"), noinline)) std::uint32_t LeafBoundsByEight(const LeafQuery& q, const float* jointX,
                                                                         std::size_t n, std::uint32_t from,
                                                                         std::uint32_t count, std::uint32_t lo,
                                                                         float cut, std::uint32_t* pass,
                                                                         float* passBound, std::uint32_t& passed,
                                                                         bool screen = true) {
  const float *jointY = jointX + n, *farX = jointY + n, *farY = farX + n, *awayX = farY + n, *awayY = awayX + n;
  const float* lengthM = awayY + n;
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 noSide = _mm256_set1_ps(static_cast<float>(kNoSide));
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 vpx = _mm256_set1_ps(q.px), vpy = _mm256_set1_ps(q.py), vfx = _mm256_set1_ps(q.fx);
  const __m256 vfy = _mm256_set1_ps(q.fy), vex = _mm256_set1_ps(q.ex), vey = _mm256_set1_ps(q.ey);
  const __m256 vlengthG = _mm256_set1_ps(q.lengthG), eight = _mm256_set1_ps(8.0f), vcut = _mm256_set1_ps(cut);
  // Where only bounds of at most 1 pass, a rough estimate of the gap term screens the eight ends first (see
  // below); most blocks of them are passed over without the exact bounds.
  screen = screen && cut <= 1.0f;
  const __m256 tiny = _mm256_set1_ps(1e-30f), vturnScale = _mm256_set1_ps(q.turnScale);
  std::uint32_t k = from;
  for (; k + 8 <= count; k += 8) {
    const __m256 gx = _mm256_sub_ps(vpx, _mm256_loadu_ps(jointX + k));
    const __m256 gy = _mm256_sub_ps(vpy, _mm256_loadu_ps(jointY + k));
    if (screen) {
      // The gap term and the turn term from the same floats as below, the square roots and the quotients by the
      // processor's estimates (each within 1.5 times 2^-12 of the true one): the estimate of the gap term is within
      // 1.2e-3 of the value the bound below starts from, and its margins move it by less than 2e-4 more. So an end
      // whose estimate lies above 1.003 has a bound above 1 (its least gap term is above 1); one whose turn term is at
      // least 1.02 and whose estimate lies below 0.997 has one too (its gap term stays below 0.9975, and the turn
      // lifts its score above 1 by far more than ReachesOne allows). Neither can pass a cut of at most 1. Ends with
      // no side factor, and values that are not numbers, are never passed over.
      const __m256 g2 = _mm256_add_ps(_mm256_mul_ps(gx, gx), _mm256_mul_ps(gy, gy));
      const __m256 dx = _mm256_sub_ps(vfx, _mm256_loadu_ps(farX + k)),
                   dy = _mm256_sub_ps(vfy, _mm256_loadu_ps(farY + k));
      const __m256 f2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
      const __m256 lm = _mm256_loadu_ps(lengthM + k), wx = _mm256_loadu_ps(awayX + k), wy = _mm256_loadu_ps(awayY + k);
      const __m256 lengths = _mm256_add_ps(vlengthG, lm);
      const __m256 crossG = _mm256_and_ps(magnitude, _mm256_sub_ps(_mm256_mul_ps(dx, vey), _mm256_mul_ps(dy, vex)));
      const __m256 crossM = _mm256_and_ps(magnitude, _mm256_sub_ps(_mm256_mul_ps(dx, wy), _mm256_mul_ps(dy, wx)));
      const __m256 gap =
          _mm256_mul_ps(_mm256_mul_ps(g2, _mm256_rsqrt_ps(_mm256_max_ps(g2, tiny))), _mm256_set1_ps(q.over));
      const __m256 share =
          _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(crossG, vlengthG), _mm256_mul_ps(crossM, lm)),
                                      _mm256_rsqrt_ps(_mm256_max_ps(f2, tiny))),
                        _mm256_rcp_ps(lengths));
      const __m256 q0 = _mm256_mul_ps(gap, _mm256_add_ps(one, _mm256_mul_ps(eight, share)));
      const __m256 dot = _mm256_add_ps(_mm256_mul_ps(vex, wx), _mm256_mul_ps(vey, wy));
      const __m256 turn = _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(one, dot), _mm256_set1_ps(2e-6f)), vturnScale);
      const __m256 over = _mm256_or_ps(_mm256_cmp_ps(q0, _mm256_set1_ps(1.003f), _CMP_GT_OQ),
                                       _mm256_and_ps(_mm256_cmp_ps(turn, _mm256_set1_ps(1.02f), _CMP_GE_OQ),
                                                     _mm256_cmp_ps(q0, _mm256_set1_ps(0.997f), _CMP_LT_OQ)));
      const __m256 keep = _mm256_or_ps(_mm256_cmp_ps(f2, _mm256_set1_ps(1e-28f), _CMP_LE_OQ),
                                       _mm256_cmp_ps(lengths, _mm256_set1_ps(1e-14f), _CMP_LE_OQ));
      if (_mm256_movemask_ps(_mm256_andnot_ps(keep, over)) == 0xff) continue;
    }
    const __m256 gap = _mm256_mul_ps(_mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(gx, gx), _mm256_mul_ps(gy, gy))),
                                     _mm256_set1_ps(q.over));
    const __m256 dx = _mm256_sub_ps(vfx, _mm256_loadu_ps(farX + k)), dy = _mm256_sub_ps(vfy, _mm256_loadu_ps(farY + k));
    const __m256 far = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)));
    const __m256 lm = _mm256_loadu_ps(lengthM + k), wx = _mm256_loadu_ps(awayX + k), wy = _mm256_loadu_ps(awayY + k);
    const __m256 lengths = _mm256_add_ps(vlengthG, lm);
    const __m256 side =
        _mm256_and_ps(_mm256_cmp_ps(far, noSide, _CMP_GT_OQ), _mm256_cmp_ps(lengths, noSide, _CMP_GT_OQ));
    const __m256 crossG = _mm256_and_ps(magnitude, _mm256_sub_ps(_mm256_mul_ps(dx, vey), _mm256_mul_ps(dy, vex)));
    const __m256 crossM = _mm256_and_ps(magnitude, _mm256_sub_ps(_mm256_mul_ps(dx, wy), _mm256_mul_ps(dy, wx)));
    const __m256 share = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(crossG, vlengthG), _mm256_mul_ps(crossM, lm)),
                                       _mm256_max_ps(_mm256_mul_ps(lengths, far), _mm256_set1_ps(1e-30f)));
    const __m256 sideMin = _mm256_and_ps(
        side,
        _mm256_max_ps(zero, _mm256_sub_ps(_mm256_mul_ps(share, _mm256_set1_ps(1.0f - 1e-4f)), _mm256_set1_ps(1e-5f))));
    const __m256 sideMax = _mm256_or_ps(
        _mm256_and_ps(side, _mm256_min_ps(one, _mm256_add_ps(_mm256_mul_ps(share, _mm256_set1_ps(1.0f + 1e-4f)),
                                                             _mm256_set1_ps(1e-5f)))),
        _mm256_andnot_ps(side, one));
    const __m256 q0Min = _mm256_mul_ps(_mm256_mul_ps(gap, _mm256_add_ps(one, _mm256_mul_ps(eight, sideMin))),
                                       _mm256_set1_ps(1.0f - 1e-5f));
    const __m256 q0Max =
        _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(gap, _mm256_add_ps(one, _mm256_mul_ps(eight, sideMax))),
                                    _mm256_set1_ps(1.0f + 1e-5f)),
                      _mm256_set1_ps(1e-6f));
    const __m256 dot = _mm256_add_ps(_mm256_mul_ps(vex, wx), _mm256_mul_ps(vey, wy));
    const __m256 turn =
        _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(one, dot), _mm256_set1_ps(2e-6f)), _mm256_set1_ps(q.turnScale));
    const __m256 low = _mm256_min_ps(q0Min, one), top = _mm256_min_ps(q0Max, one);
    const __m256 below = _mm256_min_ps(_mm256_add_ps(low, _mm256_mul_ps(turn, _mm256_sub_ps(one, low))),
                                       _mm256_add_ps(top, _mm256_mul_ps(turn, _mm256_sub_ps(one, top))));
    const __m256 turnUp = _mm256_cmp_ps(turn, zero, _CMP_GE_OQ);
    const __m256 floor =
        _mm256_or_ps(_mm256_and_ps(turnUp, q0Min), _mm256_andnot_ps(turnUp, _mm256_set1_ps(-INFINITY)));
    const __m256 bound =
        _mm256_sub_ps(_mm256_mul_ps(_mm256_max_ps(floor, below), _mm256_set1_ps(1.0f - 1e-5f)), _mm256_set1_ps(1e-7f));
    const __m256 turnOver = _mm256_mul_ps(_mm256_sub_ps(one, q0Max),
                                          _mm256_sub_ps(_mm256_mul_ps(turn, _mm256_set1_ps(float(1 - 1e-6))), one));
    const __m256 reaches = _mm256_and_ps(
        _mm256_cmp_ps(q0Min, one, _CMP_LE_OQ),
        _mm256_or_ps(_mm256_cmp_ps(q0Max, one, _CMP_GE_OQ), _mm256_cmp_ps(turnOver, _mm256_set1_ps(float(1e-6)), _CMP_LE_OQ)));
    const __m256 result = _mm256_or_ps(_mm256_and_ps(reaches, bound),
                                       _mm256_andnot_ps(reaches, _mm256_max_ps(bound, _mm256_set1_ps(kAboveOne))));
    alignas(32) float bounds[8];
    _mm256_store_ps(bounds, result);
    for (int mask = _mm256_movemask_ps(_mm256_cmp_ps(result, vcut, _CMP_LE_OQ)); mask != 0; mask &= mask - 1) {
      const int i = __builtin_ctz(static_cast<unsigned>(mask));
      pass[passed] = lo + k + static_cast<std::uint32_t>(i);
      passBound[passed++] = bounds[i];
    }
  }
  return k;
}

// Where cut is at most 1: the screen of LeafBoundsByEight sixteen ends at a time, over the first count - count % 16
// ends. Each eight of them that it does not wholly pass over go through LeafBoundsByEight's exact bounds, so the ends
// that pass, their order and their bounds are those of the eight-wide steps. The estimate is made as there but for
// the processor's sixteen-wide estimates of the square roots and quotients, within 2^-14 of the true ones (closer
// than the eight-wide ones), and for the fused products and sums, which round once where the others round twice: it
// lies nearer the exact value than the error the screen's thresholds allow for, and the turn term within a few
// floats of the exact bound's (1.02 against the 1.0002 that the allowance in ReachesOne needs). Returns the ends done.
// (GCC 12's sixteen-wide intrinsics start from a self-initialised value, which its optimised builds report.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) std::uint32_t LeafBoundsBySixteen(const LeafQuery& q, const float* jointX,
                                                                     std::size_t n, std::uint32_t count,
                                                                     std::uint32_t lo, float cut, std::uint32_t* pass,
                                                                     float* passBound, std::uint32_t& passed) {
  const float *jointY = jointX + n, *farX = jointY + n, *farY = farX + n, *awayX = farY + n, *awayY = awayX + n;
  const float* lengthM = awayY + n;
  const __m512 one = _mm512_set1_ps(1.0f), eight = _mm512_set1_ps(8.0f), tiny = _mm512_set1_ps(1e-30f);
  const __m512 vpx = _mm512_set1_ps(q.px), vpy = _mm512_set1_ps(q.py), vfx = _mm512_set1_ps(q.fx);
  const __m512 vfy = _mm512_set1_ps(q.fy), vex = _mm512_set1_ps(q.ex), vey = _mm512_set1_ps(q.ey);
  const __m512 vlengthG = _mm512_set1_ps(q.lengthG), vover = _mm512_set1_ps(q.over);
  const __m512 vturnScale = _mm512_set1_ps(q.turnScale);
  std::uint32_t k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m512 gx = _mm512_sub_ps(vpx, _mm512_loadu_ps(jointX + k));
    const __m512 gy = _mm512_sub_ps(vpy, _mm512_loadu_ps(jointY + k));
    const __m512 g2 = _mm512_fmadd_ps(gx, gx, _mm512_mul_ps(gy, gy));
    const __m512 dx = _mm512_sub_ps(vfx, _mm512_loadu_ps(farX + k)), dy = _mm512_sub_ps(vfy, _mm512_loadu_ps(farY + k));
    const __m512 f2 = _mm512_fmadd_ps(dx, dx, _mm512_mul_ps(dy, dy));
    const __m512 lm = _mm512_loadu_ps(lengthM + k), wx = _mm512_loadu_ps(awayX + k), wy = _mm512_loadu_ps(awayY + k);
    const __m512 lengths = _mm512_add_ps(vlengthG, lm);
    const __m512 crossG = _mm512_abs_ps(_mm512_fmsub_ps(dx, vey, _mm512_mul_ps(dy, vex)));
    const __m512 crossM = _mm512_abs_ps(_mm512_fmsub_ps(dx, wy, _mm512_mul_ps(dy, wx)));
    const __m512 gap = _mm512_mul_ps(_mm512_mul_ps(g2, _mm512_rsqrt14_ps(_mm512_max_ps(g2, tiny))), vover);
    const __m512 share = _mm512_mul_ps(
        _mm512_mul_ps(_mm512_fmadd_ps(crossG, vlengthG, _mm512_mul_ps(crossM, lm)),
                      _mm512_rsqrt14_ps(_mm512_max_ps(f2, tiny))),
        _mm512_rcp14_ps(lengths));
    const __m512 q0 = _mm512_mul_ps(gap, _mm512_fmadd_ps(eight, share, one));
    const __m512 dot = _mm512_fmadd_ps(vex, wx, _mm512_mul_ps(vey, wy));
    const __m512 turn = _mm512_mul_ps(_mm512_sub_ps(_mm512_add_ps(one, dot), _mm512_set1_ps(2e-6f)), vturnScale);
    const __mmask16 over =
        _mm512_cmp_ps_mask(q0, _mm512_set1_ps(1.003f), _CMP_GT_OQ) |
        (_mm512_cmp_ps_mask(turn, _mm512_set1_ps(1.02f), _CMP_GE_OQ) &
         _mm512_cmp_ps_mask(q0, _mm512_set1_ps(0.997f), _CMP_LT_OQ));
    const __mmask16 keep = _mm512_cmp_ps_mask(f2, _mm512_set1_ps(1e-28f), _CMP_LE_OQ) |
                           _mm512_cmp_ps_mask(lengths, _mm512_set1_ps(1e-14f), _CMP_LE_OQ);
    const unsigned out = static_cast<unsigned>(over & ~keep) & 0xffffu;
    if (out == 0xffffu) continue;
    if ((out & 0xffu) != 0xffu)
      LeafBoundsByEight(q, jointX, n, k, k + 8, lo, cut, pass, passBound, passed, false);
    if ((out >> 8) != 0xffu)
      LeafBoundsByEight(q, jointX, n, k + 8, k + 16, lo, cut, pass, passBound, passed, false);
  }
  return k;
}
#pragma GCC diagnostic pop
#endif

// Whether LeafBounds screens sixteen ends at a time.
bool ScreensBySixteen() {
#if defined(__SSE2__)
  return vectorWidth.load(std::memory_order_relaxed) >= 512 && HasAvx() && HasAvx512();
#else
  return false;
#endif
}

}  // namespace

void StrokeWelder::SetVectorWidth(int bits) {
  vectorWidth.store(bits, std::memory_order_relaxed);
}

void StrokeWelder::BuildEndGrid(bool classOnly) {
  // With classOnly the ends of one class stand for all of its pieces.
  auto indexed = [&](std::size_t x) {
    if (endBox_[x].Empty()) return false;
    if (!classOnly) return true;
    const std::int32_t k = classOf_[x >> 1];
    return classMembers_[classStart_[static_cast<std::size_t>(k)]] == static_cast<std::uint32_t>(x >> 1);
  };
  float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX, widest = 0.0f;
  std::size_t boxed = 0;
  for (std::size_t x = 0; x < endBox_.size(); ++x) {
    const Box& box = endBox_[x];
    if (!indexed(x)) continue;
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
    if (!indexed(x)) continue;
    const int cx = CellOf(point_[x].x, gridX_, columns_), cy = CellOf(point_[x].y, gridY_, rows_);
    endCell_[x] = static_cast<std::uint32_t>(cy * columns_ + cx);
    ++cellStart_[endCell_[x] + 1];
  }
  for (std::size_t k = 0; k < cells; ++k) cellStart_[k + 1] += cellStart_[k];
  cellEnds_.resize(boxed);
  cellBoxes_.resize(boxed);
  std::vector<std::uint32_t> position(cellStart_.begin(), cellStart_.end() - 1);
  for (std::size_t x = 0; x < endBox_.size(); ++x) {
    if (!indexed(x)) continue;
    const std::uint32_t k = position[endCell_[x]]++;
    cellEnds_[k] = static_cast<std::int32_t>(x);
    cellBoxes_[k] = endBox_[x];  // beside each other, as the searches read them
  }
}

void StrokeWelder::EveryPairPass(float b, float a, float c, bool gridBuilt) {
  if (!gridBuilt) BuildEndGrid(false);
  const std::size_t groups = static_cast<std::size_t>(groupCount_);
  const std::size_t tasks = columns_ > 0 ? (groups + kGroupsPerTask - 1) / kGroupsPerTask : 0;
  const std::size_t slots = BatchSlots(workers_);
  if (offers_.size() < slots) offers_.resize(slots);
  if (candidates_.size() < slots) candidates_.resize(slots);
  auto score = [&](std::size_t task, std::size_t slot) {
    offers_[slot].clear();
    const std::size_t end = std::min(groups, (task + 1) * kGroupsPerTask);
    for (std::size_t i = task * kGroupsPerTask; i < end; ++i) ScoreGroup(i, b, a, c, candidates_[slot], offers_[slot]);
  };
  auto offer = [&](std::size_t task, std::size_t slot) {
    for (const Offer& o : offers_[slot]) {
      const int xg = 2 * o.g + o.ge, xm = 2 * o.m + o.me;
      TakeOffer(xg, xm, o.q);
      TakeOffer(xm, xg, o.q);
      ++offersMade_;
    }
    const std::size_t lastRow = std::min(groups, (task + 1) * kGroupsPerTask) - 1;
    CountVisited(VisitedThroughRow(static_cast<std::int64_t>(lastRow), groupCount_));
  };
  InBatches(
      workers_, tasks, [&](std::size_t slot) { return offers_[slot].size(); }, mostHeld_, score, offer);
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

// ---- classes and streams ----

bool StrokeWelder::BuildClasses(bool onlyLarge) {
  const std::size_t n = length_.size();
  auto keyOf = [&](std::size_t p) {
    const Box& b0 = endBox_[2 * p];
    const Box& b1 = endBox_[2 * p + 1];
    const float v[17] = {point_[2 * p].x, point_[2 * p].y, point_[2 * p + 1].x, point_[2 * p + 1].y, depth_[2 * p],
                         depth_[2 * p + 1], b0.minX, b0.minY, b0.maxX, b0.maxY, b1.minX, b1.minY, b1.maxX, b1.maxY,
                         dir_[p].x, dir_[p].y, length_[p]};
    PieceKey k;
    for (std::size_t w = 0; w < k.size(); ++w) k[w] = Bits(v[w]);
    return k;
  };
  hashes_.resize(n);
  order_.clear();
  for (std::size_t p = 0; p < n; ++p) {
    if (endBox_[2 * p].Empty() && endBox_[2 * p + 1].Empty()) continue;
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t w : keyOf(p)) h = (h ^ w) * 1099511628211ull;
    hashes_[p] = h;
    order_.push_back(static_cast<std::uint32_t>(p));
  }
  if (onlyLarge) {
    // Pieces of one class have one hash: without a run of more than kSmallClass equal hashes there is no large
    // class, which is all there is to know.
    sortedHashes_.clear();
    for (std::uint32_t p : order_) sortedHashes_.push_back(hashes_[p]);
    std::sort(sortedHashes_.begin(), sortedHashes_.end());
    std::size_t run = 1, longest = sortedHashes_.empty() ? 0 : 1;
    for (std::size_t k = 1; k < sortedHashes_.size(); ++k) {
      run = sortedHashes_[k] == sortedHashes_[k - 1] ? run + 1 : 1;
      longest = std::max(longest, run);
    }
    if (longest <= kSmallClass) return false;
  }
  classOf_.assign(n, -1);
  // Equal keys side by side, each run in index order. Sorted by hash and index first: a run of one hash is nearly
  // always one key, which a scan tells, and only a run that is not is sorted by its keys.
  {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> byHash(order_.size());
    for (std::size_t k = 0; k < order_.size(); ++k) byHash[k] = {hashes_[order_[k]], order_[k]};
    std::sort(byHash.begin(), byHash.end());
    for (std::size_t k = 0; k < order_.size(); ++k) order_[k] = byHash[k].second;
  }
  for (std::size_t first = 0; first < order_.size();) {
    std::size_t last = first + 1;
    while (last < order_.size() && hashes_[order_[last]] == hashes_[order_[first]]) ++last;
    const PieceKey key = keyOf(order_[first]);
    bool one = true;
    for (std::size_t k = first + 1; k < last && one; ++k) one = keyOf(order_[k]) == key;
    if (!one)
      std::sort(order_.begin() + static_cast<std::ptrdiff_t>(first), order_.begin() + static_cast<std::ptrdiff_t>(last),
                [&](std::uint32_t l, std::uint32_t r) {
                  const PieceKey kl = keyOf(l), kr = keyOf(r);
                  return kl != kr ? kl < kr : l < r;
                });
    first = last;
  }
  const std::vector<std::uint32_t>& order = order_;
  auto same = [&](std::uint32_t l, std::uint32_t r) { return hashes_[l] == hashes_[r] && keyOf(l) == keyOf(r); };
  classStart_.clear();
  classMembers_.clear();
  classMembers_.reserve(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::uint32_t p = order[k];
    if (k == 0 || !same(p, order[k - 1]))
      classStart_.push_back(static_cast<std::uint32_t>(classMembers_.size()));
    classOf_[p] = static_cast<std::int32_t>(classStart_.size() - 1);
    classMembers_.push_back(p);
  }
  classStart_.push_back(static_cast<std::uint32_t>(classMembers_.size()));

  // Member lists: when objects join, one per class; else one per object of the class, holding the members that
  // belong to it (an intersection segment belongs to two).
  const bool betweenObjects = settings_[kWeldBetweenObjects] != 0.0f;
  const std::size_t classes = classStart_.size() - 1;
  listStart_.clear();
  listMembers_.clear();
  listObject_.clear();
  classLists_.assign(classes + 1, 0);
  std::vector<std::pair<std::int32_t, std::uint32_t>> byObject;
  for (std::size_t c = 0; c < classes; ++c) {
    classLists_[c] = static_cast<std::uint32_t>(listObject_.size());
    const std::uint32_t* first = classMembers_.data() + classStart_[c];
    const std::uint32_t* last = classMembers_.data() + classStart_[c + 1];
    if (betweenObjects) {
      listStart_.push_back(static_cast<std::uint32_t>(listMembers_.size()));
      listObject_.push_back(0);
      listMembers_.insert(listMembers_.end(), first, last);
      continue;
    }
    byObject.clear();
    for (const std::uint32_t* p = first; p != last; ++p) {
      byObject.emplace_back(instance_[*p], *p);
      if (otherInstance_[*p] != instance_[*p]) byObject.emplace_back(otherInstance_[*p], *p);
    }
    std::sort(byObject.begin(), byObject.end());
    for (std::size_t k = 0; k < byObject.size(); ++k) {
      if (k == 0 || byObject[k].first != byObject[k - 1].first) {
        listStart_.push_back(static_cast<std::uint32_t>(listMembers_.size()));
        listObject_.push_back(byObject[k].first);
      }
      listMembers_.push_back(byObject[k].second);
    }
  }
  classLists_[classes] = static_cast<std::uint32_t>(listObject_.size());
  listStart_.push_back(static_cast<std::uint32_t>(listMembers_.size()));
  anyLargeList_ = false;
  for (std::size_t k = 0; k + 1 < listStart_.size(); ++k)
    anyLargeList_ = anyLargeList_ || listStart_[k + 1] - listStart_[k] > kSmallClass;
  return true;
}

StrokeWelder::Crowd StrokeWelder::CrowdOfEnds(bool built) {
  // The grid of all ends holds them about one a cell, so the sum of its cells' counts squared is about the ends
  // where they are apart, and near the candidate pairs where they crowd. Estimated from every kCrowdSample-th end in
  // cell order (each adding its cell's count), which picks the ends of each cell in proportion to their number.
  if (columns_ == 0) return Crowd::kApart;
  const std::uint64_t ends = cellEnds_.size();
  std::uint64_t crowd = 0;
  for (std::size_t t = 0; t < cellEnds_.size(); t += kCrowdSample) {
    const std::uint32_t cell = endCell_[static_cast<std::size_t>(cellEnds_[t])];
    crowd += kCrowdSample * std::uint64_t{cellStart_[cell + 1] - cellStart_[cell]};
  }
  if (crowd <= kCrowd * ends) return Crowd::kApart;
  // In the cells that crowd, the same sum over the classes with ends there, told apart by their pieces' hashes (the
  // same for pieces alike, and rarely for others): about the pairs of classes the streams would score there.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> crowded;  // (cell, hash)
  std::uint64_t pieceCrowd = 0, classCrowd = 0;
  for (std::size_t cell = 0; cell + 1 < cellStart_.size(); ++cell) {
    const std::uint64_t count = cellStart_[cell + 1] - cellStart_[cell];
    if (count <= kCrowd) continue;
    pieceCrowd += count * count;
    for (std::size_t t = cellStart_[cell]; t < cellStart_[cell + 1]; ++t)
      crowded.emplace_back(static_cast<std::uint32_t>(cell), hashes_[static_cast<std::size_t>(cellEnds_[t]) >> 1]);
  }
  std::sort(crowded.begin(), crowded.end());
  for (std::size_t first = 0; first < crowded.size();) {
    std::uint64_t classes = 0;
    std::size_t last = first;
    for (; last < crowded.size() && crowded[last].first == crowded[first].first; ++last)
      classes += last == first || crowded[last].second != crowded[last - 1].second ? 1 : 0;
    classCrowd += classes * classes;
    first = last;
  }
  if (pieceCrowd <= kFewerClassPairs * classCrowd) return Crowd::kOfOwnClasses;
  if (!built) BuildClasses(false);
  return Crowd::kInSmallClasses;
}

std::int32_t StrokeWelder::ListOf(std::int32_t cls, std::int32_t v) const {
  const std::size_t c = static_cast<std::size_t>(cls);
  if (settings_[kWeldBetweenObjects] != 0.0f) return static_cast<std::int32_t>(classLists_[c]);
  const auto first = listObject_.begin() + classLists_[c], last = listObject_.begin() + classLists_[c + 1];
  const auto it = std::lower_bound(first, last, v);
  return it != last && *it == v ? static_cast<std::int32_t>(it - listObject_.begin()) : -1;
}

void StrokeWelder::MeetClasses(float b, float a, float c) {
  const std::size_t classes = classStart_.size() - 1;
  // The classes a class meets are found through the grid of the classes' first pieces, and scored with those
  // pieces: every member scores as they do. Classes in the order of their first pieces, whose ends lie near those of
  // the pieces before and after them more often than classes in hash order do; tasks of consecutive ones, each into
  // lists of its own.
  classOrder_.clear();
  for (std::size_t p = 0; p < classOf_.size(); ++p) {
    const std::int32_t k = classOf_[p];
    if (k >= 0 && classMembers_[classStart_[static_cast<std::size_t>(k)]] == p)
      classOrder_.push_back(static_cast<std::uint32_t>(k));
  }
  const std::size_t perTask = 64;
  const std::size_t tasks = (classes + perTask - 1) / perTask;
  struct Found {
    std::vector<Meeting> lows, above;                 // above: cls names the class above
    std::vector<std::uint32_t> lowCount, aboveCount;  // per class of the task
  };
  std::vector<Found> found(tasks);
  auto meet = [&](int task) {
    std::vector<std::int32_t> met;
    std::vector<Meeting> meetings;
    std::vector<std::uint32_t> members;
    std::vector<Reach> reaches;
    Found& out = found[static_cast<std::size_t>(task)];
    const std::size_t end = std::min(classes, (static_cast<std::size_t>(task) + 1) * perTask);
    for (std::size_t position = static_cast<std::size_t>(task) * perTask; position < end; ++position) {
      const std::size_t k = classOrder_[position];
      const std::uint32_t g = classMembers_[classStart_[k]];
      met.clear();
      for (std::size_t x = 2 * std::size_t{g}; x < 2 * std::size_t{g} + 2; ++x) {
        const Box& box = endBox_[x];
        if (box.Empty()) continue;
        const int cx0 = CellOf(box.minX - reach_, gridX_, columns_), cx1 = CellOf(box.maxX + reach_, gridX_, columns_);
        const int cy0 = CellOf(box.minY - reach_, gridY_, rows_), cy1 = CellOf(box.maxY + reach_, gridY_, rows_);
        for (int y = cy0; y <= cy1; ++y) {
          const std::size_t row = std::size_t(y) * std::size_t(columns_);
          const std::size_t from = cellStart_[row + std::size_t(cx0)];
          const std::size_t to = cellStart_[row + std::size_t(cx1) + 1];
          for (std::size_t e = from; e < to; ++e)
            if (box.Overlaps(cellBoxes_[e])) met.push_back(classOf_[static_cast<std::size_t>(cellEnds_[e]) >> 1]);
        }
      }
      std::sort(met.begin(), met.end());
      met.erase(std::unique(met.begin(), met.end()), met.end());
      meetings.clear();
      const std::size_t lowsBefore = out.lows.size(), aboveBefore = out.above.size();
      for (const std::int32_t cls : met) {
        // A class none of whose members lies above a piece of class k has no stream from it.
        if (classMembers_[classStart_[static_cast<std::size_t>(cls) + 1] - 1] <= g) continue;
        const std::uint32_t m = classMembers_[classStart_[static_cast<std::size_t>(cls)]];
        Offer best;
        if (!ScorePieces(static_cast<int>(g), static_cast<int>(m), b, a, c, best)) continue;
        const Meeting meeting{static_cast<std::uint32_t>(cls), best.ge, best.me, best.q};
        if (best.q <= 1.0f) {
          out.lows.push_back(meeting);
        } else {
          meetings.push_back(meeting);
          out.above.push_back(meeting);
        }
      }
      LowerBelow(k, meetings, members, reaches);
      out.lowCount.push_back(static_cast<std::uint32_t>(out.lows.size() - lowsBefore));
      out.aboveCount.push_back(static_cast<std::uint32_t>(out.above.size() - aboveBefore));
    }
  };
  if (workers_) {
    workers_->ForEach(static_cast<int>(tasks), meet);
  } else {
    for (std::size_t t = 0; t < tasks; ++t) meet(static_cast<int>(t));
  }
  // Lists by class: those of at most 1 by the class below, those above 1 by the class above (cls then names the
  // class below).
  lowStart_.assign(classes + 1, 0);
  aboveStart_.assign(classes + 1, 0);
  for (std::size_t t = 0, position = 0; t < tasks; ++t) {
    for (const std::uint32_t count : found[t].lowCount) lowStart_[classOrder_[position++] + 1] = count;
    for (const Meeting& meeting : found[t].above) ++aboveStart_[meeting.cls + 1];
  }
  for (std::size_t k = 0; k < classes; ++k) {
    lowStart_[k + 1] += lowStart_[k];
    aboveStart_[k + 1] += aboveStart_[k];
  }
  lows_.resize(lowStart_[classes]);
  above_.resize(aboveStart_[classes]);
  std::vector<std::uint32_t> next(aboveStart_.begin(), aboveStart_.end() - 1);
  for (std::size_t t = 0, position = 0; t < tasks; ++t) {
    const Found& from = found[t];
    std::size_t low = 0, high = 0;
    for (std::size_t c = 0; c < from.lowCount.size(); ++c, ++position) {
      const std::uint32_t k = classOrder_[position];
      std::copy_n(from.lows.begin() + static_cast<std::ptrdiff_t>(low), from.lowCount[c], lows_.begin() + lowStart_[k]);
      low += from.lowCount[c];
      for (std::uint32_t n = 0; n < from.aboveCount[c]; ++n, ++high) {
        Meeting meeting = from.above[high];
        const std::uint32_t to = meeting.cls;
        meeting.cls = k;
        above_[next[to]++] = meeting;
      }
    }
    found[t] = {};
  }
  PlanLowLists();
}

void StrokeWelder::PlanLowLists() {
  // Every piece of class k meets the classes of lows_[lowStart_[k] ..] on its objects' lists there. For each list
  // of k (one object) this plans, once, the meetings whose class has a list on that object, with that list: found by
  // walking k's objects beside theirs (both in order). A piece then goes through the plans of its one or two
  // objects, not through every meeting of its class. Where the table would be many times larger than the meetings
  // and pieces it stands for, StreamsOfGroup looks the lists up piece by piece instead.
  planStart_.clear();
  planned_.clear();
  if (settings_[kWeldBetweenObjects] != 0.0f) return;
  const std::size_t classes = classStart_.size() - 1;
  const std::size_t limit = 8 * (lows_.size() + length_.size());
  std::vector<std::uint32_t> ownOf;  // the list of k each entry of planned_ is for, as it is found
  for (std::size_t k = 0; k < classes; ++k) {
    for (std::size_t e = lowStart_[k]; e < lowStart_[k + 1]; ++e) {
      const std::size_t c = lows_[e].cls;
      std::uint32_t theirs = classLists_[c];
      for (std::uint32_t own = classLists_[k]; own < classLists_[k + 1] && theirs < classLists_[c + 1]; ++own) {
        while (theirs < classLists_[c + 1] && listObject_[theirs] < listObject_[own]) ++theirs;
        if (theirs == classLists_[c + 1] || listObject_[theirs] != listObject_[own]) continue;
        planned_.push_back(Planned{static_cast<std::uint32_t>(e), static_cast<std::int32_t>(theirs)});
        ownOf.push_back(own);
      }
    }
    if (planned_.size() > limit || planned_.size() >= UINT32_MAX) {
      planned_ = {};
      return;
    }
  }
  // By the list of k, each in meeting order (a stable counting sort).
  planStart_.assign(listObject_.size() + 1, 0);
  for (const std::uint32_t own : ownOf) ++planStart_[own + 1];
  for (std::size_t l = 0; l < listObject_.size(); ++l) planStart_[l + 1] += planStart_[l];
  std::vector<Planned> sorted(planned_.size());
  std::vector<std::uint32_t> at(planStart_.begin(), planStart_.end() - 1);
  for (std::size_t t = 0; t < planned_.size(); ++t) sorted[at[ownOf[t]]++] = planned_[t];
  planned_.swap(sorted);
}

void StrokeWelder::LowerBelow(std::size_t k, const std::vector<Meeting>& meetings, std::vector<std::uint32_t>& members,
                              std::vector<Reach>& reaches) {
  if (meetings.empty()) return;
  const bool betweenObjects = settings_[kWeldBetweenObjects] != 0.0f;
  auto listSize = [&](std::int32_t list) -> std::size_t {
    return list < 0 ? 0 : listStart_[static_cast<std::size_t>(list) + 1] - listStart_[static_cast<std::size_t>(list)];
  };
  members.assign(classMembers_.begin() + classStart_[k], classMembers_.begin() + classStart_[k + 1]);
  // Pieces on the same objects meet the same lists: one sweep per pair of objects, highest piece first.
  auto objects = [&](std::uint32_t p) {
    return betweenObjects ? std::pair<std::int32_t, std::int32_t>(0, 0)
                          : std::pair<std::int32_t, std::int32_t>(instance_[p], otherInstance_[p]);
  };
  std::sort(members.begin(), members.end(), [&](std::uint32_t l, std::uint32_t r) {
    const auto ol = objects(l), orr = objects(r);
    return ol != orr ? ol < orr : l > r;
  });
  for (std::size_t first = 0; first < members.size();) {
    const auto [v, w] = objects(members[first]);
    std::size_t last = first;
    while (last < members.size() && objects(members[last]) == std::make_pair(v, w)) ++last;
    // A stream reaches the members above g: g's ends get its score while the class has a member above g other
    // than link_[g], that is while its second highest is above g, or its highest is and is not linked to g.
    reaches.clear();
    for (const Meeting& meeting : meetings) {
      const std::int32_t cls = static_cast<std::int32_t>(meeting.cls);
      const std::int32_t lists[2] = {ListOf(cls, v), w != v ? ListOf(cls, w) : -1};
      std::int64_t top0 = -1, top1 = -1;  // the two highest distinct members of the lists
      for (const std::int32_t list : lists) {
        const std::size_t size = listSize(list);
        for (std::size_t t = size > 2 ? size - 2 : 0; t < size; ++t) {
          const std::int64_t p = listMembers_[listStart_[static_cast<std::size_t>(list)] + t];
          if (p == top0 || p == top1) continue;
          if (p > top0) {
            top1 = top0;
            top0 = p;
          } else if (p > top1) {
            top1 = p;
          }
        }
      }
      if (top0 < 0) continue;
      reaches.push_back(Reach{static_cast<std::uint32_t>(top0), static_cast<std::int32_t>(top0), meeting.q,
                              std::uint8_t(meeting.ge)});
      if (top1 >= 0)
        reaches.push_back(Reach{static_cast<std::uint32_t>(top1), -1, meeting.q, std::uint8_t(meeting.ge)});
    }
    std::sort(reaches.begin(), reaches.end(), [](const Reach& l, const Reach& r) { return l.at > r.at; });
    Lowest reach[2];
    float every[2] = {FLT_MAX, FLT_MAX};
    std::size_t next = 0;
    for (std::size_t t = first; t < last; ++t) {
      const std::uint32_t g = members[t];
      for (; next < reaches.size() && reaches[next].at > g; ++next) {
        const Reach& r = reaches[next];
        if (r.piece < 0) {
          every[r.end] = std::min(every[r.end], r.q);
        } else {
          reach[r.end].Add(r.q, r.piece);
        }
      }
      for (int ge = 0; ge < 2; ++ge)
        aboveLowest_[2 * std::size_t{g} + ge] = std::min(every[ge], reach[ge].Without(link_[g]));
    }
    first = last;
  }
}

void StrokeWelder::StreamsOfGroup(std::size_t i, std::vector<Stream>& out) const {
  const std::size_t n = length_.size();
  const std::size_t gEnd = std::min(n, (i + 1) * kGroupSize);
  const bool betweenObjects = settings_[kWeldBetweenObjects] != 0.0f;
  auto add = [&](std::size_t g, const Meeting& meeting, std::int32_t list0, std::int32_t list1) {
    // Only if some member lies above g.
    for (const std::int32_t list : {list0, list1}) {
      if (list < 0 || listMembers_[listStart_[static_cast<std::size_t>(list) + 1] - 1] <= g) continue;
      out.push_back(Stream{static_cast<std::int32_t>(g), static_cast<std::int32_t>(meeting.cls), list0, list1,
                           meeting.q, std::uint8_t(meeting.ge), std::uint8_t(meeting.me)});
      return;
    }
  };
  for (std::size_t g = i * kGroupSize; g < gEnd; ++g) {
    const std::int32_t own = classOf_[g];
    if (own < 0) continue;
    const std::size_t lowFirst = lowStart_[static_cast<std::size_t>(own)];
    const std::size_t lowLast = lowStart_[static_cast<std::size_t>(own) + 1];
    const bool two = otherInstance_[g] != instance_[g];
    if (betweenObjects) {
      // The members that may join g: all of them.
      for (std::size_t e = lowFirst; e < lowLast; ++e)
        add(g, lows_[e], static_cast<std::int32_t>(classLists_[lows_[e].cls]), -1);
    } else if (!planStart_.empty()) {
      // Those that share an object with g: the plans of g's one or two lists, merged in meeting order.
      const std::size_t l0 = static_cast<std::size_t>(ListOf(own, instance_[g]));
      const Planned *a = planned_.data() + planStart_[l0], *aEnd = planned_.data() + planStart_[l0 + 1];
      const Planned *b = aEnd, *bEnd = aEnd;
      if (two) {
        const std::size_t l1 = static_cast<std::size_t>(ListOf(own, otherInstance_[g]));
        b = planned_.data() + planStart_[l1];
        bEnd = planned_.data() + planStart_[l1 + 1];
      }
      while (a != aEnd || b != bEnd) {
        if (b == bEnd || (a != aEnd && a->e < b->e)) {
          add(g, lows_[a->e], a->list, -1);
          ++a;
        } else if (a == aEnd || b->e < a->e) {
          add(g, lows_[b->e], b->list, -1);
          ++b;
        } else {
          add(g, lows_[a->e], a->list, b->list);
          ++a;
          ++b;
        }
      }
    } else {
      for (std::size_t e = lowFirst; e < lowLast; ++e) {
        const std::int32_t cls = static_cast<std::int32_t>(lows_[e].cls);
        std::int32_t lists[2] = {ListOf(cls, instance_[g]), two ? ListOf(cls, otherInstance_[g]) : -1};
        if (lists[0] < 0) std::swap(lists[0], lists[1]);
        add(g, lows_[e], lists[0], lists[1]);
      }
    }
  }
}

void StrokeWelder::PairPass(float b, float a, float c, bool upToOne) {
  if (search_ == PairSearch::kEveryPair) {
    EveryPairPass(b, a, c);
    return;
  }
  // Without a large class the pairs are few, unless the ends crowd at a few points while being alike in small
  // classes (ends that differ by rounding); each candidate pair is then offered as it is.
  if (search_ == PairSearch::kNearest) {
    BuildEndGrid(false);
    if (!NearestPass(b, a, c, upToOne)) EveryPairPass(b, a, c, true);
    return;
  }
  bool built = BuildClasses(search_ == PairSearch::kAuto);
  StopIfAborted();
  if (search_ == PairSearch::kAuto && (!built || !anyLargeList_)) {
    BuildEndGrid(false);
    const Crowd crowd = CrowdOfEnds(built);
    if (crowd != Crowd::kInSmallClasses) {
      if (crowd == Crowd::kApart || !NearestPass(b, a, c, upToOne)) EveryPairPass(b, a, c, true);
      return;
    }
    built = true;
  } else if (search_ == PairSearch::kAuto) {
    // A few large classes among ends that crowd with nearly every piece a class of its own (spokes into one joint,
    // some of them alike to the last bit) make the pairs of classes about as many as the pairs of pieces: the
    // streams would score each of them, so the ends look for their best offers there too. Only where the large
    // lists hold a small share of the members is that worth the crowd test.
    std::size_t inLarge = 0;
    for (std::size_t k = 0; k + 1 < listStart_.size(); ++k)
      if (listStart_[k + 1] - listStart_[k] > kSmallClass) inLarge += listStart_[k + 1] - listStart_[k];
    if (inLarge * kFewLarge < listMembers_.size()) {
      BuildEndGrid(false);
      if (CrowdOfEnds(true) == Crowd::kOfOwnClasses && NearestPass(b, a, c, upToOne)) return;
    }
  }
  // (Meeting holds a class in 30 bits: more classes than that would not fit in memory anyway.)
  if (!built || classStart_.size() > (std::size_t{1} << 30)) {
    EveryPairPass(b, a, c);
    return;
  }
  BuildEndGrid(true);
  StopIfAborted();
  const std::size_t groups = static_cast<std::size_t>(groupCount_);
  const std::size_t tasks = columns_ > 0 ? (groups + kGroupsPerTask - 1) / kGroupsPerTask : 0;
  aboveLowest_.assign(score_.size(), FLT_MAX);
  // The scores above 1 first, held apart until the offers of at most 1 have been made.
  if (tasks > 0) {
    MeetClasses(b, a, c);
    mostHeld_ = std::max(mostHeld_, lows_.size() + above_.size());
    LowerScoresAbove();
  }
  StopIfAborted();
  const std::size_t slots = BatchSlots(workers_);
  if (streams_.size() < slots) streams_.resize(slots);
  if (groupStreams_.size() < slots) groupStreams_.resize(slots);
  auto find = [&](std::size_t task, std::size_t slot) {
    streams_[slot].clear();
    groupStreams_[slot].clear();
    const std::size_t end = std::min(groups, (task + 1) * kGroupsPerTask);
    for (std::size_t i = task * kGroupsPerTask; i < end; ++i) {
      groupStreams_[slot].push_back(streams_[slot].size());
      StreamsOfGroup(i, streams_[slot]);
    }
    groupStreams_[slot].push_back(streams_[slot].size());
  };
  auto offer = [&](std::size_t task, std::size_t slot) {
    if (slot == 0) StopIfAborted();
    const std::size_t end = std::min(groups, (task + 1) * kGroupsPerTask);
    for (std::size_t i = task * kGroupsPerTask; i < end; ++i) {
      const std::size_t k = i - task * kGroupsPerTask;
      OfferGroup(i, streams_[slot], groupStreams_[slot][k], groupStreams_[slot][k + 1]);
    }
    CountVisited(VisitedThroughRow(static_cast<std::int64_t>(end - 1), groupCount_));
  };
  skipLists_.clear();
  skipIndex_.clear();
  reopened_.clear();
  InBatches(
      workers_, tasks, [&](std::size_t slot) { return streams_[slot].size(); }, mostHeld_, find, offer);
  for (std::size_t x = 0; x < score_.size(); ++x) score_[x] = std::min(score_[x], aboveLowest_[x]);
  const std::int64_t all = groupCount_ * (groupCount_ + 1) / 2;
  CountVisited(all);
  visitedBefore_ += all;
}

std::int32_t StrokeWelder::BuildNearTree(std::uint32_t lo, std::uint32_t hi, double posScale, double dirScale) {
  const std::int32_t index = static_cast<std::int32_t>(nearNodes_.size());
  const NearNode node = NodeOver(lo, hi);
  auto away = [&](std::int32_t y) {
    const Point2 d = dir_[static_cast<std::size_t>(y) >> 1];
    return (y & 1) ? Point2(-d.x, -d.y) : d;
  };
  nearNodes_.push_back(node);
  if (hi - lo <= kNearLeaf) return index;
  // Split across the widest spread, positions and directions weighed by how fast a score changes with them.
  const double spread[6] = {(double(node.joint.maxX) - node.joint.minX) * posScale,
                            (double(node.joint.maxY) - node.joint.minY) * posScale,
                            (double(node.far.maxX) - node.far.minX) * posScale,
                            (double(node.far.maxY) - node.far.minY) * posScale,
                            (double(node.exMax) - node.exMin) * dirScale,
                            (double(node.eyMax) - node.eyMin) * dirScale};
  const int axis = static_cast<int>(std::max_element(spread, spread + 6) - spread);
  auto key = [&](std::int32_t y) {
    const std::size_t u = static_cast<std::size_t>(y);
    switch (axis) {
      case 0: return point_[u].x;
      case 1: return point_[u].y;
      case 2: return point_[u ^ 1].x;
      case 3: return point_[u ^ 1].y;
      case 4: return away(y).x;
      default: return away(y).y;
    }
  };
  const std::uint32_t mid = lo + (hi - lo) / 2;
  std::nth_element(nearEnds_.begin() + lo, nearEnds_.begin() + mid, nearEnds_.begin() + hi,
                   [&](std::int32_t l, std::int32_t r) { return key(l) != key(r) ? key(l) < key(r) : l < r; });
  const std::int32_t left = BuildNearTree(lo, mid, posScale, dirScale);
  const std::int32_t right = BuildNearTree(mid, hi, posScale, dirScale);
  nearNodes_[static_cast<std::size_t>(index)].left = left;
  nearNodes_[static_cast<std::size_t>(index)].right = right;
  return index;
}

double StrokeWelder::NearBound(std::size_t x, const NearNode& node, float b, float a, double& hint,
                               bool& across) const {
  // ScorePieces scores end x with an end y: the gap term q0 is the gap over b times a factor F of 1 to 9 (9 for
  // pieces side by side), and below 1 it is raised by the turn term, T (1 - q0), T = (1 + ex . ey) a with ex, ey the
  // directions away from the joint; so the score is q0 from 1 on, and q0 + T (1 - q0) below. Over the node, q0 lies
  // between the nearest gap over b times the least F its far points and directions allow, and the farthest gap over
  // b times 9; T is at least its least over the directions. The bound is the least such a score can be, less
  // rounding (the margins are many times the float errors of the scoring).
  const std::size_t g = x >> 1;
  const Point2 p = point_[x], far = point_[x ^ 1];
  const double sign = (x & 1) ? -1.0 : 1.0;
  const double ex = sign * dir_[g].x, ey = sign * dir_[g].y, lengthG = length_[g];
  auto outside = [](double v, double lo, double hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0; };
  auto farthest = [](double v, double lo, double hi) { return std::max(std::fabs(v - lo), std::fabs(v - hi)); };
  const double gx = outside(p.x, node.joint.minX, node.joint.maxX), gy = outside(p.y, node.joint.minY, node.joint.maxY);
  const double gapMin = std::sqrt(gx * gx + gy * gy);
  const double hx = farthest(p.x, node.joint.minX, node.joint.maxX), hy = farthest(p.y, node.joint.minY, node.joint.maxY);
  const double gapMax = std::sqrt(hx * hx + hy * hy);
  // d, the far points' difference, lies in a box. The side share is a weighing of |d x e| / |d| for x's direction and
  // the other's, each the sine of the angle between d and that direction: over a box of d clear of the origin it is
  // least and most at the box's corners, unless the box meets the line of the direction (then it is 0 at the least)
  // or its perpendicular (then 1 at the most). The crosses and dots are linear in each of d and the other direction,
  // so over the box of directions too their signs and extremes are those of the corners.
  const double dx[2] = {double(far.x) - node.far.maxX, double(far.x) - node.far.minX};
  const double dy[2] = {double(far.y) - node.far.maxY, double(far.y) - node.far.minY};
  const double ox = outside(0.0, dx[0], dx[1]), oy = outside(0.0, dy[0], dy[1]);
  const double dMin = std::sqrt(ox * ox + oy * oy);
  const double mx[2] = {node.exMin, node.exMax}, my[2] = {node.eyMin, node.eyMax};
  double dot = INFINITY;
  for (const double wx : mx)
    for (const double wy : my) dot = std::min(dot, ex * wx + ey * wy);
  // F - 1 is 8 (|d x eG| lG + |d x eM| lM) / ((lG + lM) |d|), a share of at most 1 that is least and most at
  // either end of the range of lM (and 0 where the far points meet).
  double sideMin = 0.0, sideMax = 1.0;
  if (dMin > 0.0) {
    // Over the corners, with d made a unit: the least and most of the crosses and dots with x's direction (G) and
    // the other's (M).
    double crossG[2] = {INFINITY, -INFINITY}, dotG[2] = {INFINITY, -INFINITY};
    double crossM[2] = {INFINITY, -INFINITY}, dotM[2] = {INFINITY, -INFINITY};
    for (const double vx : dx) {
      for (const double vy : dy) {
        const double over = 1.0 / std::sqrt(vx * vx + vy * vy);
        const double ux = vx * over, uy = vy * over;
        const double cg = ux * ey - uy * ex, dg = ux * ex + uy * ey;
        crossG[0] = std::min(crossG[0], cg);
        crossG[1] = std::max(crossG[1], cg);
        dotG[0] = std::min(dotG[0], dg);
        dotG[1] = std::max(dotG[1], dg);
        // Over the box of directions, the cross ux wy - uy wx and the dot ux wx + uy wy are least and most at the
        // corners the signs of ux and uy pick (the rounding of each product and of their sum keeps that order).
        const bool upX = ux >= 0.0, upY = uy >= 0.0;
        const double cmLow = ux * my[upX ? 0 : 1] - uy * mx[upY ? 1 : 0];
        const double cmTop = ux * my[upX ? 1 : 0] - uy * mx[upY ? 0 : 1];
        const double dmLow = ux * mx[upX ? 0 : 1] + uy * my[upY ? 0 : 1];
        const double dmTop = ux * mx[upX ? 1 : 0] + uy * my[upY ? 1 : 0];
        crossM[0] = std::min(crossM[0], cmLow);
        crossM[1] = std::max(crossM[1], cmTop);
        dotM[0] = std::min(dotM[0], dmLow);
        dotM[1] = std::max(dotM[1], dmTop);
      }
    }
    // The sines: least 0 where the crosses change sign, most 1 where the dots do.
    auto least = [](const double* range) { return range[0] > 0.0 ? range[0] : range[1] < 0.0 ? -range[1] : 0.0; };
    auto most = [](const double* cross, const double* dot) {
      return dot[0] > 0.0 || dot[1] < 0.0 ? std::max(std::fabs(cross[0]), std::fabs(cross[1])) : 1.0;
    };
    const double sineG[2] = {least(crossG), most(crossG, dotG)}, sineM[2] = {least(crossM), most(crossM, dotM)};
    double low = INFINITY, top = 0.0;
    for (const double lengthM : {double(node.lengthMin), double(node.lengthMax)}) {
      const double lengths = lengthG + lengthM;
      low = std::min(low, lengths > 0.0 ? (sineG[0] * lengthG + sineM[0] * lengthM) / lengths : 0.0);
      top = std::max(top, lengths > 0.0 ? (sineG[1] * lengthG + sineM[1] * lengthM) / lengths : 1.0);
    }
    if (dMin > kNoSide && lengthG + node.lengthMin > kNoSide) sideMin = std::max(0.0, low * (1.0 - 1e-4) - 1e-5);
    sideMax = std::min(sideMax, top * (1.0 + 1e-4) + 1e-5);
  }
  const double q0Min = gapMin / double(b) * (1.0 + 8.0 * sideMin) * (1.0 - 1e-5);
  const double q0Max = gapMax / double(b) * (1.0 + 8.0 * sideMax) * (1.0 + 1e-5) + 1e-6;
  // Below 0 too: the cosine of pieces in line may round above 1, and the score below q0.
  const double turn = (1.0 + dot - 2e-6) * double(a) * (1.0 - 1e-6);
  double bound = INFINITY;
  if (q0Max >= 1.0) bound = std::max(1.0, q0Min);
  if (q0Min < 1.0) {
    const double top = std::min(q0Max, 1.0);
    bound = std::min({bound, q0Min + turn * (1.0 - q0Min), top + turn * (1.0 - top)});
  }
  hint = std::fabs(0.5 * (q0Min + q0Max) - 1.0);
  across = std::min(1.0 - q0Min, q0Max - 1.0) >= kAcross * (q0Max - q0Min);
  bound = bound * (1.0 - 1e-5) - 1e-7;
  return ReachesOne(q0Min, q0Max, turn) ? bound : std::max(bound, double(kAboveOne));
}

std::uint32_t StrokeWelder::LeafBounds(std::size_t x, std::uint32_t lo, std::uint32_t hi, float b, float a, float cut,
                                       std::uint32_t* pass, float* passBound) const {
  // NearBound for a node of each end of nearEnds_[lo .. hi) alone, whose ranges are points: the pairing's score
  // less the same margins. It is found in floats, whose rounding here is as small as the scoring's (a few times
  // 1e-7 of each term, with no sums of terms of either sign but the crosses and the cosine, whose margins are
  // absolute), and the margins are many times both. The ends' data is read side by side and without branches,
  // eight or four ends at a time where the processor has the instructions for it.
  const std::size_t g = x >> 1, n = nearEnds_.size();
  const float px = point_[x].x, py = point_[x].y, fx = point_[x ^ 1].x, fy = point_[x ^ 1].y;
  const float sign = (x & 1) ? -1.0f : 1.0f;
  const float ex = sign * dir_[g].x, ey = sign * dir_[g].y, lengthG = length_[g];
  const float over = 1.0f / b, turnScale = a * (1.0f - 1e-6f);
  const float* jointX = nearLeaf_.data() + lo;
  const float *jointY = jointX + n, *farX = jointY + n, *farY = farX + n, *awayX = farY + n, *awayY = awayX + n;
  const float* lengthM = awayY + n;
  const std::uint32_t count = hi - lo;
  constexpr float kNoSideF = static_cast<float>(kNoSide);
  std::uint32_t k = 0, passed = 0;
#if defined(__SSE2__)
  const int width = vectorWidth.load(std::memory_order_relaxed);
  if (width >= 256 && HasAvx()) {
    const LeafQuery query{px, py, fx, fy, ex, ey, lengthG, over, turnScale};
    if (width >= 512 && cut <= 1.0f && HasAvx512())
      k = LeafBoundsBySixteen(query, jointX, n, count, lo, cut, pass, passBound, passed);
    k = LeafBoundsByEight(query, jointX, n, k, count, lo, cut, pass, passBound, passed);
  }
  // Four ends at a time, the same steps as below.
  if (width >= 128) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), noSide = _mm_set1_ps(kNoSideF);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 vpx = _mm_set1_ps(px), vpy = _mm_set1_ps(py), vfx = _mm_set1_ps(fx), vfy = _mm_set1_ps(fy);
    const __m128 vex = _mm_set1_ps(ex), vey = _mm_set1_ps(ey), vlengthG = _mm_set1_ps(lengthG);
    for (; k + 4 <= count; k += 4) {
      const __m128 gx = _mm_sub_ps(vpx, _mm_loadu_ps(jointX + k)), gy = _mm_sub_ps(vpy, _mm_loadu_ps(jointY + k));
      const __m128 gap = _mm_mul_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gy, gy))), _mm_set1_ps(over));
      const __m128 dx = _mm_sub_ps(vfx, _mm_loadu_ps(farX + k)), dy = _mm_sub_ps(vfy, _mm_loadu_ps(farY + k));
      const __m128 far = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
      const __m128 lm = _mm_loadu_ps(lengthM + k), wx = _mm_loadu_ps(awayX + k), wy = _mm_loadu_ps(awayY + k);
      const __m128 lengths = _mm_add_ps(vlengthG, lm);
      const __m128 side = _mm_and_ps(_mm_cmpgt_ps(far, noSide), _mm_cmpgt_ps(lengths, noSide));
      const __m128 crossG = _mm_and_ps(magnitude, _mm_sub_ps(_mm_mul_ps(dx, vey), _mm_mul_ps(dy, vex)));
      const __m128 crossM = _mm_and_ps(magnitude, _mm_sub_ps(_mm_mul_ps(dx, wy), _mm_mul_ps(dy, wx)));
      const __m128 share = _mm_div_ps(_mm_add_ps(_mm_mul_ps(crossG, vlengthG), _mm_mul_ps(crossM, lm)),
                                      _mm_max_ps(_mm_mul_ps(lengths, far), _mm_set1_ps(1e-30f)));
      const __m128 sideMin = _mm_and_ps(
          side, _mm_max_ps(zero, _mm_sub_ps(_mm_mul_ps(share, _mm_set1_ps(1.0f - 1e-4f)), _mm_set1_ps(1e-5f))));
      const __m128 sideMax = _mm_or_ps(
          _mm_and_ps(side,
                     _mm_min_ps(one, _mm_add_ps(_mm_mul_ps(share, _mm_set1_ps(1.0f + 1e-4f)), _mm_set1_ps(1e-5f)))),
          _mm_andnot_ps(side, one));
      const __m128 eight = _mm_set1_ps(8.0f);
      const __m128 q0Min =
          _mm_mul_ps(_mm_mul_ps(gap, _mm_add_ps(one, _mm_mul_ps(eight, sideMin))), _mm_set1_ps(1.0f - 1e-5f));
      const __m128 q0Max = _mm_add_ps(
          _mm_mul_ps(_mm_mul_ps(gap, _mm_add_ps(one, _mm_mul_ps(eight, sideMax))), _mm_set1_ps(1.0f + 1e-5f)),
          _mm_set1_ps(1e-6f));
      const __m128 dot = _mm_add_ps(_mm_mul_ps(vex, wx), _mm_mul_ps(vey, wy));
      const __m128 turn =
          _mm_mul_ps(_mm_sub_ps(_mm_add_ps(one, dot), _mm_set1_ps(2e-6f)), _mm_set1_ps(turnScale));
      const __m128 low = _mm_min_ps(q0Min, one), top = _mm_min_ps(q0Max, one);
      const __m128 below = _mm_min_ps(_mm_add_ps(low, _mm_mul_ps(turn, _mm_sub_ps(one, low))),
                                      _mm_add_ps(top, _mm_mul_ps(turn, _mm_sub_ps(one, top))));
      const __m128 turnUp = _mm_cmpge_ps(turn, zero);
      const __m128 floor = _mm_or_ps(_mm_and_ps(turnUp, q0Min), _mm_andnot_ps(turnUp, _mm_set1_ps(-INFINITY)));
      const __m128 bound =
          _mm_sub_ps(_mm_mul_ps(_mm_max_ps(floor, below), _mm_set1_ps(1.0f - 1e-5f)), _mm_set1_ps(1e-7f));
      // ReachesOne, four at a time: where it fails, the bound is raised above 1.
      const __m128 turnOver =
          _mm_mul_ps(_mm_sub_ps(one, q0Max), _mm_sub_ps(_mm_mul_ps(turn, _mm_set1_ps(float(1 - 1e-6))), one));
      const __m128 reaches =
          _mm_and_ps(_mm_cmple_ps(q0Min, one),
                     _mm_or_ps(_mm_cmpge_ps(q0Max, one), _mm_cmple_ps(turnOver, _mm_set1_ps(float(1e-6)))));
      const __m128 result =
          _mm_or_ps(_mm_and_ps(reaches, bound), _mm_andnot_ps(reaches, _mm_max_ps(bound, _mm_set1_ps(kAboveOne))));
      float bounds[4];
      _mm_storeu_ps(bounds, result);
      for (int mask = _mm_movemask_ps(_mm_cmple_ps(result, _mm_set1_ps(cut))); mask != 0; mask &= mask - 1) {
        const int i = __builtin_ctz(static_cast<unsigned>(mask));
        pass[passed] = lo + k + static_cast<std::uint32_t>(i);
        passBound[passed++] = bounds[i];
      }
    }
  }
#endif
  for (; k < count; ++k) {
    const float gx = px - jointX[k], gy = py - jointY[k];
    const float gap = std::sqrt(gx * gx + gy * gy) * over;
    const float dx = fx - farX[k], dy = fy - farY[k];
    const float far = std::sqrt(dx * dx + dy * dy);
    const float lengths = lengthG + lengthM[k];
    // Without a side factor (side 0) the share may be anything from 0 to 1.
    const float side = float(far > kNoSideF) * float(lengths > kNoSideF);
    const float share =
        (std::fabs(dx * ey - dy * ex) * lengthG + std::fabs(dx * awayY[k] - dy * awayX[k]) * lengthM[k]) /
        std::max(lengths * far, 1e-30f);
    const float sideMin = side * std::max(0.0f, share * (1.0f - 1e-4f) - 1e-5f);
    const float sideMax = 1.0f - side * (1.0f - std::min(1.0f, share * (1.0f + 1e-4f) + 1e-5f));
    const float q0Min = gap * (1.0f + 8.0f * sideMin) * (1.0f - 1e-5f);
    const float q0Max = gap * (1.0f + 8.0f * sideMax) * (1.0f + 1e-5f) + 1e-6f;
    const float turn = (1.0f + (ex * awayX[k] + ey * awayY[k]) - 2e-6f) * turnScale;
    // The score is q0 from 1 on and q0 + T (1 - q0) below, linear in q0 on either side: least at q0Min, or where
    // the range of q0 below 1 starts or ends.
    const float low = std::min(q0Min, 1.0f), top = std::min(q0Max, 1.0f);
    const float below = std::min(low + turn * (1.0f - low), top + turn * (1.0f - top));
    // At least q0 too, unless the turn term is below 0 (pieces in line, their cosine rounded above 1).
    const float bound = (turn >= 0.0f ? std::max(q0Min, below) : below) * (1.0f - 1e-5f) - 1e-7f;
    const float result = ReachesOne(q0Min, q0Max, turn) ? bound : std::max(bound, kAboveOne);
    if (result <= cut) {
      pass[passed] = lo + k;
      passBound[passed++] = result;
    }
  }
  return passed;
}

std::size_t StrokeWelder::Front::StepOf(std::int32_t m) const {
  return static_cast<std::size_t>(
      std::lower_bound(steps.begin(), steps.end(), m, [](const auto& s, std::int32_t p) { return s.first < p; }) -
      steps.begin());
}

float StrokeWelder::Front::Allowed(std::int32_t m) const {
  const auto at = steps.begin() + static_cast<std::ptrdiff_t>(StepOf(m));
  if (at != steps.end() && at->first == m) return NAN;
  return at == steps.begin() ? level : std::prev(at)->second.q;
}

float StrokeWelder::Front::Below(std::int32_t m) const {
  const auto at = steps.begin() + static_cast<std::ptrdiff_t>(StepOf(m));
  return at == steps.begin() ? level : std::prev(at)->second.q;
}

void StrokeWelder::Front::Add(std::int32_t m, const Offer& o) {
  const auto at = steps.begin() + static_cast<std::ptrdiff_t>(StepOf(m));
  // The steps after m that o lies below are dropped: o comes before them.
  auto past = at;
  while (past != steps.end() && past->second.q > o.q) ++past;
  if (past == at) {
    steps.insert(at, {m, o});
  } else {
    *at = {m, o};
    steps.erase(std::next(at), past);
  }
}

template <bool kRaise>
std::uint64_t StrokeWelder::SearchOffers(std::size_t x, float cut, bool lowest, float b, float a, float c,
                                         std::vector<Offer>& out, Front* front) const {
  const Box& box = endBox_[x];
  if (box.Empty()) return 0;
  const std::size_t first = out.size();
  const std::size_t g = x >> 1;
  const bool betweenObjects = settings_[kWeldBetweenObjects] != 0.0f;
  const float sign = (x & 1) ? -1.0f : 1.0f;
  const double aim = std::atan2(-double(sign * dir_[g].y), -double(sign * dir_[g].x));  // continues x straight
  std::uint64_t looked = 0;
  std::vector<std::tuple<double, double, std::int32_t, bool>> heap;
  float leafBounds[kBoundRun];
  std::uint32_t leafPass[kBoundRun];
  auto consider = [&](std::int32_t y) __attribute__((always_inline)) {
    ++looked;
    const std::size_t m = static_cast<std::size_t>(y) >> 1;
    if (m == g || !box.Overlaps(endBox_[static_cast<std::size_t>(y)])) return;
    if (link_[g] == static_cast<int>(m) || link_[m] == static_cast<int>(g)) return;
    if (!betweenObjects && instance_[g] != instance_[m] && instance_[g] != otherInstance_[m] &&
        otherInstance_[g] != instance_[m] && otherInstance_[g] != otherInstance_[m])
      return;
    // A raise keeps one offer per piece, and only one no higher than the step before that piece.
    float allowed = cut;
    if constexpr (kRaise) {
      allowed = front->Allowed(static_cast<std::int32_t>(m));
      if (std::isnan(allowed)) return;
    }
    // Scored as the plain pass scores the pair, the lower piece first; the offer may go to g's other end.
    Offer o;
    if (!ScorePieces(static_cast<int>(std::min(g, m)), static_cast<int>(std::max(g, m)), b, a, c, o)) return;
    if ((g < m ? 2 * g + o.ge : 2 * g + o.me) != x || o.q > cut) return;
    if constexpr (kRaise) {
      if (o.q <= allowed) front->Add(static_cast<std::int32_t>(m), o);
      return;
    }
    if (lowest && o.q < cut) {
      out.resize(first);
      cut = o.q;
    }
    out.push_back(o);
  };
  // How far from aim the direction of an end at a gap from x between nearest and farthest may be for a pairing of
  // the two to score at most cut; below 0 where none can. With a gap term q0 below 1 the score is q0 + T (1 - q0),
  // T the turn term (1 + the cosine of that angle) times a, less rounding: at most cut for T up to
  // (cut - q0) / (1 - q0), which grows with q0 above 1 and falls with it below. The gap term is the gap over b
  // times 1 to 9 (9 for pieces side by side); from 1 on it is the score.
  auto within = [&](double nearest, double farthest, float upTo) {
    const double most = 9.001 * farthest * (1.0 + 1e-5) / double(b);  // the gap term before the turn, at most
    const double least = nearest * (1.0 - 1e-5) / double(b);           // and at least
    const double score = double(upTo) / (1.0 - 1e-5);
    double turn;  // the turn term at which the score may reach cut
    if (score >= 1.0) {
      if (most >= 1.0) return kPi;
      turn = 1.0 + (score - 1.0) / (1.0 - most);
    } else {
      if (least >= 1.0) return -1.0;
      turn = (score - least) / (1.0 - least);
    }
    const double cosine = 1.0 - 2e-6 - turn / double(a);
    return cosine <= -1.0 ? kPi : std::acos(std::min(1.0, cosine)) + 1e-6 + 1e-7;
  };
  struct PlaceGap {
    double bound, nearest, farthest;
    const NearNode* place;
  };
  thread_local std::vector<PlaceGap> places;  // kept between calls: most calls meet a place or two
  const int cx0 = CellOf(box.minX - reach_, gridX_, columns_), cx1 = CellOf(box.maxX + reach_, gridX_, columns_);
  const int cy0 = CellOf(box.minY - reach_, gridY_, rows_), cy1 = CellOf(box.maxY + reach_, gridY_, rows_);
  for (int cy = cy0; cy <= cy1; ++cy) {
    for (int cx = cx0; cx <= cx1; ++cx) {
      const std::size_t cell = std::size_t(cy) * std::size_t(columns_) + std::size_t(cx);
      const std::size_t from = cellStart_[cell], to = cellStart_[cell + 1];
      const std::int32_t slot = nearSlot_[cell];
      if (slot < 0) {
        for (std::size_t k = from; k < to; ++k)
          if (box.Overlaps(cellBoxes_[k])) consider(cellEnds_[k]);
        continue;
      }
      if (const std::int32_t root = nearRoot_[static_cast<std::size_t>(slot)]; root >= 0) {
        // Best first: the node of the lowest bound (and, among equal bounds, of the gap term nearest 1), passing
        // over nodes whose bound is above the best offer so far.
        heap.clear();
        auto push = [&](std::int32_t k) __attribute__((always_inline)) {
          double hint = 0.0;
          bool across = false;
          const double bound = NearBound(x, nearNodes_[static_cast<std::size_t>(k)], b, a, hint, across);
          ++looked;
          if (bound <= double(cut)) {
            heap.push_back({bound, hint, k, across});
            std::push_heap(heap.begin(), heap.end(), std::greater<>());
          }
        };
        // Most ends of a leaf lie well off the best score: a bound on each one's pairing with x, found for the
        // whole leaf at once, passes over them before the four pairings of the two pieces are scored. (An offer to
        // x from the other end of that piece is found when that end is looked at: its box overlaps x's too.) The
        // bounds cost about what scoring one pair of pieces does for every four ends: each four count as one end
        // looked at, and each end scored as one more.
        const bool bySixteen = ScreensBySixteen();
        auto boundEach = [&](const NearNode& node) {
          looked += (node.hi - node.lo + 3) / 4;
          for (std::uint32_t run = node.lo; run < node.hi; run += kBoundRun) {
            const std::uint32_t passed =
                LeafBounds(x, run, std::min(node.hi, run + kBoundRun), b, a, cut, leafPass, leafBounds);
            for (std::uint32_t i = 0; i < passed; ++i)
              if (leafBounds[i] <= cut) consider(nearEnds_[leafPass[i]]);
          }
        };
        push(root);
        while (!heap.empty()) {
          std::pop_heap(heap.begin(), heap.end(), std::greater<>());
          const auto [bound, hint, k, across] = heap.back();
          heap.pop_back();
          if (bound > double(cut)) continue;
          const NearNode& node = nearNodes_[static_cast<std::size_t>(k)];
          const std::uint32_t size = node.hi - node.lo;
          if (node.left < 0 || (across && cut <= 1.0f && size <= kAcrossNode)) {
            boundEach(node);
            continue;
          }
          const bool pair = across && cut <= 1.0f && size <= kAcrossPair && bySixteen;
          for (const std::int32_t child : {node.left, node.right}) {
            const NearNode& part = nearNodes_[static_cast<std::size_t>(child)];
            if (!box.Overlaps(part.boxes)) continue;
            if (!pair) {
              push(child);
              continue;
            }
            double partHint = 0.0;
            bool partAcross = false;
            const double partBound = NearBound(x, part, b, a, partHint, partAcross);
            ++looked;
            if (partBound > double(cut)) continue;
            if (partAcross) {
              boundEach(part);
              continue;
            }
            heap.push_back({partBound, partHint, child, partAcross});
            std::push_heap(heap.begin(), heap.end(), std::greater<>());
          }
        }
        continue;
      }
      // The places x's box meets, of the lowest bound first: the offers found there narrow the angle limits of the
      // others and pass over those whose bound lies above them.
      places.clear();
      std::int32_t stack[kPlaceStack];
      int depth = 0;
      stack[depth++] = placeRoot_[static_cast<std::size_t>(slot)];
      const Point2 p = point_[x];
      while (depth > 0) {
        const NearNode& place = places_[static_cast<std::size_t>(stack[--depth])];
        if (!box.Overlaps(place.boxes)) continue;
        if (place.left >= 0) {
          stack[depth++] = place.left;
          stack[depth++] = place.right;
          continue;
        }
        const Box& points = place.joint;
        auto outside = [](double v, double lo, double hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0; };
        const double nx = outside(p.x, points.minX, points.maxX), ny = outside(p.y, points.minY, points.maxY);
        const double fx = std::max(std::fabs(double(p.x) - points.minX), std::fabs(double(p.x) - points.maxX));
        const double fy = std::max(std::fabs(double(p.y) - points.minY), std::fabs(double(p.y) - points.maxY));
        places.push_back({-INFINITY, std::sqrt(nx * nx + ny * ny), std::sqrt(fx * fx + fy * fy), &place});
      }
      if (places.size() > 1) {
        // Where x's box meets one place, its angle limit does what a bound would.
        for (PlaceGap& at : places) {
          double hint = 0.0;
          bool across = false;
          ++looked;
          at.bound = NearBound(x, *at.place, b, a, hint, across);
        }
        std::erase_if(places, [&](const PlaceGap& at) { return at.bound > double(cut); });
        std::sort(places.begin(), places.end(), [](const PlaceGap& l, const PlaceGap& r) {
          return l.bound != r.bound ? l.bound < r.bound : l.place->lo < r.place->lo;
        });
      }
      for (const PlaceGap& at : places) {
        if (at.bound > double(cut)) continue;
        // Outward from aim both ways round: what is left lies beyond the nearer of the two ends reached.
        const double* angle = nearAngle_.data() + at.place->lo;
        const std::int32_t* near = nearEnds_.data() + at.place->lo;
        const std::size_t size = at.place->hi - at.place->lo;
        std::size_t up = static_cast<std::size_t>(std::lower_bound(angle, angle + size, aim) - angle) % size;
        std::size_t down = (up + size - 1) % size;
        auto apart = [&](std::size_t k) {
          const double d = std::fabs(angle[k] - aim);
          return d > kPi ? 2.0 * kPi - d : d;
        };
        [[maybe_unused]] const std::size_t start = up;
        float limitFor = cut;
        double limit = within(at.nearest, at.farthest, cut);
        [[maybe_unused]] float runFor = NAN;  // a raise's limit for the step runLimit was found for
        [[maybe_unused]] double runLimit = 0.0;
        for (std::size_t seen = 0; seen < size; ++seen) {
          const double du = apart(up), dd = apart(down);
          const bool upward = du <= dd;
          if (cut != limitFor) {
            limitFor = cut;
            limit = within(at.nearest, at.farthest, cut);
          }
          if ((upward ? du : dd) > limit) break;
          if (kRaise && seen >= kRunEnds) {
            // Past the first run's worth of ends, the rest of the run ahead, [from, to] in the place, is passed over
            // where its lowest piece's offer could be kept only nearer aim than any of its ends lies: the later
            // pieces have no higher steps. (Over a run that does not hold aim's place, the angle from aim is least
            // at one of its two ends.)
            const std::size_t here = at.place->lo + (upward ? up : down), run = here / kRunEnds;
            std::size_t from = upward ? up : std::max(run * kRunEnds, std::size_t{at.place->lo}) - at.place->lo;
            std::size_t to =
                upward ? std::min((run + 1) * kRunEnds, std::size_t{at.place->hi}) - at.place->lo - 1 : down;
            if (to - from >= size - seen) {
              if (upward)
                to = from + (size - seen) - 1;
              else
                from = to + 1 - (size - seen);
            }
            if (!(from < start && start <= to)) {
              const float step = front->Below(nearRunPiece_[run]);
              if (step != runFor) {
                runFor = step;
                runLimit = within(at.nearest, at.farthest, step);
              }
              if (std::min(apart(from), apart(to)) > runLimit) {
                ++looked;
                seen += to - from;
                if (upward)
                  up = to + 1 == size ? 0 : to + 1;
                else
                  down = from == 0 ? size - 1 : from - 1;
                continue;
              }
            }
          }
          if (upward) {
            consider(near[up]);
            up = up + 1 == size ? 0 : up + 1;
          } else {
            consider(near[down]);
            down = down == 0 ? size - 1 : down - 1;
          }
        }
      }
    }
  }
  return looked;
}

StrokeWelder::NearNode StrokeWelder::NodeOver(std::uint32_t lo, std::uint32_t hi) const {
  NearNode node{};
  node.exMin = node.eyMin = node.lengthMin = FLT_MAX;
  node.exMax = node.eyMax = node.lengthMax = -FLT_MAX;
  node.lo = lo;
  node.hi = hi;
  node.left = node.right = -1;
  for (std::uint32_t t = lo; t < hi; ++t) {
    const std::size_t y = static_cast<std::size_t>(nearEnds_[t]);
    node.joint.Add(Box::Around(point_[y], 0.0f));
    node.far.Add(Box::Around(point_[y ^ 1], 0.0f));
    node.boxes.Add(endBox_[y]);
    const Point2 d = dir_[y >> 1];
    const Point2 e = (y & 1) ? Point2(-d.x, -d.y) : d;
    node.exMin = std::min(node.exMin, e.x);
    node.exMax = std::max(node.exMax, e.x);
    node.eyMin = std::min(node.eyMin, e.y);
    node.eyMax = std::max(node.eyMax, e.y);
    node.lengthMin = std::min(node.lengthMin, length_[y >> 1]);
    node.lengthMax = std::max(node.lengthMax, length_[y >> 1]);
  }
  return node;
}

std::int32_t StrokeWelder::BuildPlaces(std::uint32_t lo, std::uint32_t hi, double apart,
                                       std::vector<std::pair<double, std::int32_t>>& scratch, int depth) {
  const std::int32_t index = static_cast<std::int32_t>(places_.size());
  NearNode node{};
  for (std::uint32_t k = lo; k < hi; ++k) {
    const std::size_t y = static_cast<std::size_t>(nearEnds_[k]);
    node.joint.Add(Box::Around(point_[y], 0.0f));
    node.boxes.Add(endBox_[y]);
  }
  const Box points = node.joint;
  const double spanX = double(points.maxX) - points.minX;
  const double spanY = double(points.maxY) - points.minY;
  const bool leaf = hi - lo <= kScanCell || std::max(spanX, spanY) <= apart || depth >= kPlaceDepth;
  if (leaf && depth == 0) {
    // The cell's only place: an end's angle limit does without its bounds.
    node.lo = lo;
    node.hi = hi;
    node.left = node.right = -1;
    places_.push_back(node);
    return index;
  }
  places_.push_back(NodeOver(lo, hi));
  if (leaf) return index;
  // Halved at the middle of the wider spread, each half kept in angle order.
  const bool alongX = spanX >= spanY;
  const double middle = alongX ? 0.5 * (double(points.minX) + points.maxX) : 0.5 * (double(points.minY) + points.maxY);
  auto below = [&](std::int32_t y) {
    const Point2 at = point_[static_cast<std::size_t>(y)];
    return double(alongX ? at.x : at.y) < middle;
  };
  scratch.clear();
  for (int side = 1; side >= 0; --side)
    for (std::uint32_t k = lo; k < hi; ++k)
      if (below(nearEnds_[k]) == (side == 1)) scratch.emplace_back(nearAngle_[k], nearEnds_[k]);
  std::uint32_t half = 0;
  for (std::uint32_t k = lo; k < hi; ++k) {
    nearAngle_[k] = scratch[k - lo].first;
    nearEnds_[k] = scratch[k - lo].second;
    if (below(nearEnds_[k])) half = k + 1 - lo;
  }
  const std::int32_t left = BuildPlaces(lo, lo + half, apart, scratch, depth + 1);
  const std::int32_t right = BuildPlaces(lo + half, hi, apart, scratch, depth + 1);
  places_[static_cast<std::size_t>(index)].left = left;
  places_[static_cast<std::size_t>(index)].right = right;
  return index;
}

bool StrokeWelder::NearestPass(float b, float a, float c, bool upToOne) {
  // An end's state (its score, whom it names) as far as offers up to some score r go is made by those offers
  // alone: the first of them is below every earlier one. It reads another end's state only on a tie, an offer equal
  // to its score r, and then that of the end it names, which offered it r, as far as offers up to r go. So each end
  // x gets a level, at first its lowest score; where x is offered its level, or any score up to it, by two pieces,
  // those pieces' levels are raised to that score. Making in pair order the offers of at most 1 that are up to the
  // level of one of their ends then leaves every end as every offer would, as far as its level.
  // Of the offers up to its level an end takes only those no higher than every one before them in pair order (a
  // later offer above an earlier one finds the end's score below it), and it reads other ends only on ties among
  // those. So where an end is raised, only those offers are kept and looked at for ties: an offer it drops is
  // taken by neither end or found again by the other, whose own list holds every offer it may take. The raises are
  // made highest first, so that an end whose level rises several times is searched once, at its last level: where
  // thousands of ends meet at one joint, with many ties among them, each raised end would otherwise be searched
  // again and list the whole joint each time.
  if (columns_ == 0) return false;
  const std::size_t cells = cellStart_.size() - 1;
  // The ends of each crowded cell by the angle of their direction away from the joint (a piece's direction from
  // end 0, its opposite from end 1), and the box of their points. The search may look at no more ends than the
  // plain pass would: about the sum of the cells' ends squared.
  nearSlot_.assign(cells, -1);
  places_.clear();
  placeRoot_.clear();
  nearNodes_.clear();
  nearRoot_.clear();
  nearAngle_.resize(cellEnds_.size());
  nearEnds_.resize(cellEnds_.size());
  nearLeaf_.resize(7 * cellEnds_.size());
  std::uint64_t budget = 16 * std::uint64_t{cellEnds_.size()};
  std::vector<std::pair<double, std::int32_t>> byAngle;
  for (std::size_t cell = 0; cell < cells; ++cell) {
    const std::size_t from = cellStart_[cell], to = cellStart_[cell + 1];
    budget += std::uint64_t{to - from} * (to - from);
    if (to - from <= kScanCell) continue;
    byAngle.clear();
    for (std::size_t k = from; k < to; ++k) {
      const std::size_t y = static_cast<std::size_t>(cellEnds_[k]);
      const Point2 d = dir_[y >> 1];
      const double sign = (y & 1) ? -1.0 : 1.0;
      byAngle.emplace_back(std::atan2(sign * d.y, sign * d.x), cellEnds_[k]);
    }
    std::sort(byAngle.begin(), byAngle.end());
    for (std::size_t k = from; k < to; ++k) {
      nearAngle_[k] = byAngle[k - from].first;
      nearEnds_[k] = byAngle[k - from].second;
    }
    nearSlot_[cell] = static_cast<std::int32_t>(nearRoot_.size());
    // Where a good share of the ends point in nearly one direction (side by side), an end looks at all of them
    // by angle: such cells are searched through a tree of their ends instead.
    const std::size_t size = to - from;
    auto turned = [&](std::size_t k) { return k < size ? byAngle[k].first : byAngle[k - size].first + 2.0 * kPi; };
    std::size_t densest = 0;
    for (std::size_t l = 0, r = 0; l < size; ++l) {
      r = std::max(r, l);
      while (r < l + size && turned(r) - turned(l) <= kNarrow) ++r;
      densest = std::max(densest, r - l);
    }
    nearRoot_.push_back(densest > size / kNarrowShare
                            ? BuildNearTree(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to),
                                            9.0 / double(b), 2.0 * std::min(double(a), 1e3))
                            : -1);
    // Places of ends no wider apart than half the widest box are seldom told apart by a box; of a
    // sixteenth of b, their gap terms differ little.
    placeRoot_.push_back(nearRoot_.back() >= 0 ? -1
                                               : BuildPlaces(static_cast<std::uint32_t>(from),
                                                             static_cast<std::uint32_t>(to),
                                                             std::min(double(reach_), double(b) / 16.0), byAngle));
    if (nearRoot_.back() >= 0) {
      const std::size_t n = nearEnds_.size();
      for (std::size_t k = from; k < to; ++k) {
        const std::size_t y = static_cast<std::size_t>(nearEnds_[k]);
        const Point2 d = dir_[y >> 1];
        const float sign = (y & 1) ? -1.0f : 1.0f;
        const float values[7] = {point_[y].x, point_[y].y, point_[y ^ 1].x, point_[y ^ 1].y,
                                 sign * d.x,  sign * d.y,  length_[y >> 1]};
        for (std::size_t c = 0; c < 7; ++c) nearLeaf_[c * n + k] = values[c];
      }
    }
  }
  // The lowest piece of each run of the cells searched by angle (a run that two cells share holds both).
  nearRunPiece_.assign((cellEnds_.size() + kRunEnds - 1) / kRunEnds, INT32_MAX);
  for (std::size_t cell = 0; cell < cells; ++cell) {
    const std::int32_t slot = nearSlot_[cell];
    if (slot < 0 || nearRoot_[static_cast<std::size_t>(slot)] >= 0) continue;
    for (std::size_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k)
      nearRunPiece_[k / kRunEnds] = std::min(nearRunPiece_[k / kRunEnds], nearEnds_[k] >> 1);
  }
  StopIfAborted();

  // Each end's lowest offers, by the workers, each task into lists of its own.
  const std::size_t ends = endBox_.size();
  constexpr std::size_t kEndsPerTask = 1024;
  const std::size_t tasks = (ends + kEndsPerTask - 1) / kEndsPerTask;
  std::vector<std::vector<Offer>> lowest(tasks);
  nearFirst_.assign(ends + 1, 0);  // end x's offers: lowest[task][nearFirst_[x] .. nearFirst_[x + 1]) of its task
  std::atomic<bool> giveUp{false};
  std::atomic<std::uint64_t> spent{0};
  // Where only some ends may be offered at most 1, they are searched, and with those marked 2 the ends they may be
  // offered at most 1 by (an offer goes to both ends of a pairing).
  std::vector<std::uint8_t> searched;
  if (upToOne && !searchOnly_.empty()) {
    searched = searchOnly_;
    std::vector<Offer> near;
    std::uint64_t looked = 0;
    for (std::size_t x = 0; x < ends; ++x) {
      if (searchOnly_[x] != 2) continue;
      near.clear();
      looked += OffersTo(x, 1.0f, false, b, a, c, near);
      for (const Offer& o : near) {
        searched[2 * std::size_t(o.g) + o.ge] = 1;
        searched[2 * std::size_t(o.m) + o.me] = 1;
      }
    }
    spent.store(looked);
  }
  auto task = [&](int t) {
    std::uint64_t looked = 0;
    std::vector<Offer>& out = lowest[static_cast<std::size_t>(t)];
    const std::size_t first = static_cast<std::size_t>(t) * kEndsPerTask, last = std::min(ends, first + kEndsPerTask);
    for (std::size_t x = first; x < last && !giveUp.load(std::memory_order_relaxed); ++x) {
      nearFirst_[x] = static_cast<std::uint32_t>(out.size());
      if (!searched.empty() && searched[x] == 0) continue;
      looked += OffersTo(x, upToOne ? 1.0f : INFINITY, true, b, a, c, out);
      if (looked > 4096) {
        if (spent.fetch_add(looked, std::memory_order_relaxed) + looked > budget)
          giveUp.store(true, std::memory_order_relaxed);
        looked = 0;
      }
    }
    spent.fetch_add(looked, std::memory_order_relaxed);
    if (last == ends) nearFirst_[ends] = static_cast<std::uint32_t>(out.size());
  };
  if (workers_) {
    workers_->ForEach(static_cast<int>(tasks), task);
  } else {
    for (std::size_t t = 0; t < tasks; ++t) task(static_cast<int>(t));
  }
  std::uint64_t looked = spent.load();
  StopIfAborted();
  if (giveUp.load()) {
    offersMade_ += static_cast<std::int64_t>(looked);
    return false;
  }
  auto offersOf = [&](std::size_t x) {
    const std::vector<Offer>& list = lowest[x / kEndsPerTask];
    const std::size_t last = (x + 1) % kEndsPerTask == 0 || x + 1 == ends ? list.size() : nearFirst_[x + 1];
    return std::make_pair(list.data() + nearFirst_[x], list.data() + last);
  };
  // The levels, raised where ties call for it; the offers up to a raised level are found again.
  std::size_t held = 0;
  for (const std::vector<Offer>& list : lowest) held += list.size();
  mostHeld_ = std::max(mostHeld_, held);
  nearLevel_.assign(ends, -INFINITY);
  nearScore_.assign(ends, INFINITY);
  for (std::size_t x = 0; x < ends; ++x) {
    const auto [from, to] = offersOf(x);
    if (from != to) nearScore_[x] = nearLevel_[x] = from->q;
  }
  std::vector<Offer> raised;
  Front front;
  // The raises due, highest first; an end's raise to a level no higher than its own or one already due is left
  // out (it would change nothing when its turn came).
  std::vector<std::pair<std::size_t, float>> work;
  std::vector<float> due(ends, -INFINITY);
  auto lowerLevel = [](const std::pair<std::size_t, float>& l, const std::pair<std::size_t, float>& r) {
    return l.second < r.second;
  };
  // The other ends of the offers to x in [from, to) (x's ends first) that are tied at a score up to 1.
  std::vector<std::pair<float, std::size_t>> by;
  auto tiedAt = [&](std::size_t x, const Offer* from, const Offer* to) {
    by.clear();
    for (const Offer* o = from; o != to; ++o)
      if (o->q <= 1.0f)
        by.emplace_back(
            o->q, 2 * std::size_t(o->g) + o->ge == x ? 2 * std::size_t(o->m) + o->me : 2 * std::size_t(o->g) + o->ge);
    std::sort(by.begin(), by.end());
    by.erase(std::unique(by.begin(), by.end()), by.end());
    for (std::size_t k = 0; k < by.size(); ++k) {
      const bool tie =
          (k > 0 && by[k - 1].first == by[k].first) || (k + 1 < by.size() && by[k + 1].first == by[k].first);
      const std::size_t y = by[k].second;
      if (tie && by[k].first > nearLevel_[y] && by[k].first > due[y]) {
        due[y] = by[k].first;
        work.emplace_back(y, by[k].first);
        std::push_heap(work.begin(), work.end(), lowerLevel);
      }
    }
  };
  for (std::size_t x = 0; x < ends; ++x) {
    const auto [from, to] = offersOf(x);
    if (to - from > 1) tiedAt(x, from, to);
  }
  while (!work.empty()) {
    std::pop_heap(work.begin(), work.end(), lowerLevel);
    const auto [y, r] = work.back();
    work.pop_back();
    if (r <= nearLevel_[y]) continue;
    nearLevel_[y] = r;
    // Only the offers y may take: those no higher than every one before them in pair order, which for the offers
    // to one end is the order of the other piece.
    const std::size_t first = raised.size();
    front.level = r;
    front.steps.clear();
    looked += OffersTo(y, r, false, b, a, c, raised, &front);
    if (looked > budget) {
      offersMade_ += static_cast<std::int64_t>(looked);
      return false;
    }
    for (const auto& step : front.steps) raised.push_back(step.second);
    mostHeld_ = std::max(mostHeld_, held + raised.size());
    tiedAt(y, raised.data() + first, raised.data() + raised.size());
  }
  offersMade_ += static_cast<std::int64_t>(looked);

  // The offers of at most 1 up to a level, in pair order (the offers of one pair of pieces are one offer).
  std::vector<float>().swap(due);
  std::vector<std::pair<std::size_t, float>>().swap(work);
  std::size_t count = raised.size();
  for (const std::vector<Offer>& list : lowest)
    for (const Offer& o : list) count += o.q <= 1.0f;
  raised.reserve(count);
  for (const std::vector<Offer>& list : lowest)
    for (const Offer& o : list)
      if (o.q <= 1.0f) raised.push_back(o);
  std::vector<std::vector<Offer>>().swap(lowest);
  std::erase_if(raised, [](const Offer& o) { return !(o.q <= 1.0f); });
  // By (g's group, m's group, g, m).
  std::sort(raised.begin(), raised.end(), [](const Offer& l, const Offer& r) {
    const std::uint32_t lg = static_cast<std::uint32_t>(l.g), rg = static_cast<std::uint32_t>(r.g);
    if (lg / kGroupSize != rg / kGroupSize) return lg / kGroupSize < rg / kGroupSize;
    const std::uint32_t lm = static_cast<std::uint32_t>(l.m), rm = static_cast<std::uint32_t>(r.m);
    if (lm / kGroupSize != rm / kGroupSize) return lm / kGroupSize < rm / kGroupSize;
    return lg != rg ? lg < rg : lm < rm;
  });
  for (std::size_t k = 0; k < raised.size(); ++k) {
    const Offer& o = raised[k];
    if (k > 0 && o.g == raised[k - 1].g && o.m == raised[k - 1].m) continue;
    const int xg = 2 * o.g + o.ge, xm = 2 * o.m + o.me;
    TakeOffer(xg, xm, o.q);
    TakeOffer(xm, xg, o.q);
  }
  // Above 1 only the lowest score counts.
  for (std::size_t x = 0; x < ends; ++x) score_[x] = std::min(score_[x], nearScore_[x]);
  ++passesByBestOffers_;
  const std::int64_t all = groupCount_ * (groupCount_ + 1) / 2;
  CountVisited(all);
  visitedBefore_ += all;
  return true;
}

void StrokeWelder::Lowest::Add(float q, std::int32_t g) {
  if (q < q0) {
    q1 = q0;
    g1 = g0;
    q0 = q;
    g0 = g;
  } else if (q < q1) {
    q1 = q;
    g1 = g;
  }
}

void StrokeWelder::LowerScoresAbove() {
  // A piece g of class k meets class c as one stream of offers, at one score, to the members of c's lists (those of
  // g's objects) above g, all but the far end of g's chain (links name each other both ways). Above 1 the pair
  // order does not matter, only the lowest score each end is offered, so the streams are folded class by class.
  // The pieces below have theirs (MeetClasses); an end of member m of a list of c gets the lowest score of the
  // classes with a piece on that list's object below m other than link_[m]: of each class, its two lowest pieces
  // stand for all, and the two lowest scores of distinct pieces are kept.
  const std::size_t classes = classStart_.size() - 1;
  const bool betweenObjects = settings_[kWeldBetweenObjects] != 0.0f;
  auto above = [&](int task) {
    const std::size_t k = classOrder_[static_cast<std::size_t>(task)];
    if (aboveStart_[k] == aboveStart_[k + 1]) return;
    std::vector<Reach> reaches;
    for (std::uint32_t list = classLists_[k]; list < classLists_[k + 1]; ++list) {
      const std::int32_t v = listObject_[list];
      reaches.clear();
      for (std::size_t e = aboveStart_[k]; e < aboveStart_[k + 1]; ++e) {
        const Meeting& meeting = above_[e];
        const std::size_t below = meeting.cls;
        const std::int32_t from = betweenObjects ? static_cast<std::int32_t>(classLists_[below])
                                                 : ListOf(static_cast<std::int32_t>(below), v);
        if (from < 0) continue;
        const std::size_t first = listStart_[static_cast<std::size_t>(from)];
        const std::size_t last = std::min<std::size_t>(listStart_[static_cast<std::size_t>(from) + 1], first + 2);
        for (std::size_t t = first; t < last; ++t)
          reaches.push_back(
              Reach{listMembers_[t], static_cast<std::int32_t>(listMembers_[t]), meeting.q, std::uint8_t(meeting.me)});
      }
      std::sort(reaches.begin(), reaches.end(), [](const Reach& l, const Reach& r) { return l.at < r.at; });
      Lowest reach[2];
      std::size_t next = 0;
      for (std::size_t t = listStart_[list]; t < listStart_[list + 1]; ++t) {
        const std::uint32_t m = listMembers_[t];
        for (; next < reaches.size() && reaches[next].at < m; ++next)
          reach[reaches[next].end].Add(reaches[next].q, reaches[next].piece);
        for (int me = 0; me < 2; ++me) {
          float& lowest = aboveLowest_[2 * std::size_t{m} + me];
          lowest = std::min(lowest, reach[me].Without(link_[m]));
        }
      }
    }
  };
  if (workers_) {
    workers_->ForEach(static_cast<int>(classes), above);
  } else {
    for (std::size_t k = 0; k < classes; ++k) above(static_cast<int>(k));
  }
  // Held until the next pass no longer.
  above_ = {};
  aboveStart_ = {};
}

void StrokeWelder::OfferGroup(std::size_t i, const std::vector<Stream>& streams, std::size_t from, std::size_t to) {
  if (from == to) return;
  const std::uint32_t G = kGroupSize;
  const std::uint32_t base = static_cast<std::uint32_t>(i) * G;
  auto listSize = [&](std::int32_t list) -> std::size_t {
    return list < 0 ? 0
                    : listStart_[static_cast<std::size_t>(list) + 1] - listStart_[static_cast<std::size_t>(list)];
  };
  auto listData = [&](std::int32_t list) { return listMembers_.data() + listStart_[static_cast<std::size_t>(list)]; };

  // A min-heap in pair order (group of m, g, m).
  auto later = [G](const GroupEvent& l, const GroupEvent& r) {
    const std::uint32_t jl = l.m / G, jr = r.m / G;
    if (jl != jr) return jl > jr;
    if (l.g != r.g) return l.g > r.g;
    return l.m > r.m;
  };
  // Streams whose lists hold one member each make their offers as they are: those offers are the fixed events.
  // The others are walked: each has one scheduled event in the heap at a time.
  fixedEvents_.clear();
  heap_.clear();
  version_.assign(to - from, 0);
  walked_.assign(to - from, 0);
  bool anyWalked = false;
  for (std::size_t s = from; s < to; ++s) {
    const Stream& st = streams[s];
    if (listSize(st.list0) + listSize(st.list1) > 2) {
      walked_[s - from] = 1;
      anyWalked = true;
      continue;
    }
    const std::uint32_t g = static_cast<std::uint32_t>(st.g);
    std::uint32_t members[2];
    std::size_t count = 0;
    for (const std::int32_t list : {st.list0, st.list1})
      for (std::size_t k = 0; k < listSize(list); ++k) members[count++] = listData(list)[k];
    if (count == 2 && members[1] < members[0]) std::swap(members[0], members[1]);
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint32_t m = members[k];
      if (m <= g || static_cast<int>(m) == link_[g] || (k > 0 && m == members[k - 1])) continue;
      fixedEvents_.push_back(GroupEvent{m, g, static_cast<std::uint32_t>(s - from), 0});
    }
  }
  std::sort(fixedEvents_.begin(), fixedEvents_.end(),
            [&](const GroupEvent& l, const GroupEvent& r) { return later(r, l); });

  // The first member at or after position p of one of the stream's lists whose offer may change an end.
  auto nextRelevant = [&](const Stream& st, std::int32_t list, std::size_t p) -> std::size_t {
    const std::uint32_t* members = listData(list);
    const std::size_t size = listSize(list);
    const int x = 2 * st.g + st.ge;
    const float q = st.q;
    const float own = score_[static_cast<std::size_t>(x)];
    // x takes the offer for the better score it brings.
    if (q < own) return p;
    // Matched or holding a better score, x takes nothing: only members that would score better matter. Free at
    // this score, x is matched by the first member free at it too; members holding a better score, or matched at
    // this one, can be passed over. A member matched at this score is free again when its partner leaves it for a
    // better one: it then goes into the list's reopened set, and the streams that may have passed it look again.
    const bool open = q == own && Partner(x) < 0;
    auto skipped = [&](std::uint32_t member) {
      const int y = 2 * static_cast<int>(member) + st.me;
      const float theirs = score_[static_cast<std::size_t>(y)];
      return open ? (theirs < q || (theirs == q && Partner(y) >= 0)) : theirs <= q;
    };
    if (size <= kSmallClass) {
      while (p < size && skipped(members[p])) ++p;
      return p;
    }
    const SkipKey key{list, ScoreBits(q), st.me, static_cast<std::uint8_t>(open)};
    auto [it, made] = skipIndex_.try_emplace(key, static_cast<std::uint32_t>(skipLists_.size()));
    if (made) {
      skipLists_.emplace_back(size + 1);
      std::vector<std::uint32_t>& fresh = skipLists_.back();
      for (std::size_t k = 0; k <= size; ++k) fresh[k] = static_cast<std::uint32_t>(k);
    }
    std::vector<std::uint32_t>& next = skipLists_[it->second];
    std::size_t r = p;
    while (r < size) {
      if (next[r] != r) {
        r = next[r];
      } else if (skipped(members[r])) {
        next[r] = static_cast<std::uint32_t>(r + 1);
        ++r;
      } else {
        break;
      }
    }
    for (std::size_t k = p; k < r;) {
      const std::size_t after = next[k];
      next[k] = static_cast<std::uint32_t>(r);
      k = after;
    }
    if (open) {
      const auto found = reopened_.find(SkipKey{list, ScoreBits(q), st.me, 1});
      if (found != reopened_.end()) {
        const auto again = found->second.lower_bound(static_cast<std::uint32_t>(p));
        if (again != found->second.end()) r = std::min<std::size_t>(r, *again);
      }
    }
    return r;
  };
  // Schedules walked stream s's next offer after the pair (jT, gT, mT) (or from its start).
  auto refresh = [&](std::uint32_t s, bool after, std::uint32_t jT, std::uint32_t gT, std::uint32_t mT) {
    if (!walked_[s]) return;
    const Stream& st = streams[from + s];
    const std::uint32_t g = static_cast<std::uint32_t>(st.g);
    std::uint32_t low = g + 1;
    if (after) low = std::max(low, g > gT ? jT * G : g == gT ? mT + 1 : (jT + 1) * G);
    std::uint32_t m = UINT32_MAX;
    for (const std::int32_t list : {st.list0, st.list1}) {
      if (list < 0) continue;
      const std::uint32_t* members = listData(list);
      const std::size_t size = listSize(list);
      std::size_t p =
          nextRelevant(st, list, static_cast<std::size_t>(std::lower_bound(members, members + size, low) - members));
      // The piece at the other end of g's chain is never offered (links name each other both ways).
      if (p < size && static_cast<int>(members[p]) == link_[static_cast<std::size_t>(g)])
        p = nextRelevant(st, list, p + 1);
      if (p < size) m = std::min(m, members[p]);
    }
    ++version_[s];
    if (m != UINT32_MAX) {
      heap_.push_back(GroupEvent{m, g, s, version_[s]});
      std::push_heap(heap_.begin(), heap_.end(), later);
    }
  };

  // The streams of piece base + k are [pieceFirst[k], pieceFirst[k + 1]), counted from `from`.
  std::array<std::uint32_t, kGroupSize + 1> pieceFirst{};
  if (anyWalked) {
    for (std::size_t s = from; s < to; ++s) ++pieceFirst[static_cast<std::uint32_t>(streams[s].g) - base + 1];
    for (std::uint32_t k = 0; k < G; ++k) pieceFirst[k + 1] += pieceFirst[k];
    for (std::uint32_t s = 0; s < to - from; ++s) refresh(s, false, 0, 0, 0);
  }
  // The walked streams of this group by (list, score, end of the members), sorted when a member is first reopened:
  // most groups reopen none.
  byList_.clear();
  bool byListMade = false;
  auto listKey = [](std::int32_t list, float q, std::uint8_t me) {
    return (std::uint64_t{static_cast<std::uint32_t>(list)} << 33) | (std::uint64_t{ScoreBits(q)} << 1) | me;
  };
  auto streamsOnList = [&](std::int32_t list, float q, std::uint8_t me) {
    if (!byListMade) {
      byListMade = true;
      for (std::size_t s = from; s < to; ++s) {
        if (!walked_[s - from]) continue;
        for (const std::int32_t l : {streams[s].list0, streams[s].list1})
          if (l >= 0)
            byList_.push_back({listKey(l, streams[s].q, streams[s].me), static_cast<std::uint32_t>(s - from)});
      }
      std::sort(byList_.begin(), byList_.end());
    }
    const std::uint64_t key = listKey(list, q, me);
    return std::equal_range(byList_.begin(), byList_.end(), std::pair<std::uint64_t, std::uint32_t>{key, 0},
                            [](const auto& l, const auto& r) { return l.first < r.first; });
  };

  const bool betweenObjects = settings_[kWeldBetweenObjects] != 0.0f;
  std::size_t nextFixed = 0;
  for (;;) {
    while (!heap_.empty() && heap_.front().version != version_[heap_.front().s]) {
      std::pop_heap(heap_.begin(), heap_.end(), later);
      heap_.pop_back();
    }
    const bool fixedLeft = nextFixed < fixedEvents_.size();
    if (heap_.empty() && !fixedLeft) break;
    GroupEvent e;
    if (!heap_.empty() && (!fixedLeft || later(fixedEvents_[nextFixed], heap_.front()))) {
      std::pop_heap(heap_.begin(), heap_.end(), later);
      e = heap_.back();
      heap_.pop_back();
    } else {
      e = fixedEvents_[nextFixed++];
    }
    const Stream& st = streams[from + e.s];
    const int xg = 2 * st.g + st.ge, xm = 2 * static_cast<int>(e.m) + st.me;
    if (!anyLargeList_ && !anyWalked) {
      TakeOffer(xg, xm, st.q);
      TakeOffer(xm, xg, st.q);
      ++offersMade_;
      continue;
    }
    // The ends whose state the offer can change: its two, and whoever they were matched with.
    const int ends[4] = {xg, xm, Partner(xg), Partner(xm)};
    float scoreBefore[4] = {};
    int partnerBefore[4] = {};
    for (int k = 0; k < 4; ++k) {
      if (ends[k] < 0) continue;
      scoreBefore[k] = score_[static_cast<std::size_t>(ends[k])];
      partnerBefore[k] = Partner(ends[k]);
    }
    TakeOffer(xg, xm, st.q);
    TakeOffer(xm, xg, st.q);
    ++offersMade_;
    const std::uint32_t jT = e.m / G, gT = e.g, mT = e.m;
    refresh(e.s, true, jT, gT, mT);
    for (int k = 0; k < 4; ++k) {
      const int x = ends[k];
      if (x < 0 || (score_[static_cast<std::size_t>(x)] == scoreBefore[k] && Partner(x) == partnerBefore[k])) continue;
      const std::uint32_t piece = static_cast<std::uint32_t>(x >> 1);
      const std::uint8_t end = static_cast<std::uint8_t>(x & 1);
      // Matched at a score and left by its partner, x is free at it again (and out of the reopened sets once it
      // changes otherwise).
      const float now = score_[static_cast<std::size_t>(x)];
      const bool reopened = partnerBefore[k] >= 0 && Partner(x) < 0 && now == scoreBefore[k];
      std::int32_t lists[2] = {-1, -1};
      const std::int32_t cls = classOf_[piece];
      if (cls >= 0 && betweenObjects) {
        lists[0] = static_cast<std::int32_t>(classLists_[static_cast<std::size_t>(cls)]);
      } else if (cls >= 0) {
        lists[0] = ListOf(cls, instance_[piece]);
        if (otherInstance_[piece] != instance_[piece]) lists[1] = ListOf(cls, otherInstance_[piece]);
      }
      for (const std::int32_t list : lists) {
        if (list < 0) continue;
        const std::size_t size = listSize(list);
        if (size > kSmallClass) {
          const std::uint32_t* members = listData(list);
          const std::uint32_t position =
              static_cast<std::uint32_t>(std::lower_bound(members, members + size, piece) - members);
          const auto before = reopened_.find(SkipKey{list, ScoreBits(scoreBefore[k]), end, 1});
          if (before != reopened_.end()) before->second.erase(position);
          if (reopened) reopened_[SkipKey{list, ScoreBits(now), end, 1}].insert(position);
        }
        if (!reopened || !anyWalked) continue;
        const auto [first, last] = streamsOnList(list, now, end);
        for (auto it = first; it != last; ++it)
          if (it->second != e.s) refresh(it->second, true, jT, gT, mT);
      }
      if (!anyWalked || piece < base || piece >= base + G) continue;
      for (std::uint32_t s = pieceFirst[piece - base]; s < pieceFirst[piece - base + 1]; ++s)
        if (s != e.s) refresh(s, true, jT, gT, mT);
    }
  }
}
