#include "lines/engine/IntersectionEdges.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <span>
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
// Buckets of the first object handed to a worker at once, and chunks handed out before their lines are appended
// (tree walk).
constexpr std::uint32_t kChunkBuckets = 4;
constexpr std::size_t kBatchChunks = 256;
// Faces of a cluster (see FaceClusters), and clusters of the first object handed to a worker at once.
constexpr std::uint32_t kClusterFaces = 16;
constexpr std::uint32_t kChunkClusters = 8;
// A mesh whose buckets span on average more than this many times the extent of a face of theirs is walked through
// clusters; one in spatial order, whose buckets are compact, through its bucket tree, which is quicker there.
constexpr double kCompactBucketSpan = 24.0;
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
  std::int32_t f;      // the face pair: f of A, g of B
  std::int32_t g;
  std::int32_t face;   // the owner's face
  bool ownerIsB;
};

// The walk's order of lines: bucket pair, then face f, then face g (a face pair's runs keep their order).
bool WalkOrder(const PendingLine& x, const PendingLine& y) {
  if (x.pair != y.pair) return x.pair < y.pair;
  if (x.f != y.f) return x.f < y.f;
  return x.g < y.g;
}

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

// Spreads the low 10 bits of v to every third bit.
std::uint32_t SpreadBits(std::uint32_t v) {
  v &= 0x3FFu;
  v = (v | (v << 16)) & 0x030000FFu;
  v = (v | (v << 8)) & 0x0300F00Fu;
  v = (v | (v << 4)) & 0x030C30C3u;
  v = (v | (v << 2)) & 0x09249249u;
  return v;
}

// The faces of one object that can cross anything, in spatial order (the Morton order of their box centres, face
// order among equals), in runs of kClusterFaces with the box of each run and a box tree over those boxes. The
// buckets are runs of faces in the mesh's order: in a mesh without spatial order (scanned, converted) each spans
// the whole object, and a walk that searched bucket pairs would meet nearly all of them. The clusters only find
// the face pairs whose boxes meet; which of them are tested, and the order in which their lines are appended, stay
// those of the walk over bucket pairs (see PairWalk).
struct FaceClusters {
  std::vector<std::int32_t> faces;
  std::vector<std::uint32_t> bucketOf;  // beside faces: the bucket of each
  std::vector<Box3> faceBoxes;          // beside faces: the box of each (a copy, read in this order)
  std::vector<std::uint32_t> starts;    // cluster c holds faces[starts[c], starts[c + 1])
  std::vector<Box3> boxes;
  // Per bucket: 1 when its camera box holds the box of each of its faces that take part (it is their union, unless
  // a coordinate is not a number). Then boxes that meet a face's box meet its bucket's box too.
  std::vector<std::uint8_t> holdsFaces;
  BucketBoxTree tree;

  std::uint32_t Count() const { return static_cast<std::uint32_t>(boxes.size()); }
  // Throws std::bad_alloc when memory runs out.
  void Build(const PairObject& o);
};

