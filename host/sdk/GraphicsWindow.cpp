#include "host/sdk/GraphicsWindow.h"

#include <algorithm>

GraphicsWindow::~GraphicsWindow() = default;
ViewExp::~ViewExp() = default;

void ViewExp::LogHit(INode* node) {
  if (node && std::find(hits_.begin(), hits_.end(), node) == hits_.end()) hits_.push_back(node);
}

void GraphicsWindow::setColor(ColorType t, const Point3& c) {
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
  if (!xyz || ct < 2 || ct > GW_MAX_VERTS) return;
  Record(DisplayItem::kPolyline, xyz, ct, closed != 0);
}

void GraphicsWindow::segment(const Point3* xyz, int vis) {
  if (!xyz || !vis) return;
  Record(DisplayItem::kSegment, xyz, 2, false);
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
  for (const Entry& e : kColors) {
    if (e.index == which) return e.color;
  }
  return Point3(0.5f, 0.5f, 0.5f);
}
