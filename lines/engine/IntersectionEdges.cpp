#include "lines/engine/IntersectionEdges.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/util/CritSectLock.h"
#include "host/sdk/Effect.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/RenderInstance.h"
#include "lines/engine/InstanceLinesetInfo.h"
#include "lines/engine/LineCheckAbort.h"
#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineStages.h"
#include "lines/engine/LineVisibility.h"
#include "lines/engine/LinesetRecord.h"
#include "lines/engine/MortonOrder.h"
#include "lines/engine/PartialRenderParamInstance.h"
#include "lines/engine/UVWInstance.h"
#include "resources/resource.h"

namespace {

// CrossProd, inline for the face-pair loops.
inline Point3 Cross(const Point3& a, const Point3& b) {
  return Point3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Whether SegmentCrossesTriangle's segment, whose ends lie da and db along the normal from the triangle's plane,
// crosses the plane strictly (NaN included, as the test there lets it through).
inline bool CrossesPlane(float da, float db) {
  return !((da >= 0.0f && db >= 0.0f) || (da <= 0.0f && db <= 0.0f));
}

// SegmentCrossesTriangle for a segment that ends at no corner of the triangle and crosses its plane strictly, its
// ends da and db along n from the plane. Always inlined (as SegmentCrossesTriangle is into CrossingPoints): the
// face-pair tests cost a tenth more with the calls.
[[gnu::always_inline]] inline bool CrossesInside(const Point3 p[3], const Point3& n, const Point3& a, const Point3& b,
                                                 float da, float db, Point3& point) {
  const Point3 x = a + (b - a) * (da / (da - db));
  const Point3 centroid = (p[0] + p[1] + p[2]) / 3.0f;
  // Written so that a NaN fails too. The third grown corner is made only when the first side is passed. Always
  // inlined as well: left to itself, the compiler calls it out of line once the file grows.
  auto inside = [&](const Point3& u, const Point3& v) __attribute__((always_inline)) {
    return DotProd(Cross(u - x, v - x), n) >= 0.0f;
  };
  const Point3 grown0 = centroid + (p[0] - centroid) * 1.001f;
  const Point3 grown1 = centroid + (p[1] - centroid) * 1.001f;
  if (!inside(grown0, grown1)) return false;
  const Point3 grown2 = centroid + (p[2] - centroid) * 1.001f;
  if (!inside(grown1, grown2) || !inside(grown2, grown0)) return false;
  point = x;
  return true;
}

}  // namespace

bool SegmentCrossesTriangle(const Point3 p[3], const Point3& n, const Point3& a, const Point3& b, Point3& point) {
  for (int k = 0; k < 3; ++k) {
    if (a == p[k] || b == p[k]) {
      point = p[k];
      return true;
    }
  }
  const float da = DotProd(n, a - p[0]);
  const float db = DotProd(n, b - p[0]);
  return CrossesPlane(da, db) && CrossesInside(p, n, a, b, da, db, point);
}

namespace {

constexpr int kIsect = 3;
// The abort callback is asked, and progress reported, at every this many bucket pairs of the walk.
constexpr std::uint64_t kAbortPairs = 16384;
// Faces of a cluster (see FaceClusters), and clusters of the first object handed to a worker at once.
constexpr std::uint32_t kClusterFaces = 24;
constexpr std::uint32_t kChunkClusters = 8;
// The search of an object pair is kept for the next pass (KeptPass) only while each chunk hands on at most this many
// face pairs per face of its clusters: the faces of a smooth mesh meet a few neighbours each, while faces crossing on
// one axis meet every other, whose record would grow with the square of the faces. A walk past it is searched anew.
constexpr std::uint32_t kKeptPairsPerFace = 32;
// Faces whose normals are closer to parallel than this give no line.
constexpr float kParallel = 0.99999f;
// A face whose corners all lie on one side of another face's plane, up to this fraction of the largest camera-space
// coordinate of the two faces (float round-off of the camera transform, with room to spare), only touches it.
constexpr float kTouchReach = 1.0e-5f;
// Lines shorter than this many pixels that lie at one triangle corner are where triangles only touch.
constexpr float kShortLine = 0.05f;
constexpr float kCornerReach = 0.0025f;
// How far the farther end moves along the reference face's normal to find the face's side on screen.
constexpr float kSideProbe = 0.001f;

// The largest magnitude of a coordinate of triangle p, 0 for none (a coordinate that is not a number is passed
// over, as std::max passes over it).
inline float TouchReachOf(const Point3 p[3]) {
  float reach = 0.0f;
  for (int k = 0; k < 3; ++k) reach = std::max({reach, std::fabs(p[k].x), std::fabs(p[k].y), std::fabs(p[k].z)});
  return reach;
}

// The factor of OnlyTouchesWithin's reach for a face of normal n.
inline float TouchScaleOf(const Point3& n) {
  return kTouchReach * std::sqrt(LengthSquared(n));
}

// Whether triangle q only touches the plane of triangle p (normal n, through p[0]): its corners all lie on one side
// of the plane, those on the other side no farther than the round-off reach, which is
// std::max(TouchReachOf(p), TouchReachOf(q)) * TouchScaleOf(n). Such a pair meets at most along q's edge or corner
// in the plane: surfaces that rest on each other there, not surfaces that pass through each other. A box standing
// on a floor is the common case: its sides meet the floor only along their bottom edges, and the crossing tests
// would find points there only where a floor triangle's edge happens to cross a side's plane, giving lines on some
// sides and none on others.
inline bool OnlyTouchesWithin(const Point3 p[3], const Point3& n, const Point3 q[3], float reach) {
  float lo = 0.0f, hi = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float d = DotProd(n, q[k] - p[0]);
    if (d != d) return false;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  return lo >= -reach || hi <= reach;
}

// Box3::Intersects for boxes known not to be empty: boxes that only touch meet; a coordinate that is not a number
// meets nothing.
inline bool BoxesMeet(const Box3& a, const Box3& b) {
  return a.pmin.x <= b.pmax.x && b.pmin.x <= a.pmax.x && a.pmin.y <= b.pmax.y && b.pmin.y <= a.pmax.y &&
         a.pmin.z <= b.pmax.z && b.pmin.z <= a.pmax.z;
}

bool Aborted(CheckAbortCallback* abort) {
  return abort && abort->Check();
}

// One object of a pair as the face-pair work reads it.
struct PairObject {
  LineSceneObject* obj = nullptr;
  RenderInstance* inst = nullptr;
  const Face* faces = nullptr;
  const std::uint8_t* flags = nullptr;
  const Point3* normals = nullptr;  // the scene's unit normals, which a mirroring instance turns inwards
  float normalSign = 1.0f;          // makes them turn with the corners: (B - A) x (C - A)
  const Box3* faceBoxes = nullptr;
  const Point3* verts = nullptr;
  // The copy of the live faces' corners of a mesh in no spatial order (LineSceneObject::FaceCornersCopy), else
  // null. Only live faces are paired.
  const FaceCorners* corners = nullptr;
  const std::vector<FaceBucket>* buckets = nullptr;
  const InstanceLinesetInfo* info = nullptr;
  const PartialRenderParamInstance* overrides = nullptr;
  int index = -1;
  bool mirrored = false;

  // False when the object lacks its buckets, face flags or normals.
  bool Bind(LineSceneObject& o, const LineExtractionPass& pass) {
    if (!o.BuildFaceBuckets(pass.abort) || !o.ComputeFaceNormals(pass.abort) || o.Buckets().empty()) return false;
    obj = &o;
    inst = o.Instance();
    faces = inst->mesh->faces().data();
    flags = o.FaceFlags().data();
    mirrored = inst->TestFlag(RenderInstance::kNegParity);
    normals = o.FaceNormals().data();
    normalSign = mirrored ? -1.0f : 1.0f;
    faceBoxes = o.FaceBoxes().data();
    verts = inst->CamVerts().data();
    corners = o.FaceCornersCopy().empty() ? nullptr : o.FaceCornersCopy().data();
    buckets = &o.Buckets();
    index = o.Index();
    info = pass.infos ? pass.infos->Get(index) : nullptr;
    overrides = pass.overrides && index < pass.instanceCount ? &pass.overrides[index] : nullptr;
    return true;
  }
  int LinesetOfFace(int f) const { return info ? info->LinesetOfMtlId(faces[f].matID) : -1; }
  Point3 Normal(int f) const { return normals[f] * normalSign; }
  void Corners(int f, Point3 out[3]) const {
    if (corners) {
      for (int k = 0; k < 3; ++k) out[k] = corners[f].cam[k];
      return;
    }
    for (int k = 0; k < 3; ++k) out[k] = verts[faces[f].v[k]];
  }
};

// A run found by a worker, appended later on the calling thread.
struct PendingLine {
  Kvo3DrawBrush* brush;
  LineSegment segment;
  std::uint64_t pair;  // its bucket pair's place in the walk
  std::int32_t f;      // the face pair: f of A, g of B
  std::int32_t g;
  std::int32_t face;  // the owner's face
  bool ownerIsB;
};

// The walk's order of lines: bucket pair, then face f, then face g (a face pair's runs keep their order).
bool WalkOrder(const PendingLine& x, const PendingLine& y) {
  if (x.pair != y.pair) return x.pair < y.pair;
  if (x.f != y.f) return x.f < y.f;
  return x.g < y.g;
}

// A crossing found by a worker, before its visibility: the screen segment with its camera ends and all that its runs
// carry.
struct FoundLine {
  Kvo3DrawBrush* brush[2];  // visible, hidden
  Point2 s0, s1;
  Point3 p0, p1;
  std::uint64_t pair;
  std::int32_t f;
  std::int32_t g;
  std::int32_t face;  // the owner's face
  std::int32_t mtlA;  // the material IDs of f and g
  std::int32_t mtlB;
  std::uint16_t mtlLine;
  bool ownerIsB;
  // The faces of the crossings dropped as its copies (PairWalk::DropCopies), or -1 for none: an index into the
  // chunk's CopyFaces while the search runs, into the walk's once copies are dropped across chunks.
  std::int32_t copies = -1;
};

// Orders crossings by their screen segment and camera ends, bit for bit: 0 for crossings whose samples are the same.
int CompareSegments(const FoundLine& x, const FoundLine& y) {
  const float a[10] = {x.s0.x, x.s0.y, x.s1.x, x.s1.y, x.p0.x, x.p0.y, x.p0.z, x.p1.x, x.p1.y, x.p1.z};
  const float b[10] = {y.s0.x, y.s0.y, y.s1.x, y.s1.y, y.p0.x, y.p0.y, y.p0.z, y.p1.x, y.p1.y, y.p1.z};
  return std::memcmp(a, b, sizeof(a));
}

// Lines that copy one another. Faces crossing on one axis (a fan of triangles turned about it) give a line for every
// pair of them, all on the one axis: their ends differ only by the rounding of crossing points found from different
// sides and planes. Each such copy would be sampled against every face and drawn over the others, so a walk makes
// such a line only once: a line copies another when each coordinate of its screen ends (in the same direction) lies
// within kCopyPixels of the other's, each coordinate of its camera ends within kCopyReach of the largest magnitude of
// the two lines' camera coordinates, and its runs would carry what the other's carry (see CopyRule::SameAttributes).
//
// The rounding spread of such crossings grows as the faces near the parallel limit (kParallel): a thousand faces
// about one axis, 200 units from the camera, spread the far end over 0.009 pixels and its camera coordinates over
// 1.2e-5 of their magnitude.
//
// Which copies are dropped, and which one stands for them, is a function of the walk's set of lines alone: not of
// the clusters, the chunks, the workers or the order in which faces are numbered and walked. "Copies" is not
// transitive, so a greedy drop in the order lines are found would depend on that order; and a fan finds lines by
// the square of its faces, so they cannot all be held before any is dropped. The rule has two steps:
//
//  1. Cells. Each line has a cell (CopyCellOf): its four screen coordinates on a grid of kCopyPixels, and its six
//     camera coordinates on a grid of 2^-16 times the power of two at or below their largest magnitude (with that
//     power). Lines of one cell with the same attributes form a group: each coordinate of two of them differs by
//     less than a cell, so they copy each other. A group is stood for by its least line in CopyBefore (an order of
//     the ten coordinates' values, then of the walk), and holds the faces of all its lines. A line whose screen
//     ends lie beyond kCopyFiled, or whose camera coordinates are not finite numbers, is a group of its own. The
//     groups, their least lines and their faces do not depend on the order in which lines are put together (least
//     and union are), so a chunk that has found many lines may put its own together early (DropCopiesOfChunk) and
//     the walk the rest after; memory stays with the cells, a few per line of a fan.
//  2. Greedy, in a fixed order. The lines that stand for groups are taken in CopyBefore order; one that copies a
//     line kept before it is dropped, and its group's faces go to the least such kept line (CopyIndex::FindOrAdd
//     gives the least entry), else it is kept. Two lines that copy each other carry the same attributes and, being
//     in different groups, differ in a coordinate, so CopyBefore orders them by value alone: which are kept, and
//     where the faces go, is fixed by the set of lines. Kept lines with faces that copy one another the other way
//     round share them (JoinReversedCopies), also in that order.
//
// A dropped line lies within a cell of its group's line, and that within the copy reach of the kept one: within
// 2 kCopyPixels = 1/64 pixel on screen, far below what antialiased marks show. Lines of one cell always copy one
// another, so a walk none of whose lines copies another keeps every line as it was found.
constexpr float kCopyPixels = 1.0f / 128.0f;
constexpr float kCopyReach = 2.0e-5f;
// The screen cells of CopyIndex, in cells per pixel: half a pixel wide, so that a lookup visits one cell but for a
// line with an end within kCopyPixels of a cell's border (one in eight).
constexpr float kCopyCells = 2.0f;
// Screen coordinates beyond this many pixels are not filed: such lines are kept.
constexpr float kCopyFiled = 1.0e6f;
// A chunk of the search puts its own lines of one cell together only once it has found more than this many: then
// a line is joined to its group as soon as it is found, so that faces crossing on one axis keep few. Fewer are
// put together once, across chunks (PairWalk::DropCopies).
constexpr std::size_t kUnfiledLines = 1024;
static_assert(kCopyFiled * kCopyCells < 4194304.0f && kCopyPixels * kCopyCells < 0.5f, "see CopyIndex::Cells");
static_assert(kCopyFiled / kCopyPixels < 2.0e9f && 1.0f / 65536.0f < kCopyReach, "see CopyCellOf");

// A FoundLine::copies of a line dropped as a copy, until the walk's chunks are compacted.
constexpr std::int32_t kDroppedCopy = -2;

// A line's copy cell (see the copy rule above): screen cells, the exponent of the camera grid, camera cells.
struct CopyCell {
  std::int32_t at[11];
  bool operator==(const CopyCell&) const = default;
};

// Float bits in the order of the numbers (-0 before +0; a NaN by its bits, beyond the infinities).
inline std::uint32_t OrderedBits(float v) {
  const auto b = std::bit_cast<std::uint32_t>(v);
  return (b & 0x80000000u) ? ~b : b | 0x80000000u;
}

// The order in which copies are weighed: by the values of s0.x, s0.y, s1.x, s1.y, p0 and p1, coordinate after
// coordinate, then by the walk's order (bucket pair, f, g), which no two lines of a walk share.
bool CopyBefore(const FoundLine& x, const FoundLine& y) {
  const float a[10] = {x.s0.x, x.s0.y, x.s1.x, x.s1.y, x.p0.x, x.p0.y, x.p0.z, x.p1.x, x.p1.y, x.p1.z};
  const float b[10] = {y.s0.x, y.s0.y, y.s1.x, y.s1.y, y.p0.x, y.p0.y, y.p0.z, y.p1.x, y.p1.y, y.p1.z};
  for (int k = 0; k < 10; ++k) {
    const std::uint32_t u = OrderedBits(a[k]), v = OrderedBits(b[k]);
    if (u != v) return u < v;
  }
  if (x.pair != y.pair) return x.pair < y.pair;
  if (x.f != y.f) return x.f < y.f;
  return x.g < y.g;
}

// x's copy cell; false for a line that is a group of its own (see the copy rule). Exact: the products by powers of
// two and their floors are made in double. A screen coordinate within kCopyFiled has cell floor(v / kCopyPixels);
// a camera coordinate of a line whose largest camera magnitude m lies in [2^(e-1), 2^e) has cell floor(v 2^(17-e)),
// a grid of 2^(e-17) <= m 2^-16 < m kCopyReach, and |v| < 2^e gives cells within 2^17.
bool CopyCellOf(const FoundLine& x, CopyCell& cell) {
  const float s[4] = {x.s0.x, x.s0.y, x.s1.x, x.s1.y};
  for (int k = 0; k < 4; ++k) {
    if (!(std::fabs(s[k]) <= kCopyFiled)) return false;
    cell.at[k] = static_cast<std::int32_t>(std::floor(static_cast<double>(s[k]) / double{kCopyPixels}));
  }
  const float p[6] = {x.p0.x, x.p0.y, x.p0.z, x.p1.x, x.p1.y, x.p1.z};
  float magnitude = 0.0f;
  for (int k = 0; k < 6; ++k) {
    if (!std::isfinite(p[k])) return false;
    magnitude = std::max(magnitude, std::fabs(p[k]));
  }
  if (magnitude == 0.0f) return false;
  int e = 0;
  std::frexp(magnitude, &e);
  cell.at[4] = e;
  const double scale = std::ldexp(1.0, 17 - e);
  for (int k = 0; k < 6; ++k) cell.at[5 + k] = static_cast<std::int32_t>(std::floor(static_cast<double>(p[k]) * scale));
  return true;
}

// What of a walk decides whether lines carry the same attributes.
struct CopyRule {
  bool drop = false;             // whether copies are dropped at all
  bool sameObject = false;       // a walk of an object with itself: the owner's instance is the same either way
  bool uvw[2] = {false, false};  // whether A's and B's runs carry map coordinates (made from the owner's face)
  bool masks = false;  // whether the scene has none-mask or hidden-mask targets, which ask the faces' material IDs

