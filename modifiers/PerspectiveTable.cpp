/*
 * Turns switch point records and a camera into a depth table and maps points through it. Build
 * fills one row per record plus an extrapolation row, then sets the origin row and the slopes used
 * in front of the first row and beyond the last. MapPoint finds the band that holds a point's
 * depth and asks Interpolate for the lens there. It then twists, rescales to the camera's frame,
 * shifts and distorts the point. DeformMesh and DeformPoly carry world vertices into camera space
 * and back through MapWorld. Build must run before any mapping, and a table with empty rows leaves
 * meshes unchanged.
 */
#include "modifiers/PerspectiveTable.h"

#include <cfloat>
#include <cmath>

#include "host/sdk/BitArray.h"
#include "host/sdk/INode.h"
#include "host/sdk/MNMesh.h"
#include "host/sdk/Mesh.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
// Depths at or behind the camera, and a NaN depth, are raised to this value, which puts them in
// the first band.
constexpr float kNearestDepth = 1e-6f;
constexpr float kInvSqrt2 = 0.70710677f;

// The record row i is built from: switch point i's, or for the extrapolation row a copy of the last one that
// continues the last band by that band's own length.
SwitchPointRecord RowRecord(const std::vector<SwitchPointRecord>& records, const std::vector<SwitchRow>& rows,
                            size_t i) {
  const size_t n = records.size();
  if (i < n) return records[i];
  // records is never empty here, because Build returns first. Rows are built in order, so
  // rows[n-1] already exists. Example: depths 10, 25, 45 give rangeValue 20 and an extrapolation
  // row at 65. With one record the band length is rows[0].depth.
  SwitchPointRecord last = records[n - 1];
  last.rangeObject = nullptr;
  last.rangeValue = n >= 2 ? rows[n - 1].depth - rows[n - 2].depth : rows[0].depth;
  return last;
}

// The quadratic blend's parameter whose depth (relative to the centre row) is e, with the control depths n and f
// (also relative to the centre): the root of (1 - Q)^2 n + Q^2 f = e that lies in the blend.
float BlendParameter(float n, float f, float e) {
  // Expanding the equation gives p Q^2 - 2nQ + n - e = 0, whose larger root is (n + sqrt(pe - fn))
  // / p. Example: n = -2, f = 3, e = 0 gives radicand 6 and Q ≈ 0.449.
  const float p = n + f;
  if (std::fabs(p) > 1e-4f) {
    // Rounding can make the radicand slightly negative where it is 0 exactly; its root is then 0, not a NaN.
    const float radicand = p * e - f * n;
    return (std::sqrt(radicand > 0.0f ? radicand : 0.0f) + n) / p;
  }
  // When p is near 0 the quadratic term vanishes, and the linear root is used. Example: n = -2, f
  // = 2, e = 0 gives Q = 0.5.
  return n != 0.0f ? (n - e) / (2.0f * n) : 0.0f;
}

// Visits the vertices of a deformation once each: `each(v)` per vertex index.
class VertexOnce {
 public:
  explicit VertexOnce(int count) : count_(count) { moved_.SetSize(count); }
  // Lets callers skip deforming when the bit array did not get the requested size.
  bool Sized() const { return moved_.GetSize() == count_; }
  template <class Each>
  void Visit(int v, Each&& each) {
    // Out-of-range indices are ignored. A vertex shared by several selected edges or faces is
    // moved once, not mapped again from its moved position.
    if (v < 0 || v >= count_ || moved_[v]) return;
    moved_.Set(v);
    each(v);
  }

 private:
  int count_;
  BitArray moved_;
};

}  // namespace

SwitchRow SwitchRow::Lerp(const SwitchRow& other, float x) const {
  return {depth + (other.depth - depth) * x, halfSize + (other.halfSize - halfSize) * x,
          twistRad + (other.twistRad - twistRad) * x, shiftX + (other.shiftX - shiftX) * x,
          shiftY + (other.shiftY - shiftY) * x};
}

