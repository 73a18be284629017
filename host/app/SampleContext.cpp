/*
 * Builds the two layers that ray hits are shaded through. SampleView is made once per view: it
 * decides whether the view looks through the frame's own camera, and if not it builds the matrices
 * between the two camera spaces and rebuilds the lights in the view's space. It also turns the
 * view's exclusions and clip planes into the ray filter, and for an unclipped parallel view it
 * finds a ray start behind every instance. SampleContext is reused per sample: Setup or
 * SetupSecondary must run before any query. They read the hit face in the frame's camera space and
 * keep the view-space copies and barycentric steps that every later query interpolates from. The
 * map cache lives in the context and is emptied by each setup.
 */
#include "host/app/SampleContext.h"

#include <algorithm>
#include <cmath>

#include "host/sdk/Atmospheric.h"
#include "host/sdk/INode.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/Texmap.h"

namespace {

// The barycentric coordinates of p in the plane of the triangle a, b, c (p need not lie inside it); false for a
// degenerate triangle.
bool Barycentric(const Point3& a, const Point3& b, const Point3& c, const Point3& p, Point3& out) {
  // Projects p - a onto the plane spanned by e0 and e1 and solves the 2x2 normal equations. For
  // a=(0,0,0), b=(1,0,0), c=(0,1,0), p=(0.25,0.5,0): denom=1, beta=0.25, gamma=0.5, giving
  // (0.25,0.25,0.5).
  const Point3 e0 = b - a;
  const Point3 e1 = c - a;
  const Point3 e2 = p - a;
  const double d00 = DotProd(e0, e0);
  const double d01 = DotProd(e0, e1);
  const double d11 = DotProd(e1, e1);
  const double d20 = DotProd(e2, e0);
  const double d21 = DotProd(e2, e1);
  const double denom = d00 * d11 - d01 * d01;
  // Written as a negated test so that a NaN denominator is refused along with collinear corners.
  if (!(std::fabs(denom) > 0.0)) return false;
  const double beta = (d11 * d20 - d01 * d21) / denom;
  const double gamma = (d00 * d21 - d01 * d20) / denom;
  out = Point3(static_cast<float>(1.0 - beta - gamma), static_cast<float>(beta), static_cast<float>(gamma));
  return true;
}

// Keeps magnitudes only, so a step right and a step down combine per component regardless of sign.
Point3 AbsMax(const Point3& a, const Point3& b) {
  return Point3(std::max(std::fabs(a.x), std::fabs(b.x)), std::max(std::fabs(a.y), std::fabs(b.y)),
                std::max(std::fabs(a.z), std::fabs(b.z)));
}

}  // namespace

// ---- SampleView ----

