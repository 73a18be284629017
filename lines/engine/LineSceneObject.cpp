#include "lines/engine/LineSceneObject.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/util/MtlTreeWalk.h"
#include "host/sdk/INode.h"
#include "host/sdk/Interface.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/Mtl.h"
#include "host/sdk/RenderInstance.h"
#include "lines/engine/LineScene.h"
#include "lines/engine/LineSceneMtlWalkers.h"

namespace {

constexpr int kBucketFaces = 32;

// Line Functions switches are read at the host's current time, not the frame's: that is the time the material's
// rollout shows.
TimeValue LineFunctionsTime() {
  Interface* core = GetCOREInterface();
  return core ? core->GetTime() : 0;
}

float Cross2(const Point2& a, const Point2& b) {
  return a.x * b.y - a.y * b.x;
}

}  // namespace

bool PointInTriangle2D(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
  const float ab = Cross2(a - p, b - p);
  const float bc = Cross2(b - p, c - p);
  const float ca = Cross2(c - p, a - p);
  return (ab > 0.0f && bc > 0.0f && ca > 0.0f) || (ab <= 0.0f && bc <= 0.0f && ca <= 0.0f);
}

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

bool LineSceneObject::Init(RenderInstance* inst, int index, LineScene* scene, int mapRender, float nearZ,
                           float farZ) {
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
  camBox_.Init();
  for (int i = 0; i < inst->NumVerts(); ++i) camBox_ += inst->GetCamVert(i);
  const Matrix3& n = inst->normalObjToCam;
  negParity_ = DotProd(CrossProd(n.GetRow(0), n.GetRow(1)), n.GetRow(2)) < 0.0f;
  return true;
}

void LineSceneObject::Release() {
  screenBox_.Init();
  camBox_.Init();
  faceFlags_ = {};
  projectedVerts_ = {};
  faceNormals_ = {};
  buckets_ = {};
  faceBoxes_ = {};
  clippedPolygons_ = {};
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

bool LineSceneObject::ProjectVertices() {
  if (!projectedVerts_.empty()) return true;
  if (!CanBuild(false, projectTried_)) return false;
  projectTried_ = true;
  try {
    const int n = instance_->NumVerts();
    projectedVerts_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) projectedVerts_[static_cast<std::size_t>(i)] = scene_->Project(instance_->GetCamVert(i));
  } catch (const std::bad_alloc&) {
    projectedVerts_ = {};
    return false;
  }
  return true;
}

bool LineSceneObject::ComputeFaceNormals() {
  if (!faceNormals_.empty()) return true;
  if (!CanBuild(false, normalsTried_)) return false;
  normalsTried_ = true;
  try {
    const Mesh& mesh = *instance_->mesh;
    const int faces = mesh.getNumFaces();
    faceNormals_.resize(static_cast<std::size_t>(faces));
    const double sign = instance_->TestFlag(RenderInstance::kNegParity) ? -1.0 : 1.0;
    const std::span<const Face> meshFaces = mesh.faces();
    for (int f = 0; f < faces; ++f) {
      const Face& face = meshFaces[static_cast<std::size_t>(f)];
      const Point3 a = instance_->GetCamVert(static_cast<int>(face.v[0]));
      const Point3 b = instance_->GetCamVert(static_cast<int>(face.v[1]));
      const Point3 c = instance_->GetCamVert(static_cast<int>(face.v[2]));
      const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
      const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
      const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
      Point3& out = faceNormals_[static_cast<std::size_t>(f)];
      if (len > 0.0 && std::isfinite(len)) {
        const double k = sign / len;
        out = Point3(static_cast<float>(nx * k), static_cast<float>(ny * k), static_cast<float>(nz * k));
      } else {
        out = Point3();
      }
    }
  } catch (const std::bad_alloc&) {
    faceNormals_ = {};
    return false;
  }
  return true;
}

