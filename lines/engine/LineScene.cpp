/*
 * Implements the process's single line scene. Setup copies a render context's view, derives the
 * depth limits and binds one object per render instance. The projection helpers map camera points
 * to device pixels and back, and cut segments to the window and to the depth limits. BeginPass and
 * EndPass bracket each extraction pass: they choose the skipped objects and decide whether a
 * screen index kept from the pass before still fits. SpatialFaceOrder sorts a mesh's faces by a
 * spatial key and keeps the result across set-ups while an instance still holds that mesh.
 */
#include "lines/engine/LineScene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "core/LibStatic.h"
#include "core/util/CritSectLock.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/RenderInstance.h"
#include "lines/engine/MortonOrder.h"

namespace {

// TheLineScene dereferences this, so it relies on ConstructLineSceneStatics having built it.
constinit LibStatic<LineScene> theLineScene;

constexpr float kNearest = -0.1f;  // nothing nearer than this in front of the eye counts
constexpr float kFarthest = -1.0e30f;
constexpr float kNoLimit = 1.0e30f;

}  // namespace

LineScene& TheLineScene() {
  return *theLineScene;
}

void ConstructLineSceneStatics() {
  theLineScene.Construct("line scene");
}

LineScene::LineScene() {
  InitializeCriticalSection(&lock_);
}

LineScene::~LineScene() {
  Clear();
  DeleteCriticalSection(&lock_);
}

bool LineScene::Setup(RenderGlobalContext* rgc, TimeValue t, int mapRender) {
  // Clearing first means a set-up that fails, or has no context, leaves none of the previous
  // frame's objects; the context and time are recorded even when rgc is null.
  Clear();
  renderContext_ = rgc;
  time_ = t;
  if (!rgc) return false;
  width_ = rgc->devWidth;
  height_ = rgc->devHeight;
  projType_ = rgc->projType;
  xscale_ = rgc->xscale;
  yscale_ = rgc->yscale;
  xc_ = rgc->xc;
  yc_ = rgc->yc;
  SetWindow(0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_));
  shadeContext_.PrimeCamera(width_, height_, projType_, rgc->camToWorld, rgc->worldToCam);
  // Needs projType_ already copied, since the parallel no-limit case reads it.
  ComputeDepthLimits(*rgc);

  const int count = rgc->NumRenderInstances();
  // The face orders of meshes that no instance holds any more are dropped.
  std::erase_if(faceOrders_, [&](const std::unique_ptr<KeptFaceOrder>& kept) {
    for (int i = 0; i < count; ++i)
      if (const RenderInstance* inst = rgc->GetRenderInstance(i); inst && inst->mesh == kept->mesh) return false;
    return true;
  });
  try {
    // On failure objects_ stays empty from Clear, so the passes find nothing.
    objects_ = std::vector<LineSceneObject>(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int i = 0; i < count; ++i)
    objects_[static_cast<std::size_t>(i)].Init(rgc->GetRenderInstance(i), i, this, mapRender, nearZ_, farZ_);
  // Target lists come only after every object is initialised, because each list is built against
  // the whole array.
  for (LineSceneObject& obj : objects_) {
    if (obj.skip || !obj.IsBound()) continue;
    if (!obj.BuildMaterialTargetLists(objects_)) {
      Clear();
      return false;
    }
  }
  return true;
}

void LineScene::ComputeDepthLimits(const RenderGlobalContext& rgc) {
  nearZ_ = kNearest;
  farZ_ = kFarthest;
  const ViewParams* vp = rgc.GetViewParams();
  hasViewParams_ = vp != nullptr;
  if (!vp) return;
  viewParams_ = *vp;
  // Example: a parallel view with far clip exactly 1e30 gives nearZ 1e30 and farZ -1e30, so every
  // depth passes.
  if (projType_ == kProjParallel && vp->farClip == kNoLimit) {
    nearZ_ = kNoLimit;
    farZ_ = kFarthest;
    return;
  }
  // Example: near clip 5 and far clip 100 give nearZ -5 and farZ -100; a near clip of 0.05 still
  // gives nearZ -0.1.
  nearZ_ = std::min(kNearest, -vp->nearClip);
  // A far clip nearer than the near clip leaves the far limit open.
  if (vp->farClip >= vp->nearClip) farZ_ = std::max(-vp->farClip, kFarthest);
}

