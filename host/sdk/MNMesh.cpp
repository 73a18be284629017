/*
 * Stores the polygon mesh and converts it to and from triangle meshes. Vertex and face counts are
 * set through setNumVerts and setNumFaces (NewVert and NewFace go through them), which keep every
 * enabled vertex-data channel and the specified normals sized to match. Edges are never edited
 * directly: FillInMesh rebuilds them from the face corners, keyed by unordered vertex pair. It
 * must run after faces change and before anything reads face.edg or edge flags, as OutToTri does.
 * FlipAllFaces and SetFromTri both end by rebuilding edges and then restoring flags by vertex
 * pair, since a rebuild starts every edge with no flags.
 */
#include "host/sdk/MNMesh.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace {

// Turns an int into a vector subscript; the count setters clamp negatives to zero first, because a
// negative value would wrap to a huge size.
std::size_t Index(int i) { return static_cast<std::size_t>(i); }

using EdgeKey = std::pair<int, int>;
// Orders the pair so both directions of an edge share one key: Key(5, 2) and Key(2, 5) both give
// (2, 5).
EdgeKey Key(int a, int b) { return a < b ? EdgeKey(a, b) : EdgeKey(b, a); }

}  // namespace

// A negative degree becomes 0. Corners already present are kept and added ones are vertex 0, but
// every edge slot is reset to -1 until FillInMesh runs again.
void MNFace::SetDeg(int d) {
  deg = d < 0 ? 0 : d;
  vtx.resize(Index(deg), 0);
  edg.assign(Index(deg), -1);
}

void MNMapFace::SetSize(int d) {
  deg = d < 0 ? 0 : d;
  tv.resize(Index(deg), 0);
}

void MNMap::setNumVerts(int n) { v.resize(Index(n < 0 ? 0 : n)); }
void MNMap::setNumFaces(int n) { f.resize(Index(n < 0 ? 0 : n)); }

// ---- structure ----

void MNMesh::setNumVerts(int n) {
  v_.resize(Index(n < 0 ? 0 : n));
  // Each enabled vertex-data channel keeps one float per vertex: added vertices get 0, and removed
  // ones lose their values.
  for (VertexData& vd : vdata_) {
    if (vd.on) vd.values.resize(v_.size(), 0.0f);
  }
}

void MNMesh::setNumFaces(int n) {
  f_.resize(Index(n < 0 ? 0 : n));
  if (normalSpec_) normalSpec_->SetNumFaces(numf());
}

int MNMesh::NewVert(const Point3& p) {
  setNumVerts(numv() + 1);
  v_.back().p = p;
  return numv() - 1;
}

int MNMesh::NewFace(int deg, const int* vtx, DWORD smGroup, MtlID material) {
  setNumFaces(numf() + 1);
  MNFace& face = f_.back();
  face.SetDeg(deg);
  // A null vtx leaves every corner at vertex 0; the face's edges stay -1 until FillInMesh.
  for (int k = 0; k < face.deg && vtx; ++k) face.vtx[Index(k)] = vtx[k];
  face.smGroup = smGroup;
  face.material = material;
  if (normalSpec_) normalSpec_->SetFaceDegree(numf() - 1, face.deg);
  return numf() - 1;
}

void MNMesh::FillInMesh() {
  e_.clear();
  std::map<EdgeKey, int> edges;
  for (int f = 0; f < numf(); ++f) {
    MNFace& face = f_[Index(f)];
    face.edg.assign(Index(face.deg), -1);
    for (int k = 0; k < face.deg; ++k) {
      const int a = face.vtx[Index(k)];
      const int b = face.vtx[Index((k + 1) % face.deg)];
      // nume() is the index the edge would get, because a new edge is pushed right after. Example:
      // with quads (0,1,2,3) then (1,0,4,5), face 0 creates edge (0,1) with v1 0, v2 1 and f1 0;
      // face 1's side 1->0 then finds that key and sets f2 to 1.
      auto [it, added] = edges.try_emplace(Key(a, b), nume());
      if (added) {
        MNEdge e;
        e.v1 = a;
        e.v2 = b;
        e.f1 = f;
        e_.push_back(e);
      } else if (e_[Index(it->second)].f2 < 0 && e_[Index(it->second)].f1 != f) {
        e_[Index(it->second)].f2 = f;
      }
      face.edg[Index(k)] = it->second;
    }
  }
}

