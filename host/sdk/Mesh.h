#pragma once
// Mesh: a triangle mesh as the renderer hands it to plug-ins, in object space.
//
// A face is three vertex indices in counter-clockwise order seen from outside, so its outward normal is
// (B - A) x (C - A). Faces that share an edge share the two vertex indices; edge-based code (outlines, creases)
// relies on that. Each face also carries its smoothing-group bits, a material id and which of its edges are
// visible (edge k runs from corner k to corner (k + 1) % 3).
//
// Map channels 0..kNumMapChannels-1 (0 is the vertex colour) each hold their own vertices and one map face per
// mesh face, whose corners index those map vertices. A channel exists only once it is switched on.
//
// A mesh may carry specified normals (MeshNormalSpec, NormalSpec.h); a corner that has none gets its
// smoothing-group normal. Copying a mesh copies them.
//
// Selections: vertSel (one bit per vertex), faceSel (per face) and edgeSel (three per face: edge k of face f is
// bit 3 f + k) follow the vertex and face counts; selLevel says which one modifiers work on (MESH_OBJECT: the
// whole mesh). Vertex data channels hold one float per vertex; channel VDATA_SELECT is the soft selection, a
// weight per vertex with which modifiers move it.
//
// Every index argument is checked: a getter outside the valid range gives a zero value (the origin, a default
// face), a setter there does nothing. Indices stored in faces are not checked when set, since a mesh is often
// filled faces first; Validate says whether they all fit before the mesh is rendered, and the derived normals
// treat a face with an index out of range as degenerate.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "host/sdk/BitArray.h"
#include "host/sdk/Box3.h"
#include "host/sdk/NormalSpec.h"
#include "host/sdk/Point.h"
#include "host/win/WinTypes.h"

using MtlID = unsigned short;

inline constexpr int kNumMapChannels = 100;

// Selection levels (bits of Mesh::selLevel).
constexpr DWORD MESH_OBJECT = 1;
constexpr DWORD MESH_VERTEX = 2;
constexpr DWORD MESH_FACE = 4;
constexpr DWORD MESH_EDGE = 8;

// Vertex data channels; VDATA_SELECT holds the soft-selection weights.
constexpr int VDATA_SELECT = 0;
constexpr int kNumVertexData = 8;

// Edge-visibility bits of a face.
inline constexpr DWORD kEdgeA = 1;  // corner 0 to corner 1
inline constexpr DWORD kEdgeB = 2;  // corner 1 to corner 2
inline constexpr DWORD kEdgeC = 4;  // corner 2 to corner 0
inline constexpr DWORD kEdgeAll = kEdgeA | kEdgeB | kEdgeC;

class Face {
 public:
  DWORD v[3] = {0, 0, 0};
  DWORD smGroup = 0;       // smoothing-group bits; 0 keeps the face flat
  DWORD flags = kEdgeAll;  // edge-visibility bits
  MtlID matID = 0;

  void setVerts(DWORD a, DWORD b, DWORD c) {
    v[0] = a;
    v[1] = b;
    v[2] = c;
  }
  // Corner k's vertex index (k outside 0..2 gives 0).
  DWORD getVert(int k) const { return k >= 0 && k < 3 ? v[k] : 0; }
  void setSmGroup(DWORD bits) { smGroup = bits; }
  DWORD getSmGroup() const { return smGroup; }
  void setMatID(MtlID id) { matID = id; }
  MtlID getMatID() const { return matID; }

  // Sets the visibility of the edges A, B, C at once (nonzero: visible).
  void setEdgeVisFlags(int a, int b, int c);
  // Edge k (0..2) visible; false for k outside.
  bool getEdgeVis(int k) const { return k >= 0 && k < 3 && (flags & (1u << k)) != 0; }
  void setEdgeVis(int k, bool visible);

  // The edge (0..2) that joins vertices va and vb in either direction, or -1 when the face has no such edge.
  int GetEdgeIndex(DWORD va, DWORD vb) const;
};

