#pragma once
// MNMesh: a polygon mesh. Faces have any degree (3 or more corners, counter-clockwise seen from outside); edges
// are derived from the faces by FillInMesh, each once, with the faces on either side. Vertices, edges and faces
// carry flag words: MN_SEL marks the selection, MN_EDGE_INVIS an edge that only splits a surface (drawn as no
// line). selLevel says which selection modifiers work on.
//
// Maps 0..MNum()-1 each hold their own vertices and, when in use, one map face per face with as many corners.
// Vertex data channels and specified normals (MNNormalSpec) work as a triangle mesh's do.
//
// SetFromTri and OutToTri convert from and to triangle meshes. SetFromTri joins triangles across invisible edges
// (two triangles per edge, the same smoothing bits and material, no vertex twice in the result), so a box gives six
// quads; OutToTri splits each face into a fan from its first corner, the fan's inner edges invisible. Both keep
// vertex, edge and face selections (a joined face is selected when all its triangles are), the selection level,
// vertex data, smoothing groups, material ids, every map channel and the specified normals. Fans suit the convex
// faces the conversions make; a concave face may fold.
//
// Index arguments are checked: accessors give null outside the range, setters do nothing.

#include <array>
#include <vector>

#include "host/sdk/BitArray.h"
#include "host/sdk/Box3.h"
#include "host/sdk/Mesh.h"
#include "host/sdk/NormalSpec.h"
#include "host/sdk/Point.h"
#include "host/win/WinTypes.h"

constexpr DWORD MN_SEL = 0x1;
constexpr DWORD MN_EDGE_INVIS = 0x2;

// Selection levels.
constexpr int MNM_SL_OBJECT = 0;
constexpr int MNM_SL_VERTEX = 1;
constexpr int MNM_SL_EDGE = 2;
constexpr int MNM_SL_FACE = 3;

class MNFlags {
 public:
  DWORD flags = 0;
  bool GetFlag(DWORD f) const { return (flags & f) != 0; }
  void SetFlag(DWORD f, bool on = true) { flags = on ? (flags | f) : (flags & ~f); }
  void ClearFlag(DWORD f) { flags &= ~f; }
};

class MNVert : public MNFlags {
 public:
  Point3 p;
};

class MNEdge : public MNFlags {
 public:
  int v1 = -1, v2 = -1;  // in the direction of face f1
  int f1 = -1, f2 = -1;  // f2: -1 on an open border
};

class MNFace : public MNFlags {
 public:
  int deg = 0;
  std::vector<int> vtx;  // deg vertex indices
  std::vector<int> edg;  // the edge from corner k to corner k + 1, filled by FillInMesh
  DWORD smGroup = 0;
  MtlID material = 0;
  void SetDeg(int d);
};

class MNMapFace {
 public:
  int deg = 0;
  std::vector<int> tv;
  void SetSize(int d);
};

class MNMap {
 public:
  std::vector<Point3> v;
  std::vector<MNMapFace> f;
  int numv() const { return static_cast<int>(v.size()); }
  int numf() const { return static_cast<int>(f.size()); }
  void setNumVerts(int n);
  void setNumFaces(int n);
  Point3* V(int i) { return i >= 0 && i < numv() ? &v[static_cast<std::size_t>(i)] : nullptr; }
  MNMapFace* F(int i) { return i >= 0 && i < numf() ? &f[static_cast<std::size_t>(i)] : nullptr; }
};

class MNMesh {
 public:
  int selLevel = MNM_SL_OBJECT;

  int numv() const { return static_cast<int>(v_.size()); }
  int numf() const { return static_cast<int>(f_.size()); }
  int nume() const { return static_cast<int>(e_.size()); }
  MNVert* V(int i) { return i >= 0 && i < numv() ? &v_[static_cast<std::size_t>(i)] : nullptr; }
  const MNVert* V(int i) const { return i >= 0 && i < numv() ? &v_[static_cast<std::size_t>(i)] : nullptr; }
  MNFace* F(int i) { return i >= 0 && i < numf() ? &f_[static_cast<std::size_t>(i)] : nullptr; }
  const MNFace* F(int i) const { return i >= 0 && i < numf() ? &f_[static_cast<std::size_t>(i)] : nullptr; }
  MNEdge* E(int i) { return i >= 0 && i < nume() ? &e_[static_cast<std::size_t>(i)] : nullptr; }
  const MNEdge* E(int i) const { return i >= 0 && i < nume() ? &e_[static_cast<std::size_t>(i)] : nullptr; }
  Point3 P(int i) const { return i >= 0 && i < numv() ? v_[static_cast<std::size_t>(i)].p : Point3(); }

  // Counts; new vertices are at the origin, new faces have degree 0. Edges are rebuilt by FillInMesh.
  void setNumVerts(int n);
  void setNumFaces(int n);
  int NewVert(const Point3& p);
  int NewFace(int deg, const int* vtx, DWORD smGroup = 0, MtlID material = 0);
  // Builds the edge list and each face's edges from the faces; edges keep no flags from before.
  void FillInMesh();
  void ClearAll();  // no vertices, faces, edges, maps, vertex data or normals

  // The elements whose flag word has `flag`, as a bit array of their count. True.
  bool getVerticesByFlag(BitArray& set, DWORD flag) const;
  bool getEdgesByFlag(BitArray& set, DWORD flag) const;
  bool getFacesByFlag(BitArray& set, DWORD flag) const;

  // Vertex data, as Mesh's.
  void setVDataSupport(int vd, bool on = true);
  bool vDataSupport(int vd) const;
  float* vertexFloat(int vd);
  const float* vertexFloat(int vd) const;

  // Maps. SetMapNum sizes the list (new maps empty; maps past n dropped). InitMap makes map mp the mesh itself:
  // one map vertex per vertex at its position, one map face per face with the face's corners.
  int MNum() const { return static_cast<int>(maps_.size()); }
  void SetMapNum(int n);
  MNMap* M(int mp) { return mp >= 0 && mp < MNum() ? &maps_[static_cast<std::size_t>(mp)] : nullptr; }
  const MNMap* M(int mp) const { return mp >= 0 && mp < MNum() ? &maps_[static_cast<std::size_t>(mp)] : nullptr; }
  void InitMap(int mp);

  // Specified normals; SpecifyNormals makes a specified-normal set (faces sized to the mesh's) when there is none.
  MNNormalSpec* GetSpecifiedNormals() { return normalSpec_.get(); }
  const MNNormalSpec* GetSpecifiedNormals() const { return normalSpec_.get(); }
  void SpecifyNormals();
  void ClearSpecifiedNormals() { normalSpec_.reset(); }
  NormalSourceMesh NormalSource() const;

  Box3 getBoundingBox() const;
  // Reverses every face's corners (keeping the first), with its map faces and normal ids; edges keep their flags.
  void FlipAllFaces();

  void SetFromTri(const Mesh& mesh);
  void OutToTri(Mesh& mesh) const;

 private:
  struct VertexData {
    bool on = false;
    std::vector<float> values;
  };

  std::vector<MNVert> v_;
  std::vector<MNFace> f_;
  std::vector<MNEdge> e_;
  std::vector<MNMap> maps_;
  std::array<VertexData, kNumVertexData> vdata_;
  SpecHolder<MNNormalSpec> normalSpec_;
  mutable std::vector<Point3> positions_;  // NormalSource's view of the vertex positions
};