  // The visible and hidden brushes, the owner's and the other instance, the material-line index; with map
  // coordinates the owner's face; with mask targets the material IDs of the two faces, which the targets are asked
  // about (in either order for an object with itself, as they are asked about both).
  bool SameAttributes(const FoundLine& x, const FoundLine& y) const {
    if (x.brush[0] != y.brush[0] || x.brush[1] != y.brush[1] || x.mtlLine != y.mtlLine) return false;
    if (!sameObject && x.ownerIsB != y.ownerIsB) return false;
    // Then the owner's object is the same, and whether it stores map coordinates; for an object with itself the
    // owner's face is one of its faces whichever of the pair it is.
    if (uvw[x.ownerIsB ? 1 : 0] && x.face != y.face) return false;
    if (masks) {
      const auto [xa, xb] = MaskIds(x);
      const auto [ya, yb] = MaskIds(y);
      if (xa != ya || xb != yb) return false;
    }
    return true;
  }
  std::pair<std::int32_t, std::int32_t> MaskIds(const FoundLine& x) const {
    if (sameObject && x.mtlB < x.mtlA) return {x.mtlB, x.mtlA};
    return {x.mtlA, x.mtlB};
  }
  // A hash of what SameAttributes compares.
  std::uint64_t AttributeHash(const FoundLine& x) const {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(x.brush[0]) * 0x9E3779B97F4A7C15ull;
    h = (h ^ reinterpret_cast<std::uintptr_t>(x.brush[1])) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ x.mtlLine) * 0x165667B19E3779F9ull;
    if (!sameObject) h = (h ^ (x.ownerIsB ? 1u : 2u)) * 0x9E3779B97F4A7C15ull;
    if (uvw[x.ownerIsB ? 1 : 0]) h = (h ^ static_cast<std::uint32_t>(x.face)) * 0xC2B2AE3D27D4EB4Full;
    if (masks) {
      const auto [a, b] = MaskIds(x);
      h = (h ^ static_cast<std::uint32_t>(a)) * 0x165667B19E3779F9ull;
      h = (h ^ static_cast<std::uint32_t>(b)) * 0x9E3779B97F4A7C15ull;
    }
    return h;
  }
  // Whether x copies y (and y x: the test is symmetric).
  bool Copies(const FoundLine& x, const FoundLine& y) const {
    const float sx[4] = {x.s0.x, x.s0.y, x.s1.x, x.s1.y}, sy[4] = {y.s0.x, y.s0.y, y.s1.x, y.s1.y};
    for (int k = 0; k < 4; ++k)
      if (!(std::fabs(sx[k] - sy[k]) <= kCopyPixels)) return false;
    const float px[6] = {x.p0.x, x.p0.y, x.p0.z, x.p1.x, x.p1.y, x.p1.z};
    const float py[6] = {y.p0.x, y.p0.y, y.p0.z, y.p1.x, y.p1.y, y.p1.z};
    float magnitude = 0.0f;
    for (int k = 0; k < 6; ++k) magnitude = std::max({magnitude, std::fabs(px[k]), std::fabs(py[k])});
    const float reach = magnitude * kCopyReach;
    for (int k = 0; k < 6; ++k)
      if (!(std::fabs(px[k] - py[k]) <= reach)) return false;
    return SameAttributes(x, y);
  }
};

// The lines kept so far, by screen cell of their ends and attributes, to find the one a line copies. Entries are
// numbers of lines held elsewhere; memory is linear in them.
class CopyIndex {
 public:
  void Clear() {
    slots_.clear();
    hashes_.clear();
    filed_ = 0;
  }
  // The least entry that x copies (lineOf(entry) gives an entry's line); else x is added as the next entry (entries
  // count from 0 in the order added) and the answer is -1. A line whose screen ends are too far out to file is added
  // and copies none. Throws std::bad_alloc when memory runs out.
  template <typename LineOf>
  std::int64_t FindOrAdd(const FoundLine& x, const CopyRule& rule, const LineOf& lineOf) {
    const float v[4] = {x.s0.x, x.s0.y, x.s1.x, x.s1.y};
    std::int32_t lo[4], hi[4], home[4];
    for (int k = 0; k < 4; ++k) {
      if (!(std::fabs(v[k]) <= kCopyFiled)) {
        hashes_.push_back(0);  // no slot holds it
        return -1;
      }
      Cells(v[k], lo[k], home[k], hi[k]);
    }
    const std::uint64_t attributes = rule.AttributeHash(x);
    const std::uint64_t own = Hash(home, attributes);
    // The cells within reach of x's ends: mostly x's own alone, else two or four.
    std::int64_t least = -1;
    std::int32_t c[4];
    for (c[0] = lo[0]; c[0] <= hi[0] && !slots_.empty(); ++c[0])
      for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1])
        for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2])
          for (c[3] = lo[3]; c[3] <= hi[3]; ++c[3]) {
            const bool isHome = c[0] == home[0] && c[1] == home[1] && c[2] == home[2] && c[3] == home[3];
            const std::uint64_t h = isHome ? own : Hash(c, attributes);
            const std::size_t mask = slots_.size() - 1;
            for (std::size_t at = h & mask; slots_[at] != 0; at = (at + 1) & mask) {
              const std::uint32_t entry = slots_[at] - 1;
              if (hashes_[entry] == h && (least < 0 || entry < least) && rule.Copies(x, lineOf(entry))) least = entry;
            }
          }
    if (least >= 0) return least;
    const auto entry = static_cast<std::uint32_t>(hashes_.size());
    hashes_.push_back(own);
    if (2 * (filed_ + 1) > slots_.size()) {
      Grow();  // files every entry, this one too
    } else {
      Place(entry, own);
      ++filed_;
    }
    return -1;
  }

 private:
  // For |v| <= kCopyFiled: the cell of v, floor(v kCopyCells), and those of v - kCopyPixels and v + kCopyPixels,
  // exactly (a positive double truncated, and its fraction).
  static void Cells(float v, std::int32_t& lo, std::int32_t& own, std::int32_t& hi) {
    constexpr double kShift = 4194304.0;  // 2^22, beyond kCopyFiled kCopyCells
    constexpr double kReach = double{kCopyPixels} * kCopyCells;
    const double t = static_cast<double>(v) * kCopyCells + kShift;
    const auto whole = static_cast<std::int64_t>(t);
    const double fraction = t - static_cast<double>(whole);
    own = static_cast<std::int32_t>(whole - static_cast<std::int64_t>(kShift));
    lo = own - (fraction < kReach ? 1 : 0);
    hi = own + (fraction + kReach >= 1.0 ? 1 : 0);
  }
  static std::uint64_t Hash(const std::int32_t c[4], std::uint64_t attributes) {
    std::uint64_t h = attributes;
    for (int k = 0; k < 4; ++k) {
      h = (h ^ static_cast<std::uint32_t>(c[k])) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    }
    return h == 0 ? 1 : h;
  }
  void Place(std::uint32_t entry, std::uint64_t h) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = h & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = entry + 1;
  }
  void Grow() {
    slots_.assign(std::bit_ceil(std::max<std::size_t>(64, 4 * (filed_ + 1))), 0);
    filed_ = 0;
    for (std::uint32_t e = 0; e < hashes_.size(); ++e)
      if (hashes_[e] != 0) {
        Place(e, hashes_[e]);
        ++filed_;
      }
  }

  std::vector<std::uint32_t> slots_;   // entry + 1; 0 for none; a power of two, at most half full
  std::vector<std::uint64_t> hashes_;  // per entry: the hash of its own cell and attributes; 0 when not filed
  std::size_t filed_ = 0;
};

// The copy groups (see the copy rule): lines by copy cell and attributes. Each entry holds a cell and a number given
// by the caller, by which lineOf finds the line that stands for the group. Memory is linear in the entries.
class CellIndex {
 public:
  void Clear() {
    slots_.clear();
    entries_.clear();
  }
  // The number of the group of x's cell (x's cell is `cell`) whose line carries x's attributes; else a group is
  // added with number `number` and the answer is -1. Throws std::bad_alloc when memory runs out.
  template <typename LineOf>
  std::int64_t FindOrAdd(const FoundLine& x, const CopyCell& cell, const CopyRule& rule, std::uint32_t number,
                         const LineOf& lineOf) {
    std::uint64_t h = rule.AttributeHash(x);
    for (const std::int32_t c : cell.at) {
      h = (h ^ static_cast<std::uint32_t>(c)) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    }
    if (!slots_.empty()) {
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t at = h & mask; slots_[at] != 0; at = (at + 1) & mask) {
        const Entry& e = entries_[slots_[at] - 1];
        if (e.hash == h && e.cell == cell && rule.SameAttributes(x, lineOf(e.number))) return e.number;
      }
    }
    entries_.push_back({cell, h, number});
    if (2 * entries_.size() > slots_.size()) {
      slots_.assign(std::bit_ceil(std::max<std::size_t>(64, 4 * entries_.size())), 0);
      for (std::size_t k = 0; k < entries_.size(); ++k) Place(k);
    } else {
      Place(entries_.size() - 1);
    }
    return -1;
  }

 private:
  struct Entry {
    CopyCell cell;
    std::uint64_t hash;
    std::uint32_t number;
  };
  void Place(std::size_t entry) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = entries_[entry].hash & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = static_cast<std::uint32_t>(entry + 1);
  }

  std::vector<std::uint32_t> slots_;  // entry + 1; 0 for none; a power of two, at most half full
  std::vector<Entry> entries_;
};

// The faces of the crossings dropped as copies of one that is kept: of A in of[0], of B in of[1] (of an object with
// itself, all in of[0]). Each holds the kept crossing's line within the reach, so none of them can hide it but by
// the rounding of a face through its samples: the kept crossing's hidden-line test exempts them as its own faces,
// as the dropped crossings' tests exempted them. A face is held once after Finish, and at most about twice before:
// memory is linear in the crossings dropped and bounded by the objects' faces.
struct CopyFaces {
  std::vector<std::int32_t> of[2];
  std::size_t tidy[2] = {0, 0};  // of[k]'s size when it was last made ascending without repeats

  void Add(int side, std::int32_t face) {
    std::vector<std::int32_t>& v = of[side];
    if (!v.empty() && v.back() == face) return;  // the pairs of one face come in a row
    v.push_back(face);
    if (v.size() >= 2 * tidy[side] + 64) Tidy(side);
  }
  void AddAll(const CopyFaces& other) {
    for (int side = 0; side < 2; ++side)
      for (const std::int32_t face : other.of[side]) Add(side, face);
  }
  void Finish() {
    Tidy(0);
    Tidy(1);
  }
  MoreOwnFaces Faces() const { return MoreOwnFaces{of[0], of[1]}; }

 private:
  void Tidy(int side) {
    std::vector<std::int32_t>& v = of[side];
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    tidy[side] = v.size();
  }
};

// A face pair that ClusterPair hands on to PairWalk::WalkFacePair: f of A in bucket a, g of B in bucket b.
struct WalkCall {
  std::int32_t f;
  std::uint32_t a;
  std::int32_t g;
  std::uint32_t b;
};

// What one chunk of buckets works with and gives: the crossings first, then their visible and hidden runs.
struct ChunkWork {
  std::vector<FoundLine> found;
  // When the walk drops copies: found[0, indexed) stand for copy groups of the chunk, filed in cells by their place
  // (those that are groups of their own are not filed). A chunk files its lines only once it has found more than
  // kUnfiledLines (see DropCopiesOfChunk).
  CellIndex cells;
  std::size_t indexed = 0;
  std::vector<CopyFaces> copyFaces;  // of the groups of found[0, indexed) with more lines (FoundLine::copies)
  // When set, the face pairs that the chunk's clusters hand on, in the order handed on (see KeptPass), up to
  // callLimit of them: past it the record is given up (unrecorded set) and calls cleared.
  std::vector<WalkCall>* calls = nullptr;
  std::size_t callLimit = 0;
  bool unrecorded = false;
  std::vector<std::uint32_t> partners;
  SegmentCandidates candidates;
  BitArray occluded;
  BitArray kept;
  std::vector<std::uint32_t> order;  // the crossings by their screen segment
  SampleOccluders occluders;
  std::vector<PendingLine> lines;
  bool failed = false;
  std::uint64_t facePairs = 0;  // handed to FacePair, for IntersectionSearchCounts
};

// Out of line, so that the face-pair loop that records stays as small as it was.
[[gnu::noinline]] void Record(ChunkWork& work, const WalkCall& call) {
  if (work.calls->size() < work.callLimit) {
    work.calls->push_back(call);
    return;
  }
  std::vector<WalkCall>().swap(*work.calls);
  work.calls = nullptr;
  work.unrecorded = true;
}

// The intersection brush of one side for faces of line sets la and lb (records ra, rb): the lower line-set index
// among those that have one.
Kvo3DrawBrush* ChooseBrush(const LinesetRecord* ra, const LinesetRecord* rb, int la, int lb, int side) {
  Kvo3DrawBrush* a = ra ? ra->BrushFor(side, kIsect) : nullptr;
  Kvo3DrawBrush* b = rb ? rb->BrushFor(side, kIsect) : nullptr;
  if (a && b) return la < lb ? a : b;
  return a ? a : b;
}

// SpreadBits3D of every 10-bit value, looked up once per coordinate of a face's key.
constexpr auto kSpread = [] {
  std::array<std::uint32_t, 1024> of{};
  for (std::uint32_t v = 0; v < 1024; ++v) of[v] = SpreadBits3D(v);
  return of;
}();

// The faces of one object that can cross anything, in spatial order (that which the line scene keeps for the mesh,
// when it keeps one and its clusters are not loose, else the Morton order of their camera-space box centres, on a
// coarser grid for few faces, see SortByCode; face order among equals), in runs of kClusterFaces with the box of
// each run and a box tree over those boxes. The buckets are runs of faces in the mesh's order: in a mesh without
// spatial order (scanned, converted) each spans the whole object, and a walk that searched bucket pairs would meet
// nearly all of them. The clusters only find the face pairs whose boxes meet; which of them are tested, the order in
// which their lines are appended, and which copies of a line are kept, stay those of the walk over bucket pairs (see
// PairWalk and the copy rule).
//
// Beside the faces, copies of what the search reads of each, by field, so that a cluster pair reads a few runs of
// memory and tests four faces at once: the face boxes, and the corners, normal, touch reach and vertex indices of
// each face, with which most pairs of neighbouring faces are passed over before anything else is read (see
// ClusterPair). Cluster c's faces are at [c kClusterFaces, (c + 1) kClusterFaces); the last cluster is filled up
// with boxes that meet nothing.
struct FaceClusters {
  // What a face pair's first test reads of a face, one run of memory: x, y and z of its corners and, fourth, of its
  // normal (as PairObject::Normal gives it), so that the corners' distances from a plane are found at once.
  struct alignas(16) PairFace {
    float x[4], y[4], z[4];
    float reach;        // TouchReachOf(corners)
    float scale;        // TouchScaleOf(normal)
    std::int32_t v[2];  // the first two corners' vertex indices (the third is in thirdVertex)
  };
  // The box fields, each an array of Padded() floats.
  enum BoxField { kMinX, kMinY, kMinZ, kMaxX, kMaxY, kMaxZ, kBoxFields };
  std::uint32_t count = 0;  // faces
  std::unique_ptr<std::int32_t[]> faces;
  std::unique_ptr<std::uint32_t[]> bucketOf;    // beside faces: the bucket of each
  std::unique_ptr<PairFace[]> pairFaces;        // beside faces
  std::unique_ptr<std::int32_t[]> thirdVertex;  // beside faces
  std::unique_ptr<float[]> boxFields;           // beside faces, padded
  std::vector<Box3> boxes;                      // of the clusters
  // Per bucket: 1 when its camera box holds the box of each of its faces that take part (it is their union, unless
  // a coordinate is not a number). Then boxes that meet a face's box meet its bucket's box too.
  std::vector<std::uint8_t> holdsFaces;
  // A tree over the clusters' boxes, four children a node: level 0 holds the clusters' boxes, each level above the
  // unions of four consecutive boxes of the level below, up to one of at most four boxes. Boxes by field (as
  // boxFields), each level padded to a multiple of four with boxes that meet nothing. Consecutive clusters lie
  // near each other, so the unions stay small.
  std::vector<std::vector<float>> levels;
  // Per cluster: 1 when its faces are copies of one face (SameCorners) whose normal is a unit vector or 0. Two such
  // faces of one object give no line: FacePair finds their normals (the same) parallel.
  std::vector<std::uint8_t> oneFace;
  // Faces through one line (see FindPencils), made when Build is asked for them, else empty. Beside faces: the
  // pencil of each face whose pairs with the other faces of its pencil are not searched, else -1 (a face of no
  // pencil, or one of a pencil's two faces that stand for it). Per cluster: the pencil that every face of the
  // cluster is such a face of, else -1.
  std::vector<std::int32_t> pencilOf;
  std::vector<std::int32_t> clusterPencil;
  std::size_t pencilFaces = 0;  // the faces of pencils, those that stand for them too
  static bool SameCorners(const PairFace& a, const PairFace& b) {
    return std::memcmp(a.x, b.x, 3 * sizeof(float)) == 0 && std::memcmp(a.y, b.y, 3 * sizeof(float)) == 0 &&
           std::memcmp(a.z, b.z, 3 * sizeof(float)) == 0;
  }

  std::uint32_t Count() const { return static_cast<std::uint32_t>(boxes.size()); }
  std::size_t Padded() const { return boxes.size() * kClusterFaces; }
  const float* Of(int field) const { return boxFields.get() + field * Padded(); }
  float* Of(int field) { return boxFields.get() + field * Padded(); }
  // Throws std::bad_alloc when memory runs out. The workers, when given, share the work. order: every face of o's
  // mesh in the spatial order that the line scene keeps for it (LineScene::KeptSpatialFaceOrder), whose faces that
  // take part make the clusters in that order, unless they would be loose (LooseInOrder); when it does not name o's
  // faces (empty), or they would, they are put in order here.
  // pencils: whether to find the faces through one line (FindPencils).
  void Build(const PairObject& o, std::span<const std::uint32_t> order, WorkerPool* workers, bool pencils);
  // Fills pencilOf and clusterPencil; on the calling thread.
  void FindPencils(const PairObject& o);
  // Build's first step, with an order and without: fill faces and bucketOf and give their count.
  std::size_t GatherInOrder(const PairObject& o, std::span<const std::uint32_t> order, WorkerPool* workers);
  std::size_t GatherByCode(const PairObject& o, WorkerPool* workers);
  // Whether clusters in order would be loose: the mean extent (the sum of a box's three sides) of the boxes of runs
  // of kClusterFaces places of order, every kLooseStride-th run, more than kLooseClusters times that of the faces'
  // boxes in them (faces past span, or whose boxes are not numbers, passed over).
  static bool LooseOrder(const PairObject& o, std::span<const std::uint32_t> order, std::size_t span);
  // Bit i is set when the box of face i of cluster c meets box (as BoxesMeet).
  std::uint32_t FacesMeeting(std::uint32_t c, const Box3& box) const;
  // Replaces out with the clusters from `first` on whose boxes meet box (as BoxesMeet), in no particular order.
  void Meeting(const Box3& box, std::uint32_t first, std::vector<std::uint32_t>& out) const;
  Box3 FaceBox(std::uint32_t i) const {
    return Box3(Point3(Of(kMinX)[i], Of(kMinY)[i], Of(kMinZ)[i]), Point3(Of(kMaxX)[i], Of(kMaxY)[i], Of(kMaxZ)[i]));
  }
  // Whether every field that the search of face pairs reads (PairWalk::ProcessClusters) is, bit for bit, other's.
  bool SameAs(const FaceClusters& other) const;
  // Whether faces i and j (of other) share an edge: two vertex indices.
  bool ShareEdge(std::uint32_t i, const FaceClusters& other, std::uint32_t j) const {
    const PairFace &a = pairFaces[i], &b = other.pairFaces[j];
    const std::int32_t va[3] = {a.v[0], a.v[1], thirdVertex[i]}, vb[3] = {b.v[0], b.v[1], other.thirdVertex[j]};
    int shared = 0;
    for (int m = 0; m < 3; ++m)
      for (int k = 0; k < 3; ++k) shared += va[m] == vb[k];
    return shared >= 2;
  }
};