bool LineSceneObject::ClassifyFaces() {
  if (!faceFlags_.empty()) return true;
  if (!CanBuild(false, flagsTried_)) return false;
  flagsTried_ = true;
  if (!ProjectVertices()) return false;
  try {
    ComputeFaceFlags();
  } catch (const std::bad_alloc&) {
    faceFlags_ = {};
    return false;
  }
  return true;
}

void LineSceneObject::ComputeFaceFlags() {
  // One starting byte per material ID: two-sidedness, the Line Functions switches and whether mask targets exist.
  Mtl* mtl = instance_->mtl;
  const int ids = CountSubMtlIds(mtl);
  std::vector<std::uint8_t> idFlags(static_cast<std::size_t>(ids));
  const TimeValue t = LineFunctionsTime();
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

  const Mesh& mesh = *instance_->mesh;
  const std::span<const Face> faces = mesh.faces();
  const int numVerts = instance_->NumVerts();
  faceFlags_.resize(faces.size());
  const bool parallel = scene_->IsParallel();
  // The parallel test reads the winding on screen. Where the screen's y runs against the camera's (the scales
  // have opposite signs), a face turning counter-clockwise in camera space turns clockwise on screen, so the
  // comparison flips with it: a parallel view must cull the same faces as a perspective one.
  const bool screenMirrors = scene_->ScreenMirrorsWinding();
  const float sliverEps = parallel ? 1e-4f : 1e-6f;
  const Point2* proj = projectedVerts_.data();

  for (std::size_t f = 0; f < faces.size(); ++f) {
    const Face& face = faces[f];
    std::uint8_t flags = ids > 0 ? idFlags[face.matID % static_cast<unsigned>(ids)] : 0;
    std::uint8_t& out = faceFlags_[f];
    out = FF_CULLED;
    const DWORD i0 = face.v[0], i1 = face.v[1], i2 = face.v[2];
    // A face whose index lies outside the vertices has no geometry to read.
    if (i0 >= static_cast<DWORD>(numVerts) || i1 >= static_cast<DWORD>(numVerts) || i2 >= static_cast<DWORD>(numVerts))
      continue;
    if (i0 == i1 || i1 == i2 || i0 == i2) continue;
    const Point3 a = instance_->GetCamVert(static_cast<int>(i0));
    const Point3 b = instance_->GetCamVert(static_cast<int>(i1));
    const Point3 c = instance_->GetCamVert(static_cast<int>(i2));
    const int nearCount = (a.z > nearZ_) + (b.z > nearZ_) + (c.z > nearZ_);
    if (nearCount == 3 || (a.z < farZ_ && b.z < farZ_ && c.z < farZ_)) continue;
    if (a == b || b == c || a == c) continue;
    const Point2& p0 = proj[i0];
    const Point2& p1 = proj[i1];
    const Point2& p2 = proj[i2];
    bool back;
    if (parallel) {
      const float lhs = (p2.y - p0.y) * (p1.x - p0.x);
      const float rhs = (p2.x - p0.x) * (p1.y - p0.y);
      back = screenMirrors ? lhs >= rhs : lhs <= rhs;
    } else {
      // A . ((B - A) x (C - A)) is the determinant of A, B, C.
      const double det = double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                         double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                         double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
      back = det >= 0.0;
    }
    if (negParity_) back = !back;
    if (back) {
      if (!(flags & FF_TWO_SIDED)) continue;
      flags |= FF_BACK;
    }
    if (parallel || nearCount == 0) {
      const Point2 e[3] = {p1 - p0, p2 - p1, p0 - p2};
      const float len[3] = {Length(e[0]), Length(e[1]), Length(e[2])};
      bool sliver = false;
      for (int j = 0; j < 3 && !sliver; ++j) {
        const int k = (j + 1) % 3;
        sliver = std::fabs(Cross2(e[j], e[k])) <= len[j] * len[k] * sliverEps;
      }
      if (sliver) continue;
    }
    flags |= static_cast<std::uint8_t>(nearCount);
    if (p0.Equals(p1, 1e-6f) || p1.Equals(p2, 1e-6f) || p0.Equals(p2, 1e-6f)) flags |= FF_NO_MASKING;
    out = flags;
  }
}

