#include "host/app/RayScene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "host/sdk/Mesh.h"

namespace {

// The intersection context Embree hands back to the filter: Embree's own first, then the ray's narrowing and the
// best hit so far (the filter, not Embree, decides ties).
struct FilterContext {
  RTCIntersectContext rtc;
  const RayFilter* filter;
  const std::vector<ULONG>* flags;
  const std::vector<unsigned>* faceStart;
  const std::vector<std::shared_ptr<const std::vector<Point3>>>* normals;
  const std::vector<unsigned char>* oneSided;
  float bestT;
  unsigned bestPrim;
};

// Embree traces a ray only when every coordinate of its origin and direction lies within about 1.8e18 (and stops
// the whole program on any other); a little less is allowed here.
constexpr float kLargestRayCoordinate = 1.0e18f;

bool Traceable(const Point3& org, const Point3& dir) {
  for (const float c : {org.x, org.y, org.z, dir.x, dir.y, dir.z}) {
    if (!(std::fabs(c) <= kLargestRayCoordinate)) return false;
  }
  return true;
}

// The instance whose faces include primitive prim: the last one starting at or before it (instances without faces
// start where the next one does).
unsigned InstanceOf(const std::vector<unsigned>& faceStart, unsigned prim) {
  const auto it = std::upper_bound(faceStart.begin(), faceStart.end(), prim);
  return static_cast<unsigned>(it - faceStart.begin()) - 1;
}

void OnDeviceError(void* user, RTCError code, const char* message) {
  auto* text = static_cast<std::string*>(user);
  if (text->empty()) *text = "Embree error " + std::to_string(static_cast<int>(code)) + ": " + (message ? message : "");
}

}  // namespace

RayScene::RayScene() {
  device_ = rtcNewDevice(nullptr);
  if (device_) rtcSetDeviceErrorFunction(device_, &OnDeviceError, &deviceError_);
}

RayScene::~RayScene() {
  Clear();
  if (device_) rtcReleaseDevice(device_);
}

void RayScene::Clear() {
  if (scene_) rtcReleaseScene(scene_);
  scene_ = nullptr;
  flags_.clear();
  faceStart_.clear();
  normals_.clear();
  oneSided_.clear();
}

void RayScene::SetOneSided(std::vector<unsigned char> oneSided) { oneSided_ = std::move(oneSided); }

bool RayScene::Build(std::span<RenderInstance* const> instances, std::string* error, const std::function<bool()>& stop,
                     std::span<const Point3> sharedVerts) {
  // What an instance adds: nothing without a mesh, faces or vertices.
  auto meshOf = [&](std::size_t i) {
    const RenderInstance* inst = instances[i];
    if (!inst || !inst->mesh || inst->NumFaces() <= 0 || inst->NumVerts() <= 0) return RayMesh();
    const std::span<const Point3> camVerts = inst->CamVerts();
    return RayMesh{inst->mesh->faces(), camVerts.size(), camVerts.data()};
  };
  if (!Build(instances.size(), meshOf, error, stop, sharedVerts)) return false;
  SetInstances(instances);
  return true;
}

