#include "lines/engine/LineVisibility.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <optional>
#include <utility>

#include "host/sdk/Box2.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/RenderGlobalContext.h"
#include "host/sdk/RenderInstance.h"
#include "lines/engine/LineBucketIndex.h"
#include "lines/engine/LineCheckAbort.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineSceneObject.h"

namespace {

constexpr float kNoLimit = 1.0e30f;
// The host's abort is looked at before every this many samples of a segment.
constexpr int kAbortSamples = 16;
// Where parallel sight rays start by default: this far in front of the camera's target.
constexpr float kParallelOriginDistance = 400.0f;
// Parallel rays start at least this far in front of the nearest face of the scene.
constexpr float kParallelOriginMargin = 1.0f;

bool OutsideClipPlanes(const LineScene& scene, const Point3& p) {
  const LineRenderOptions& o = scene.Options();
  if (o.clipPlaneCount <= 0 || !o.clipPlanes) return false;
  for (int i = 0; i < o.clipPlaneCount; ++i) {
    const Point4& c = o.clipPlanes[i];
    if (c.x * p.x + c.y * p.y + c.z * p.z + c.w < 0.0f) return true;
  }
  return false;
}

bool HasClipPlanes(const LineScene& scene) {
  return scene.Options().clipPlaneCount > 0 && scene.Options().clipPlanes;
}

int FaceMtlId(const LineSceneObject* obj, int face) {
  return obj->Instance()->mesh->getFaceMtlIndex(face);
}

// Whether the faces of obj with material ID mtlId leave the edge's lines unhidden (none-mask targets).
bool NoneMaskExempt(const LineSceneObject* obj, int mtlId, const EdgeOwners& e) {
  if (e.o1 && obj->IsNoneMaskTarget(mtlId, e.o1->Index(), FaceMtlId(e.o1, e.f1))) return true;
  return e.o2 && e.f2 >= 0 && !(e.o2 == e.o1 && e.f2 == e.f1) &&
         obj->IsNoneMaskTarget(mtlId, e.o2->Index(), FaceMtlId(e.o2, e.f2));
}

bool HiddenMaskHit(const LineSceneObject* obj, int mtlId, const EdgeOwners& e) {
  if (e.o1 && obj->IsHiddenMaskTarget(mtlId, e.o1->Index(), FaceMtlId(e.o1, e.f1))) return true;
  return e.o2 && e.f2 >= 0 && !(e.o2 == e.o1 && e.f2 == e.f1) &&
         obj->IsHiddenMaskTarget(mtlId, e.o2->Index(), FaceMtlId(e.o2, e.f2));
}

// Whether the face that stands for a stack of obj's faces (see LineSceneObject::StackOf) is exempt as the edge's own
// face: every face of the stack is one of the edge's own, as each face of the stack would be looked at alone. The
// edge's more own faces count for a face of no stack only: a stack's size is known up to 3.
bool OwnStack(const EdgeOwners& e, const LineSceneObject* obj, int face) {
  if (!obj->HasStacks()) return e.IsOwnFace(obj, face);
  if (e.more && obj->StackSize(face) == 1 && e.IsMoreOwnFace(obj, face)) return true;
  int own = 0;
  if (e.o1 == obj && e.f1 >= 0 && obj->StackOf(e.f1) == face) ++own;
  if (e.o2 == obj && e.f2 >= 0 && !(e.o2 == e.o1 && e.f2 == e.f1) && obj->StackOf(e.f2) == face) ++own;
  return own > 0 && own == obj->StackSize(face);
}

// Whether the bucket's camera z range misses [min(za, zb), max(za, zb)].
bool MissesDepthRange(const Box3& camBox, float za, float zb) {
  return camBox.pmin.z > std::max(za, zb) || camBox.pmax.z < std::min(za, zb);
}

// For the face of a stack's bucket (LineSceneObject::StackBuckets) when a test would count it: whether one of the
// stack's copies counts, as each would in its own bucket: a copy that is not one of the edge's own faces (when
// ownExempt), in a bucket that the scan for query finds and that holds m, and whose depth range meets
// [depth[0], depth[1]] when depth is given. Every copy's bucket holds the stack's inner bounds, so a point and
// ranges within them answer at once; only rounding at the copies' edges is left to looking at each copy.
bool StackCounts(const LineSceneObject* obj, const FaceStack& stack, int face, const EdgeOwners& e, bool ownExempt,
                 const FBox2& query, const Point2& m, const float* depth) {
  int own = 0;
  if (ownExempt) {
    if (e.o1 == obj && e.f1 >= 0 && obj->StackOf(e.f1) == face) ++own;
    if (e.o2 == obj && e.f2 >= 0 && !(e.o2 == e.o1 && e.f2 == e.f1) && obj->StackOf(e.f2) == face) ++own;
  }
  // With more own faces, the copies that are not the edge's own are not counted here: each copy is looked at below.
  if (stack.inner && !(ownExempt && e.more) && own < static_cast<int>(stack.copyCount) &&
      stack.innerScreen.Contains(m) && ScreenBoxesOverlap(query, stack.innerScreen) &&
      !(depth && (stack.innerZMin > std::max(depth[0], depth[1]) || stack.innerZMax < std::min(depth[0], depth[1]))))
    return true;
  const std::vector<FaceBucket>& buckets = obj->Buckets();
  for (const FaceCopy& c : obj->CopiesOf(stack)) {
    if (ownExempt && e.IsOwnFace(obj, c.face)) continue;
    const FaceBucket& b = buckets[static_cast<std::size_t>(c.bucket)];
    if (ScreenBoxesOverlap(query, b.screenBox) && b.screenBox.Contains(m) &&
        !(depth && MissesDepthRange(b.camBox, depth[0], depth[1])))
      return true;
  }
  return false;
}

// Whether face of bucket, which a test would count, is passed by for the edge, in an object with stacks: one of its
// own faces, or a stack none of whose copies counts (StackCounts, depth as there).
bool StackPassedBy(const LineSceneObject* obj, const FaceBucket& bucket, int face, const EdgeOwners& e,
                   const FBox2& query, const Point2& m, const float* depth) {
  if (const FaceStack* stack = obj->StackBucketOf(bucket))
    return !StackCounts(obj, *stack, face, e, true, query, m, depth);
  return OwnStack(e, obj, face);
}

// The same in any object.
inline bool PassedBy(const LineSceneObject* obj, const FaceBucket& bucket, int face, const EdgeOwners& e,
                     const FBox2& query, const Point2& m, const float* depth) {
  return obj->HasStacks() ? StackPassedBy(obj, bucket, face, e, query, m, depth) : e.IsOwnFace(obj, face);
}

// One face of a bucket that the tests look at: its index, flags, unit normal and plane value.
struct BucketFace {
  int face;
  std::uint8_t flags;
  Point3 normal;
  float plane;  // normal . (first vertex)
  Point3 first;
};

// Calls visit(face) for every face of bucket named in `faces` (some of its masking faces) whose clipped polygon holds
// m, in face order, until visit answers true; answers whether it did. The faces of `inside` (a part of faces) are
// triangles whose polygon the index has already found to hold m with the same test. A bucket whose object lacks
// its caches has no faces to give.
template <class Visit>
bool ForFacesAt(const FaceBucket& bucket, std::uint32_t faces, std::uint32_t inside, const Point2& m, Visit&& visit) {
  const LineSceneObject* obj = bucket.owner;
  const std::span<const std::uint8_t> flags = obj->FaceFlags();
  const std::span<const Point3> normals = obj->FaceNormals();
  const std::span<const Point2> polygons = obj->ClippedPolygons();
  const std::span<const std::int32_t> starts = obj->PolygonStarts();
  if (flags.empty() || normals.empty() || polygons.empty() || starts.empty()) return false;
  // The first corner comes from the copy of the corners where the object has one (its vertices lie anywhere). One
  // loop with a test that always goes the same way: a loop made for each way would make every visitor's code
  // larger than the callers it is inlined into can take.
  const FaceCorners* copy = obj->FaceCornersCopy().empty() ? nullptr : obj->FaceCornersCopy().data();
  const Point3* verts = obj->Instance()->CamVerts().data();
  const Face* meshFaces = obj->Instance()->mesh->faces().data();
  for (; faces != 0; faces &= faces - 1) {
    const int k = std::countr_zero(faces);
    const std::size_t f = static_cast<std::size_t>(bucket.firstFace + k);
    const std::uint8_t fl = flags[f];
    if (!(inside >> k & 1u)) {
      const Point2* p = polygons.data() + starts[f];
      if (!PointInTriangle2D(m, p[0], p[1], p[2]) &&
          !(ClippedPointCount(fl) == 4 && PointInTriangle2D(m, p[0], p[2], p[3])))
        continue;
    }
    const Point3& n = normals[f];
    const Point3& v0 = copy ? copy[f].cam[0] : verts[meshFaces[f].v[0]];
    if (visit(BucketFace{static_cast<int>(f), fl, n, DotProd(n, v0), v0})) return true;
  }
  return false;
}

// Calls visit(bucket, faces, inside) for the candidate buckets of point m (those whose box holds it), with the faces
// that may lie under m and those of them known to (see ForFacesAt), until visit answers true; answers whether it did.
// Without an index the buckets come in scan order; the index answers in an order of its own, and may give a bucket more
// than once with other faces. Each test below asks whether some face does something or takes the nearest face, so its
// answer does not depend on the order. The index passes over the groups of faces that `pass` passes over (see
// LineBucketIndex::ForEntriesAt); the scan leaves that to visit.
template <class Pass, class Visit>
bool ForCandidatesAt(const SegmentCandidates& c, const Point2& m, const Pass& pass, Visit&& visit) {
  if (!c.index) {
    for (const FaceBucket* b : c.scanned)
      if (b->screenBox.Contains(m) && visit(*b, b->maskingFaces, 0u)) return true;
    return false;
  }
  return c.index->ForEntriesAt(
      m,
      [&](const FaceBucket& b, std::uint32_t faces, std::uint32_t inside) {
        // What the scan for the segment's box keeps.
        if (b.owner->skip || !ScreenBoxesOverlap(c.query, b.owner->ScreenBox()) ||
            !ScreenBoxesOverlap(c.query, b.screenBox))
          return false;
        return b.screenBox.Contains(m) && visit(b, faces, inside);
      },
      pass);
}

template <class Visit>
bool ForCandidatesAt(const SegmentCandidates& c, const Point2& m, Visit&& visit) {
  return ForCandidatesAt(c, m, LineBucketIndex::PassNone(), visit);
}

bool MissesDepthRange(const FaceBucket& bucket, float za, float zb) {
  return MissesDepthRange(bucket.camBox, za, zb);
}

// How far DotProd(n, p) (three products and two sums in float) may lie from the exact n . p: gamma_3 |n| |p| with
// gamma_3 = 3u / (1 - 3u), u = 2^-24 (the sum of |n_i p_i| is at most |n| |p|), taken as 4u; and, where products or
// sums fall below the normal floats, 2^-150 per step, covered by kCrossingFloor for the two dot products together.
constexpr double kCrossingRounding = 0x1p-22;
constexpr double kCrossingFloor = 0x1p-140;

// A point of a sight ray as PlanesSide reads it: its floats and its distance from the origin, worked out once for
// every group the point is put to.
struct PlanesPoint {
  Point3 p;
  double reach;
  explicit PlanesPoint(const Point3& q)
      : p(q), reach(std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z)) {}
};

