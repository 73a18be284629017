#pragma once
// ICurve: one curve of a curve control (ICurveCtl), a function y(x) drawn through an ordered list of points.
// Between two neighbouring points the curve is a cubic Bezier segment whose inner control points are the first
// point's out-handle and the second point's in-handle, both stored relative to their point; zero handles give a
// straight segment. Left of the first point the curve keeps the first point's y, right of the last the last's.
//
// A segment is evaluated as y at the Bezier parameter whose x equals the requested x. Handles whose x would leave
// the segment's span are pulled back to it for evaluation, which keeps x monotonic along every segment, so each x
// has exactly one value. Points stored out of x order (only possible through unchecked edits) never crash the
// evaluation: the first segment that spans x answers.
//
// The optional lookup table samples the curve evenly over the control's X range and keeps, for every cell that a
// curve point falls into, that point too, so a corner between samples is not cut off. It is rebuilt on every
// change of the points, the range or the size — not then, but by the first read that uses it, since most curves
// of a scene are never read through their table (a line set's brushes are mostly unused). The first reads may
// come from several render threads at once: one builds, the others wait for it. A change drops the table on the
// thread that changes the curve, so render threads may evaluate while nothing edits the curve.
//
// The stand-in's curves are not animated: a point set at any time holds for all times, and reads leave the
// caller's validity interval as it was.
//
// Curves belong to their control and are made and destroyed by it. An edit with notify set tells the control's
// dependents (REFMSG_CHANGE); an edit while the hold is open records an undo step of the control.

#include "host/sdk/Interval.h"
#include "host/sdk/Point.h"
#include "host/win/WinTypes.h"

#include <atomic>
#include <mutex>
#include <vector>

class ICurveCtl;

// Point flags. A corner's handles move independently; a locked coordinate is kept by edits that check constraints
// (an unchecked edit, as a loader makes, sets it anyway).
constexpr int kCurvePointBezier = 0x01;
constexpr int kCurvePointCorner = 0x02;
constexpr int kCurvePointLockedY = 0x04;
constexpr int kCurvePointLockedX = 0x08;
constexpr int kCurvePointSelected = 0x10;

struct CurvePoint {
  CurvePoint() = default;
  explicit CurvePoint(Point2 pos, Point2 inHandle = {}, Point2 outHandle = {}, int pointFlags = 0)
      : p(pos), in(inHandle), out(outHandle), flags(pointFlags) {}

  Point2 p;    // position
  Point2 in;   // in-handle, relative to p (its x is normally <= 0)
  Point2 out;  // out-handle, relative to p (its x is normally >= 0)
  int flags = 0;

  bool operator==(const CurvePoint& o) const { return p == o.p && in == o.in && out == o.out && flags == o.flags; }
};

class ICurve {
 public:
  static constexpr int kMinPoints = 2;
  static constexpr int kMaxPoints = 1000;
  static constexpr int kMaxLookupTableSize = 4096;

  // A curve of its own (no control): X range 0..1 and the default points of SetDefaultPoints.
  ICurve();
  ICurve(const ICurve&) = delete;
  ICurve& operator=(const ICurve&) = delete;
  ~ICurve();

  int GetNumPts() const { return static_cast<int>(points_.size()); }
  // Gives the curve n points (kMinPoints..kMaxPoints; anything else is refused with FALSE and changes nothing),
  // spread evenly over the X range from its start to its end, each at the curve's present value there, with zero
  // handles and the flags bezier | corner. The same count keeps the points as they are.
  BOOL SetNumPts(int n);

  // Point i; a zero point outside 0..GetNumPts()-1. valid, when given, is left as it is (curves are constant).
  CurvePoint GetPoint(TimeValue t, int i, Interval* valid = nullptr) const;
  // Replaces point i. With checkConstraints, the stored point's locked coordinates are kept, x stays between the
  // neighbours' x and inside the X range, and the handles stay on their side of the point. FALSE, changing
  // nothing, for a bad index, a null point or a coordinate that is not finite.
  BOOL SetPoint(TimeValue t, int i, const CurvePoint* p, BOOL checkConstraints = TRUE, BOOL notify = TRUE);
  // Replaces every point at once, unchecked, as one change (one undo record, one notification). FALSE, changing
  // nothing, for a count outside kMinPoints..kMaxPoints or a coordinate that is not finite.
  BOOL SetPoints(TimeValue t, const std::vector<CurvePoint>& points, BOOL notify = TRUE);
  const std::vector<CurvePoint>& Points() const { return points_; }

  // The curve's value at x (see the header comment). With useLookupTable and a table of at least two entries, an
  // x inside the X range is read from the table; otherwise the curve is evaluated directly.
  float GetValue(TimeValue t, float x, BOOL useLookupTable = FALSE) const;
  float GetValue(TimeValue t, float x, Interval& valid, BOOL useLookupTable = FALSE) const;

  // Lookup-table size: 0 (no table) or 2..kMaxLookupTableSize; other sizes are clamped into that.
  void SetLookupTableSize(int n);
  int GetLookupTableSize() const { return lutSize_; }

  // Two points, (xMin, yStart) and (xMax, yEnd) of the X range, zero handles, flags bezier | corner.
  void SetDefaultPoints(float yStart, float yEnd);

  ICurveCtl* GetControl() const { return control_; }
  float GetXMin() const { return xMin_; }
  float GetXMax() const { return xMax_; }

 private:
  friend class ICurveCtl;

  // The control's side: which control and X range the curve lives in. Rescaling maps every x (and handle x) from
  // the old range onto the new one.
  void Attach(ICurveCtl* control, int index) {
    control_ = control;
    index_ = index;
  }
  void SetXRange(float xMin, float xMax, bool rescale);
  void Assign(const std::vector<CurvePoint>& points, int lutSize);  // no checks, no record, no notification

  float Evaluate(float x) const;
  float LookUp(float x) const;
  // The table of the current points, range and size: dropped at once, built again when a read needs it.
  void RebuildTable();
  void BuildTable() const;
  void Changed(const std::vector<CurvePoint>& before, BOOL notify);

  std::vector<CurvePoint> points_;
  float xMin_ = 0.0f;
  float xMax_ = 1.0f;
  int lutSize_ = 0;
  // Table: lutSize_ samples at xMin_ + k * step; per cell (between samples k and k + 1), the number of curve
  // points strictly inside it and, when there is exactly one, that point.
  mutable std::vector<float> samples_;
  mutable std::vector<int> cellPoints_;
  mutable std::vector<Point2> cellPoint_;
  mutable float step_ = 0.0f;
  mutable std::atomic<bool> tableBuilt_{false};
  mutable std::mutex tableBuild_;
  ICurveCtl* control_ = nullptr;
  int index_ = -1;
};
