/*
 * Registers the Reflect/Refract map class with its single "size" parameter and implements the cube
 * lookup. BuildMaps renders six square 90-degree perspective views from the render instance's
 * position and stores them in images_, keyed by node render ID. EvalColor turns the sample's
 * reflected view into world space, picks a face with FaceOf, projects it with FacePixel and
 * samples that face bilinearly. Because images_ is shared between the two, BuildMaps must succeed
 * for a node before its samples show anything but transparent black.
 */
#include "host/sdk/StdCubicMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/sdk/RenderMapsContext.h"
#include "host/sdk/ShadeContext.h"

namespace {

// The class descriptor and parameter block, built together once so the size parameter's default
// and range are added a single time.
struct Statics {
  HostTexmapClassDesc desc{"Reflect/Refract", "ReflectRefract", STD_CUBIC_MAP_CLASS_ID,
                           []() -> HostTexmap* { return new StdCubicMap; }};
  ParamBlockDesc2 block{0, "parameters", 0, &desc, P_AUTO_CONSTRUCT, HostTexmap::kPBlockRef};
  Statics() { block.AddParam(StdCubicMap::kSize, "size", TYPE_INT, 0, 0).Default(100).Range(8, 2048); }
};

Statics& TheStatics() {
  static Statics s;
  return s;
}

struct FaceAxes {
  Point3 look;
  Point3 up;
};

// Indexed in FaceOf's order. The ±Z faces take +Y as up because +Z would be parallel to their look
// axis.
constexpr FaceAxes kFaceAxes[StdCubicMap::kFaces] = {
    {{1, 0, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}},
    {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}},
};

}  // namespace

ClassDesc2* GetStdCubicMapDesc() {
  return &TheStatics().desc;
}

Texmap* NewDefaultStdCubic() {
  return new StdCubicMap;
}

StdCubicMap::StdCubicMap() : HostTexmap(GetStdCubicMapDesc(), false) {
  CacheDefaults();
}

StdCubicMap::~StdCubicMap() = default;

// Clamped again, so size_ stays in 8..2048 even when there is no block and the previous value is
// kept.
void StdCubicMap::ReadParams(TimeValue t, Interval& valid) {
  if (IParamBlock2* pb = GetParamBlock()) pb->GetValue(kSize, t, size_, valid);
  size_ = std::clamp(size_, 8, 2048);
}

ULONG StdCubicMap::Requirements(int) {
  return MTLREQ_AUTOREFLECT;
}

BOOL StdCubicMap::HandleOwnViewPerturb() {
  return TRUE;
}

// The camera's x axis is look × up; for face 0 that is (1,0,0)×(0,0,1) = (0,-1,0). With a
// 90-degree fov on a square image, the six faces tile every direction.
ViewParams StdCubicMap::FaceView(int k, const Point3& centre) {
  const FaceAxes& axes = kFaceAxes[std::clamp(k, 0, kFaces - 1)];
  ViewParams vp;
  vp.projType = kProjPerspective;
  vp.fov = std::numbers::pi_v<float> * 0.5f;
  vp.nearClip = 0.0f;
  // Camera space: x right, y up, z back (the camera looks down -z).
  vp.camToWorld = Matrix3(CrossProd(axes.look, axes.up), axes.up, -axes.look, centre);
  vp.worldToCam = Inverse(vp.camToWorld);
  return vp;
}

// The largest absolute component wins, ties going x before y before z; the sign picks the even (+)
// or odd (-) index. For example, (0.3,-0.8,0.5) gives 3 (-Y), and the zero vector gives 0.
int StdCubicMap::FaceOf(const Point3& dir) {
  const float ax = std::fabs(dir.x), ay = std::fabs(dir.y), az = std::fabs(dir.z);
  if (ax >= ay && ax >= az) return dir.x >= 0.0f ? 0 : 1;
  if (ay >= az) return dir.y >= 0.0f ? 2 : 3;
  return dir.z >= 0.0f ? 4 : 5;
}

// With size 100 and dir (1,0.5,0.2) on face 0: px = -0.5, py = 0.2, depth = 1, giving pixel (25,
// 40). Only ratios are used, so dir need not be unit length.
Point2 StdCubicMap::FacePixel(int k, const Point3& dir, int size) {
  const FaceAxes& axes = kFaceAxes[std::clamp(k, 0, kFaces - 1)];
  // The direction in the face camera's space; its depth along the look axis is positive for the face it belongs to.
  const float px = DotProd(dir, CrossProd(axes.look, axes.up));
  const float py = DotProd(dir, axes.up);
  const float depth = DotProd(dir, axes.look);
  const float half = 0.5f * static_cast<float>(size);
  // The negated test also catches a NaN depth, returning the centre pixel.
  if (!(depth > 0.0f)) return Point2(half, half);
  // The perspective projection of a 90-degree view: xscale = -half, yscale = half, pz = -depth.
  return Point2(half + half * px / depth, half - half * py / depth);
}

// A missing or incomplete set of images gives transparent black. The face's own width is used
// rather than size_, so images built at an earlier size still project correctly.
AColor StdCubicMap::ColorAlong(int nodeId, const Point3& dir) const {
  const std::vector<ViewImage>* images = images_.Find(nodeId);
  if (!images || images->size() != static_cast<std::size_t>(kFaces)) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
  const int k = FaceOf(dir);
  const ViewImage& face = (*images)[static_cast<std::size_t>(k)];
  const Point2 p = FacePixel(k, dir, face.Width());
  return SampleBilinear(face, p.x, p.y);
}

// The faces are aligned to world axes, so the camera-space reflection is converted to world space
// before the lookup.
AColor StdCubicMap::EvalColor(ShadeContext& sc) {
  return ColorAlong(sc.NodeID(), sc.VectorTo(sc.ReflectVector(), REF_WORLD));
}

float StdCubicMap::EvalMono(ShadeContext& sc) {
  return EvalColor(sc).Intens();
}

// Returns 0 when storage or any face fails, after dropping the node's images, and 1 otherwise.
int StdCubicMap::BuildMaps(TimeValue t, RenderMapsContext& rmc) {
  // The size for t, also when no material updated the map this frame.
  Interval valid = FOREVER;
  Update(t, valid);
  const int id = rmc.NodeRenderID();
  RenderGlobalContext* rgc = rmc.GetGlobContext();
  const RenderInstance* inst = rgc ? rgc->GetRenderInstance(id) : nullptr;
  // With no instance, stale images are dropped so samples for this id show nothing.
  if (!inst) {
    images_.Drop(id);
    return 1;
  }
  ViewParams frame;
  rmc.GetCurrentViewParams(frame);
  std::vector<ViewImage>* images = images_.Prepare(id, kFaces);
  if (!images) return 0;
  SubRendParams srp;
  // The aspect of 1 keeps the 90-degree fov equal on both axes.
  srp.devWidth = srp.devHeight = size_;
  srp.devAspect = 1.0f;
  // Each face is rendered whole into one bitmap and kept in its compact form before the next is rendered.
  Bitmap view;
  for (int k = 0; k < kFaces; ++k) {
    // The cube's centre is the translation of the instance's object-to-world transform.
    ViewParams vp = FaceView(k, inst->objToWorld.GetTrans());
    vp.farClip = frame.farClip;
    vp.nearRange = frame.nearRange;
    vp.farRange = frame.farRange;
    // Any failure discards the whole set, so a partial cube is never sampled.
    if (!rmc.Render(&view, vp, srp) || !(*images)[static_cast<std::size_t>(k)].Keep(view)) {
      images_.Drop(id);
      return 0;
    }
  }
  return 1;
}