// Replaces the whole object with a default one, so selLevel also goes back to object level.
void MNMesh::ClearAll() { *this = MNMesh(); }

namespace {

template <class T>
void GatherByFlag(const std::vector<T>& items, BitArray& set, DWORD flag) {
  // The set is sized to the element count, and bit i is set for each element i whose flag word has
  // flag.
  set.SetSize(static_cast<int>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].GetFlag(flag)) set.Set(static_cast<int>(i));
  }
}

}  // namespace

bool MNMesh::getVerticesByFlag(BitArray& set, DWORD flag) const {
  GatherByFlag(v_, set, flag);
  return true;
}
bool MNMesh::getEdgesByFlag(BitArray& set, DWORD flag) const {
  GatherByFlag(e_, set, flag);
  return true;
}
bool MNMesh::getFacesByFlag(BitArray& set, DWORD flag) const {
  GatherByFlag(f_, set, flag);
  return true;
}

// ---- vertex data ----

void MNMesh::setVDataSupport(int vd, bool on) {
  if (vd < 0 || vd >= kNumVertexData) return;
  VertexData& data = vdata_[Index(vd)];
  if (on) {
    data.on = true;
    // Turning a channel on keeps any values it already has and pads to the vertex count with 0;
    // turning it off drops them.
    data.values.resize(v_.size(), 0.0f);
  } else {
    data = VertexData();
  }
}

bool MNMesh::vDataSupport(int vd) const { return vd >= 0 && vd < kNumVertexData && vdata_[Index(vd)].on; }

float* MNMesh::vertexFloat(int vd) { return const_cast<float*>(static_cast<const MNMesh*>(this)->vertexFloat(vd)); }

const float* MNMesh::vertexFloat(int vd) const {
  if (!vDataSupport(vd)) return nullptr;
  const VertexData& data = vdata_[Index(vd)];
  // Null when the channel is off or the mesh has no vertices, so a caller never gets a pointer to
  // zero floats.
  return data.values.empty() ? nullptr : data.values.data();
}

// ---- maps and normals ----

void MNMesh::SetMapNum(int n) { maps_.resize(Index(std::clamp(n, 0, kNumMapChannels))); }

void MNMesh::InitMap(int mp) {
  MNMap* map = M(mp);
  if (!map) return;
  map->setNumVerts(numv());
  // Map vertex i is vertex i, so each map face can reuse its face's vertex indices as its corners.
  for (int i = 0; i < numv(); ++i) map->v[Index(i)] = v_[Index(i)].p;
  map->setNumFaces(numf());
  for (int f = 0; f < numf(); ++f) {
    map->f[Index(f)].deg = f_[Index(f)].deg;
    map->f[Index(f)].tv = f_[Index(f)].vtx;
  }
}

void MNMesh::SpecifyNormals() {
  // An existing set is kept as it is; a new one gets every face's degree, so ids exist for each
  // corner.
  if (normalSpec_) return;
  normalSpec_.reset(new MNNormalSpec);
  normalSpec_->SetNumFaces(numf());
  for (int f = 0; f < numf(); ++f) normalSpec_->SetFaceDegree(f, f_[Index(f)].deg);
}

NormalSourceMesh MNMesh::NormalSource() const {
  // The builder reads positions as a span: gather them once.
  NormalSourceMesh source;
  // faceStart holds running corner totals: faces of degree 4 and 3 give {0, 4, 7}, so face f's
  // corners run from corners[faceStart[f]] up to corners[faceStart[f + 1]].
  source.faceStart.assign(1, 0);
  for (const MNFace& face : f_) {
    source.faceStart.push_back(source.faceStart.back() + face.deg);
    source.corners.insert(source.corners.end(), face.vtx.begin(), face.vtx.begin() + face.deg);
    source.smGroup.push_back(face.smGroup);
  }
  // verts is taken from the mutable positions_ member rather than from a local, so what it refers
  // to outlives this call; a later NormalSource call refills that buffer.
  positions_.resize(v_.size());
  for (std::size_t i = 0; i < v_.size(); ++i) positions_[i] = v_[i].p;
  source.verts = positions_;
  return source;
}