bool RayScene::Build(std::size_t count, const std::function<RayMesh(std::size_t)>& meshOf, std::string* error,
                     const std::function<bool()>& stop, std::span<const Point3> sharedVerts) {
  Clear();
  deviceError_.clear();
  auto fail = [&](const std::string& why) {
    Clear();
    if (error) *error = why;
    return false;
  };
  if (!device_) return fail("the ray tracer could not be started");
  auto adds = [](const RayMesh& m) { return !m.faces.empty() && m.numVerts > 0; };
  std::uint64_t numFaces = 0;
  std::uint64_t numVerts = 0;
  bool shared = !sharedVerts.empty();
  bool placedOnly = false;  // some vertices are given by their place in the shared buffer alone
  for (std::size_t i = 0; i < count; ++i) {
    const RayMesh m = meshOf(i);
    if (!adds(m)) continue;
    placedOnly = placedOnly || !m.camVerts;
    shared = shared && numVerts < sharedVerts.size() && (!m.camVerts || m.camVerts == sharedVerts.data() + numVerts);
    numFaces += static_cast<std::uint64_t>(m.faces.size());
    numVerts += static_cast<std::uint64_t>(m.numVerts);
  }
  // Embree reads a vertex 16 bytes at a time: the shared buffer has an element past the last vertex.
  shared = shared && numVerts < sharedVerts.size();
  if (placedOnly && !shared) return fail("the instances' vertices are not where the shared buffer has room for them");
  // Primitive numbers and vertex indices are 32-bit, and one number is kept free for "no geometry".
  constexpr std::uint64_t kMost = std::numeric_limits<unsigned>::max() - 1;
  if (numFaces > kMost || numVerts > kMost)
    return fail("the scene has more than " + std::to_string(kMost) + " faces or vertices, more than the ray tracer takes");
  scene_ = rtcNewScene(device_);
  if (!scene_) return fail(deviceError_.empty() ? "the ray tracer could not make a scene" : deviceError_);
  // Robust traversal: a ray through a shared edge or vertex of a closed mesh always hits one of its faces.
  rtcSetSceneFlags(scene_, RTC_SCENE_FLAG_ROBUST);
  // Building the tree of millions of triangles takes a second or more; Embree asks the monitor as it goes and
  // cancels the build when it answers false.
  if (stop) {
    rtcSetSceneProgressMonitorFunction(
        scene_, [](void* ptr, double) { return !(*static_cast<const std::function<bool()>*>(ptr))(); },
        const_cast<std::function<bool()>*>(&stop));
  }
  // (The flags and normals come with SetInstances, once the tree is built: they are not held while it is.)
  faceStart_.assign(count + 1, 0);
  float* verts = nullptr;
  unsigned* tris = nullptr;
  RTCGeometry geom = nullptr;
  if (numFaces > 0) {
    geom = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
    if (!geom) return fail(deviceError_);
    static_assert(sizeof(Point3) == 3 * sizeof(float));
    if (shared) {
      rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, sharedVerts.data(), 0,
                                 sizeof(Point3), static_cast<size_t>(numVerts));
    } else {
      verts = static_cast<float*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                          3 * sizeof(float), static_cast<size_t>(numVerts)));
    }
    tris = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                          3 * sizeof(unsigned), static_cast<size_t>(numFaces)));
    if ((!shared && !verts) || !tris) {
      rtcReleaseGeometry(geom);
      return fail(deviceError_.empty() ? "out of memory for the ray tracer" : deviceError_);
    }
  }
  unsigned face = 0;
  unsigned vert = 0;
  for (std::size_t i = 0; i < count; ++i) {
    faceStart_[i] = face;
    const RayMesh m = meshOf(i);
    if (!adds(m)) continue;
    if (!shared) {
      for (std::size_t v = 0; v < m.numVerts; ++v) {
        float* to = verts + 3 * (static_cast<std::size_t>(vert) + v);
        to[0] = m.camVerts[v].x;
        to[1] = m.camVerts[v].y;
        to[2] = m.camVerts[v].z;
      }
    }
    for (std::size_t f = 0; f < m.faces.size(); ++f) {
      unsigned* to = tris + 3 * (static_cast<std::size_t>(face) + f);
      for (int c = 0; c < 3; ++c) to[c] = vert + static_cast<unsigned>(m.faces[f].v[c]);
    }
    face += static_cast<unsigned>(m.faces.size());
    vert += static_cast<unsigned>(m.numVerts);
  }
  faceStart_[count] = face;
  if (geom) {
    rtcSetGeometryIntersectFilterFunction(geom, &RayScene::Filter);
    rtcCommitGeometry(geom);
    rtcAttachGeometryByID(scene_, geom, 0);
    rtcReleaseGeometry(geom);
  }
  if (stop && stop()) return fail("stopped");
  rtcCommitScene(scene_);
  if (stop && stop()) return fail("stopped");
  if (!deviceError_.empty()) return fail(deviceError_);
  return true;
}

void RayScene::SetInstances(std::span<RenderInstance* const> instances) {
  SetFlags(instances);
  normals_.assign(instances.size(), nullptr);
  for (std::size_t i = 0; i < instances.size(); ++i) {
    // Only an instance that added faces is ever asked for its normals.
    if (instances[i] && FaceStart(i + 1) > FaceStart(i)) normals_[i] = instances[i]->HeldCamFaceNormals();
  }
}

void RayScene::SetFlags(std::span<RenderInstance* const> instances) {
  flags_.assign(instances.size(), 0);
  for (std::size_t i = 0; i < instances.size(); ++i) {
    if (instances[i]) flags_[i] = instances[i]->flags;
  }
}

