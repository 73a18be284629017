#include "lines/engine/BrushCanvas.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>

#include <immintrin.h>

#include "core/util/WorkerPool.h"

namespace {

// The largest sample grid a canvas takes: beyond it a frame's line raster would not fit in memory anyway.
constexpr std::int64_t kMaxSamples = std::int64_t{1} << 31;

// Adds a contribution to a fragment of the same key: largest coverage, its depth (the smaller on a tie).
void TakeCoverage(StrokeFragment& f, float coverage, float depth) {
  if (coverage > f.coverage) {
    f.coverage = coverage;
    f.depth = depth;
  } else if (coverage == f.coverage && depth < f.depth) {
    f.depth = depth;
  }
}

// One row's sums while its deferred ops are worked in: colour sums, weight, coverage and depth per sample.
struct DenseRow {
  float* sum0;
  float* sum1;
  float* sum2;
  float* weight;
  float* coverage;
  float* depth;
};

// The ops' loops eight samples at a time, each lane the scalar loop's float steps in the same order (a product, then
// a sum: the target has no fused multiply-add to contract them into). They work samples a, a + 8, ... while eight
// fit before b + 1 and return the first sample left to the scalar loop.
//
// Value v with colour products p at depth d on every sample.
__attribute__((target("avx2"))) std::size_t AddValueAvx2(const DenseRow& r, std::size_t a, std::size_t b, float v,
                                                        const float p[3], float d) {
  const __m256 V = _mm256_set1_ps(v), D = _mm256_set1_ps(d);
  const __m256 P0 = _mm256_set1_ps(p[0]), P1 = _mm256_set1_ps(p[1]), P2 = _mm256_set1_ps(p[2]);
  std::size_t i = a;
  for (; i + 8 <= b + 1; i += 8) {
    _mm256_storeu_ps(r.sum0 + i, _mm256_add_ps(_mm256_loadu_ps(r.sum0 + i), P0));
    _mm256_storeu_ps(r.sum1 + i, _mm256_add_ps(_mm256_loadu_ps(r.sum1 + i), P1));
    _mm256_storeu_ps(r.sum2 + i, _mm256_add_ps(_mm256_loadu_ps(r.sum2 + i), P2));
    _mm256_storeu_ps(r.weight + i, _mm256_add_ps(_mm256_loadu_ps(r.weight + i), V));
    const __m256 c = _mm256_loadu_ps(r.coverage + i), e = _mm256_loadu_ps(r.depth + i);
    const __m256 above = _mm256_cmp_ps(V, c, _CMP_GT_OQ);
    const __m256 nearer =
        _mm256_or_ps(above, _mm256_and_ps(_mm256_cmp_ps(V, c, _CMP_EQ_OQ), _mm256_cmp_ps(D, e, _CMP_LT_OQ)));
    _mm256_storeu_ps(r.depth + i, _mm256_blendv_ps(e, D, nearer));
    _mm256_storeu_ps(r.coverage + i, _mm256_blendv_ps(c, V, above));
  }
  return i;
}

// Values vals[a..b] (a value not above 0 adds nothing) in colour c at depth d.
__attribute__((target("avx2"))) std::size_t AddValuesAvx2(const DenseRow& r, std::size_t a, std::size_t b,
                                                         const float* vals, const float c[3], float d) {
  const __m256 D = _mm256_set1_ps(d), zero = _mm256_setzero_ps();
  const __m256 C0 = _mm256_set1_ps(c[0]), C1 = _mm256_set1_ps(c[1]), C2 = _mm256_set1_ps(c[2]);
  std::size_t i = a;
  for (; i + 8 <= b + 1; i += 8) {
    const __m256 v = _mm256_loadu_ps(vals + i);
    const __m256 add = _mm256_cmp_ps(v, zero, _CMP_GT_OQ);
    const __m256 s0 = _mm256_loadu_ps(r.sum0 + i), s1 = _mm256_loadu_ps(r.sum1 + i);
    const __m256 s2 = _mm256_loadu_ps(r.sum2 + i), w = _mm256_loadu_ps(r.weight + i);
    _mm256_storeu_ps(r.sum0 + i, _mm256_blendv_ps(s0, _mm256_add_ps(s0, _mm256_mul_ps(v, C0)), add));
    _mm256_storeu_ps(r.sum1 + i, _mm256_blendv_ps(s1, _mm256_add_ps(s1, _mm256_mul_ps(v, C1)), add));
    _mm256_storeu_ps(r.sum2 + i, _mm256_blendv_ps(s2, _mm256_add_ps(s2, _mm256_mul_ps(v, C2)), add));
    _mm256_storeu_ps(r.weight + i, _mm256_blendv_ps(w, _mm256_add_ps(w, v), add));
    const __m256 cv = _mm256_loadu_ps(r.coverage + i), e = _mm256_loadu_ps(r.depth + i);
    const __m256 above = _mm256_and_ps(add, _mm256_cmp_ps(v, cv, _CMP_GT_OQ));
    const __m256 nearer = _mm256_or_ps(
        above, _mm256_and_ps(add, _mm256_and_ps(_mm256_cmp_ps(v, cv, _CMP_EQ_OQ), _mm256_cmp_ps(D, e, _CMP_LT_OQ))));
    _mm256_storeu_ps(r.depth + i, _mm256_blendv_ps(e, D, nearer));
    _mm256_storeu_ps(r.coverage + i, _mm256_blendv_ps(cv, v, above));
  }
  return i;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace

BrushCanvas::~BrushCanvas() {
  Free();
}

bool BrushCanvas::Allocate(int width, int height, int overSampling, float antiAliasSize) {
  Free();
  const int n = std::max(overSampling, 1);
  const std::int64_t sw = std::int64_t{width} * n, sh = std::int64_t{height} * n;
  if (width < 1 || height < 1 || n > 64 || sw * sh > kMaxSamples) return false;
  if (!stroke_.Allocate(static_cast<int>(sw), static_cast<int>(sh)) ||
      !canvas_.Allocate(static_cast<int>(sw), static_cast<int>(sh))) {
    Free();
    return false;
  }
  width_ = width;
  height_ = height;
  n_ = n;
  invN_ = 1.0f / static_cast<float>(n);
  sampleWidth_ = static_cast<int>(sw);
  sampleHeight_ = static_cast<int>(sh);
  rowXMin_.assign(static_cast<std::size_t>(sh), 0);
  rowXMax_.assign(static_cast<std::size_t>(sh), 0);
  fullRuns_.assign(static_cast<std::size_t>(sh), FullRun{});
  rowOps_.assign(static_cast<std::size_t>(sh), RowOps{});
  passCounts_.clear();
  strokeBlack_ = false;
  strokeCounts_ = false;
  // The bands are the layers' lanes, so that a band's thread appends to its own stores.
  bands_.assign(static_cast<std::size_t>(stroke_.Lanes()), Band{});
  bandShift_ = std::countr_zero(static_cast<unsigned>(stroke_.LaneRows()));
  ResetRowRanges();
  // Room for a batch of work up front: growing to it draw after draw would copy it over and over.
  flatJobs_.reserve(kWorkBatch);

  const float aa = std::isfinite(antiAliasSize) ? std::max(antiAliasSize, 0.0f) : 0.0f;
  edge_ = std::min(aa, 1.0f);
  k_ = edge_ > 0.0f ? 1.0f / (static_cast<float>(n) * edge_) : FLT_MAX;

  // Sub-sample weights: a Gaussian over the pixel, centre heaviest.
  subWeights_.resize(static_cast<std::size_t>(n * n));
  float sum = 0.0f;
  for (int sy = 0; sy < n; ++sy) {
    for (int sx = 0; sx < n; ++sx) {
      const float dy = (static_cast<float>(sy) + 0.5f) / static_cast<float>(n) - 0.5f;
      const float dx = (static_cast<float>(sx) + 0.5f) / static_cast<float>(n) - 0.5f;
      sum += subWeights_[static_cast<std::size_t>(sy * n + sx)] = std::exp(-(dy * dy + dx * dx));
    }
  }
  for (float& w : subWeights_) w /= sum;

  blurRadius_ = static_cast<float>(n) * std::max(aa - 1.0f, 0.0f);
  blurHalf_ = static_cast<int>(blurRadius_ + 0.9999f);
  blurWeights_.clear();
  if (blurHalf_ > 0) {
    const int side = 2 * blurHalf_ + 1;
    blurWeights_.resize(static_cast<std::size_t>(side * side));
    const float r2 = blurRadius_ * blurRadius_;
    float total = 0.0f;
    for (int dy = -blurHalf_; dy <= blurHalf_; ++dy)
      for (int dx = -blurHalf_; dx <= blurHalf_; ++dx)
        total += blurWeights_[static_cast<std::size_t>((dy + blurHalf_) * side + dx + blurHalf_)] =
            std::exp(-static_cast<float>(dy * dy + dx * dx) / r2);
    for (float& w : blurWeights_) w /= total;
  }
  return true;
}

void BrushCanvas::Free() {
  stroke_.Free();
  canvas_.Free();
  width_ = height_ = sampleWidth_ = sampleHeight_ = 0;
  rowXMin_.clear();
  rowXMax_.clear();
  fullRuns_.clear();
  rowOps_.clear();
  passCounts_.clear();
  passCounts_.shrink_to_fit();
  bands_.clear();
  DiscardWork();
  hasLastStamp_ = false;
}

void BrushCanvas::ResetRowRanges() {
  std::fill(rowXMin_.begin(), rowXMin_.end(), sampleWidth_);
  std::fill(rowXMax_.begin(), rowXMax_.end(), -sampleWidth_);
  for (Band& band : bands_) {
    band.rowsMin = INT_MAX;
    band.rowsMax = -1;
  }
}

void BrushCanvas::DiscardWork() {
  for (Band& band : bands_) {
    band.work.clear();
    band.open = false;
  }
  flatJobs_.clear();
  stampJobs_.clear();
  finishJobs_.clear();
  recs_.clear();
  tileCopies_.clear();
  needRec_ = true;
  pending_ = 0;
}

void BrushCanvas::SetWorkers(WorkerPool* workers) {
  Flush();
  workers_ = workers;
}

void BrushCanvas::DropWorkers() {
  DiscardWork();
  workers_ = nullptr;
}

void BrushCanvas::ResetSpans() {
  // Work not laid yet would only be emptied again.
  DiscardWork();
  // Rows the last stroke touched are already empty; only an unfinished stroke leaves any.
  for (Band& band : bands_) {
    for (int y = band.rowsMin; y <= band.rowsMax; ++y) {
      rowXMin_[static_cast<std::size_t>(y)] = sampleWidth_;
      rowXMax_[static_cast<std::size_t>(y)] = -sampleWidth_;
      RowOps& r = rowOps_[static_cast<std::size_t>(y)];
      r.ops.clear();
      r.vals.clear();
    }
    ClearFullRuns(band);
    band.rowsMin = INT_MAX;
    band.rowsMax = -1;
  }
  ReleaseRowOps();
  strokeBlack_ = false;
  strokeCounts_ = false;
  // The lanes of both layers empty independently.
  auto reset = [this](std::size_t begin, std::size_t end) {
    for (std::size_t l = begin; l < end; ++l) {
      stroke_.ResetLane(static_cast<int>(l));
      canvas_.ResetLane(static_cast<int>(l));
    }
  };
  if (workers_)
    workers_->ForRange(bands_.size(), 1, reset);
  else
    reset(0, bands_.size());
}

void BrushCanvas::BeginStroke(Point2 direction, bool black) {
  strokeBlack_ = black;
  strokeCounts_ = !black;
  lastWideSet_ = false;
  hasLastStamp_ = false;
  startDir_ = direction;
  prevDir_ = direction;
  needRec_ = true;
}

bool BrushCanvas::Black(const Color& c) {
  return std::bit_cast<std::uint32_t>(c.r) == 0 && std::bit_cast<std::uint32_t>(c.g) == 0 &&
         std::bit_cast<std::uint32_t>(c.b) == 0;
}

void BrushCanvas::ClearFullRuns(Band& band) {
  if (!band.runs) return;
  for (int y = band.rowsMin; y <= band.rowsMax; ++y) {
    FullRun& run = fullRuns_[static_cast<std::size_t>(y)];
    if (run.notes >= 0) ApplyDepthNotes(band, y, run);
    if (run.passLo <= run.passHi) TakeRowPasses(y, run);
    run = FullRun{};
  }
  band.notes.clear();
  band.freeNotes = -1;
  band.runs = false;
}

void BrushCanvas::AddSample(int x, int y, const Color& color, float value, float depth, int key) {
  Flush();
  if (!Black(color)) strokeBlack_ = false;
  AddSampleAt(x, y, color, value, depth, key);
}

void BrushCanvas::AddSampleAt(int x, int y, const Color& color, float value, float depth, int key) {
  Touch(x, x, y);
  AddToSample(x, y, color, value, depth, key);
}

void BrushCanvas::Touch(int x0, int x1, int y) {
  int& xMin = rowXMin_[static_cast<std::size_t>(y)];
  int& xMax = rowXMax_[static_cast<std::size_t>(y)];
  xMin = std::min(xMin, x0);
  xMax = std::max(xMax, x1);
  Band& band = bands_[static_cast<std::size_t>(y) >> bandShift_];
  band.rowsMin = std::min(band.rowsMin, y);
  band.rowsMax = std::max(band.rowsMax, y);
}

void BrushCanvas::AddToSample(int x, int y, const Color& color, float value, float depth, int key) {
  if (!rowOps_[static_cast<std::size_t>(y)].ops.empty()) FlushRowOps(y);
  const FullRun& run = fullRuns_[static_cast<std::size_t>(y)];
  std::uint16_t* count = nullptr;
  if (run.passLo <= x && x <= run.passHi && run.passKey == key) {
    count = &passCounts_[static_cast<std::size_t>(y) * static_cast<std::size_t>(sampleWidth_) +
                         static_cast<std::size_t>(x)];
    if (*count == 0) count = nullptr;
  }
  for (std::int32_t i = stroke_.Head(x, y); i >= 0;) {
    StrokeFragment* f = stroke_.Get(i);
    if (f->key == key) {
      // Passes counted here come before this contribution.
      if (count) TakePasses(*f, run, *count);
      f->colorSum[0] += value * color.r;
      f->colorSum[1] += value * color.g;
      f->colorSum[2] += value * color.b;
      f->weight += value;
      TakeCoverage(*f, value, depth);
      return;
    }
    i = f->next;
  }
  StrokeFragment f;
  f.coverage = value;
  f.depth = depth;
  f.key = key;
  f.colorSum[0] = value * color.r;
  f.colorSum[1] = value * color.g;
  f.colorSum[2] = value * color.b;
  f.weight = value;
  stroke_.Append(x, y, f);
}

void BrushCanvas::FinishStroke(float alpha) {
  strokeBlack_ = false;
  strokeCounts_ = false;
  if (pending_ > 0) {
    // The bands that hold rows of the stroke, or will once their work is laid, finish it in their turn.
    const std::uint32_t index = static_cast<std::uint32_t>(finishJobs_.size());
    finishJobs_.push_back(alpha);
    for (Band& band : bands_) {
      if (!band.open && band.rowsMin > band.rowsMax) continue;
      band.work.push_back(kWorkFinish | index);
      band.open = false;
    }
    ++pending_;
    return;
  }
  for (std::size_t b = 0; b < bands_.size(); ++b) FinishBand(b, alpha);
}

void BrushCanvas::FinishBand(std::size_t b, float alpha) {
  Band& band = bands_[b];
  // The deferred ops and depth notes go into the stroke layer before it is merged.
  for (int y = band.rowsMin; y <= band.rowsMax; ++y)
    if (!rowOps_[static_cast<std::size_t>(y)].ops.empty()) FlushRowOps(y);
  ClearFullRuns(band);
  for (int y = band.rowsMin; y <= band.rowsMax; ++y) {
    const int x1 = rowXMax_[static_cast<std::size_t>(y)];
    // The cells the stroke reached in this row, in increasing x.
    stroke_.ForMarkedInRange(y, rowXMin_[static_cast<std::size_t>(y)], x1, [&](int x) {
      for (std::int32_t i = stroke_.Head(x, y); i >= 0;) {
        const StrokeFragment& s = *stroke_.Get(i);
        i = s.next;
        const float c = alpha * s.coverage;
        if (!(c > 0.0f) || !(s.weight > 0.0f)) continue;
        const float scale = c / s.weight;
        StrokeFragment* f = nullptr;
        for (std::int32_t j = canvas_.Head(x, y); j >= 0;) {
          StrokeFragment* g = canvas_.Get(j);
          if (g->key == s.key) {
            f = g;
            break;
          }
          j = g->next;
        }
        if (f) {
          TakeCoverage(*f, c, s.depth);
          for (int ch = 0; ch < 3; ++ch) f->colorSum[ch] += scale * s.colorSum[ch];
          f->weight += c;
        } else {
          StrokeFragment n;
          n.coverage = c;
          n.depth = s.depth;
          n.key = s.key;
          for (int ch = 0; ch < 3; ++ch) n.colorSum[ch] = scale * s.colorSum[ch];
          n.weight = c;
          canvas_.Append(x, y, n);
        }
      }
    });
    // The stroke layer is emptied where the stroke drew, row by row, instead of over its whole box.
    stroke_.ClearCells(y, rowXMin_[static_cast<std::size_t>(y)], x1);
    rowXMin_[static_cast<std::size_t>(y)] = sampleWidth_;
    rowXMax_[static_cast<std::size_t>(y)] = -sampleWidth_;
  }
  band.rowsMin = INT_MAX;
  band.rowsMax = -1;
  stroke_.RewindLane(static_cast<int>(b));
}

// A power of two c scales every normal float exactly, so where a colour sum is c times the weight, with both sums
// normal, adding c x alpha to one is adding alpha to the other, scaled: the sum stays c times the weight as long as
// it stays clear of overflow.
void BrushCanvas::TakePasses(StrokeFragment& f, const FullRun& run, std::uint16_t& count) const {
  const float w0 = f.weight;
  f.weight = RepeatedSum(w0, run.passAlpha, count);
  for (int ch = 0; ch < 3; ++ch) {
    const float c = run.passScale[ch];
    if (c != 0.0f && std::bit_cast<std::uint32_t>(f.colorSum[ch]) == std::bit_cast<std::uint32_t>(c * w0) &&
        w0 >= FLT_MIN && c * w0 >= FLT_MIN && f.weight <= 0x1p126f && c * f.weight <= 0x1p126f)
      f.colorSum[ch] = c * f.weight;
    else
      f.colorSum[ch] = RepeatedSum(f.colorSum[ch], run.passValue[ch], count);
  }
  count = 0;
}

void BrushCanvas::TakeRowPasses(int y, FullRun& run) {
  if (!rowOps_[static_cast<std::size_t>(y)].ops.empty()) FlushRowOps(y);
  std::uint16_t* counts = &passCounts_[static_cast<std::size_t>(y) * static_cast<std::size_t>(sampleWidth_)];
  for (int x = run.passLo; x <= run.passHi; ++x) {
    if (counts[x] == 0) continue;
    for (std::int32_t i = stroke_.Head(x, y); i >= 0;) {
      StrokeFragment* f = stroke_.Get(i);
      if (f->key == run.passKey) {
        TakePasses(*f, run, counts[x]);
        break;
      }
      i = f->next;
    }
    counts[x] = 0;
  }
  run.passLo = 0;
  run.passHi = -1;
  run.passes = 0;
}

// The row's sums are copied out (a missing fragment as sums of -0, which any addition replaces exactly, and a
// coverage below any contribution), every op is added over the copy in turn, and the sums go back (a fragment made
// for a sample that had none). Every sample thus takes its additions in the order they were made; the coverage
// keeps the largest value and, on a tie, the smallest depth, as TakeCoverage does.
std::size_t BrushCanvas::HeldOpBytes() const {
  std::size_t bytes = 0;
  for (const Band& band : bands_) bytes += band.opBytes;
  return bytes;
}

void BrushCanvas::KeepOpBudget(int y) {
  RowOps& r = rowOps_[static_cast<std::size_t>(y)];
  const std::size_t band = static_cast<std::size_t>(y) >> bandShift_;
  Band& b = bands_[band];
  const std::size_t bytes = r.ops.capacity() * sizeof(RowOp) + r.vals.capacity() * sizeof(float);
  b.opBytes = b.opBytes - r.bytes + bytes;
  r.bytes = bytes;
  if (b.opBytes <= opBudget_) return;
  const int first = static_cast<int>(band << bandShift_);
  const int last = std::min(first + (1 << bandShift_), sampleHeight_) - 1;
  b.fullest.clear();
  for (int row = first; row <= last; ++row)
    if (rowOps_[static_cast<std::size_t>(row)].bytes > 0) b.fullest.push_back(row);
  std::sort(b.fullest.begin(), b.fullest.end(), [&](int p, int q) {
    const std::size_t bp = rowOps_[static_cast<std::size_t>(p)].bytes, bq = rowOps_[static_cast<std::size_t>(q)].bytes;
    return bp > bq || (bp == bq && p < q);
  });
  for (int row : b.fullest) {
    if (b.opBytes <= opBudget_ / 2) break;
    RowOps& q = rowOps_[static_cast<std::size_t>(row)];
    if (!q.ops.empty()) FlushRowOps(row);
    b.opBytes -= q.bytes;
    q.bytes = 0;
    std::vector<RowOp>().swap(q.ops);
    std::vector<float>().swap(q.vals);
  }
}

void BrushCanvas::ReleaseRowOps() {
  for (std::size_t y = 0; y < rowOps_.size(); ++y) {
    RowOps& r = rowOps_[y];
    if (r.bytes == 0 || !r.ops.empty()) continue;
    bands_[y >> bandShift_].opBytes -= r.bytes;
    r.bytes = 0;
    std::vector<RowOp>().swap(r.ops);
    std::vector<float>().swap(r.vals);
  }
}

void BrushCanvas::FlushRowOps(int y) {
  RowOps& r = rowOps_[static_cast<std::size_t>(y)];
  Band& band = bands_[static_cast<std::size_t>(y) >> bandShift_];
  const int lo = r.lo, w = r.hi - r.lo + 1;
  const std::size_t n = static_cast<std::size_t>(w);
  band.dense.resize(6 * n);
  band.denseFragments.resize(n);
  float* const sum0 = band.dense.data();
  float* const sum1 = sum0 + n;
  float* const sum2 = sum1 + n;
  float* const weight = sum2 + n;
  float* const coverage = weight + n;
  float* const depth = coverage + n;
  StrokeFragment** const frags = band.denseFragments.data();
  // The samples' first fragments are asked for all at once (the stroke layer is far larger than the caches), then
  // the lists are walked.
  for (std::size_t i = 0; i < n; ++i) {
    StrokeFragment* g = stroke_.Get(stroke_.Head(lo + static_cast<int>(i), y));
    if (g) __builtin_prefetch(g, 1);
    frags[i] = g;
  }
  for (std::size_t i = 0; i < n; ++i) {
    StrokeFragment* f = nullptr;
    for (StrokeFragment* g = frags[i]; g;) {
      if (g->key == r.key) {
        f = g;
        break;
      }
      g = stroke_.Get(g->next);
    }
    frags[i] = f;
    if (f) {
      sum0[i] = f->colorSum[0];
      sum1[i] = f->colorSum[1];
      sum2[i] = f->colorSum[2];
      weight[i] = f->weight;
      coverage[i] = f->coverage;
      depth[i] = f->depth;
    } else {
      sum0[i] = sum1[i] = sum2[i] = weight[i] = -0.0f;
      coverage[i] = -1.0f;
      depth[i] = 0.0f;
    }
  }
  const bool wide = HasAvx2();
  const DenseRow row{sum0, sum1, sum2, weight, coverage, depth};
  for (const RowOp& op : r.ops) {
    const std::size_t a = static_cast<std::size_t>(op.lo - lo), b = static_cast<std::size_t>(op.hi - lo);
    const float d = op.depth;
    if (op.vals < 0) {
      const float v = op.value;
      const float p0 = v * op.color[0], p1 = v * op.color[1], p2 = v * op.color[2];
      const float p[3] = {p0, p1, p2};
      for (std::size_t i = wide ? AddValueAvx2(row, a, b, v, p, d) : a; i <= b; ++i) {
        sum0[i] += p0;
        sum1[i] += p1;
        sum2[i] += p2;
        weight[i] += v;
        const float c = coverage[i];
        depth[i] = v > c || (v == c && d < depth[i]) ? d : depth[i];
        coverage[i] = v > c ? v : c;
      }
    } else {
      const float* vals = r.vals.data() + op.vals - static_cast<std::ptrdiff_t>(a);
      const float c0 = op.color[0], c1 = op.color[1], c2 = op.color[2];
      for (std::size_t i = wide ? AddValuesAvx2(row, a, b, vals, op.color, d) : a; i <= b; ++i) {
        const float v = vals[i];
        const bool add = v > 0.0f;
        sum0[i] = add ? sum0[i] + v * c0 : sum0[i];
        sum1[i] = add ? sum1[i] + v * c1 : sum1[i];
        sum2[i] = add ? sum2[i] + v * c2 : sum2[i];
        weight[i] = add ? weight[i] + v : weight[i];
        const float c = coverage[i];
        depth[i] = add && (v > c || (v == c && d < depth[i])) ? d : depth[i];
        coverage[i] = add && v > c ? v : c;
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    StrokeFragment made;
    StrokeFragment* f = frags[i];
    if (!f) {
      if (!(coverage[i] > 0.0f)) continue;
      made.key = r.key;
      f = &made;
    }
    f->colorSum[0] = sum0[i];
    f->colorSum[1] = sum1[i];
    f->colorSum[2] = sum2[i];
    f->weight = weight[i];
    f->coverage = coverage[i];
    f->depth = depth[i];
    if (f == &made) stroke_.Append(lo + static_cast<int>(i), y, made);
  }
  r.ops.clear();
  r.vals.clear();
}

// A sweep along the row: the notes that have begun, nearest on top, those that ended dropped as they come up.
void BrushCanvas::ApplyDepthNotes(Band& band, int y, FullRun& run) {
  if (!rowOps_[static_cast<std::size_t>(y)].ops.empty()) FlushRowOps(y);
  std::vector<DepthNote>& row = band.noteScratch;
  row.clear();
  std::int32_t last = run.notes;
  for (std::int32_t i = run.notes; i >= 0; i = band.notes[static_cast<std::size_t>(i)].next) {
    row.push_back(band.notes[static_cast<std::size_t>(i)]);
    last = i;
  }
  band.notes[static_cast<std::size_t>(last)].next = band.freeNotes;
  band.freeNotes = run.notes;
  run.notes = -1;
  run.noteCount = 0;
  std::sort(row.begin(), row.end(), [](const DepthNote& a, const DepthNote& b) { return a.lo < b.lo; });
  // The heap holds the notes row[0..begun) that may still cover x, by depth (nearest first), in its own order.
  auto farther = [](const DepthNote& a, const DepthNote& b) { return a.depth > b.depth; };
  std::size_t begun = 0, heap = 0;
  for (int x = row.front().lo;;) {
    for (; begun < row.size() && row[begun].lo <= x; ++begun) {
      std::swap(row[heap], row[begun]);
      std::push_heap(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(++heap), farther);
    }
    while (heap > 0 && row.front().hi < x)
      std::pop_heap(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(heap--), farther);
    if (heap == 0) {
      if (begun == row.size()) break;
      x = row[begun].lo;
      continue;
    }
    const float depth = row.front().depth;
    for (std::int32_t i = stroke_.Head(x, y); i >= 0;) {
      StrokeFragment* f = stroke_.Get(i);
      if (f->key == run.noteKey) {
        if (f->coverage == run.noteCoverage && depth < f->depth) f->depth = depth;
        break;
      }
      i = f->next;
    }
    ++x;
  }
}

void BrushCanvas::Queue(std::uint32_t work, int y0, int y1) {
  for (int b = y0 >> bandShift_; b <= (y1 >> bandShift_); ++b) {
    Band& band = bands_[static_cast<std::size_t>(b)];
    band.work.push_back(work);
    band.open = true;
  }
  // Work is laid in batches: what waits stays small and in cache, however much a layer draws.
  if (++pending_ >= kWorkBatch) Flush();
}

// Each band lays its own work in drawing order; bands share nothing they write, so they run on any threads.
void BrushCanvas::Flush() {
  if (pending_ == 0) return;
  auto lay = [this](std::size_t b) {
    Band& band = bands_[b];
    const int y0 = static_cast<int>(b) << bandShift_;
    const int y1 = std::min(y0 + (1 << bandShift_), sampleHeight_) - 1;
    for (const std::uint32_t w : band.work) {
      const std::uint32_t i = w & kWorkIndex;
      switch (w & ~kWorkIndex) {
        case kWorkFlat:
          LayFlat(flatJobs_[i], recs_[flatJobs_[i].rec], y0, y1);
          break;
        case kWorkStamp:
          LayStamp(stampJobs_[i], y0, y1);
          break;
        default:
          FinishBand(b, finishJobs_[i]);
          break;
      }
    }
  };
  if (workers_) {
    workers_->ForRange(bands_.size(), 1, [&](std::size_t begin, std::size_t end) {
      for (std::size_t b = begin; b < end; ++b) lay(b);
    });
  } else {
    for (std::size_t b = 0; b < bands_.size(); ++b) lay(b);
  }
  DiscardWork();
}

float BrushCanvas::CoverageAt(int x, int y) const {
  float c = 0.0f;
  for (std::int32_t i = canvas_.Head(x, y); i >= 0;) {
    const StrokeFragment* f = canvas_.Get(i);
    c = std::max(c, f->coverage);
    i = f->next;
  }
  return c;
}

void BrushCanvas::ExportAlpha8(std::uint8_t* bytes, int width, int height) const {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float v = CoverageAt(x, y) * 255.0f + 0.5f;
      bytes[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(v >= 255.0f ? 255 : (v > 0.0f ? static_cast<int>(v) : 0));
    }
  }
}

// ---- shared ----

float RepeatedSum(float s, float v, std::uint32_t k) {
  // A normal sum of a positive value steps through a binade [b, 2b) of spacing u = b 2^-23 by a constant amount
  // d = n u: v = a u rounded to a multiple of u, or on a tie (a an odd multiple of 1/2) to the neighbour that keeps
  // the sum's last bit even, which is the same step from every even sum, as every sum is once it stepped in the
  // binade. That holds while s + v stays below 2b: in units of u, with s = S u, 2b = T u and q = floor(a), step j
  // from s stays in the binade while (j - 1) n < T - S - a, that is while (j - 1) n <= T - S - q - 1.
  const bool positive = v > 0.0f && v <= FLT_MAX;
  while (k > 0) {
    if (k < 8 || !positive || !(s >= FLT_MIN) || !(s <= 0x1p126f)) {
      const float t = s + v;
      --k;
      if (std::bit_cast<std::uint32_t>(t) == std::bit_cast<std::uint32_t>(s)) return s;  // and so it stays
      s = t;
      continue;
    }
    const std::uint32_t e = std::bit_cast<std::uint32_t>(s) >> 23;  // s's biased exponent: u = 2^(e - 150)
    const double top = static_cast<double>(std::bit_cast<float>(e << 23)) * 2.0;
    const double invU = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + 150 - e) << 52);
    const double a = static_cast<double>(v) * invU;  // exact
    if (!(a < 0x1p23)) {
      // v is no smaller than the binade: a step or two leave it.
      s += v;
      --k;
      continue;
    }
    const std::uint32_t q = static_cast<std::uint32_t>(a);
    const double frac = a - static_cast<double>(q);
    std::uint32_t n;
    if (frac == 0.5) {
      const float t = s + v;  // a tie: one step leaves the sum even
      --k;
      if (std::bit_cast<std::uint32_t>(t) == std::bit_cast<std::uint32_t>(s)) return s;
      s = t;
      if (!(static_cast<double>(s) < top) || k == 0) continue;
      n = (q & 1u) == 0 ? q : q + 1;
    } else {
      n = frac < 0.5 ? q : q + 1;
    }
    if (n == 0) return s;  // v rounds away in this binade, every time
    const std::uint32_t room = static_cast<std::uint32_t>((top - static_cast<double>(s)) * invU);  // T - S
    if (room > q) {
      const std::uint32_t m = std::min((room - q - 1) / n + 1, k);
      const double u = std::bit_cast<double>(static_cast<std::uint64_t>(1023 - 150 + e) << 52);
      s = static_cast<float>(static_cast<double>(s) + static_cast<double>(m) * static_cast<double>(n) * u);
      k -= m;
    }
    // The step that leaves the binade (or the ones left), one by one.
    for (; k > 0 && static_cast<double>(s) < top; --k) s += v;
  }
  return s;
}

float EllipseCoverage(float u, float v, float r, float k, float sx, float sy) {
  float d;
  if (v == 0.0f && sx == 1.0f) {
    d = r - std::fabs(u);
    if (d <= 0.0f) return 0.0f;
  } else {
    const float a = sx == 1.0f ? u : u / sx;
    const float b = sy == 1.0f ? v : v / sy;
    const float q = a * a + b * b;
    if (!(q < r * r)) return 0.0f;
    d = r - std::sqrt(q);
    // Measured on screen, not in the stretched frame, so the ramp keeps its width all around the rim.
    if ((sx != 1.0f || sy != 1.0f) && q > 0.0f) d *= std::sqrt((u * u + v * v) / q);
  }
  if (k != 1.0f) d *= k;
  return d < 1.0f ? d : 1.0f;
}

void ShiftColor(Color& color, const float shift[3], int mode) {
  if (shift[0] == 0.0f && shift[1] == 0.0f && shift[2] == 0.0f) return;
  if (mode == 1) {
    Color hsv = RGBtoHSV(color);
    hsv.r += 0.75f * shift[0];
    hsv.g += shift[1];
    hsv.b += shift[2];
    if (std::isfinite(hsv.r)) {
      if (std::fabs(hsv.r) > 8.0f) hsv.r -= std::floor(hsv.r);  // no long walk for a wild shift
      while (hsv.r > 1.0f) hsv.r -= 1.0f;
      while (hsv.r < 0.0f) hsv.r += 1.0f;
    }
    hsv.ClampMinMax();
    color = HSVtoRGB(hsv);
    return;
  }
  color.r += shift[0];
  color.g += shift[1];
  color.b += shift[2];
  color.ClampMinMax();
}