void FaceClusters::Build(const PairObject& o) {
  const std::vector<FaceBucket>& buckets = *o.buckets;
  holdsFaces.assign(buckets.size(), 1);
  // The faces the walk can pair: without FF_NO_ISECT, in a bucket with a camera box, with a box that is a number
  // (a box with a NaN meets nothing). Their keys hold the face now and the Morton code of its centre below.
  std::vector<std::uint64_t> keys;
  Point3 lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
  for (std::uint32_t b = 0; b < buckets.size(); ++b) {
    const FaceBucket& bucket = buckets[b];
    if ((bucket.andFlags & FF_NO_ISECT) || bucket.camBox.IsEmpty()) continue;
    for (int f = bucket.firstFace; f < bucket.firstFace + bucket.faceCount; ++f) {
      const Box3& box = o.faceBoxes[f];
      if ((o.flags[f] & FF_NO_ISECT) || std::isnan(box.pmin.x) || std::isnan(box.pmin.y) || std::isnan(box.pmin.z) ||
          std::isnan(box.pmax.x) || std::isnan(box.pmax.y) || std::isnan(box.pmax.z))
        continue;
      const Box3& bb = bucket.camBox;
      if (!(bb.pmin.x <= box.pmin.x && bb.pmin.y <= box.pmin.y && bb.pmin.z <= box.pmin.z && box.pmax.x <= bb.pmax.x &&
            box.pmax.y <= bb.pmax.y && box.pmax.z <= bb.pmax.z))
        holdsFaces[b] = 0;
      keys.push_back(static_cast<std::uint64_t>(f));
      const Point3 c = box.Center();
      for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(c[k])) continue;
        lo[k] = std::min(lo[k], c[k]);
        hi[k] = std::max(hi[k], c[k]);
      }
    }
  }
  faces.clear();
  bucketOf.clear();
  faceBoxes.clear();
  starts.clear();
  boxes.clear();
  tree.Clear();
  if (keys.empty()) return;
  float scale[3];
  for (int k = 0; k < 3; ++k) scale[k] = hi[k] > lo[k] ? 1023.0f / (hi[k] - lo[k]) : 0.0f;
  for (std::uint64_t& key : keys) {
    const Point3 c = o.faceBoxes[key].Center();
    std::uint32_t q[3];
    for (int k = 0; k < 3; ++k) {
      // fmax and fmin also take a centre that is not a number (half infinite boxes) to an end.
      const float v = std::fmin(std::fmax((c[k] - lo[k]) * scale[k], 0.0f), 1023.0f);
      q[k] = static_cast<std::uint32_t>(v);
    }
    key |= static_cast<std::uint64_t>(SpreadBits(q[0]) | (SpreadBits(q[1]) << 1) | (SpreadBits(q[2]) << 2)) << 32;
  }
  // Least significant digit first, stable: faces with one code stay in face order.
  std::vector<std::uint64_t> sorted(keys.size());
  for (int shift = 32; shift < 62; shift += 10) {
    std::uint32_t count[1025] = {};
    for (const std::uint64_t key : keys) ++count[((key >> shift) & 0x3FFu) + 1];
    for (int d = 0; d < 1024; ++d) count[d + 1] += count[d];
    for (const std::uint64_t key : keys) sorted[count[(key >> shift) & 0x3FFu]++] = key;
    keys.swap(sorted);
  }
  faces.resize(keys.size());
  bucketOf.resize(keys.size());
  faceBoxes.resize(keys.size());
  // The buckets are runs of faces in order: the one of a face is the last that starts at or before it.
  auto firstFaceBelow = [](int f, const FaceBucket& b) { return f < b.firstFace; };
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int f = static_cast<int>(keys[i] & 0xFFFFFFFFu);
    faces[i] = f;
    faceBoxes[i] = o.faceBoxes[f];
    bucketOf[i] = static_cast<std::uint32_t>(std::upper_bound(buckets.begin(), buckets.end(), f, firstFaceBelow) -
                                             buckets.begin() - 1);
  }
  const std::size_t clusters = (faces.size() + kClusterFaces - 1) / kClusterFaces;
  starts.resize(clusters + 1);
  boxes.resize(clusters);
  for (std::size_t c = 0; c < clusters; ++c) {
    starts[c] = static_cast<std::uint32_t>(c * kClusterFaces);
    const std::size_t end = std::min(faces.size(), (c + 1) * kClusterFaces);
    Box3 box = o.faceBoxes[faces[c * kClusterFaces]];
    for (std::size_t i = c * kClusterFaces + 1; i < end; ++i) {
      const Box3& b = o.faceBoxes[faces[i]];
      box.pmin = Point3(std::min(box.pmin.x, b.pmin.x), std::min(box.pmin.y, b.pmin.y), std::min(box.pmin.z, b.pmin.z));
      box.pmax = Point3(std::max(box.pmax.x, b.pmax.x), std::max(box.pmax.y, b.pmax.y), std::max(box.pmax.z, b.pmax.z));
    }
    boxes[c] = box;
  }
  starts[clusters] = static_cast<std::uint32_t>(faces.size());
  tree.Build(std::span<const Box3>(boxes));
}

