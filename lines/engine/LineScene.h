#pragma once
// LineScene: the geometry cache of line extraction. One scene serves the whole process: the line pipeline sets it
// up from the render context of a frame or of a reflection-map view, the extraction passes read and fill its
// per-object caches, the pipeline clears it after extraction, and drawing reads what outlives the clearing (image
// size, view parameters, the shade context).
//
// Geometry is in the camera space of the render context: the camera sits at the origin looking down -z, so a
// point in front of it has negative z and a larger z is nearer. Screen positions are device pixels.
//
// Depth limits: a point counts as visible when farZ <= z <= nearZ. Without view parameters the limits are -0.1 and
// -1e30; with them, nearZ is the nearer of -0.1 and minus the near clip distance, and farZ minus the far clip
// distance (when that is not nearer than the near clip), so nothing is ever taken nearer than 0.1 in front of
// the eye. A parallel view whose far clip distance is exactly 1e30 has no limits at all (nearZ 1e30, farZ -1e30).
//
// Locking: the extraction passes hold Lock() for their whole run, after their renderer's lock. Setup and Clear
// take no lock: the pipeline runs set-up, passes and clearing of one frame on one thread, and never two at once.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/sdk/Box2.h"
#include "host/sdk/Interval.h"
#include "host/sdk/Point.h"
#include "host/sdk/RenderGlobalContext.h"
#include "host/win/Sync.h"
#include "lines/engine/LineBucketIndex.h"
#include "lines/engine/LineRenderOptions.h"
#include "lines/engine/LineSceneObject.h"
#include "core/util/WorkerPool.h"
#include "lines/engine/SCLine3D.h"

class Mesh;

class LineScene {
 public:
  LineScene();
  ~LineScene();
  LineScene(const LineScene&) = delete;
  LineScene& operator=(const LineScene&) = delete;

  // Prepares the scene for rgc at time t (mapRender 1 for a reflection or refraction map view, 0 for a frame):
  // copies the view, primes the shade context, binds one object per render instance and builds their mask-target
  // lists. False when the object array cannot be made (extraction then finds nothing) or when a target list cannot
  // be allocated (the scene is then cleared).
  bool Setup(RenderGlobalContext* rgc, TimeValue t, int mapRender);
  // Releases every object and empties the object array. The view, limits and shade context stay as they were.
  void Clear();

