#pragma once
// LineSceneObject: what the line scene knows of one render instance of the frame or map being processed: its
// screen and camera bounds, and the geometry caches that edge extraction and the visibility tests share: projected
// vertices, unit face normals, one flag byte per face, faces grouped into buckets with their near-clipped screen
// polygons, and per material ID the objects whose lines its faces treat specially (mask targets).
//
// Init binds the object to its instance or leaves it unbound (no instance): an unbound object gives no edges and
// hides nothing. The caches are built on first use, once per frame; a cache whose building fails is reported as
// absent and is not tried again until the object is released. Everything is in the camera space of the scene:
// the camera looks down -z, so a larger z is nearer. Buckets point at their object, so objects never move.

#include <cstdint>
#include <span>
#include <vector>

#include "host/sdk/BitArray.h"
#include "host/sdk/Box2.h"
#include "host/sdk/Box3.h"
#include "host/sdk/Point.h"
#include "lines/engine/CacheArray.h"

class CheckAbortCallback;
class LineScene;
class LineSceneObject;
class RenderInstance;

// The face-flag byte.
inline constexpr std::uint8_t FF_NEAR_COUNT = 0x03;           // how many vertices lie nearer than the near limit
inline constexpr std::uint8_t FF_BACK = 0x04;                 // back facing (after the flip for a mirroring transform)
inline constexpr std::uint8_t FF_TWO_SIDED = 0x08;            // its material is two sided
inline constexpr std::uint8_t FF_NO_ISECT = 0x10;             // gives no intersection edges
inline constexpr std::uint8_t FF_NO_MASKING = 0x20;           // hides no lines
inline constexpr std::uint8_t FF_NONE_MASK_TARGETS = 0x40;    // its material ID has none-mask targets
inline constexpr std::uint8_t FF_HIDDEN_MASK_TARGETS = 0x80;  // its material ID has hidden-mask targets
// The whole byte of a face that every pass ignores. A near count of 3 never survives, so no live face has it.
inline constexpr std::uint8_t FF_CULLED = 0x33;

inline bool IsCulledFace(std::uint8_t flags) {
  return flags == FF_CULLED;
}
// The number of points a face contributes to the clipped polygons: 3 for a face in front of the near limit, 4 with
// one vertex beyond it, 3 with two, none for a culled face.
inline int ClippedPointCount(std::uint8_t flags) {
  if (IsCulledFace(flags)) return 0;
  return (flags & FF_NEAR_COUNT) == 1 ? 4 : 3;
}

// Whether point p lies inside triangle (a, b, c): the signed areas of (a, b), (b, c) and (c, a) seen from p are
// all above zero or all at most zero. A point on an edge therefore counts for one winding and not for the other.
// Inline: the visibility tests call it for every face under every sample.
inline bool PointInTriangle2D(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
  const float ab = (a.x - p.x) * (b.y - p.y) - (a.y - p.y) * (b.x - p.x);
  const float bc = (b.x - p.x) * (c.y - p.y) - (b.y - p.y) * (c.x - p.x);
  const bool positive = ab > 0.0f;
  if (positive ? !(bc > 0.0f) : !(ab <= 0.0f && bc <= 0.0f)) return false;
  const float ca = (c.x - p.x) * (a.y - p.y) - (c.y - p.y) * (a.x - p.x);
  return positive ? ca > 0.0f : ca <= 0.0f;
}

// A live face's corners, camera space and screen, in the face's vertex order: a copy that the passes over faces read
// in place of the vertices (see LineSceneObject::FaceCorners).
struct FaceCorners {
  Point3 cam[3];
  Point2 screen[3];
  std::uint32_t unused = 0;  // one record a cache line
};
static_assert(sizeof(FaceCorners) == 64);

// The most faces a bucket spans.
inline constexpr int kBucketFaces = 32;

// A run of up to kBucketFaces faces of one object, which starts and ends with a live face (culled faces inside it stay
// in its range). The boxes bound its live faces: camera-space vertices and clipped screen polygons. Its face masks
// have bit k for face firstFace + k.
struct FaceBucket {
  LineSceneObject* owner = nullptr;
  Box3 camBox;
  FBox2 screenBox;
  std::int32_t firstFace = 0;
  std::int32_t firstPoint = 0;  // index of its first face's first point in the object's clipped polygons
  std::uint16_t faceCount = 0;
  std::uint8_t andFlags = 0xFF;  // AND and OR of the flags of every face scanned for it
  std::uint8_t orFlags = 0;
  std::uint32_t maskingFaces = 0;  // live faces that may hide lines (without FF_NO_MASKING)
};

// A copy of a face in a stack found across buckets (LineSceneObject::StackBuckets): the face and its bucket.
struct FaceCopy {
  std::int32_t face;
  std::int32_t bucket;
};

