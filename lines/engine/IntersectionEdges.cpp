#include "lines/engine/IntersectionEdges.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "core/util/CritSectLock.h"
#include "host/sdk/Effect.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/RenderInstance.h"
#include "lines/engine/BucketBoxTree.h"
#include "lines/engine/InstanceLinesetInfo.h"
#include "lines/engine/LineCheckAbort.h"
#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineRenderer.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineStages.h"
#include "lines/engine/LineVisibility.h"
#include "lines/engine/LinesetRecord.h"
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
  if (!CrossesPlane(da, db)) return false;
  const Point3 x = a + (b - a) * (da / (da - db));
  const Point3 centroid = (p[0] + p[1] + p[2]) / 3.0f;
  Point3 grown[3];
  for (int k = 0; k < 3; ++k) grown[k] = centroid + (p[k] - centroid) * 1.001f;
  for (int k = 0; k < 3; ++k) {
    // Written so that a NaN fails too.
    if (!(DotProd(Cross(grown[k] - x, grown[(k + 1) % 3] - x), n) >= 0.0f)) return false;
  }
  point = x;
  return true;
}

namespace {

constexpr int kIsect = 3;
// The abort callback is asked, and progress reported, at every this many bucket pairs of the walk.
constexpr std::uint64_t kAbortPairs = 16384;
// Buckets of the first object handed to a worker at once, and chunks handed out before their lines are appended.
constexpr std::uint32_t kChunkBuckets = 4;
constexpr std::size_t kBatchChunks = 256;
// Faces whose normals are closer to parallel than this give no line.
constexpr float kParallel = 0.99999f;
// Lines shorter than this many pixels that lie at one triangle corner are where triangles only touch.
constexpr float kShortLine = 0.05f;
constexpr float kCornerReach = 0.0025f;
// How far the farther end moves along the reference face's normal to find the face's side on screen.
constexpr float kSideProbe = 0.001f;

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
  const std::vector<FaceBucket>* buckets = nullptr;
  const InstanceLinesetInfo* info = nullptr;
  const PartialRenderParamInstance* overrides = nullptr;
  int index = -1;
  bool mirrored = false;

  // False when the object lacks its buckets, face flags or normals.
  bool Bind(LineSceneObject& o, const LineExtractionPass& pass) {
    if (!o.BuildFaceBuckets() || !o.ComputeFaceNormals() || o.Buckets().empty()) return false;
    obj = &o;
    inst = o.Instance();
    faces = inst->mesh->faces().data();
    flags = o.FaceFlags().data();
    mirrored = inst->TestFlag(RenderInstance::kNegParity);
    normals = o.FaceNormals().data();
    normalSign = mirrored ? -1.0f : 1.0f;
    faceBoxes = o.FaceBoxes().data();
    verts = inst->CamVerts().data();
    buckets = &o.Buckets();
    index = o.Index();
    info = pass.infos ? pass.infos->Get(index) : nullptr;
    overrides = pass.overrides && index < pass.instanceCount ? &pass.overrides[index] : nullptr;
    return true;
  }
  int LinesetOfFace(int f) const { return info ? info->LinesetOfMtlId(faces[f].matID) : -1; }
  Point3 Normal(int f) const { return normals[f] * normalSign; }
  void Corners(int f, Point3 out[3]) const {
    for (int k = 0; k < 3; ++k) out[k] = verts[faces[f].v[k]];
  }
};

// A run found by a worker, appended later on the calling thread.
struct PendingLine {
  Kvo3DrawBrush* brush;
  LineSegment segment;
  std::uint64_t pair;  // its bucket pair's place in the walk
  std::int32_t face;   // the owner's face
  bool ownerIsB;
};

// What one chunk of buckets works with and gives.
struct ChunkWork {
  std::vector<std::uint32_t> partners;
  SegmentCandidates candidates;
  BitArray occluded;
  BitArray kept;
  std::vector<PendingLine> lines;
  bool failed = false;
};

