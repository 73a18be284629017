#include "lines/engine/LineSceneObject.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/util/MtlTreeWalk.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/RenderInstance.h"
#include "lines/engine/LineCheckAbort.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineSceneMtlWalkers.h"

namespace {

// Elements per chunk of a shared loop: large enough that a chunk costs far more than taking it.
constexpr std::size_t kChunk = 8192;
constexpr std::size_t kBucketChunk = 256;

// Line Functions switches are read at the host's current time, not the frame's: that is the time the material's
// rollout shows.
TimeValue LineFunctionsTime() {
  Interface* core = GetCOREInterface();
  return core ? core->GetTime() : 0;
}

// body over chunks of count elements on the scene's workers. Given abort, the chunks not begun once the host's abort
// is raised are left out (a chunk costs a few milliseconds at most); answers whether every chunk ran.
template <class Body>
bool ForChunks(LineScene& scene, std::size_t count, std::size_t grain, const CheckAbortCallback* abort, Body&& body) {
  scene.Workers().ForRange(count, grain, [&](std::size_t begin, std::size_t end) {
    if (!AbortRaised(abort)) body(begin, end);
  });
  return !AbortRaised(abort);
}

template <class T>
void Allocate(CacheArray<T>& cache, std::size_t n) {
  if (!cache.Allocate(n)) throw std::bad_alloc();
}

float Cross2(const Point2& a, const Point2& b) {
  return a.x * b.y - a.y * b.x;
}

// Bounds grown by plain minimum and maximum, the values a box grown point by point holds, without the box's test
// for emptiness at every point.
struct Bounds3 {
  static constexpr float kInf = std::numeric_limits<float>::infinity();
  Point3 lo{kInf, kInf, kInf};
  Point3 hi{-kInf, -kInf, -kInf};
  void Add(const Point3& p) {
    lo = Point3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Point3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  void Add(const Bounds3& b) {
    Add(b.lo);
    Add(b.hi);
  }
  bool Empty() const { return lo.x > hi.x; }
  Box3 ToBox() const { return Empty() ? Box3() : Box3(lo, hi); }
};

struct Bounds2 {
  static constexpr float kInf = std::numeric_limits<float>::infinity();
  Point2 lo{kInf, kInf};
  Point2 hi{-kInf, -kInf};
  void Add(const Point2& p) {
    lo = Point2(std::min(lo.x, p.x), std::min(lo.y, p.y));
    hi = Point2(std::max(hi.x, p.x), std::max(hi.y, p.y));
  }
  FBox2 ToBox() const { return lo.x > hi.x ? FBox2() : FBox2(lo, hi); }
};

}  // namespace

void MaskTargetList::SizeTo(int objectCount) {
  if (entries_.empty()) entries_.resize(static_cast<std::size_t>(std::max(objectCount, 0)));
}

bool MaskTargetList::IsTarget(int objectIndex, int mtlId) const {
  if (objectIndex < 0 || objectIndex >= Size()) return false;
  const MaskTargetEntry& e = entries_[static_cast<std::size_t>(objectIndex)];
  if (e.wholeObject) return true;
  const int bits = e.mtlIds.GetSize();
  if (bits == 0 || e.mtlIds.IsEmpty()) return false;
  // Material IDs may be negative in a caller's arithmetic; the remainder is taken into 0..bits-1.
  return e.mtlIds[((mtlId % bits) + bits) % bits];
}

// ---- binding ----

bool LineSceneObject::Init(RenderInstance* inst, int index, LineScene* scene, int mapRender, float nearZ, float farZ) {
  Release();
  instance_ = inst;
  scene_ = scene;
  index_ = index;
  nearZ_ = nearZ;
  farZ_ = farZ;
  bool bound = inst && scene && inst->mesh && inst->mesh->getNumFaces() > 0 && inst->NumVerts() > 0;
  if (bound && inst->node) {
    bound = mapRender ? inst->node->GetSecondaryVisibility() != FALSE : inst->node->GetPrimaryVisibility() != FALSE;
  }
  bound = bound && !inst->TestFlag(RenderInstance::kHidden) && !inst->TestFlag(RenderInstance::kClipObject);
  bound = bound && ComputeScreenBox();
  if (!bound) {
    Release();
    return true;
  }
  Bounds3 cam;
  for (const Point3& v : inst->CamVerts()) cam.Add(v);
  camBox_ = cam.ToBox();
  const Matrix3& n = inst->normalObjToCam;
  negParity_ = DotProd(CrossProd(n.GetRow(0), n.GetRow(1)), n.GetRow(2)) < 0.0f;
  return true;
}

void LineSceneObject::Release() {
  screenBox_.Init();
  camBox_.Init();
  faceFlags_.Reset();
  projectedVerts_.Reset();
  faceNormals_.Reset();
  faceCorners_.Reset();
  buckets_ = {};
  faceBoxes_.Reset();
  clippedPolygons_.Reset();
  polygonStarts_.Reset();
  stackOf_.Reset();
  stackSize_.Reset();
  ResetAcrossStacks();
  noneMask_ = {};
  hiddenMask_ = {};
  negParity_ = false;
  flagsTried_ = projectTried_ = normalsTried_ = bucketsTried_ = false;
  skip = false;
  mtlIdCount_ = 0;
  instance_ = nullptr;
  scene_ = nullptr;
}

bool LineSceneObject::ComputeScreenBox() {
  screenBox_.Init();
  const Box3 cb = TransformBox(instance_->obBox, instance_->objToCam);
  if (cb.IsEmpty()) return false;
  Point3 corner[8];
  for (int i = 0; i < 8; ++i) corner[i] = cb.Corner(i);

  // The box only serves to cull, so it may be larger than what is seen: corners nearer than the near limit are
  // projected as they are, and the near-limit crossings of the box's edges keep the part that is seen inside.
  int notBeyond = 0;
  for (const Point3& c : corner) {
    if (c.z < farZ_) continue;
    screenBox_ += scene_->Project(c);
    ++notBeyond;
  }
  if (notBeyond == 0) return false;
  int notNearer = 0;
  for (const Point3& c : corner) {
    if (c.z > nearZ_) continue;
    screenBox_ += scene_->Project(c);
    ++notNearer;
  }
  if (notNearer == 0) return false;
  if (notNearer == 8) return true;
  for (int a = 0; a < 8; ++a) {
    for (int bit = 1; bit < 8; bit <<= 1) {
      if (a & bit) continue;
      const Point3& p = corner[a];
      const Point3& q = corner[a | bit];
      const bool crosses = (p.z >= nearZ_ && q.z <= nearZ_) || (p.z <= nearZ_ && q.z >= nearZ_);
      if (!crosses || p.z == q.z) continue;
      Point3 x = p + (q - p) * ((nearZ_ - p.z) / (q.z - p.z));
      x.z = nearZ_;
      screenBox_ += scene_->Project(x);
    }
  }
  return true;
}

bool LineSceneObject::CanBuild(bool hasCache, bool attempted) const {
  return !hasCache && !attempted && !skip && instance_;
}

// ---- caches ----

bool LineSceneObject::ProjectVertices(const CheckAbortCallback* abort) {
  if (!projectedVerts_.empty()) return true;
  if (!CanBuild(false, projectTried_)) return false;
  projectTried_ = true;
  try {
    const std::span<const Point3> verts = instance_->CamVerts();
    Allocate(projectedVerts_, verts.size());
    const LineScene& scene = *scene_;
    Point2* out = projectedVerts_.data();
    if (!ForChunks(*scene_, verts.size(), kChunk, abort, [&](std::size_t begin, std::size_t end) {
          for (std::size_t i = begin; i < end; ++i) out[i] = scene.Project(verts[i]);
        })) {
      projectedVerts_.Reset();
      projectTried_ = false;
      return false;
    }
  } catch (const std::bad_alloc&) {
    projectedVerts_.Reset();
    return false;
  }
  return true;
}

namespace {

// (B - A) x (C - A) in double precision.
struct Cross3 {
  double x, y, z;
  Cross3(const Point3& a, const Point3& b, const Point3& c) {
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
    const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
    x = uy * vz - uz * vy;
    y = uz * vx - ux * vz;
    z = ux * vy - uy * vx;
  }
  // The unit normal times sign (-1 for a mirroring transform); zero for a face without area.
  Point3 Unit(double sign) const {
    const double len = std::sqrt(x * x + y * y + z * z);
    // Without a branch, so that the divisions of neighbouring faces overlap.
    const bool usable = len > 0.0 && len <= std::numeric_limits<double>::max();
    const double k = sign / (usable ? len : 1.0);
    const Point3 n(static_cast<float>(x * k), static_cast<float>(y * k), static_cast<float>(z * k));
    return usable ? n : Point3();
  }
};

// Faces ahead whose corners are asked for: a mesh whose vertices come in no spatial order reads every corner from
// far away.
constexpr std::size_t kVertexLookAhead = 8;

void PrefetchCorners(const Face& face, const Point3* cam, const Point2* proj, DWORD numVerts) {
  for (const DWORD v : face.v) {
    if (v >= numVerts) continue;
    __builtin_prefetch(cam + v);
    if (proj) __builtin_prefetch(proj + v);
  }
}

}  // namespace

bool LineSceneObject::ComputeFaceNormals(const CheckAbortCallback* abort) {
  if (!faceNormals_.empty()) return true;
  if (!CanBuild(false, normalsTried_)) return false;
  normalsTried_ = true;
  try {
    const std::span<const Face> faces = instance_->mesh->faces();
    Allocate(faceNormals_, faces.size());
    const double sign = instance_->TestFlag(RenderInstance::kNegParity) ? -1.0 : 1.0;
    const std::span<const Point3> verts = instance_->CamVerts();
    // A face with an index outside the vertices has no normal.
    auto vert = [&verts](DWORD i) { return i < verts.size() ? verts[i] : Point3(); };
    Point3* out = faceNormals_.data();
    if (!ForChunks(*scene_, faces.size(), kChunk, abort, [&](std::size_t begin, std::size_t end) {
          for (std::size_t f = begin; f < end; ++f) {
            const Face& face = faces[f];
            out[f] = Cross3(vert(face.v[0]), vert(face.v[1]), vert(face.v[2])).Unit(sign);
          }
        })) {
      faceNormals_.Reset();
      normalsTried_ = false;
      return false;
    }
  } catch (const std::bad_alloc&) {
    faceNormals_.Reset();
    return false;
  }
  return true;
}

bool LineSceneObject::ClassifyFaces(const CheckAbortCallback* abort) {
  if (!faceFlags_.empty()) return true;
  if (!CanBuild(false, flagsTried_)) return false;
  flagsTried_ = true;
  if (!ProjectVertices(abort)) {
    if (AbortRaised(abort)) flagsTried_ = false;
    return false;
  }
  // The back-face test and the face normals share their cross product: when the normals are still to be built,
  // they are built in the same pass.
  Point3* normals = nullptr;
  if (faceNormals_.empty() && !normalsTried_) {
    try {
      Allocate(faceNormals_, instance_->mesh->faces().size());
      normals = faceNormals_.data();
      normalsTried_ = true;
    } catch (const std::bad_alloc&) {
      faceNormals_.Reset();
    }
  }
  bool done = false;
  try {
    done = ComputeFaceFlags(normals, abort);
  } catch (const std::bad_alloc&) {
  }
  if (done) return true;
  faceFlags_.Reset();
  faceCorners_.Reset();
  if (normals) {
    faceNormals_.Reset();
    normalsTried_ = false;
  }
  if (AbortRaised(abort)) flagsTried_ = false;
  return false;
}

bool LineSceneObject::ComputeFaceFlags(Point3* normals, const CheckAbortCallback* abort) {
  // One starting byte per material ID: two-sidedness, the Line Functions switches and whether mask targets exist.
  Mtl* mtl = instance_->mtl;
  const int ids = CountSubMtlIds(mtl);
  std::vector<std::uint8_t> idFlags(static_cast<std::size_t>(ids));
  const TimeValue t = LineFunctionsTime();
  // A render that forces two sides shows the back of every face, so every face is two-sided here as well.
  const RenderGlobalContext* rc = scene_->GetRenderContext();
  const bool forced = rc && rc->force2Side;
  for (int k = 0; k < ids; ++k) {
    std::uint8_t b = (mtl->Requirements(k) & MTLREQ_2SIDE) ? FF_TWO_SIDED : 0;
    CheckMtlLineCallback cb(t);
    EnumMtlTree(mtl, &cb, k);
    b |= cb.flags;
    if (k < static_cast<int>(noneMask_.size()) && !noneMask_[static_cast<std::size_t>(k)].Empty())
      b |= FF_NONE_MASK_TARGETS;
    if (k < static_cast<int>(hiddenMask_.size()) && !hiddenMask_[static_cast<std::size_t>(k)].Empty())
      b |= FF_HIDDEN_MASK_TARGETS;
    idFlags[static_cast<std::size_t>(k)] = b;
  }

  const std::span<const Face> faces = instance_->mesh->faces();
  const std::span<const Point3> verts = instance_->CamVerts();
  const DWORD numVerts = static_cast<DWORD>(verts.size());
  const Point3* cv = verts.data();
  Allocate(faceFlags_, faces.size());
  const double normalSign = instance_->TestFlag(RenderInstance::kNegParity) ? -1.0 : 1.0;
  const bool parallel = scene_->IsParallel();
  // The parallel test reads the winding on screen. Where the screen's y runs against the camera's (the scales
  // have opposite signs), a face turning counter-clockwise in camera space turns clockwise on screen, so the
  // comparison flips with it: a parallel view must cull the same faces as a perspective one.
  const bool screenMirrors = scene_->ScreenMirrorsWinding();
  const float sliverEps = parallel ? 1e-4f : 1e-6f;
  const Point2* proj = projectedVerts_.data();
  const Point3 origin;

  std::uint8_t* flagOut = faceFlags_.data();
  const std::uint8_t* idFlag = idFlags.data();
  // The copy of the live faces' corners, for a mesh in no spatial order: written here, where the corners are read
  // anyway, in face order. Without memory for it the passes read the vertices.
  faceCorners_.Reset();
  if (scene_->KeepsFaceOrder(*instance_->mesh)) faceCorners_.Allocate(faces.size());
  // The loop is made twice, with and without the copy, so that a mesh without one pays no test for it.
  auto classify = [&](auto withCopy) {
    FaceCorners* cornersOut = faceCorners_.data();
    return ForChunks(*scene_, faces.size(), kChunk, abort, [&](std::size_t begin, std::size_t end) {
      for (std::size_t f = begin; f < end; ++f) {
        if (f + kVertexLookAhead < end) PrefetchCorners(faces[f + kVertexLookAhead], cv, proj, numVerts);
        const Face& face = faces[f];
        const DWORD i0 = face.v[0], i1 = face.v[1], i2 = face.v[2];
        // A face whose index lies outside the vertices has no geometry to read.
        const bool inRange = i0 < numVerts && i1 < numVerts && i2 < numVerts;
        const Point3& a = inRange ? cv[i0] : origin;
        const Point3& b = inRange ? cv[i1] : origin;
        const Point3& c = inRange ? cv[i2] : origin;
        const Cross3 n(a, b, c);
        if (normals) normals[f] = n.Unit(normalSign);

        std::uint8_t& out = flagOut[f];
        out = FF_CULLED;
        if (!inRange) continue;
        if (i0 == i1 || i1 == i2 || i0 == i2) continue;
        const int nearCount = (a.z > nearZ_) + (b.z > nearZ_) + (c.z > nearZ_);
        if (nearCount == 3 || (a.z < farZ_ && b.z < farZ_ && c.z < farZ_)) continue;
        if (a == b || b == c || a == c) continue;
        std::uint8_t flags = forced ? FF_TWO_SIDED : 0;
        if (ids == 1)
          flags |= idFlag[0];
        else if (ids > 1)
          flags |= idFlag[face.matID % static_cast<unsigned>(ids)];
        const Point2& p0 = proj[i0];
        const Point2& p1 = proj[i1];
        const Point2& p2 = proj[i2];
        bool back;
        if (parallel) {
          const float lhs = (p2.y - p0.y) * (p1.x - p0.x);
          const float rhs = (p2.x - p0.x) * (p1.y - p0.y);
          back = screenMirrors ? lhs >= rhs : lhs <= rhs;
        } else {
          back = a.x * n.x + a.y * n.y + a.z * n.z >= 0.0;
        }
        if (negParity_) back = !back;
        if (back) {
          if (!(flags & FF_TWO_SIDED)) continue;
          flags |= FF_BACK;
        }
        if (parallel || nearCount == 0) {
          const Point2 e[3] = {p1 - p0, p2 - p1, p0 - p2};
          const float len[3] = {std::sqrt(LengthSquared(e[0])), std::sqrt(LengthSquared(e[1])),
                                std::sqrt(LengthSquared(e[2]))};
          bool sliver = false;
          for (int j = 0; j < 3 && !sliver; ++j) {
            const int k = (j + 1) % 3;
            sliver = std::fabs(Cross2(e[j], e[k])) <= len[j] * len[k] * sliverEps;
          }
          if (sliver) continue;
        }
        flags |= static_cast<std::uint8_t>(nearCount);
        // Point2::Equals, inline: it runs for every live face.
        auto near = [](const Point2& p, const Point2& q) {
          return std::fabs(p.x - q.x) <= 1e-6f && std::fabs(p.y - q.y) <= 1e-6f;
        };
        if (near(p0, p1) || near(p1, p2) || near(p0, p2)) flags |= FF_NO_MASKING;
        out = flags;
        if constexpr (withCopy()) {
          FaceCorners& corners = cornersOut[f];
          corners.cam[0] = a;
          corners.cam[1] = b;
          corners.cam[2] = c;
          corners.screen[0] = p0;
          corners.screen[1] = p1;
          corners.screen[2] = p2;
        }
      }
    });
  };
  return faceCorners_.empty() ? classify(std::false_type()) : classify(std::true_type());
}

bool LineSceneObject::BuildFaceBuckets(const CheckAbortCallback* abort) {
  if (!buckets_.empty()) return true;
  if (!CanBuild(false, bucketsTried_)) return false;
  bucketsTried_ = true;
  bool done = false;
  try {
    done = ClassifyFaces(abort) && EmitBuckets(abort) && FoldStackedFaces(abort);
  } catch (const std::bad_alloc&) {
  }
  if (done) return true;
  buckets_ = {};
  faceBoxes_.Reset();
  clippedPolygons_.Reset();
  polygonStarts_.Reset();
  stackOf_.Reset();
  stackSize_.Reset();
  ResetAcrossStacks();
  if (AbortRaised(abort)) bucketsTried_ = false;
  return false;
}

bool LineSceneObject::EmitBuckets(const CheckAbortCallback* abort) {
  const std::span<const Face> faces = instance_->mesh->faces();
  const int numFaces = static_cast<int>(faces.size());
  const std::uint8_t* flags = faceFlags_.data();

  // Where each face's points go depends on every face before it: each chunk of faces counts its points, and then
  // numbers its faces' starts after the chunks before it. Where each bucket starts is then found in one pass over
  // the buckets (and the culled faces before them), and filling the buckets is independent per bucket.
  const std::size_t chunks = (static_cast<std::size_t>(numFaces) + kChunk - 1) / kChunk;
  std::vector<std::size_t> chunkPoints(chunks + 1, 0);
  auto chunkFaces = [numFaces](std::size_t c) {
    return std::pair{static_cast<int>(c * kChunk), std::min(static_cast<int>((c + 1) * kChunk), numFaces)};
  };
  scene_->Workers().ForRange(chunks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t c = first; c < last; ++c) {
      const auto [begin, end] = chunkFaces(c);
      std::size_t n = 0;
      for (int f = begin; f < end; ++f) n += static_cast<std::size_t>(ClippedPointCount(flags[f]));
      chunkPoints[c + 1] = n;
    }
  });
  for (std::size_t c = 0; c < chunks; ++c) chunkPoints[c + 1] += chunkPoints[c];
  const std::size_t points = chunkPoints[chunks];
  Allocate(clippedPolygons_, std::max<std::size_t>(points, 1));
  clippedPolygons_[0] = Point2();  // the one point of an object without live faces
  Allocate(faceBoxes_, static_cast<std::size_t>(numFaces));
  Allocate(polygonStarts_, static_cast<std::size_t>(numFaces));
  std::int32_t* polygonStarts = polygonStarts_.data();
  // A culled face gets the start of the next face's points: it has none.
  scene_->Workers().ForRange(chunks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t c = first; c < last; ++c) {
      const auto [begin, end] = chunkFaces(c);
      std::size_t at = chunkPoints[c];
      for (int f = begin; f < end; ++f) {
        polygonStarts[f] = static_cast<std::int32_t>(at);
        at += static_cast<std::size_t>(ClippedPointCount(flags[f]));
      }
    }
  });
  buckets_.reserve(static_cast<std::size_t>(std::max((numFaces + kBucketFaces - 1) / kBucketFaces, 1)));
  for (int f = 0; f < numFaces;) {
    while (f < numFaces && IsCulledFace(flags[f])) ++f;
    if (f == numFaces) break;
    FaceBucket bucket;
    bucket.owner = this;
    bucket.firstFace = f;
    bucket.firstPoint = polygonStarts[f];
    buckets_.push_back(bucket);
    f = std::min(f + kBucketFaces, numFaces);
  }

  const Point2* proj = projectedVerts_.data();
  const Point3* cv = instance_->CamVerts().data();
  const DWORD numVerts = static_cast<DWORD>(instance_->CamVerts().size());
  Point2* polygons = clippedPolygons_.data();
  Box3* faceBoxes = faceBoxes_.data();
  FaceBucket* buckets = buckets_.data();
  const std::size_t count = buckets_.size();
  // The point where edge (a, b) meets the near limit, on screen.
  auto crossing = [this](const Point3& a, const Point3& b) {
    Point3 x = a + (b - a) * ((nearZ_ - a.z) / (b.z - a.z));
    x.z = nearZ_;
    return scene_->Project(x);
  };
  // The corners of live face g come from cam(g, k) and screen(g, k); ahead(g) asks for those of a face to come.
  auto emitBuckets = [&](auto&& ahead, auto&& cam, auto&& screen) {
    return ForChunks(*scene_, count, kBucketChunk, abort, [&](std::size_t begin, std::size_t endBucket) {
      for (std::size_t i = begin; i < endBucket; ++i) {
        FaceBucket& bucket = buckets[i];
        const int first = bucket.firstFace;
        const int end = std::min(first + kBucketFaces, numFaces);
        // The culled faces before the bucket, back to the end of the one before, have no box.
        const int gapStart = i == 0 ? 0 : std::min(buckets[i - 1].firstFace + kBucketFaces, numFaces);
        for (int g = gapStart; g < first; ++g) faceBoxes[g] = Box3();
        Point2* emit = polygons + bucket.firstPoint;
        Bounds3 camBounds;
        Bounds2 screenBounds;
        int lastLive = first;
        for (int g = first; g < end; ++g) {
          ahead(g);
          const std::uint8_t fl = flags[g];
          bucket.andFlags &= fl;
          bucket.orFlags |= fl;
          if (IsCulledFace(fl)) {
            faceBoxes[g] = Box3();
            continue;
          }
          lastLive = g;
          if (!(fl & FF_NO_MASKING)) bucket.maskingFaces |= 1u << (g - first);
          const Point3 v[3] = {cam(g, 0), cam(g, 1), cam(g, 2)};
          Bounds3 faceBounds;
          for (const Point3& p : v) faceBounds.Add(p);
          faceBoxes[g] = faceBounds.ToBox();
          camBounds.Add(faceBounds);

          // Every polygon turns the same way on screen: faces that face away are taken in the other order.
          const bool reversed = ((fl & FF_BACK) != 0) != negParity_;
          const int order[3] = {0, reversed ? 2 : 1, reversed ? 1 : 2};
          Point2 pts[4];
          int n = 0;
          const int nearCount = fl & FF_NEAR_COUNT;
          if (nearCount == 0) {
            for (int k = 0; k < 3; ++k) pts[n++] = screen(g, order[k]);
          } else {
            // The vertex that is alone on its side of the near limit, and the other two in winding order after it.
            int at = 0;
            for (int k = 0; k < 3; ++k) {
              const bool nearer = v[order[k]].z > nearZ_;
              if (nearer == (nearCount == 1)) at = k;
            }
            const int k0 = order[at], k1 = order[(at + 1) % 3], k2 = order[(at + 2) % 3];
            if (nearCount == 1) {
              pts[n++] = crossing(v[k0], v[k1]);
              pts[n++] = screen(g, k1);
              pts[n++] = screen(g, k2);
              pts[n++] = crossing(v[k0], v[k2]);
            } else {
              pts[n++] = screen(g, k0);
              pts[n++] = crossing(v[k0], v[k1]);
              pts[n++] = crossing(v[k0], v[k2]);
            }
          }
          for (int k = 0; k < n; ++k) {
            *emit++ = pts[k];
            screenBounds.Add(pts[k]);
          }
        }
        bucket.camBox = camBounds.ToBox();
        bucket.screenBox = screenBounds.ToBox();
        bucket.faceCount = static_cast<std::uint16_t>(lastLive - first + 1);
      }
    });
  };
  // A mesh in no spatial order reads the copy of its corners, in face order; any other reads its vertices, which
  // lie near one another.
  const FaceCorners* copy = faceCorners_.empty() ? nullptr : faceCorners_.data();
  const bool done =
      copy ? emitBuckets([](int) {}, [copy](int g, int k) -> const Point3& { return copy[g].cam[k]; },
                         [copy](int g, int k) -> const Point2& { return copy[g].screen[k]; })
           : emitBuckets(
                 [&](int g) {
                   if (g + static_cast<int>(kVertexLookAhead) < numFaces)
                     PrefetchCorners(faces[static_cast<std::size_t>(g) + kVertexLookAhead], cv, proj, numVerts);
                 },
                 [&](int g, int k) -> const Point3& { return cv[faces[static_cast<std::size_t>(g)].v[k]]; },
                 [&](int g, int k) -> const Point2& { return proj[faces[static_cast<std::size_t>(g)].v[k]]; });
  if (!done) return false;
  const int tail = buckets_.empty() ? 0 : std::min(buckets_.back().firstFace + kBucketFaces, numFaces);
  for (int g = tail; g < numFaces; ++g) faceBoxes[g] = Box3();
  return true;
}