// A stack of copies of a face found across buckets: its copies, in face order, and the bounds that every copy's
// bucket holds (so that a point or range these pass passes every copy's bucket); inner is false when a bound of a
// copy's bucket is not a number.
struct FaceStack {
  std::uint32_t firstCopy = 0;
  std::uint32_t copyCount = 0;
  FBox2 innerScreen;
  float innerZMin = 0.0f;  // the greatest camBox.pmin.z of the copies' buckets
  float innerZMax = 0.0f;  // the least camBox.pmax.z
  bool inner = false;
};

// One entry per scene object: which of its material IDs are targets, or all of them.
struct MaskTargetEntry {
  BitArray mtlIds;  // over the target object's material IDs; empty: none
  std::int32_t wholeObject = 0;
};

// The targets of one material ID of an object: empty, or one entry per scene object.
class MaskTargetList {
 public:
  bool Empty() const { return entries_.empty(); }
  int Size() const { return static_cast<int>(entries_.size()); }
  // Gives the list one (empty) entry per scene object, unless it has entries already.
  void SizeTo(int objectCount);
  MaskTargetEntry& Entry(int i) { return entries_[static_cast<std::size_t>(i)]; }
  // False outside the list; true for a whole-object entry; false for an empty bit set; else the bit of the
  // material ID modulo the bit count.
  bool IsTarget(int objectIndex, int mtlId) const;

 private:
  std::vector<MaskTargetEntry> entries_;
};

class LineSceneObject {
 public:
  LineSceneObject() = default;
  LineSceneObject(const LineSceneObject&) = delete;
  LineSceneObject& operator=(const LineSceneObject&) = delete;

  // Binds the object to inst, or leaves it unbound when the instance takes no part in the frame: it has no mesh
  // or no face or no vertex; its node is invisible to the camera (mapRender 0) or to reflections and refractions
  // (mapRender 1); it is hidden or a clipping object; or it lies wholly beyond the far limit or nearer than the
  // near limit. Always true.
  bool Init(RenderInstance* inst, int index, LineScene* scene, int mapRender, float nearZ, float farZ);
  // Frees every cache and both target-list tables and unbinds the object.
  void Release();

  // Each returns true at once when its cache exists; false for a skipped or unbound object and after a failed
  // attempt; else builds the cache and answers whether that worked. ClassifyFaces projects the vertices first,
  // BuildFaceBuckets classifies the faces first. Given abort, a build stops once the host's abort is raised (see
  // AbortRaised) and answers false, leaving its cache as if it had never been asked for; the caches it needed first
  // and finished stay.
  bool ProjectVertices(const CheckAbortCallback* abort = nullptr);
  bool ComputeFaceNormals(const CheckAbortCallback* abort = nullptr);
  bool ClassifyFaces(const CheckAbortCallback* abort = nullptr);
  bool BuildFaceBuckets(const CheckAbortCallback* abort = nullptr);

  // Fills the none-mask and hidden-mask lists of every material ID from the Line Functions materials of the
  // instance's material tree; objects are the scene's (indexed by render instance). False when a list cannot be
  // allocated.
  bool BuildMaterialTargetLists(std::span<LineSceneObject> objects);
  // Whether faces of ownMtlId (modulo the material ID count) leave the lines of otherObject's otherMtlId unhidden
  // (none-mask), or drop them where they pass behind (hidden-mask).
  bool IsNoneMaskTarget(int ownMtlId, int otherObject, int otherMtlId) const;
  bool IsHiddenMaskTarget(int ownMtlId, int otherObject, int otherMtlId) const;

  RenderInstance* Instance() const { return instance_; }
  LineScene* Scene() const { return scene_; }
  int Index() const { return index_; }
  bool IsBound() const { return instance_ != nullptr; }
  const FBox2& ScreenBox() const { return screenBox_; }
  const Box3& CamBox() const { return camBox_; }
  bool NegParity() const { return negParity_; }
  float NearZ() const { return nearZ_; }
  float FarZ() const { return farZ_; }
  int MtlIdCount() const { return mtlIdCount_; }

  // The caches; empty until built (and when building failed).
  std::span<const std::uint8_t> FaceFlags() const { return faceFlags_.Span(); }
  std::span<const Point2> ProjectedVerts() const { return projectedVerts_.Span(); }
  std::span<const Point3> FaceNormals() const { return faceNormals_.Span(); }
  // Per face, its corners (written for live faces only), made with the face flags for a mesh whose scene keeps an
  // order of its faces (LineScene::KeepsFaceOrder: its faces, and so the vertices they name, come in no spatial
  // order), so that the passes that go over the faces in their own order read one record a face where they would
  // read six vertex records from anywhere. Empty for every other mesh, which reads its vertices near one another.
  std::span<const FaceCorners> FaceCornersCopy() const { return faceCorners_.Span(); }
  const std::vector<FaceBucket>& Buckets() const { return buckets_; }
  int NumBuckets() const { return static_cast<int>(buckets_.size()); }
  std::span<const Box3> FaceBoxes() const { return faceBoxes_.Span(); }
  std::span<const Point2> ClippedPolygons() const { return clippedPolygons_.Span(); }
  // Per face, where its clipped polygon starts in ClippedPolygons (built with the buckets; unspecified for culled
  // faces).
  std::span<const std::int32_t> PolygonStarts() const { return polygonStarts_.Span(); }