SampleView::SampleView(const RenderFrame& f, const RenderView& v)
    : frame(f), view(v), sameCamera(v.context.camToWorld.Equals(f.CameraView().context.camToWorld, 0.0f)) {
  // A matrix times its float inverse is seldom exactly the identity: the frame's own camera is recognised by its
  // transform, and only another camera pays for the conversions.
  if (!sameCamera) {
    // Row vectors: a frame camera point goes to world with the frame's camToWorld, then to the
    // view's camera with the view's worldToCam.
    frameToView = f.CameraView().context.camToWorld * v.context.worldToCam;
    viewToFrame = Inverse(frameToView);
    // Each light is rebuilt with its node's world transform followed by the view's worldToCam; a
    // light without a node uses Matrix3(). The lights get a pointer to this object's viewToFrame,
    // so the object must not move.
    for (int i = 0; i < f.NumLights(); ++i) {
      const RenderLight* light = f.Light(i);
      const Matrix3 lightToWorld = light->Node() ? light->Node()->GetNodeTM(f.Time()) : Matrix3();
      viewLights.push_back(std::make_unique<RenderLight>(light->State(), lightToWorld * v.context.worldToCam,
                                                         light->Node(), &f, &viewToFrame));
    }
  }
  // One flag per instance index; indices outside the frame are ignored.
  excluded.assign(static_cast<std::size_t>(f.NumInstances()), 0);
  for (int i : v.excluded) {
    if (i >= 0 && i < f.NumInstances()) excluded[static_cast<std::size_t>(i)] = 1;
  }
  // A secondary view also drops clip objects and nodes whose secondary visibility is off.
  if (v.secondary) {
    for (int i = 0; i < f.NumInstances(); ++i) {
      const RenderInstance* inst = f.Instance(i);
      if (inst->TestFlag(RenderInstance::kClipObject) || (inst->node && !inst->node->GetSecondaryVisibility()))
        excluded[static_cast<std::size_t>(i)] = 1;
    }
  }
  // A view-space plane (n, d) holds frame-space points p where n . (p frameToView) + d >= 0.
  for (const Point4& plane : v.clipPlanes) {
    // With row vectors, n . (p M) = sum of p_i (row_i . n) + n . T, so the frame-space normal
    // takes row_i . n and the offset gains n . T.
    const Point3 n(plane.x, plane.y, plane.z);
    const Point3 nf(DotProd(frameToView.GetRow(0), n), DotProd(frameToView.GetRow(1), n),
                    DotProd(frameToView.GetRow(2), n));
    clipPlanes.push_back(Point4(nf.x, nf.y, nf.z, DotProd(n, frameToView.GetTrans()) + plane.w));
  }
  // Exact comparison: only the 1e30 far clip marks an unclipped parallel view.
  if (v.context.projType == kProjParallel && v.farClip == 1.0e30f) {
    wholeAxis = true;
    // The frame's bounds, as each instance's bounding sphere, on the view's z axis.
    float zMax = 0.0f;
    // Checks the eight corners of the cube around each instance's bounding sphere. Instances
    // without a mesh and non-finite depths are skipped. zMax starts at 0, so axisStart stays 0
    // when nothing lies at positive view z.
    for (int i = 0; i < f.NumInstances(); ++i) {
      const RenderInstance* inst = f.Instance(i);
      if (!inst->mesh) continue;
      for (int corner = 0; corner < 8; ++corner) {
        const Point3 c =
            inst->center + Point3(corner & 1 ? inst->radius : -inst->radius, corner & 2 ? inst->radius : -inst->radius,
                                  corner & 4 ? inst->radius : -inst->radius);
        const float z = sameCamera ? c.z : frameToView.PointTransform(c).z;
        if (std::isfinite(z)) zMax = std::max(zMax, z);
      }
    }
    // The margin grows with distance but is at least 1e-3: zMax=500 gives 500.5, and zMax=0.2
    // gives 0.201.
    if (zMax > 0.0f) axisStart = zMax + std::max(1.0f, zMax) * 1e-3f;
  }
  // The filter takes copies of the flags and planes; rays from a primary view are marked as camera
  // rays.
  filter.excluded = excluded;
  filter.cameraRay = !v.secondary;
  filter.clipPlanes = clipPlanes;
}

void SampleView::CameraRay(const Point2& pScreen, Point3& org, Point3& dir, float& tnear, float& tfar,
                           Point3& dirView) const {
  Point3 o;
  view.context.ScreenRay(pScreen, o, dirView);
  // The origin slides along the view axis to axisStart and the range is [0, far clip], so geometry
  // behind the camera is hit as well.
  if (wholeAxis) {
    o.z = axisStart;
    tnear = 0.0f;
    tfar = view.farClip;
  } else if (view.context.projType == kProjParallel) {
    tnear = view.nearClip;
    tfar = view.farClip;
  } else {
    // Clip distances are measured along the view axis, the ray's distances along the ray.
    const float along = -dirView.z > 1e-12f ? -dirView.z : 1e-12f;
    tnear = view.nearClip / along;
    tfar = view.farClip / along;
  }
  if (sameCamera) {
    org = o;
    dir = dirView;
  } else {
    org = viewToFrame.PointTransform(o);
    dir = viewToFrame.VectorTransform(dirView);
  }
}

// ---- SampleContext ----