// Whether the planes whose bounds are g (see GroupPlanes) all leave the sight ray's points pa and pb on one side, so
// that StrictCrossing takes none of their faces: 1 or -1 per point when every such plane leaves it on that side
// beyond the test's rounding, else 0.
//
// Why. For a face with normal n and first corner v0 (the floats the test reads), s(p) = n . p - n . v0 exactly. The
// test computes ka = DotProd(n, pa), kb = DotProd(n, pb) and plane = DotProd(n, v0), each within kCrossingRounding
// |n| |x| (+ the floor) of the exact value, and compares them exactly; so when |s(p)| > kCrossingRounding |n| (|p| +
// |v0|) + kCrossingFloor, the computed k - plane has the sign of s(p), and a face with s(pa) and s(pb) of one sign
// beyond that is not taken (neither computed difference is 0, and they agree). With n' = +-n as in GroupPlanes (s' =
// +-s: the same signs, or both flipped), c the group's centre and g its normal,
//   s'(p) = g . (p - c) + (n' - g) . (p - c) - n' . (v0 - c),
// so |s'(p) - g . (p - c)| <= spread |p - c| + offset. The side test below asks g . (p - c) to exceed, in size,
//   spread |p - c| + offset + kCrossingRounding scale (|p| + reach) + kCrossingFloor,
// widened by 2^-40 of the magnitudes, and then by 2^-40 of itself, for the double steps that compute it (their
// rounding is a few 2^-53 of these), for both points, with one sign; and points or corners within 1e37 of the origin
// (nothing the test computes overflows).
//
// Planes about one axis a (GroupPlanes::axis, tilt) stray from the group's far less near the axis than |p - c| tells:
// for any number t, (n' - g) . (p - c) = t (n' - g) . a + (n' - g) . (p - c - t a), and |(n' - g) . a| <= tilt, so
//   |s'(p) - g . (p - c)| <= tilt |t| + spread |p - c - t a| + offset,
// whatever t is; the test takes t = a . (p - c) as computed (the part of p - c along the axis), so that p - c - t a
// is the part across it, and the same rounding terms, with the 2^-40 widening of every magnitude involved (|t| and
// |p - c - t a| besides |p| and reach, which bound |p - c|: the centre lies within reach of the origin).
//
// With want 1 or -1 only that side is asked for: a point on the other side (its `along` of the other sign) answers 0
// before the bound is worked out, which it could only exceed on its own side (the bound is not negative).
int PlanesSide(const GroupPlanes& g, const PlanesPoint& point, int want = 0) {
  const Point3& p = point.p;
  const double reach = point.reach;
  // Far below the largest float, so that no product or sum of the test overflows.
  if (!(reach + g.reach < 1.0e37)) return 0;
  const double dx = double(p.x) - g.center.x, dy = double(p.y) - g.center.y, dz = double(p.z) - g.center.z;
  const double along = g.normal.x * dx + g.normal.y * dy + g.normal.z * dz;
  // The bound below with apart = 0 is at most the bound (each step rounds monotonically and adds what is not
  // negative), so a point within it answers 0 without the distance from the centre.
  const double near = (g.offset + kCrossingRounding * g.scale * (reach + g.reach) + kCrossingFloor +
                       0x1p-40 * (reach + g.reach) * (1.0 + g.scale)) *
                      (1.0 + 0x1p-40);
  if (std::fabs(along) <= near) return 0;
  if (want != 0 && (along > 0.0) != (want > 0)) return 0;
  if (!std::isnan(g.tilt)) {
    // The bound about the axis (see above); the bound with apart = 0 is at most this one too.
    const double t = g.axis.x * dx + g.axis.y * dy + g.axis.z * dz;
    const double wx = dx - t * g.axis.x, wy = dy - t * g.axis.y, wz = dz - t * g.axis.z;
    const double across = std::sqrt(wx * wx + wy * wy + wz * wz);
    const double bound =
        (g.spread * across + g.tilt * std::fabs(t) + g.offset + kCrossingRounding * g.scale * (reach + g.reach) +
         kCrossingFloor + 0x1p-40 * (across + std::fabs(t) + reach + g.reach) * (1.0 + g.scale)) *
        (1.0 + 0x1p-40);
    return along > bound ? 1 : along < -bound ? -1 : 0;
  }
  const double apart = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double bound = (g.spread * apart + g.offset + kCrossingRounding * g.scale * (reach + g.reach) + kCrossingFloor +
                        0x1p-40 * (apart + reach + g.reach) * (1.0 + g.scale)) *
                       (1.0 + 0x1p-40);
  // Bounds that are not numbers (a group without them) fail both comparisons.
  return along > bound ? 1 : along < -bound ? -1 : 0;
}

