/*
 * Stores a triangle mesh: vertex and face arrays plus data kept parallel to them. Selections,
 * vertex-data floats, map-channel faces and specified normals are resized together by setNumVerts
 * and setNumFaces so their sizes follow the counts. Map channels live in maps_ only up to the
 * highest channel switched on. Every channel access goes through Channel, which gives null for a
 * channel that is off or out of range, so the map getters return zero values and the setters do
 * nothing. The derived results (normals, NormalSource, Validate) check a face's stored vertex
 * indices against the vertex count before reading vertices.
 */
#include "host/sdk/Mesh.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "host/sdk/ParallelFor.h"

namespace {

// Turns a negative count into 0, so a resize never gets the huge size_t that -1 would convert to.
std::size_t Count(int n) {
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

}  // namespace

// ---- Face ----

void Face::setEdgeVisFlags(int a, int b, int c) {
  // Only the three edge bits are replaced and other flag bits are kept. With all edges visible,
  // (1, 0, 1) leaves kEdgeA | kEdgeC.
  flags = (flags & ~kEdgeAll) | (a ? kEdgeA : 0u) | (b ? kEdgeB : 0u) | (c ? kEdgeC : 0u);
}

void Face::setEdgeVis(int k, bool visible) {
  if (k < 0 || k > 2) return;
  // Bit k is kEdgeA, kEdgeB or kEdgeC for k = 0, 1, 2.
  const DWORD bit = 1u << k;
  flags = visible ? (flags | bit) : (flags & ~bit);
}

int Face::GetEdgeIndex(DWORD va, DWORD vb) const {
  for (int k = 0; k < 3; ++k) {
    const DWORD a = v[k];
    const DWORD b = v[(k + 1) % 3];
    // Edge k joins corners k and (k + 1) % 3. For v = {5, 7, 9}, the pair (9, 5) in either order
    // gives 2.
    if ((a == va && b == vb) || (a == vb && b == va)) return k;
  }
  return -1;
}

// ---- Mesh: vertices and faces ----

void Mesh::setNumVerts(int n) {
  verts_.resize(Count(n));
  // Only vertex-data channels that are on follow the new count, with new entries at 0. Channels
  // that are off stay empty.
  vertSel.SetSize(getNumVerts(), 1);
  for (VertexData& vd : vdata_) {
    if (vd.on) vd.values.resize(verts_.size(), 0.0f);
  }
}

void Mesh::setNumFaces(int n) {
  faces_.resize(Count(n));
  faceSel.SetSize(getNumFaces(), 1);
  // Three edge bits per face: bit 3 f + k is edge k of face f.
  edgeSel.SetSize(3 * getNumFaces(), 1);
  for (MapChannel& channel : maps_) {
    // Channels that are off keep no faces, so they cost nothing as the mesh grows.
    if (channel.on) channel.faces.resize(faces_.size());
  }
  if (normalSpec_) normalSpec_->SetNumFaces(getNumFaces());
}

// ---- vertex data ----

void Mesh::setVDataSupport(int vd, bool on) {
  if (vd < 0 || vd >= kNumVertexData) return;
  VertexData& data = vdata_[static_cast<std::size_t>(vd)];
  if (on) {
    data.on = true;
    data.values.resize(verts_.size(), 0.0f);
  } else {
    // Resetting to a default VertexData discards the values along with the flag.
    data = VertexData();
  }
}

float* Mesh::vertexFloat(int vd) {
  // Forwards to the const overload so the range and support checks live in one place.
  return const_cast<float*>(static_cast<const Mesh*>(this)->vertexFloat(vd));
}

const float* Mesh::vertexFloat(int vd) const {
  if (!vDataSupport(vd)) return nullptr;
  const VertexData& data = vdata_[static_cast<std::size_t>(vd)];
  // Also null while the channel is on but the mesh has no vertices.
  return data.values.empty() ? nullptr : data.values.data();
}

// ---- map channels ----

const Mesh::MapChannel* Mesh::Channel(int mp) const {
  // maps_ can be shorter than numMaps_, since it only grows to the highest channel switched on, so
  // both bounds are needed before indexing.
  if (mp < 0 || mp >= numMaps_ || static_cast<std::size_t>(mp) >= maps_.size()) return nullptr;
  const MapChannel& channel = maps_[static_cast<std::size_t>(mp)];
  return channel.on ? &channel : nullptr;
}

Mesh::MapChannel* Mesh::Channel(int mp) {
  return const_cast<MapChannel*>(static_cast<const Mesh*>(this)->Channel(mp));
}

void Mesh::setNumMaps(int ct, bool keep) {
  // Clamped to 0..kNumMapChannels: for example, 150 becomes 100 and -3 becomes 0.
  ct = ct < 0 ? 0 : (ct > kNumMapChannels ? kNumMapChannels : ct);
  if (!keep) maps_.clear();
  // With keep true, only channels at index ct and above are dropped. The ones below keep their
  // data.
  if (maps_.size() > static_cast<std::size_t>(ct)) maps_.resize(static_cast<std::size_t>(ct));
  numMaps_ = ct;
}

int Mesh::getNumMapFaces(int mp) const {
  const MapChannel* channel = Channel(mp);
  return channel ? static_cast<int>(channel->faces.size()) : 0;
}

void Mesh::setMapSupport(int mp, bool on) {
  if (mp < 0 || mp >= kNumMapChannels) return;
  const std::size_t at = static_cast<std::size_t>(mp);
  if (on) {
    // Grows storage just far enough to hold mp; any channels added in between start off.
    if (maps_.size() <= at) maps_.resize(at + 1);
    // Raised so that Channel accepts mp. Switching a channel off does not lower it.
    if (mp >= numMaps_) numMaps_ = mp + 1;
    maps_[at].on = true;
    // The faces are sized to the mesh's faces, with new map faces on map vertex 0. Existing map
    // vertices are kept.
    maps_[at].faces.resize(faces_.size());
  } else if (at < maps_.size()) {
    maps_[at] = MapChannel();
  }
}

int Mesh::getNumMapVerts(int mp) const {
  const MapChannel* channel = Channel(mp);
  return channel ? static_cast<int>(channel->verts.size()) : 0;
}

void Mesh::setNumMapVerts(int mp, int n) {
  if (MapChannel* channel = Channel(mp)) channel->verts.resize(Count(n));
}

Point3 Mesh::getMapVert(int mp, int i) const {
  const MapChannel* channel = Channel(mp);
  if (!channel || i < 0 || i >= static_cast<int>(channel->verts.size())) return Point3();
  return channel->verts[static_cast<std::size_t>(i)];
}

void Mesh::setMapVert(int mp, int i, const Point3& p) {
  MapChannel* channel = Channel(mp);
  if (channel && i >= 0 && i < static_cast<int>(channel->verts.size())) channel->verts[static_cast<std::size_t>(i)] = p;
}

TVFace Mesh::getMapFace(int mp, int f) const {
  const MapChannel* channel = Channel(mp);
  if (!channel || f < 0 || f >= static_cast<int>(channel->faces.size())) return TVFace();
  return channel->faces[static_cast<std::size_t>(f)];
}

void Mesh::setMapFace(int mp, int f, const TVFace& tf) {
  MapChannel* channel = Channel(mp);
  if (channel && f >= 0 && f < static_cast<int>(channel->faces.size()))
    channel->faces[static_cast<std::size_t>(f)] = tf;
}

// ---- specified normals ----

void Mesh::SpecifyNormals() {
  if (normalSpec_) return;
  normalSpec_.reset(new MeshNormalSpec);
  normalSpec_->SetNumFaces(getNumFaces());
}

BaseInterface* Mesh::GetInterface(Interface_ID id) {
  return id == MESH_NORMAL_SPEC_INTERFACE ? normalSpec_.get() : nullptr;
}

void Mesh::setSpecifiedNormals(bool on) {
  if (on) {
    SpecifyNormals();
  } else {
    ClearSpecifiedNormals();
  }
}

void Mesh::setSpecifiedNormal(int f, int corner, const Point3& n) {
  if (!normalSpec_ || f < 0 || f >= getNumFaces() || corner < 0 || corner > 2) return;
  // A zero normal clears both the flag and the id (-1), so the corner falls back to its
  // smoothing-group normal.
  if (n == Point3()) {
    normalSpec_->SetSpecified(f, corner, false);
    normalSpec_->SetNormalID(f, corner, -1);
    return;
  }
  // The new normal's id is stored first, then the corner is flagged as specified.
  normalSpec_->SetNormalID(f, corner, normalSpec_->NewNormal(n, true));
  normalSpec_->SetSpecified(f, corner, true);
}

Point3 Mesh::getSpecifiedNormal(int f, int corner) const {
  if (!normalSpec_ || !normalSpec_->GetSpecified(f, corner)) return Point3();
  return normalSpec_->GetCornerNormal(f, corner);
}

NormalSourceMesh Mesh::NormalSource() const {
  NormalSourceMesh source;
  NormalSource(source, {});
  return source;
}

bool Mesh::NormalSource(NormalSourceMesh& source, const std::function<bool()>& stop) const {
  // Vertices are copied in one step; only the face arrays below are built piece by piece and can
  // be stopped.
  source.verts = verts_;
  // On a mesh of millions of faces, making these arrays (their first touch) and filling them takes a noticeable
  // time of its own: both are done a piece at a time, asking the stop.
  if (!ResizeStoppable(source.faceStart, faces_.size() + 1, stop) ||
      !ResizeStoppable(source.corners, faces_.size() * 3, stop) ||
      !ResizeStoppable(source.smGroup, faces_.size(), stop))
    return false;
  auto fill = [&](std::size_t begin, std::size_t end) {
    for (std::size_t f = begin; f < end; ++f) {
      // Every face has three corners, so each face starts three corner slots after the previous
      // one.
      source.faceStart[f + 1] = static_cast<int>(3 * (f + 1));
      for (int k = 0; k < 3; ++k) {
        // An index past int's range names no vertex either way.
        const DWORD v = faces_[f].v[k];
        // Indices above the int range become -1.
        source.corners[3 * f + static_cast<std::size_t>(k)] = v > 0x7FFFFFFFu ? -1 : static_cast<int>(v);
      }
      source.smGroup[f] = faces_[f].smGroup;
    }
  };
  constexpr std::size_t kFacesPerThread = 32768;
  // Each chunk of up to 32768 faces writes only its own slots, so the threads need no locking. The
  // result is ParallelFor's: false once stop has answered yes.
  return ParallelFor(faces_.size(), kFacesPerThread, fill, stop);
}

void Mesh::FlipAllFaces() {
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    Face& face = faces_[f];
    // Swapping corners 1 and 2 reverses the winding and leaves corner 0 in place.
    std::swap(face.v[1], face.v[2]);
    // Edges A (0-1), B (1-2), C (2-0) become (0-2), (2-1), (1-0): A and C trade places.
    const bool a = face.getEdgeVis(0), c = face.getEdgeVis(2);
    face.setEdgeVis(0, c);
    face.setEdgeVis(2, a);
    const int e = static_cast<int>(3 * f);
    // Edge selection bits follow the same exchange as the visibility: bits A and C of the face
    // swap and B stays.
    const bool selA = edgeSel[e], selC = edgeSel[e + 2];
    edgeSel.Set(e, selC);
    edgeSel.Set(e + 2, selA);
    for (MapChannel& channel : maps_) {
      // The map corners swap with the mesh corners, so each corner keeps its texture coordinates.
      if (channel.on && f < channel.faces.size()) std::swap(channel.faces[f].t[1], channel.faces[f].t[2]);
    }
    if (normalSpec_) {
      const int fi = static_cast<int>(f);
      // Normal id and specified flag swap together, so each corner keeps its own explicit normal.
      const int id1 = normalSpec_->GetNormalID(fi, 1), id2 = normalSpec_->GetNormalID(fi, 2);
      const bool s1 = normalSpec_->GetSpecified(fi, 1), s2 = normalSpec_->GetSpecified(fi, 2);
      normalSpec_->SetNormalID(fi, 1, id2);
      normalSpec_->SetNormalID(fi, 2, id1);
      normalSpec_->SetSpecified(fi, 1, s2);
      normalSpec_->SetSpecified(fi, 2, s1);
    }
  }
}

