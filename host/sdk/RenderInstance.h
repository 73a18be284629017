#pragma once
// RenderInstance: one object as a frame renders it — its evaluated mesh, where it stands and what it is made of.
// The frame owns its instances and their meshes; plug-ins read them through RenderGlobalContext during the frame
// and keep no pointer past it. An instance is not changed while the frame is shaded, so any thread may read it.
//
// The renderer fills mesh, objToWorld, node, mtl, nodeID and the caller-set flag bits, then calls Update with the
// frame's camera, which derives everything else. The derived values:
//  - objToCam = objToWorld * worldToCam, camToObj its inverse;
//  - normalObjToCam: the inverse transpose of objToCam's 3x3 part (no translation), so VectorTransform by it takes
//    an object-space normal to a camera-space normal that still points out of the surface, whatever the
//    transform's scale or handedness. A flattening transform (determinant 0) has no inverse; its cofactor matrix
//    takes its place, which maps the normals of the remaining plane onto the flattened direction;
//  - kNegParity, set exactly when the determinant of objToCam's 3x3 part is negative (a mirroring transform).
//    Such a transform reverses the winding of every face: the camera-space vertices of a face then turn clockwise
//    seen from outside, and (B - A) x (C - A) of them points inwards. The normals below are corrected for it;
//  - camera-space vertices, and the bounding sphere of them (centre in camera space, radius and its square in
//    camera units, equal to world units for a camera without scale);
//  - object-space unit face normals (as Mesh::getFaceNormal), camera-space face normals, and camera-space unit
//    vertex normals per face corner by smoothing group (Mesh::computeCornerNormals, then normalObjToCam);
//  - the object-space bounding box.
//
// Index arguments are checked: outside the mesh they give a zero vector.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "host/sdk/Box3.h"
#include "host/sdk/Matrix3.h"
#include "host/sdk/Point.h"
#include "host/win/WinTypes.h"

class INode;
class Mesh;
class Mtl;

class RenderInstance {
 public:
  // Flag bits.
  static constexpr ULONG kHidden = 0x1;      // not seen by the camera (still casts shadows, shows in reflections)
  static constexpr ULONG kClipObject = 0x2;  // a clipping object: it cuts others and is not drawn itself
  static constexpr ULONG kNegParity = 0x10;  // objToCam mirrors (set by Update)

  // The mesh at render time, in object space; null when the object gave none (nothing to render).
  Mesh* mesh = nullptr;
  Matrix3 objToWorld;
  Matrix3 objToCam;
  Matrix3 normalObjToCam;
  Matrix3 camToObj;
  // Bounding sphere of the vertices: centre in camera space; radius and radius squared (0 for an empty mesh).
  Point3 center;
  float radius = 0.0f;
  float radsq = 0.0f;
  ULONG flags = 0;
  INode* node = nullptr;  // may be null (an instance the renderer made without a node)
  Mtl* mtl = nullptr;     // may be null (the renderer's default look)
  int nodeID = -1;        // this instance's index in the frame's instance list
  Box3 obBox;             // the mesh's object-space bounding box

