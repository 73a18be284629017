/*
 * Implements the derivation the header describes in two stages. DeriveFromMesh builds the
 * object-space MeshData (face normals, corner ids and distinct corner normals), and DeriveView
 * combines it with the camera to give the transforms, camera-space vertices, bounding sphere and
 * ViewNormals. Update runs both stages, UpdateView reruns only the second, and UpdateSharing takes
 * the first from another instance. MeshData and ViewNormals are held through shared pointers to
 * const and are replaced, not written in place, so instances and holders that share them keep
 * stable contents. Camera-space vertices live in the instance's own array until PlaceCamVerts
 * moves them into caller storage.
 */
#include "host/sdk/RenderInstance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "host/sdk/Mesh.h"
#include "host/sdk/ParallelFor.h"

namespace {

// Bounds-checked read shared by the per-face getters: a negative or too-large index gives Point3()
// instead of reading outside the vector.
Point3 At(const std::vector<Point3>& v, int i) {
  return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)] : Point3();
}

// Whether two transforms take directions alike bit for bit (rows 0..2; +0 and -0 count as different).
bool SameDirections(const Matrix3& a, const Matrix3& b) {
  for (int r = 0; r < 3; ++r) {
    const Point3 x = a.GetRow(r);
    const Point3 y = b.GetRow(r);
    if (std::memcmp(&x, &y, sizeof(Point3)) != 0) return false;
  }
  return true;
}

// Below this count a loop stays on one thread.
constexpr std::size_t kFacesPerThread = 32768;

}  // namespace

// The answer is dropped; even without a stop function DeriveFromMesh can end false, and then
// Underive has run.
void RenderInstance::Update(const Matrix3& worldToCam) {
  Update(worldToCam, {});
}

bool RenderInstance::Update(const Matrix3& worldToCam, const std::function<bool()>& stop) {
  // Stop is asked once more after a successful DeriveFromMesh, and a true answer still discards
  // what was just built. Underive runs on any failure because DeriveFromMesh sets meshDerived_
  // before it can fail.
  if (!DeriveFromMesh(stop) || (stop && stop())) {
    Underive();
    return false;
  }
  DeriveView(worldToCam);
  return true;
}

// Leaves the transforms, flags, sphere and the ownVerts_ allocation with vertsRoom_ as they are,
// so a later DeriveView can reuse that array.
void RenderInstance::Underive() {
  meshDerived_ = false;
  meshData_.reset();
  numVerts_ = 0;
  placed_ = nullptr;
  view_.reset();
  obBox.Init();
}

bool RenderInstance::UpdateView(const Matrix3& worldToCam) {
  return UpdateView(worldToCam, nullptr);
}

bool RenderInstance::UpdateView(const Matrix3& worldToCam, const RenderInstance* viewFrom) {
  // With nothing derived there is nothing to keep, so a full Update runs and the view counts as
  // changed.
  if (!meshDerived_) {
    Update(worldToCam);
    return true;
  }
  // An exact match (tolerance 0) of objToWorld * worldToCam with objToCam leaves everything
  // untouched and answers false.
  if (!ViewChanges(worldToCam)) return false;
  DeriveView(worldToCam, viewFrom);
  return true;
}

void RenderInstance::UpdateSharing(const Matrix3& worldToCam, const RenderInstance& from) {
  // Sharing needs another instance that has derived, with the same non-null mesh pointer;
  // otherwise everything is derived afresh.
  if (&from == this || !from.meshDerived_ || from.mesh != mesh || !mesh) {
    Update(worldToCam);
    return;
  }
  meshDerived_ = true;
  // The const MeshData is shared by pointer, so neither instance can change it under the other;
  // passing &from lets DeriveView share view normals too.
  meshData_ = from.meshData_;
  obBox = from.obBox;
  DeriveView(worldToCam, &from);
}

bool RenderInstance::DeriveFromMesh(const std::function<bool()>& stop) {
  meshDerived_ = true;
  meshData_.reset();
  obBox.Init();
  // Without a mesh the derivation succeeds with null mesh data and an initialised box.
  if (!mesh) return true;
  obBox = mesh->getBoundingBox();
  auto data = std::make_shared<MeshData>();
  const std::size_t numFaces = static_cast<std::size_t>(mesh->getNumFaces());
  std::vector<Point3>& faceNormals = data->faceNormals;
  if (!ResizeStoppable(faceNormals, numFaces, stop)) return false;
  // Each range writes only its own indices of the pre-sized vector, so ranges can run on separate
  // threads without locking.
  auto normalsOf = [&](std::size_t begin, std::size_t end) {
    for (std::size_t f = begin; f < end; ++f) faceNormals[f] = mesh->getFaceNormal(static_cast<int>(f));
  };
  if (!ParallelFor(numFaces, kFacesPerThread, normalsOf, stop) || (stop && stop())) return false;
  // The corner normals as the mesh's specified-normal set (an empty one when it has none) gives them once built.
  MeshNormalSpec spec = mesh->GetSpecifiedNormals() ? *mesh->GetSpecifiedNormals() : MeshNormalSpec();
  // The local set is pointed at this mesh before CheckNormals builds the corner normals against
  // it; CheckNormals can itself answer false.
  spec.SetParent(mesh);
  if (!spec.CheckNormals(stop)) return false;
  const std::span<const int> ids = spec.NormalIDs();
  data->cornerIds.assign(ids.begin(), ids.end());
  data->normals.resize(static_cast<std::size_t>(spec.GetNumNormals()));
  for (std::size_t i = 0; i < data->normals.size(); ++i) data->normals[i] = spec.GetNormal(static_cast<int>(i));
  meshData_ = std::move(data);
  return true;
}