// ---- stacked faces ----

namespace {

std::uint64_t Mix(std::uint64_t h, std::uint32_t v) {
  h = (h ^ v) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

std::uint64_t Mix(std::uint64_t h, const Point3& p) {
  return Mix(Mix(Mix(h, std::bit_cast<std::uint32_t>(p.x)), std::bit_cast<std::uint32_t>(p.y)),
             std::bit_cast<std::uint32_t>(p.z));
}

bool SameBits(const Point3& a, const Point3& b) {
  return std::memcmp(&a, &b, sizeof(Point3)) == 0;
}

bool SameBoxes(const FaceBucket& a, const FaceBucket& b) {
  return std::memcmp(&a.screenBox, &b.screenBox, sizeof(FBox2)) == 0 &&
         std::memcmp(&a.camBox, &b.camBox, sizeof(Box3)) == 0;
}

// A table of open addressing with at least twice as many slots as it will hold, a power of two.
std::size_t SlotsFor(std::size_t n) {
  return std::bit_ceil(std::max<std::size_t>(2 * n, 16));
}

}  // namespace

void LineSceneObject::ResetAcrossStacks() {
  stackBuckets_ = {};
  stacks_ = {};
  stackCopies_ = {};
  acrossTried_ = false;
}

bool LineSceneObject::FoldStackedFaces(const CheckAbortCallback* abort) {
  stackOf_.Reset();
  stackSize_.Reset();
  ResetAcrossStacks();
  if (!scene_->FoldsStacks()) return true;

  // Buckets with the same boxes share a class: the first of them. A bucket alone in its class is passed by: its
  // faces could stack only among themselves, at most kBucketFaces deep, and a mesh of faces in no stack (each bucket
  // a patch of its own) then costs one look at each bucket.
  const std::size_t count = buckets_.size();
  std::vector<std::uint32_t> boxClass(count);
  std::vector<std::uint8_t> shared(count, 0);
  std::size_t masking = 0;
  {
    constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    std::vector<std::uint32_t> slots(SlotsFor(count), kEmpty);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
      const FaceBucket& b = buckets_[i];
      std::uint64_t h = Mix(Mix(0, b.camBox.pmin), b.camBox.pmax);
      h = Mix(Mix(h, Point3(b.screenBox.pmin.x, b.screenBox.pmin.y, 0.0f)),
              Point3(b.screenBox.pmax.x, b.screenBox.pmax.y, 0.0f));
      for (std::size_t s = h & mask;; s = (s + 1) & mask) {
        if (slots[s] == kEmpty) {
          slots[s] = static_cast<std::uint32_t>(i);
          boxClass[i] = static_cast<std::uint32_t>(i);
          break;
        }
        if (SameBoxes(buckets_[slots[s]], b)) {
          boxClass[i] = slots[s];
          shared[i] = shared[slots[s]] = 1;
          break;
        }
      }
    }
    for (std::size_t i = 0; i < count; ++i)
      if (shared[i]) masking += static_cast<std::size_t>(std::popcount(buckets_[i].maskingFaces));
  }
  if (masking < 2) return true;