SampleContext::SampleContext(const SampleView& sv) : sv_(sv) {
  const RenderFrame& frame = sv.frame;
  globContext = const_cast<RenderGlobalContext*>(&sv.view.context);
  ambientLight = frame.Setup().ambient;
  nLights = frame.NumLights();
  shadow = frame.Setup().shadows ? TRUE : FALSE;
}

SampleContext::~SampleContext() = default;

Point3 SampleContext::ToView(const Point3& vFrame) const {
  return sv_.sameCamera ? vFrame : sv_.frameToView.VectorTransform(vFrame);
}

void SampleContext::SetupHit(const RayHit& hit, const Point3& dirView) {
  inst_ = sv_.frame.Instance(hit.instance);
  face_ = hit.face;
  bary_ = Point3(1.0f - hit.u - hit.v, hit.u, hit.v);
  const Face f = inst_->mesh->getFace(face_);
  mtlNum = f.matID;
  for (int k = 0; k < 3; ++k) {
    cornerFrame_[k] = inst_->GetCamVert(static_cast<int>(f.v[k]));
    cornerN_[k] = inst_->GetFaceVertNormal(face_, k);
  }
  for (int k = 0; k < 3; ++k) {
    cornerP_[k] = sv_.sameCamera ? cornerFrame_[k] : sv_.frameToView.PointTransform(cornerFrame_[k]);
  }
  p_ = Interpolate(cornerP_, bary_);

  gFrame_ = inst_->GetCamFaceNormal(face_);
  interpN_ = Normalize(Interpolate(cornerN_, bary_));
  // A zero interpolated normal (vertex normals that cancel) falls back to the face normal.
  if (interpN_ == Point3()) interpN_ = gFrame_;
  v_ = origV_ = dirView;
  gN_ = Normalize(ToView(gFrame_));
  n_ = Normalize(ToView(interpN_));
  // The face counts as seen from behind when its geometric normal points along the view ray. Both
  // normals are turned together so that they stay on the same side.
  backFace = DotProd(gN_, v_) > 0.0f ? TRUE : FALSE;
  if (backFace) {
    gN_ = -gN_;
    n_ = -n_;
  }
  // Still zero only if the face normal is zero too; the normal then faces the viewer.
  if (n_ == Point3()) n_ = -v_;
  origN_ = n_;
  baryDx_ = baryDy_ = Point3();
  // The cache and the outputs belong to one hit, so every setup clears them; out gets one slot per
  // render element.
  cacheUsed_ = 0;
  out.Reset(NumRenderElements());
}

Point3 SampleContext::ShadowOrigin() const {
  const Point3 pf = Interpolate(cornerFrame_, bary_);
  // The normals of the side being shaded: a back face lifts toward the viewer, as its shading normal points.
  const float side = backFace ? -1.0f : 1.0f;
  Point3 lift;
  for (int k = 0; k < 3; ++k) {
    // Each corner defines a tangent plane. A point below it (below < 0) is pushed out along that
    // corner's normal by the depth times the corner's weight. For example, weight 0.5 at depth
    // -0.02 lifts the point by 0.01.
    const Point3 n = Normalize(cornerN_[k]) * side;
    const float below = DotProd(pf - cornerFrame_[k], n);
    if (below < 0.0f) lift -= n * (below * bary_[k]);
  }
  const Point3 q = pf + lift;
  return sv_.sameCamera ? q : sv_.frameToView.PointTransform(q);
}

void SampleContext::Setup(const RayHit& hit, const Point3& dirView, const Point2& pScreen, const IPoint2& pixel) {
  SetupHit(hit, dirView);
  screen_ = pScreen;
  pixel_ = pixel;
  // Ray differentials: where the rays through the neighbouring pixels meet the face's plane.
  for (int axis = 0; axis < 2; ++axis) {
    Point3 org, dir, dv;
    float tnear = 0.0f, tfar = 0.0f;
    sv_.CameraRay(Point2(pScreen.x + (axis == 0 ? 1.0f : 0.0f), pScreen.y + (axis == 1 ? 1.0f : 0.0f)), org, dir,
                  tnear, tfar, dv);
    const float denom = DotProd(dir, gFrame_);
    if (!(std::fabs(denom) > 1e-12f)) continue;  // the neighbour's ray runs along the plane
    const float t = DotProd(cornerFrame_[0] - org, gFrame_) / denom;
    Point3 b;
    if (!std::isfinite(t) || !Barycentric(cornerFrame_[0], cornerFrame_[1], cornerFrame_[2], org + dir * t, b))
      continue;
    (axis == 0 ? baryDx_ : baryDy_) = b - bary_;
  }
}