// Whether every coordinate of p is zero (of either sign). PlanesSide answers alike for all such points: their
// distances from the group's centre are the centre's own, negated, and their reach is 0.
bool AtOrigin(const Point3& p) {
  return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f;
}

// pbAtOrigin: AtOrigin(pb.p), so that g's noted side of the origin stands for PlanesSide(g, pb). That side is asked
// first: where it is 0 the answer is false without the side of pa, as it is where pa's is 0.
bool PlanesMissRay(const GroupPlanes& g, const PlanesPoint& pa, const PlanesPoint& pb, bool pbAtOrigin) {
  if (pbAtOrigin && g.originSide != GroupPlanes::kSideUnknown)
    return g.originSide != 0 && PlanesSide(g, pa, g.originSide) == g.originSide;
  const int a = PlanesSide(g, pa);
  return a != 0 && a == PlanesSide(g, pb);
}

}  // namespace

bool PlanesMissRay(const GroupPlanes& g, const Point3& pa, const Point3& pb) {
  return PlanesMissRay(g, PlanesPoint(pa), PlanesPoint(pb), AtOrigin(pb));
}

void NoteOriginSide(GroupPlanes& g) {
  g.originSide = static_cast<std::int8_t>(PlanesSide(g, PlanesPoint(Point3(0.0f, 0.0f, 0.0f))));
}

