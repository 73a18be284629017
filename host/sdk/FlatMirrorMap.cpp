/*
 * Builds one reflected render per node before shading, and later samples it at each shading
 * point's screen position. BuildMaps finds the node's world-space plane, reflects the frame's view
 * in it, clips to the plane's camera side and keeps the render in images_ under the node's render
 * ID. EvalColor looks the image up by the sample's node ID. A missing plane or a failed render
 * drops the node's image, so an image from an earlier build is not sampled.
 */
#include "host/sdk/FlatMirrorMap.h"

#include <cmath>

#include "host/sdk/Mesh.h"
#include "host/sdk/RenderMapsContext.h"
#include "host/sdk/ShadeContext.h"

namespace {

struct Statics {
  HostTexmapClassDesc desc{"Flat Mirror", "FlatMirror", FLAT_MIRROR_MAP_CLASS_ID,
                           []() -> HostTexmap* { return new FlatMirrorMap; }};
  ParamBlockDesc2 block{0, "parameters", 0, &desc, P_AUTO_CONSTRUCT, HostTexmap::kPBlockRef};
};

Statics& TheStatics() {
  static Statics s;
  return s;
}

// The frame's camera looks at the plane from less than this angle's sine: it sees the mirror edge-on.
constexpr float kGrazing = 1e-4f;

}  // namespace

ClassDesc2* GetFlatMirrorMapDesc() {
  return &TheStatics().desc;
}

bool FindMirrorPlane(const Mesh& mesh, const Matrix3& objToWorld, const ViewParams& vp, Point3& n, float& d) {
  Point3 normal;  // sum of the faces' doubled area vectors
  Point3 centre;  // sum of the faces' centres weighted by their doubled areas
  double area = 0.0;
  // Each face's cross product is its normal scaled by twice its area, so summing them weights
  // normals by area, and faces turned opposite ways cancel.
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const Face face = mesh.getFace(f);
    const Point3 a = objToWorld.PointTransform(mesh.getVert(static_cast<int>(face.v[0])));
    const Point3 b = objToWorld.PointTransform(mesh.getVert(static_cast<int>(face.v[1])));
    const Point3 c = objToWorld.PointTransform(mesh.getVert(static_cast<int>(face.v[2])));
    const Point3 cross = CrossProd(b - a, c - a);
    const float w = Length(cross);
    normal += cross;
    // Example: doubled areas 2 at centre (0,0,0) and 6 at (4,0,0) give p = (0*2 + 4*6)/8 =
    // (3,0,0).
    centre += (a + b + c) * (w / 3.0f);
    area += w;
  }
  const float len = Length(normal);
  // No faces, degenerate faces, or normals that cancel (a closed box) leave no plane.
  if (!(area > 0.0) || !(len > 0.0f) || !std::isfinite(len)) return false;
  n = normal / len;
  const Point3 p = centre / static_cast<float>(area);
  // The side the camera sees the mirror from: towards the eye, or against a parallel view's direction.
  const Point3 eye = vp.camToWorld.GetTrans();
  const Point3 back = Normalize(vp.camToWorld.GetRow(2));
  const float facing = vp.projType == kProjParallel ? DotProd(n, back) : DotProd(n, Normalize(eye - p));
  if (!(std::fabs(facing) > kGrazing)) return false;
  // The camera ends up on the positive side, the side that PlaneInCamera's clip keeps.
  if (facing < 0.0f) n = -n;
  d = -DotProd(n, p);
  return true;
}

ViewParams ReflectView(const ViewParams& vp, const Point3& n, float d) {
  // p' = p - 2 (n.p + d) n, as a row-vector transform.
  Matrix3 r;
  for (int i = 0; i < 3; ++i) {
    Point3 row;
    // The 3x3 part is I - 2nn^T and the translation is -2dn. Example: n = (0,0,1), d = -1 (the
    // plane z = 1) maps (0,0,3) to (0,0,-1).
    for (int j = 0; j < 3; ++j) row[j] = (i == j ? 1.0f : 0.0f) - 2.0f * n[i] * n[j];
    r.SetRow(i, row);
  }
  r.SetTrans(n * (-2.0f * d));
  ViewParams mirrored = vp;
  // Row vectors: a world point is reflected first and then taken into camera space. The reflection
  // is its own inverse, so the two matrices stay inverses of each other.
  mirrored.worldToCam = r * vp.worldToCam;
  mirrored.camToWorld = vp.camToWorld * r;
  return mirrored;
}

Point4 PlaneInCamera(const Matrix3& camToWorld, const Point3& n, float d) {
  // A camera-space point q lies at q * camToWorld in the world; expanding n.(q * camToWorld) + d
  // gives one dot product per row plus the translation term.
  return Point4(DotProd(camToWorld.GetRow(0), n), DotProd(camToWorld.GetRow(1), n), DotProd(camToWorld.GetRow(2), n),
                DotProd(camToWorld.GetTrans(), n) + d);
}

FlatMirrorMap::FlatMirrorMap() : HostTexmap(GetFlatMirrorMapDesc(), false) {
  CacheDefaults();
}

FlatMirrorMap::~FlatMirrorMap() = default;

void FlatMirrorMap::ReadParams(TimeValue, Interval&) {}

ULONG FlatMirrorMap::Requirements(int) {
  return MTLREQ_AUTOMIRROR;
}

BOOL FlatMirrorMap::HandleOwnViewPerturb() {
  return TRUE;
}

const ViewImage* FlatMirrorMap::Image(int nodeId) const {
  const std::vector<ViewImage>* images = images_.Find(nodeId);
  // An image of zero width counts as none.
  return images && !images->empty() && (*images)[0].Width() > 0 ? &(*images)[0] : nullptr;
}

AColor FlatMirrorMap::EvalColor(ShadeContext& sc) {
  const ViewImage* image = Image(sc.NodeID());
  if (!image) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
  Point2 uv, duv;
  sc.ScreenUV(uv, duv);
  // uv is scaled to pixels, with v flipped so that uv.y = 1 falls on row 0.
  return SampleBilinear(*image, uv.x * static_cast<float>(image->Width()),
                        (1.0f - uv.y) * static_cast<float>(image->Height()));
}

float FlatMirrorMap::EvalMono(ShadeContext& sc) {
  return EvalColor(sc).Intens();
}

int FlatMirrorMap::BuildMaps(TimeValue, RenderMapsContext& rmc) {
  const int id = rmc.NodeRenderID();
  RenderGlobalContext* rgc = rmc.GetGlobContext();
  const RenderInstance* inst = rgc ? rgc->GetRenderInstance(id) : nullptr;
  ViewParams vp;
  rmc.GetCurrentViewParams(vp);
  Point3 n;
  float d = 0.0f;
  if (!inst || !inst->mesh || !FindMirrorPlane(*inst->mesh, inst->objToWorld, vp, n, d)) {
    // The node keeps no image, so its samples come out transparent black, while the build still
    // returns 1.
    images_.Drop(id);
    return 1;
  }
  ViewParams mirrored = ReflectView(vp, n, d);
  SubRendParams srp;
  rmc.GetSubRendParams(srp);
  srp.doingMirror = TRUE;
  Point4 clip = PlaneInCamera(mirrored.camToWorld, n, d);
  std::vector<ViewImage>* images = images_.Prepare(id, 1);
  if (!images) return 0;
  Bitmap view;
  // A failed render, or a failed copy into the kept image, discards the prepared slot and returns
  // 0.
  if (!rmc.Render(&view, mirrored, srp, &clip, 1) || !(*images)[0].Keep(view)) {
    images_.Drop(id);
    return 0;
  }
  return 1;
}