  bool TestFlag(ULONG bit) const { return (flags & bit) != 0; }
  void SetFlag(ULONG bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
  // Seen by the camera: it has a mesh and is neither hidden nor a clipping object.
  bool IsRenderable() const { return mesh != nullptr && !TestFlag(kHidden) && !TestFlag(kClipObject); }

  // Derives the transforms, parity, vertices, normals and bounds for a camera at worldToCam (world to camera
  // space). Call again whenever mesh, objToWorld or the camera change. Without a mesh every derived array is
  // empty and the sphere is a point at the object's pivot.
  void Update(const Matrix3& worldToCam);
  // The same, for a caller that may give up: stop (from the calling thread) is asked between the long steps over
  // the mesh, and once it answers true the update ends, answering false, with nothing derived (the instance is as
  // before its first Update). True when everything was derived.
  bool Update(const Matrix3& worldToCam, const std::function<bool()>& stop);
  // The same for a mesh that has not changed since the last Update (a host that keeps an unchanged mesh from frame
  // to frame): what depends on the mesh alone (object-space face and corner normals, the box) is kept and only the
  // camera-space values follow objToWorld and the camera. Nothing is derived again when objToCam stays exactly as
  // it was. Before any Update it is one. True when the camera-space values changed.
  bool UpdateView(const Matrix3& worldToCam);
  // The same, also taking the camera-space normals from viewFrom (when given) instead of deriving them, where they
  // would come out the same: viewFrom shares this instance's mesh data and its normalObjToCam is bit for bit this
  // one's (copies of one mesh that are only moved). A scene of many such copies then holds one set of them.
  bool UpdateView(const Matrix3& worldToCam, const RenderInstance* viewFrom);
  // Whether UpdateView for worldToCam would derive anything (change the camera-space values).
  bool ViewChanges(const Matrix3& worldToCam) const {
    return !meshDerived_ || !(objToWorld * worldToCam).Equals(objToCam, 0.0f);
  }
  // Update for an instance whose mesh is the one `from` has (a host that lets instances of equal meshes share one):
  // what depends on the mesh alone is shared with `from` instead of being derived again, and so are the
  // camera-space normals where UpdateView would share them. Update when `from` has another mesh or derived nothing
  // yet.
  void UpdateSharing(const Matrix3& worldToCam, const RenderInstance& from);

  int NumVerts() const { return static_cast<int>(CamVerts().size()); }
  int NumFaces() const { return meshData_ ? static_cast<int>(meshData_->faceNormals.size()) : 0; }
  // Vertex i in camera space.
  Point3 GetCamVert(int i) const;
  // All of them, for loops that read every vertex.
  std::span<const Point3> CamVerts() const { return {placed_ ? placed_ : ownVerts_.get(), numVerts_}; }
  // Moves the camera-space vertices into place (exactly NumVerts() of them) in storage the caller holds, such as
  // one buffer for every instance of a frame: the instance lets its own copy go and reads them there from now on. The
  // next derivation (Update, or UpdateView when the view changed) writes the instance's own storage again and leaves
  // place as it is, so the caller may keep reading it (a ray scene built from it). The storage must outlive the
  // instance or its next derivation. False, changing nothing, when place has another size.
  bool PlaceCamVerts(std::span<Point3> place);
  // Face f's unit outward normal in object space (zero for a degenerate face).
  Point3 GetFaceNormal(int f) const;
  // Face f's unit outward normal in camera space.
  Point3 GetCamFaceNormal(int f) const;
  // All of them (instances sharing them give the same storage).
  std::span<const Point3> CamFaceNormals() const {
    return view_ ? std::span<const Point3>(view_->faceNormals) : std::span<const Point3>();
  }
  // The same normals, held: they stay as they are for as long as the holder keeps them, whatever the instance
  // derives afterwards (null before the first Update and without a mesh).
  std::shared_ptr<const std::vector<Point3>> HeldCamFaceNormals() const {
    return view_ ? std::shared_ptr<const std::vector<Point3>>(view_, &view_->faceNormals) : nullptr;
  }
  // The unit camera-space vertex normal of corner k (0..2) of face f, by smoothing group.
  Point3 GetFaceVertNormal(int f, int k) const;

 private:
  bool DeriveFromMesh(const std::function<bool()>& stop);
  void Underive();
  void DeriveView(const Matrix3& worldToCam, const RenderInstance* viewFrom = nullptr);

  // What is derived from the mesh alone, in object space; instances of one mesh may share it.
  struct MeshData {
    std::vector<Point3> faceNormals;
    // The corners' normals: an id per corner (3 per face) into the list of distinct normals, which corners at one
    // vertex and of one smoothing group share.
    std::vector<int> cornerIds;
    std::vector<Point3> normals;
  };

  // What is derived from the mesh data and normalObjToCam alone; instances of one mesh may share it.
  struct ViewNormals {
    std::vector<Point3> faceNormals;  // camera space
    std::vector<Point3> normals;      // the corners' distinct normals in camera space
  };

  bool meshDerived_ = false;
  std::shared_ptr<const MeshData> meshData_;  // null before the first Update and without a mesh
  // The camera-space vertices, numVerts_ of them: the instance's own (room for vertsRoom_), or where PlaceCamVerts
  // put them in the caller's storage (placed_, the instance's own then freed).
  std::unique_ptr<Point3[]> ownVerts_;
  const Point3* placed_ = nullptr;
  std::uint32_t numVerts_ = 0;
  std::uint32_t vertsRoom_ = 0;
  std::shared_ptr<const ViewNormals> view_;  // null without mesh data
};