void RayScene::Filter(const RTCFilterFunctionNArguments* args) {
  auto* ctx = reinterpret_cast<FilterContext*>(args->context);
  const RayFilter& filter = *ctx->filter;
  for (unsigned i = 0; i < args->N; ++i) {
    if (args->valid[i] != -1) continue;
    const unsigned prim = RTCHitN_primID(args->hit, args->N, i);
    const unsigned inst = InstanceOf(*ctx->faceStart, prim);
    const float t = RTCRayN_tfar(args->ray, args->N, i);
    bool accept = true;
    if (inst < filter.excluded.size() && filter.excluded[inst]) accept = false;
    if (accept && filter.cameraRay && inst < ctx->flags->size()) {
      const ULONG f = (*ctx->flags)[inst];
      if (f & (RenderInstance::kHidden | RenderInstance::kClipObject)) accept = false;
    }
    if (accept && !filter.clipPlanes.empty()) {
      const Point3 p(RTCRayN_org_x(args->ray, args->N, i) + t * RTCRayN_dir_x(args->ray, args->N, i),
                     RTCRayN_org_y(args->ray, args->N, i) + t * RTCRayN_dir_y(args->ray, args->N, i),
                     RTCRayN_org_z(args->ray, args->N, i) + t * RTCRayN_dir_z(args->ray, args->N, i));
      for (const Point4& plane : filter.clipPlanes) {
        if (plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w < 0.0f) {
          accept = false;
          break;
        }
      }
    }
    if (accept && prim < ctx->oneSided->size() && (*ctx->oneSided)[prim]) {
      // A face without a normal (none derived) faces no way: it is taken as seen from behind.
      const std::vector<Point3>* normals = inst < ctx->normals->size() ? (*ctx->normals)[inst].get() : nullptr;
      const std::size_t face = prim - (*ctx->faceStart)[inst];
      const Point3 n = normals && face < normals->size() ? (*normals)[face] : Point3();
      const float facing = RTCRayN_dir_x(args->ray, args->N, i) * n.x + RTCRayN_dir_y(args->ray, args->N, i) * n.y +
                           RTCRayN_dir_z(args->ray, args->N, i) * n.z;
      if (!(filter.shadowRay ? facing > 0.0f : facing < 0.0f)) accept = false;  // its back faces the viewer
    }
    // Primitives are numbered instance after instance, so the lower number is the lower (instance, face).
    if (accept && t == ctx->bestT && prim > ctx->bestPrim) accept = false;  // a tie goes to the lower one
    if (!accept) {
      args->valid[i] = 0;
      continue;
    }
    ctx->bestT = t;
    ctx->bestPrim = prim;
  }
}

RayHit RayScene::Intersect(const Point3& org, const Point3& dir, float tnear, float tfar,
                           const RayFilter& filter) const {
  RayHit result;
  if (!scene_ || !(tnear <= tfar) || !Traceable(org, dir)) return result;
  FilterContext ctx;
  rtcInitIntersectContext(&ctx.rtc);
  ctx.filter = &filter;
  ctx.flags = &flags_;
  ctx.faceStart = &faceStart_;
  ctx.normals = &normals_;
  ctx.oneSided = &oneSided_;
  ctx.bestT = tfar;
  ctx.bestPrim = RTC_INVALID_GEOMETRY_ID;

  RTCRayHit rh;
  rh.ray.org_x = org.x;
  rh.ray.org_y = org.y;
  rh.ray.org_z = org.z;
  rh.ray.dir_x = dir.x;
  rh.ray.dir_y = dir.y;
  rh.ray.dir_z = dir.z;
  rh.ray.tnear = tnear;
  rh.ray.tfar = tfar;
  rh.ray.time = 0.0f;
  rh.ray.mask = 0xFFFFFFFFu;
  rh.ray.id = 0;
  rh.ray.flags = 0;
  rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
  rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  rtcIntersect1(scene_, &ctx.rtc, &rh);
  if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return result;
  const unsigned inst = InstanceOf(faceStart_, rh.hit.primID);
  result.instance = static_cast<int>(inst);
  result.face = static_cast<int>(rh.hit.primID - faceStart_[inst]);
  result.u = rh.hit.u;
  result.v = rh.hit.v;
  result.t = rh.ray.tfar;
  return result;
}
