#pragma once
// Specified normals: the normals a mesh carries per face corner, as the triangle mesh's MeshNormalSpec and the
// polygon mesh's MNNormalSpec hold them. Both share this store and its one normal builder, which the renderer's
// corner normals go through as well, so a mesh shades the same whatever kind it is.
//
// A specified-normal set has a list of normals (unit vectors, each marked explicit or not) and, per face, one normal id per
// corner (-1: none) with a "specified" mark. A specified corner keeps the normal its id names; an explicit normal
// keeps its vector. CheckNormals, given the mesh, builds everything else:
//  - every unspecified corner gets the normal of its vertex and smoothing group: the faces around the vertex that
//    share at least one smoothing bit with the corner's face, averaged with each face weighted by its angle at the
//    vertex (so how a flat side is split into triangles does not tilt the result). Corners at one vertex whose faces
//    have the same smoothing bits share one normal. A face without smoothing bits has one normal, its own, for all
//    its corners. A degenerate face (no area) contributes nothing and gets a zero normal;
//  - a normal that is not explicit is rebuilt: the angle-weighted mean of the face normals of the corners using it;
//  - ids are renumbered in the order corners first use them, and normals no corner uses are dropped. So two meshes
//    of the same structure get the same ids.
//
// Index arguments are checked: getters outside the range give -1, false or a zero vector; setters do nothing.

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "host/sdk/Box3.h"
#include "host/sdk/ClassId.h"
#include "host/sdk/FunctionPublishing.h"
#include "host/sdk/Matrix3.h"
#include "host/sdk/Point.h"
#include "host/win/WinTypes.h"

class GraphicsWindow;
class Mesh;
class MNMesh;

// The interface a triangle mesh answers with its MeshNormalSpec.
constexpr Interface_ID MESH_NORMAL_SPEC_INTERFACE(0x0A4E770B, 0x47AA3CF9);

// Flags of a specified-normal set.
constexpr DWORD MESH_NORMAL_NORMALS_BUILT = 0x1;     // every corner has a normal
constexpr DWORD MESH_NORMAL_NORMALS_COMPUTED = 0x2;  // the normals that are not explicit hold their computed values
constexpr DWORD MESH_NORMAL_DISPLAY_HANDLES = 0x4;   // Display also marks where each normal starts
constexpr DWORD MESH_NORMAL_MODIFIER_SUPPORT = 0x20;  // a modifier keeps the normals through its changes

// The faces of a mesh as CheckNormals reads them: corner c of face f is corners[faceStart[f] + c].
struct NormalSourceMesh {
  std::span<const Point3> verts;
  std::vector<int> faceStart;  // numFaces + 1 entries
  std::vector<int> corners;    // vertex index per corner
  std::vector<DWORD> smGroup;  // per face
};

class NormalSpec {
 public:
  int GetNumFaces() const { return static_cast<int>(faceStart_.size()) - 1; }
  int GetFaceDegree(int f) const;
  int GetNumNormals() const { return static_cast<int>(normals_.size()); }
  // Sets the normal count; new normals are zero and not explicit.
  void SetNumNormals(int n);

  int GetNormalID(int f, int corner) const;
  void SetNormalID(int f, int corner, int id);
  bool GetSpecified(int f, int corner) const;
  void SetSpecified(int f, int corner, bool on = true);

  Point3 GetNormal(int i) const;
  void SetNormal(int i, const Point3& n);  // stored normalised
  bool GetNormalExplicit(int i) const;
  void SetNormalExplicit(int i, bool on);
  // Appends a normal (normalised), explicit or not; returns its id.
  int NewNormal(const Point3& n, bool isExplicit = true);
  // The normal of a corner, zero when it has none.
  Point3 GetCornerNormal(int f, int corner) const { return GetNormal(GetNormalID(f, corner)); }
  // Every corner's normal id, face after face (the corners of face f start where the faces before it end), for
  // loops that read them all.
  std::span<const int> NormalIDs() const { return ids_; }

  DWORD GetFlags() const { return flags_; }
  bool GetFlag(DWORD f) const { return (flags_ & f) != 0; }
  void SetFlag(DWORD f, bool on = true) { flags_ = on ? (flags_ | f) : (flags_ & ~f); }
  void ClearFlag(DWORD f) { flags_ &= ~f; }