// The intersection brush of one side for faces of line sets la and lb (records ra, rb): the lower line-set index
// among those that have one.
Kvo3DrawBrush* ChooseBrush(const LinesetRecord* ra, const LinesetRecord* rb, int la, int lb, int side) {
  Kvo3DrawBrush* a = ra ? ra->BrushFor(side, kIsect) : nullptr;
  Kvo3DrawBrush* b = rb ? rb->BrushFor(side, kIsect) : nullptr;
  if (a && b) return la < lb ? a : b;
  return a ? a : b;
}

int SharedVertices(const Face& f, const Face& g) {
  int n = 0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) n += f.v[i] == g.v[k];
  return n;
}

// The walk over the bucket pairs of objects A and B (the same object for its own crossings).
class PairWalk {
 public:
  PairWalk(LineScene& scene, const LineExtractionPass& pass, const SightRaySetup& rays, const PairObject& a,
           const PairObject& b, const BucketBoxTree& treeOfB)
      : scene_(scene),
        pass_(pass),
        rays_(rays),
        A_(a),
        B_(b),
        tree_(treeOfB),
        same_(a.obj == b.obj),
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

  // Finds the lines of buckets [first, end) of A with their partners in B.
  void ProcessBuckets(std::uint32_t first, std::uint32_t end, ChunkWork& work) const;

 private:
  void BucketPair(std::uint32_t a, std::uint32_t b, ChunkWork& work) const;
  void FacePair(int f, int g, std::uint64_t pair, ChunkWork& work) const;

  LineScene& scene_;
  const LineExtractionPass& pass_;
  const SightRaySetup& rays_;
  const PairObject& A_;
  const PairObject& B_;
  const BucketBoxTree& tree_;
  bool same_;
  std::uint64_t bucketsA_;
  std::uint64_t bucketsB_;
};

void PairWalk::ProcessBuckets(std::uint32_t first, std::uint32_t end, ChunkWork& work) const {
  work.lines.clear();
  work.failed = false;
  try {
    const Box3& boxB = B_.obj->CamBox();
    for (std::uint32_t a = first; a < end; ++a) {
      const FaceBucket& bucket = (*A_.buckets)[a];
      if ((bucket.andFlags & FF_NO_ISECT) || !bucket.camBox.Intersects(boxB)) continue;
      tree_.Query(bucket.camBox, work.partners);
      for (std::uint32_t b : work.partners) {
        if (same_ && b < a) continue;
        BucketPair(a, b, work);
      }
    }
  } catch (const std::bad_alloc&) {
    work.failed = true;
  }
}

void PairWalk::BucketPair(std::uint32_t a, std::uint32_t b, ChunkWork& work) const {
  const FaceBucket& ba = (*A_.buckets)[a];
  const FaceBucket& bb = (*B_.buckets)[b];
  // A face whose box misses the other bucket's box misses every face box in it: the faces of each bucket that
  // meet the other's box, in face order, are all that can pair.
  int fs[kBucketFaces], gs[kBucketFaces];
  int nf = 0, ng = 0;
  const int endA = ba.firstFace + ba.faceCount;
  for (int f = ba.firstFace; f < endA; ++f)
    if (!(A_.flags[f] & FF_NO_ISECT) && BoxesMeet(A_.faceBoxes[f], bb.camBox)) fs[nf++] = f;
  if (nf == 0) return;
  const int endB = bb.firstFace + bb.faceCount;
  for (int g = bb.firstFace; g < endB; ++g)
    if (!(B_.flags[g] & FF_NO_ISECT) && BoxesMeet(B_.faceBoxes[g], ba.camBox)) gs[ng++] = g;
  const bool oneBucket = same_ && a == b;
  const std::uint64_t pair = Ordinal(a, b);
  for (int i = 0; i < nf; ++i) {
    const int f = fs[i];
    const Box3& boxF = A_.faceBoxes[f];
    for (int j = 0; j < ng; ++j) {
      const int g = gs[j];
      // Within one bucket each pair once: only the faces after f.
      if (oneBucket && g <= f) continue;
      if (!BoxesMeet(boxF, B_.faceBoxes[g])) continue;
      // Neighbours that share an edge meet along it; that is no line.
      if (same_ && SharedVertices(A_.faces[f], B_.faces[g]) >= 2) continue;
      FacePair(f, g, pair, work);
    }
  }
}