namespace {

// For a test that counts only the faces that strictly cross its ray between parameters a and b (StrictCrossing, with
// pa = ray.At(a) and pb = ray.At(b), as BucketOccludesSample and FindSampleOccluders do): the index passes over
// the groups whose buckets' camera z range misses the ray's (MissesDepthRange, as the tests do first), and the groups
// whose faces' planes leave pa and pb on one side (PlanesMissRay), before their faces are looked at.
struct PassedRay {
  const SightRay& ray;
  float a, b;
  float za, zb;
  PassedRay(const SightRay& r, float pa, float pb)
      : ray(r), a(pa), b(pb), za(r.origin.z + r.direction.z * pa), zb(r.origin.z + r.direction.z * pb) {}
  bool Depths(float zmin, float zmax) const { return zmin > std::max(za, zb) || zmax < std::min(za, zb); }
  bool Planes(const GroupPlanes& g) const {
    // The ray's two points are worked out at the first group put to its planes (most samples of most meshes have
    // none).
    if (!points) {
      points.emplace(PlanesPoint(ray.At(a)), PlanesPoint(ray.At(b)));
      startAtOrigin = AtOrigin(points->second.p);
    }
    return PlanesMissRay(g, points->first, points->second, startAtOrigin);
  }
  mutable std::optional<std::pair<PlanesPoint, PlanesPoint>> points;
  mutable bool startAtOrigin = false;  // the ray starts at the origin (a perspective view's eye)
};

// The largest magnitude of a coordinate of p.
inline float Reach(const Point3& p) {
  return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
}

// How far a sample's end of the ray may lie beyond a face's plane and still be taken to lie on it, in a pass that
// sets SightRaySetup::throughSample: kThroughSample times M, the largest magnitude of a camera coordinate of the
// segment's ends (reach) and of the face's corners. With u = FLT_EPSILON / 2 and a unit normal, the distance of
// the ray's end from the plane, computed, is off the distance of the sample's point from the face's plane by at most
// about:
//  - 10 u M: the two dot products (normal . end, normal . corner), each 3 u |x| <= 3 sqrt(3) u M;
//  - 9 u M: the end, from the sample's point (its direction, scaled by the ray parameter: 2 u per coordinate, and
//    3 u along the ray from the length);
//  - 9 u M: the sample's point, interpolated between the segment's ends (about 5 u M per coordinate);
//  - 10 u M: each end of an intersection line lies off the computed planes of the faces that make it by what their
//    dot products and its interpolation along a face's side round off (0 for the corners of an object edge);
//  - 10 u M: the camera-space corners of the face and of the line's faces, 3 u M per coordinate when the object and
//    camera transforms are of the magnitude of the camera coordinates (far larger world coordinates round more);
//  - the normal's direction, off by about 9 u for a face whose angles are 30 degrees or more, times the distance of
//    the crossing (within the face) from its first corner: up to 16 u M for a face up to 1.8 M long.
// That is 64 u M. A line made by nearly parallel faces lies off its true place by more (its crossing points slide
// along the faces by the rounding over the sine of their angle): such rounding is not covered. Object edges are
// looked at without the margin: the faces about an edge's end pass a few tens of u M from the samples next to it by
// their true shape, and those samples keep the answers they always had.
constexpr float kThroughSample = 32.0f * FLT_EPSILON;

// The margin for face f of obj (a triangle) and a segment whose ends reach so far. Out of line: it is asked only for
// faces that cross, in the intersection pass.
[[gnu::noinline]] float ThroughSampleMargin(const LineSceneObject* obj, const BucketFace& f, float reach) {
  const std::span<const Point3> verts = obj->Instance()->CamVerts();
  const DWORD* v = obj->Instance()->mesh->faces()[static_cast<std::size_t>(f.face)].v;
  return kThroughSample * std::max({reach, Reach(f.first), Reach(verts[v[1]]), Reach(verts[v[2]])});
}

// The point where the face (of obj) strictly crosses the ray between parameters a and b, if it does: pb (the ray's
// start) lies on one side of its plane and pa, the sample's end, on the other. With reach >= 0 (the largest
// magnitude of a camera coordinate of the segment's ends), pa must lie beyond the plane by more than
// ThroughSampleMargin: a face through the sample's point does not hide it by rounding.
bool StrictCrossing(const LineSceneObject* obj, const BucketFace& f, const Point3& pa, const Point3& pb, float reach,
                    Point3& x) {
  const float ka = DotProd(f.normal, pa);
  const float kb = DotProd(f.normal, pb);
  if (!((ka > f.plane && kb < f.plane) || (ka < f.plane && kb > f.plane))) return false;
  if (reach >= 0.0f && std::fabs(ka - f.plane) <= ThroughSampleMargin(obj, f, reach)) return false;
  const float r = std::fabs((kb - f.plane) / (kb - ka));
  x = pb * (1.0f - r) + pa * r;
  return true;
}

}  // namespace