void PerspectiveTable::Build(TimeValue t, std::vector<SwitchPointRecord> records, INode* cameraNode, float falloff,
                             float originShiftX, float originShiftY) {
  // The table is cleared before anything can fail, so each early return leaves an empty table.
  rows.clear();
  cameraValidity = FOREVER;
  falloffFraction = falloff > 0.0f ? (falloff < 1.0f ? falloff : 1.0f) : 0.0f;
  if (!cameraNode || records.empty()) return;

  auto* camera = dynamic_cast<CameraObject*>(cameraNode->EvalWorldState(t).obj);
  if (!camera || camera->SuperClassID() != CAMERA_CLASS_ID) return;
  cameraTm = cameraNode->GetObjectTM(t);
  Interval cameraValid = FOREVER;
  if (camera->EvalCameraState(t, cameraValid, cameraState) != REF_SUCCEED) return;
  // The validity is narrowed by the camera evaluation, for example by an animated field of view.
  cameraValidity = cameraValid;

  // Example: a 90 degree field of view gives halfAngle 1, so a perspective frame is 10 wide on
  // each side at depth 10. An orthographic frame instead keeps targetDist * halfAngle at every
  // depth.
  const float halfAngle = std::tan(cameraState.fov * 0.5f);
  frameSlope = cameraState.isOrtho ? 0.0f : halfAngle;
  frameOffset = cameraState.isOrtho ? cameraState.targetDist * halfAngle : 0.0f;

  const size_t n = records.size();
  rows.resize(n + 1);
  const Point3 viewAxis = cameraTm.GetRow(2);
  const Point3 eye = cameraTm.GetTrans();
  float prev = 0.0f;
  float slope = 0.0f;  // how the last row's half size grows per unit of depth
  // The loop runs n + 1 times. Row n reads rows n-1 and n-2 through RowRecord, so rows must be
  // filled in this order.
  for (size_t i = 0; i <= n; ++i) {
    const SwitchPointRecord rec = RowRecord(records, rows, i);
    SwitchRow& row = rows[i];

    float depth;
    if (rec.rangeObject) {
      const Point3 at = rec.rangeObject->GetNodeTM(t).GetTrans();
      // Row 2 of cameraTm is the camera's Z axis in world space, and the view runs down -Z, hence
      // the minus sign.
      const float along = -DotProd(viewAxis, at - eye);
      // A range object in front of the previous row does not move the row backwards.
      depth = along > prev ? along : prev;
    } else {
      // A negative length counts as 0, so row depths never decrease.
      depth = prev + (rec.rangeValue > 0.0f ? rec.rangeValue : 0.0f);
    }
    row.depth = depth;
    row.twistRad = -rec.twist * kDegToRad;

    if (rec.fovInit) {
      row.halfSize = frameSlope * depth + frameOffset;
      slope = frameSlope;
    } else {
      const float fov = rec.invert ? -rec.fov : rec.fov;
      const float tanHalf = std::tan(0.5f * kDegToRad * fov);
      if (i == 0) {
        // An orthographic first band keeps the frame it has at the camera: see origin below.
        row.halfSize = tanHalf * depth;
        slope = tanHalf;
      } else if (rec.ortho) {
        row.halfSize = rows[i - 1].halfSize;
        slope = 0.0f;
      } else {
        slope = tanHalf;
        // This equals previous half + tanHalf * band length. Example: previous half 5, tanHalf 0.5
        // and band length 10 give 10. An inverted field of view makes tanHalf negative, so the
        // frame shrinks.
        row.halfSize = tanHalf != 0.0f ? (rows[i - 1].halfSize / tanHalf + (depth - prev)) * tanHalf
                                       : rows[i - 1].halfSize;
      }
    }

    if (i < n) {
      // Example: offset 10 over a band of length 20 adds -2 to the running shift. Because MapPoint
      // subtracts the shift, the point then moves by +2.
      row.shiftX = rec.offsetHorizontal * (depth - prev) * -0.01f;
      row.shiftY = rec.offsetVartical * (depth - prev) * -0.01f;
      if (i > 0) {
        row.shiftX += rows[i - 1].shiftX;
        row.shiftY += rows[i - 1].shiftY;
      }
    } else {
      // Linear extrapolation: last + (last - before). With a single record, before counts as 0.
      const float beforeX = n >= 2 ? rows[n - 2].shiftX : 0.0f;
      const float beforeY = n >= 2 ? rows[n - 2].shiftY : 0.0f;
      row.shiftX = 2.0f * rows[n - 1].shiftX - beforeX;
      row.shiftY = 2.0f * rows[n - 1].shiftY - beforeY;
    }
    prev = depth;
  }

  const SwitchPointRecord& first = records[0];
  origin = SwitchRow{0.0f, 0.0f, rows[0].twistRad, originShiftX, originShiftY};
  // An orthographic first band keeps its frame size back to the camera instead of shrinking to 0
  // there.
  if ((!first.fovInit && first.ortho) || (first.fovInit && cameraState.isOrtho)) origin.halfSize = rows[0].halfSize;

  const float firstDepth = rows[0].depth;
  // The near slope is 0 when the first row is at the camera, which avoids dividing by 0.
  shiftSlopeNear[0] = firstDepth != 0.0f ? (rows[0].shiftX - origin.shiftX) / firstDepth : 0.0f;
  shiftSlopeNear[1] = firstDepth != 0.0f ? (rows[0].shiftY - origin.shiftY) / firstDepth : 0.0f;
  // slope still holds the extrapolation row's value from the last loop pass.
  halfSlopeFar = slope;
  shiftSlopeFar[0] = records[n - 1].offsetHorizontal * -0.01f;
  shiftSlopeFar[1] = records[n - 1].offsetVartical * -0.01f;
}

