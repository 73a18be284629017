/*
 * Records or hit-tests what a viewport draws. polyline and segment check their input. When GW_PICK
 * is among the render limits, they test the points against the hit region; otherwise they append a
 * display item with the current line colour and limits. The hit state is three flags: clearHitCode
 * resets them and TestHit sets them, so a caller clears, draws, then reads checkHitCode. ViewExp
 * adds a hit list without duplicates and a projection from window points onto a plane.
 */
#include "host/sdk/GraphicsWindow.h"

#include <algorithm>
#include <cmath>

GraphicsWindow::~GraphicsWindow() = default;
ViewExp::~ViewExp() = default;

void ViewExp::LogHit(INode* node) {
  // Null nodes and nodes already logged are ignored, so the list keeps the order of first logging.
  if (node && std::find(hits_.begin(), hits_.end(), node) == hits_.end()) hits_.push_back(node);
}

void GraphicsWindow::setColor(ColorType t, const Point3& c) {
  // A type outside the three colours is ignored here, and getColor gives a default Point3 for it.
  if (t >= LINE_COLOR && t <= TEXT_COLOR) colors_[t] = c;
}

Point3 GraphicsWindow::getColor(ColorType t) const {
  return t >= LINE_COLOR && t <= TEXT_COLOR ? colors_[t] : Point3();
}

void GraphicsWindow::Record(DisplayItem::Kind kind, const Point3* xyz, int ct, bool closed) {
  DisplayItem item;
  item.kind = kind;
  item.points.assign(xyz, xyz + ct);
  for (const Point3& p : item.points) item.worldPoints.push_back(tm_.PointTransform(p));
  item.closed = closed;
  item.color = colors_[LINE_COLOR];
  item.rndLimits = limits_;
  items_.push_back(std::move(item));
}

void GraphicsWindow::polyline(int ct, const Point3* xyz, const Point3*, int closed, const int*) {
  // The limits hold in pick mode too: for example, 33 points neither record nor test anything.
  if (!xyz || ct < 2 || ct > GW_MAX_VERTS) return;
  if (limits_ & GW_PICK)
    TestHit(xyz, ct, closed != 0);
  else
    Record(DisplayItem::kPolyline, xyz, ct, closed != 0);
}

void GraphicsWindow::segment(const Point3* xyz, int vis) {
  if (!xyz || !vis) return;
  if (limits_ & GW_PICK)
    TestHit(xyz, 2, false);
  else
    Record(DisplayItem::kSegment, xyz, 2, false);
}

void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsilon, const IPoint2* p) {
  // Resetting first gives fields the call does not set their defaults, even when hr was used
  // before.
  hr = HitRegion();
  hr.type = type;
  hr.crossing = crossing;
  hr.epsilon = std::max(0, epsilon);
  if (!p) return;
  hr.pt = p[0];
  // The corners may come in any order: p[0] = (10,40) and p[1] = (30,20) give left 10, right 30,
  // top 20 and bottom 40.
  if (type == RECT_RGN) {
    hr.left = std::min(p[0].x, p[1].x);
    hr.right = std::max(p[0].x, p[1].x);
    hr.top = std::min(p[0].y, p[1].y);
    hr.bottom = std::max(p[0].y, p[1].y);
  }
}

void GraphicsWindow::setHitRegion(const HitRegion* hr) {
  // A null region makes TestHit do nothing, so every later check reports no hit.
  hasRegion_ = hr != nullptr;
  if (hr) region_ = *hr;
}

void GraphicsWindow::clearHitCode() {
  hit_ = false;
  anyDrawn_ = false;
  allInside_ = true;
}

BOOL GraphicsWindow::checkHitCode() const {
  // A non-crossing rectangle needs every tested point inside, and at least one drawing tested.
  // After a clear with nothing drawn, allInside_ is still true but the answer is FALSE.
  if (hasRegion_ && region_.type == RECT_RGN && !region_.crossing) return anyDrawn_ && allInside_ ? TRUE : FALSE;
  return hit_ ? TRUE : FALSE;
}

