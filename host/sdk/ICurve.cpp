/*
 * Evaluates a curve of cubic Bezier segments by bisecting each segment's x(t), and keeps the
 * curve's points, X range and optional lookup table. Point edits end in Changed, which drops the
 * table and passes the old points to the owning control for undo and notification; SetXRange and
 * Assign, used by the control, only drop the table. The first LookUp that needs the table builds
 * it under a mutex, and an atomic flag is published after the samples.
 */
#include "host/sdk/ICurve.h"

#include "host/sdk/ICurveCtl.h"

#include <algorithm>
#include <cmath>

namespace {

bool Finite(const Point2& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}
bool Finite(const CurvePoint& p) {
  return Finite(p.p) && Finite(p.in) && Finite(p.out);
}

double Cubic(double a, double b, double c, double d, double t) {
  double s = 1.0 - t;
  return a * s * s * s + 3.0 * b * s * s * t + 3.0 * c * s * t * t + d * t * t * t;
}

// y of the segment from a to b at x, a.p.x <= x <= b.p.x.
float Segment(const CurvePoint& a, const CurvePoint& b, float x) {
  // Exact hits on an end skip the bisection; a zero-width or NaN-width span answers with b's y.
  if (x == a.p.x) return a.p.y;
  if (x == b.p.x) return b.p.y;
  const double x0 = a.p.x, x3 = b.p.x;
  const double dx = x3 - x0;
  if (!(dx > 0.0)) return b.p.y;
  // Inner control points inside the span keep x(t) monotonic, so bisection finds the one t with x(t) = x.
  const double x1 = x0 + std::clamp(static_cast<double>(a.out.x), 0.0, dx);
  const double x2 = x3 + std::clamp(static_cast<double>(b.in.x), -dx, 0.0);
  double lo = 0.0, hi = 1.0;
  // 48 halvings pin t to 2^-48, far finer than the float result can show.
  for (int i = 0; i < 48; ++i) {
    double mid = 0.5 * (lo + hi);
    if (Cubic(x0, x1, x2, x3, mid) < x)
      lo = mid;
    else
      hi = mid;
  }
  const double t = 0.5 * (lo + hi);
  // y shares x's Bernstein weights, so zero handles make y linear in x: a = (0, 0), b = (1, 2), x
  // = 0.5 gives t = 0.5 and y = 1.
  const double y = Cubic(a.p.y, static_cast<double>(a.p.y) + a.out.y, static_cast<double>(b.p.y) + b.in.y, b.p.y, t);
  return static_cast<float>(y);
}

}  // namespace

ICurve::ICurve() {
  // control_ is still null, so Changed neither records nor notifies.
  SetDefaultPoints(0.0f, 1.0f);
}

ICurve::~ICurve() = default;

void ICurve::SetDefaultPoints(float yStart, float yEnd) {
  const int flags = kCurvePointBezier | kCurvePointCorner;
  std::vector<CurvePoint> before = std::move(points_);
  points_ = {CurvePoint(Point2(xMin_, yStart), {}, {}, flags), CurvePoint(Point2(xMax_, yEnd), {}, {}, flags)};
  Changed(before, TRUE);
}

BOOL ICurve::SetNumPts(int n) {
  if (n < kMinPoints || n > kMaxPoints) return FALSE;
  if (n == GetNumPts()) return TRUE;
  // Built while points_ still holds the old curve, which Evaluate samples; n = 3 over 0..1 gives x
  // = 0, 0.5 and 1, the last set to xMax_ exactly.
  std::vector<CurvePoint> next(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    CurvePoint& p = next[static_cast<size_t>(i)];
    float x = i == n - 1 ? xMax_ : xMin_ + (xMax_ - xMin_) * static_cast<float>(i) / static_cast<float>(n - 1);
    p.p = Point2(x, Evaluate(x));
    p.flags = kCurvePointBezier | kCurvePointCorner;
  }
  std::vector<CurvePoint> before = std::move(points_);
  points_ = std::move(next);
  Changed(before, TRUE);
  return TRUE;
}