SwitchRow PerspectiveTable::Interpolate(int index, float x) const {
  const int count = static_cast<int>(rows.size());
  if (count == 0) return SwitchRow();
  if (index < 0) return origin;
  if (index >= count) return rows.back();
  x = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
  // Blending covers fraction h on each side of a switch point. The origin is not a switch point,
  // and nothing follows the last row, so those ends stay linear. Example: falloff 0.4 gives h 0.2,
  // and x 0.1 in band 2 blends around row 1.
  const float h = falloffFraction * 0.5f;
  const SwitchRow& before = index > 0 ? rows[static_cast<size_t>(index - 1)] : origin;
  const SwitchRow& at = rows[static_cast<size_t>(index)];

  int centre;
  if (x < h && index >= 1)
    centre = index - 1;
  else if (x > 1.0f - h && index < count - 1)
    centre = index;
  else
    return before.Lerp(at, x);

  const SwitchRow& p1 = rows[static_cast<size_t>(centre)];
  const SwitchRow& p0 = centre > 0 ? rows[static_cast<size_t>(centre - 1)] : origin;
  const SwitchRow& p2 = rows[static_cast<size_t>(centre + 1)];
  // a and b lie fraction h from p1 towards its neighbours, where the straight segments enter and
  // leave the blend.
  const SwitchRow a = p1.Lerp(p0, h);
  const SwitchRow b = p1.Lerp(p2, h);
  // The target is the depth that linear interpolation would give. Solving for q keeps the depth
  // linear while the other fields curve.
  const float target = (before.depth + (at.depth - before.depth) * x) - p1.depth;
  const float q = BlendParameter(a.depth - p1.depth, b.depth - p1.depth, target);
  // de Casteljau on all five fields: the depth comes out at the target, so the lens bends through the switch point.
  const SwitchRow l1 = a.Lerp(p1, q);
  const SwitchRow l2 = p1.Lerp(b, q);
  return l1.Lerp(l2, q);
}