bool EdgeOwners::IsMoreOwnFace(const LineSceneObject* obj, int face) const {
  return (obj == o1 && std::binary_search(more->of1.begin(), more->of1.end(), face)) ||
         (obj == o2 && std::binary_search(more->of2.begin(), more->of2.end(), face));
}

int SampleCount(float length) {
  return 1 + static_cast<int>(1.5f * length);
}

SightRaySetup MakeSightRaySetup(LineScene& scene) {
  SightRaySetup setup;
  const ViewParams* vp = scene.GetViewParams();
  setup.originDepth = vp ? kParallelOriginDistance - vp->distance : 0.0f;
  setup.lowerParameter = scene.NearZ() == kNoLimit ? -kNoLimit : 0.0f;
  if (scene.IsParallel() && setup.lowerParameter == 0.0f) {
    // A camera far from its target would otherwise start its rays behind faces that lie between it and the
    // lines, and those faces would hide nothing.
    float nearest = -kNoLimit;
    for (const LineSceneObject& obj : scene.Objects())
      if (obj.IsBound() && !obj.CamBox().IsEmpty()) nearest = std::max(nearest, obj.CamBox().pmax.z);
    if (nearest > -kNoLimit) setup.originDepth = std::max(setup.originDepth, nearest + kParallelOriginMargin);
  }
  return setup;
}

void CollectCandidateBuckets(LineScene& scene, const Point2& s, const Point2& e, SegmentCandidates& candidates,
                             const Point2* offset) {
  FBox2 query;
  query += s;
  query += e;
  if (offset) {
    query += s + *offset;
    query += e + *offset;
  }
  candidates.query = query;
  candidates.scanned.clear();
  candidates.index = scene.BucketIndex();
  if (!candidates.index) scene.ScanOverlappingBuckets(query, candidates.scanned);
}