// The walk over the bucket pairs of objects A and B (the same object for its own crossings). The face pairs that
// it tests are found through the objects' clusters, and every test the walk makes on the way to a face pair is
// made on that pair: its buckets' boxes, the faces' boxes against the other bucket's, and the order of faces.
class PairWalk {
 public:
  // The walk through B's bucket tree.
  PairWalk(LineScene& scene, const LineExtractionPass& pass, const SightRaySetup& rays, const PairObject& a,
           const PairObject& b, const BucketBoxTree& treeOfB)
      : PairWalk(scene, pass, rays, a, b) {
    tree_ = &treeOfB;
  }
  // The walk's face pairs found through the objects' clusters.
  PairWalk(LineScene& scene, const LineExtractionPass& pass, const SightRaySetup& rays, const PairObject& a,
           const PairObject& b, const FaceClusters& clustersOfA, const FaceClusters& clustersOfB,
           const std::vector<std::uint8_t>& aMeetsB)
      : PairWalk(scene, pass, rays, a, b) {
    clustersA_ = &clustersOfA;
    clustersB_ = &clustersOfB;
    aMeetsB_ = &aMeetsB;
  }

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

  // Finds the lines of buckets [first, end) of A with their partners in B, in the walk's order (tree walk).
  void ProcessBuckets(std::uint32_t first, std::uint32_t end, ChunkWork& work) const;
  // Finds the lines of clusters [first, end) of A with their partners in B, in no particular order (cluster walk).
  void ProcessClusters(std::uint32_t first, std::uint32_t end, ChunkWork& work) const;

 private:
  PairWalk(LineScene& scene, const LineExtractionPass& pass, const SightRaySetup& rays, const PairObject& a,
           const PairObject& b)
      : scene_(scene),
        pass_(pass),
        rays_(rays),
        A_(a),
        B_(b),
        same_(a.obj == b.obj),
        bucketsA_(static_cast<std::uint64_t>(a.buckets->size())),
        bucketsB_(static_cast<std::uint64_t>(b.buckets->size())) {}

  void BucketPair(std::uint32_t a, std::uint32_t b, ChunkWork& work) const;
  void ClusterPair(std::uint32_t ca, std::uint32_t cb, ChunkWork& work) const;
  void WalkFacePair(int f, std::uint32_t a, int g, std::uint32_t b, ChunkWork& work) const;
  void FacePair(int f, int g, std::uint64_t pair, ChunkWork& work) const;