Point3 PerspectiveTable::MapPoint(const Point3& p, float lens) const {
  Point3 out = p;
  if (rows.empty()) return out;
  float m = -p.z;
  if (!(m >= kNearestDepth)) m = kNearestDepth;

  const int count = static_cast<int>(rows.size());
  // A linear search for the first row at or beyond depth m. found == count means the point lies
  // beyond the extrapolation row.
  int found = 0;
  while (found < count && !(m <= rows[static_cast<size_t>(found)].depth)) ++found;

  SwitchRow r;
  float half, shiftX, shiftY;
  if (found < count) {
    float u;
    if (found > 0) {
      const float d0 = rows[static_cast<size_t>(found - 1)].depth;
      u = (m - d0) / (rows[static_cast<size_t>(found)].depth - d0);
    } else {
      // The first band runs from the camera at depth 0. A NaN or non-positive ratio becomes
      // FLT_MIN.
      u = m / rows[0].depth;
      if (!(u >= FLT_MIN)) u = FLT_MIN;
    }
    r = Interpolate(found, u);
    half = r.halfSize;
    shiftX = r.shiftX;
    shiftY = r.shiftY;
    // Behind the camera (or right at it) the shift carries on towards the origin's; the half size does not.
    if (found == 0 && m == kNearestDepth) {
      shiftX += (-p.z - r.depth) * shiftSlopeNear[0];
      shiftY += (-p.z - r.depth) * shiftSlopeNear[1];
    }
    m = r.depth;
  } else {
    r = Interpolate(count - 1, 1.0f);
    // Beyond the last row the half size grows by halfSlopeFar per unit of depth, and the shift by
    // shiftSlopeFar using the raw depth.
    half = r.halfSize + (m - r.depth) * halfSlopeFar;
    shiftX = r.shiftX + (-p.z - r.depth) * shiftSlopeFar[0];
    shiftY = r.shiftY + (-p.z - r.depth) * shiftSlopeFar[1];
  }

  if (r.twistRad != 0.0f) {
    // This rotates x and y about the view axis, so z is untouched.
    const float c = std::cos(r.twistRad), s = std::sin(r.twistRad);
    const float x = out.x * c - out.y * s;
    out.y = out.x * s + out.y * c;
    out.x = x;
  }
  // A point on the band's frame lands on the camera's frame at that depth.
  if (half != 0.0f) {
    // Example: a camera frame of 20 at depth m and a band half size of 10 give scale 2, so x = 10
    // maps to 20.
    const float scale = (frameSlope * m + frameOffset) / half;
    out.x *= scale;
    out.y *= scale;
  }
  out.x -= shiftX;
  out.y -= shiftY;

  if (lens != 0.0f) {
    // Dividing by the square root of 2 means the distortion reaches out to radius sqrt(2) *
    // |half|, the corner of a square frame of that half size.
    const float rho = std::sqrt(out.x * out.x + out.y * out.y) * kInvSqrt2;
    const float reach = std::fabs(half);
    if (rho < reach && rho != 0.0f) {
      // The relative radius v becomes v + |lens| (w - v); both curves keep 0 and 1 fixed, so the distortion fades
      // out where it ends.
      const float v = rho / reach;
      // Example: lens 1 and v 0.25 give w 0.4375 and scale 1.75. Lens -1 and v 0.5 give w 0.375
      // and scale 0.75.
      const float w = lens > 0.0f ? std::sqrt(v) * (1.0f - v) + v * v : (2.0f - v) * v * v;
      const float scale = std::fabs(lens) * (w - v) / v + 1.0f;
      out.x *= scale;
      out.y *= scale;
    }
  }
  return out;
}

Point3 PerspectiveTable::MapWorld(const Point3& p, const Matrix3& toCamera, float lens) const {
  // World to camera space, map, then back to world through cameraTm.
  return cameraTm.PointTransform(MapPoint(toCamera.PointTransform(p), lens));
}