namespace {

// The bucket tests. Each goes through the given faces of the bucket in order, passing over faces whose clipped
// screen polygon does not hold m; clip planes come from the scene's pass options.
//
// A face strictly crosses the ray between parameters a and b and is neither exempt (own face, none-mask target) nor
// clipped away.
bool BucketOccludesSample(const LineScene& scene, const FaceBucket& bucket, std::uint32_t faces, std::uint32_t inside,
                          const SightRay& ray, float a, float b, float reach, const Point2& m, const EdgeOwners& owners,
                          const FBox2& query) {
  const float depth[2] = {ray.origin.z + ray.direction.z * a, ray.origin.z + ray.direction.z * b};
  if (MissesDepthRange(bucket, depth[0], depth[1])) return false;
  const Point3 pa = ray.At(a);
  const Point3 pb = ray.At(b);
  const LineSceneObject* obj = bucket.owner;
  return ForFacesAt(bucket, faces, inside, m, [&](const BucketFace& f) {
    Point3 x;
    if (!StrictCrossing(obj, f, pa, pb, reach, x)) return false;
    if (OutsideClipPlanes(scene, x)) return false;
    if (PassedBy(obj, bucket, f.face, owners, query, m, depth)) return false;
    if ((f.flags & FF_NONE_MASK_TARGETS) && NoneMaskExempt(obj, FaceMtlId(obj, f.face), owners)) return false;
    return true;
  });
}

// The nearest face whose ray parameter lies in [lower, nearest], not exempt and not clipped away; nearest is
// lowered to it. Whether one was found.
bool BucketNearestFace(const LineScene& scene, const FaceBucket& bucket, std::uint32_t faces, std::uint32_t inside,
                       const SightRay& ray, float& nearest, float lower, const Point2& m, const EdgeOwners& owners,
                       const FBox2& query) {
  if (MissesDepthRange(bucket, ray.origin.z + ray.direction.z * lower, ray.origin.z + ray.direction.z * nearest))
    return false;
  const LineSceneObject* obj = bucket.owner;
  bool hit = false;
  ForFacesAt(bucket, faces, inside, m, [&](const BucketFace& f) {
    const float w = DotProd(ray.direction, f.normal);
    if (w == 0.0f) return false;
    const float h = DotProd(f.normal, f.first - ray.origin) / w;
    if (h < lower || h > nearest) return false;
    if (OutsideClipPlanes(scene, ray.At(h))) return false;
    if (!obj->HasStacks()) {
      if (owners.IsOwnFace(obj, f.face)) return false;
    } else {
      // The depth range each copy's bucket would be looked at for: the one this bucket is passed for above.
      const float depth[2] = {ray.origin.z + ray.direction.z * lower, ray.origin.z + ray.direction.z * nearest};
      if (StackPassedBy(obj, bucket, f.face, owners, query, m, depth)) return false;
    }
    if ((f.flags & FF_NONE_MASK_TARGETS) && NoneMaskExempt(obj, FaceMtlId(obj, f.face), owners)) return false;
    nearest = h;
    hit = true;
    return false;
  });
  return hit;
}

// A face (other than the edge's own) covers m on screen, at any depth (inside the clip planes).
bool BucketCoversPoint(const LineScene& scene, const FaceBucket& bucket, std::uint32_t faces, std::uint32_t inside,
                       const SightRay& ray, const Point2& m, const EdgeOwners& owners, const FBox2& query) {
  const bool clips = HasClipPlanes(scene);
  const LineSceneObject* obj = bucket.owner;
  return ForFacesAt(bucket, faces, inside, m, [&](const BucketFace& f) {
    if (clips) {
      const float w = DotProd(ray.direction, f.normal);
      if (w == 0.0f) return false;
      if (OutsideClipPlanes(scene, ray.At(DotProd(f.normal, f.first - ray.origin) / w))) return false;
    }
    return !PassedBy(obj, bucket, f.face, owners, query, m, nullptr);
  });
}

// A face with hidden-mask targets naming the edge strictly crosses the ray between a and b.
bool BucketHidesMasked(const LineScene& scene, const FaceBucket& bucket, std::uint32_t faces, std::uint32_t inside,
                       const SightRay& ray, float a, float b, float reach, const Point2& m, const EdgeOwners& owners,
                       const FBox2& query) {
  const Point3 pa = ray.At(a);
  const Point3 pb = ray.At(b);
  const LineSceneObject* obj = bucket.owner;
  return ForFacesAt(bucket, faces, inside, m, [&](const BucketFace& f) {
    if (!(f.flags & FF_HIDDEN_MASK_TARGETS)) return false;
    Point3 x;
    if (!StrictCrossing(obj, f, pa, pb, reach, x)) return false;
    if (OutsideClipPlanes(scene, x)) return false;
    if (!HiddenMaskHit(obj, FaceMtlId(obj, f.face), owners)) return false;
    // Own faces hide their edges here too.
    const FaceStack* stack = obj->StackBucketOf(bucket);
    return !stack || StackCounts(obj, *stack, f.face, owners, false, query, m, nullptr);
  });
}

// Where sample i of the n of segment s-e (camera ends p-q) is looked at: its screen point m, its sight ray and the
// ray parameter of the sample. False when the sample is dropped (at the eye, or
// outside a clip plane).
struct SampleSights {
  LineScene& scene;
  const SightRaySetup& rays;
  Point2 s, e;
  Point3 p, q;
  int n;
  bool parallel = scene.IsParallel();
  float pixelArea = std::fabs(scene.XScale() * scene.YScale());
  float parallelBias = std::sqrt(std::fabs(1.0e-4f / pixelArea));
  // StrictCrossing's reach: -1 unless the pass lets faces through the samples' points pass by.
  float reach = rays.throughSample ? std::max(Reach(p), Reach(q)) : -1.0f;

  bool At(int i, Point2& m, SightRay& ray, float& param) const {
    const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
    const Point3 c = p + (q - p) * scene.DepthFraction(p.z, q.z, t);
    m = s + (e - s) * t;
    if (parallel) {
      ray.origin = Point3(c.x, c.y, rays.originDepth);
      ray.direction = Point3(0.0f, 0.0f, -1.0f);
      param = rays.originDepth - c.z - parallelBias;
    } else {
      const float len = Length(c);
      if (len == 0.0f) return false;
      ray.origin = Point3();
      ray.direction = c / len;
      const float bias = c.z < 0.0f ? std::sqrt(std::fabs(c.z * c.z * 1.0e-4f / pixelArea)) : 0.0f;
      param = len - bias;
    }
    return !OutsideClipPlanes(scene, c);
  }
};

// Whether a hidden-mask face may lie among the candidates.
bool MayMeetHiddenMask(const SegmentCandidates& candidates) {
  if (candidates.index) return candidates.index->AnyHiddenMaskTargets();
  for (const FaceBucket* b : candidates.scanned)
    if (b->orFlags & FF_HIDDEN_MASK_TARGETS) return true;
  return false;
}

}  // namespace