bool LineSceneObject::BuildFaceBuckets() {
  if (!buckets_.empty()) return true;
  if (!CanBuild(false, bucketsTried_)) return false;
  bucketsTried_ = true;
  if (!ClassifyFaces()) return false;
  try {
    EmitBuckets();
  } catch (const std::bad_alloc&) {
    buckets_ = {};
    faceBoxes_ = {};
    clippedPolygons_ = {};
    return false;
  }
  return true;
}

void LineSceneObject::EmitBuckets() {
  const std::span<const Face> faces = instance_->mesh->faces();
  const int numFaces = static_cast<int>(faces.size());
  std::size_t points = 0;
  for (std::uint8_t fl : faceFlags_) points += static_cast<std::size_t>(ClippedPointCount(fl));
  clippedPolygons_.resize(std::max<std::size_t>(points, 1));
  buckets_.reserve(static_cast<std::size_t>(std::max((numFaces + kBucketFaces - 1) / kBucketFaces, 1)));
  faceBoxes_.assign(static_cast<std::size_t>(numFaces), Box3());

  const Point2* proj = projectedVerts_.data();
  Point2* emit = clippedPolygons_.data();
  int emitted = 0;
  // The point where edge (a, b) meets the near limit, on screen.
  auto crossing = [this](const Point3& a, const Point3& b) {
    Point3 x = a + (b - a) * ((nearZ_ - a.z) / (b.z - a.z));
    x.z = nearZ_;
    return scene_->Project(x);
  };

  int f = 0;
  while (f < numFaces) {
    while (f < numFaces && IsCulledFace(faceFlags_[static_cast<std::size_t>(f)])) ++f;
    if (f == numFaces) break;
    FaceBucket bucket;
    bucket.owner = this;
    bucket.firstFace = f;
    bucket.firstPoint = emitted;
    const int end = std::min(f + kBucketFaces, numFaces);
    int lastLive = f;
    for (int g = f; g < end; ++g) {
      const std::uint8_t flags = faceFlags_[static_cast<std::size_t>(g)];
      bucket.andFlags &= flags;
      bucket.orFlags |= flags;
      if (IsCulledFace(flags)) continue;
      lastLive = g;
      const Face& face = faces[static_cast<std::size_t>(g)];
      Point3 v[3];
      Box3& box = faceBoxes_[static_cast<std::size_t>(g)];
      for (int k = 0; k < 3; ++k) {
        v[k] = instance_->GetCamVert(static_cast<int>(face.v[k]));
        box += v[k];
      }
      bucket.camBox += box;

      // Every polygon turns the same way on screen: faces that face away are taken in the other order.
      const bool reversed = ((flags & FF_BACK) != 0) != negParity_;
      const int order[3] = {0, reversed ? 2 : 1, reversed ? 1 : 2};
      Point2 pts[4];
      int n = 0;
      const int nearCount = flags & FF_NEAR_COUNT;
      if (nearCount == 0) {
        for (int k = 0; k < 3; ++k) pts[n++] = proj[face.v[order[k]]];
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
          pts[n++] = proj[face.v[k1]];
          pts[n++] = proj[face.v[k2]];
          pts[n++] = crossing(v[k0], v[k2]);
        } else {
          pts[n++] = proj[face.v[k0]];
          pts[n++] = crossing(v[k0], v[k1]);
          pts[n++] = crossing(v[k0], v[k2]);
        }
      }
      for (int k = 0; k < n; ++k) {
        emit[emitted++] = pts[k];
        bucket.screenBox += pts[k];
      }
    }
    bucket.faceCount = static_cast<std::uint16_t>(lastLive - f + 1);
    buckets_.push_back(bucket);
    f = end;
  }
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