  // Stacked faces (built with the buckets). Masking faces with the same camera-space corners in the same order, the
  // same flags and material ID, in buckets with the same boxes, answer every visibility test alike but for being an
  // edge's own face: the first of them in face order stands for the stack, and the others are taken out of their
  // buckets' masking faces, so that a sample under a stack of copies looks at one face. Only buckets that share
  // their boxes with another are looked at (a stack inside one bucket is at most kBucketFaces deep). StackOf(f) is the
  // face that stands for f's stack (f itself when f is alone or a masking face of no stack, and for every face of an
  // object without stacks); StackSize(f), for a face that stands for a stack, how many faces it holds (3 for 3 or
  // more).
  bool HasStacks() const { return !stackOf_.empty(); }
  int StackOf(int face) const { return stackOf_.empty() ? face : stackOf_[static_cast<std::size_t>(face)]; }
  int StackSize(int face) const { return stackOf_.empty() ? 1 : stackSize_[static_cast<std::size_t>(face)]; }

  // Stacks folded across buckets (FoldAcrossBuckets): faces with the same corners, flags and material ID, in any
  // buckets. Each stack is taken out of its buckets' masking faces and has a bucket of its own, whose one masking face
  // is its first copy and whose boxes bound those of every copy's bucket, so that a point that some copy's bucket
  // would be looked at for looks at the stack's bucket. The visibility tests then ask the stack (StackBucketOf) which
  // copies' buckets hold the point, so that the answer is that of looking at each copy in its own bucket. StackOf and
  // StackSize then name these stacks. Empty until folded.
  std::span<const FaceBucket> StackBuckets() const { return stackBuckets_; }
  // The stack whose bucket b is, or null for any other bucket.
  const FaceStack* StackBucketOf(const FaceBucket& b) const {
    if (stackBuckets_.empty()) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(&b),
               first = reinterpret_cast<std::uintptr_t>(stackBuckets_.data());
    if (at < first || at >= first + stackBuckets_.size() * sizeof(FaceBucket)) return nullptr;
    return &stacks_[(at - first) / sizeof(FaceBucket)];
  }
  std::span<const FaceCopy> CopiesOf(const FaceStack& s) const {
    return std::span<const FaceCopy>(stackCopies_).subspan(s.firstCopy, s.copyCount);
  }
  // Finds the stacks of the object's masking faces across its buckets, once per building of the buckets, in place of
  // those folded within buckets of the same boxes (see StackOf); it costs a look at every masking face, so the scene
  // asks for it only where many faces lie over one spot. folded is set when stacks were found. False when abort
  // stopped it (the buckets are then as they were).
  bool FoldAcrossBuckets(const CheckAbortCallback* abort, bool& folded);

  // Set by an extraction pass for the excluded instance and for objects off its window: the object then neither
  // gives edges nor hides lines during the pass.
  bool skip = false;

 private:
  bool ComputeScreenBox();
  bool CanBuild(bool hasCache, bool attempted) const;
  // Fills the face flags, and the face normals too when normals is not null. False when abort stopped it.
  bool ComputeFaceFlags(Point3* normals, const CheckAbortCallback* abort);
  // False when abort stopped it.
  bool EmitBuckets(const CheckAbortCallback* abort);
  // Finds the stacked faces after the buckets are emitted (see StackOf). False when abort stopped it.
  bool FoldStackedFaces(const CheckAbortCallback* abort);
  void ResetAcrossStacks();

  FBox2 screenBox_;
  Box3 camBox_;
  CacheArray<std::uint8_t> faceFlags_;
  CacheArray<Point2> projectedVerts_;
  CacheArray<Point3> faceNormals_;
  CacheArray<FaceCorners> faceCorners_;
  std::vector<FaceBucket> buckets_;
  CacheArray<Box3> faceBoxes_;
  CacheArray<Point2> clippedPolygons_;
  CacheArray<std::int32_t> polygonStarts_;
  CacheArray<std::int32_t> stackOf_;  // empty when the object has no stacks
  CacheArray<std::uint8_t> stackSize_;
  std::vector<FaceBucket> stackBuckets_;
  std::vector<FaceStack> stacks_;
  std::vector<FaceCopy> stackCopies_;
  bool acrossTried_ = false;
  bool negParity_ = false;
  bool flagsTried_ = false;
  bool projectTried_ = false;
  bool normalsTried_ = false;
  bool bucketsTried_ = false;
  int index_ = -1;
  RenderInstance* instance_ = nullptr;
  LineScene* scene_ = nullptr;
  float nearZ_ = -0.1f;
  float farZ_ = -1.0e30f;
  std::vector<MaskTargetList> noneMask_;
  std::vector<MaskTargetList> hiddenMask_;
  int mtlIdCount_ = 0;
};
