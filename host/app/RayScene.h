#pragma once
// The ray-casting side of a frame: one Embree scene built from the frame's render instances, in the frame's camera
// space. All instances go into one triangle geometry, instance after instance and each instance's faces in order, so
// a primitive's number names its instance and face; a scene of many small objects then holds one geometry and not
// one per object.
//
// Closest hits are deterministic: of several hits at exactly the same distance the one with the lower
// (instance, face) wins, whatever order the traversal meets them in. What a ray may hit is narrowed per ray by a
// RayFilter (checked in Embree's intersection filter, so a rejected hit lets the ray go on to what lies behind).
//
// Faces marked one-sided (SetOneSided: the faces of materials that are not two-sided) are seen from their front
// only: a ray that meets one from behind (its direction not against the face's outward camera-space normal;
// edge-on counts as behind) passes through it. That holds for camera rays, rays continued behind transparent
// surfaces and the rays of map views alike, so the back of a one-sided face neither shows nor hides anything, as
// the line renderer assumes of it. A shadow ray runs from a surface towards a light, and a face casts a shadow as
// the light sees it: it stops the ray only when the light sees its front (the ray meets it from behind).
//
// Intersect may be called from any number of threads at once once Build has returned.

#include <embree3/rtcore.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/sdk/Mesh.h"
#include "host/sdk/Point.h"
#include "host/sdk/RenderInstance.h"

struct RayHit {
  int instance = -1;  // -1: nothing was hit
  int face = -1;
  float u = 0.0f;  // barycentric coordinates: the point is (1 - u - v) A + u B + v C of the face's corners
  float v = 0.0f;
  float t = 0.0f;  // distance along the ray, in units of its direction's length

  bool Hit() const { return instance >= 0; }
};

struct RayFilter {
  // Instances the ray passes through: excluded[i] != 0 (entries past the end exclude nothing).
  std::span<const unsigned char> excluded;
  // A ray from the camera: instances flagged hidden or as clipping objects are not seen.
  bool cameraRay = true;
  // Planes in the ray's space; only points p with a px + b py + c pz + d >= 0 for every plane can be hit.
  std::span<const Point4> clipPlanes;
  // A shadow ray: one-sided faces count as seen from the ray's far end (the light), not from its origin.
  bool shadowRay = false;
};

// What the ray scene takes of one instance: its faces (an instance without faces or vertices adds nothing but keeps
// its index) and its camera-space vertices, numVerts of them. camVerts null: they lie in the shared buffer Build is
// given, at their place.
struct RayMesh {
  std::span<const Face> faces;
  std::size_t numVerts = 0;
  const Point3* camVerts = nullptr;
};

class RayScene {
 public:
  RayScene();
  ~RayScene();
  RayScene(const RayScene&) = delete;
  RayScene& operator=(const RayScene&) = delete;

  // Replaces the scene by the instances' camera-space triangles (instances without a mesh or faces add nothing
  // but keep their index). Each instance's mesh must have passed Mesh::Validate. False with the reason on an
  // Embree failure; the scene is then empty. stop, when given, is asked (from any of the builder's threads) as the
  // triangles are sorted into the tree; once it answers true the build gives up: false, reason "stopped".
  //
  // sharedVerts, when given, holds the instances' camera-space vertices one instance after another (those that add
  // nothing take none) and one element more: when every instance's CamVerts() lies in it at that place, the scene
  // reads its vertices there instead of keeping a copy, and the caller keeps them unchanged and alive until the next
  // Build or Clear. Otherwise (or without it) the scene copies them.
  bool Build(std::span<RenderInstance* const> instances, std::string* error, const std::function<bool()>& stop = {},
             std::span<const Point3> sharedVerts = {});
  // The same from what the instances will be, before they are made: meshOf(i) for i in 0..count-1 (asked in that
  // order, more than once) gives instance i's faces and vertices. The faces' vertex indices must lie within
  // numVerts. Until SetInstances gives the instances, every instance counts as flagged with nothing and every face
  // as without a normal.
  bool Build(std::size_t count, const std::function<RayMesh(std::size_t)>& meshOf, std::string* error,
             const std::function<bool()>& stop = {}, std::span<const Point3> sharedVerts = {});
  // Takes the instances' flags and camera-space face normals (held) for the filter: the instances the scene was
  // built of, as many and with the same faces and camera-space vertices.
  void SetInstances(std::span<RenderInstance* const> instances);
  void Clear();
  // Whether a Build has made the scene (and no Clear emptied it since).
  bool Built() const { return scene_ != nullptr; }
  // Takes the instances' flags anew for the filter, keeping the triangles: for the instances the scene was built
  // of, whose meshes and camera-space vertices are still what they were then.
  void SetFlags(std::span<RenderInstance* const> instances);
  // The number of the first face of instance i among all the scene's faces (FaceStart(NumInstances()): their
  // count); an instance without faces takes none. Valid from Build to the next Build or Clear.
  std::size_t FaceStart(std::size_t i) const { return i < faceStart_.size() ? faceStart_[i] : 0; }
  // oneSided[FaceStart(i) + f] != 0: face f of instance i is seen from its front only. Faces beyond the list (all of
  // them, when it is empty) are seen from both sides. Call between Build and the first Intersect (a new Build
  // clears it).
  void SetOneSided(std::vector<unsigned char> oneSided);

  // The closest hit along org + t dir with tnear <= t <= tfar that the filter admits. A ray that starts or points
  // beyond 1e18 in any coordinate (or with a coordinate that is not a number) hits nothing: such a ray cannot be
  // traced, as an orthographic view more than 2e18 wide or a map's view from a pivot that far away would make.
  RayHit Intersect(const Point3& org, const Point3& dir, float tnear, float tfar, const RayFilter& filter) const;

 private:
  static void Filter(const RTCFilterFunctionNArguments* args);

  RTCDevice device_ = nullptr;
  RTCScene scene_ = nullptr;
  std::vector<ULONG> flags_;  // per instance, for the filter
  // Per instance, its first face's primitive number; one more entry holds the count of all faces.
  std::vector<unsigned> faceStart_;
  // Per instance, the outward face normals as Build found them: while maps are built the instances carry other
  // cameras' spaces, but the scene stays in the frame's. Held, not copied: copies of one mesh that are only moved
  // share theirs, and a scene of many such copies would otherwise hold a normal per face.
  std::vector<std::shared_ptr<const std::vector<Point3>>> normals_;
  std::vector<unsigned char> oneSided_;  // per primitive
  std::string deviceError_;
};