Box3 MNMesh::getBoundingBox() const {
  Box3 box;
  for (const MNVert& v : v_) box += v.p;
  return box;
}

void MNMesh::FlipAllFaces() {
  std::map<EdgeKey, DWORD> edgeFlags;
  // Edge flags are saved by vertex pair because FillInMesh below rebuilds the edges with no flags.
  // Flipping keeps the same pairs, so each flag finds its edge again.
  for (const MNEdge& e : e_) edgeFlags[Key(e.v1, e.v2)] = e.flags;
  auto reverseTail = [](auto& list, int deg) {
    // Keeps corner 0 and reverses the rest: corners 0,1,2,3 become 0,3,2,1.
    if (deg > 1) std::reverse(list.begin() + 1, list.begin() + deg);
  };
  for (int f = 0; f < numf(); ++f) {
    MNFace& face = f_[Index(f)];
    reverseTail(face.vtx, face.deg);
    for (MNMap& map : maps_) {
      if (f < map.numf()) reverseTail(map.f[Index(f)].tv, map.f[Index(f)].deg);
    }
    // Normal ids are reordered only when the set's degree for this face matches; every corner is
    // read before any is written.
    if (normalSpec_ && normalSpec_->GetFaceDegree(f) == face.deg) {
      std::vector<int> ids(Index(face.deg));
      std::vector<char> specified(Index(face.deg));
      for (int k = 0; k < face.deg; ++k) {
        ids[Index(k)] = normalSpec_->GetNormalID(f, k);
        specified[Index(k)] = normalSpec_->GetSpecified(f, k);
      }
      reverseTail(ids, face.deg);
      reverseTail(specified, face.deg);
      for (int k = 0; k < face.deg; ++k) {
        normalSpec_->SetNormalID(f, k, ids[Index(k)]);
        normalSpec_->SetSpecified(f, k, specified[Index(k)] != 0);
      }
    }
  }
  FillInMesh();
  for (MNEdge& e : e_) {
    auto it = edgeFlags.find(Key(e.v1, e.v2));
    if (it != edgeFlags.end()) e.flags = it->second;
  }
}

// ---- conversions ----

namespace {

// A corner of a face being built from triangles: which triangle and which of its corners.
struct TriCorner {
  int face;
  int k;
};

int SelLevelFromTri(DWORD level) {
  if (level & MESH_OBJECT) return MNM_SL_OBJECT;
  if (level & MESH_VERTEX) return MNM_SL_VERTEX;
  if (level & MESH_EDGE) return MNM_SL_EDGE;
  if (level & MESH_FACE) return MNM_SL_FACE;
  return MNM_SL_OBJECT;
}

DWORD SelLevelToTri(int level) {
  switch (level) {
    case MNM_SL_VERTEX:
      return MESH_VERTEX;
    case MNM_SL_EDGE:
      return MESH_EDGE;
    case MNM_SL_FACE:
      return MESH_FACE;
    default:
      return MESH_OBJECT;
  }
}

}  // namespace