  // No faces and no normals; the flags stay. ClearAndFree also gives the memory back.
  void Clear();
  void ClearAndFree();

 protected:
  // Face structure: one face per entry of degrees. A face that keeps its degree keeps its corners; the others
  // start without normals, unspecified.
  void SetFaceDegrees(std::span<const int> degrees);
  // Matches the faces to the mesh (faces whose degree changed lose their corners' normals) and builds every normal
  // the mesh does not specify, as the header says. A face that names a vertex the mesh does not have is taken as
  // degenerate.
  // stop, when given, is asked between the steps over the mesh and within them (from any of the build's threads):
  // once it answers true the build ends at once, answering false, and leaves the set's faces, ids and normals as
  // they were, with its flags cleared, until a later build runs to its end.
  bool Build(const NormalSourceMesh& mesh, const std::function<bool()>& stop = {});
  // Corner positions and normal tips as segments, for display and bounds.
  void CornerSegments(const NormalSourceMesh& mesh, float length, std::vector<Point3>& ends) const;

 private:
  int Corner(int f, int corner) const;  // flat corner index, -1 outside

  std::vector<int> faceStart_{0};
  std::vector<int> ids_;
  std::vector<char> specified_;
  std::vector<Point3> normals_;
  std::vector<char> explicit_;
  DWORD flags_ = 0;
};

// The specified normals of a triangle mesh: three corners per face.
class MeshNormalSpec : public NormalSpec, public BaseInterface {
 public:
  Interface_ID GetID() override { return MESH_NORMAL_SPEC_INTERFACE; }
  // Sets the face count; existing faces keep their corners, new ones have none.
  void SetNumFaces(int n);
  Mesh* GetParent() const { return parent_; }
  void SetParent(Mesh* mesh) { parent_ = mesh; }
  // Builds the normals from the parent mesh; false (nothing done) without one. With stop, as Build: false also when
  // it stopped the build.
  bool CheckNormals();
  bool CheckNormals(const std::function<bool()>& stop);
  // Draws a segment of the given length along each corner's normal, from the corner's vertex (the parent's).
  void Display(GraphicsWindow* gw, float length) const;
  Box3 GetBoundingBox(float length, const Matrix3* tm) const;

 private:
  Mesh* parent_ = nullptr;
};

// The specified normals of a polygon mesh: as many corners per face as the face's degree.
class MNNormalSpec : public NormalSpec {
 public:
  // Sets the face count; existing faces keep their corners, new ones have degree 0.
  void SetNumFaces(int n);
  void SetFaceDegree(int f, int degree);  // the face's corners are reset
  MNMesh* GetParent() const { return parent_; }
  void SetParent(MNMesh* mesh) { parent_ = mesh; }
  bool CheckNormals();
  void Display(GraphicsWindow* gw, float length) const;
  Box3 GetBoundingBox(float length, const Matrix3* tm) const;

 private:
  MNMesh* parent_ = nullptr;
};

// Owns a mesh's specified-normal set: copying the mesh copies it, and the copy starts without a parent (a parent is set
// only while the specified-normal set is checked or drawn).
template <class Spec>
class SpecHolder {
 public:
  SpecHolder() = default;
  SpecHolder(const SpecHolder& other) { *this = other; }
  SpecHolder& operator=(const SpecHolder& other) {
    if (this != &other) {
      spec_.reset(other.spec_ ? new Spec(*other.spec_) : nullptr);
      if (spec_) spec_->SetParent(nullptr);
    }
    return *this;
  }
  SpecHolder(SpecHolder&&) noexcept = default;
  SpecHolder& operator=(SpecHolder&&) noexcept = default;

  Spec* get() const { return spec_.get(); }
  explicit operator bool() const { return spec_ != nullptr; }
  Spec* operator->() const { return spec_.get(); }
  Spec& operator*() const { return *spec_; }
  void reset(Spec* spec = nullptr) { spec_.reset(spec); }

 private:
  std::unique_ptr<Spec> spec_;
};