  SCLine3D& GetShadeContext() { return shadeContext_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  // The view parameters of the last set-up, or null when its context had none.
  const ViewParams* GetViewParams() const { return hasViewParams_ ? &viewParams_ : nullptr; }
  // The render context of the last set-up (null before the first); valid only while that frame lasts.
  RenderGlobalContext* GetRenderContext() const { return renderContext_; }
  TimeValue GetTime() const { return time_; }
  bool IsParallel() const { return projType_ == kProjParallel; }
  // Whether the screen's axes turn the other way than the camera's x and y (scales of opposite signs), so that a
  // face turning counter-clockwise in camera space turns clockwise on screen.
  bool ScreenMirrorsWinding() const { return xscale_ * yscale_ < 0.0f; }
  float NearZ() const { return nearZ_; }
  float FarZ() const { return farZ_; }
  // Pixels per camera unit (perspective: at unit depth) across and down the screen.
  float XScale() const { return xscale_; }
  float YScale() const { return yscale_; }

  // Camera point to screen point. In perspective a point with z exactly 0 is projected with 1 / z taken as 1e6.
  Point2 Project(const Point3& p) const {
    if (projType_ == kProjParallel) return Point2(xscale_ * p.x + xc_, yscale_ * p.y + yc_);
    const float inv = p.z == 0.0f ? 1.0e6f : 1.0f / p.z;
    return Point2(xscale_ * p.x * inv + xc_, yscale_ * p.y * inv + yc_);
  }
  // The camera point at depth z that projects to s. In perspective a z of exactly 0 is taken as 1e-6.
  Point3 Unproject(const Point2& s, float z) const;
  // The fraction of the camera-space way from depth z0 to z1 at the fraction t of the screen-space way (t is
  // clamped to 0..1), and the depth there. Perspective divides by t z0 + (1 - t) z1 and answers 0 when that is 0.
  float DepthFraction(float z0, float z1, float t) const;
  float DepthAt(float z0, float z1, float t) const;
  // Clips screen segment s0-s1 to the window and moves camera points p0, p1 to match (perspective-correctly);
  // false when nothing of it is left.
  bool ClipToWindow(Point2& s0, Point2& s1, Point3& p0, Point3& p1) const;
  // An end of a camera-space line nearer than the near limit, or beyond the far limit, moved along the line
  // towards `other` onto that limit: its screen point becomes the projection there and its camera point the one
  // unprojected from it. False, with nothing changed, when the end lies within both limits.
  bool CutAtDepthLimit(Point3& end, const Point3& other, Point2& screen) const;

  int NumObjects() const { return static_cast<int>(objects_.size()); }
  // Object i (one per render instance, same index), or null outside the array.
  LineSceneObject* GetObject(int i) {
    return i >= 0 && i < NumObjects() ? &objects_[static_cast<std::size_t>(i)] : nullptr;
  }
  std::span<LineSceneObject> Objects() { return objects_; }

  // The line engine's threads: the per-object loops, extraction and welding share them. SetThreads replaces them
  // (0: one per core, at most WorkerPool::kDefaultMaxThreads); every result comes out the same for any count.
  WorkerPool& Workers() { return *workers_; }
  void SetThreads(int threads) { workers_ = std::make_unique<WorkerPool>(threads); }

  // Whether objects fold stacked copies of a face into one masking face (LineSceneObject::StackOf), as they do
  // unless told otherwise; the answers are the same either way, which the tests compare. Takes effect for caches
  // built after it (Setup builds them anew).
  bool FoldsStacks() const { return foldStacks_; }
  void SetFoldStacks(bool fold) { foldStacks_ = fold; }

  // Whether the intersection pass looks at the samples of lines on the same screen segment once for all of them
  // (FindSampleOccluders), as it does unless told otherwise; the answers are the same either way, which the tests
  // compare.
  bool GroupsCoincidentLines() const { return groupCoincidentLines_; }
  void SetGroupCoincidentLines(bool group) { groupCoincidentLines_ = group; }

  // Whether the intersection pass makes a line that copies one it has already found (the same ends to within a
  // small fraction of a pixel, the same attributes) only once, as it does unless told otherwise (see
  // ExtractIntersectionEdges); the tests turn it off to see every copy.
  bool DropsCopiedLines() const { return dropCopiedLines_; }
  void SetDropCopiedLines(bool drop) { dropCopiedLines_ = drop; }

  // ---- during an extraction pass ----
  CRITICAL_SECTION* Lock() { return &lock_; }
  const LineRenderOptions& Options() const { return options_; }
  void SetOptions(const LineRenderOptions& options) { options_ = options; }
  // xmin, ymin, xmax, ymax; (0, 0, width, height) outside the passes.
  const float* Window() const { return window_; }
  void SetWindow(float xmin, float ymin, float xmax, float ymax);
  // What every pass does when it begins: the window grows by margin pixels around the image, the options are
  // copied (null: the defaults), and the excluded instance and every bound object whose screen box misses the
  // window are skipped.
  void BeginPass(float margin, const LineRenderOptions* options);
  // What every pass does when it ends: back to the default options and the whole image as window, and no object
  // skipped; the screen index is dropped unless it is kept for the next pass (KeepBucketIndex).
  void EndPass();
  // While kept, the screen index outlives the end of a pass, and the next pass uses it as it is when that pass skips
  // the same objects (it is rebuilt otherwise), so that the passes of one extraction build it once. Not keeping it
  // any more drops it.
  void KeepBucketIndex(bool keep);

  // Builds the screen index of the pass (the buckets of every bound, unskipped object with it; see
  // LineBucketIndex), unless it is built, so that queries from any number of threads only read. Call it from one
  // thread. False when it cannot be built: queries then scan, building buckets as they go, and must come from one
  // thread.
  // Given abort, the build stops once the host's abort is raised (see LineBucketIndex::Build), answering false.
  bool BuildBucketIndex(const CheckAbortCallback* abort = nullptr);
  // The index of the pass, built on first use; null when it cannot be built.
  const LineBucketIndex* BucketIndex() { return BuildBucketIndex() ? &bucketIndex_ : nullptr; }
  // The face buckets of every bound object whose screen box, and whose bucket's own screen box, overlap query,
  // skipped objects left out, in object then bucket order: what the index answers is defined by this scan (building
  // buckets only for objects whose screen box overlaps). Objects whose buckets cannot be built contribute nothing.
  void ScanOverlappingBuckets(const FBox2& query, std::vector<const FaceBucket*>& out);

  // The faces of mesh in the Morton order of their corners' centres over the box of its vertices, in the mesh's own
  // space, so that faces that lie near one another on its surface come near one another in the order; and each
  // face's place in it. The passes do their work over the faces of a mesh whose faces come in no spatial order in
  // this order wherever the order of the work does not change what it gives. Kept from set-up to set-up for as long
  // as an instance of each set-up holds the mesh and its face count stays the same, so that a mesh that the host
  // keeps from frame to frame is put in order once; a mesh changed in place keeps its order, which names each of its
  // faces once all the same. Both spans are empty when memory runs out. Call it from one thread at a time.
  struct FaceOrder {
    std::span<const std::uint32_t> order;  // the faces, in order
    std::span<const std::uint32_t> place;  // per face, its place in order
  };
  FaceOrder SpatialFaceOrder(const Mesh& mesh);
  // Whether an order of mesh's faces is kept for its present face count (SpatialFaceOrder was asked for it and
  // the count has not changed since): a mesh whose faces come in no spatial order. Makes none.
  bool KeepsFaceOrder(const Mesh& mesh) const;
  // The order of mesh's faces that SpatialFaceOrder keeps, when it keeps one (empty spans when it does not): for work
  // that gains from the order where another pass has made it, but would not pay for making it.
  FaceOrder KeptSpatialFaceOrder(const Mesh& mesh) const;

 private:
  void ComputeDepthLimits(const RenderGlobalContext& rgc);

  RenderGlobalContext* renderContext_ = nullptr;
  TimeValue time_ = 0;
  int projType_ = kProjPerspective;
  float xscale_ = 0.0f;
  float yscale_ = 0.0f;
  float xc_ = 0.0f;
  float yc_ = 0.0f;
  bool hasViewParams_ = false;
  ViewParams viewParams_;
  int width_ = 0;
  int height_ = 0;
  float nearZ_ = -0.1f;
  float farZ_ = -1.0e30f;
  SCLine3D shadeContext_;
  std::vector<LineSceneObject> objects_;
  LineRenderOptions options_;
  float window_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  CRITICAL_SECTION lock_;
  LineBucketIndex bucketIndex_;
  bool keepIndex_ = false;
  bool foldStacks_ = true;
  bool groupCoincidentLines_ = true;
  bool dropCopiedLines_ = true;
  // Per object, whether the index was built with it (bound and not skipped).
  std::vector<std::uint8_t> indexedObjects_;
  // The face orders kept (SpatialFaceOrder), each where it stays while kept.
  struct KeptFaceOrder {
    const Mesh* mesh = nullptr;
    std::size_t faces = 0;
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> place;
  };
  std::vector<std::unique_ptr<KeptFaceOrder>> faceOrders_;
  std::unique_ptr<WorkerPool> workers_ = std::make_unique<WorkerPool>();
};

// One extraction pass over a scene: begun when made, ended when it goes, whatever happens in between.
class LineScenePass {
 public:
  LineScenePass(LineScene& scene, float margin, const LineRenderOptions* options) : scene_(scene) {
    scene.BeginPass(margin, options);
  }
  ~LineScenePass() { scene_.EndPass(); }
  LineScenePass(const LineScenePass&) = delete;
  LineScenePass& operator=(const LineScenePass&) = delete;

 private:
  LineScene& scene_;
};

// The passes of one extraction, while this lives: they share the scene's screen index (LineScene::KeepBucketIndex).
class LineSceneSharedIndex {
 public:
  explicit LineSceneSharedIndex(LineScene& scene) : scene_(scene) { scene.KeepBucketIndex(true); }
  ~LineSceneSharedIndex() { scene_.KeepBucketIndex(false); }
  LineSceneSharedIndex(const LineSceneSharedIndex&) = delete;
  LineSceneSharedIndex& operator=(const LineSceneSharedIndex&) = delete;

 private:
  LineScene& scene_;
};

// The process's line scene, built with the library's statics.
LineScene& TheLineScene();
// Builds it (one step of the library's start-up).
void ConstructLineSceneStatics();