static_assert(kClusterFaces % 4 == 0 && kClusterFaces <= 32, "a cluster is tested in runs of four, by 32-bit masks");

#if defined(__SSE2__)
// A box's six coordinates, each spread over four lanes, for testing many runs of four boxes against it.
struct SpreadBox {
  explicit SpreadBox(const Box3& box)
      : minX(_mm_set1_ps(box.pmin.x)),
        minY(_mm_set1_ps(box.pmin.y)),
        minZ(_mm_set1_ps(box.pmin.z)),
        maxX(_mm_set1_ps(box.pmax.x)),
        maxY(_mm_set1_ps(box.pmax.y)),
        maxZ(_mm_set1_ps(box.pmax.z)) {}
  __m128 minX, minY, minZ, maxX, maxY, maxZ;
};

// Bit i set when box i of the four at `at` of the six field arrays (each `stride` floats apart) meets box.
inline std::uint32_t FourMeeting(const float* fields, std::size_t stride, std::size_t at, const SpreadBox& box) {
  // The comparisons are ordered ones: false with a coordinate that is not a number, as in BoxesMeet.
  __m128 m = _mm_cmple_ps(_mm_loadu_ps(fields + at), box.maxX);
  m = _mm_and_ps(m, _mm_cmple_ps(box.minX, _mm_loadu_ps(fields + 3 * stride + at)));
  m = _mm_and_ps(m, _mm_cmple_ps(_mm_loadu_ps(fields + stride + at), box.maxY));
  m = _mm_and_ps(m, _mm_cmple_ps(box.minY, _mm_loadu_ps(fields + 4 * stride + at)));
  m = _mm_and_ps(m, _mm_cmple_ps(_mm_loadu_ps(fields + 2 * stride + at), box.maxZ));
  m = _mm_and_ps(m, _mm_cmple_ps(box.minZ, _mm_loadu_ps(fields + 5 * stride + at)));
  return static_cast<std::uint32_t>(_mm_movemask_ps(m));
}

inline std::uint32_t FourMeeting(const float* fields, std::size_t stride, std::size_t at, const Box3& box) {
  return FourMeeting(fields, stride, at, SpreadBox(box));
}
#else
// Bit i set when box i of the four at `at` of the six field arrays (each `stride` floats apart) meets box.
inline std::uint32_t FourMeeting(const float* fields, std::size_t stride, std::size_t at, const Box3& box) {
  std::uint32_t mask = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t i = at + k;
    const Box3 b(Point3(fields[i], fields[stride + i], fields[2 * stride + i]),
                 Point3(fields[3 * stride + i], fields[4 * stride + i], fields[5 * stride + i]));
    if (BoxesMeet(b, box)) mask |= 1u << k;
  }
  return mask;
}
#endif

std::uint32_t FaceClusters::FacesMeeting(std::uint32_t c, const Box3& box) const {
  const std::size_t at = std::size_t{c} * kClusterFaces;
  std::uint32_t mask = 0;
#if defined(__SSE2__)
  const SpreadBox spread(box);
#else
  const Box3& spread = box;
#endif
  for (std::uint32_t i = 0; i < kClusterFaces; i += 4)
    mask |= FourMeeting(boxFields.get(), Padded(), at + i, spread) << i;
  return mask;
}

bool FaceClusters::SameAs(const FaceClusters& other) const {
  auto same = [](const auto* x, const auto* y, std::size_t n) {
    return n == 0 || std::memcmp(x, y, n * sizeof(*x)) == 0;
  };
  if (count != other.count || boxes.size() != other.boxes.size() || levels.size() != other.levels.size()) return false;
  for (std::size_t l = 0; l < levels.size(); ++l)
    if (levels[l].size() != other.levels[l].size() || !same(levels[l].data(), other.levels[l].data(), levels[l].size()))
      return false;
  return same(boxes.data(), other.boxes.data(), boxes.size()) &&
         same(oneFace.data(), other.oneFace.data(), oneFace.size()) && pencilOf == other.pencilOf &&
         clusterPencil == other.clusterPencil && same(faces.get(), other.faces.get(), count) &&
         same(bucketOf.get(), other.bucketOf.get(), count) && same(thirdVertex.get(), other.thirdVertex.get(), count) &&
         same(pairFaces.get(), other.pairFaces.get(), count) &&
         same(boxFields.get(), other.boxFields.get(), kBoxFields * Padded());
}

void FaceClusters::Meeting(const Box3& box, std::uint32_t first, std::vector<std::uint32_t>& out) const {
  out.clear();
  if (levels.empty()) return;
  // Runs of four boxes still to test: (level, index of the run). Left unset, as std::pair would not be: the query
  // runs once per cluster.
  struct Run {
    std::uint32_t level, index;
  };
  Run stack[64 * 4];
  int depth = 0;
  stack[depth++] = {static_cast<std::uint32_t>(levels.size() - 1), 0};
  // Each level's boxes and their stride, read once per query: the tree has fewer than 32 levels (4^31 clusters of
  // kClusterFaces faces are more than 2^32 faces).
  struct Level {
    const float* fields;
    std::size_t stride;
  };
  Level ofLevel[32];
  const std::size_t levelCount = std::min<std::size_t>(levels.size(), 32);
  for (std::size_t l = 0; l < levelCount; ++l) ofLevel[l] = {levels[l].data(), levels[l].size() / 6};
#if defined(__SSE2__)
  const SpreadBox spread(box);
#else
  const Box3& spread = box;
#endif
  while (depth > 0) {
    const auto [level, run] = stack[--depth];
    const float* fields = ofLevel[level].fields;
    const std::size_t stride = ofLevel[level].stride;
    // The clusters under a node of this level: [node span, (node + 1) span).
    const std::uint64_t span = std::uint64_t{1} << (2 * level);
    const std::size_t at = 4 * std::size_t{run};
    const std::uint32_t meeting = FourMeeting(fields, stride, at, spread);
    for (std::uint32_t bits = meeting; bits != 0; bits &= bits - 1) {
      const std::uint32_t node = 4 * run + static_cast<std::uint32_t>(std::countr_zero(bits));
      if ((node + 1) * span <= first) continue;
      if (level == 0)
        out.push_back(node);
      else
        stack[depth++] = {level - 1, node};
    }
  }
}

// Runs body over [0, count) in ranges of grain, on the workers when there are several.
void ForRanges(WorkerPool* workers, std::size_t count, std::size_t grain,
               const std::function<void(std::size_t, std::size_t)>& body) {
  if (workers && workers->Threads() > 1)
    workers->ForRange(count, grain, body);
  else
    body(0, count);
}

// Keys sorted at a time by one worker: each pass of the sort counts and then places blocks of this many keys.
constexpr std::size_t kSortBlock = 8192;

// Up to this many blocks of keys are sorted on the calling thread: for so few, handing the passes to the workers
// costs more wall time than it saves.
constexpr std::size_t kSortBlocksHere = 8;

// Up to this many keys (those that the calling thread sorts alone, whatever the number of workers) are sorted by
// the upper twenty bits of their code only: a grid of 2^20 cells (64 x 128 x 128) orders so few faces finely enough
// for clusters of kClusterFaces, and the sort makes one pass fewer.
constexpr std::size_t kCoarseKeys = kSortBlock * kSortBlocksHere;

// Sorts keys[0, count) by their bits [32, 62), or [42, 62) for up to kCoarseKeys keys, stably (least significant
// digit first, ten bits a pass); scratch holds count keys. A stable sort has one result, so it does not depend on how
// the workers share the blocks, nor on whether they share them at all.
void SortByCode(std::uint64_t*& keys, std::uint64_t*& scratch, std::size_t count, WorkerPool* workers) {
  constexpr std::uint32_t kDigits = 1024;
  const std::size_t blocks = (count + kSortBlock - 1) / kSortBlock;
  if (!workers || workers->Threads() <= 1 || blocks <= kSortBlocksHere) {
    // On this thread alone: every pass's counts in one read of the keys.
    std::vector<std::uint32_t> starts(3 * kDigits);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t key = keys[i];
      ++starts[(key >> 32) & 0x3FFu];
      ++starts[kDigits + ((key >> 42) & 0x3FFu)];
      ++starts[2 * kDigits + ((key >> 52) & 0x3FFu)];
    }
    for (int pass = count <= kCoarseKeys ? 1 : 0; pass < 3; ++pass) {
      std::uint32_t* next = &starts[static_cast<std::size_t>(pass) * kDigits];
      std::uint32_t at = 0;
      for (std::uint32_t d = 0; d < kDigits; ++d) {
        const std::uint32_t n = next[d];
        next[d] = at;
        at += n;
      }
      const int shift = 32 + 10 * pass;
      for (std::size_t i = 0; i < count; ++i) scratch[next[(keys[i] >> shift) & 0x3FFu]++] = keys[i];
      std::swap(keys, scratch);
    }
    return;
  }
  std::vector<std::uint32_t> starts(blocks * kDigits);
  for (int shift = 32; shift < 62; shift += 10) {
    const std::uint64_t* from = keys;
    std::uint64_t* to = scratch;
    ForRanges(workers, blocks, 1, [&](std::size_t begin, std::size_t end) {
      for (std::size_t b = begin; b < end; ++b) {
        std::uint32_t* n = &starts[b * kDigits];
        std::fill(n, n + kDigits, 0u);
        for (std::size_t i = b * kSortBlock; i < std::min(count, (b + 1) * kSortBlock); ++i)
          ++n[(from[i] >> shift) & 0x3FFu];
      }
    });
    // Each digit's keys, block by block: where each block puts its keys of each digit.
    std::uint32_t at = 0;
    for (std::uint32_t d = 0; d < kDigits; ++d) {
      for (std::size_t b = 0; b < blocks; ++b) {
        const std::uint32_t n = starts[b * kDigits + d];
        starts[b * kDigits + d] = at;
        at += n;
      }
    }
    ForRanges(workers, blocks, 1, [&](std::size_t begin, std::size_t end) {
      for (std::size_t b = begin; b < end; ++b) {
        std::uint32_t* next = &starts[b * kDigits];
        for (std::size_t i = b * kSortBlock; i < std::min(count, (b + 1) * kSortBlock); ++i)
          to[next[(from[i] >> shift) & 0x3FFu]++] = from[i];
      }
    });
    std::swap(keys, scratch);
  }
}

#if defined(__SSE2__)
// x, y and z of a box's lower and upper corner in the first three lanes (the fourth is left over), read within the
// box.
inline __m128 LowerCorner(const Box3& box) {
  return _mm_loadu_ps(&box.pmin.x);
}
inline __m128 UpperCorner(const Box3& box) {
  const __m128 v = _mm_loadu_ps(&box.pmin.z);
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 2, 1));
}
#endif

// Buckets looked at by one worker at a time when the faces taking part are gathered.
constexpr std::size_t kGatherBuckets = 256;

// The faces of bucket b that the walk can pair, for both gathers of FaceClusters: without FF_NO_ISECT, with a box that
// is a number (a box with a NaN meets nothing). Calls take(f, lower, upper) with the corners of the face's box (as
// LowerCorner and UpperCorner give them; take(f, box) without SSE2) for each, in face order, and clears holdsFaces[b]
// unless the bucket's camera box holds the box of each. The bucket itself takes part.
template <typename Take>
[[gnu::always_inline]] inline void TakeFacesOfBucket(const PairObject& o, std::size_t b,
                                                     std::vector<std::uint8_t>& holdsFaces, Take&& take) {
  const FaceBucket& bucket = (*o.buckets)[b];
  const Box3& bb = bucket.camBox;
  // Read once: the stores of take could otherwise be taken to change them.
  const std::uint8_t* const flags = o.flags;
  const Box3* const faceBoxes = o.faceBoxes;
  const int bucketEnd = bucket.firstFace + bucket.faceCount;
#if defined(__SSE2__)
  const __m128 bbLo = LowerCorner(bb), bbHi = UpperCorner(bb);
  int held = 7;
  for (int f = bucket.firstFace; f < bucketEnd; ++f) {
    if (flags[f] & FF_NO_ISECT) continue;
    const __m128 boxLo = LowerCorner(faceBoxes[f]), boxHi = UpperCorner(faceBoxes[f]);
    if (_mm_movemask_ps(_mm_cmpunord_ps(boxLo, boxHi)) & 7) continue;
    held &= _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(bbLo, boxLo), _mm_cmple_ps(boxHi, bbHi)));
    take(f, boxLo, boxHi);
  }
  if ((held & 7) != 7) holdsFaces[b] = 0;
#else
  for (int f = bucket.firstFace; f < bucketEnd; ++f) {
    const Box3& box = faceBoxes[f];
    if ((flags[f] & FF_NO_ISECT) || std::isnan(box.pmin.x) || std::isnan(box.pmin.y) || std::isnan(box.pmin.z) ||
        std::isnan(box.pmax.x) || std::isnan(box.pmax.y) || std::isnan(box.pmax.z))
      continue;
    if (!(bb.pmin.x <= box.pmin.x && bb.pmin.y <= box.pmin.y && bb.pmin.z <= box.pmin.z &&
          box.pmax.x <= bb.pmax.x && box.pmax.y <= bb.pmax.y && box.pmax.z <= bb.pmax.z))
      holdsFaces[b] = 0;
    take(f, box);
  }
#endif
}

// The kept order makes the clusters while runs of kClusterFaces of its places make boxes that are on average at most
// this many times as wide as their faces' boxes (see FaceClusters::LooseOrder); past that the faces are sorted by
// their camera-space boxes. The kept order is made on a coarse grid, its faces in mesh order within a cell: a smooth
// mesh in random face order gives about 5.0 to 5.3 (the lumpy sphere, the bunny), whose clusters are then as tight as
// the sorted ones and save their sort; tubes thin against the mesh (the knots in random face order) 5.8 to 6.7,
// whose clusters would cost the search more (about 8%) than the sort costs.
constexpr double kLooseClusters = 5.5;
constexpr std::size_t kLooseStride = 16;
// How many faces ahead, in spatial order, the copy of the faces' data asks for what it will read (see Build).
constexpr std::size_t kGatherAhead = 16;

// The faces that the walk can pair in the Morton order of their box centres in camera space, for an object whose mesh
// has no kept order (see Build).
std::size_t FaceClusters::GatherByCode(const PairObject& o, WorkerPool* workers) {
  const std::vector<FaceBucket>& buckets = *o.buckets;
  // The faces the walk can pair, in face order with their buckets: without FF_NO_ISECT, in a bucket with a camera
  // box, with a box that is a number (a box with a NaN meets nothing). Gathered in two passes over runs of buckets:
  // the first finds them, with their buckets and box centres, and bounds the centres; the second, once each run
  // knows where its faces go, gives them their keys: the Morton code of their centre above where the first pass put
  // them. Runs of buckets hold disjoint runs of face numbers, so the first pass puts a run's faces from the number
  // of its first face on, in face order, wherever the other runs are.
  auto bucketTakes = [](const FaceBucket& bucket) {
    return !(bucket.andFlags & FF_NO_ISECT) && !bucket.camBox.IsEmpty();
  };
  struct Run {
    std::size_t first = 0;  // the place of its first face
    std::size_t faces = 0;
    Point3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  };
  const std::size_t runs = (buckets.size() + kGatherBuckets - 1) / kGatherBuckets;
  std::vector<Run> run(runs);
  const std::size_t span =
      static_cast<std::size_t>(buckets.back().firstFace) + static_cast<std::size_t>(buckets.back().faceCount);
  const auto taking = std::make_unique_for_overwrite<std::uint32_t[]>(span);
  const auto bucketOfTaking = std::make_unique_for_overwrite<std::uint32_t[]>(span);
  // x, y and z of each centre, and a fourth float that is not read.
  const auto centres = std::make_unique_for_overwrite<float[]>(4 * span);
  auto runStart = [&](std::size_t r) { return static_cast<std::size_t>(buckets[r * kGatherBuckets].firstFace); };
  ForRanges(workers, runs, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      Run& here = run[r];
      std::size_t at = runStart(r);
#if defined(__SSE2__)
      __m128 lo = _mm_set1_ps(INFINITY), hi = _mm_set1_ps(-INFINITY);
#endif
      for (std::size_t b = r * kGatherBuckets; b < std::min(buckets.size(), (r + 1) * kGatherBuckets); ++b) {
        if (!bucketTakes(buckets[b])) continue;
#if defined(__SSE2__)
        TakeFacesOfBucket(o, b, holdsFaces, [&](int f, __m128 boxLo, __m128 boxHi) {
          // The same sums and products as the scalar code below, lane by lane.
          const __m128 c = _mm_mul_ps(_mm_add_ps(boxLo, boxHi), _mm_set1_ps(0.5f));
          taking[at] = static_cast<std::uint32_t>(f);
          bucketOfTaking[at] = static_cast<std::uint32_t>(b);
          _mm_storeu_ps(&centres[4 * at], c);
          ++at;
          // std::min(lo, c) is c < lo ? c : lo, and _mm_min_ps(c, lo) the same; a centre that is not finite is
          // passed over.
          const __m128 finite = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), c), _mm_set1_ps(INFINITY));
          lo = _mm_or_ps(_mm_and_ps(finite, _mm_min_ps(c, lo)), _mm_andnot_ps(finite, lo));
          hi = _mm_or_ps(_mm_and_ps(finite, _mm_max_ps(c, hi)), _mm_andnot_ps(finite, hi));
        });
#else
        TakeFacesOfBucket(o, b, holdsFaces, [&](int f, const Box3& box) {
          const Point3 c = box.Center();
          taking[at] = static_cast<std::uint32_t>(f);
          bucketOfTaking[at] = static_cast<std::uint32_t>(b);
          for (int k = 0; k < 3; ++k) centres[4 * at + k] = c[k];
          ++at;
          for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(c[k])) continue;
            here.lo[k] = std::min(here.lo[k], c[k]);
            here.hi[k] = std::max(here.hi[k], c[k]);
          }
        });