  // Each masking face of those buckets in face order: it joins the first face before it with the same corners,
  // flags, material ID and bucket class, or stands for a stack of its own.
  struct Slot {
    std::uint32_t face;
    std::uint32_t boxClass;
  };
  constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::vector<Slot> slots(SlotsFor(masking), Slot{kEmpty, 0});
  const std::size_t mask = slots.size() - 1;
  const Mesh& mesh = *instance_->mesh;
  const std::span<const Face> faces = mesh.faces();
  const Point3* cv = instance_->CamVerts().data();
  const std::uint8_t* flags = faceFlags_.data();
  for (std::size_t i = 0; i < count; ++i) {
    if (i % kBucketChunk == 0 && AbortRaised(abort)) return false;
    if (!shared[i]) continue;
    FaceBucket& bucket = buckets_[i];
    for (std::uint32_t m = bucket.maskingFaces; m != 0; m &= m - 1) {
      const int k = std::countr_zero(m);
      const std::uint32_t g = static_cast<std::uint32_t>(bucket.firstFace + k);
      const Face& face = faces[g];
      const Point3 v[3] = {cv[face.v[0]], cv[face.v[1]], cv[face.v[2]]};
      const std::uint32_t mtl = mesh.getFaceMtlIndex(static_cast<int>(g));
      const std::uint64_t h = Mix(Mix(Mix(Mix(Mix(Mix(0, v[0]), v[1]), v[2]), flags[g]), mtl), boxClass[i]);
      for (std::size_t s = h & mask;; s = (s + 1) & mask) {
        Slot& slot = slots[s];
        if (slot.face == kEmpty) {
          slot = Slot{g, boxClass[i]};
          break;
        }
        if (slot.boxClass != boxClass[i] || flags[slot.face] != flags[g]) continue;
        const Face& other = faces[slot.face];
        if (!SameBits(cv[other.v[0]], v[0]) || !SameBits(cv[other.v[1]], v[1]) || !SameBits(cv[other.v[2]], v[2]) ||
            mesh.getFaceMtlIndex(static_cast<int>(slot.face)) != mtl)
          continue;
        if (stackOf_.empty()) {
          Allocate(stackOf_, faces.size());
          Allocate(stackSize_, faces.size());
          for (std::size_t f = 0; f < faces.size(); ++f) stackOf_[f] = static_cast<std::int32_t>(f);
          std::fill_n(stackSize_.data(), faces.size(), std::uint8_t{1});
        }
        stackOf_[g] = static_cast<std::int32_t>(slot.face);
        std::uint8_t& size = stackSize_[slot.face];
        size = static_cast<std::uint8_t>(std::min(size + 1, 3));
        bucket.maskingFaces &= ~(1u << k);
        break;
      }
    }
  }
  return true;
}