void LineScene::Clear() {
  bucketIndex_.Clear();
  std::vector<LineSceneObject>().swap(objects_);
}

// ---- projection ----

Point3 LineScene::Unproject(const Point2& s, float z) const {
  if (projType_ == kProjParallel) return Point3((s.x - xc_) / xscale_, (s.y - yc_) / yscale_, z);
  // Perspective multiplies by z, undoing the division in Project.
  if (z == 0.0f) z = 1.0e-6f;
  return Point3((s.x - xc_) / xscale_ * z, (s.y - yc_) / yscale_ * z, z);
}

float LineScene::DepthFraction(float z0, float z1, float t) const {
  if (t <= 0.0f) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  if (projType_ == kProjParallel) return t;
  // Example: z0 -1, z1 -3, t 0.5 gives d -2 and a fraction of 0.25, so the screen midpoint lies a
  // quarter of the camera-space way along; DepthAt gives -1.5 there.
  const float d = t * z0 + (1.0f - t) * z1;
  return d == 0.0f ? 0.0f : t * z0 / d;
}

float LineScene::DepthAt(float z0, float z1, float t) const {
  if (t <= 0.0f) return z0;
  if (t >= 1.0f) return z1;
  if (projType_ == kProjParallel) return (1.0f - t) * z0 + t * z1;
  const float d = t * z0 + (1.0f - t) * z1;
  return d == 0.0f ? 0.0f : z0 * z1 / d;
}

bool LineScene::ClipToWindow(Point2& s0, Point2& s1, Point3& p0, Point3& p1) const {
  const float xmin = window_[0], ymin = window_[1], xmax = window_[2], ymax = window_[3];
  // Rejected at once when both ends lie beyond the same edge.
  if ((s0.x < xmin && s1.x < xmin) || (s0.y < ymin && s1.y < ymin) || (s0.x > xmax && s1.x > xmax) ||
      (s0.y > ymax && s1.y > ymax))
    return false;

  // t0 is where the segment enters the window and t1 where it leaves; the y edges can only narrow
  // them. Example: s0.x -10, s1.x 10, xmin 0 gives t0 0.5.
  float t0 = 0.0f, t1 = 1.0f;
  if (s0.x < xmin)
    t0 = (xmin - s0.x) / (s1.x - s0.x);
  else if (s0.x > xmax)
    t0 = (xmax - s0.x) / (s1.x - s0.x);
  if (s1.x < xmin)
    t1 = (s0.x - xmin) / (s0.x - s1.x);
  else if (s1.x > xmax)
    t1 = (s0.x - xmax) / (s0.x - s1.x);
  if (s0.y < ymin)
    t0 = std::max(t0, (ymin - s0.y) / (s1.y - s0.y));
  else if (s0.y > ymax)
    t0 = std::max(t0, (ymax - s0.y) / (s1.y - s0.y));
  if (s1.y < ymin)
    t1 = std::min(t1, (s0.y - ymin) / (s0.y - s1.y));
  else if (s1.y > ymax)
    t1 = std::min(t1, (s0.y - ymax) / (s0.y - s1.y));

  // Crossing order reversed: the segment passes outside a corner of the window.
  if (t0 > t1) return false;
  if (t0 == 0.0f && t1 == 1.0f) return true;
  // Both ends move along the segment as it was given, with its original depths.
  const Point2 sa = s0, sb = s1;
  const Point3 pa = p0, pb = p1;
  if (t1 != 1.0f) {
    s1 = sa + (sb - sa) * t1;
    // The screen fraction is turned into a camera-space fraction, so that p1 still projects onto
    // s1.
    p1 = pa + (pb - pa) * DepthFraction(pa.z, pb.z, t1);
  }
  if (t0 != 0.0f) {
    s0 = sa + (sb - sa) * t0;
    p0 = pa + (pb - pa) * DepthFraction(pa.z, pb.z, t0);
  }
  return true;
}

bool LineScene::CutAtDepthLimit(Point3& end, const Point3& other, Point2& screen) const {
  float limit;
  // The near limit is tested first; with nearZ -0.1, an end at z 0 is moved back to -0.1.
  if (end.z > nearZ_)
    limit = nearZ_;
  else if (end.z < farZ_)
    limit = farZ_;
  else
    return false;
  Point3 x = end + (other - end) * ((limit - end.z) / (other.z - end.z));
  x.z = limit;
  screen = Project(x);
  // Unprojecting the projected point at the limit keeps the camera point and the screen point in
  // exact agreement.
  end = Unproject(screen, limit);
  return true;
}