namespace {

float DistanceToSegment(float px, float py, const Point3& a, const Point3& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  // The projection of p onto ab is clamped to the segment. For a=(0,0), b=(10,0), p=(15,3), u is
  // 1.5, clamped to 1, so the distance is hypot(5,3) ≈ 5.83. A zero-length segment measures to a.
  float u = len2 > 0.0f ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0f;
  u = std::clamp(u, 0.0f, 1.0f);
  return std::hypot(px - (a.x + u * dx), py - (a.y + u * dy));
}

// Whether segment ab reaches into the rectangle (clipped against it, Liang-Barsky).
bool SegmentMeetsRect(const Point3& a, const Point3& b, float l, float t, float r, float btm) {
  // The part of ab inside the rectangle is the parameter range [u0,u1]; each of the four edges may
  // narrow it.
  float u0 = 0.0f, u1 = 1.0f;
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {a.x - l, r - a.x, a.y - t, btm - a.y};
  for (int i = 0; i < 4; ++i) {
    // An edge parallel to the segment cuts nothing; the segment misses when it lies wholly outside
    // that edge.
    if (p[i] == 0.0f) {
      if (q[i] < 0.0f) return false;
    } else {
      const float u = q[i] / p[i];
      if (p[i] < 0.0f)
        u0 = std::max(u0, u);
      else
        u1 = std::min(u1, u);
      // An empty range means the segment lies wholly outside.
      if (u0 > u1) return false;
    }
  }
  return true;
}

}  // namespace

void GraphicsWindow::TestHit(const Point3* xyz, int ct, bool closed) {
  // Without a region, anyDrawn_ stays false, so a non-crossing rectangle check cannot succeed.
  if (!hasRegion_) return;
  anyDrawn_ = true;
  std::vector<Point3> w(static_cast<size_t>(ct));
  // The object transform, then the view transform, gives window pixels; only x and y are tested.
  for (int i = 0; i < ct; ++i) w[static_cast<size_t>(i)] = view_.PointTransform(tm_.PointTransform(xyz[i]));
  // A closed line adds the edge back to the start: with ct = 4, edge 3 runs from w[3] to
  // w[(3+1)%4] = w[0].
  const int edges = closed ? ct : ct - 1;
  const auto l = static_cast<float>(region_.left), t = static_cast<float>(region_.top);
  const auto r = static_cast<float>(region_.right), b = static_cast<float>(region_.bottom);
  for (int e = 0; e < edges; ++e) {
    const Point3& p0 = w[static_cast<size_t>(e)];
    const Point3& p1 = w[static_cast<size_t>((e + 1) % ct)];
    // Rectangles use the crossing test here whatever crossing says; window selection is decided
    // from allInside_ in checkHitCode.
    if (region_.type == RECT_RGN) {
      if (SegmentMeetsRect(p0, p1, l, t, r, b)) hit_ = true;
    } else if (DistanceToSegment(static_cast<float>(region_.pt.x), static_cast<float>(region_.pt.y), p0, p1) <=
               static_cast<float>(region_.epsilon)) {
      // A point region hits when the cursor is within epsilon pixels of an edge.
      hit_ = true;
    }
  }
  // The all-inside test looks at the points only, since the rectangle is convex.
  for (const Point3& p : w) {
    if (p.x < l || p.x > r || p.y < t || p.y > b) allInside_ = false;
  }
}

Point3 ViewExp::SnapPoint(IPoint2 in, IPoint2& out, const Matrix3* plane2d, DWORD) {
  out = in;
  // Undoing the view transform turns the window point at depths 0 and 1 into two world points on
  // the ray under the cursor.
  const Matrix3 toWorld = Inverse(gw_.getViewTM());
  const auto x = static_cast<float>(in.x), y = static_cast<float>(in.y);
  const Point3 a = toWorld.PointTransform(Point3(x, y, 0.0f));
  const Point3 b = toWorld.PointTransform(Point3(x, y, 1.0f));
  // plane2d maps the plane to the world, so its inverse gives plane coordinates. Null leaves the
  // identity, the world's z = 0.
  const Matrix3 toPlane = plane2d ? Inverse(*plane2d) : Matrix3();
  // u is where the ray's plane z reaches 0: with za = 2 and zb = -2, u = 0.5, halfway from a to b.
  const float za = toPlane.PointTransform(a).z, zb = toPlane.PointTransform(b).z;
  // A view along the plane meets it nowhere: the point at depth 0 stands in.
  const float u = za != zb ? za / (za - zb) : 0.0f;
  return a + (b - a) * u;
}

Point3 GetUIColor(int which) {
  struct Entry {
    int index;
    Point3 color;
  };
  // Frames and wire lines of objects, the selected item of a list, sub-object highlights and their ends.
  static const Entry kColors[] = {
      {0, Point3(0.75f, 0.75f, 0.75f)},
      {36, Point3(0.0f, 0.6f, 1.0f)},
      {41, Point3(0.25f, 0.25f, 0.25f)},
      {90, Point3(1.0f, 0.8f, 0.0f)},
  };
  // A linear search of the table; any other index gets mid grey.
  for (const Entry& e : kColors) {
    if (e.index == which) return e.color;
  }
  return Point3(0.5f, 0.5f, 0.5f);
}