CurvePoint ICurve::GetPoint(TimeValue, int i, Interval*) const {
  return i >= 0 && i < GetNumPts() ? points_[static_cast<size_t>(i)] : CurvePoint{};
}

BOOL ICurve::SetPoint(TimeValue, int i, const CurvePoint* p, BOOL checkConstraints, BOOL notify) {
  if (!p || i < 0 || i >= GetNumPts() || !Finite(*p)) return FALSE;
  CurvePoint q = *p;
  const CurvePoint& old = points_[static_cast<size_t>(i)];
  if (checkConstraints) {
    if (old.flags & kCurvePointLockedY) q.p.y = old.p.y;
    if (old.flags & kCurvePointLockedX) {
      q.p.x = old.p.x;
    } else {
      float lo = xMin_, hi = xMax_;
      if (i > 0) lo = std::max(lo, points_[static_cast<size_t>(i - 1)].p.x);
      if (i + 1 < GetNumPts()) hi = std::min(hi, points_[static_cast<size_t>(i + 1)].p.x);
      // Neighbours out of order can give lo > hi, where std::clamp is undefined; x then stays as
      // given.
      if (lo <= hi) q.p.x = std::clamp(q.p.x, lo, hi);
    }
    q.in.x = std::min(q.in.x, 0.0f);
    q.out.x = std::max(q.out.x, 0.0f);
  }
  // A copy, not a move: only point i changes, but the whole old list goes to the undo record.
  std::vector<CurvePoint> before = points_;
  points_[static_cast<size_t>(i)] = q;
  Changed(before, notify);
  return TRUE;
}

BOOL ICurve::SetPoints(TimeValue, const std::vector<CurvePoint>& points, BOOL notify) {
  const int n = static_cast<int>(points.size());
  if (n < kMinPoints || n > kMaxPoints) return FALSE;
  if (!std::all_of(points.begin(), points.end(), [](const CurvePoint& p) { return Finite(p); })) return FALSE;
  std::vector<CurvePoint> before = std::move(points_);
  points_ = points;
  Changed(before, notify);
  return TRUE;
}

float ICurve::GetValue(TimeValue, float x, BOOL useLookupTable) const {
  return useLookupTable ? LookUp(x) : Evaluate(x);
}

float ICurve::GetValue(TimeValue t, float x, Interval&, BOOL useLookupTable) const {
  return GetValue(t, x, useLookupTable);
}

void ICurve::SetLookupTableSize(int n) {
  // 1 becomes 2, 10000 becomes 4096, -5 becomes 0.
  lutSize_ = n <= 0 ? 0 : std::clamp(n, 2, kMaxLookupTableSize);
  RebuildTable();
}

float ICurve::Evaluate(float x) const {
  if (points_.empty()) return 0.0f;
  const CurvePoint& first = points_.front();
  const CurvePoint& last = points_.back();
  if (x <= first.p.x) return first.p.y;
  if (x >= last.p.x) return last.p.y;
  for (size_t i = 0; i + 1 < points_.size(); ++i) {
    const CurvePoint& a = points_[i];
    const CurvePoint& b = points_[i + 1];
    if (a.p.x <= x && x <= b.p.x) return Segment(a, b, x);
  }
  return last.p.y;  // x is not a number, or the points are out of order and no segment spans x
}

float ICurve::LookUp(float x) const {
  // NaN fails both comparisons and is evaluated directly, like any x outside the table's range.
  if (lutSize_ < 2 || !(x >= xMin_ && x <= xMax_)) return Evaluate(x);
  if (!tableBuilt_.load(std::memory_order_acquire)) BuildTable();
  // step_ stays 0 when BuildTable declined.
  if (!(step_ > 0.0f)) return Evaluate(x);
  const int cells = lutSize_ - 1;
  // Size 5 over 0..1 gives step 0.25 and four cells; x = 0.6 is in cell 2, from 0.5 to 0.75. The
  // clamp keeps x = xMax_ in the last cell.
  const int k = std::clamp(static_cast<int>((x - xMin_) / step_), 0, cells - 1);
  const float x0 = xMin_ + step_ * static_cast<float>(k);
  const float x1 = k + 1 == cells ? xMax_ : x0 + step_;
  const float y0 = samples_[static_cast<size_t>(k)];
  const float y1 = samples_[static_cast<size_t>(k + 1)];
  auto lerp = [x](float xa, float ya, float xb, float yb) {
    return xb > xa ? ya + (yb - ya) * std::clamp((x - xa) / (xb - xa), 0.0f, 1.0f) : yb;
  };
  // One inner point splits the cell into two straight pieces through it, keeping a corner between
  // samples.
  switch (cellPoints_[static_cast<size_t>(k)]) {
    case 0:
      return lerp(x0, y0, x1, y1);
    case 1: {
      const Point2& p = cellPoint_[static_cast<size_t>(k)];
      return x <= p.x ? lerp(x0, y0, p.x, p.y) : lerp(p.x, p.y, x1, y1);
    }
    default:
      return Evaluate(x);  // several points in one cell: the table cannot follow them
  }
}