// ---- passes ----

void LineScene::BeginPass(float margin, const LineRenderOptions* options) {
  SetWindow(-margin, -margin, static_cast<float>(width_) + margin, static_cast<float>(height_) + margin);
  options_ = options ? *options : LineRenderOptions();
  const float* w = window_;
  for (LineSceneObject& obj : objects_) {
    if (!obj.IsBound()) continue;
    const FBox2& box = obj.ScreenBox();
    // Unbound objects keep their flag; EndPass resets every flag to false.
    obj.skip = obj.Index() == options_.excludedInstance || box.pmax.x < w[0] || box.pmax.y < w[1] ||
               box.pmin.x > w[2] || box.pmin.y > w[3];
  }
  // An index kept from the pass before holds the buckets of the objects that pass took part with: it answers for
  // this pass only when they are the same.
  if (bucketIndex_.IsBuilt()) {
    // The 0/1 flags recorded when the index was built are compared with this pass's membership;
    // any difference, or a different object count, drops the index.
    bool same = indexedObjects_.size() == objects_.size();
    for (std::size_t i = 0; same && i < objects_.size(); ++i)
      same = indexedObjects_[i] == (objects_[i].IsBound() && !objects_[i].skip ? 1 : 0);
    if (!same) bucketIndex_.Clear();
  }
}

void LineScene::SetWindow(float xmin, float ymin, float xmax, float ymax) {
  window_[0] = xmin;
  window_[1] = ymin;
  window_[2] = xmax;
  window_[3] = ymax;
}

void LineScene::EndPass() {
  options_ = LineRenderOptions();
  SetWindow(0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_));
  for (LineSceneObject& obj : objects_) obj.skip = false;
  // Without keeping, every pass builds its own index.
  if (!keepIndex_) bucketIndex_.Clear();
}

void LineScene::KeepBucketIndex(bool keep) {
  // Under the scene's lock, so that the kept index cannot change while a pass holding the lock is
  // using it.
  CritSectLock guard(&lock_);
  keepIndex_ = keep;
  if (!keep) bucketIndex_.Clear();
}

bool LineScene::BuildBucketIndex(const CheckAbortCallback* abort) {
  if (bucketIndex_.IsBuilt()) return true;
  // On failure nothing is recorded, and the next BuildBucketIndex tries again.
  if (!bucketIndex_.Build(objects_, width_, height_, workers_.get(), abort)) return false;
  try {
    indexedObjects_.resize(objects_.size());
  } catch (const std::bad_alloc&) {
    bucketIndex_.Clear();
    return false;
  }
  // Records which objects the index covers, which the next BeginPass compares against.
  for (std::size_t i = 0; i < objects_.size(); ++i)
    indexedObjects_[i] = objects_[i].IsBound() && !objects_[i].skip ? 1 : 0;
  return true;
}

void LineScene::ScanOverlappingBuckets(const FBox2& query, std::vector<const FaceBucket*>& out) {
  out.clear();
  for (LineSceneObject& obj : objects_) {
    if (!obj.IsBound() || obj.skip || !ScreenBoxesOverlap(query, obj.ScreenBox())) continue;
    // Buckets are built on demand; an object whose buckets fail is left out.
    if (!obj.BuildFaceBuckets()) continue;
    for (const FaceBucket& b : obj.Buckets())
      if (ScreenBoxesOverlap(query, b.screenBox)) out.push_back(&b);
    // An object's stack buckets follow its plain buckets.
    for (const FaceBucket& b : obj.StackBuckets())
      if (ScreenBoxesOverlap(query, b.screenBox)) out.push_back(&b);
  }
}

// ---- face orders ----

bool LineScene::KeepsFaceOrder(const Mesh& mesh) const {
  const std::size_t faces = mesh.faces().size();
  // An order kept for another face count does not count.
  for (const std::unique_ptr<KeptFaceOrder>& kept : faceOrders_)
    if (kept->mesh == &mesh && kept->faces == faces) return true;
  return false;
}