int SampleVisibility(LineScene& scene, const SightRaySetup& rays, const Point2& s, const Point2& e, const Point3& p,
                     const Point3& q, const SegmentCandidates& candidates, BitArray& occluded, BitArray& kept,
                     const EdgeOwners& owners, const OutlineTest* outlineTest, BitArray* outline) {
  const int n = SampleCount(Length(e - s));
  occluded.SetSize(n);
  kept.SetSize(n);
  kept.SetAll();
  int sideFlags[2] = {0, 0};
  if (outline) {
    outline->SetSize(n);
    outline->SetAll();
  }
  const LineSceneObject* ownObject = outlineTest ? outlineTest->ownObject : nullptr;
  if (ownObject && outline) {
    sideFlags[0] = outlineTest->sideFlags[0];
    sideFlags[1] = outlineTest->sideFlags[1];
  }
  const bool mayMeetHiddenMask = MayMeetHiddenMask(candidates);
  const SampleSights sights{scene, rays, s, e, p, q, n};
  const float lower = rays.lowerParameter;

  for (int i = 0; i < n; ++i) {
    // A sample under a stack of faces costs as much as the stack is deep.
    if (i % kAbortSamples == 0 && AbortRaised(rays.abort)) return 0;
    Point2 m;
    SightRay ray;
    float param;
    if (!sights.At(i, m, ray, param)) {
      kept.Clear(i);
      continue;
    }

    const PassedRay outOfRange(ray, param, lower);
    const bool hidden =
        ForCandidatesAt(candidates, m, outOfRange, [&](const FaceBucket& b, std::uint32_t faces, std::uint32_t inside) {
          return BucketOccludesSample(scene, b, faces, inside, ray, param, lower, sights.reach, m, owners,
                                      candidates.query);
        });
    if (hidden) occluded.Set(i);

    if (sideFlags[hidden ? 1 : 0]) {
      const Point2 m2 = m + outlineTest->offset;
      if (hidden) {
        const bool covered =
            ForCandidatesAt(candidates, m2, [&](const FaceBucket& b, std::uint32_t faces, std::uint32_t inside) {
              return b.owner == ownObject &&
                     BucketCoversPoint(scene, b, faces, inside, ray, m2, owners, candidates.query);
            });
        if (covered) outline->Clear(i);
      } else {
        // The nearest face of the edge's own object behind m2, then whether another object's face lies nearer.
        // Only another object's bucket can be nearer: none to look for when the index holds the edge's alone, and
        // then the first face found answers (whichever it is: until one is found, every bucket is looked at over the
        // same range).
        const bool othersIndexed = !candidates.index || !owners.o1 || candidates.index->SoleOwner() != owners.o1;
        float nearest = FLT_MAX;
        bool found = false;
        ForCandidatesAt(candidates, m2, [&](const FaceBucket& b, std::uint32_t faces, std::uint32_t inside) {
          if (b.owner == ownObject &&
              BucketNearestFace(scene, b, faces, inside, ray, nearest, lower, m2, owners, candidates.query))
            found = true;
          return found && !othersIndexed;
        });
        if (found) {
          outline->Clear(i);
          const bool nearer =
              othersIndexed &&
              ForCandidatesAt(candidates, m2, [&](const FaceBucket& b, std::uint32_t faces, std::uint32_t inside) {
                float h = nearest;
                return b.owner != owners.o1 &&
                       BucketNearestFace(scene, b, faces, inside, ray, h, lower, m2, owners, candidates.query);
              });
          if (nearer) outline->Set(i);
        }
      }
    }

    if (mayMeetHiddenMask && hidden) {
      const bool dropped =
          ForCandidatesAt(candidates, m, [&](const FaceBucket& b, std::uint32_t faces, std::uint32_t inside) {
            return (b.orFlags & FF_HIDDEN_MASK_TARGETS) && BucketHidesMasked(scene, b, faces, inside, ray, param, lower,
                                                                             sights.reach, m, owners, candidates.query);
          });
      if (dropped) kept.Clear(i);
    }
  }
  return n;
}

namespace {

// Whether a face with flags `flags` and the key (obj, mtlId) is exempted by the same edges as occluder h: faces
// without none-mask targets only as own faces, the others also by their object and material ID.
bool ExemptedAlike(const SampleOccluder& h, const LineSceneObject* obj, int mtlId, std::uint8_t flags) {
  if (!(h.flags & FF_NONE_MASK_TARGETS)) return !(flags & FF_NONE_MASK_TARGETS);
  return (flags & FF_NONE_MASK_TARGETS) && h.obj == obj && h.mtlId == mtlId;
}

// Three faces that edges exempt alike hide the sample from every edge that does not exempt them all.
constexpr int kAlikeEnough = 3;

}  // namespace