// A map face: the map-vertex index of each corner of the mesh face with the same index.
class TVFace {
 public:
  DWORD t[3] = {0, 0, 0};

  void setTVerts(DWORD a, DWORD b, DWORD c) {
    t[0] = a;
    t[1] = b;
    t[2] = c;
  }
  DWORD getTVert(int k) const { return k >= 0 && k < 3 ? t[k] : 0; }
};

class Mesh {
 public:
  Mesh() = default;

  // ---- selections ----
  DWORD selLevel = MESH_OBJECT;
  BitArray vertSel;  // sized by setNumVerts
  BitArray faceSel;  // sized by setNumFaces
  BitArray edgeSel;  // 3 bits per face, sized by setNumFaces

  // ---- vertices ----
  int getNumVerts() const { return static_cast<int>(verts_.size()); }
  // Sets the number of vertices (n < 0 is taken as 0). The first min(old, n) vertices keep their positions, new
  // ones are at the origin.
  void setNumVerts(int n);
  Point3 getVert(int i) const { return i >= 0 && i < getNumVerts() ? verts_[static_cast<std::size_t>(i)] : Point3(); }
  void setVert(int i, const Point3& p) {
    if (i >= 0 && i < getNumVerts()) verts_[static_cast<std::size_t>(i)] = p;
  }
  std::span<const Point3> verts() const { return verts_; }

  // ---- faces ----
  int getNumFaces() const { return static_cast<int>(faces_.size()); }
  // Sets the number of faces (n < 0 is taken as 0); the first min(old, n) faces are kept, new ones are default
  // faces. The map faces of every channel and the specified normals follow the face count.
  void setNumFaces(int n);
  Face getFace(int f) const { return f >= 0 && f < getNumFaces() ? faces_[static_cast<std::size_t>(f)] : Face(); }
  void setFace(int f, const Face& face) {
    if (f >= 0 && f < getNumFaces()) faces_[static_cast<std::size_t>(f)] = face;
  }
  std::span<const Face> faces() const { return faces_; }
  std::span<Face> faces() { return faces_; }

  MtlID getFaceMtlIndex(int f) const { return getFace(f).matID; }
  void setFaceMtlIndex(int f, MtlID id) {
    if (f >= 0 && f < getNumFaces()) faces_[static_cast<std::size_t>(f)].matID = id;
  }

  // ---- vertex data ----
  // A channel switched on holds one float per vertex (new vertices get 0); switching it off frees it. vd outside
  // 0..kNumVertexData-1 is ignored.
  void setVDataSupport(int vd, bool on = true);
  bool vDataSupport(int vd) const { return vd >= 0 && vd < kNumVertexData && vdata_[static_cast<std::size_t>(vd)].on; }
  // The channel's floats, one per vertex; null while the channel is off.
  float* vertexFloat(int vd);
  const float* vertexFloat(int vd) const;
  // The soft-selection weights (null without them).
  float* getVSelectionWeights() { return vertexFloat(VDATA_SELECT); }

  // ---- map channels ----
  // The mesh has getNumMaps() channels (2 to start with: the vertex colours and the first texture coordinates);
  // only those may be on. setNumMaps drops the channels at and past ct (0..kNumMapChannels), and with keep false
  // all others too. Switching a channel on gives it one map face per face (all corners at map vertex 0) and keeps
  // the vertices it may already have, and counts the channel in; switching it off frees its data. mp outside
  // 0..kNumMapChannels-1 is ignored.
  int getNumMaps() const { return numMaps_; }
  void setNumMaps(int ct, bool keep = false);
  void setMapSupport(int mp, bool on = true);
  bool mapSupport(int mp) const { return Channel(mp) != nullptr; }
  int getNumMapFaces(int mp) const;  // the face count for a channel that is on, else 0
  int getNumMapVerts(int mp) const;
  // Sizes the channel's vertex list as setNumVerts does; nothing happens on a channel that is off.
  void setNumMapVerts(int mp, int n);
  Point3 getMapVert(int mp, int i) const;
  void setMapVert(int mp, int i, const Point3& p);
  TVFace getMapFace(int mp, int f) const;
  void setMapFace(int mp, int f, const TVFace& tf);