LineScene::FaceOrder LineScene::KeptSpatialFaceOrder(const Mesh& mesh) const {
  for (const std::unique_ptr<KeptFaceOrder>& kept : faceOrders_)
    if (kept->mesh == &mesh && kept->faces == mesh.faces().size()) return FaceOrder{kept->order, kept->place};
  return FaceOrder();
}

LineScene::FaceOrder LineScene::SpatialFaceOrder(const Mesh& mesh) {
  const std::span<const Face> faces = mesh.faces();
  for (const std::unique_ptr<KeptFaceOrder>& kept : faceOrders_)
    if (kept->mesh == &mesh && kept->faces == faces.size()) return FaceOrder{kept->order, kept->place};
  // Orders made for the mesh at other face counts go first, so each mesh keeps at most one.
  std::erase_if(faceOrders_, [&mesh](const std::unique_ptr<KeptFaceOrder>& kept) { return kept->mesh == &mesh; });
  // Faces are indexed as 32-bit values, so a count at the limit cannot be ordered.
  if (faces.size() >= std::numeric_limits<std::uint32_t>::max()) return FaceOrder();
  try {
    auto kept = std::make_unique<KeptFaceOrder>();
    kept->mesh = &mesh;
    kept->faces = faces.size();
    // The box of the vertices' finite coordinates; a face's key is its corners' sum over 1024 cells an axis of
    // three times the box (values that are not numbers, and corners that are not vertices, count as the box's low
    // end: any key gives an order that names every face once).
    const std::span<const Point3> verts = mesh.verts();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    float lo[3] = {kInf, kInf, kInf}, hi[3] = {-kInf, -kInf, -kInf};
    for (const Point3& v : verts) {
      const float c[3] = {v.x, v.y, v.z};
      for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(c[a])) continue;
        lo[a] = std::min(lo[a], c[a]);
        hi[a] = std::max(hi[a], c[a]);
      }
    }
    float scale[3];
    for (int a = 0; a < 3; ++a) {
      // An axis with no finite coordinate collapses to 0 and gets scale 0, so every face's cell on
      // it is 0.
      if (!(lo[a] <= hi[a])) lo[a] = hi[a] = 0.0f;
      // Example: x from 0 to 10 gives span 30 and scale 34.1; a corner sum of 15 lands in cell
      // 511. The double keeps a huge box from overflowing before the isfinite test.
      const double span = 3.0 * (double(hi[a]) - lo[a]);
      scale[a] = span > 0.0 && std::isfinite(span) ? static_cast<float>(1023.0 / span) : 0.0f;
    }
    std::vector<std::uint32_t> keys(faces.size());
    const DWORD numVerts = static_cast<DWORD>(verts.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
      const DWORD* v = faces[f].v;
      std::uint32_t key = 0;
      // A face with a corner index past the vertices keeps key 0.
      if (v[0] < numVerts && v[1] < numVerts && v[2] < numVerts) {
        const Point3 sum = verts[v[0]] + verts[v[1]] + verts[v[2]];
        const float c[3] = {sum.x, sum.y, sum.z};
        for (int a = 0; a < 3; ++a) {
          const float cell = (c[a] - 3.0f * lo[a]) * scale[a];
          // Clamped to the cells; a value that is not a number goes to 0.
          key |= SpreadBits3D(static_cast<std::uint32_t>(cell > 0.0f ? std::min(cell, 1023.0f) : 0.0f)) << a;
        }
      }
      keys[f] = key;
    }
    std::vector<std::uint32_t> scratch;
    SortByMortonKey(keys, 15, kept->order, scratch, workers_.get());
    kept->place.resize(faces.size());
    // place inverts order: if order is {2, 0, 1}, then place[2] is 0, place[0] is 1 and place[1]
    // is 2.
    for (std::size_t i = 0; i < faces.size(); ++i) kept->place[kept->order[i]] = static_cast<std::uint32_t>(i);
    faceOrders_.push_back(std::move(kept));
    // The spans point into the kept vectors, which the unique_ptr keeps in place, and they stay
    // valid until the entry is erased.
    return FaceOrder{faceOrders_.back()->order, faceOrders_.back()->place};
  } catch (const std::bad_alloc&) {
    // The mesh's earlier order is already erased, so later calls try again.
    return FaceOrder();
  }
}