#endif
      }
#if defined(__SSE2__)
      alignas(16) float bounds[2][4];
      _mm_store_ps(bounds[0], lo);
      _mm_store_ps(bounds[1], hi);
      here.lo = Point3(bounds[0][0], bounds[0][1], bounds[0][2]);
      here.hi = Point3(bounds[1][0], bounds[1][1], bounds[1][2]);
#endif
      here.faces = at - runStart(r);
    }
  });
  // Minima and maxima of numbers do not depend on the order in which they are taken.
  Point3 lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
  std::size_t total = 0;
  for (Run& r : run) {
    r.first = total;
    total += r.faces;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], r.lo[k]);
      hi[k] = std::max(hi[k], r.hi[k]);
    }
  }
  if (total == 0) return 0;
  float scale[3];
  for (int k = 0; k < 3; ++k) scale[k] = hi[k] > lo[k] ? 1023.0f / (hi[k] - lo[k]) : 0.0f;
  const auto keyStore = std::make_unique_for_overwrite<std::uint64_t[]>(total);
  const auto scratchStore = std::make_unique_for_overwrite<std::uint64_t[]>(total);
  std::uint64_t* keys = keyStore.get();
  std::uint64_t* scratch = scratchStore.get();
#if defined(__SSE2__)
  const __m128 loV = _mm_setr_ps(lo.x, lo.y, lo.z, 0.0f), scaleV = _mm_setr_ps(scale[0], scale[1], scale[2], 0.0f);
#endif
  ForRanges(workers, runs, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      const std::size_t from = runStart(r);
      for (std::size_t j = 0; j < run[r].faces; ++j) {
        const float* c = &centres[4 * (from + j)];
        // Clamped to [0, 1023], a centre that is not a number (half infinite boxes) to 0.
#if defined(__SSE2__)
        // v > 0 ? v : 0 and v < 1023 ? v : 1023, as _mm_max_ps and _mm_min_ps take them.
        __m128 v = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(c), loV), scaleV);
        v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1023.0f));
        alignas(16) std::int32_t q[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(q), _mm_cvttps_epi32(v));
#else
        std::uint32_t q[3];
        for (int k = 0; k < 3; ++k) {
          float v = (c[k] - lo[k]) * scale[k];
          v = v > 0.0f ? v : 0.0f;
          q[k] = static_cast<std::uint32_t>(v < 1023.0f ? v : 1023.0f);
        }
#endif
        keys[run[r].first + j] =
            (from + j) | static_cast<std::uint64_t>(kSpread[q[0]] | (kSpread[q[1]] << 1) | (kSpread[q[2]] << 2)) << 32;
      }
    }
  });
  // Faces with one code stay in face order.
  SortByCode(keys, scratch, total, workers);

  faces = std::make_unique_for_overwrite<std::int32_t[]>(total);
  bucketOf = std::make_unique_for_overwrite<std::uint32_t[]>(total);
  for (std::size_t i = 0; i < total; ++i) {
    const std::size_t at = keys[i] & 0xFFFFFFFFu;
    faces[i] = static_cast<std::int32_t>(taking[at]);
    bucketOf[i] = bucketOfTaking[at];
  }
  return total;
}

// The faces that the walk can pair in the order kept for the mesh (see Build): first each face's bucket, or none,
// over runs of buckets; then the faces of order that have one, in that order.
std::size_t FaceClusters::GatherInOrder(const PairObject& o, std::span<const std::uint32_t> order,
                                        WorkerPool* workers) {
  const std::vector<FaceBucket>& buckets = *o.buckets;
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  const std::size_t span =
      static_cast<std::size_t>(buckets.back().firstFace) + static_cast<std::size_t>(buckets.back().faceCount);
  const auto bucketOfFace = std::make_unique_for_overwrite<std::uint32_t[]>(span);
  const std::size_t runs = (buckets.size() + kGatherBuckets - 1) / kGatherBuckets;
  auto runStart = [&](std::size_t r) {
    return r == 0 ? std::size_t{0} : static_cast<std::size_t>(buckets[r * kGatherBuckets].firstFace);
  };
  ForRanges(workers, runs, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      // Runs of buckets hold disjoint runs of face numbers: this run's, and those between them, are its own.
      std::fill(bucketOfFace.get() + runStart(r), bucketOfFace.get() + (r + 1 < runs ? runStart(r + 1) : span), kNone);
      for (std::size_t b = r * kGatherBuckets; b < std::min(buckets.size(), (r + 1) * kGatherBuckets); ++b) {
        const FaceBucket& bucket = buckets[b];
        if ((bucket.andFlags & FF_NO_ISECT) || bucket.camBox.IsEmpty()) continue;
#if defined(__SSE2__)
        TakeFacesOfBucket(o, b, holdsFaces, [&](int f, __m128, __m128) {
#else
        TakeFacesOfBucket(o, b, holdsFaces, [&](int f, const Box3&) {
#endif
          bucketOfFace[static_cast<std::size_t>(f)] = static_cast<std::uint32_t>(b);
        });
      }
    }
  });
  // The faces of order past the buckets' faces take no part.
  auto bucketOfPlace = [&](std::size_t i) {
    const std::uint32_t f = order[i];
    return f < span ? bucketOfFace[f] : kNone;
  };
  // Puts the faces of the buckets among places [lo, hi) of order from index at on; gives the index after them.
  auto put = [&](std::size_t lo, std::size_t hi, std::size_t at) {
    for (std::size_t i = lo; i < hi; ++i) {
      const std::uint32_t b = bucketOfPlace(i);
      if (b == kNone) continue;
      faces[at] = static_cast<std::int32_t>(order[i]);
      bucketOf[at] = b;
      ++at;
    }
    return at;
  };
  if (!workers || workers->Threads() <= 1) {
    // On this thread alone: in one pass, into room for every face of the buckets.
    faces = std::make_unique_for_overwrite<std::int32_t[]>(span);
    bucketOf = std::make_unique_for_overwrite<std::uint32_t[]>(span);
    return put(0, order.size(), 0);
  }
  // Shared: each block of order counts its faces, and then puts them after those of the blocks before it.
  const std::size_t blocks = (order.size() + kSortBlock - 1) / kSortBlock;
  std::vector<std::size_t> first(blocks + 1, 0);
  ForRanges(workers, blocks, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      std::size_t n = 0;
      for (std::size_t i = k * kSortBlock; i < std::min(order.size(), (k + 1) * kSortBlock); ++i)
        n += bucketOfPlace(i) != kNone;
      first[k + 1] = n;
    }
  });
  for (std::size_t k = 0; k < blocks; ++k) first[k + 1] += first[k];
  const std::size_t total = first[blocks];
  faces = std::make_unique_for_overwrite<std::int32_t[]>(total);
  bucketOf = std::make_unique_for_overwrite<std::uint32_t[]>(total);
  ForRanges(workers, blocks, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k)
      put(k * kSortBlock, std::min(order.size(), (k + 1) * kSortBlock), first[k]);
  });
  return total;
}

bool FaceClusters::LooseOrder(const PairObject& o, std::span<const std::uint32_t> order, std::size_t span) {
  auto extent = [](const Box3& box) {
    return double{box.pmax.x - box.pmin.x} + double{box.pmax.y - box.pmin.y} + double{box.pmax.z - box.pmin.z};
  };
  double ofFaces = 0.0, ofRuns = 0.0;
  std::size_t sampledFaces = 0, sampledRuns = 0;
  for (std::size_t first = 0; first + kClusterFaces <= order.size(); first += kLooseStride * kClusterFaces) {
    Box3 box;
    std::size_t held = 0;
    for (std::size_t i = first; i < first + kClusterFaces; ++i) {
      if (order[i] >= span) continue;
      const Box3& b = o.faceBoxes[order[i]];
      // Boxes that are not numbers (faces that take no part) are passed over.
      const double e = extent(b);
      if (!(e >= 0.0 && e < INFINITY)) continue;
      ofFaces += e;
      box = held++ == 0 ? b
                        : Box3(Point3(std::min(box.pmin.x, b.pmin.x), std::min(box.pmin.y, b.pmin.y),
                                      std::min(box.pmin.z, b.pmin.z)),
                               Point3(std::max(box.pmax.x, b.pmax.x), std::max(box.pmax.y, b.pmax.y),
                                      std::max(box.pmax.z, b.pmax.z)));
    }
    if (held == 0) continue;
    ofRuns += extent(box);
    sampledFaces += held;
    ++sampledRuns;
  }
  return sampledRuns > 0 &&
         ofRuns * static_cast<double>(sampledFaces) > kLooseClusters * ofFaces * static_cast<double>(sampledRuns);
}

void FaceClusters::Build(const PairObject& o, std::span<const std::uint32_t> order, WorkerPool* workers,
                         bool pencils) {
  const std::vector<FaceBucket>& buckets = *o.buckets;
  count = 0;
  pencilOf.clear();
  clusterPencil.clear();
  pencilFaces = 0;
  faces.reset();
  bucketOf.reset();
  pairFaces.reset();
  thirdVertex.reset();
  boxFields.reset();
  boxes.clear();
  levels.clear();
  holdsFaces.assign(buckets.size(), 1);
  const std::size_t span =
      static_cast<std::size_t>(buckets.back().firstFace) + static_cast<std::size_t>(buckets.back().faceCount);
  // The faces the walk can pair, each with its bucket, in spatial order: faces[0, total) and bucketOf[0, total).
  // Both gathers find the same faces and holdsFaces, in their own order.
  const std::size_t total =
      order.size() >= span && !LooseOrder(o, order, span) ? GatherInOrder(o, order, workers) : GatherByCode(o, workers);
  if (total == 0) return;
  const std::size_t clusters = (total + kClusterFaces - 1) / kClusterFaces;
  count = static_cast<std::uint32_t>(total);
  boxes.resize(clusters);
  oneFace.assign(clusters, 0);
  const std::size_t padded = Padded();
  boxFields = std::make_unique_for_overwrite<float[]>(kBoxFields * padded);
  pairFaces = std::make_unique_for_overwrite<PairFace[]>(total);
  thirdVertex = std::make_unique_for_overwrite<std::int32_t[]>(total);
  // Whole clusters per range, so that each range also makes its clusters' boxes.
  ForRanges(workers, clusters, 4096 / kClusterFaces, [&](std::size_t begin, std::size_t end) {
    const std::size_t stop = std::min(total, end * kClusterFaces);
    float* const lower[3] = {Of(kMinX), Of(kMinY), Of(kMinZ)};
    float* const upper[3] = {Of(kMaxX), Of(kMaxY), Of(kMaxZ)};
    // Made with and without the copy of the corners, so that a mesh without one pays no test for it.
    auto gather = [&](auto withCopy) {
      const FaceCorners* const copy = o.corners;
      for (std::size_t i = begin * kClusterFaces; i < stop; ++i) {
        // In a mesh without spatial order each face read here is far from the one before: its reads are asked for
        // ahead, in two steps, each of which reads what the one before asked for (the face's record, box and normal,
        // then its corners; with a copy of the corners, that at the first step).
        if (i + kGatherAhead < stop) {
          const auto later = static_cast<std::size_t>(faces[i + kGatherAhead]);
          __builtin_prefetch(&o.faces[later]);
          __builtin_prefetch(&o.faceBoxes[later]);
          __builtin_prefetch(reinterpret_cast<const char*>(&o.faceBoxes[later] + 1) - 1);
          __builtin_prefetch(&o.normals[later]);
          if constexpr (withCopy()) {
            __builtin_prefetch(&copy[later]);
            __builtin_prefetch(reinterpret_cast<const char*>(&copy[later] + 1) - 1);
          }
        }
        if constexpr (!withCopy()) {
          if (i + kGatherAhead / 2 < stop) {
            const Face& later = o.faces[faces[i + kGatherAhead / 2]];
            for (int k = 0; k < 3; ++k) __builtin_prefetch(&o.verts[later.v[k]]);
          }
        }
        const int f = faces[i];
        const Box3& box = o.faceBoxes[f];
        for (int k = 0; k < 3; ++k) {
          lower[k][i] = box.pmin[k];
          upper[k][i] = box.pmax[k];
        }
        PairFace& face = pairFaces[i];
        Point3 corners[3];
        for (int k = 0; k < 3; ++k) corners[k] = withCopy() ? copy[f].cam[k] : o.verts[o.faces[f].v[k]];
        const Point3 normal = o.Normal(f);
        for (int k = 0; k < 3; ++k) {
          face.x[k] = corners[k].x;
          face.y[k] = corners[k].y;
          face.z[k] = corners[k].z;
        }
        face.x[3] = normal.x;
        face.y[3] = normal.y;
        face.z[3] = normal.z;
#if defined(__SSE2__)
        {
          // TouchReachOf(corners): _mm_max_ps(m, reach) is m > reach ? m : reach, so a magnitude that is not a number
          // is passed over as there; the normal's lane counts as 0.
          const __m128 magnitude = _mm_castsi128_ps(_mm_setr_epi32(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0));
          __m128 reach = _mm_max_ps(_mm_and_ps(_mm_load_ps(face.x), magnitude), _mm_setzero_ps());
          reach = _mm_max_ps(_mm_and_ps(_mm_load_ps(face.y), magnitude), reach);
          reach = _mm_max_ps(_mm_and_ps(_mm_load_ps(face.z), magnitude), reach);
          reach = _mm_max_ps(reach, _mm_shuffle_ps(reach, reach, _MM_SHUFFLE(1, 0, 3, 2)));
          reach = _mm_max_ps(reach, _mm_shuffle_ps(reach, reach, _MM_SHUFFLE(2, 3, 0, 1)));
          face.reach = _mm_cvtss_f32(reach);
        }
#else
      face.reach = TouchReachOf(corners);
#endif
        face.scale = TouchScaleOf(normal);
        face.v[0] = o.faces[f].v[0];
        face.v[1] = o.faces[f].v[1];
        thirdVertex[i] = o.faces[f].v[2];
      }
    };
    if (o.corners)
      gather(std::true_type());
    else
      gather(std::false_type());
    // The filling of the last cluster: boxes that meet nothing, so that nothing else of them is read.
    for (std::size_t i = stop; i < end * kClusterFaces; ++i)
      for (int field = 0; field < kBoxFields; ++field) Of(field)[i] = NAN;
    for (std::size_t c = begin; c < end; ++c) {
      const std::size_t first = c * kClusterFaces, last = std::min(total, first + kClusterFaces);
      Box3 box = FaceBox(static_cast<std::uint32_t>(first));
      std::size_t next = first + 1;
#if defined(__SSE2__)
      // A whole cluster four faces at a time, by field. No face box has a coordinate that is not a number, and the
      // order in which minima and maxima of numbers are taken changes at most the sign of a zero, which no
      // comparison of boxes tells apart.
      if (last - first == kClusterFaces) {
        float bound[kBoxFields];
        for (int field = 0; field < kBoxFields; ++field) {
          const float* from = Of(field) + first;
          __m128 v = _mm_loadu_ps(from);
          for (std::uint32_t i = 4; i < kClusterFaces; i += 4)
            v = field < kMaxX ? _mm_min_ps(v, _mm_loadu_ps(from + i)) : _mm_max_ps(v, _mm_loadu_ps(from + i));
          const __m128 h = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2));
          v = field < kMaxX ? _mm_min_ps(v, h) : _mm_max_ps(v, h);
          const __m128 q = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
          bound[field] = _mm_cvtss_f32(field < kMaxX ? _mm_min_ps(v, q) : _mm_max_ps(v, q));
        }
        box = Box3(Point3(bound[kMinX], bound[kMinY], bound[kMinZ]), Point3(bound[kMaxX], bound[kMaxY], bound[kMaxZ]));
        next = last;
      }
#endif
      for (std::size_t i = next; i < last; ++i) {
        const Box3 b = FaceBox(static_cast<std::uint32_t>(i));
        box.pmin =
            Point3(std::min(box.pmin.x, b.pmin.x), std::min(box.pmin.y, b.pmin.y), std::min(box.pmin.z, b.pmin.z));
        box.pmax =
            Point3(std::max(box.pmax.x, b.pmax.x), std::max(box.pmax.y, b.pmax.y), std::max(box.pmax.z, b.pmax.z));
      }
      boxes[c] = box;
      // A unit normal, or none (0): its length squared against itself is never beyond the parallel limit.
      const PairFace& lead = pairFaces[first];
      const float length = lead.x[3] * lead.x[3] + lead.y[3] * lead.y[3] + lead.z[3] * lead.z[3];
      bool one = length == 0.0f || (length >= 0.5f && length <= 2.0f);
      for (std::size_t i = first + 1; i < last && one; ++i) one = SameCorners(pairFaces[first], pairFaces[i]);
      oneFace[c] = one ? 1 : 0;
    }
  });
  // The tree, bottom up; a run of four boxes of a level is its parent's box in the level above.
  for (std::size_t n = clusters, below = 0;; below = n, n = (n + 3) / 4) {
    const std::size_t stride = (n + 3) / 4 * 4;
    std::vector<float> fields(6 * stride, NAN);
    for (std::size_t j = 0; j < n; ++j) {
      Box3 box = levels.empty() ? boxes[j] : Box3();
      if (!levels.empty()) {
        const std::vector<float>& from = levels.back();
        const std::size_t fromStride = from.size() / 6;
        for (std::size_t i = 4 * j; i < std::min(4 * j + 4, below); ++i) {
          const Box3 b(Point3(from[i], from[fromStride + i], from[2 * fromStride + i]),
                       Point3(from[3 * fromStride + i], from[4 * fromStride + i], from[5 * fromStride + i]));
          if (i == 4 * j) {
            box = b;
            continue;
          }
          box.pmin =
              Point3(std::min(box.pmin.x, b.pmin.x), std::min(box.pmin.y, b.pmin.y), std::min(box.pmin.z, b.pmin.z));
          box.pmax =
              Point3(std::max(box.pmax.x, b.pmax.x), std::max(box.pmax.y, b.pmax.y), std::max(box.pmax.z, b.pmax.z));
        }
      }
      for (int k = 0; k < 3; ++k) {
        fields[k * stride + j] = box.pmin[k];
        fields[(3 + k) * stride + j] = box.pmax[k];
      }
    }
    levels.push_back(std::move(fields));
    if (n <= 4) break;
  }
  if (pencils) FindPencils(o);
}

