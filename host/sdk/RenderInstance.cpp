#include "host/sdk/RenderInstance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "host/sdk/Mesh.h"

namespace {

Point3 At(const std::vector<Point3>& v, int i) {
  return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)] : Point3();
}

}  // namespace

void RenderInstance::Update(const Matrix3& worldToCam) {
  objToCam = objToWorld * worldToCam;
  camToObj = Inverse(objToCam);
  float det = 0.0f;
  normalObjToCam = NormalTransform(objToCam, &det);
  SetFlag(kNegParity, det < 0.0f);

  camVerts_.clear();
  faceNormals_.clear();
  camFaceNormals_.clear();
  cornerNormals_.clear();
  obBox.Init();
  center = objToCam.GetTrans();
  radius = radsq = 0.0f;
  if (!mesh) return;

  const int numVerts = mesh->getNumVerts();
  const int numFaces = mesh->getNumFaces();
  camVerts_.reserve(static_cast<std::size_t>(numVerts));
  Box3 camBox;
  for (const Point3& p : mesh->verts()) {
    camVerts_.push_back(objToCam.PointTransform(p));
    camBox += camVerts_.back();
  }
  obBox = mesh->getBoundingBox();

  // The sphere about the centre of the vertices' box: not the smallest, but close, and it holds every vertex.
  if (!camBox.IsEmpty()) {
    center = camBox.Center();
    for (const Point3& p : camVerts_) radsq = std::max(radsq, LengthSquared(p - center));
    radius = std::sqrt(radsq);
  }

  faceNormals_.resize(static_cast<std::size_t>(numFaces));
  camFaceNormals_.resize(static_cast<std::size_t>(numFaces));
  for (int f = 0; f < numFaces; ++f) {
    faceNormals_[static_cast<std::size_t>(f)] = mesh->getFaceNormal(f);
    camFaceNormals_[static_cast<std::size_t>(f)] =
        Normalize(normalObjToCam.VectorTransform(faceNormals_[static_cast<std::size_t>(f)]));
  }
  mesh->computeCornerNormals(cornerNormals_);
  for (Point3& n : cornerNormals_) n = Normalize(normalObjToCam.VectorTransform(n));
}

Point3 RenderInstance::GetCamVert(int i) const {
  return At(camVerts_, i);
}

Point3 RenderInstance::GetFaceNormal(int f) const {
  return At(faceNormals_, f);
}

Point3 RenderInstance::GetCamFaceNormal(int f) const {
  return At(camFaceNormals_, f);
}

Point3 RenderInstance::GetFaceVertNormal(int f, int k) const {
  if (f < 0 || f >= NumFaces() || k < 0 || k > 2) return Point3();
  return cornerNormals_[static_cast<std::size_t>(f) * 3 + static_cast<std::size_t>(k)];
}