void MNMesh::SetFromTri(const Mesh& mesh) {
  ClearAll();
  const int numTris = mesh.getNumFaces();
  selLevel = SelLevelFromTri(mesh.selLevel);
  setNumVerts(mesh.getNumVerts());
  for (int i = 0; i < numv(); ++i) {
    v_[Index(i)].p = mesh.getVert(i);
    v_[Index(i)].SetFlag(MN_SEL, mesh.vertSel[i]);
  }
  for (int vd = 0; vd < kNumVertexData; ++vd) {
    if (!mesh.vDataSupport(vd)) continue;
    setVDataSupport(vd);
    if (const float* from = mesh.vertexFloat(vd)) std::copy(from, from + numv(), vertexFloat(vd));
  }

  // Every triangle starts as a face of its own; faces then join across invisible edges.
  std::vector<std::vector<TriCorner>> polys(Index(numTris));
  std::vector<std::vector<int>> members(Index(numTris));
  std::vector<int> owner(Index(numTris));
  std::map<EdgeKey, std::vector<TriCorner>> edgeUses;
  // Every triangle starts as its own polygon and owner. edgeUses lists, for each vertex pair,
  // every triangle corner k whose side runs from corner k to corner k + 1 on that pair.
  for (int f = 0; f < numTris; ++f) {
    polys[Index(f)] = {{f, 0}, {f, 1}, {f, 2}};
    members[Index(f)] = {f};
    owner[Index(f)] = f;
    const Face face = mesh.getFace(f);
    for (int k = 0; k < 3; ++k) edgeUses[Key(static_cast<int>(face.v[k]), static_cast<int>(face.v[(k + 1) % 3]))].push_back({f, k});
  }
  auto vertexOf = [&](const TriCorner& c) { return static_cast<int>(mesh.getFace(c.face).v[c.k]); };
  for (int f = 0; f < numTris; ++f) {
    const Face face = mesh.getFace(f);
    for (int k = 0; k < 3; ++k) {
      if (face.getEdgeVis(k)) continue;
      const int a = static_cast<int>(face.v[k]);
      const int b = static_cast<int>(face.v[(k + 1) % 3]);
      const std::vector<TriCorner>& uses = edgeUses[Key(a, b)];
      // A join needs a side used by exactly two triangles, invisible in both, with matching
      // smoothing bits and material, and run in opposite directions.
      if (uses.size() != 2) continue;
      const TriCorner other = uses[0].face == f ? uses[1] : uses[0];
      const Face otherFace = mesh.getFace(other.face);
      if (otherFace.getEdgeVis(other.k) || otherFace.smGroup != face.smGroup || otherFace.matID != face.matID)
        continue;
      if (static_cast<int>(otherFace.v[other.k]) != b) continue;  // the neighbour must run the edge the other way
      const int p = owner[Index(f)], q = owner[Index(other.face)];
      if (p == q) continue;
      // P runs a -> b, Q runs b -> a: P from b round to a, then Q from after a round to before b.
      std::vector<TriCorner>& pc = polys[Index(p)];
      std::vector<TriCorner>& qc = polys[Index(q)];
      const auto np = pc.size(), nq = qc.size();
      std::size_t ia = np, jb = nq;
      for (std::size_t i = 0; i < np; ++i) {
        if (vertexOf(pc[i]) == a && vertexOf(pc[(i + 1) % np]) == b) ia = i;
      }
      for (std::size_t j = 0; j < nq; ++j) {
        if (vertexOf(qc[j]) == b && vertexOf(qc[(j + 1) % nq]) == a) jb = j;
      }
      if (ia == np || jb == nq) continue;
      std::vector<TriCorner> joined;
      // Example: P (a,b,c) and Q (b,a,d) give ia 0 and jb 0, so P contributes b, c, a and Q then
      // adds d, which makes the quad (b,c,a,d).
      for (std::size_t i = 0; i < np; ++i) joined.push_back(pc[(ia + 1 + i) % np]);       // b .. a
      for (std::size_t j = 0; j + 2 < nq; ++j) joined.push_back(qc[(jb + 2 + j) % nq]);  // after a .. before b
      std::vector<int> seen;
      bool repeats = false;
      for (const TriCorner& c : joined) {
        const int v = vertexOf(c);
        repeats = repeats || std::find(seen.begin(), seen.end(), v) != seen.end();
        seen.push_back(v);
      }
      // A join that would visit a vertex twice, as when the two polygons already share another
      // corner, is dropped.
      if (repeats) continue;
      pc = std::move(joined);
      qc.clear();
      // Q's triangles move to P and Q is left empty, so only triangles with owner[f] == f still
      // head a polygon.
      for (int t : members[Index(q)]) owner[Index(t)] = p;
      members[Index(p)].insert(members[Index(p)].end(), members[Index(q)].begin(), members[Index(q)].end());
      members[Index(q)].clear();
    }
  }

  // Faces in the order of their first triangle.
  std::vector<int> order;
  for (int f = 0; f < numTris; ++f) {
    if (owner[Index(f)] == f) order.push_back(f);
  }
  const MeshNormalSpec* triNormals = mesh.GetSpecifiedNormals();
  if (triNormals) SpecifyNormals();
  for (int p : order) {
    const std::vector<TriCorner>& corners = polys[Index(p)];
    std::vector<int> vtx;
    for (const TriCorner& c : corners) vtx.push_back(vertexOf(c));
    const Face first = mesh.getFace(p);
    const int f = NewFace(static_cast<int>(vtx.size()), vtx.data(), first.smGroup, first.matID);
    bool selected = true;
    for (int t : members[Index(p)]) selected = selected && mesh.faceSel[t];
    f_[Index(f)].SetFlag(MN_SEL, selected);
    if (triNormals) {
      for (std::size_t k = 0; k < corners.size(); ++k) {
        normalSpec_->SetNormalID(f, static_cast<int>(k), triNormals->GetNormalID(corners[k].face, corners[k].k));
        normalSpec_->SetSpecified(f, static_cast<int>(k), triNormals->GetSpecified(corners[k].face, corners[k].k));
      }
    }
  }
  if (triNormals) {
    // The normal list is copied whole, so the per-corner ids copied above still index the same
    // normals.
    normalSpec_->SetNumNormals(triNormals->GetNumNormals());
    for (int i = 0; i < triNormals->GetNumNormals(); ++i) {
      normalSpec_->SetNormal(i, triNormals->GetNormal(i));
      normalSpec_->SetNormalExplicit(i, triNormals->GetNormalExplicit(i));
    }
    normalSpec_->SetFlag(triNormals->GetFlags());
  }

  SetMapNum(mesh.getNumMaps());
  for (int mp = 0; mp < MNum(); ++mp) {
    // Channels the triangle mesh does not support stay empty. Map face f takes each corner's map
    // vertex from that corner's own triangle.
    if (!mesh.mapSupport(mp)) continue;
    MNMap& map = maps_[Index(mp)];
    map.setNumVerts(mesh.getNumMapVerts(mp));
    for (int i = 0; i < map.numv(); ++i) map.v[Index(i)] = mesh.getMapVert(mp, i);
    map.setNumFaces(numf());
    for (std::size_t f = 0; f < order.size(); ++f) {
      const std::vector<TriCorner>& corners = polys[Index(order[f])];
      map.f[f].SetSize(static_cast<int>(corners.size()));
      for (std::size_t k = 0; k < corners.size(); ++k)
        map.f[f].tv[k] = static_cast<int>(mesh.getMapFace(mp, corners[k].face).getTVert(corners[k].k));
    }
  }

  // Edges keep the selection and visibility of the triangle edges they came from.
  FillInMesh();
  std::map<EdgeKey, int> edgeIndex;
  for (int e = 0; e < nume(); ++e) edgeIndex[Key(e_[Index(e)].v1, e_[Index(e)].v2)] = e;
  for (int f = 0; f < numTris; ++f) {
    const Face face = mesh.getFace(f);
    for (int k = 0; k < 3; ++k) {
      auto it = edgeIndex.find(Key(static_cast<int>(face.v[k]), static_cast<int>(face.v[(k + 1) % 3])));
      if (it == edgeIndex.end()) continue;  // a joining edge: gone
      MNEdge& edge = e_[Index(it->second)];
      // Flags add up over triangles: an edge is selected if any triangle marked it, and it is
      // invisible if any triangle side on it was.
      if (mesh.edgeSel[3 * f + k]) edge.SetFlag(MN_SEL);
      if (!face.getEdgeVis(k)) edge.SetFlag(MN_EDGE_INVIS);
    }
  }
}