// The walk over the bucket pairs of objects A and B (the same object for its own crossings). The face pairs that
// it tests are found through the objects' clusters, and every test the walk makes on the way to a face pair is
// made on that pair: its buckets' boxes, the faces' boxes against the other bucket's, and the order of faces.
class PairWalk {
 public:
  PairWalk(LineScene& scene, const LineExtractionPass& pass, const SightRaySetup& rays, const PairObject& a,
           const PairObject& b, const FaceClusters& clustersOfA, const FaceClusters& clustersOfB,
           const std::vector<std::uint8_t>& aMeetsB, const CopyRule& rule)
      : scene_(scene),
        pass_(pass),
        rays_(rays),
        A_(a),
        B_(b),
        clustersA_(clustersOfA),
        clustersB_(clustersOfB),
        aMeetsB_(aMeetsB),
        rule_(rule),
        same_(a.obj == b.obj),
        pencils_(same_ && !clustersOfA.pencilOf.empty()),
        bucketsA_(static_cast<std::uint64_t>(a.buckets->size())),
        bucketsB_(static_cast<std::uint64_t>(b.buckets->size())) {}

  // Where bucket pair (a, b) comes in the walk; StartOf(a) is where bucket a's pairs begin (for a past the last
  // bucket, the number of pairs).
  std::uint64_t StartOf(std::uint64_t a) const { return same_ ? a * bucketsB_ - a * (a - 1) / 2 : a * bucketsB_; }
  std::uint64_t Ordinal(std::uint64_t a, std::uint64_t b) const {
    return same_ ? StartOf(a) + (b - a) : StartOf(a) + b;
  }
  std::uint64_t BucketsA() const { return bucketsA_; }
  // The progress total: (buckets / 128) (buckets + 1) / 256 for an object with itself, else the product of the
  // bucket counts over 128 each.
  int ProgressTotal() const {
    const std::uint64_t t = same_ ? bucketsA_ / 128 * (bucketsA_ + 1) / 256 : (bucketsA_ / 128) * (bucketsB_ / 128);
    return static_cast<int>(std::min<std::uint64_t>(t, 0x7FFFFFFF));
  }

  // Finds the crossings of clusters [first, end) of A with their partners in B, in no particular order.
  void ProcessClusters(std::uint32_t first, std::uint32_t end, ChunkWork& work) const;
  // The same from the face pairs that ProcessClusters handed on for those clusters in an earlier pass whose
  // clusters were, bit for bit, these: ProcessClusters would hand on the same pairs in the same order.
  void Replay(const std::vector<WalkCall>& calls, ChunkWork& work) const;
  // Turns the crossings found into the runs that their sides draw (those of one crossing in their order, the
  // crossings by screen segment unless the scene looks at lines alone); they need the scene's screen index, which a
  // walk builds only once it has found a crossing. copyFaces: the faces of the copies dropped for them, which
  // DropCopies gave.
  void FindRuns(ChunkWork& work, const std::vector<CopyFaces>& copyFaces) const;
  // Drops the crossings of works[0, count) that are copies by the copy rule (a chunk has put together its lines of
  // one cell, once it found many), when the walk drops copies. The faces of the copies dropped for a kept crossing
  // go to copyFaces (its FoundLine::copies names them there). On the calling thread.
  void DropCopies(std::vector<ChunkWork>& works, std::size_t count, std::vector<CopyFaces>& copyFaces) const;

 private:
  // With kPencils (pencils_), face pairs of one pencil are left out (OutsidePencil); a walk without pencils runs
  // the loops without that test.
  template <bool kPencils>
  void ClusterPair(std::uint32_t ca, std::uint32_t cb, ChunkWork& work) const;
  // ClusterPair of a cluster with itself.
  template <bool kPencils>
  void OneCluster(std::uint32_t c, ChunkWork& work) const;
  template <typename Slots>
  void RowPairs(std::uint32_t ia, std::uint32_t cb, std::uint32_t meets, const Slots& slots, ChunkWork& work) const;
  // meets (as RowPairs takes it) without the faces of face ia's pencil, when ia is a face of one that does not
  // stand for it (see FaceClusters::FindPencils).
  template <typename Slots>
  std::uint32_t OutsidePencil(std::uint32_t ia, std::uint32_t cb, std::uint32_t meets, const Slots& slots) const;
  void WalkFacePair(int f, std::uint32_t a, int g, std::uint32_t b, ChunkWork& work) const;
  // Faces f of A and g of B, which do not only touch and may give a line (ClusterPair has tested both, MayGiveLine
  // on the clusters' copies).
  void FacePair(int f, int g, std::uint64_t pair, ChunkWork& work) const;
  // Puts work.found[work.indexed, end) together with the chunk's lines of their copy cells, and files the others.
  void DropCopiesOfChunk(ChunkWork& work) const;
  // Makes line one of the copy group that `group` stands for: group then holds the values of the one of the two
  // that comes first in CopyBefore, and faces the faces of the other and of the lines it stood for. line is then
  // dropped (its copies kDroppedCopy) unless it was moved into group.
  void JoinGroup(FoundLine& group, FoundLine& line, std::vector<CopyFaces>& faces) const;
  // Whether a line of works[0, count) copies another.
  bool AnyCopies(std::vector<ChunkWork>& works, std::size_t count) const;
  // Gives kept lines with copies that copy one another the other way round (the same line, found with the reference
  // face on its other side) the faces of both: each holds both's line within the reach. kept: the kept lines in
  // CopyBefore order. In DropCopies.
  void JoinReversedCopies(const std::vector<FoundLine*>& kept, std::vector<CopyFaces>& copyFaces) const;
  // Where the faces of a copy of the walk go in CopyFaces::of.
  int SideOfB() const { return same_ ? 0 : 1; }
  // False when sampling stopped on the host's abort. more: faces exempt as the crossing's own besides f and g.
  bool Runs(const FoundLine& found, ChunkWork& work, const MoreOwnFaces* more) const;
  // The crossings work.found[order[first, end)], which lie on one screen segment: its samples are looked at once.
  bool SharedRuns(std::size_t first, std::size_t end, ChunkWork& work) const;
  // Appends the runs of found's n samples, as work.occluded and work.kept tell them.
  void AppendRuns(const FoundLine& found, int n, ChunkWork& work) const;

  LineScene& scene_;
  const LineExtractionPass& pass_;
  const SightRaySetup& rays_;
  const PairObject& A_;
  const PairObject& B_;
  const FaceClusters& clustersA_;
  const FaceClusters& clustersB_;
  const std::vector<std::uint8_t>& aMeetsB_;  // per bucket a of A: its camera box meets B's
  CopyRule rule_;
  bool same_;
  bool pencils_;  // an object with itself that has pencils
  std::uint64_t bucketsA_;
  std::uint64_t bucketsB_;
};

void PairWalk::ProcessClusters(std::uint32_t first, std::uint32_t end, ChunkWork& work) const {
  work.found.clear();
  work.cells.Clear();
  work.indexed = 0;
  work.copyFaces.clear();
  work.failed = false;
  try {
    // Room for the partners of most clusters at once, rather than growing for each chunk's first clusters.
    work.partners.reserve(64);
    // A cluster of a stack of faces meets every other: the host's abort is looked at per cluster and per pair of
    // clusters (the walk then drops the chunk).
    for (std::uint32_t ca = first; ca < end && !AbortRaised(pass_.abort); ++ca) {
      // An object with itself: each pair of clusters once.
      clustersB_.Meeting(clustersA_.boxes[ca], same_ ? ca : 0, work.partners);
      // Copies of one face (a stack) meet every other copy and give no line with any.
      const bool copies = same_ && clustersA_.oneFace[ca];
      // Every face pair of two clusters of one pencil's faces is left to the faces that stand for the pencil.
      const std::int32_t pencil = pencils_ ? clustersA_.clusterPencil[ca] : -1;
      for (std::uint32_t cb : work.partners) {
        if (pencil >= 0 && clustersB_.clusterPencil[cb] == pencil) continue;
        if (copies && clustersB_.oneFace[cb] &&
            FaceClusters::SameCorners(clustersA_.pairFaces[ca * kClusterFaces],
                                      clustersB_.pairFaces[cb * kClusterFaces]))
          continue;
        if (AbortRaised(pass_.abort)) continue;
        if (pencils_)
          ClusterPair<true>(ca, cb, work);
        else
          ClusterPair<false>(ca, cb, work);
      }
    }
  } catch (const std::bad_alloc&) {
    work.failed = true;
  }
}

// Out of line, as ProcessClusters is, so that the face-pair tests are not inlined into it once more.
[[gnu::noinline]] void PairWalk::Replay(const std::vector<WalkCall>& calls, ChunkWork& work) const {
  work.found.clear();
  work.cells.Clear();
  work.indexed = 0;
  work.copyFaces.clear();
  work.failed = false;
  try {
    for (std::size_t k = 0; k < calls.size(); ++k) {
      if (k % 1024 == 0 && AbortRaised(pass_.abort)) return;
      const WalkCall& call = calls[k];
      WalkFacePair(call.f, call.a, call.g, call.b, work);
    }
  } catch (const std::bad_alloc&) {
    work.failed = true;
  }
}

// A face pair's first test, OnlyTouchesWithin both ways, between one face of A, a row of ClusterPair, and faces of
// B, on the clusters' copies, in the same operations on the same values: the distances of a face's three corners
// from the other's plane are found at once. What the test reads of the row's face is made ready once for all its pairs.
class TouchRow {
 public:
  TouchRow(const FaceClusters& A, std::uint32_t ia) : f_(A.pairFaces[ia]) {
#if defined(__SSE2__)
    fx_ = _mm_load_ps(f_.x);
    fy_ = _mm_load_ps(f_.y);
    fz_ = _mm_load_ps(f_.z);
    nx_ = _mm_shuffle_ps(fx_, fx_, 0xFF);
    ny_ = _mm_shuffle_ps(fy_, fy_, 0xFF);
    nz_ = _mm_shuffle_ps(fz_, fz_, 0xFF);
    px_ = _mm_shuffle_ps(fx_, fx_, 0x00);
    py_ = _mm_shuffle_ps(fy_, fy_, 0x00);
    pz_ = _mm_shuffle_ps(fz_, fz_, 0x00);
#endif
  }

  // Whether the row's face and face ib of B only touch: one's corners all lie on one side of the other's plane.
  bool OnlyTouch(const FaceClusters& B, std::uint32_t ib) const {
    const FaceClusters::PairFace& pg = B.pairFaces[ib];
    const float reach = std::max(f_.reach, pg.reach);
    const float reachF = reach * f_.scale, reachG = reach * pg.scale;
#if defined(__SSE2__)
    const __m128 gx = _mm_load_ps(pg.x), gy = _mm_load_ps(pg.y), gz = _mm_load_ps(pg.z);
    // DotProd(n, q - p): n.x (q.x - p.x) + n.y (q.y - p.y) + n.z (q.z - p.z), in that order, for the corners q in
    // the first three lanes of qx, qy, qz, with n and p broadcast.
    auto distances = [](__m128 qx, __m128 qy, __m128 qz, __m128 nx, __m128 ny, __m128 nz, __m128 px, __m128 py,
                        __m128 pz) {
      __m128 d = _mm_mul_ps(nx, _mm_sub_ps(qx, px));
      d = _mm_add_ps(d, _mm_mul_ps(ny, _mm_sub_ps(qy, py)));
      return _mm_add_ps(d, _mm_mul_ps(nz, _mm_sub_ps(qz, pz)));
    };
    // B's corners from the row's plane first: the row's normal and corner are ready.
    if (Touches(distances(gx, gy, gz, nx_, ny_, nz_, px_, py_, pz_), reachF)) return true;
    return Touches(distances(fx_, fy_, fz_, _mm_shuffle_ps(gx, gx, 0xFF), _mm_shuffle_ps(gy, gy, 0xFF),
                             _mm_shuffle_ps(gz, gz, 0xFF), _mm_shuffle_ps(gx, gx, 0x00), _mm_shuffle_ps(gy, gy, 0x00),
                             _mm_shuffle_ps(gz, gz, 0x00)),
                   reachG);
#else
    const Point3 p[3] = {{f_.x[0], f_.y[0], f_.z[0]}, {f_.x[1], f_.y[1], f_.z[1]}, {f_.x[2], f_.y[2], f_.z[2]}};
    const Point3 q[3] = {{pg.x[0], pg.y[0], pg.z[0]}, {pg.x[1], pg.y[1], pg.z[1]}, {pg.x[2], pg.y[2], pg.z[2]}};
    return OnlyTouchesWithin(p, Point3(f_.x[3], f_.y[3], f_.z[3]), q, reachF) ||
           OnlyTouchesWithin(q, Point3(pg.x[3], pg.y[3], pg.z[3]), p, reachG);
#endif
  }

 private:
#if defined(__SSE2__)
  // min(0, d) >= -r || max(0, d) <= r over the three corners, false with a distance that is not a number (both
  // sides then fail) or a reach that is not one. A reach is a product of magnitudes, so it is either at least 0 or
  // not a number, and then every comparison with it fails: 0 >= -r and 0 <= r need no test of their own.
  static bool Touches(__m128 d, float r) {
    const __m128 reachV = _mm_set1_ps(r);
    const __m128 negV = _mm_xor_ps(reachV, _mm_set1_ps(-0.0f));
    // Lanes 0-2 of each comparison in bits 0-2 and 8-10 with bits 3 and 11 set: adding 1 to each byte carries into
    // bit 4 (12) exactly when its three lanes all passed.
    const unsigned sides = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpge_ps(d, negV))) |
                           static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(d, reachV))) << 8;
    return (((sides | 0x0808u) + 0x0101u) & 0x1010u) != 0;
  }
  __m128 fx_, fy_, fz_, nx_, ny_, nz_, px_, py_, pz_;
#endif
  const FaceClusters::PairFace& f_;
};

bool MayGiveLine(const Point3 t1[3], const Point3& nf, const Point3 t2[3], const Point3& ng);

// The corners and normal of a face as PairWalk::FacePair reads them (PairObject::Corners and Normal), from its copy.
inline void CornersOfCopy(const FaceClusters::PairFace& face, Point3 corners[3], Point3& normal) {
  for (int k = 0; k < 3; ++k) corners[k] = Point3(face.x[k], face.y[k], face.z[k]);
  normal = Point3(face.x[3], face.y[3], face.z[3]);
}

// The face pairs of face ia of A (a row) and, for each bit j of meets, the face of B at slot slots(j) of cluster cb.
template <typename Slots>
[[gnu::always_inline]] inline void PairWalk::RowPairs(std::uint32_t ia, std::uint32_t cb, std::uint32_t meets,
                                                      const Slots& slots, ChunkWork& work) const {
  const FaceClusters& A = clustersA_;
  const FaceClusters& B = clustersB_;
  const TouchRow touch(A, ia);
  for (; meets != 0; meets &= meets - 1) {
    const std::uint32_t ib = cb * kClusterFaces + slots(static_cast<std::uint32_t>(std::countr_zero(meets)));
    // A face pair's first test, on the copies: neighbouring faces of a smooth surface mostly lie on one side of each
    // other's plane. Neighbours that share an edge meet along it; that is no line.
    if (touch.OnlyTouch(B, ib) || (same_ && A.ShareEdge(ia, B, ib))) continue;
    const int f = A.faces[ia];
    const int g = B.faces[ib];
    // Next whether the pair can give a line at all, on the copies (in FacePair's order of the faces): most pairs
    // that get this far are faces around one vertex whose far sides dip through each other's plane.
    const bool aFirst = !same_ || f < g;
    Point3 t1[3], t2[3], n1, n2;
    CornersOfCopy(aFirst ? A.pairFaces[ia] : B.pairFaces[ib], t1, n1);
    CornersOfCopy(aFirst ? B.pairFaces[ib] : A.pairFaces[ia], t2, n2);
    if (!MayGiveLine(t1, n1, t2, n2)) continue;
    if (work.calls)
      Record(work,
             aFirst ? WalkCall{f, A.bucketOf[ia], g, B.bucketOf[ib]} : WalkCall{g, B.bucketOf[ib], f, A.bucketOf[ia]});
    if (aFirst)
      WalkFacePair(f, A.bucketOf[ia], g, B.bucketOf[ib], work);
    else
      WalkFacePair(g, B.bucketOf[ib], f, A.bucketOf[ia], work);
  }
}

template <typename Slots>
[[gnu::noinline]] std::uint32_t PairWalk::OutsidePencil(std::uint32_t ia, std::uint32_t cb, std::uint32_t meets,
                                                        const Slots& slots) const {
  const std::int32_t pencil = clustersA_.pencilOf[ia];
  if (pencil < 0) return meets;
  for (std::uint32_t bits = meets; bits != 0; bits &= bits - 1) {
    const auto j = static_cast<std::uint32_t>(std::countr_zero(bits));
    if (clustersB_.pencilOf[cb * kClusterFaces + slots(j)] == pencil) meets &= ~(1u << j);
  }
  return meets;
}

template <bool kPencils>
void PairWalk::ClusterPair(std::uint32_t ca, std::uint32_t cb, ChunkWork& work) const {
  const FaceClusters& A = clustersA_;
  const FaceClusters& B = clustersB_;
  if (same_ && ca == cb) {
    OneCluster<kPencils>(ca, work);
    return;
  }
  // A face whose box misses the other cluster's box misses every face box in it.
  const std::uint32_t inA = A.FacesMeeting(ca, B.boxes[cb]);
  if (inA == 0) return;
  const std::uint32_t inB = B.FacesMeeting(cb, A.boxes[ca]);
  if (inB == 0) return;
  // The boxes of B's faces that meet A's cluster, side by side, so that each face of A tests only them: bit j of
  // a face's mask is B's face at slot slotOf[j].
  alignas(16) float near[6][kClusterFaces];
  std::uint32_t slotOf[kClusterFaces];
  std::uint32_t nearCount = 0;
  for (std::uint32_t bits = inB; bits != 0; bits &= bits - 1, ++nearCount) {
    const auto slot = static_cast<std::uint32_t>(std::countr_zero(bits));
    for (int field = 0; field < 6; ++field) near[field][nearCount] = B.Of(field)[cb * kClusterFaces + slot];
    slotOf[nearCount] = slot;
  }
  const std::uint32_t nearEnd = (nearCount + 3) / 4 * 4;
  for (std::uint32_t j = nearCount; j < nearEnd; ++j)
    for (float* field : near) field[j] = NAN;  // meets nothing
  const auto slotAt = [&slotOf](std::uint32_t j) { return slotOf[j]; };
  const float* rowFields = A.boxFields.get() + std::size_t{ca} * kClusterFaces;
  const std::size_t rowStride = A.Padded();
  for (std::uint32_t bits = inA; bits != 0; bits &= bits - 1) {
    const auto slot = static_cast<std::uint32_t>(std::countr_zero(bits));
    const std::uint32_t ia = ca * kClusterFaces + slot;
    const float* at = rowFields + slot;
    const Box3 box(Point3(at[0], at[rowStride], at[2 * rowStride]),
                   Point3(at[3 * rowStride], at[4 * rowStride], at[5 * rowStride]));
    std::uint32_t meets = 0;
    for (std::uint32_t j = 0; j < nearEnd; j += 4) meets |= FourMeeting(&near[0][0], kClusterFaces, j, box) << j;
    if constexpr (kPencils)
      if (meets != 0) meets = OutsidePencil(ia, cb, meets, slotAt);
    if (meets != 0) RowPairs(ia, cb, meets, slotAt, work);
  }
}