// Whether the six SegmentCrossesTriangle calls of a face pair (t1 with normal nf, t2 with ng) can give two
// different points; when they cannot, the pair gives no line, and the calls need not be made. A call whose
// segment ends at a corner of the other triangle gives that corner; any other call gives a point only where its
// segment crosses the plane strictly. So the pair can give at most as many different points as it has shared
// corners and crossings of segments that end at no shared corner.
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

void PairWalk::FacePair(int f, int g, std::uint64_t pair, ChunkWork& work) const {
  Point3 t1[3], t2[3];
  A_.Corners(f, t1);
  B_.Corners(g, t2);
  Point3 nf = A_.Normal(f), ng = B_.Normal(g);
  if (std::fabs(DotProd(nf, ng)) >= std::sqrt(LengthSquared(nf)) * std::sqrt(LengthSquared(ng)) * kParallel) return;
  if (!MayGiveLine(t1, nf, t2, ng)) return;

  LineRenderer& renderer = *pass_.renderer;
  const int la = A_.LinesetOfFace(f), lb = B_.LinesetOfFace(g);
  const LinesetRecord* ra = renderer.GetRecord(la);
  const LinesetRecord* rb = renderer.GetRecord(lb);
  Kvo3DrawBrush* brush[2] = {ChooseBrush(ra, rb, la, lb, 0), ChooseBrush(ra, rb, la, lb, 1)};
  if (!brush[0] && !brush[1]) return;

  Point3 points[6];
  int count = 0;
  for (int k = 0; k < 3; ++k)
    if (SegmentCrossesTriangle(t1, nf, t2[k], t2[(k + 1) % 3], points[count])) ++count;
  for (int k = 0; k < 3; ++k)
    if (SegmentCrossesTriangle(t2, ng, t1[k], t1[(k + 1) % 3], points[count])) ++count;
  if (count < 2) return;

  // The two ends: with more points, the first of the lowest and of the highest along the line (where all are
  // equal, that point twice).
  Point3 p0 = points[0], p1 = points[1];
  bool allEqual = true;
  for (int k = 1; k < count; ++k) allEqual = allEqual && points[k] == points[0];
  if (allEqual) return;
  if (count > 2) {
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
  const PairObject& other = ownerIsB ? A_ : B_;
  const int ownerFace = ownerIsB ? g : f;
  const std::uint16_t mtlLine =
      owner.overrides ? owner.overrides->GetMtlLineIndex(owner.faces[ownerFace].matID) : kNoMtlLineIndex;

  // Visibility, and a segment for every run that its side draws.
  CollectCandidateBuckets(scene_, s0, s1, work.candidates, nullptr);
  const EdgeOwners owners{f, g, A_.obj, B_.obj};
  const int n = SampleVisibility(scene_, rays_, s0, s1, p0, p1, work.candidates, work.occluded, work.kept, owners,
                                 nullptr, nullptr);
  auto stateOf = [&](int i) {
    const bool occluded = work.occluded[i];
    const bool drawable = work.kept[i] && brush[occluded ? 1 : 0];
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
      line.brush = brush[state & 1];
      line.segment.kind = KindBit(kIsect);
      line.segment.mtlLineIndex = mtlLine;
      line.segment.start = runStart;
      line.segment.end = runEnd;
      line.segment.startDepth = runDepth;
      line.segment.endDepth = endDepth;
      line.segment.uvwIndex = -1;
      line.segment.instance = owner.index;
      line.segment.otherInstance = other.index;
      line.pair = pair;
      line.face = ownerFace;
      line.ownerIsB = ownerIsB;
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

// The lines between objects A and B, appended in walk order; false when the walk was aborted.
bool IntersectionEdgesOfPair(LineScene& scene, const LineExtractionPass& pass, const SightRaySetup& rays,
                             const PairObject& A, const PairObject& B, const BucketBoxTree& treeOfB, bool shareWork,
                             std::vector<ChunkWork>& works) {
  const PairWalk walk(scene, pass, rays, A, B, treeOfB);
  WalkClock clock(pass.abort, walk.ProgressTotal());
  const auto bucketsA = static_cast<std::uint32_t>(walk.BucketsA());
  const std::uint32_t chunks = (bucketsA + kChunkBuckets - 1) / kChunkBuckets;
  UVWInstance* uvw[2] = {nullptr, nullptr};
  for (int k = 0; k < 2; ++k) {
    const int index = (k == 0 ? A : B).index;
    uvw[k] = index < pass.instanceCount && pass.uvwInstances[index].HasStore() ? &pass.uvwInstances[index] : nullptr;
  }

  for (std::uint32_t batch = 0; batch < chunks; batch += kBatchChunks) {
    const std::uint32_t batchChunks = std::min<std::uint32_t>(kBatchChunks, chunks - batch);
    auto body = [&](std::size_t begin, std::size_t end) {
      for (std::size_t c = begin; c < end; ++c) {
        const std::uint32_t first = (batch + static_cast<std::uint32_t>(c)) * kChunkBuckets;
        walk.ProcessBuckets(first, std::min(first + kChunkBuckets, bucketsA), works[c]);
      }
    };
    if (shareWork)
      scene.Workers().ForRange(batchChunks, 1, body);
    else
      body(0, batchChunks);
    for (std::uint32_t c = 0; c < batchChunks; ++c) {
      if (works[c].failed) FailLineStage();
      for (const PendingLine& line : works[c].lines) {
        if (!clock.Reach(line.pair + 1)) return false;
        LineSegment seg = line.segment;
        const PairObject& owner = line.ownerIsB ? B : A;
        if (UVWInstance* u = uvw[line.ownerIsB ? 1 : 0])
          seg.uvwIndex = u->AddSegmentUVW(owner.inst, scene.Unproject(seg.start, seg.startDepth),
                                          scene.Unproject(seg.end, seg.endDepth), line.face);
        // A segment that cannot be appended is dropped.
        line.brush->segments.Append(seg);
      }
      const std::uint32_t next = std::min((batch + c + 1) * kChunkBuckets, bucketsA);
      if (!clock.Reach(walk.StartOf(next))) return false;
    }
  }
  return true;
}

}  // namespace

bool ExtractIntersectionEdges(const LineExtractionPass& pass) {
  return ExtractIntersectionEdges(pass, TheLineScene());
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

  // Every object's buckets and the screen index are built here, on this thread; then the workers only read.
  const bool shareWork = scene.BuildBucketIndex() && scene.Workers().Threads() > 1;
  const SightRaySetup rays = MakeSightRaySetup(scene);
  std::vector<PairObject> bound(static_cast<std::size_t>(objects));
  std::vector<std::unique_ptr<BucketBoxTree>> trees(static_cast<std::size_t>(objects));
  std::vector<ChunkWork> works(kBatchChunks);
  const int total = static_cast<int>(pairs.size());
  for (int c = 0; c < total; ++c) {
    if (Aborted(pass.abort)) break;
    SetPassProgressTitle(pass.abort, IDS_LINE_DETECT_INTERSECTING_EDGES, c + 1, total);
    const auto [i, j] = pairs[static_cast<std::size_t>(c)];
    PairObject& A = bound[static_cast<std::size_t>(i)];
    PairObject& B = bound[static_cast<std::size_t>(j)];
    if (!A.obj && !A.Bind(*scene.GetObject(i), pass)) continue;
    if (!B.obj && !B.Bind(*scene.GetObject(j), pass)) continue;
    std::unique_ptr<BucketBoxTree>& tree = trees[static_cast<std::size_t>(j)];
    if (!tree) {
      try {
        tree = std::make_unique<BucketBoxTree>();
        tree->Build(*B.buckets);
      } catch (const std::bad_alloc&) {
        FailLineStage();
      }
    }
    IntersectionEdgesOfPair(scene, pass, rays, A, B, *tree, shareWork, works);
  }
  return true;
}