void RenderInstance::DeriveView(const Matrix3& worldToCam, const RenderInstance* viewFrom) {
  // Row-vector order: object to world first, then world to camera.
  objToCam = objToWorld * worldToCam;
  camToObj = Inverse(objToCam);
  float det = 0.0f;
  normalObjToCam = NormalTransform(objToCam, &det);
  SetFlag(kNegParity, det < 0.0f);

  // Old vertices, placement and view normals are dropped first, so the early returns below leave
  // no stale camera-space data.
  numVerts_ = 0;
  placed_ = nullptr;
  view_.reset();
  // Without a mesh or vertices the sphere stays this point, the object's pivot in camera space,
  // with radius 0.
  center = objToCam.GetTrans();
  radius = radsq = 0.0f;
  if (!mesh) return;

  const std::span<const Point3> verts = mesh->verts();
  // Own storage only grows; after PlaceCamVerts vertsRoom_ is 0, so any non-empty mesh gets a
  // fresh array here.
  if (verts.size() > vertsRoom_) {
    ownVerts_ = std::make_unique<Point3[]>(verts.size());
    vertsRoom_ = static_cast<std::uint32_t>(verts.size());
  }
  numVerts_ = static_cast<std::uint32_t>(verts.size());
  // placed_ was cleared above, so vertices always go into the instance's own array and caller
  // storage is left untouched.
  Point3* camVerts = ownVerts_.get();
  Box3 camBox;
  for (std::size_t i = 0; i < verts.size(); ++i) {
    camVerts[i] = objToCam.PointTransform(verts[i]);
    camBox += camVerts[i];
  }
  // The sphere about the centre of the vertices' box: not the smallest, but close, and it holds every vertex.
  if (!camBox.IsEmpty()) {
    // For camera-space vertices (0,0,0) and (2,0,0) the centre is (1,0,0), radsq 1 and radius 1.
    center = camBox.Center();
    for (const Point3& p : CamVerts()) radsq = std::max(radsq, LengthSquared(p - center));
    radius = std::sqrt(radsq);
  }

  if (!meshData_) return;
  // The normals depend on the mesh data and normalObjToCam alone: where another instance has both the same, its
  // normals are these, bit for bit.
  if (viewFrom && viewFrom != this && viewFrom->view_ && viewFrom->meshData_ == meshData_ &&
      SameDirections(viewFrom->normalObjToCam, normalObjToCam)) {
    // The const ViewNormals are shared by pointer; a later derivation by either instance builds a
    // new object instead of changing this one.
    view_ = viewFrom->view_;
    return;
  }
  // A new object each time, so anyone holding the previous one through HeldCamFaceNormals keeps it
  // unchanged.
  auto view = std::make_shared<ViewNormals>();
  const std::vector<Point3>& faceNormals = meshData_->faceNormals;
  const std::vector<Point3>& normals = meshData_->normals;
  std::vector<Point3>& camFaceNormals = view->faceNormals;
  std::vector<Point3>& camNormals = view->normals;
  camFaceNormals.resize(faceNormals.size());
  ParallelFor(faceNormals.size(), kFacesPerThread, [&](std::size_t begin, std::size_t end) {
    // Normalised after transforming, since the inverse transpose changes lengths under scale.
    for (std::size_t f = begin; f < end; ++f)
      camFaceNormals[f] = Normalize(normalObjToCam.VectorTransform(faceNormals[f]));
  });
  camNormals.resize(normals.size());
  ParallelFor(normals.size(), kFacesPerThread, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) camNormals[i] = Normalize(normalObjToCam.VectorTransform(normals[i]));
  });
  view_ = std::move(view);
}

bool RenderInstance::PlaceCamVerts(std::span<Point3> place) {
  const std::span<const Point3> verts = CamVerts();
  if (place.size() != verts.size()) return false;
  // The buffer already in use is accepted without change.
  if (place.data() == verts.data()) return true;
  std::copy(verts.begin(), verts.end(), place.begin());
  // From here CamVerts reads the caller's buffer; freeing ownVerts_ and zeroing vertsRoom_ makes
  // the next DeriveView allocate again.
  placed_ = place.data();
  ownVerts_.reset();
  vertsRoom_ = 0;
  return true;
}

Point3 RenderInstance::GetCamVert(int i) const {
  const std::span<const Point3> verts = CamVerts();
  return i >= 0 && i < static_cast<int>(verts.size()) ? verts[static_cast<std::size_t>(i)] : Point3();
}

Point3 RenderInstance::GetFaceNormal(int f) const {
  return meshData_ ? At(meshData_->faceNormals, f) : Point3();
}

Point3 RenderInstance::GetCamFaceNormal(int f) const {
  return view_ ? At(view_->faceNormals, f) : Point3();
}

Point3 RenderInstance::GetFaceVertNormal(int f, int k) const {
  if (f < 0 || f >= NumFaces() || k < 0 || k > 2) return Point3();
  // Faces are triangles with three corner ids each: face 2, corner 1 is corner 7.
  const std::size_t c = static_cast<std::size_t>(f) * 3 + static_cast<std::size_t>(k);
  // Every corner of a built normal set has an id; a mesh changed behind the instance's back may leave it short.
  if (!meshData_ || c >= meshData_->cornerIds.size()) return Point3();
  const int id = meshData_->cornerIds[c];
  // The id indexes the camera-space copy of the distinct normals; At gives zero for an id out of
  // range.
  return view_ ? At(view_->normals, id) : Point3();
}