template <bool kPencils>
void PairWalk::OneCluster(std::uint32_t c, ChunkWork& work) const {
  const FaceClusters& A = clustersA_;
  // The walk meets two faces of one object once: each pair is taken up at its earlier slot, so a face is tested
  // against the faces after it, from their run of four on. A cluster's box holds the box of each of its faces (none
  // has a coordinate that is not a number), so every face of the cluster is near; the slots past the last face of
  // the last cluster hold boxes that meet nothing.
  const std::uint32_t faces = std::min(kClusterFaces, A.count - c * kClusterFaces);
  const std::uint32_t end = (faces + 3) / 4 * 4;
  // The cluster's boxes side by side, as ClusterPair's near boxes: the tests below read them at a fixed stride.
  alignas(16) float fields[6][kClusterFaces];
  for (int field = 0; field < 6; ++field)
    std::memcpy(fields[field], A.Of(field) + std::size_t{c} * kClusterFaces, sizeof(fields[field]));
  const auto slotAt = [](std::uint32_t j) { return j; };
  for (std::uint32_t slot = 0; slot + 1 < faces; ++slot) {
    const std::uint32_t ia = c * kClusterFaces + slot;
    const Box3 box(Point3(fields[0][slot], fields[1][slot], fields[2][slot]),
                   Point3(fields[3][slot], fields[4][slot], fields[5][slot]));
    std::uint32_t meets = 0;
    for (std::uint32_t j = (slot + 1) / 4 * 4; j < end; j += 4)
      meets |= FourMeeting(&fields[0][0], kClusterFaces, j, box) << j;
    meets &= ~((2u << slot) - 1u);
    if constexpr (kPencils)
      if (meets != 0) meets = OutsidePencil(ia, c, meets, slotAt);
    if (meets != 0) RowPairs(ia, c, meets, slotAt, work);
  }
}

// Face f (bucket a) of A and g (bucket b) of B, whose boxes meet, tested as the walk over bucket pairs tests them:
// their bucket pair is walked when bucket a's box meets B's box and bucket b's box, and then the two faces are
// looked at when each one's box meets the other's bucket. For an object with itself f comes before g, and the two
// share no edge (ClusterPair has seen to it).
void PairWalk::WalkFacePair(int f, std::uint32_t a, int g, std::uint32_t b, ChunkWork& work) const {
  if (!aMeetsB_[a]) return;
  if (!clustersA_.holdsFaces[a] || !clustersB_.holdsFaces[b]) {
    const FaceBucket& ba = (*A_.buckets)[a];
    const FaceBucket& bb = (*B_.buckets)[b];
    if (!BoxesMeet(bb.camBox, ba.camBox)) return;
    if (!BoxesMeet(A_.faceBoxes[f], bb.camBox) || !BoxesMeet(B_.faceBoxes[g], ba.camBox)) return;
  }
  ++work.facePairs;
  FacePair(f, g, Ordinal(a, b), work);
}

// Whether the six SegmentCrossesTriangle calls of a face pair (t1 with normal nf, t2 with ng) can give two
// different points; when they cannot, the pair gives no line, and the calls need not be made. A call whose
// segment ends at a corner of the other triangle gives that corner; any other call gives a point only where its
// segment crosses the plane strictly. So the pair can give at most as many different points as it has shared
// corners and crossings of segments that end at no shared corner.
//
// With one corner shared (by position) it goes further: the calls whose segment ends at that corner all give it, so
// the pair gives two different points only when a side that ends at no shared corner crosses the other triangle
// elsewhere, and only those (at most two) calls are made. That is the case of most pairs that reach this far in a
// smooth mesh: faces around one vertex whose far sides dip through each other's plane.
bool MayGiveLine(const Point3 t1[3], const Point3& nf, const Point3 t2[3], const Point3& ng) {
  bool sharedAt1[3] = {false, false, false}, sharedAt2[3] = {false, false, false};
  const Point3* shared = nullptr;
  int sharedPoints = 0;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      if (!(t1[i] == t2[k])) continue;
      sharedAt1[i] = sharedAt2[k] = true;
      if (!shared || !(*shared == t1[i])) ++sharedPoints;
      shared = &t1[i];
    }
  }
  if (sharedPoints == 1) {
    // Equality of points is transitive (a point that is not a number equals nothing), so every call whose segment
    // ends at a shared corner gives a point equal to *shared. Sides whose ends are not shared end at no corner of
    // the other triangle.
    for (int k = 0; k < 3; ++k) {
      const int next = (k + 1) % 3;
      Point3 x;
      if (!sharedAt2[k] && !sharedAt2[next]) {
        const float da = DotProd(nf, t2[k] - t1[0]), db = DotProd(nf, t2[next] - t1[0]);
        if (CrossesPlane(da, db) && CrossesInside(t1, nf, t2[k], t2[next], da, db, x) && !(x == *shared)) return true;
      }
      if (!sharedAt1[k] && !sharedAt1[next]) {
        const float da = DotProd(ng, t1[k] - t2[0]), db = DotProd(ng, t1[next] - t2[0]);
        if (CrossesPlane(da, db) && CrossesInside(t2, ng, t1[k], t1[next], da, db, x) && !(x == *shared)) return true;
      }
    }
    return false;
  }
  int points = sharedPoints;
  for (int k = 0; k < 3 && points < 2; ++k) {
    const int next = (k + 1) % 3;
    if (!sharedAt2[k] && !sharedAt2[next] && CrossesPlane(DotProd(nf, t2[k] - t1[0]), DotProd(nf, t2[next] - t1[0])))
      ++points;
    if (!sharedAt1[k] && !sharedAt1[next] && CrossesPlane(DotProd(ng, t1[k] - t2[0]), DotProd(ng, t1[next] - t2[0])))
      ++points;
  }
  return points >= 2;
}

}  // namespace

namespace {

// FacePairPoints once MayGiveLine has passed the pair.
[[gnu::flatten]] int CrossingPoints(const Point3 t1[3], const Point3& nf, const Point3 t2[3], const Point3& ng,
                                    Point3 points[6]) {
  int count = 0;
  for (int k = 0; k < 3; ++k)
    if (SegmentCrossesTriangle(t1, nf, t2[k], t2[(k + 1) % 3], points[count])) ++count;
  for (int k = 0; k < 3; ++k)
    if (SegmentCrossesTriangle(t2, ng, t1[k], t1[(k + 1) % 3], points[count])) ++count;
  return count;
}

}  // namespace

int FacePairPoints(const Point3 t1[3], const Point3& nf, const Point3 t2[3], const Point3& ng, Point3 points[6]) {
  return MayGiveLine(t1, nf, t2, ng) ? CrossingPoints(t1, nf, t2, ng, points) : 0;
}