void MNMesh::OutToTri(Mesh& mesh) const {
  mesh = Mesh();
  mesh.selLevel = SelLevelToTri(selLevel);
  mesh.setNumVerts(numv());
  for (int i = 0; i < numv(); ++i) {
    mesh.setVert(i, v_[Index(i)].p);
    mesh.vertSel.Set(i, v_[Index(i)].GetFlag(MN_SEL));
  }
  for (int vd = 0; vd < kNumVertexData; ++vd) {
    if (!vDataSupport(vd)) continue;
    mesh.setVDataSupport(vd);
    if (const float* from = vertexFloat(vd)) std::copy(from, from + numv(), mesh.vertexFloat(vd));
  }
  int numTris = 0;
  // A face of degree d makes d - 2 triangles, so a quad gives 2 and a face under degree 3 gives
  // none.
  for (const MNFace& face : f_) numTris += std::max(0, face.deg - 2);
  mesh.setNumFaces(numTris);
  if (normalSpec_) {
    mesh.SpecifyNormals();
    MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
    spec->SetNumNormals(normalSpec_->GetNumNormals());
    for (int i = 0; i < normalSpec_->GetNumNormals(); ++i) {
      spec->SetNormal(i, normalSpec_->GetNormal(i));
      spec->SetNormalExplicit(i, normalSpec_->GetNormalExplicit(i));
    }
    spec->SetFlag(normalSpec_->GetFlags());
  }
  mesh.setNumMaps(MNum());
  for (int mp = 0; mp < MNum(); ++mp) {
    const MNMap& map = maps_[Index(mp)];
    // A channel is converted only when it has one map face per face and the mesh has faces; any
    // other channel is skipped.
    if (map.numf() != numf() || numf() == 0) continue;
    mesh.setMapSupport(mp);
    mesh.setNumMapVerts(mp, map.numv());
    for (int i = 0; i < map.numv(); ++i) mesh.setMapVert(mp, i, map.v[Index(i)]);
  }

  // The fan of face f: triangle (0, i, i + 1) for i = 1 .. deg - 2. Its edge 0-i is a face edge only for i = 1,
  // its edge (i + 1)-0 only for the last triangle; i-(i + 1) always is.
  auto edgeFlag = [&](const MNFace& face, int k, DWORD flag) {
    // A face whose edge slots are unset reads every flag as off, so its border edges come out
    // visible and unselected.
    const MNEdge* e = k < static_cast<int>(face.edg.size()) ? E(face.edg[Index(k)]) : nullptr;
    return e && e->GetFlag(flag);
  };
  int t = 0;
  for (int f = 0; f < numf(); ++f) {
    const MNFace& face = f_[Index(f)];
    for (int i = 1; i + 1 < face.deg; ++i, ++t) {
      const int corner[3] = {0, i, i + 1};
      Face tri;
      tri.setVerts(static_cast<DWORD>(face.vtx[0]), static_cast<DWORD>(face.vtx[Index(i)]),
                   static_cast<DWORD>(face.vtx[Index(i + 1)]));
      tri.setSmGroup(face.smGroup);
      tri.setMatID(face.material);
      // Which face edge each triangle edge lies on, -1 for an edge inside the face.
      const int onEdge[3] = {i == 1 ? 0 : -1, i, i + 2 == face.deg ? i + 1 : -1};
      for (int k = 0; k < 3; ++k) {
        tri.setEdgeVis(k, onEdge[k] >= 0 && !edgeFlag(face, onEdge[k], MN_EDGE_INVIS));
        mesh.edgeSel.Set(3 * t + k, onEdge[k] >= 0 && edgeFlag(face, onEdge[k], MN_SEL));
      }
      mesh.setFace(t, tri);
      mesh.faceSel.Set(t, face.GetFlag(MN_SEL));
      for (int mp = 0; mp < MNum(); ++mp) {
        if (!mesh.mapSupport(mp)) continue;
        const MNMapFace& mf = maps_[Index(mp)].f[Index(f)];
        TVFace tf;
        for (int k = 0; k < 3; ++k)
          tf.t[k] = corner[k] < mf.deg ? static_cast<DWORD>(mf.tv[Index(corner[k])]) : 0;
        mesh.setMapFace(mp, t, tf);
      }
      if (normalSpec_) {
        MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
        for (int k = 0; k < 3; ++k) {
          spec->SetNormalID(t, k, normalSpec_->GetNormalID(f, corner[k]));
          spec->SetSpecified(t, k, normalSpec_->GetSpecified(f, corner[k]));
        }
      }
    }
  }
}