  LineScene& scene_;
  const LineExtractionPass& pass_;
  const SightRaySetup& rays_;
  const PairObject& A_;
  const PairObject& B_;
  const BucketBoxTree* tree_ = nullptr;
  const FaceClusters* clustersA_ = nullptr;
  const FaceClusters* clustersB_ = nullptr;
  const std::vector<std::uint8_t>* aMeetsB_ = nullptr;  // per bucket a of A: its camera box meets B's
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
      tree_->Query(bucket.camBox, work.partners);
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

void PairWalk::ProcessClusters(std::uint32_t first, std::uint32_t end, ChunkWork& work) const {
  work.lines.clear();
  work.failed = false;
  try {
    for (std::uint32_t ca = first; ca < end; ++ca) {
      clustersB_->tree.Query(clustersA_->boxes[ca], work.partners);
      for (std::uint32_t cb : work.partners) {
        // An object with itself: each pair of clusters once.
        if (same_ && cb < ca) continue;
        ClusterPair(ca, cb, work);
      }
    }
  } catch (const std::bad_alloc&) {
    work.failed = true;
  }
}

void PairWalk::ClusterPair(std::uint32_t ca, std::uint32_t cb, ChunkWork& work) const {
  // A face whose box misses the other cluster's box misses every face box in it.
  const Box3& boxA = clustersA_->boxes[ca];
  const Box3& boxB = clustersB_->boxes[cb];
  int fs[kClusterFaces], gs[kClusterFaces];
  std::uint32_t as[kClusterFaces], bs[kClusterFaces];
  int nf = 0, ng = 0;
  const Box3* boxesF[kClusterFaces];
  const Box3* boxesG[kClusterFaces];
  for (std::uint32_t i = clustersA_->starts[ca]; i < clustersA_->starts[ca + 1]; ++i) {
    const Box3& box = clustersA_->faceBoxes[i];
    if (!BoxesMeet(box, boxB)) continue;
    as[nf] = clustersA_->bucketOf[i];
    boxesF[nf] = &box;
    fs[nf++] = clustersA_->faces[i];
  }
  if (nf == 0) return;
  for (std::uint32_t i = clustersB_->starts[cb]; i < clustersB_->starts[cb + 1]; ++i) {
    const Box3& box = clustersB_->faceBoxes[i];
    if (!BoxesMeet(box, boxA)) continue;
    bs[ng] = clustersB_->bucketOf[i];
    boxesG[ng] = &box;
    gs[ng++] = clustersB_->faces[i];
  }
  const bool oneCluster = same_ && ca == cb;
  for (int i = 0; i < nf; ++i) {
    const int f = fs[i];
    const Box3& boxF = *boxesF[i];
    for (int j = 0; j < ng; ++j) {
      const int g = gs[j];
      if (!BoxesMeet(boxF, *boxesG[j])) continue;
      if (!same_ || f < g) {
        if (!oneCluster || f < g) WalkFacePair(f, as[i], g, bs[j], work);
      } else if (f > g && !oneCluster) {
        // The walk meets two faces of one object once, the earlier as f.
        WalkFacePair(g, bs[j], f, as[i], work);
      }
    }
  }
}

// Face f (bucket a) of A and g (bucket b) of B, whose boxes meet, tested as the walk over bucket pairs tests them:
// their bucket pair is walked when bucket a's box meets B's box and bucket b's box, and then the two faces are
// looked at when each one's box meets the other's bucket. For an object with itself f comes before g.
void PairWalk::WalkFacePair(int f, std::uint32_t a, int g, std::uint32_t b, ChunkWork& work) const {
  if (!(*aMeetsB_)[a]) return;
  if (!clustersA_->holdsFaces[a] || !clustersB_->holdsFaces[b]) {
    const FaceBucket& ba = (*A_.buckets)[a];
    const FaceBucket& bb = (*B_.buckets)[b];
    if (!BoxesMeet(bb.camBox, ba.camBox)) return;
    if (!BoxesMeet(A_.faceBoxes[f], bb.camBox) || !BoxesMeet(B_.faceBoxes[g], ba.camBox)) return;
  }
  // Neighbours that share an edge meet along it; that is no line.
  if (same_ && SharedVertices(A_.faces[f], B_.faces[g]) >= 2) return;
  FacePair(f, g, Ordinal(a, b), work);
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

// Whether triangle q only touches the plane of triangle p (normal n, through p[0]): its corners all lie on one side
// of the plane, those on the other side no farther than the round-off reach. Such a pair meets at most along q's
// edge or corner in the plane: surfaces that rest on each other there, not surfaces that pass through each other.
// A box standing on a floor is the common case: its sides meet the floor only along their bottom edges, and the
// crossing tests would find points there only where a floor triangle's edge happens to cross a side's plane,
// giving lines on some sides and none on others.
bool OnlyTouches(const Point3 p[3], const Point3& n, const Point3 q[3]) {
  float reach = 0.0f;
  for (int k = 0; k < 3; ++k) {
    for (const Point3* v : {&p[k], &q[k]}) reach = std::max({reach, std::fabs(v->x), std::fabs(v->y), std::fabs(v->z)});
  }
  reach *= kTouchReach * std::sqrt(LengthSquared(n));
  float lo = 0.0f, hi = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const float d = DotProd(n, q[k] - p[0]);
    if (d != d) return false;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  return lo >= -reach || hi <= reach;
}

}  // namespace

int FacePairPoints(const Point3 t1[3], const Point3& nf, const Point3 t2[3], const Point3& ng, Point3 points[6]) {
  if (!MayGiveLine(t1, nf, t2, ng)) return 0;
  int count = 0;
  for (int k = 0; k < 3; ++k)
    if (SegmentCrossesTriangle(t1, nf, t2[k], t2[(k + 1) % 3], points[count])) ++count;
  for (int k = 0; k < 3; ++k)
    if (SegmentCrossesTriangle(t2, ng, t1[k], t1[(k + 1) % 3], points[count])) ++count;
  return count;
}

namespace {

void PairWalk::FacePair(int f, int g, std::uint64_t pair, ChunkWork& work) const {
  Point3 t1[3], t2[3];
  A_.Corners(f, t1);
  B_.Corners(g, t2);
  Point3 nf = A_.Normal(f), ng = B_.Normal(g);
  // Each test below only rejects the pair, so their order is free: the ones that reject most pairs for the least
  // work first.
  Point3 points[6];
  const int count = FacePairPoints(t1, nf, t2, ng, points);
  if (count < 2) return;
  // The two ends: with more points, the first of the lowest and of the highest along the line (where all are
  // equal, that point twice).
  Point3 p0 = points[0], p1 = points[1];
  bool allEqual = true;
  for (int k = 1; k < count; ++k) allEqual = allEqual && points[k] == points[0];
  if (allEqual) return;
  if (std::fabs(DotProd(nf, ng)) >= std::sqrt(LengthSquared(nf)) * std::sqrt(LengthSquared(ng)) * kParallel) return;
  if (OnlyTouches(t1, nf, t2) || OnlyTouches(t2, ng, t1)) return;

  LineRenderer& renderer = *pass_.renderer;
  const int la = A_.LinesetOfFace(f), lb = B_.LinesetOfFace(g);
  const LinesetRecord* ra = renderer.GetRecord(la);
  const LinesetRecord* rb = renderer.GetRecord(lb);
  Kvo3DrawBrush* brush[2] = {ChooseBrush(ra, rb, la, lb, 0), ChooseBrush(ra, rb, la, lb, 1)};
  if (!brush[0] && !brush[1]) return;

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
  if (n == 0) return;  // sampling stopped on the host's abort; the walk drops this chunk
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
      line.f = f;
      line.g = g;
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

// The lines between objects A and B through B's bucket tree, appended in walk order batch by batch; false when
// the walk was aborted.
bool TreeWalkOfPair(LineScene& scene, const LineExtractionPass& pass, const SightRaySetup& rays,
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

  if (works.size() < kBatchChunks) works.resize(kBatchChunks);
  for (std::uint32_t batch = 0; batch < chunks; batch += kBatchChunks) {
    const std::uint32_t batchChunks = std::min<std::uint32_t>(kBatchChunks, chunks - batch);
    auto body = [&](std::size_t begin, std::size_t end) {
      for (std::size_t c = begin; c < end && !AbortRaised(pass.abort); ++c) {
        const std::uint32_t first = (batch + static_cast<std::uint32_t>(c)) * kChunkBuckets;
        walk.ProcessBuckets(first, std::min(first + kChunkBuckets, bucketsA), works[c]);
      }
    };
    if (shareWork)
      scene.Workers().ForRange(batchChunks, 1, body);
    else
      body(0, batchChunks);
    // Chunks after the host's abort were left out, and the abort is never lowered during a pass.
    if (AbortRaised(pass.abort)) return false;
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

// The lines between objects A and B through their clusters, appended in walk order; false when the walk was
// aborted.
bool ClusterWalkOfPair(LineScene& scene, const LineExtractionPass& pass, const SightRaySetup& rays,
                             const PairObject& A, const PairObject& B, const FaceClusters& clustersOfA,
                             const FaceClusters& clustersOfB, bool shareWork, std::vector<ChunkWork>& works) {
  std::vector<std::uint8_t> aMeetsB(A.buckets->size());
  for (std::size_t a = 0; a < aMeetsB.size(); ++a) aMeetsB[a] = (*A.buckets)[a].camBox.Intersects(B.obj->CamBox());
  const PairWalk walk(scene, pass, rays, A, B, clustersOfA, clustersOfB, aMeetsB);
  WalkClock clock(pass.abort, walk.ProgressTotal());
  const auto bucketsA = static_cast<std::uint32_t>(walk.BucketsA());
  UVWInstance* uvw[2] = {nullptr, nullptr};
  for (int k = 0; k < 2; ++k) {
    const int index = (k == 0 ? A : B).index;
    uvw[k] = index < pass.instanceCount && pass.uvwInstances[index].HasStore() ? &pass.uvwInstances[index] : nullptr;
  }

  // The workers find the lines cluster by cluster; they are then put in the walk's order and appended, with the
  // walk's abort checks between them, as if the bucket pairs had been walked one by one.
  std::vector<PendingLine> lines;
  const std::uint32_t clusters = clustersOfA.Count();
  const std::uint32_t chunks = (clusters + kChunkClusters - 1) / kChunkClusters;
  if (works.size() < chunks) works.resize(chunks);
  auto body = [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end && !AbortRaised(pass.abort); ++c) {
      const std::uint32_t first = static_cast<std::uint32_t>(c) * kChunkClusters;
      walk.ProcessClusters(first, std::min(first + kChunkClusters, clusters), works[c]);
    }
  };
  if (shareWork)
    scene.Workers().ForRange(chunks, 1, body);
  else
    body(0, chunks);
  if (AbortRaised(pass.abort)) return false;
  try {
    std::size_t found = 0;
    for (std::uint32_t c = 0; c < chunks; ++c) {
      if (works[c].failed) FailLineStage();
      found += works[c].lines.size();
    }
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

// Whether o's buckets are compact: the mean extent of their camera boxes (width + height + depth) is at most
// kCompactBucketSpan times the mean extent of the boxes of their faces that take part. Either walk gives the same
// lines; this only picks the quicker.
bool CompactBuckets(const PairObject& o) {
  double bucketSpan = 0.0, faceSpan = 0.0;
  std::size_t buckets = 0, faces = 0;
  for (const FaceBucket& b : *o.buckets) {
    if ((b.andFlags & FF_NO_ISECT) || b.camBox.IsEmpty()) continue;
    const Point3 w = b.camBox.Width();
    bucketSpan += double(w.x) + w.y + w.z;
    ++buckets;
    for (int f = b.firstFace; f < b.firstFace + b.faceCount; ++f) {
      if (o.flags[f] & FF_NO_ISECT) continue;
      const Point3 fw = o.faceBoxes[f].Width();
      faceSpan += double(fw.x) + fw.y + fw.z;
      ++faces;
    }
  }
  if (buckets == 0 || faces == 0 || !std::isfinite(bucketSpan) || !std::isfinite(faceSpan)) return true;
  return bucketSpan / double(buckets) <= kCompactBucketSpan * faceSpan / double(faces);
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
  const bool shareWork = scene.BuildBucketIndex(pass.abort) && scene.Workers().Threads() > 1;
  SightRaySetup rays = MakeSightRaySetup(scene);
  rays.abort = pass.abort;
  std::vector<PairObject> bound(static_cast<std::size_t>(objects));
  std::vector<std::unique_ptr<FaceClusters>> clusters(static_cast<std::size_t>(objects));
  std::vector<std::unique_ptr<BucketBoxTree>> trees(static_cast<std::size_t>(objects));
  std::vector<int> compact(static_cast<std::size_t>(objects), -1);
  std::vector<ChunkWork> works;
  const int total = static_cast<int>(pairs.size());
  for (int c = 0; c < total; ++c) {
    if (Aborted(pass.abort)) break;
    SetPassProgressTitle(pass.abort, IDS_LINE_DETECT_INTERSECTING_EDGES, c + 1, total);
    const auto [i, j] = pairs[static_cast<std::size_t>(c)];
    PairObject& A = bound[static_cast<std::size_t>(i)];
    PairObject& B = bound[static_cast<std::size_t>(j)];
    if (!A.obj && !A.Bind(*scene.GetObject(i), pass)) continue;
    if (!B.obj && !B.Bind(*scene.GetObject(j), pass)) continue;
    for (const int k : {i, j})
      if (compact[static_cast<std::size_t>(k)] < 0)
        compact[static_cast<std::size_t>(k)] = CompactBuckets(bound[static_cast<std::size_t>(k)]) ? 1 : 0;
    try {
      if (compact[static_cast<std::size_t>(i)] && compact[static_cast<std::size_t>(j)]) {
        std::unique_ptr<BucketBoxTree>& tree = trees[static_cast<std::size_t>(j)];
        if (!tree) {
          tree = std::make_unique<BucketBoxTree>();
          tree->Build(*B.buckets);
        }
        TreeWalkOfPair(scene, pass, rays, A, B, *tree, shareWork, works);
        continue;
      }
      for (const int k : {i, j}) {
        std::unique_ptr<FaceClusters>& c = clusters[static_cast<std::size_t>(k)];
        if (c) continue;
        c = std::make_unique<FaceClusters>();
        c->Build(bound[static_cast<std::size_t>(k)]);
      }
    } catch (const std::bad_alloc&) {
      FailLineStage();
    }
    ClusterWalkOfPair(scene, pass, rays, A, B, *clusters[static_cast<std::size_t>(i)],
                      *clusters[static_cast<std::size_t>(j)], shareWork, works);
  }
  return true;
}