void SampleContext::SetupSecondary(const RayHit& hit, const Point3& dir) {
  // The direction is normalised after conversion. The steps stay zero from SetupHit, since no
  // neighbouring pixel exists.
  SetupHit(hit, Normalize(ToView(dir)));
  screen_ = sv_.view.context.MapCamToScreen(p_);
  const bool finite = std::isfinite(screen_.x) && std::isfinite(screen_.y) && std::fabs(screen_.x) < 1e9f &&
                      std::fabs(screen_.y) < 1e9f;
  // Points that project to infinity or beyond 1e9 pixels use the screen origin, which keeps the
  // integer conversion below in range.
  if (!finite) screen_ = Point2(0.0f, 0.0f);
  pixel_ = IPoint2(static_cast<int>(std::floor(screen_.x)), static_cast<int>(std::floor(screen_.y)));
}

BOOL SampleContext::InMtlEditor() {
  return sv_.frame.Setup().inMtlEditor ? TRUE : FALSE;
}

int SampleContext::ProjType() {
  return sv_.view.context.projType;
}

LightDesc* SampleContext::Light(int n) {
  if (sv_.sameCamera) return sv_.frame.Light(n);
  // Indices outside the rebuilt list give null.
  return n >= 0 && n < static_cast<int>(sv_.viewLights.size()) ? sv_.viewLights[static_cast<std::size_t>(n)].get()
                                                                  : nullptr;
}

TimeValue SampleContext::CurTime() {
  return sv_.frame.Time();
}

int SampleContext::NodeID() {
  return inst_ ? inst_->nodeID : -1;
}

INode* SampleContext::Node() {
  return inst_ ? inst_->node : nullptr;
}

float SampleContext::Curve() {
  float curve = 0.0f;
  // The steps are used in turn: the normal one step away is compared with the unit interpolated
  // normal, both in frame space, and the larger distance is kept. Zero steps and zero normals are
  // skipped, so a flat face gives 0.
  for (const Point3* d : {&baryDx_, &baryDy_}) {
    if (*d == Point3()) continue;
    const Point3 n = Normalize(Interpolate(cornerN_, bary_ + *d));
    if (n == Point3()) continue;
    curve = std::max(curve, Length(n - interpN_));
  }
  return curve;
}

Point3 SampleContext::DP() {
  // Both barycentric triples sum to 1, so a step sums to 0. Interpolating the corners with it
  // cancels the position and leaves the point's displacement over one pixel.
  return AbsMax(Interpolate(cornerP_, baryDx_), Interpolate(cornerP_, baryDy_));
}

Point3 SampleContext::PObj() {
  if (!inst_) return Point3();
  // Same barycentric weights applied to the mesh's own vertices, which gives object space.
  const Face f = inst_->mesh->getFace(face_);
  const Point3 corners[3] = {inst_->mesh->getVert(static_cast<int>(f.v[0])),
                             inst_->mesh->getVert(static_cast<int>(f.v[1])),
                             inst_->mesh->getVert(static_cast<int>(f.v[2]))};
  return Interpolate(corners, bary_);
}

Point3 SampleContext::DPObj() {
  // The view-space steps are turned into object space as vectors, so translation drops out.
  const Matrix3 toObj = ViewToObj();
  return AbsMax(toObj.VectorTransform(Interpolate(cornerP_, baryDx_)),
                toObj.VectorTransform(Interpolate(cornerP_, baryDy_)));
}