int FindSampleOccluders(LineScene& scene, const SightRaySetup& rays, const Point2& s, const Point2& e, const Point3& p,
                        const Point3& q, const SegmentCandidates& candidates, SampleOccluders& occluders) {
  const int n = SampleCount(Length(e - s));
  SampleOccluders& o = occluders;
  o.samples = n;
  o.dropped.assign(static_cast<std::size_t>(n), 0);
  o.first.clear();
  o.faces.clear();
  o.firstMasked.clear();
  o.masked.clear();
  o.mayMeetHiddenMask = MayMeetHiddenMask(candidates);
  o.query = candidates.query;
  o.points.assign(static_cast<std::size_t>(n), Point2());
  o.depths.assign(2 * static_cast<std::size_t>(n), 0.0f);
  const SampleSights sights{scene, rays, s, e, p, q, n};
  const float lower = rays.lowerParameter;

  for (int i = 0; i < n; ++i) {
    if (i % kAbortSamples == 0 && AbortRaised(rays.abort)) return 0;
    const std::size_t from = o.faces.size();
    o.first.push_back(static_cast<std::int32_t>(from));
    o.firstMasked.push_back(static_cast<std::int32_t>(o.masked.size()));
    Point2 m;
    SightRay ray;
    float param;
    if (!sights.At(i, m, ray, param)) {
      o.dropped[static_cast<std::size_t>(i)] = 1;
      continue;
    }
    float* depth = &o.depths[2 * static_cast<std::size_t>(i)];
    depth[0] = ray.origin.z + ray.direction.z * param;
    depth[1] = ray.origin.z + ray.direction.z * lower;
    o.points[static_cast<std::size_t>(i)] = m;
    // Any edge's owners: a stack asked without exempting own faces does not look at them.
    const EdgeOwners anyEdge;

    // The faces that cross the ray, but no more than kAlikeEnough of those exempted alike; three without none-mask
    // targets hide the sample from every edge, and end the search.
    const PassedRay outOfRange(ray, param, lower);
    ForCandidatesAt(candidates, m, outOfRange, [&](const FaceBucket& b, std::uint32_t faces, std::uint32_t inside) {
      if (MissesDepthRange(b, depth[0], depth[1])) return false;
      const Point3 pa = ray.At(param);
      const Point3 pb = ray.At(lower);
      const LineSceneObject* obj = b.owner;
      const FaceStack* stack = obj->StackBucketOf(b);
      return ForFacesAt(b, faces, inside, m, [&](const BucketFace& f) {
        Point3 x;
        if (!StrictCrossing(obj, f, pa, pb, sights.reach, x)) return false;
        if (OutsideClipPlanes(scene, x)) return false;
        // A stack none of whose copies would be looked at here hides the sample from no edge.
        if (stack && !StackCounts(obj, *stack, f.face, anyEdge, false, o.query, m, depth)) return false;
        const int mtlId = (f.flags & FF_NONE_MASK_TARGETS) ? FaceMtlId(obj, f.face) : 0;
        int alike = 0;
        for (std::size_t k = from; k < o.faces.size(); ++k) {
          const SampleOccluder& h = o.faces[k];
          if (h.obj == obj && h.face == f.face) return false;
          alike += ExemptedAlike(h, obj, mtlId, f.flags) ? 1 : 0;
        }
        if (alike >= kAlikeEnough) return false;
        o.faces.push_back(SampleOccluder{obj, f.face, mtlId, f.flags, stack});
        return !(f.flags & FF_NONE_MASK_TARGETS) && alike + 1 == kAlikeEnough;
      });
    });

    // The hidden-mask faces in front of the sample, one per object and material ID, for the edges it is hidden from.
    if (!o.mayMeetHiddenMask || o.faces.size() == from) continue;
    const std::size_t maskedFrom = o.masked.size();
    ForCandidatesAt(candidates, m, [&](const FaceBucket& b, std::uint32_t faces, std::uint32_t inside) {
      if (!(b.orFlags & FF_HIDDEN_MASK_TARGETS)) return false;
      const Point3 pa = ray.At(param);
      const Point3 pb = ray.At(lower);
      const LineSceneObject* obj = b.owner;
      const FaceStack* stack = obj->StackBucketOf(b);
      ForFacesAt(b, faces, inside, m, [&](const BucketFace& f) {
        if (!(f.flags & FF_HIDDEN_MASK_TARGETS)) return false;
        Point3 x;
        if (!StrictCrossing(obj, f, pa, pb, sights.reach, x)) return false;
        if (OutsideClipPlanes(scene, x)) return false;
        // Own faces hide their edges here too, so a stack hides if any copy would be looked at.
        if (stack && !StackCounts(obj, *stack, f.face, anyEdge, false, o.query, m, nullptr)) return false;
        const int mtlId = FaceMtlId(obj, f.face);
        for (std::size_t k = maskedFrom; k < o.masked.size(); ++k)
          if (o.masked[k].obj == obj && o.masked[k].mtlId == mtlId) return false;
        o.masked.push_back(SampleOccluder{obj, f.face, mtlId, f.flags});
        return false;
      });
      return false;
    });
  }
  o.first.push_back(static_cast<std::int32_t>(o.faces.size()));
  o.firstMasked.push_back(static_cast<std::int32_t>(o.masked.size()));
  return n;
}

void EdgeSampleVisibility(const SampleOccluders& occluders, const EdgeOwners& owners, BitArray& occluded,
                          BitArray& kept) {
  const SampleOccluders& o = occluders;
  const int n = o.samples;
  occluded.SetSize(n);
  kept.SetSize(n);
  kept.SetAll();
  for (int i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (o.dropped[at]) {
      kept.Clear(i);
      continue;
    }
    bool hidden = false;
    for (std::int32_t k = o.first[at]; k < o.first[at + 1] && !hidden; ++k) {
      const SampleOccluder& h = o.faces[static_cast<std::size_t>(k)];
      const bool passedBy =
          h.stack ? !StackCounts(h.obj, *h.stack, h.face, owners, true, o.query, o.points[at], &o.depths[2 * at])
                  : OwnStack(owners, h.obj, h.face);
      hidden = !passedBy && !((h.flags & FF_NONE_MASK_TARGETS) && NoneMaskExempt(h.obj, h.mtlId, owners));
    }
    if (!hidden) continue;
    occluded.Set(i);
    for (std::int32_t k = o.firstMasked[at]; k < o.firstMasked[at + 1]; ++k) {
      const SampleOccluder& h = o.masked[static_cast<std::size_t>(k)];
      if (HiddenMaskHit(h.obj, h.mtlId, owners)) {
        kept.Clear(i);
        break;
      }
    }
  }
}