void ICurve::RebuildTable() {
  std::vector<float>().swap(samples_);
  std::vector<int>().swap(cellPoints_);
  std::vector<Point2>().swap(cellPoint_);
  step_ = 0.0f;
  tableBuilt_.store(false, std::memory_order_release);
}

void ICurve::BuildTable() const {
  std::lock_guard<std::mutex> lock(tableBuild_);
  // Checked again under the lock: a thread that waited finds the table already built.
  if (tableBuilt_.load(std::memory_order_relaxed)) return;
  // Marked built with step_ 0, which sends every LookUp to Evaluate.
  if (lutSize_ < 2 || !(xMax_ > xMin_)) {
    tableBuilt_.store(true, std::memory_order_release);
    return;
  }
  const int cells = lutSize_ - 1;
  step_ = (xMax_ - xMin_) / static_cast<float>(cells);
  samples_.resize(static_cast<size_t>(lutSize_));
  for (int k = 0; k < lutSize_; ++k) {
    float x = k == cells ? xMax_ : xMin_ + step_ * static_cast<float>(k);
    samples_[static_cast<size_t>(k)] = Evaluate(x);
  }
  cellPoints_.assign(static_cast<size_t>(cells), 0);
  cellPoint_.assign(static_cast<size_t>(cells), Point2());
  for (const CurvePoint& p : points_) {
    if (!(p.p.x > xMin_ && p.p.x < xMax_)) continue;
    const int k = std::clamp(static_cast<int>((p.p.x - xMin_) / step_), 0, cells - 1);
    const float x0 = xMin_ + step_ * static_cast<float>(k);
    const float x1 = k + 1 == cells ? xMax_ : x0 + step_;
    if (p.p.x <= x0 || p.p.x >= x1) continue;  // on a sample: the sample already holds its value
    ++cellPoints_[static_cast<size_t>(k)];
    // The table takes the curve's value at the point, which is the point's own y unless points are out of order.
    cellPoint_[static_cast<size_t>(k)] = Point2(p.p.x, Evaluate(p.p.x));
  }
  tableBuilt_.store(true, std::memory_order_release);
}

void ICurve::SetXRange(float xMin, float xMax, bool rescale) {
  if (rescale && xMax_ > xMin_) {
    // 0..1 to 0..10 gives scale 10: x 0.5 becomes 5, and a handle x of 0.1 becomes 1. An empty old
    // range cannot be mapped, so x stays.
    const float scale = (xMax - xMin) / (xMax_ - xMin_);
    for (CurvePoint& p : points_) {
      p.p.x = xMin + (p.p.x - xMin_) * scale;
      p.in.x *= scale;
      p.out.x *= scale;
    }
  }
  xMin_ = xMin;
  xMax_ = xMax;
  RebuildTable();
}

void ICurve::Assign(const std::vector<CurvePoint>& points, int lutSize) {
  // The control's Apply calls this for undo, redo, load and clone; it records and notifies
  // nothing.
  points_ = points;
  lutSize_ = lutSize;
  RebuildTable();
}

void ICurve::Changed(const std::vector<CurvePoint>& before, BOOL notify) {
  // Dropped before the control hears, so a dependent reading on notification gets the new points.
  RebuildTable();
  if (control_) control_->CurveChanged(index_, before, notify);
}