bool SampleContext::MapCorners(int channel, Point3 uvw[3]) const {
  if (!inst_ || !inst_->mesh->mapSupport(channel)) return false;
  const TVFace tf = inst_->mesh->getMapFace(channel, face_);
  for (int k = 0; k < 3; ++k) uvw[k] = inst_->mesh->getMapVert(channel, static_cast<int>(tf.t[k]));
  return true;
}

Point3 SampleContext::UVW(int channel) {
  Point3 uvw[3];
  return MapCorners(channel, uvw) ? Interpolate(uvw, bary_) : Point3();
}

Point3 SampleContext::DUVW(int channel) {
  Point3 uvw[3];
  if (!MapCorners(channel, uvw)) return Point3();
  return AbsMax(Interpolate(uvw, baryDx_), Interpolate(uvw, baryDy_));
}

// Solves e1 = du1 dPdu + dv1 dPdv and e2 = du2 dPdu + dv2 dPdv by Cramer's rule. With uv corners
// (0,0), (1,0), (0,1): det=1, dP[0]=e1 and dP[1]=e2.
void SampleContext::DPdUVW(Point3 dP[3], int channel) {
  dP[2] = gN_;
  Point3 uvw[3];
  const Point3 e1 = cornerP_[1] - cornerP_[0];
  const Point3 e2 = cornerP_[2] - cornerP_[0];
  if (MapCorners(channel, uvw)) {
    const float du1 = uvw[1].x - uvw[0].x, dv1 = uvw[1].y - uvw[0].y;
    const float du2 = uvw[2].x - uvw[0].x, dv2 = uvw[2].y - uvw[0].y;
    const float det = du1 * dv2 - du2 * dv1;
    if (std::fabs(det) > 1e-20f) {
      dP[0] = (e1 * dv2 - e2 * dv1) / det;
      dP[1] = (e2 * du1 - e1 * du2) / det;
      // A near-singular mapping can still overflow; non-finite results fall through to the default
      // pair.
      if (std::isfinite(LengthSquared(dP[0])) && std::isfinite(LengthSquared(dP[1]))) return;
    }
  }
  // No usable coordinates: any unit pair that spans the face, right-handed with its normal.
  Point3 u = Normalize(e1);
  // A zero first edge is replaced by the normal crossed with a world axis that is not nearly
  // parallel to it.
  if (u == Point3()) u = Normalize(CrossProd(gN_, std::fabs(gN_.x) < 0.9f ? Point3(1, 0, 0) : Point3(0, 1, 0)));
  dP[0] = u;
  dP[1] = Normalize(CrossProd(gN_, u));
}

void SampleContext::ScreenUV(Point2& uv, Point2& duv) {
  const float w = static_cast<float>(sv_.view.context.devWidth);
  const float h = static_cast<float>(sv_.view.context.devHeight);
  // v is flipped so that it grows upward. On a 640 x 480 view, screen point (320,120) gives uv
  // (0.5,0.75) and duv (1/640,1/480).
  uv = Point2(screen_.x / w, 1.0f - screen_.y / h);
  duv = Point2(1.0f / w, 1.0f / h);
}

Matrix3 SampleContext::ObjToView() const {
  if (!inst_) return Matrix3();
  // Row vectors: object to the frame's camera first, then to the view's.
  return sv_.sameCamera ? inst_->objToCam : inst_->objToCam * sv_.frameToView;
}

Matrix3 SampleContext::ViewToObj() const {
  if (!inst_) return Matrix3();
  return sv_.sameCamera ? inst_->camToObj : sv_.viewToFrame * inst_->camToObj;
}

Point3 SampleContext::PointTo(const Point3& p, RefFrame ito) {
  switch (ito) {
    case REF_WORLD:
      return sv_.view.context.camToWorld.PointTransform(p);
    case REF_OBJECT:
      return ViewToObj().PointTransform(p);
    default:
      return p;
  }
}

Point3 SampleContext::PointFrom(const Point3& p, RefFrame ifrom) {
  switch (ifrom) {
    case REF_WORLD:
      return sv_.view.context.worldToCam.PointTransform(p);
    case REF_OBJECT:
      return ObjToView().PointTransform(p);
    default:
      return p;
  }
}

