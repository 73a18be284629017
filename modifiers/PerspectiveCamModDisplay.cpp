// What the camera modifier shows in the viewports while its camera is selected: each switch point's frame at its
// depth, and the paths of the frames' corners through every band (the extrapolated one beyond the last switch
// point included), with the box of all of it.

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/sdk/GraphicsWindow.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "modifiers/Kvo3PerspectiveCamMod.h"

namespace {

constexpr int kBandSamples = 100;
// The host's interface colours of the selected switch point, of the others, and (averaged with the others') of the
// extrapolated band.
constexpr int kSelectedColor = 90;
constexpr int kPointColor = 0;
constexpr int kFarColor = 41;

bool ShowsOn(INode* inode, TimeValue t) {
  if (!inode || !inode->Selected()) return false;
  Object* obj = inode->EvalWorldState(t).obj;
  return obj && obj->SuperClassID() == CAMERA_CLASS_ID;
}

// Keeps the samples where a path bends: sample 0, each sample that follows a bend, and the last sample.
void ThinPath(const std::vector<Point3>& samples, std::vector<Point3>& taken) {
  taken.clear();
  if (samples.empty()) return;
  taken.push_back(samples.front());
  bool hasPending = false;
  Point3 pending;
  for (size_t j = 1; j < samples.size(); ++j) {
    const Point3& s = samples[j];
    if (j + 1 == samples.size()) {
      taken.push_back(s);
      break;
    }
    if (!hasPending) {
      pending = s;
      hasPending = true;
      continue;
    }
    const Point3 u = pending - taken.back();
    const Point3 v = s - pending;
    if (DotProd(u, v) < 0.999f * Length(u) * Length(v)) {
      taken.push_back(s);
      hasPending = false;
    } else {
      pending = s;
    }
  }
}

// Open polylines of at most GW_MAX_VERTS points, each starting where the previous one ended.
void DrawPath(GraphicsWindow* gw, const std::vector<Point3>& points) {
  if (points.size() < 2) return;
  for (size_t start = 0; start + 1 < points.size(); start += GW_MAX_VERTS - 1) {
    const size_t count = std::min(points.size() - start, static_cast<size_t>(GW_MAX_VERTS));
    gw->polyline(static_cast<int>(count), &points[start], nullptr, 0, nullptr);
  }
}

}  // namespace

void GetSwitchFrameCorners(const SwitchRow& row, Point3 corners[4]) {
  Interface* ip = GetCOREInterface();
  const float aspect = ip ? ip->GetRendImageAspect() : 1.0f;
  const float h = row.halfSize;
  const float v = h / std::max(aspect, 1e-6f);
  const float c = std::cos(row.twistRad), s = std::sin(row.twistRad);
  const float xs[4] = {-h, h, h, -h};
  const float ys[4] = {-v, -v, v, v};
  for (int k = 0; k < 4; ++k) {
    corners[k] = Point3(xs[k] * c - ys[k] * s - row.shiftX, xs[k] * s + ys[k] * c - row.shiftY, -row.depth);
  }
}

int Kvo3PerspectiveCamMod::Display(TimeValue t, INode* inode, ViewExp* vpt, int, ModContext*) {
  if (!vpt || !ShowsOn(inode, t)) return 0;
  PerspectiveTable table;
  BuildTable(t, inode, table);
  if (table.rows.empty()) return 0;

  GraphicsWindow* gw = vpt->getGW();
  gw->setTransform(table.cameraTm);
  const DWORD limits = gw->getRndLimits();
  gw->setRndLimits(limits & ~GW_WIREFRAME);
  const int last = static_cast<int>(table.rows.size()) - 1;  // the extrapolation row
  std::vector<Point3> samples[4];
  std::vector<Point3> taken;
  for (int i = 0; i <= last; ++i) {
    const Point3 color =
        i == last ? (GetUIColor(kFarColor) + GetUIColor(kPointColor)) * 0.5f
                  : GetUIColor(i == GetSelection() ? kSelectedColor : kPointColor);
    gw->setColor(LINE_COLOR, color);
    Point3 corners[4];
    if (i < last) {
      GetSwitchFrameCorners(table.Interpolate(i, 1.0f), corners);
      gw->polyline(4, corners, nullptr, 1, nullptr);
    }
    for (auto& path : samples) path.clear();
    for (int j = 0; j <= kBandSamples; ++j) {
      GetSwitchFrameCorners(table.Interpolate(i, static_cast<float>(j) / kBandSamples), corners);
      for (int k = 0; k < 4; ++k) samples[k].push_back(corners[k]);
    }
    for (const auto& path : samples) {
      ThinPath(path, taken);
      DrawPath(gw, taken);
    }
  }
  gw->setRndLimits(limits);
  return 0;
}

void Kvo3PerspectiveCamMod::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box, ModContext*) {
  if (!ShowsOn(inode, t)) return;
  PerspectiveTable table;
  BuildTable(t, inode, table);
  for (int i = 0; i < static_cast<int>(table.rows.size()); ++i) {
    for (int j = 0; j <= kBandSamples; ++j) {
      Point3 corners[4];
      GetSwitchFrameCorners(table.Interpolate(i, static_cast<float>(j) * 0.01f), corners);
      for (const Point3& c : corners) box += table.cameraTm.PointTransform(c);
    }
  }
}