// ---- derived geometry ----

Box3 Mesh::getBoundingBox() const {
  Box3 box;
  // Each vertex extends the box; with no vertices the default Box3 is returned.
  for (const Point3& p : verts_) box += p;
  return box;
}

bool Mesh::FaceIndicesValid(const Face& face) const {
  const std::size_t n = verts_.size();
  // The indices are unsigned, so only the upper bound needs checking.
  return face.v[0] < n && face.v[1] < n && face.v[2] < n;
}

Point3 Mesh::getFaceNormal(int f) const {
  if (f < 0 || f >= getNumFaces()) return Point3();
  const Face& face = faces_[static_cast<std::size_t>(f)];
  if (!FaceIndicesValid(face)) return Point3();
  const Point3& a = verts_[face.v[0]];
  return Normalize(CrossProd(verts_[face.v[1]] - a, verts_[face.v[2]] - a));
}

void Mesh::computeCornerNormals(std::vector<Point3>& normals) const {
  // Works on a copy, so CheckNormals never alters the mesh's own specified normals. The copy is
  // empty when the mesh has none.
  MeshNormalSpec spec = normalSpec_ ? *normalSpec_ : MeshNormalSpec();
  spec.SetParent(const_cast<Mesh*>(this));  // read only: CheckNormals changes the specified-normal set, not its parent
  spec.CheckNormals();
  // Zeroed first, then each slot 3 f + k is filled from the checked copy.
  normals.assign(faces_.size() * 3, Point3());
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    for (int k = 0; k < 3; ++k) normals[3 * f + static_cast<std::size_t>(k)] = spec.GetCornerNormal(static_cast<int>(f), k);
  }
}

bool Mesh::Validate(std::string* why) const {
  char text[160];
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    if (!FaceIndicesValid(faces_[f])) {
      // Only the first bad face is reported; snprintf cuts a longer message to fit the buffer.
      std::snprintf(text, sizeof text, "face %zu uses a vertex beyond the mesh's %zu vertices", f, verts_.size());
      if (why) *why = text;
      return false;
    }
  }
  // All channels are visited; Channel skips those that are off.
  for (int mp = 0; mp < kNumMapChannels; ++mp) {
    const MapChannel* channel = Channel(mp);
    if (!channel) continue;
    for (std::size_t f = 0; f < channel->faces.size(); ++f) {
      const TVFace& tf = channel->faces[f];
      const std::size_t n = channel->verts.size();
      if (tf.t[0] >= n || tf.t[1] >= n || tf.t[2] >= n) {
        std::snprintf(text, sizeof text, "map channel %d: face %zu uses a map vertex beyond its %zu vertices", mp, f,
                      n);
        if (why) *why = text;
        return false;
      }
    }
  }
  // On success why is cleared, so an old message never survives a passing check.
  if (why) why->clear();
  return true;
}