namespace {

// Faces through one line: a pencil. Where many faces hold one segment (triangles turned about one axis, each
// reaching from one end of the segment to the other), every two of them that are not parallel cross along it, and
// every such line copies the others but for the rounding of its ends; the walk would find the square of the faces
// in lines, all for the copy rule to drop. So a walk of an object with itself that drops copies searches the pairs
// of a pencil's faces only with two faces that stand for the pencil: the least in the order of their corners'
// values (PencilKey), and the least of those at 60 degrees or more from it (where none is, the one farthest from
// parallel to it, if beyond kPencilSpread). Every other face of the pencil crosses one of the two at least (a face
// parallel to the first lies far from parallel to the second), so the lines of the pencil found are copies of the
// same line, and the faces of all of them go to the line kept for them, as before: every face of the pencil that
// crosses another is exempt from the hidden-line test of the pencil's kept line. What changes is which copy is
// kept: the least of the pencil's lines with the two faces, where the whole search keeps the least of all its
// lines. Both lie within the copy reach of the segment, up to the rounding of the crossing points, which grows as
// two faces near the parallel limit (kParallel); on fans of 1000 and 4000 triangles about one axis, every line of
// the whole search lies within 0.007 pixel of one kept so.
//
// The lines of a pencil copy one another only where they carry the same attributes (CopyRule::SameAttributes): its
// faces share one material ID (and so their line sets, brushes and material-line index), and an object whose
// instance stores map coordinates, whose lines are told apart by their owner's face, has no pencils.
//
// A face holds a segment [a, b] when a and b lie within kPencilReach of the largest magnitude of their coordinates
// and the face's corners (in camera space, found in double from the float corners that the search reads) from its
// plane, and the line through a and b enters and leaves the face within that reach of a and b: then every two
// faces that hold it and are not parallel cross on it, from end to end. A pencil is taken only with at least
// kPencilFaces faces; a face is of one pencil at most (the first found, clusters in order). Which faces are of a
// pencil and which stand for it follow from the faces' corners alone (but for faces within the rounding of the
// reach, and faces with the same corners, told apart by their numbers), not from the clusters, the face order or
// the threads: the pencils are found on the calling thread, and a pencil's segment, made by the first face of a
// cluster with a face at 60 degrees or more that crosses it (FindPencils), is held by every face of the pencil
// within the rounding of the crossing points, far inside the reach.
constexpr double kPencilReach = 4.0e-6;
constexpr std::size_t kPencilFaces = 64;
// The second face that stands for a pencil lies at least this far from parallel to the first (the cosine of 25
// degrees): a face parallel to one (within kParallel) crosses the other.
constexpr double kPencilSpread = 0.9;
// The faces looked at for segments that no pencil holds, per face: past it no more pencils are looked for, so
// that the search for them stays linear in the faces.
constexpr std::size_t kPencilTries = 8;
// The faces tried for a cluster's segment (see FaceClusters::FindPencils).
constexpr std::uint32_t kPencilPartners = 8;

// Of more than two crossing points, the first of the lowest and the first of the highest along the line of the
// two planes (p0 starts as the first point, which may stay the lowest).
inline void OutermostPoints(const Point3* points, int count, const Point3& nf, const Point3& ng, Point3& p0,
                            Point3& p1) {
  const Point3 dir = Normalize(Cross(nf, ng));
  float lo = DotProd(points[0], dir), hi = lo;
  p1 = points[0];
  for (int k = 1; k < count; ++k) {
    const float d = DotProd(points[k], dir);
    if (d < lo) {
      lo = d;
      p0 = points[k];
    } else if (d > hi) {
      hi = d;
      p1 = points[k];
    }
  }
}

// The crossing of two faces' copies as FacePair finds its ends, before the depth limits; false for none.
bool PairLine(const FaceClusters::PairFace& x, const FaceClusters::PairFace& y, Point3& p0, Point3& p1) {
  Point3 t1[3], t2[3], nf, ng;
  CornersOfCopy(x, t1, nf);
  CornersOfCopy(y, t2, ng);
  Point3 points[6];
  const int count = CrossingPoints(t1, nf, t2, ng, points);
  if (count < 2) return false;
  p0 = points[0];
  p1 = points[1];
  bool allEqual = true;
  for (int k = 1; k < count; ++k) allEqual = allEqual && points[k] == points[0];
  if (allEqual) return false;
  if (!(std::fabs(DotProd(nf, ng)) < std::sqrt(LengthSquared(nf)) * std::sqrt(LengthSquared(ng)) * kParallel))
    return false;
  if (count > 2) OutermostPoints(points, count, nf, ng, p0, p1);
  return !(p0 == p1);
}

struct Vec {
  double x, y, z;
  Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
  double Dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
  Vec Cross(const Vec& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  double Length() const { return std::sqrt(Dot(*this)); }
  double Magnitude() const { return std::max({std::fabs(x), std::fabs(y), std::fabs(z)}); }
};

inline Vec VecOf(const Point3& p) {
  return {p.x, p.y, p.z};
}

// The unit normal of a face's copy from its corners, in double (null for a face without area), and its corners.
bool FacePlane(const FaceClusters::PairFace& face, Vec corners[3], Vec& normal) {
  for (int k = 0; k < 3; ++k) corners[k] = {face.x[k], face.y[k], face.z[k]};
  const Vec n = (corners[1] - corners[0]).Cross(corners[2] - corners[0]);
  const double length = n.Length();
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  normal = {n.x / length, n.y / length, n.z / length};
  return true;
}

// Whether the face holds segment [a, b] (see the pencils above).
bool HoldsSegment(const FaceClusters::PairFace& face, const Vec& a, const Vec& b) {
  Vec p[3], n;
  if (!FacePlane(face, p, n)) return false;
  double magnitude = std::max(a.Magnitude(), b.Magnitude());
  for (const Vec& q : p) magnitude = std::max(magnitude, q.Magnitude());
  const double reach = kPencilReach * magnitude;
  if (!(std::fabs(n.Dot(a - p[0])) <= reach) || !(std::fabs(n.Dot(b - p[0])) <= reach)) return false;
  // Where a + u (b - a) lies inside: on the inner side of each edge, (n x edge) . (x - corner) >= 0.
  const Vec along = b - a;
  const double length = along.Length();
  if (!(length > 0.0)) return false;
  double lo = -INFINITY, hi = INFINITY;
  for (int k = 0; k < 3; ++k) {
    const Vec edge = p[(k + 1) % 3] - p[k];
    const Vec inward = n.Cross(edge);
    const double scale = inward.Length();
    if (!(scale > 0.0)) return false;
    const double from = inward.Dot(a - p[k]) / scale, slope = inward.Dot(along) / scale;
    if (std::fabs(slope) * 2.0 <= reach) {
      // Along the edge: the whole line lies on its inner side or not at all.
      if (from < -reach) return false;
      continue;
    }
    const double u = -from / slope;
    if (slope > 0.0)
      lo = std::max(lo, u);
    else
      hi = std::min(hi, u);
  }
  return std::fabs(lo) * length <= reach && std::fabs(hi - 1.0) * length <= reach;
}

// The order of faces by their corners' values (PencilKey), then by their place: the faces that stand for a pencil.
std::array<std::uint32_t, 9> PencilKey(const FaceClusters::PairFace& face) {
  return {OrderedBits(face.x[0]), OrderedBits(face.y[0]), OrderedBits(face.z[0]),
          OrderedBits(face.x[1]), OrderedBits(face.y[1]), OrderedBits(face.z[1]),
          OrderedBits(face.x[2]), OrderedBits(face.y[2]), OrderedBits(face.z[2])};
}

[[gnu::noinline]] void FaceClusters::FindPencils(const PairObject& o) {
  pencilOf.clear();
  clusterPencil.clear();
  if (count < kPencilFaces) return;
  std::vector<std::int32_t> of;  // made once a cluster gets as far as its members (most meshes: never)
  std::vector<std::uint32_t> partners, members;
  std::int32_t pencils = 0;
  std::size_t tries = kPencilTries * count;
  Vec n;
  auto unitNormal = [&](std::uint32_t i, Vec& n) {
    Vec corners[3];
    return FacePlane(pairFaces[i], corners, n);
  };
  for (std::uint32_t c = 0; c < Count(); ++c) {
    const std::uint32_t first = c * kClusterFaces, last = std::min(count, first + kClusterFaces);
    if (!of.empty() && of[first] != -1) continue;
    // Only a cluster whose faces' planes may all hold one line: their normals (the scene's, as the search reads
    // them) all across one direction, or all parallel. Most clusters of a smooth surface stop at their third face.
    auto normalOf = [&](std::uint32_t i) {
      return Point3(pairFaces[i].x[3], pairFaces[i].y[3], pairFaces[i].z[3]);
    };
    const Point3 n0 = normalOf(first);
    if (!(LengthSquared(n0) > 0.5f)) continue;
    Point3 axis(0.0f, 0.0f, 0.0f);
    float spread = 0.0f;  // 1e-3 |axis|, squared
    bool across = true;
    for (std::uint32_t i = first + 1; i < last && across; ++i) {
      const Point3 n = normalOf(i);
      if (!(LengthSquared(n) > 0.5f)) {
        across = false;
      } else if (spread == 0.0f) {
        if (!(std::fabs(DotProd(n, n0)) >= kParallel)) {
          axis = Cross(n0, n);
          spread = 1.0e-6f * LengthSquared(axis);
        }
      } else {
        const float along = DotProd(n, axis);
        across = along * along <= spread;
      }
    }
    if (!across) continue;
    // The segment: the crossing of the cluster's first face with the first face (clusters in order) of a cluster
    // it meets that crosses it at 60 degrees or more from parallel, where the first face holds that crossing (it
    // does not where the other reaches less far along their line), of the first kPencilPartners faces tried.
    Meeting(boxes[c], 0, partners);
    std::sort(partners.begin(), partners.end());
    const Box3 firstBox = FaceBox(first);
    Vec a{}, b{};
    bool held = false;
    std::uint32_t tried = 0;
    for (std::size_t p = 0; p < partners.size() && !held && tried < kPencilPartners; ++p)
      for (std::uint32_t i = partners[p] * kClusterFaces;
           i < std::min(count, (partners[p] + 1) * kClusterFaces) && !held && tried < kPencilPartners; ++i) {
        if (!(std::fabs(DotProd(normalOf(i), n0)) <= 0.5f) || !BoxesMeet(FaceBox(i), firstBox)) continue;
        ++tried;
        Point3 e0, e1;
        if (!PairLine(pairFaces[first], pairFaces[i], e0, e1)) continue;
        a = VecOf(e0);
        b = VecOf(e1);
        held = HoldsSegment(pairFaces[first], a, b);
      }
    if (!held) continue;
    // The faces that hold it, among the clusters whose boxes meet its box (grown by the reach).
    const double reach = kPencilReach * std::max(a.Magnitude(), b.Magnitude()) * 2.0;
    Box3 box(Point3(static_cast<float>(std::min(a.x, b.x) - reach), static_cast<float>(std::min(a.y, b.y) - reach),
                    static_cast<float>(std::min(a.z, b.z) - reach)),
             Point3(static_cast<float>(std::max(a.x, b.x) + reach), static_cast<float>(std::max(a.y, b.y) + reach),
                    static_cast<float>(std::max(a.z, b.z) + reach)));
    Meeting(box, 0, partners);
    std::sort(partners.begin(), partners.end());
    if (of.empty()) of.assign(count, -1);
    members.clear();
    std::size_t looked = 0;
    const int material = o.faces[faces[first]].matID;
    for (const std::uint32_t p : partners)
      for (std::uint32_t i = p * kClusterFaces; i < std::min(count, (p + 1) * kClusterFaces); ++i, ++looked)
        if (of[i] == -1 && o.faces[faces[i]].matID == material && HoldsSegment(pairFaces[i], a, b))
          members.push_back(i);
    if (members.size() < kPencilFaces) {
      if (looked > tries) break;
      tries -= looked;
      continue;
    }
    // The two faces that stand for it.
    auto before = [&](std::uint32_t i, std::uint32_t j) {
      const auto ki = PencilKey(pairFaces[i]), kj = PencilKey(pairFaces[j]);
      return ki != kj ? ki < kj : faces[i] < faces[j];
    };
    std::uint32_t one = members[0];
    for (const std::uint32_t i : members)
      if (before(i, one)) one = i;
    Vec n1;
    unitNormal(one, n1);
    std::uint32_t two = count;
    double cosine = 1.0;
    for (const std::uint32_t i : members) {
      if (!unitNormal(i, n)) continue;
      // Any face at 60 degrees or more goes by its corners; short of that, the farthest.
      const double c = std::max(std::fabs(n.Dot(n1)), 0.5);
      if (c < cosine || (c == cosine && two != count && before(i, two))) {
        cosine = c;
        two = i;
      }
    }
    if (two == count || !(cosine <= kPencilSpread)) continue;
    for (const std::uint32_t i : members) of[i] = pencils;
    pencilFaces += members.size();
    of[one] = of[two] = -2;  // of the pencil, paired with every face
    ++pencils;
  }
  if (pencils == 0) return;
  for (std::int32_t& p : of) p = std::max(p, std::int32_t{-1});
  clusterPencil.assign(Count(), -1);
  for (std::uint32_t c = 0; c < Count(); ++c) {
    const std::uint32_t first = c * kClusterFaces, last = std::min(count, first + kClusterFaces);
    bool one = of[first] >= 0;
    for (std::uint32_t i = first + 1; i < last && one; ++i) one = of[i] == of[first];
    if (one) clusterPencil[c] = of[first];
  }
  pencilOf = std::move(of);
}

}  // namespace

namespace {

void PairWalk::FacePair(int f, int g, std::uint64_t pair, ChunkWork& work) const {
  Point3 t1[3], t2[3];
  A_.Corners(f, t1);
  B_.Corners(g, t2);
  Point3 nf = A_.Normal(f), ng = B_.Normal(g);
  // Each test below only rejects the pair, so their order is free: the ones that reject most pairs for the least
  // work first.
  Point3 points[6];
  const int count = CrossingPoints(t1, nf, t2, ng, points);
  if (count < 2) return;
  // The two ends: with more points, the first of the lowest and of the highest along the line (where all are
  // equal, that point twice).
  Point3 p0 = points[0], p1 = points[1];
  bool allEqual = true;
  for (int k = 1; k < count; ++k) allEqual = allEqual && points[k] == points[0];
  if (allEqual) return;
  if (std::fabs(DotProd(nf, ng)) >= std::sqrt(LengthSquared(nf)) * std::sqrt(LengthSquared(ng)) * kParallel) return;

  LineRenderer& renderer = *pass_.renderer;
  const int la = A_.LinesetOfFace(f), lb = B_.LinesetOfFace(g);
  const LinesetRecord* ra = renderer.GetRecord(la);
  const LinesetRecord* rb = renderer.GetRecord(lb);
  Kvo3DrawBrush* brush[2] = {ChooseBrush(ra, rb, la, lb, 0), ChooseBrush(ra, rb, la, lb, 1)};
  if (!brush[0] && !brush[1]) return;

  if (count > 2) OutermostPoints(points, count, nf, ng, p0, p1);

  // Depth limits.
  const float nearZ = scene_.NearZ(), farZ = scene_.FarZ();
  if ((p0.z > nearZ && p1.z > nearZ) || (p0.z < farZ && p1.z < farZ)) return;
  if (p0 == p1) return;
  Point2 s0, s1;
  const Point3 q0 = p0, q1 = p1;
  if (!scene_.CutAtDepthLimit(p0, q1, s0)) s0 = scene_.Project(p0);
  if (!scene_.CutAtDepthLimit(p1, q0, s1)) s1 = scene_.Project(p1);

  // The reference face: the one seen more edge-on.
  nf = Normalize(nf);
  ng = Normalize(ng);
  bool refIsG;
  if (scene_.IsParallel()) {
    refIsG = std::fabs(ng.z) <= std::fabs(nf.z);
  } else {
    const Point3 c = Cross(p0, p1);
    refIsG = std::fabs(DotProd(c, nf)) <= std::fabs(DotProd(c, ng));
  }
  const PairObject& ref = refIsG ? B_ : A_;
  const int refFace = refIsG ? g : f;

  // Direction: the reference face lies on the same side of every line.
  const bool farIsFirst = p0.z < p1.z;
  const Point3& farEnd = farIsFirst ? p0 : p1;
  const Point2& r = farIsFirst ? s0 : s1;
  const Point2 q = scene_.Project(farEnd + (refIsG ? ng : nf) * kSideProbe);
  bool swap = (q.y - r.y) * (s1.x - s0.x) - (q.x - r.x) * (s1.y - s0.y) > 0.0f;
  if (ref.flags[refFace] & FF_BACK) swap = !swap;
  if (ref.mirrored) swap = !swap;
  if (swap) {
    std::swap(s0, s1);
    std::swap(p0, p1);
  }

  const float length = Length(s1 - s0);
  if (length == 0.0f) return;
  if (length < kShortLine) {
    const float scales = scene_.XScale() * scene_.YScale();
    for (const Point3* tri : {t1, t2}) {
      for (int k = 0; k < 3; ++k) {
        const Point3& v = tri[k];
        float limit;
        if (scene_.IsParallel())
          limit = std::fabs(kCornerReach / scales);
        else
          limit = v.z < 0.0f ? std::fabs(v.z * v.z * kCornerReach / scales) : 0.0f;
        if (LengthSquared(p0 - v) <= limit && LengthSquared(p1 - v) <= limit) return;
      }
    }
  }

  if (!scene_.ClipToWindow(s0, s1, p0, p1)) return;

  // The owner: the face of the only line set that exists, else of the lower line-set index, else the reference.
  bool ownerIsB;
  if (!ra || !rb)
    ownerIsB = !ra;
  else if (la != lb)
    ownerIsB = lb < la;
  else
    ownerIsB = refIsG;
  const PairObject& owner = ownerIsB ? B_ : A_;
  const int ownerFace = ownerIsB ? g : f;
  FoundLine found;
  found.brush[0] = brush[0];
  found.brush[1] = brush[1];
  found.s0 = s0;
  found.s1 = s1;
  found.p0 = p0;
  found.p1 = p1;
  found.pair = pair;
  found.f = f;
  found.g = g;
  found.face = ownerFace;
  found.mtlA = A_.faces[f].matID;
  found.mtlB = B_.faces[g].matID;
  found.mtlLine = owner.overrides ? owner.overrides->GetMtlLineIndex(owner.faces[ownerFace].matID) : kNoMtlLineIndex;
  found.ownerIsB = ownerIsB;
  work.found.push_back(found);
  // A copy of a line that the chunk found before is not kept, once the chunk has found many.
  if (rule_.drop && work.found.size() > kUnfiledLines) DropCopiesOfChunk(work);
}

void PairWalk::JoinGroup(FoundLine& group, FoundLine& line, std::vector<CopyFaces>& faces) const {
  // One list for the faces of both: the group's, or line's when the group has none yet.
  if (group.copies < 0) {
    group.copies = line.copies;
    line.copies = -1;
  }
  if (group.copies < 0) {
    group.copies = static_cast<std::int32_t>(faces.size());
    faces.emplace_back();
  }
  const std::int32_t to = group.copies;
  CopyFaces& into = faces[static_cast<std::size_t>(to)];
  if (line.copies >= 0) {
    into.AddAll(faces[static_cast<std::size_t>(line.copies)]);
    faces[static_cast<std::size_t>(line.copies)] = CopyFaces();
  }
  FoundLine dropped = line;
  if (CopyBefore(line, group)) {
    dropped = group;
    group = line;
    group.copies = to;
  }
  into.Add(0, dropped.f);
  into.Add(SideOfB(), dropped.g);
  line.copies = kDroppedCopy;
}

void PairWalk::DropCopiesOfChunk(ChunkWork& work) const {
  std::vector<FoundLine>& found = work.found;
  std::size_t keep = work.indexed;
  for (std::size_t k = work.indexed; k < found.size(); ++k) {
    CopyCell cell;
    if (CopyCellOf(found[k], cell)) {
      // Filed by the place it is moved to below.
      const std::int64_t e = work.cells.FindOrAdd(found[k], cell, rule_, static_cast<std::uint32_t>(keep),
                                                  [&](std::uint32_t at) -> const FoundLine& { return found[at]; });
      if (e >= 0) {
        JoinGroup(found[static_cast<std::size_t>(e)], found[k], work.copyFaces);
        continue;
      }
    }
    if (keep != k) found[keep] = found[k];
    ++keep;
  }
  found.resize(keep);
  work.indexed = keep;
}

bool PairWalk::AnyCopies(std::vector<ChunkWork>& works, std::size_t count) const {
  for (std::size_t c = 0; c < count; ++c)
    if (!works[c].copyFaces.empty()) return true;
  std::vector<const FoundLine*> lines;
  CopyIndex index;
  for (std::size_t c = 0; c < count; ++c)
    for (const FoundLine& line : works[c].found) {
      if (index.FindOrAdd(line, rule_, [&](std::uint32_t e) -> const FoundLine& { return *lines[e]; }) >= 0)
        return true;
      lines.push_back(&line);
    }
  return false;
}

void PairWalk::DropCopies(std::vector<ChunkWork>& works, std::size_t count, std::vector<CopyFaces>& copyFaces) const {
  copyFaces.clear();
  if (!rule_.drop) return;
  try {
    // Where no line copies another, every line is kept as found (see the copy rule): the common case, decided for
    // what a greedy drop costs.
    if (!AnyCopies(works, count)) return;
    // The groups, by the place of the line that stands for each. A line's copies name the walk's copyFaces once it
    // has been looked at, its chunk's before.
    struct Place {
      std::uint32_t chunk, at;
    };
    std::vector<Place> groups;
    auto lineOf = [&](std::uint32_t group) -> FoundLine& { return works[groups[group].chunk].found[groups[group].at]; };
    CellIndex cells;
    for (std::size_t c = 0; c < count; ++c) {
      std::vector<FoundLine>& found = works[c].found;
      std::vector<CopyFaces>& ofChunk = works[c].copyFaces;
      for (std::size_t k = 0; k < found.size(); ++k) {
        FoundLine& line = found[k];
        if (line.copies >= 0) {
          copyFaces.push_back(std::move(ofChunk[static_cast<std::size_t>(line.copies)]));
          line.copies = static_cast<std::int32_t>(copyFaces.size() - 1);
        }
        CopyCell cell;
        if (CopyCellOf(line, cell)) {
          const std::int64_t e = cells.FindOrAdd(line, cell, rule_, static_cast<std::uint32_t>(groups.size()), lineOf);
          if (e >= 0) {
            JoinGroup(lineOf(static_cast<std::uint32_t>(e)), line, copyFaces);
            continue;
          }
        }
        groups.push_back({static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(k)});
      }
      ofChunk.clear();
    }
    cells.Clear();
    // The groups' lines in CopyBefore order, each dropped when it copies one kept before it.
    std::vector<FoundLine*> order(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) order[g] = &lineOf(static_cast<std::uint32_t>(g));
    std::sort(order.begin(), order.end(), [](const FoundLine* x, const FoundLine* y) { return CopyBefore(*x, *y); });
    std::vector<FoundLine*> kept;
    CopyIndex index;
    for (FoundLine* line : order) {
      CopyCell cell;
      if (!CopyCellOf(*line, cell)) continue;  // copies none, and is kept
      const std::int64_t e =
          index.FindOrAdd(*line, rule_, [&](std::uint32_t e) -> const FoundLine& { return *kept[e]; });
      if (e < 0) {
        kept.push_back(line);
        continue;
      }
      FoundLine& to = *kept[static_cast<std::size_t>(e)];
      if (to.copies < 0) {
        to.copies = static_cast<std::int32_t>(copyFaces.size());
        copyFaces.emplace_back();
      }
      CopyFaces& faces = copyFaces[static_cast<std::size_t>(to.copies)];
      faces.Add(0, line->f);
      faces.Add(SideOfB(), line->g);
      if (line->copies >= 0) {
        faces.AddAll(copyFaces[static_cast<std::size_t>(line->copies)]);
        copyFaces[static_cast<std::size_t>(line->copies)] = CopyFaces();
      }
      line->copies = kDroppedCopy;
    }
    if (!copyFaces.empty()) JoinReversedCopies(kept, copyFaces);
    for (std::size_t c = 0; c < count; ++c) {
      std::vector<FoundLine>& found = works[c].found;
      found.erase(
          std::remove_if(found.begin(), found.end(), [](const FoundLine& line) { return line.copies == kDroppedCopy; }),
          found.end());
    }
    for (CopyFaces& faces : copyFaces) faces.Finish();
  } catch (const std::bad_alloc&) {
    FailLineStage();
  }
}

// The same line the other way round: the reference faces of its crossings lay on its other side.
FoundLine Reversed(const FoundLine& x) {
  FoundLine r = x;
  std::swap(r.s0, r.s1);
  std::swap(r.p0, r.p1);
  return r;
}

// x or x reversed, whichever runs towards higher x on screen (higher y for a line steeper than 45 degrees): lines
// within the reach of one another give the same one.
FoundLine Canonical(const FoundLine& x) {
  const float dx = x.s1.x - x.s0.x, dy = x.s1.y - x.s0.y;
  return (std::fabs(dx) >= std::fabs(dy) ? dx < 0.0f : dy < 0.0f) ? Reversed(x) : x;
}

void PairWalk::JoinReversedCopies(const std::vector<FoundLine*>& kept, std::vector<CopyFaces>& copyFaces) const {
  CopyIndex index;
  std::vector<FoundLine> lines;  // the index's entries, canonical
  for (FoundLine* line : kept) {
    if (line->copies < 0) continue;
    const FoundLine canonical = Canonical(*line);
    const std::int64_t e =
        index.FindOrAdd(canonical, rule_, [&](std::uint32_t e) -> const FoundLine& { return lines[e]; });
    if (e < 0) {
      lines.push_back(canonical);
      continue;
    }
    // Both lines name the faces of both.
    const std::int32_t to = lines[static_cast<std::size_t>(e)].copies;
    copyFaces[static_cast<std::size_t>(to)].AddAll(copyFaces[static_cast<std::size_t>(line->copies)]);
    copyFaces[static_cast<std::size_t>(line->copies)] = CopyFaces();
    line->copies = to;
  }
}

void PairWalk::FindRuns(ChunkWork& work, const std::vector<CopyFaces>& copyFaces) const {
  work.lines.clear();
  work.failed = false;
  MoreOwnFaces more;
  auto moreOf = [&](const FoundLine& line) -> const MoreOwnFaces* {
    if (line.copies < 0) return nullptr;
    more = copyFaces[static_cast<std::size_t>(line.copies)].Faces();
    return &more;
  };
  try {
    // Once sampling stops on the host's abort, the chunk's other lines are left: the walk drops the chunk.
    if (!scene_.GroupsCoincidentLines()) {
      for (const FoundLine& line : work.found)
        if (!Runs(line, work, moreOf(line))) break;
      return;
    }
    // Crossings on the same screen segment (faces crossing on one axis) share their samples' occluders. The runs
    // come out by segment rather than in the order found, which the walk's sort puts right.
    std::vector<std::uint32_t>& order = work.order;
    order.resize(work.found.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
      const int c = CompareSegments(work.found[x], work.found[y]);
      return c != 0 ? c < 0 : x < y;
    });
    for (std::size_t first = 0, end; first < order.size(); first = end) {
      for (end = first + 1;
           end < order.size() && CompareSegments(work.found[order[first]], work.found[order[end]]) == 0;)
        ++end;
      // A line that stands for copies exempts more faces than the shared occluders answer for: it is looked at alone.
      std::size_t shared = end;
      for (std::size_t k = first; k < end; ++k)
        if (work.found[order[k]].copies >= 0) {
          const auto from = order.begin() + static_cast<std::ptrdiff_t>(first);
          const auto alone = std::partition(from, from + static_cast<std::ptrdiff_t>(end - first),
                                            [&](std::uint32_t k) { return work.found[k].copies < 0; });
          shared = static_cast<std::size_t>(alone - order.begin());
          break;
        }
      bool going = true;
      if (shared - first > 1)
        going = SharedRuns(first, shared, work);
      else if (shared - first == 1)
        going = Runs(work.found[order[first]], work, nullptr);
      for (std::size_t k = shared; k < end && going; ++k)
        going = Runs(work.found[order[k]], work, moreOf(work.found[order[k]]));
      if (!going) break;
    }
  } catch (const std::bad_alloc&) {
    work.failed = true;
  }
}

bool PairWalk::Runs(const FoundLine& found, ChunkWork& work, const MoreOwnFaces* more) const {
  // Visibility, and a segment for every run that its side draws.
  CollectCandidateBuckets(scene_, found.s0, found.s1, work.candidates, nullptr);
  const EdgeOwners owners{found.f, found.g, A_.obj, B_.obj, more};
  const int n = SampleVisibility(scene_, rays_, found.s0, found.s1, found.p0, found.p1, work.candidates, work.occluded,
                                 work.kept, owners, nullptr, nullptr);
  if (n == 0) return false;
  AppendRuns(found, n, work);
  return true;
}

bool PairWalk::SharedRuns(std::size_t first, std::size_t end, ChunkWork& work) const {
  const FoundLine& on = work.found[work.order[first]];
  CollectCandidateBuckets(scene_, on.s0, on.s1, work.candidates, nullptr);
  const int n = FindSampleOccluders(scene_, rays_, on.s0, on.s1, on.p0, on.p1, work.candidates, work.occluders);
  if (n == 0) return false;
  for (std::size_t k = first; k < end; ++k) {
    const FoundLine& found = work.found[work.order[k]];
    EdgeSampleVisibility(work.occluders, EdgeOwners{found.f, found.g, A_.obj, B_.obj}, work.occluded, work.kept);
    AppendRuns(found, n, work);
  }
  return true;
}

void PairWalk::AppendRuns(const FoundLine& found, int n, ChunkWork& work) const {
  const PairObject& owner = found.ownerIsB ? B_ : A_;
  const PairObject& other = found.ownerIsB ? A_ : B_;
  const Point2 s0 = found.s0, s1 = found.s1;
  const Point3 p0 = found.p0, p1 = found.p1;
  const int f = found.f, g = found.g;
  auto stateOf = [&](int i) {
    const bool occluded = work.occluded[i];
    const bool drawable = work.kept[i] && found.brush[occluded ? 1 : 0];
    return (occluded ? 1 : 0) | (drawable ? 2 : 0);
  };
  const Point2 along = s1 - s0;
  Point2 runStart = s0;
  float runDepth = p0.z;
  int state = stateOf(0);
  for (int i = 1; i <= n; ++i) {
    int next = 0;
    if (i < n) {
      next = stateOf(i);
      if (next == state) continue;
    }
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const Point2 runEnd = i == n ? s1 : s0 + along * t;
    const float endDepth = i == n ? p1.z : scene_.DepthAt(p0.z, p1.z, t);
    if (state & 2) {
      PendingLine line;
      line.brush = found.brush[state & 1];
      line.segment.kind = KindBit(kIsect);
      line.segment.mtlLineIndex = found.mtlLine;
      line.segment.start = runStart;
      line.segment.end = runEnd;
      line.segment.startDepth = runDepth;
      line.segment.endDepth = endDepth;
      line.segment.uvwIndex = -1;
      line.segment.instance = owner.index;
      line.segment.otherInstance = other.index;
      line.pair = found.pair;
      line.f = f;
      line.g = g;
      line.face = found.face;
      line.ownerIsB = found.ownerIsB;
      work.lines.push_back(line);
    }
    runStart = runEnd;
    runDepth = endDepth;
    state = next;
  }
}

// The abort checks of one walk: at every kAbortPairs-th pair, the callback is asked and progress reported.
class WalkClock {
 public:
  WalkClock(CheckAbortCallback* abort, int total) : abort_(abort), total_(total) {}
  // Makes the checks due once `visited` pairs have been walked; false on abort.
  bool Reach(std::uint64_t visited) {
    while (next_ <= visited) {
      if (Aborted(abort_)) return false;
      if (abort_) abort_->Progress(static_cast<int>(std::min<std::uint64_t>(next_ / kAbortPairs, 0x7FFFFFFF)), total_);
      next_ += kAbortPairs;
    }
    return true;
  }

