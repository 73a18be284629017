// The highlight-shape editor's geometry and edits: the plot box, screen points, hit tests, selection, node and
// handle drags, node types, insertion and deletion. The window side is in ZqPolygonCtrlDlgProc.cpp.

#include <algorithm>
#include <cmath>

#include "core/ui/ZqPolygonCtrl.h"
#include "core/ui/ZqPolygonCtrlDlgProc.h"
#include "host/sdk/Box2.h"
#include "host/win/Windows.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// Returned by RayFraction for a parallel direction. It is so large that the callers' "0 < f < 1"
// tests and their "scale < 1" shrinking never act on it, so a parallel handle is left as it is.
constexpr float kParallel = 100000.0f;
constexpr ParamID kTables[] = {ZqPolygonCtrl::kPolyNodeAngle, ZqPolygonCtrl::kPolyNodeRadius,
                               ZqPolygonCtrl::kPolyNodeType, ZqPolygonCtrl::kPolyHandle0, ZqPolygonCtrl::kPolyHandle1};
// A drag settles in a few hundred quarter-pixel steps; this only stops a drag whose blocking rules send a node
// back and forth forever.
constexpr int kMaxDragPasses = 20000;

float Cross(const Point2& a, const Point2& b) {
  return a.x * b.y - a.y * b.x;
}
float Dot(const Point2& a, const Point2& b) {
  return a.x * b.x + a.y * b.y;
}
// Angle 0 points to −y, which is up on screen because ToPixel adds y downwards.
// Cross(Direction(a), Direction(b)) equals sin(b − a), so Cross(u, v) > 0 means v lies at the
// larger angle, within half a turn. Every ordering test in this file reads Cross this way.
Point2 Direction(float angle) {
  return {std::sin(angle), -std::cos(angle)};
}
Point2 FromPolar(const Point2& polar) {
  return Direction(polar.x) * polar.y;
}
// Inverse of FromPolar, giving the angle in (−π, π]: atan2(r·sin a, r·cos a) gives back a.
Point2 ToPolar(const Point2& p) {
  return {std::atan2(p.x, -p.y), Length(p)};
}
Point2 Flat(const Point3& p) {
  return {p.x, p.y};
}
// Points outside the unit circle are scaled back onto it; points inside are returned unchanged.
Point2 ClampToUnit(Point2 p) {
  const float len2 = Dot(p, p);
  return len2 > 1.0f ? p / std::sqrt(len2) : p;
}
// Half away from zero.
int RoundPixel(float v) {
  // For example, 2.5 becomes 3 and −2.5 becomes −3.
  return static_cast<int>(v >= 0.0f ? v + 0.5f : v - 0.5f);
}
// Where P + f z meets the ray in direction m: f, or kParallel when z runs along the ray.
float RayFraction(const Point2& p, const Point2& m, const Point2& z) {
  // Solves Cross(P + f z, m) = 0. That is the whole line through the origin along m, so f can be
  // negative, and callers only act on positive fractions.
  const float c = Cross(z, m);
  return c == 0.0f ? kParallel : -Cross(p, m) / c;
}
// The box of pixels around a point, 2r + 2 pixels wide with the Box2 edges included.
Box2 BoxAround(POINT p, int r) {
  return Box2(p.x - r, p.y - r, p.x + r + 1, p.y + r + 1);
}
bool Intersects(const Box2& a, const Box2& b) {
  // Edges are inclusive, so boxes that only touch still count as intersecting.
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

bool ZqPolygonCtrlDlgProc::PlotBox(int* half, POINT* origin) const {
  if (!hwnd) return false;
  // Example: a plot of 200×150 gives an inner span of 198×148, so h = 74 − 12 = 62 and the centre
  // is (100, 75). The box is 38..161 by 13..136, which puts the origin at (99, 74), one pixel up
  // and left of the centre.
  const int left = plotRect.left + 1, right = plotRect.right - 1;
  const int top = plotRect.top + 1, bottom = plotRect.bottom - 1;
  const int h = std::min(right - left, bottom - top) / 2 - kPlotMargin;
  if (h <= 0) return false;
  const int cx = (left + right) / 2, cy = (top + bottom) / 2;
  const int boxLeft = cx - h, boxRight = cx - h + 2 * h - 1;
  const int boxTop = cy - h, boxBottom = cy - h + 2 * h - 1;
  *half = h;
  *origin = {(boxLeft + boxRight) / 2, (boxTop + boxBottom) / 2};
  return true;
}

POINT ZqPolygonCtrlDlgProc::ToPixel(const Point2& p, int half, POINT origin) const {
  // The caller passes half and origin, so a loop over many points calls PlotBox only once.
  return {origin.x + RoundPixel(p.x * static_cast<float>(half)), origin.y + RoundPixel(p.y * static_cast<float>(half))};
}

Point2 ZqPolygonCtrlDlgProc::ToPlane(POINT pixel) const {
  int half;
  POINT o;
  // Without a plot box every pixel maps to the origin.
  if (!PlotBox(&half, &o)) return {0.0f, 0.0f};
  return {static_cast<float>(pixel.x - o.x) / static_cast<float>(half),
          static_cast<float>(pixel.y - o.y) / static_cast<float>(half)};
}

POINT ZqPolygonCtrlDlgProc::InHandlePoint(int i) const {
  // Node 0's in-handle tip is the last point before the closing copy of node 0 at index 3n.
  return screenPoints[i == 0 ? 3 * nodeCount - 1 : 3 * i - 1];
}

Point2 ZqPolygonCtrlDlgProc::NodeForDisplay(int i) {
  // During a node drag, selected nodes are shown at their preview. The size checks fall back to
  // the block whenever the selection or dragPolar is shorter than i.
  if (nodeDrag && i < selection.GetSize() && selection[i] && i < static_cast<int>(dragPolar.size()))
    return FromPolar(dragPolar[i]);
  return FromPolar(polygon->GetPolar(i));
}

Point2 ZqPolygonCtrlDlgProc::InHandleForDisplay(int i) {
  // While no handle is dragged, dragHandleCode is −1 and −1 % n is −1, which matches no node. For
  // a smooth node dragHandle always holds the in-handle, so it is shown here and its negative as
  // the out-handle. A Bezier corner only shows the handle whose part is being dragged.
  if (handleDrag && nodeCount > 0 && dragHandleCode % nodeCount == i) {
    const int type = polygon->GetNode(i).type;
    if (type == ZqPolygonCtrl::kBezierSmooth ||
        (type == ZqPolygonCtrl::kBezierCorner && dragHandleCode / nodeCount == 1))
      return dragHandle;
  }
  return polygon->GetInHandle(i);
}

Point2 ZqPolygonCtrlDlgProc::OutHandleForDisplay(int i) {
  if (handleDrag && nodeCount > 0 && dragHandleCode % nodeCount == i) {
    const int type = polygon->GetNode(i).type;
    if (type == ZqPolygonCtrl::kBezierSmooth) return -dragHandle;
    if (type == ZqPolygonCtrl::kBezierCorner && dragHandleCode / nodeCount == 2) return dragHandle;
  }
  return polygon->GetOutHandle(i);
}

bool ZqPolygonCtrlDlgProc::ComputeScreenPoints() {
  if (!polygon) return false;
  const int n = polygon->NumNodes();
  if (n <= 2) return false;
  // A new node count resizes the table and forces a recompute; nodeCount is updated only here.
  if (static_cast<int>(screenPoints.size()) != 3 * n + 1) {
    screenPoints.assign(3 * n + 1, POINT{0, 0});
    nodeCount = n;
    dirty = 1;
  }
  // Cached points stay valid until something sets dirty.
  if (!dirty) return true;
  int half;
  POINT o;
  if (!PlotBox(&half, &o)) return false;
  // Trace: k = 0 gives node 0; k = 1 (f = 2) gives node 0 plus out0; k = 2 (f = 3, h = 1) gives
  // node 1 plus in1; k = 3 gives node 1. At k = 3n, f = 3n + 1 and h = n % n = 0, closing the
  // outline on node 0.
  for (int k = 0; k <= 3 * n; ++k) {
    const int f = k + 1;
    const int h = (f / 3) % n;
    Point2 p = NodeForDisplay(h);
    if (f % 3 == 2)
      p += OutHandleForDisplay(h);
    else if (f % 3 == 0)
      p += InHandleForDisplay(h);
    screenPoints[k] = ToPixel(p, half, o);
  }
  dirty = 0;
  return true;
}

int ZqPolygonCtrlDlgProc::HitNode(int x, int y) {
  if (!ComputeScreenPoints()) return kNoHit;
  // The first match wins, so overlapping nodes resolve to the lower index.
  for (int i = 0; i < nodeCount; ++i)
    if (BoxAround(NodePoint(i), 3).Contains(IPoint2(x, y))) return i;
  return kNoHit;
}

int ZqPolygonCtrlDlgProc::HitHandle(int x, int y) {
  // Only handles of selected, non-corner nodes can be hit, the in-handle before the out-handle. A
  // selection whose size lags behind nodeCount gives no hit.
  if (!ComputeScreenPoints() || selection.GetSize() != nodeCount) return kNoHit;
  const int n = nodeCount;
  for (int i = 0; i < n; ++i) {
    if (!selection[i] || polygon->GetNode(i).type == ZqPolygonCtrl::kCorner) continue;
    if (BoxAround(InHandlePoint(i), 2).Contains(IPoint2(x, y))) return n + i;
    if (BoxAround(OutHandlePoint(i), 2).Contains(IPoint2(x, y))) return 2 * n + i;
  }
  return kNoHit;
}

void ZqPolygonCtrlDlgProc::ClickSelect(POINT p, int phase, bool ctrl) {
  if (!ComputeScreenPoints()) return;
  if (selection.GetSize() != nodeCount) selection.SetSize(nodeCount);
  // clickHandled lets only the first phase that decides act. Later phases of the same click return
  // at once.
  if (phase == 0) clickHandled = 0;
  if (clickHandled) return;
  const int f = HitNode(p.x, p.y);
  if (f != kNoHit) {
    if (phase == 0) {
      // Example: Ctrl+click on a selected node and release without moving. The press defers, and
      // the release (phase 2 with ctrl) toggles the node off.
      if (ctrl || selection[f]) {
        InvalidatePlot();  // the press alone decides nothing: a drag or the release will
        return;
      }
      selection.ClearAll();
      selection.Set(f);
    } else if (phase == 1) {
      selection.Set(f);
    } else if (ctrl) {
      selection.Set(f, !selection[f]);
    } else {
      selection.ClearAll();
      selection.Set(f);
    }
  } else if (phase == 0 && !ctrl) {
    selection.ClearAll();
  }
  clickHandled = 1;
  InvalidatePlot();
}

void ZqPolygonCtrlDlgProc::RubberBandSelect(POINT p0, POINT p1, bool ctrl) {
  if ((p0.x == p1.x && p0.y == p1.y) || !ComputeScreenPoints()) return;
  if (selection.GetSize() != nodeCount) selection.SetSize(nodeCount);
  if (!ctrl) selection.ClearAll();
  const int x0 = std::min(p0.x, p1.x), y0 = std::min(p0.y, p1.y);
  // The band covers the pixels from p0 up to, but not including, the far corner.
  const Box2 band(x0, y0, x0 + std::abs(p1.x - p0.x) - 1, y0 + std::abs(p1.y - p0.y) - 1);
  for (int i = 0; i < nodeCount; ++i) {
    if (!Intersects(BoxAround(NodePoint(i), 3), band)) continue;
    // With Ctrl, nodes in the band flip their state; without it the band replaces the selection.
    if (ctrl)
      selection.Set(i, !selection[i]);
    else
      selection.Set(i);
  }
  InvalidatePlot();
}

void ZqPolygonCtrlDlgProc::DragNodes() {
  int half;
  POINT o;
  if (!ComputeScreenPoints() || !PlotBox(&half, &o)) return;
  const int n = nodeCount;
  if (selection.GetSize() != n) selection.SetSize(n, 1);
  const float s = 1.0f / static_cast<float>(half);
  // The offset is in plane units and capped at 2, the diameter of the unit circle.
  Point2 d(static_cast<float>(currentPoint.x - downPoint.x) * s, static_cast<float>(currentPoint.y - downPoint.y) * s);
  if (Length(d) > 2.0f) d = d * (2.0f / Length(d));

  dragWork.resize(5 * static_cast<std::size_t>(n));
  Point2* cur = dragWork.data();
  Point2* target = cur + n;
  Point2* cand = cur + 2 * n;
  Point2* in = cur + 3 * n;
  Point2* out = cur + 4 * n;
  // cur survives between calls, so each mouse move resumes from the last preview. Only the start
  // of a drag or a new node count reseeds it from the block. The handles in in and out stay as
  // snapshotted for the whole drag.
  if (dragStart || static_cast<int>(dragPolar.size()) != n) {
    dragPolar.resize(n);
    for (int i = 0; i < n; ++i) {
      dragPolar[i] = polygon->GetPolar(i);
      cur[i] = FromPolar(dragPolar[i]);
      in[i] = polygon->GetInHandle(i);
      out[i] = polygon->GetOutHandle(i);
    }
    dragStart = 0;
  }
  // The block is not written during a drag, so a node always aims at its start position plus the
  // whole mouse offset.
  auto aimed = [&](int i) { return ClampToUnit(FromPolar(polygon->GetPolar(i)) + d); };
  for (int i = 0; i < n; ++i) target[i] = selection[i] ? aimed(i) : cur[i];

  // Each pass moves a node by at most a quarter of a pixel.
  const float step = 0.25f * s;
  int idle = 0;
  for (int pass = 0; pass < kMaxDragPasses; ++pass) {
    int moving = 0;
    for (int i = 0; i < n; ++i) {
      cand[i] = cur[i];
      if (!selection[i] || target[i] == cur[i]) continue;
      ++moving;
      const Point2 toward = target[i] - cur[i];
      const float dist = Length(toward);
      const Point2 x = dist < step ? target[i] : cur[i] + toward * (step / dist);
      const int p = (i + n - 1) % n, q = (i + 1) % n;
      const Point2& cp = cur[p];
      const Point2& cq = cur[q];
      Point2 g;
      bool blocked = true;
      // A step is refused when it breaks the angular order previous node, its out-tip, this
      // in-tip, this node, this out-tip, next in-tip, next node. It is also refused when a handle
      // ends up on the wrong side of its own node's ray. g is the direction of the first rule that
      // breaks.
      if (Cross(x + in[i], cp) > 0.0f)
        g = cp;
      else if (Cross(x + out[i], cq) < 0.0f)
        g = cq;
      else if (Cross(x, cp) > 0.0f)
        g = cp;
      else if (Cross(x, cq) < 0.0f)
        g = cq;
      else if (Cross(cp + out[p], x) < 0.0f)
        g = cp + out[p];
      else if (Cross(cq + in[q], x) > 0.0f)
        g = cq + in[q];
      else if (Cross(x, x + in[i]) > 0.0f)
        g = in[i];
      else if (Cross(x, x + out[i]) < 0.0f)
        g = out[i];
      else
        blocked = false;
      if (!blocked) {
        cand[i] = x;
        continue;
      }
      const float glen = Length(g);
      // With no direction to slide along, the node stops for the rest of this drag update.
      if (glen == 0.0f) {
        target[i] = cur[i];
        --moving;
        continue;
      }
      // Slide along the blocking direction instead of stopping dead.
      const Point2 u = g / glen;
      // The new target is the projection of the remaining aim onto the blocking direction, clamped
      // to the unit circle.
      target[i] = ClampToUnit(cur[i] + u * Dot(aimed(i) - cur[i], u));
    }
    // idle counts passes in a row in which no candidate changed.
    ++idle;
    for (int i = 0; i < n; ++i) {
      if (!selection[i] || cand[i] == cur[i]) continue;
      idle = 0;
      if (cand[i].x == 0.0f && cand[i].y == 0.0f) {
        // The centre has no direction: the node rests a hair short of it, and stops aiming at it, or the next
        // pass would land on it again.
        cand[i] = cand[i] + (cur[i] - cand[i]) * 0.0001f;
        target[i] = cand[i];
      }
    }
    std::copy(cand, cand + n, cur);
    // The loop stops when no node moves or after six idle passes.
    if (moving <= 0 || idle >= 6) break;
  }
  for (int i = 0; i < n; ++i)
    if (selection[i]) dragPolar[i] = ToPolar(cur[i]);
  dirty = 1;
  ComputeScreenPoints();
}

void ZqPolygonCtrlDlgProc::CommitNodeDrag() {
  // A click without movement writes nothing.
  if (currentPoint.x == downPoint.x && currentPoint.y == downPoint.y) return;
  const int saved = nodeDrag;
  nodeDrag = 1;  // the last preview is what gets written
  DragNodes();
  nodeDrag = saved;
  // Writes go to time 0 of block 0, and only selected nodes are written.
  IParamBlock2* pb = polygon->GetParamBlock(0);
  const int n = std::min(nodeCount, static_cast<int>(dragPolar.size()));
  const std::vector<Point2> written(dragPolar.begin(), dragPolar.begin() + n);
  for (int i = 0; i < n && i < selection.GetSize(); ++i) {
    if (!selection[i]) continue;
    pb->SetValue(ZqPolygonCtrl::kPolyNodeAngle, 0, written[i].x, i);
    pb->SetValue(ZqPolygonCtrl::kPolyNodeRadius, 0, written[i].y, i);
  }
  dirty = 1;
  ComputeScreenPoints();
}

void ZqPolygonCtrlDlgProc::DragHandle() {
  const int n = nodeCount;
  // Any early return leaves a zero handle.
  dragHandle = {0.0f, 0.0f};
  int half;
  POINT o;
  if (n <= 0) return;
  // Example with n = 5: code 7 is part 1 (in-handle) of node 2, and code 12 is part 2 (out-handle)
  // of node 2.
  const int part = dragHandleCode / n, k = dragHandleCode % n;
  if (k < 0 || (part != 1 && part != 2) || !PlotBox(&half, &o)) return;
  dirty = 1;
  const float s = 1.0f / static_cast<float>(half);
  // The cursor is clamped to the plot, so dragging outside it stops extending the handle.
  const POINT c{std::clamp(currentPoint.x, plotRect.left, plotRect.right),
                std::clamp(currentPoint.y, plotRect.top, plotRect.bottom)};
  const Point2 d(static_cast<float>(c.x - downPoint.x) * s, static_cast<float>(c.y - downPoint.y) * s);
  const PolygonNode node = polygon->GetNode(k);
  if (node.type == ZqPolygonCtrl::kCorner) return;
  IParamBlock2* pb = polygon->GetParamBlock(0);
  const bool smooth = node.type == ZqPolygonCtrl::kBezierSmooth;
  const bool inHandle = part == 1;
  // A smooth node stores only Handle0, the in-handle; its out-handle starts as the negation. A
  // Bezier corner's out-handle comes from Handle1.
  Point2 start = Flat(pb->GetPoint3(ZqPolygonCtrl::kPolyHandle0, 0, k));
  if (smooth && !inHandle) start = -start;
  if (!smooth && !inHandle) start = Flat(pb->GetPoint3(ZqPolygonCtrl::kPolyHandle1, 0, k));
  Point2 v = start + d;

  const Point2 pos = FromPolar({node.angle, node.radius});
  const Point2 u = Direction(node.angle);
  const Point2 back(-std::cos(node.angle), -std::sin(node.angle));
  // Cross(pos, pos + v) equals Cross(pos, v). An in-handle must lie at a smaller angle and an
  // out-handle at a larger one.
  const float side = Cross(pos, pos + v);
  if ((inHandle && side > 0.0f) || (!inHandle && side < 0.0f)) {
    // A handle never crosses its own node's ray: it snaps onto it, a thousandth of a unit on its own side.
    float w = std::max(Dot(v, u), -node.radius);
    if (smooth) w = std::min(w, node.radius);
    // back is perpendicular to u at the smaller-angle side (Cross(u, back) = −1).
    v = u * w + back * (inHandle ? 0.001f : -0.001f);
  }
  const Point2 mPrev = Direction(polygon->GetPolar((k + n - 1) % n).x);
  const Point2 mNext = Direction(polygon->GetPolar((k + 1) % n).x);
  if (!smooth) {
    // The tip is held at 99% of the way to the neighbour's ray, and only when it would reach that
    // ray within the handle's length.
    const float f = 0.99f * RayFraction(pos, inHandle ? mPrev : mNext, v);
    if (f > 0.0f && f < 1.0f) v = v * f;
  } else {
    // Both handles of a smooth node shrink by the tighter limit. Example: fp = 0.495 and fq = 1.98
    // give scale 0.495, so both shrink to 49.5%.
    const Point2 zIn = inHandle ? v : -v;
    const float fp = 0.99f * RayFraction(pos, mPrev, zIn);
    const float fq = 0.99f * RayFraction(pos, mNext, -zIn);
    float scale = fp > 0.0f ? fp : 1.0f;
    if (fq > 0.0f && fq <= scale) scale = fq;
    if (scale < 1.0f) v = v * scale;
    // Converts the out-handle back to the in-handle that smooth nodes store.
    if (!inHandle) v = -v;
  }
  dragHandle = v;
}

void ZqPolygonCtrlDlgProc::CommitHandle() {
  const int n = nodeCount;
  if (n <= 0) return;
  const int part = dragHandleCode / n, k = dragHandleCode % n;
  if (k < 0 || k >= polygon->NumNodes() || (part != 1 && part != 2)) return;
  const bool smooth = polygon->GetNode(k).type == ZqPolygonCtrl::kBezierSmooth;
  // Smooth nodes and in-handles go to Handle0; only a Bezier corner's out-handle goes to Handle1.
  polygon->GetParamBlock(0)->SetValue(smooth || part == 1 ? ZqPolygonCtrl::kPolyHandle0 : ZqPolygonCtrl::kPolyHandle1,
                                      0, Point3(dragHandle.x, dragHandle.y, 0.0f), k);
  dirty = 1;
}

void ZqPolygonCtrlDlgProc::SetNodeType(const BitArray& nodes, int type) {
  // Types outside 0..2 and empty masks are ignored.
  if (type < 0 || type > 2 || nodes.IsEmpty()) return;
  IParamBlock2* pb = polygon->GetParamBlock(0);
  const int n = polygon->NumNodes();
  const int count = std::min(n, nodes.GetSize());
  for (int i = 0; i < count; ++i)
    if (nodes[i]) pb->SetValue(ZqPolygonCtrl::kPolyNodeType, 0, type, i);
  // Corner nodes keep their stored handles; the handle layout below needs at least three nodes.
  if (type == ZqPolygonCtrl::kCorner || n < 3) {
    dirty = 1;
    return;
  }
  for (int i = 0; i < count; ++i) {
    if (!nodes[i]) continue;
    const Point2 pPolar = polygon->GetPolar(i);
    const Point2 p = FromPolar(pPolar);
    const Point2 prev = FromPolar(polygon->GetPolar((i + n - 1) % n));
    const Point2 next = FromPolar(polygon->GetPolar((i + 1) % n));
    const Point2 a = prev - p, c = next - p;
    // sum is |a||c|(â + ĉ), the bisector of the angle at p; t, turned a quarter turn from it, is
    // the tangent.
    const Point2 sum = a * Length(c) + c * Length(a);
    Point2 t(-sum.y, sum.x);
    const float k = Length(t);
    Point3 in(0.0f, 0.0f, 0.0f);
    if (k != 0.0f) {
      // t is turned so that it points to the smaller-angle side, the in-handle side.
      if (p.y * t.x - p.x * t.y < 0.0f) t = -t;
      const float fa = RayFraction(p, Direction(polygon->GetPolar((i + n - 1) % n).x), t);
      const float fb = RayFraction(p, Direction(polygon->GetPolar((i + 1) % n).x), -t);
      float m;
      // With room on both sides the tighter limit is used. With none on either side a 1.6-unit
      // handle is assumed, which the cap below cuts to 0.4. Otherwise the one non-negative
      // fraction is used.
      if (fa >= 0.0f && fb >= 0.0f)
        m = std::min(fa, fb);
      else if (fa < 0.0f && fb < 0.0f)
        m = 4.0f * 0.4f / k;
      else
        m = std::max(fa, fb);
      // Short handles keep their room; beyond a twentieth of a unit only half the rest, and never past 0.4.
      const float lo = 0.05f / k, hi = 0.4f / k;
      // Example: room for 0.25 units gives 0.05 + 0.1 = 0.15 units.
      if (m > lo) m = lo + (m - lo) * 0.5f;
      if (m >= hi) m = hi;
      in = Point3(t.x * m, t.y * m, 0.0f);
    }
    // Both tables are written even for a Bezier corner, so its new handles start symmetric.
    pb->SetValue(ZqPolygonCtrl::kPolyHandle0, 0, in, i);
    pb->SetValue(ZqPolygonCtrl::kPolyHandle1, 0, -in, i);
  }
  dirty = 1;
}

void ZqPolygonCtrlDlgProc::ClampHandles() {
  IParamBlock2* pb = polygon->GetParamBlock(0);
  const int n = polygon->NumNodes();
  if (n < 3) return;
  for (int i = 0; i < n; ++i) {
    const int type = polygon->GetNode(i).type;
    if (type != ZqPolygonCtrl::kBezierSmooth && type != ZqPolygonCtrl::kBezierCorner) continue;
    const Point2 p = FromPolar(polygon->GetPolar(i));
    const Point2 in = Flat(pb->GetPoint3(ZqPolygonCtrl::kPolyHandle0, 0, i));
    const Point2 out = polygon->GetOutHandle(i);
    // These limits match DragHandle's, without its 99% margin.
    const float fp = RayFraction(p, Direction(polygon->GetPolar((i + n - 1) % n).x), in);
    const float fq = RayFraction(p, Direction(polygon->GetPolar((i + 1) % n).x), out);
    if (type == ZqPolygonCtrl::kBezierSmooth) {
      float scale = fp > 0.0f ? fp : 1.0f;
      if (fq > 0.0f && fq <= scale) scale = fq;
      if (scale < 1.0f) pb->SetValue(ZqPolygonCtrl::kPolyHandle0, 0, Point3(in.x * scale, in.y * scale, 0.0f), i);
    } else {
      if (fp > 0.0f && fp < 1.0f) pb->SetValue(ZqPolygonCtrl::kPolyHandle0, 0, Point3(in.x * fp, in.y * fp, 0.0f), i);
      if (fq > 0.0f && fq < 1.0f) pb->SetValue(ZqPolygonCtrl::kPolyHandle1, 0, Point3(out.x * fq, out.y * fq, 0.0f), i);
    }
  }
}

void ZqPolygonCtrlDlgProc::InsertNodes(const std::vector<Point2>& polarPoints, int type) {
  IParamBlock2* pb = polygon->GetParamBlock(0);
  // The selection is sized for the final node count before any insertion.
  selection.SetSize(polygon->NumNodes() + static_cast<int>(polarPoints.size()));
  selection.ClearAll();
  for (const Point2& point : polarPoints) {
    const int count = polygon->NumNodes();
    for (int j = 0; j < count; ++j) {
      // Node j is the first node whose gap from node j − 1, taken forward modulo 2π, contains the
      // new angle. Example with angles −2, 0, 2 and a new angle of 1: j = 0 has gap 2.28 against d
      // 5.28, j = 1 has gap 2 against d 3, and j = 2 has gap 2 against d 1, so the node goes in at
      // index 2.
      const float before = polygon->GetPolar(j == 0 ? count - 1 : j - 1).x;
      float gap = polygon->GetPolar(j).x - before;
      float d = point.x - before;
      if (gap < 0.0f) gap += kTwoPi;
      if (d < 0.0f) d += kTwoPi;
      if (d > gap) continue;
      // The tables grow one at a time; the editor ignores the outline until all five agree again.
      const float angle = point.x, radius = point.y;
      const int corner = ZqPolygonCtrl::kCorner;
      const Point3 zero(0.0f, 0.0f, 0.0f);
      pb->Insert(ZqPolygonCtrl::kPolyNodeAngle, j, 1, &angle);
      pb->Insert(ZqPolygonCtrl::kPolyNodeRadius, j, 1, &radius);
      pb->Insert(ZqPolygonCtrl::kPolyNodeType, j, 1, &corner);
      pb->Insert(ZqPolygonCtrl::kPolyHandle0, j, 1, &zero);
      pb->Insert(ZqPolygonCtrl::kPolyHandle1, j, 1, &zero);
      // Nodes selected earlier moved up with the insertion.
      for (int b = selection.GetSize() - 1; b > j; --b) selection.Set(b, selection[b - 1]);
      selection.Set(j);
      break;
    }
  }
  // New rays may cut through old handles, so those are clamped first. The inserted nodes, now
  // selected, then take the requested type and handles.
  ClampHandles();
  SetNodeType(selection, type);
  dirty = 1;
}

void ZqPolygonCtrlDlgProc::InsertNodeAt(POINT pixel, int type) {
  const Point2 p = ToPlane(pixel);
  // The radius is capped at 1, so a click outside the circle inserts on its edge.
  InsertNodes({Point2(std::atan2(p.x, -p.y), std::min(Length(p), 1.0f))}, type);
}

void ZqPolygonCtrlDlgProc::DeleteNodes(const std::vector<int>& indices) {
  const int n = polygon->NumNodes();
  // Fewer than three nodes may not remain; indices are counted as distinct.
  if (n - static_cast<int>(indices.size()) <= 2) {
    MessageBeep(MB_OK);
    return;
  }
  IParamBlock2* pb = polygon->GetParamBlock(0);
  for (std::size_t k = 0; k < indices.size(); ++k)
    for (ParamID id : kTables) pb->Delete(id, indices[k] - static_cast<int>(k), 1);
  // A gap wider than half a turn would let the outline fold over its centre: a tiny corner node closes it.
  const int m = polygon->NumNodes();
  std::vector<Point2> fill;
  for (int i = 0; i < m; ++i) {
    const float b = polygon->GetPolar(i).x;
    float c = polygon->GetPolar((i + 1) % m).x;
    if (c < b) c += kTwoPi;
    if (c - b <= kPi) continue;
    float mid = (b + c) / 2.0f;
    // The midpoint is brought back into (−π, π]. For example, b = 2 and c = 5.5 give 3.75, which
    // becomes 3.75 − 2π.
    if (mid > kPi) mid -= kTwoPi;
    fill.emplace_back(mid, 0.0001f);
  }
  if (!fill.empty()) InsertNodes(fill, ZqPolygonCtrl::kCorner);
  // The gap fillers selected by InsertNodes are deselected.
  selection.ClearAll();
  dirty = 1;
}

void ZqPolygonCtrlDlgProc::DeleteSelected() {
  std::vector<int> indices;
  for (int i = 0; i < nodeCount && i < selection.GetSize(); ++i)
    if (selection[i]) indices.push_back(i);
  if (!indices.empty()) DeleteNodes(indices);
}

void ZqPolygonCtrlDlgProc::ResetOutline() {
  IParamBlock2* pb = polygon->GetParamBlock(0);
  const int n = pb->GetInt(ZqPolygonCtrl::kPolyNodeResetNum, 0);
  polygon->InitRegularPolygon(n);
  selection.SetSize(n);
  // All nodes of the new polygon take the new-point type, unless that type is corner.
  if (newPointType != ZqPolygonCtrl::kCorner) {
    selection.SetAll();
    SetNodeType(selection, newPointType);
  }
  selection.ClearAll();
  dirty = 1;
}