bool LineSceneObject::FoldAcrossBuckets(const CheckAbortCallback* abort, bool& folded) {
  if (acrossTried_ || buckets_.empty() || !scene_->FoldsStacks()) return true;
  const Mesh& mesh = *instance_->mesh;
  const std::span<const Face> faces = mesh.faces();
  const Point3* cv = instance_->CamVerts().data();
  const std::uint8_t* flags = faceFlags_.data();
  const std::size_t count = buckets_.size();
  // Every masking face as the buckets were emitted (the stacks within buckets of the same boxes are found again).
  auto maskingOf = [flags](const FaceBucket& b) {
    std::uint32_t m = 0;
    for (int k = 0; k < b.faceCount; ++k) {
      const std::uint8_t fl = flags[b.firstFace + k];
      if (!IsCulledFace(fl) && !(fl & FF_NO_MASKING)) m |= 1u << k;
    }
    return m;
  };
  try {
    std::vector<std::uint32_t> masks(count);
    std::size_t masking = 0;
    for (std::size_t i = 0; i < count; ++i) {
      masks[i] = maskingOf(buckets_[i]);
      masking += static_cast<std::size_t>(std::popcount(masks[i]));
    }
    // Each masking face joins the first before it with the same corners, flags and material ID.
    constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    std::vector<std::uint32_t> slots(SlotsFor(masking), kEmpty);
    const std::size_t mask = slots.size() - 1;
    std::vector<std::int32_t> first(faces.size());
    std::vector<std::uint32_t> copies(faces.size(), 0);
    std::size_t stacked = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (i % kBucketChunk == 0 && AbortRaised(abort)) return false;
      const FaceBucket& bucket = buckets_[i];
      for (std::uint32_t m = masks[i]; m != 0; m &= m - 1) {
        const std::uint32_t g = static_cast<std::uint32_t>(bucket.firstFace + std::countr_zero(m));
        const Face& face = faces[g];
        const Point3 v[3] = {cv[face.v[0]], cv[face.v[1]], cv[face.v[2]]};
        const std::uint32_t mtl = mesh.getFaceMtlIndex(static_cast<int>(g));
        const std::uint64_t h = Mix(Mix(Mix(Mix(Mix(0, v[0]), v[1]), v[2]), flags[g]), mtl);
        for (std::size_t s = h & mask;; s = (s + 1) & mask) {
          const std::uint32_t f = slots[s];
          if (f == kEmpty) {
            slots[s] = g;
            first[g] = static_cast<std::int32_t>(g);
            copies[g] = 1;
            break;
          }
          const Face& other = faces[f];
          if (flags[f] != flags[g] || !SameBits(cv[other.v[0]], v[0]) || !SameBits(cv[other.v[1]], v[1]) ||
              !SameBits(cv[other.v[2]], v[2]) || mesh.getFaceMtlIndex(static_cast<int>(f)) != mtl)
            continue;
          first[g] = static_cast<std::int32_t>(f);
          if (++copies[f] == 2)
            stacked += 2;
          else
            ++stacked;
          break;
        }
      }
    }
    acrossTried_ = true;
    if (stacked == 0) return true;

    // Every stack in the order of its first copy, its copies after each other in face order, with the bounds of
    // their buckets: the union for the stack's bucket, the intersection for the stack.
    std::vector<FaceBucket> stackBuckets;
    std::vector<FaceStack> stacks;
    std::vector<FaceCopy> stackCopies(stacked);
    std::vector<std::uint32_t> stackIndex(faces.size());
    CacheArray<std::int32_t> stackOf;
    CacheArray<std::uint8_t> stackSize;
    Allocate(stackOf, faces.size());
    Allocate(stackSize, faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f) stackOf[f] = static_cast<std::int32_t>(f);
    std::fill_n(stackSize.data(), faces.size(), std::uint8_t{1});
    std::uint32_t placed = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const FaceBucket& bucket = buckets_[i];
      for (std::uint32_t m = masks[i]; m != 0; m &= m - 1) {
        const int k = std::countr_zero(m);
        const std::size_t g = static_cast<std::size_t>(bucket.firstFace + k);
        const std::size_t r = static_cast<std::size_t>(first[g]);
        if (copies[r] < 2) continue;
        if (r == g) {
          stackIndex[g] = static_cast<std::uint32_t>(stacks.size());
          FaceStack s;
          s.firstCopy = placed;
          s.inner = true;
          s.innerScreen = bucket.screenBox;
          s.innerZMin = bucket.camBox.pmin.z;
          s.innerZMax = bucket.camBox.pmax.z;
          stacks.push_back(s);
          placed += copies[g];
          FaceBucket sb;
          sb.owner = this;
          sb.firstFace = static_cast<std::int32_t>(g);
          sb.firstPoint = polygonStarts_[g];
          sb.faceCount = 1;
          sb.andFlags = sb.orFlags = flags[g];
          sb.maskingFaces = 1;
          sb.screenBox = bucket.screenBox;
          sb.camBox = bucket.camBox;
          stackBuckets.push_back(sb);
          stackSize[g] = static_cast<std::uint8_t>(std::min<std::uint32_t>(copies[g], 3));
        }
        const std::uint32_t at = stackIndex[r];
        FaceStack& s = stacks[at];
        FaceBucket& sb = stackBuckets[at];
        stackCopies[s.firstCopy + s.copyCount++] = FaceCopy{static_cast<std::int32_t>(g), static_cast<std::int32_t>(i)};
        stackOf[g] = static_cast<std::int32_t>(r);
        // The union passes by bounds that are not numbers (a bucket with one holds no point and meets no range);
        // the intersection is not used then.
        const FBox2& b = bucket.screenBox;
        const Box3& c = bucket.camBox;
        sb.screenBox.pmin = Point2(std::fmin(sb.screenBox.pmin.x, b.pmin.x), std::fmin(sb.screenBox.pmin.y, b.pmin.y));
        sb.screenBox.pmax = Point2(std::fmax(sb.screenBox.pmax.x, b.pmax.x), std::fmax(sb.screenBox.pmax.y, b.pmax.y));
        sb.camBox.pmin.z = std::fmin(sb.camBox.pmin.z, c.pmin.z);
        sb.camBox.pmax.z = std::fmax(sb.camBox.pmax.z, c.pmax.z);
        if (std::isnan(b.pmin.x) || std::isnan(b.pmin.y) || std::isnan(b.pmax.x) || std::isnan(b.pmax.y) ||
            std::isnan(c.pmin.z) || std::isnan(c.pmax.z))
          s.inner = false;
        if (s.inner) {
          s.innerScreen.pmin =
              Point2(std::max(s.innerScreen.pmin.x, b.pmin.x), std::max(s.innerScreen.pmin.y, b.pmin.y));
          s.innerScreen.pmax =
              Point2(std::min(s.innerScreen.pmax.x, b.pmax.x), std::min(s.innerScreen.pmax.y, b.pmax.y));
          s.innerZMin = std::max(s.innerZMin, c.pmin.z);
          s.innerZMax = std::min(s.innerZMax, c.pmax.z);
        }
      }
    }
    // Nothing below allocates: the buckets give up their stacked faces.
    for (std::size_t i = 0; i < count; ++i) {
      FaceBucket& bucket = buckets_[i];
      bucket.maskingFaces = masks[i];
      for (std::uint32_t m = masks[i]; m != 0; m &= m - 1) {
        const int k = std::countr_zero(m);
        if (copies[static_cast<std::size_t>(first[static_cast<std::size_t>(bucket.firstFace + k)])] >= 2)
          bucket.maskingFaces &= ~(1u << k);
      }
    }
    stackOf_ = std::move(stackOf);
    stackSize_ = std::move(stackSize);
    stackBuckets_ = std::move(stackBuckets);
    stacks_ = std::move(stacks);
    stackCopies_ = std::move(stackCopies);
    folded = true;
  } catch (const std::bad_alloc&) {
    acrossTried_ = true;
  }
  return true;
}