Point3 SampleContext::VectorTo(const Point3& p, RefFrame ito) {
  switch (ito) {
    case REF_WORLD:
      return sv_.view.context.camToWorld.VectorTransform(p);
    case REF_OBJECT:
      return ViewToObj().VectorTransform(p);
    default:
      return p;
  }
}

Point3 SampleContext::VectorFrom(const Point3& p, RefFrame ifrom) {
  switch (ifrom) {
    case REF_WORLD:
      return sv_.view.context.worldToCam.VectorTransform(p);
    case REF_OBJECT:
      return ObjToView().VectorTransform(p);
    default:
      return p;
  }
}

void SampleContext::GetBGColor(Color& bgCol, Color& transp, BOOL fogBG) {
  // The background never lets anything through before the atmosphere is applied.
  transp = Color();
  if (Texmap* env = sv_.view.context.envMap) {
    bgCol = Color(EvalEnvironMap(env, origV_));
  } else {
    bgCol = sv_.frame.Setup().background;
  }
  Atmospheric* atmos = sv_.view.context.atmos;
  if (fogBG && atmos && (!inst_ || !inst_->node || inst_->node->WantsAtmospherics())) {
    // In a parallel view, the eye is the point moved back along the view axis to the plane through
    // the camera origin. In a perspective view, the eye is the camera origin.
    const Point3 eye = sv_.view.context.projType == kProjParallel ? p_ - origV_ * DotProd(p_, origV_) : Point3();
    atmos->Shade(*this, eye, p_, bgCol, transp, TRUE);
  }
}

SampleContext::CacheEntry* SampleContext::Find(Texmap* map, int kind) {
  // Linear search. Each map can hold one entry per kind, so a colour and a float from the same map
  // take two slots.
  for (int i = 0; i < cacheUsed_; ++i) {
    if (cache_[i].map == map && cache_[i].kind == kind) return &cache_[i];
  }
  return nullptr;
}

SampleContext::CacheEntry* SampleContext::Slot(Texmap* map, int kind) {
  if (!map) return nullptr;
  if (CacheEntry* e = Find(map, kind)) return e;
  if (cacheUsed_ == kCacheSize) return nullptr;  // full: the value is simply evaluated again when asked
  CacheEntry& e = cache_[cacheUsed_++];
  e.map = map;
  e.kind = kind;
  return &e;
}

BOOL SampleContext::GetCache(Texmap* map, AColor& c) {
  const CacheEntry* e = Find(map, 0);
  if (e) c = e->c;
  return e ? TRUE : FALSE;
}

BOOL SampleContext::GetCache(Texmap* map, float& f) {
  const CacheEntry* e = Find(map, 1);
  if (e) f = e->f;
  return e ? TRUE : FALSE;
}

BOOL SampleContext::GetCache(Texmap* map, Point3& p) {
  const CacheEntry* e = Find(map, 2);
  if (e) p = e->p;
  return e ? TRUE : FALSE;
}

void SampleContext::PutCache(Texmap* map, const AColor& c) {
  if (CacheEntry* e = Slot(map, 0)) e->c = c;
}

void SampleContext::PutCache(Texmap* map, float f) {
  if (CacheEntry* e = Slot(map, 1)) e->f = f;
}

void SampleContext::PutCache(Texmap* map, const Point3& p) {
  if (CacheEntry* e = Slot(map, 2)) e->p = p;
}

void SampleContext::TossCache(Texmap* map) {
  // Compacts the array in order, dropping every kind stored for map.
  int kept = 0;
  for (int i = 0; i < cacheUsed_; ++i) {
    if (cache_[i].map != map) cache_[kept++] = cache_[i];
  }
  cacheUsed_ = kept;
}

int SampleContext::NumRenderElements() {
  return globContext ? globContext->NumRenderElements() : 0;
}

IRenderElement* SampleContext::GetRenderElement(int i) {
  return globContext ? globContext->GetRenderElement(i) : nullptr;
}