 private:
  CheckAbortCallback* abort_;
  int total_;
  std::uint64_t next_ = kAbortPairs;
};

// Puts the crossings of works[0, count) that lie on one screen segment in one chunk, so that their samples are
// looked at once (PairWalk::FindRuns), each chunk taking about as many crossings as before.
void GatherCoincident(std::vector<ChunkWork>& works, std::size_t count) {
  try {
    std::vector<FoundLine> all;
    for (std::size_t c = 0; c < count; ++c) {
      all.insert(all.end(), works[c].found.begin(), works[c].found.end());
      works[c].found.clear();
    }
    std::vector<std::uint32_t> order(all.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
      const int c = CompareSegments(all[x], all[y]);
      return c != 0 ? c < 0 : x < y;
    });
    const std::size_t total = order.size();
    std::size_t chunk = 0;
    for (std::size_t first = 0, end; first < total; first = end) {
      for (end = first + 1; end < total && CompareSegments(all[order[first]], all[order[end]]) == 0;) ++end;
      if (chunk + 1 < count && first >= total * (chunk + 1) / count) ++chunk;
      for (std::size_t k = first; k < end; ++k) works[chunk].found.push_back(all[order[k]]);
    }
  } catch (const std::bad_alloc&) {
    FailLineStage();
  }
}

// How a walk shares its work: the crossings are searched for on the workers when there are several; their runs
// need the screen index, which is built (on the calling thread, once a pass) only when a crossing has been found,
// so that a pass that finds nothing never builds it. Without the index the runs are found on the calling thread.
class WalkSharing {
 public:
  WalkSharing(LineScene& scene, const CheckAbortCallback* abort)
      : scene_(scene), abort_(abort), threads_(scene.Workers().Threads() > 1) {}

  // body(begin, end) over [0, count), on the workers or here.
  void Search(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body) {
    if (threads_)
      scene_.Workers().ForRange(count, 1, body);
    else
      body(0, count);
  }
  // The runs of the crossings in works[0, count) (each chunk's lines replaced by them).
  void FindRuns(const PairWalk& walk, std::vector<ChunkWork>& works, std::size_t count);

 private:
  LineScene& scene_;
  const CheckAbortCallback* abort_;
  bool threads_;
  int index_ = -1;  // whether the screen index was built; -1 before it was asked for
};

void WalkSharing::FindRuns(const PairWalk& walk, std::vector<ChunkWork>& works, std::size_t count) {
  bool found = false;
  for (std::size_t c = 0; c < count; ++c) {
    if (works[c].failed) FailLineStage();
    found = found || !works[c].found.empty();
  }
  if (found && index_ < 0) index_ = scene_.BuildBucketIndex(abort_) ? 1 : 0;
  std::vector<CopyFaces> copyFaces;
  if (found) walk.DropCopies(works, count, copyFaces);
  if (found && scene_.GroupsCoincidentLines() && count > 1) GatherCoincident(works, count);
  auto body = [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end; ++c) walk.FindRuns(works[c], copyFaces);
  };
  if (found && index_ == 1 && threads_)
    scene_.Workers().ForRange(count, 1, body);
  else
    body(0, count);
  for (std::size_t c = 0; c < count; ++c)
    if (works[c].failed) FailLineStage();
}

// The face pairs that the search of an object pair handed on, chunk by chunk (see ClusterWalkOfPair).
struct KeptPair {
  int i = -1, j = -1;  // the objects
  std::vector<std::vector<WalkCall>> chunks;
};

// What a pass keeps for the next one: its clusters by object, and the face pairs that the search of each object
// pair that it finished handed on. A later pass whose clusters of both objects of a pair are, bit for bit, these
// (the same faces taking part, at the same camera-space corners, normals, boxes and buckets: a view and meshes that
// did not change) hands on the same face pairs in the same order, so it takes them from here instead of searching,
// and only runs the tests that follow the search. Anything else is found as before. A walk whose search handed on
// more pairs than kKeptPairsPerFace allows is not kept, so memory stays linear in the faces.
struct KeptPass {
  const LineScene* scene = nullptr;
  std::vector<std::unique_ptr<FaceClusters>> clusters;
  std::vector<KeptPair> pairs;  // by i, then j

  KeptPair* Find(int i, int j) {
    const auto at =
        std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(i, j),
                         [](const KeptPair& p, std::pair<int, int> key) { return std::make_pair(p.i, p.j) < key; });
    return at != pairs.end() && at->i == i && at->j == j ? &*at : nullptr;
  }
};

// See SetIntersectionKeptFaceOrder.
std::atomic<bool> gKeptFaceOrder{true};
// See LastIntersectionSearchCounts; under gKeptLock.
IntersectionSearchCounts gLastSearchCounts;
// See SetIntersectionPencils.
std::atomic<bool> gPencils{true};

// The last pass's, of one line scene.
std::mutex gKeptLock;
KeptPass gKept;

// The kept pass of scene, taken out, or an empty one.
KeptPass TakeKeptPass(const LineScene& scene) {
  KeptPass taken;
  const std::lock_guard<std::mutex> lock(gKeptLock);
  if (gKept.scene == &scene) std::swap(taken, gKept);
  return taken;
}

// The lines between objects A and B through their clusters, appended in walk order; false when the walk was
// aborted. The face pairs that the search hands on are taken from `replay` when given (a pass whose clusters of A
// and B were these, bit for bit; they move on to `record`), else searched for; when `record` is given they are put
// there, unless the walk is aborted. The face pairs taken up are added to counts.
bool ClusterWalkOfPair(LineScene& scene, const LineExtractionPass& pass, const SightRaySetup& rays, const PairObject& A,
                       const PairObject& B, const FaceClusters& clustersOfA, const FaceClusters& clustersOfB,
                       WalkSharing& sharing, std::vector<ChunkWork>& works, KeptPair* replay, KeptPair* record,
                       bool masks, IntersectionSearchCounts& counts) {
  std::vector<std::uint8_t> aMeetsB(A.buckets->size());
  for (std::size_t a = 0; a < aMeetsB.size(); ++a) aMeetsB[a] = (*A.buckets)[a].camBox.Intersects(B.obj->CamBox());
  UVWInstance* uvw[2] = {nullptr, nullptr};
  for (int k = 0; k < 2; ++k) {
    const int index = (k == 0 ? A : B).index;
    uvw[k] = index < pass.instanceCount && pass.uvwInstances[index].HasStore() ? &pass.uvwInstances[index] : nullptr;
  }
  CopyRule rule;
  rule.drop = scene.DropsCopiedLines();
  rule.sameObject = A.obj == B.obj;
  rule.uvw[0] = uvw[0] != nullptr;
  rule.uvw[1] = uvw[1] != nullptr;
  rule.masks = masks;
  const PairWalk walk(scene, pass, rays, A, B, clustersOfA, clustersOfB, aMeetsB, rule);
  WalkClock clock(pass.abort, walk.ProgressTotal());
  const auto bucketsA = static_cast<std::uint32_t>(walk.BucketsA());

  // The workers find the lines cluster by cluster; they are then put in the walk's order and appended, with the
  // walk's abort checks between them, as if the bucket pairs had been walked one by one.
  std::vector<PendingLine> lines;
  const std::uint32_t clusters = clustersOfA.Count();
  const std::uint32_t chunks = (clusters + kChunkClusters - 1) / kChunkClusters;
  if (works.size() < chunks) works.resize(chunks);
  if (replay && replay->chunks.size() != chunks) replay = nullptr;
  if (record && !replay) {
    try {
      record->chunks.assign(chunks, {});
    } catch (const std::bad_alloc&) {
      record = nullptr;
    }
  }
  for (std::uint32_t c = 0; c < chunks; ++c) {
    works[c].calls = record && !replay ? &record->chunks[c] : nullptr;
    const std::uint32_t faces =
        std::min((c + 1) * kChunkClusters * kClusterFaces, clustersOfA.count) - c * kChunkClusters * kClusterFaces;
    works[c].callLimit = std::size_t{kKeptPairsPerFace} * faces;
    works[c].unrecorded = false;
  }
  auto body = [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end && !AbortRaised(pass.abort); ++c) {
      if (replay) {
        walk.Replay(replay->chunks[c], works[c]);
        continue;
      }
      const std::uint32_t first = static_cast<std::uint32_t>(c) * kChunkClusters;
      walk.ProcessClusters(first, std::min(first + kChunkClusters, clusters), works[c]);
    }
  };
  sharing.Search(chunks, body);
  for (std::uint32_t c = 0; c < chunks; ++c) {
    counts.facePairs += works[c].facePairs;
    works[c].facePairs = 0;
    works[c].calls = nullptr;
    // A chunk whose search ran out of memory fails the stage below; nothing of the walk is kept then, nor of one
    // that handed on more pairs than are kept.
    if (record && (works[c].failed || works[c].unrecorded)) record->chunks.clear();
  }
  if (AbortRaised(pass.abort)) {
    if (record) record->chunks.clear();
    return false;
  }
  if (record && replay) std::swap(record->chunks, replay->chunks);
  sharing.FindRuns(walk, works, chunks);
  if (AbortRaised(pass.abort)) return false;
  try {
    std::size_t found = 0;
    for (std::uint32_t c = 0; c < chunks; ++c) found += works[c].lines.size();
    lines.reserve(found);
    for (std::uint32_t c = 0; c < chunks; ++c) lines.insert(lines.end(), works[c].lines.begin(), works[c].lines.end());
    std::stable_sort(lines.begin(), lines.end(), WalkOrder);
  } catch (const std::bad_alloc&) {
    FailLineStage();
  }
  for (const PendingLine& line : lines) {
    if (!clock.Reach(line.pair + 1)) return false;
    LineSegment seg = line.segment;
    const PairObject& owner = line.ownerIsB ? B : A;
    if (UVWInstance* u = uvw[line.ownerIsB ? 1 : 0])
      seg.uvwIndex = u->AddSegmentUVW(owner.inst, scene.Unproject(seg.start, seg.startDepth),
                                      scene.Unproject(seg.end, seg.endDepth), line.face);
    // A segment that cannot be appended is dropped.
    line.brush->segments.Append(seg);
  }
  return clock.Reach(walk.StartOf(bucketsA));
}

// Whether a face of an object that may hide lines has none-mask or hidden-mask targets: then what hides a line also
// depends on the material IDs of its faces.
bool AnyMaskTargets(LineScene& scene, const CheckAbortCallback* abort) {
  for (int i = 0; i < scene.NumObjects(); ++i) {
    LineSceneObject& obj = *scene.GetObject(i);
    // Objects whose buckets cannot be built are not looked at by the hidden-line test either.
    if (!obj.IsBound() || obj.skip || !obj.BuildFaceBuckets(abort)) continue;
    for (const std::span<const FaceBucket> list : {std::span<const FaceBucket>(obj.Buckets()), obj.StackBuckets()})
      for (const FaceBucket& b : list)
        if (b.orFlags & (FF_NONE_MASK_TARGETS | FF_HIDDEN_MASK_TARGETS)) return true;
  }
  return false;
}

}  // namespace

void SetIntersectionKeptFaceOrder(bool on) {
  gKeptFaceOrder.store(on, std::memory_order_relaxed);
}

void SetIntersectionPencils(bool on) {
  gPencils.store(on, std::memory_order_relaxed);
}

IntersectionSearchCounts LastIntersectionSearchCounts() {
  const std::lock_guard<std::mutex> lock(gKeptLock);
  return gLastSearchCounts;
}

bool ExtractIntersectionEdges(const LineExtractionPass& pass) {
  return ExtractIntersectionEdges(pass, TheLineScene());
}

void DropKeptIntersectionSearch() {
  KeptPass dropped;
  const std::lock_guard<std::mutex> lock(gKeptLock);
  std::swap(dropped, gKept);
}

bool ExtractIntersectionEdges(const LineExtractionPass& pass, LineScene& scene) {
  CritSectLock guard(scene.Lock());
  if (!pass.uvwInstances) return false;
  if (scene.NumObjects() == 0 || !pass.renderer) return true;

  const LineScenePass scenePass(scene, pass.outsideLength, pass.options);
  if (scene.Options().skipExtractKind[kIsect]) return true;

  auto takesPart = [&](const LineSceneObject& obj) { return obj.IsBound() && !obj.skip; };
  auto isectUsed = [&](int i) { return pass.infos && pass.infos->IsectUsed(i); };
  std::vector<std::pair<int, int>> pairs;
  const int objects = scene.NumObjects();
  for (int i = 0; i < objects; ++i) {
    LineSceneObject& a = *scene.GetObject(i);
    if (!takesPart(a)) continue;
    for (int j = i; j < objects; ++j) {
      LineSceneObject& b = *scene.GetObject(j);
      if (takesPart(b) && (isectUsed(i) || isectUsed(j)) && a.CamBox().Intersects(b.CamBox())) pairs.emplace_back(i, j);
    }
  }
  if (pairs.empty()) return true;

  // Every object's buckets are built here, on this thread (and the screen index once it is needed, see
  // WalkSharing); the workers only read.
  WalkSharing sharing(scene, pass.abort);
  SightRaySetup rays = MakeSightRaySetup(scene);
  rays.abort = pass.abort;
  rays.throughSample = true;
  std::vector<PairObject> bound(static_cast<std::size_t>(objects));
  // This pass's clusters and face pairs, kept for the next pass when it ends; the last pass's, when they are the same.
  KeptPass kept = TakeKeptPass(scene);
  KeptPass next;
  next.scene = &scene;
  next.clusters.resize(static_cast<std::size_t>(objects));
  std::vector<std::unique_ptr<FaceClusters>>& clusters = next.clusters;
  std::vector<std::uint8_t> asKept(static_cast<std::size_t>(objects), 0);
  std::vector<ChunkWork> works;
  IntersectionSearchCounts counts;
  const bool masks = scene.DropsCopiedLines() && AnyMaskTargets(scene, pass.abort);
  const int total = static_cast<int>(pairs.size());
  for (int c = 0; c < total; ++c) {
    if (Aborted(pass.abort)) break;
    SetPassProgressTitle(pass.abort, IDS_LINE_DETECT_INTERSECTING_EDGES, c + 1, total);
    const auto [i, j] = pairs[static_cast<std::size_t>(c)];
    PairObject& A = bound[static_cast<std::size_t>(i)];
    PairObject& B = bound[static_cast<std::size_t>(j)];
    if (!A.obj && !A.Bind(*scene.GetObject(i), pass)) continue;
    if (!B.obj && !B.Bind(*scene.GetObject(j), pass)) continue;
    try {
      for (const int k : {i, j}) {
        std::unique_ptr<FaceClusters>& c = clusters[static_cast<std::size_t>(k)];
        if (c) continue;
        c = std::make_unique<FaceClusters>();
        // The order that the line scene keeps for a mesh without spatial order (the screen index makes it), where
        // it keeps one: none is made for the clusters alone, as making it costs more than sorting the faces here.
        const PairObject& o = bound[static_cast<std::size_t>(k)];
        c->Build(o,
                 o.inst->mesh && gKeptFaceOrder.load(std::memory_order_relaxed)
                     ? scene.KeptSpatialFaceOrder(*o.inst->mesh).order
                     : std::span<const std::uint32_t>(),
                 &scene.Workers(),
                 scene.DropsCopiedLines() && gPencils.load(std::memory_order_relaxed) &&
                     !(o.index < pass.instanceCount && pass.uvwInstances[o.index].HasStore()));
        counts.pencilFaces += c->pencilFaces;
        const auto at = static_cast<std::size_t>(k);
        if (at < kept.clusters.size() && kept.clusters[at]) {
          asKept[at] = kept.clusters[at]->SameAs(*c) ? 1 : 0;
          kept.clusters[at].reset();  // compared: what is left of the last pass is its face pairs
        }
      }
      next.pairs.emplace_back();
    } catch (const std::bad_alloc&) {
      FailLineStage();
    }
    KeptPair& record = next.pairs.back();
    record.i = i;
    record.j = j;
    KeptPair* replay =
        asKept[static_cast<std::size_t>(i)] && asKept[static_cast<std::size_t>(j)] ? kept.Find(i, j) : nullptr;
    ClusterWalkOfPair(scene, pass, rays, A, B, *clusters[static_cast<std::size_t>(i)],
                      *clusters[static_cast<std::size_t>(j)], sharing, works, replay, &record, masks, counts);
    if (record.chunks.empty()) next.pairs.pop_back();
  }
  kept = KeptPass();
  const std::lock_guard<std::mutex> lock(gKeptLock);
  gKept = std::move(next);
  gLastSearchCounts = counts;
  return true;
}