  // ---- specified normals ----
  // The mesh's specified-normal set, null while it has none; GetInterface(MESH_NORMAL_SPEC_INTERFACE) gives the
  // same. SpecifyNormals makes one (sized to the faces, nothing specified yet) when there is none.
  MeshNormalSpec* GetSpecifiedNormals() { return normalSpec_.get(); }
  const MeshNormalSpec* GetSpecifiedNormals() const { return normalSpec_.get(); }
  void SpecifyNormals();
  void ClearSpecifiedNormals() { normalSpec_.reset(); }
  BaseInterface* GetInterface(Interface_ID id);
  // Shorthands for one explicit normal per corner. On: SpecifyNormals; off: ClearSpecifiedNormals.
  void setSpecifiedNormals(bool on);
  bool hasSpecifiedNormals() const { return static_cast<bool>(normalSpec_); }
  // Gives the corner a new explicit normal, n normalised; a zero n makes the corner unspecified again. Nothing
  // happens while the mesh has no specified-normal set.
  void setSpecifiedNormal(int f, int corner, const Point3& n);
  // The corner's normal when it is specified, else zero.
  Point3 getSpecifiedNormal(int f, int corner) const;
  // The faces as the normal builder reads them.
  NormalSourceMesh NormalSource() const;
  // The same into source, for a caller that may give up: stop is asked every few thousand faces (from any of the
  // threads that fill it); false once it answered yes, source then partly filled.
  bool NormalSource(NormalSourceMesh& source, const std::function<bool()>& stop) const;

  // ---- derived geometry ----
  // The box of all vertices (empty for a mesh without vertices).
  Box3 getBoundingBox() const;
  // The unit outward normal of face f, (B - A) x (C - A) normalised; zero for a degenerate face, a face with a
  // vertex index out of range, and f out of range.
  Point3 getFaceNormal(int f) const;
  // Fills normals with one unit object-space normal per face corner (index 3 f + k): the normals a copy of the
  // mesh's specified-normal set (an empty one when it has none) holds after CheckNormals. So a specified corner has its
  // normal; a face without smoothing group its face normal; any other corner the average of the normals of the
  // faces around the vertex that share at least one smoothing bit with its face, each weighted by the face's angle
  // at the vertex. Degenerate faces, and faces with an index out of range, get zero normals and take no part in
  // averages.
  void computeCornerNormals(std::vector<Point3>& normals) const;

  // Reverses every face's winding (corners 1 and 2 swap, with their map corners, normal ids and edge
  // visibilities), as a mirroring transform baked into the vertices requires.
  void FlipAllFaces();

  // True when every face's vertex indices, and every map face's indices in its channel, are in range; otherwise
  // false with the first offender described in why (when why is not null).
  bool Validate(std::string* why = nullptr) const;

 private:
  struct MapChannel {
    bool on = false;
    std::vector<Point3> verts;
    std::vector<TVFace> faces;
  };
  const MapChannel* Channel(int mp) const;
  MapChannel* Channel(int mp);
  bool FaceIndicesValid(const Face& face) const;

  struct VertexData {
    bool on = false;
    std::vector<float> values;
  };

  std::vector<Point3> verts_;
  std::vector<Face> faces_;
  int numMaps_ = 2;
  // Only up to the highest channel ever switched on: a mesh of a few faces is not 100 empty channels (5 KB).
  std::vector<MapChannel> maps_;
  std::array<VertexData, kNumVertexData> vdata_;
  SpecHolder<MeshNormalSpec> normalSpec_;
};