void PerspectiveTable::DeformMesh(Mesh& mesh, float lens) const {
  if (rows.empty()) return;
  // The inverse is computed once per call, not once per vertex.
  const Matrix3 toCamera = Inverse(cameraTm);
  const int numVerts = mesh.getNumVerts();

  // Soft selection weights take precedence over every selection level. A weight of exactly 1 takes
  // the mapped point unchanged.
  if (mesh.vDataSupport(VDATA_SELECT) && mesh.vertexFloat(VDATA_SELECT)) {
    const float* weights = mesh.vertexFloat(VDATA_SELECT);
    for (int v = 0; v < numVerts; ++v) {
      const Point3 p = mesh.getVert(v);
      const Point3 moved = MapWorld(p, toCamera, lens);
      const float w = weights[v];
      mesh.setVert(v, w == 1.0f ? moved : p + (moved - p) * w);
    }
    return;
  }

  auto move = [&](int v) { mesh.setVert(v, MapWorld(mesh.getVert(v), toCamera, lens)); };
  if (mesh.selLevel & (MESH_OBJECT | MESH_VERTEX)) {
    const bool all = (mesh.selLevel & MESH_OBJECT) != 0;
    for (int v = 0; v < numVerts; ++v)
      if (all || mesh.vertSel[v]) move(v);
    return;
  }
  VertexOnce once(numVerts);
  if (!once.Sized()) return;
  const auto faces = mesh.faces();
  const int numFaces = static_cast<int>(faces.size());
  if (mesh.selLevel & MESH_EDGE) {
    for (int f = 0; f < numFaces; ++f)
      for (int k = 0; k < 3; ++k) {
        // Edge 3f + k runs from v[k] to v[(k + 1) % 3].
        if (!mesh.edgeSel[3 * f + k]) continue;
        once.Visit(static_cast<int>(faces[static_cast<size_t>(f)].v[k]), move);
        once.Visit(static_cast<int>(faces[static_cast<size_t>(f)].v[(k + 1) % 3]), move);
      }
    return;
  }
  // Any selection level other than object, vertex or edge is treated as a face selection.
  for (int f = 0; f < numFaces; ++f) {
    if (!mesh.faceSel[f]) continue;
    for (int k = 0; k < 3; ++k) once.Visit(static_cast<int>(faces[static_cast<size_t>(f)].v[k]), move);
  }
}

void PerspectiveTable::DeformPoly(MNMesh& mesh, float lens) const {
  if (rows.empty()) return;
  const Matrix3 toCamera = Inverse(cameraTm);
  const int numVerts = mesh.numv();
  auto move = [&](int v) { mesh.V(v)->p = MapWorld(mesh.P(v), toCamera, lens); };

  if (mesh.vDataSupport(VDATA_SELECT) && mesh.vertexFloat(VDATA_SELECT)) {
    const float* weights = mesh.vertexFloat(VDATA_SELECT);
    for (int v = 0; v < numVerts; ++v) {
      const Point3 p = mesh.P(v);
      const Point3 moved = MapWorld(p, toCamera, lens);
      const float w = weights[v];
      mesh.V(v)->p = w == 1.0f ? moved : p + (moved - p) * w;
    }
    return;
  }

  // An unknown selection level moves nothing.
  switch (mesh.selLevel) {
    case MNM_SL_OBJECT:
      for (int v = 0; v < numVerts; ++v) move(v);
      return;
    case MNM_SL_VERTEX:
      for (int v = 0; v < numVerts; ++v)
        if (mesh.V(v)->GetFlag(MN_SEL)) move(v);
      return;
    case MNM_SL_EDGE: {
      BitArray selected;
      VertexOnce once(numVerts);
      // If the edge flags cannot be read, or their count differs from the mesh's, nothing is
      // moved.
      if (!mesh.getEdgesByFlag(selected, MN_SEL) || selected.GetSize() != mesh.nume() || !once.Sized()) return;
      for (int e = 0; e < mesh.nume(); ++e) {
        if (!selected[e]) continue;
        once.Visit(mesh.E(e)->v1, move);
        once.Visit(mesh.E(e)->v2, move);
      }
      return;
    }
    case MNM_SL_FACE: {
      BitArray selected;
      VertexOnce once(numVerts);
      if (!mesh.getFacesByFlag(selected, MN_SEL) || selected.GetSize() != mesh.numf() || !once.Sized()) return;
      for (int f = 0; f < mesh.numf(); ++f) {
        if (!selected[f]) continue;
        // Every vertex of a polygon is visited, whatever its degree.
        for (int v : mesh.F(f)->vtx) once.Visit(v, move);
      }
      return;
    }
    default:
      return;
  }
}