// ---- mask targets ----

bool LineSceneObject::BuildMaterialTargetLists(std::span<LineSceneObject> objects) {
  noneMask_ = {};
  hiddenMask_ = {};
  mtlIdCount_ = 0;
  if (!instance_) return true;
  Mtl* mtl = instance_->mtl;
  const int ids = CountSubMtlIds(mtl);
  mtlIdCount_ = ids;
  if (ids == 0) return true;
  try {
    noneMask_.resize(static_cast<std::size_t>(ids));
    hiddenMask_.resize(static_cast<std::size_t>(ids));
    const TimeValue t = LineFunctionsTime();
    for (int k = 0; k < ids; ++k) {
      CheckMtlLineTargetCallback cb(t, objects, noneMask_[static_cast<std::size_t>(k)],
                                    hiddenMask_[static_cast<std::size_t>(k)]);
      EnumMtlTree(mtl, &cb, k);
    }
  } catch (const std::bad_alloc&) {
    noneMask_ = {};
    hiddenMask_ = {};
    return false;
  }
  return true;
}

namespace {

bool ListIsTarget(const std::vector<MaskTargetList>& lists, int idCount, int ownMtlId, int otherObject,
                  int otherMtlId) {
  if (lists.empty()) return false;
  const int k = idCount > 0 ? ((ownMtlId % idCount) + idCount) % idCount : 0;
  if (k >= static_cast<int>(lists.size())) return false;
  return lists[static_cast<std::size_t>(k)].IsTarget(otherObject, otherMtlId);
}

}  // namespace

bool LineSceneObject::IsNoneMaskTarget(int ownMtlId, int otherObject, int otherMtlId) const {
  return ListIsTarget(noneMask_, mtlIdCount_, ownMtlId, otherObject, otherMtlId);
}

bool LineSceneObject::IsHiddenMaskTarget(int ownMtlId, int otherObject, int otherMtlId) const {
  return ListIsTarget(hiddenMask_, mtlIdCount_, ownMtlId, otherObject, otherMtlId);
}
